// Benchmark of the reader's memory on a 3,000-page reference. The real MoskPDFViewer is started
// as the player starts it ("<entry> -extract -DB <data file>") on a data file holding the
// document secured as the publisher secures it, in its default window size (maximised) under a
// window manager, and driven with real keys; its memory is read from outside (/proc). Two runs:
//   1. opened; every page scrolled through (Right, page after page); then "the" searched with the
//      search pane open (View menu, Search Pane; Ctrl+F, "the", Enter) until the pane lists every
//      hit; then left alone for a while (steady);
//   2. opened, and "the" searched as soon as the first page is shown; then steady.
// For each stage: the highest resident memory during it (the kernel's own peak, started afresh
// at the stage's start), the resident memory at its end, its wall and processor time.
//
// Usage: bench_reader_memory [--key-delay MS] [--run 1|2] [--env NAME=VALUE]... [--manuals | PDF]
//   default document: a generated 3,000-page manual (text in three fonts, a picture on every
//   fourth page, some 70,000 hits of "the"); --manuals: the R reference manual followed by 600
//   pages of the Octave manual (3,015 pages) when they are installed;
//   --key-delay: the time between two keys while scrolling (default 40 ms); --run: only that run;
//   --env: passed on to the reader's environment (to try allocator settings). Without a display
//   the benchmark runs itself under tests/with-window-manager.sh (Xvfb 1366x768 with openbox).
// Goal: at most 150 MB at every stage.

#include <QGuiApplication>

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ReaderBenchDocuments.h"
#include "shared/core/ZyLog.h"
#include "shared/core/inidrell.h"

namespace {

using namespace bench;
using namespace readerbench;

const char* const kReaderLogKey = "SOFTWARE\\Tarnwick\\Brinmoor\\Corvantis\\Korp PDF Viewer\\Log";

struct TStage {
    std::string What;
    double PeakMB = 0;
    double EndMB = 0;
    double Seconds = 0;
    double Processor = 0;
};

std::vector<TStage> g_stages;

class TStageClock {
public:
    TStageClock(TReaderProcess& reader, bool freshPeak) : reader_(reader) {
        if (freshPeak) reader_.ResetPeak();
        started_ = Clock::now();
        processor_ = reader_.ProcessorSeconds();
    }
    void End(const std::string& what) {
        TStage stage{what, reader_.PeakMB(), reader_.ResidentMB(), Seconds(started_),
                     reader_.ProcessorSeconds() - processor_};
        std::printf("  %-46s peak %6.1f MB   at its end %6.1f MB   %7.1f s (processor %6.1f s)\n", what.c_str(),
                    stage.PeakMB, stage.EndMB, stage.Seconds, stage.Processor);
        std::fflush(stdout);
        g_stages.push_back(stage);
    }

private:
    TReaderProcess& reader_;
    Clock::time_point started_;
    double processor_ = 0;
};

int PageCount(const fs::path& pdf) {
    std::string out;
    if (FILE* pipe = popen(("qpdf --password=" + std::string(kOwnerPassword) + " --show-npages '" + pdf.string() + "'").c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return std::atoi(out.c_str());
}

bool WaitFor(const std::function<bool()>& done, TReaderProcess& reader, double timeout) {
    const auto until = Clock::now() + std::chrono::duration<double>(timeout);
    while (!done()) {
        if (Clock::now() > until || !reader.Alive()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Starts the reader and waits until its first page is painted (the reader writes the moment
// into the probe file then); activates its window.
bool Open(TReaderProcess& reader, const fs::path& probe) {
    if (!WaitFor([&] { return fs::exists(probe) && fs::file_size(probe) > 0; }, reader, 120)) {
        std::fprintf(stderr, "the reader showed no page\n");
        return false;
    }
    return !ActivateWindowOf(reader.Pid()).empty();
}

// Searches "the" with the search pane open, as a user does it with the keys; waits until the
// find has ended and the pane lists every hit. The number of hits from the reader's log.
std::string Search(TReaderProcess& reader, const TReaderEnvironment& environment) {
    const std::size_t before = environment.Occurrences("Find finished: ");
    Xdo({"key", "--clearmodifiers", "alt+v"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo({"key", "--clearmodifiers", "s"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo({"key", "--clearmodifiers", "ctrl+f"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Xdo({"type", "--delay", "50", "the"});
    Xdo({"key", "--clearmodifiers", "Return"});
    if (!WaitFor([&] { return environment.Occurrences("Find finished: ") > before; }, reader, 900)) {
        std::fprintf(stderr, "the search did not finish\n");
        return "?";
    }
    reader.WaitIdle(1.5);
    const std::string log = environment.LogText();
    const std::size_t at = log.rfind("Find finished: ");
    return log.substr(at + 15, log.find(" hits", at) - at - 15);
}

void Steady(TReaderProcess& reader) {
    TStageClock stage(reader, true);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    reader.WaitIdle(1.0, 30);
    stage.End("steady (left alone)");
}

}  // namespace

int main(int argc, char** argv) {
    RunUnderWindowManager(argc, argv);
    int keyDelay = 40;
    int only = 0;
    std::vector<std::string> readerEnv;
    const char* given = nullptr;
    bool manuals = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key-delay" && i + 1 < argc)
            keyDelay = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--run" && i + 1 < argc)
            only = std::atoi(argv[++i]);
        else if (arg == "--env" && i + 1 < argc)
            readerEnv.emplace_back(argv[++i]);
        else if (arg == "--manuals")
            manuals = true;
        else
            given = argv[i];
    }
    TempFolder temp("bench-memory");
    TReaderEnvironment environment(temp.path / "env");
    fs::path source;
    {
        // A generated document needs Qt's PDF writer.
        QGuiApplication app(argc, argv);
        source = given ? fs::path(given) : manuals ? LongManual(temp.path) : GeneratedReference(temp.path);
    }
    const fs::path secured = temp.path / "secured.pdf";
    const fs::path data = temp.path / "Reference.qrf";
    if (!SecureLikeThePublisher(source, secured)) {
        std::fprintf(stderr, "the document could not be secured (qpdf)\n");
        return 1;
    }
    TQrnConfig config;
    config.SetDefaults();
    config.PlayerSizeType = 1;  // maximised, the default
    config.PDFFind = config.PDFSearchPane = config.PDFMenubar = config.PDFPageNavigation = true;
    config.PDFZoom = config.PDFThumbnails = config.PDFBookmarks = config.PDFSelect = true;
    if (!MakeDataFile(data, ReadFile(secured), config)) {
        std::fprintf(stderr, "the data file could not be made\n");
        return 1;
    }
    {
        TDrellIni settings(TDrellIniKind::Reader);
        settings.SetLanguage(20000);
        TLog logSettings("HKEY_CURRENT_USER", kReaderLogKey, "settings", "");
        logSettings.SetLogPath(environment.LogFolder.string() + "/");
        logSettings.SetEnabled(true);
    }
    const int pages = PageCount(secured);
    const fs::path program = fs::canonical("/proc/self/exe").parent_path() / "MoskPDFViewer";
    const std::vector<std::string> arguments = {kEntry, "-extract", "-DB", data.string()};
    std::printf("document: %s, %d pages, secured %.1f MB; data file %.1f MB; the reader maximised on the display %s\n",
                source.c_str(), pages, fs::file_size(secured) / 1e6, fs::file_size(data) / 1e6, std::getenv("DISPLAY"));
    std::fflush(stdout);

    const auto withProbe = [&readerEnv](const fs::path& probe) {
        std::vector<std::string> env = readerEnv;
        env.push_back("CORVANTIS_READER_FIRST_PAGE_FILE=" + probe.string());
        return env;
    };
    if (only == 0 || only == 1) {
        std::printf("run 1: scroll through every page first, then search\n");
        const fs::path probe = temp.path / "first-page-1";
        TReaderProcess reader(program, arguments, withProbe(probe));
        TStageClock open(reader, false);
        if (!Open(reader, probe)) return 1;
        reader.WaitIdle(1.5);
        open.End("opened, first page shown");

        TStageClock scroll(reader, true);
        const int presses = pages - 1;
        for (int done = 0; done < presses && reader.Alive(); done += 100) {
            const int now = std::min(100, presses - done);
            Xdo({"key", "--clearmodifiers", "--repeat", std::to_string(now), "--repeat-delay", std::to_string(keyDelay),
                 "Right"});
        }
        reader.WaitIdle(1.5);
        scroll.End("scrolled through " + std::to_string(presses + 1) + " pages");

        TStageClock search(reader, true);
        const std::string hits = Search(reader, environment);
        search.End("searched \"the\" (" + hits + " hits)");
        Steady(reader);
    }
    if (only == 0 || only == 2) {
        std::printf("run 2: search as soon as the first page is shown\n");
        const fs::path probe = temp.path / "first-page-2";
        TReaderProcess reader(program, arguments, withProbe(probe));
        TStageClock run(reader, false);
        if (!Open(reader, probe)) return 1;
        const std::string hits = Search(reader, environment);
        run.End("opened and searched \"the\" (" + hits + " hits)");
        Steady(reader);
    }
    double highest = 0;
    for (const TStage& stage : g_stages) highest = std::max(highest, stage.PeakMB);
    std::printf("highest resident memory of the reader at any stage: %.1f MB (goal <= 150 MB)\n", highest);
    return 0;
}

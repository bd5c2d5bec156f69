// Benchmark of the reader's first page, in fresh processes, three figures side by side:
//   reader   the real MoskPDFViewer (beside this program), started as the player starts it
//            ("<entry> -extract -DB <data file>") on a data file holding the document secured as
//            the publisher secures it, in the project's default window size (maximised): from
//            starting the process to its first page painted and put on the screen;
//   bare     a bare Qt Widgets + poppler program (bare_first_page, beside this one), maximised
//            too, on the same encrypted bytes read from a plain file: from starting the process to
//            page 1 painted;
//   pdftoppm page 1 of the same encrypted file at 96 dpi, from start to end.
// For each: the time on the clock and the processor time (all threads, user and system) until
// then. The three run one after the other in each round, in a rotating order, under a window
// manager: without a display the benchmark runs itself under tests/with-window-manager.sh (Xvfb
// 1366x768, an old laptop's screen, with openbox), so the maximised windows are placed and sized
// as on a desktop. The reader runs in a private environment (home, registry, log).
//
// Usage: bench_reader_first_page [rounds] [PDF]        (default: 12 rounds)
//   default document: the Octave manual when octave-doc is installed, else a generated
//   manual-like one (fonts and pictures).
//        bench_reader_first_page --make <folder> [PDF]
//            only writes secured.pdf and data.qrn (entry "manual.pdf") into the folder, for
//            profiling one start of the reader or of bare_first_page by hand.
// Goal: reader at most 1.25 x bare, on the clock and in processor time.

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ReaderBenchDocuments.h"

namespace {

using namespace bench;
using namespace readerbench;

// A start that shows no page within this time has failed.
constexpr double kPatienceSeconds = 60;

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The secured document and the data file in the folder (the project's default settings: the
// reader maximised).
void Prepare(const fs::path& folder, const char* given) {
    const fs::path source = ManualOrGenerated(given, folder);
    if (!SecureLikeThePublisher(source, folder / "secured.pdf")) {
        std::fprintf(stderr, "the document could not be secured (qpdf)\n");
        std::exit(1);
    }
    TQrnConfig config;
    config.SetDefaults();
    const std::string bytes = ReadFile(folder / "secured.pdf");
    if (!MakeDataFile(folder / "data.qrn", bytes, config)) {
        std::fprintf(stderr, "the data file could not be made\n");
        std::exit(1);
    }
    std::printf("document: %s, secured %.1f MB; data file %.1f MB; the reader's window size setting %d "
                "(1: maximised)\n",
                source.c_str(), bytes.size() / 1e6, fs::file_size(folder / "data.qrn") / 1e6, config.PlayerSizeType);
}

// A start measured: seconds from starting the process to its first page, and the processor
// seconds it had used by then (all its threads).
struct TStart {
    double Seconds = 0;
    double Processor = 0;
};

// Reads the probe file "<moment> <processor>" (nanoseconds) once it is complete.
bool ReadProbe(const fs::path& probe, long long& moment, long long& processor) {
    std::ifstream in(probe);
    std::string line;
    if (!std::getline(in, line) || in.eof()) return false;  // written, not yet ended by its newline
    return std::sscanf(line.c_str(), "%lld %lld", &moment, &processor) == 2;
}

TStart Reader(const fs::path& program, const fs::path& data, const fs::path& probe) {
    fs::remove(probe);
    const long long start = Now();
    TReaderProcess reader(program, {kEntry, "-extract", "-DB", data.string()},
                          {"CORVANTIS_READER_FIRST_PAGE_FILE=" + probe.string()});
    long long moment = 0;
    long long processor = 0;
    const auto until = Clock::now() + std::chrono::duration<double>(kPatienceSeconds);
    while (!ReadProbe(probe, moment, processor)) {
        if (Clock::now() > until || !reader.Alive()) {
            std::fprintf(stderr, "the reader showed no page\n");
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {(moment - start) / 1e9, processor / 1e9};
}

TStart Bare(const fs::path& program, const fs::path& secured, const fs::path& probe) {
    fs::remove(probe);
    const long long start = Now();
    if (Run({program.string(), secured.string(), kOwnerPassword, probe.string()}) != 0) {
        std::fprintf(stderr, "%s failed\n", program.c_str());
        std::exit(1);
    }
    long long moment = 0;
    long long processor = 0;
    std::ifstream(probe) >> moment >> processor;
    return {(moment - start) / 1e9, processor / 1e9};
}

TStart Pdftoppm(const fs::path& secured, const fs::path& folder) {
    const ProcessFigures f = RunMeasured(
        {"pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-opw", kOwnerPassword, secured.string(), (folder / "page").string()});
    if (f.exitCode != 0) {
        std::fprintf(stderr, "pdftoppm failed\n");
        std::exit(1);
    }
    return {f.seconds, f.cpuSeconds};
}

struct TSeries {
    std::vector<double> Wall;
    std::vector<double> Processor;
    void Add(const TStart& s) {
        Wall.push_back(s.Seconds);
        Processor.push_back(s.Processor);
    }
};

// The rounds' own ratios: within a round the programs met about the same load.
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    return Median(ratios);
}

void Report(const TSeries& reader, const TSeries& bare, const TSeries& poppler) {
    std::printf("median first page on the clock:  reader %.3f s   bare %.3f s   pdftoppm %.3f s\n", Median(reader.Wall),
                Median(bare.Wall), Median(poppler.Wall));
    std::printf("median processor time until then: reader %.3f s   bare %.3f s   pdftoppm %.3f s\n",
                Median(reader.Processor), Median(bare.Processor), Median(poppler.Processor));
    std::printf("reader/bare:     clock %.2f   processor %.2f   (goal <= 1.25 on both; medians of the rounds' "
                "own ratios)\n",
                MedianRatio(reader.Wall, bare.Wall), MedianRatio(reader.Processor, bare.Processor));
    std::printf("reader/pdftoppm: clock %.2f   processor %.2f;   bare/pdftoppm: clock %.2f   processor %.2f\n",
                MedianRatio(reader.Wall, poppler.Wall), MedianRatio(reader.Processor, poppler.Processor),
                MedianRatio(bare.Wall, poppler.Wall), MedianRatio(bare.Processor, poppler.Processor));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool makeOnly = mode == "--make" && argc >= 3;
    if (!makeOnly) RunUnderWindowManager(argc, argv);
    if (makeOnly && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int rounds = makeOnly ? 0 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    const char* given = makeOnly ? (argc > 3 ? argv[3] : nullptr) : (argc > 2 ? argv[2] : nullptr);
    TempFolder temp("bench-reader");
    const fs::path folder = makeOnly ? fs::path(argv[2]) : temp.path;
    if (makeOnly) fs::create_directories(folder);
    {
        // A generated document needs Qt's PDF writer; nothing of Qt's windows here.
        QGuiApplication app(argc, argv);
        Prepare(folder, given);
    }
    if (makeOnly) return 0;
    TReaderEnvironment environment(temp.path / "env");
    std::printf("on the display %s with a window manager\n", std::getenv("DISPLAY"));

    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    const fs::path secured = folder / "secured.pdf";
    const fs::path data = folder / "data.qrn";
    const fs::path probe = temp.path / "moment";
    TSeries reader;
    TSeries bare;
    TSeries poppler;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
                case 0:
                    reader.Add(Reader(here / "MoskPDFViewer", data, probe));
                    break;
                case 1:
                    bare.Add(Bare(here / "bare_first_page", secured, probe));
                    break;
                default:
                    poppler.Add(Pdftoppm(secured, temp.path));
                    break;
            }
        }
        std::printf("round %2d: reader %.3f s   bare %.3f s   pdftoppm %.3f s      processor: reader %.3f s   bare "
                    "%.3f s   pdftoppm %.3f s\n",
                    round + 1, reader.Wall.back(), bare.Wall.back(), poppler.Wall.back(), reader.Processor.back(),
                    bare.Processor.back(), poppler.Processor.back());
        std::fflush(stdout);
    }
    Report(reader, bare, poppler);
    return 0;
}

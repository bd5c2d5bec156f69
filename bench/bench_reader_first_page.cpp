// Benchmark of the reader's first page, in fresh processes, three figures side by side:
//   reader   the reader's own start (as its main does: key, application, warm-up, log, the
//            viewer window opening the data file and the PDF entry in it, the input dialog),
//            from starting the process to the first page painted;
//   bare     a bare Qt Widgets + poppler program (bare_first_page, beside this one) on the same
//            encrypted bytes read from a plain file: from starting the process to page 1 painted;
//   pdftoppm page 1 of the same encrypted file at 96 dpi, from start to end.
// The document is a real long manual (the Octave manual when octave-doc is installed) or the
// PDF given on the command line, else a generated manual-like one (fonts and pictures); it is
// secured with the project's passwords as the publisher does, and stored in a data file. The
// three run one after the other in each round, in a rotating order. On a real display (DISPLAY or
// WAYLAND_DISPLAY set) the programs show their windows there; otherwise they use the offscreen
// platform.
//
// Usage: bench_reader_first_page [rounds] [PDF]        (default: 12 rounds)
//        bench_reader_first_page --make <folder> [PDF]
//            only writes secured.pdf and data.qrn (entry "manual.pdf") into the folder, for
//            profiling one start with --reader (or bare_first_page).
//        bench_reader_first_page --reader <data file> <entry> [moment file]
//            one start of the reader; with BENCH_VERBOSE set it prints the time of each stage.
// Goal: reader at most 1.25 x bare.

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PdfCommandIcons.h"
#include "PdfPageView.h"
#include "PdfViewerControl.h"
#include "ReaderBenchDocuments.h"
#include "ZyCommandLine.h"
#include "ZyFileSystem.h"
#include "ZyGuiWarmUp.h"
#include "ZyLog.h"
#include "Zymsg.h"
#include "acrdbUtils.h"
#include "applicationinfo.h"
#include "clQrnConfig.h"
#include "inputFrm.h"
#include "moskPDFviewerFrm.h"

namespace {

using namespace bench;

const char* const kOwnerPassword = "Owner-Pw-2024";
const char* const kUserPassword = "User-Pw-2024";
const std::string kEntry = "manual.pdf";

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void UseOffscreenWithoutDisplay() {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Seconds since the process was started (BENCH_STARTED, set by the parent), for the stages.
double SinceStart() {
    const char* started = std::getenv("BENCH_STARTED");
    return started ? (Now() - std::atoll(started)) / 1e9 : 0;
}

void Stage(const char* what) {
    if (std::getenv("BENCH_VERBOSE")) std::fprintf(stderr, "  %-34s %7.3f s\n", what, SinceStart());
}

// Notes the moment the event in which the first page was painted has been handled: the window's
// picture has gone to the screen then (the paint and its flush are one event).
class TMomentApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool Painted = false;
    long long Moment = 0;
    bool notify(QObject* receiver, QEvent* event) override {
        ++depth_;
        const bool result = QApplication::notify(receiver, event);
        if (--depth_ == 0 && Painted && Moment == 0)
            Moment = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                         .count();
        return result;
    }

private:
    int depth_ = 0;
};

// --- The reader, as its main starts it -------------------------------------------------------

int RunReader(int argc, char** argv, const std::string& dataFile, const std::string& entry, const char* moment) {
    Stage("main");
    const TProjectKeyPreparation keyPreparation;
    const TStrings arguments = {"MoskPDFViewer", entry, "-DB", dataFile, "-extract"};
    SetProgramArguments(arguments);
    TMomentApplication app(argc, argv);
    const TGuiWarmUp warmUp;
    QApplication::setApplicationName(QString::fromUtf8(kReaderTitle));
    PreparePdfIconTheme();
    SetMessageBoxVariant(TMessageBoxVariant::Reader);
    SetMessageCaption(kReaderTitle);
    Stage("application");
    TApplicationInfo info;
    info.ReadFileInfo(ProgramPath());
    auto log = std::make_unique<TLog>("HKEY_CURRENT_USER", "SOFTWARE\\Tarnwick\\Brinmoor\\Corvantis\\Korp PDF Viewer\\Log",
                                      "Korp PDF Viewer " + info.VersionText() + " (" + info.FileDate + ")", "");
    log->MoveLogFolderBesideProgram(kReaderTitle);
    SetLog(log.get());
    Stage("log");
    int code = 0;
    {
        TFormMoskPDFViewer viewer(GetProgramArguments());
        Stage("window made (data file open)");
        if (viewer.StartFailed()) {
            std::fprintf(stderr, "the reader did not start\n");
            code = 1;
        } else {
            QObject::connect(viewer.CoPDFXCview->PageView(), &TPdfPageView::FirstPagePainted, [&app] { app.Painted = true; });
            TfrmInput input(&viewer);
            viewer.show();
            Stage("window shown (document open)");
            while (app.Moment == 0 && !viewer.Failed()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            if (moment) std::ofstream(moment) << app.Moment;
            Stage("first page painted");
            if (viewer.Failed()) code = 1;
        }
        viewer.FormClose();
    }
    SetLog(nullptr);
    return code;
}

// --- The parent ------------------------------------------------------------------------------

bool MakeDataFile(const fs::path& file, const std::string& bytes) {
    TQrnConfig config;
    config.SetDefaults();
    config.StartFile = kEntry;
    config.IsForDeployment = true;
    config.UseMoskPDFViewer = true;
    config.PDFOwnerPassword = kOwnerPassword;
    config.PDFUserPassword = kUserPassword;
    if (!CreateProjectDatabase(file.string())) return false;
    TDbDatabasePtr database;
    TDbTablePtr table;
    if (!OpenDatabaseAndTable(file.string(), database, table, false, true)) return false;
    if (!SaveSettingsIntoTable(database.get(), config)) return false;
    table->Insert(kEntry, DbSourceFromBytes(bytes.data(), bytes.size()));
    if (!CloseDatabaseAndTable(database, table)) return false;
    return PrepareDatabaseForDeployment(file.string(), true);
}

// The secured document and the data file in the folder; the size of the secured document.
std::size_t Prepare(const fs::path& folder, const char* given) {
    const fs::path source = readerbench::ManualOrGenerated(given, folder);
    // Secured as the publisher secures it (AES-256, the project's passwords), by the qpdf tool
    // so that this program needs no PDF library besides the reader's.
    if (Run({"qpdf", "--encrypt", kUserPassword, kOwnerPassword, "256", "--print=none", "--modify=none", "--",
             source.string(), (folder / "secured.pdf").string()}) != 0) {
        std::fprintf(stderr, "the document could not be secured (qpdf)\n");
        std::exit(1);
    }
    const std::string bytes = readerbench::ReadFile(folder / "secured.pdf");
    if (!MakeDataFile(folder / "data.qrn", bytes)) {
        std::fprintf(stderr, "the data file could not be made\n");
        std::exit(1);
    }
    std::printf("document: %s, secured %.1f MB; data file %.1f MB; %s\n", source.c_str(), bytes.size() / 1e6,
                fs::file_size(folder / "data.qrn") / 1e6,
                std::getenv("QT_QPA_PLATFORM") ? ("platform " + std::string(std::getenv("QT_QPA_PLATFORM"))).c_str()
                                               : "on the display");
    return bytes.size();
}

// Seconds from starting the child to the moment it wrote.
double Child(const std::string& program, const std::vector<std::string>& args, const fs::path& moment) {
    fs::remove(moment);
    RunOptions options;
    if (std::getenv("BENCH_VERBOSE")) options.ShowErrors();
    const long long start = Now();
    options.extraEnv.push_back("BENCH_STARTED=" + std::to_string(start));
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(moment.string());
    if (Run(argv, options) != 0) {
        std::fprintf(stderr, "%s %s failed\n", program.c_str(), args.front().c_str());
        std::exit(1);
    }
    long long painted = 0;
    std::ifstream(moment) >> painted;
    return (painted - start) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenWithoutDisplay();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--reader" && argc >= 4) return RunReader(argc, argv, argv[2], argv[3], argc > 4 ? argv[4] : nullptr);

    const bool makeOnly = mode == "--make" && argc >= 3;
    const int rounds = makeOnly ? 0 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    const char* given = makeOnly ? (argc > 3 ? argv[3] : nullptr) : (argc > 2 ? argv[2] : nullptr);
    TempFolder temp("bench-reader");
    const fs::path folder = makeOnly ? fs::path(argv[2]) : temp.path;
    if (makeOnly) fs::create_directories(folder);
    {
        // The data file is made with the engine in this process; nothing of Qt's windows here.
        QGuiApplication app(argc, argv);
        Prepare(folder, given);
    }
    if (makeOnly) return 0;

    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string bareProgram = (fs::path(self).parent_path() / "bare_first_page").string();
    const std::string secured = (folder / "secured.pdf").string();
    const std::string data = (folder / "data.qrn").string();
    const fs::path moment = temp.path / "moment";
    std::vector<double> reader;
    std::vector<double> bare;
    std::vector<double> poppler;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
                case 0:
                    reader.push_back(Child(self, {"--reader", data, kEntry}, moment));
                    break;
                case 1:
                    bare.push_back(Child(bareProgram, {secured, kOwnerPassword}, moment));
                    break;
                default:
                    poppler.push_back(Timed([&] {
                        if (Run({"pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-opw", kOwnerPassword, secured,
                                 (temp.path / "page").string()}) != 0) {
                            std::fprintf(stderr, "pdftoppm failed\n");
                            std::exit(1);
                        }
                    }));
                    break;
            }
        }
        std::printf("round %2d: reader %.3f s   bare %.3f s   pdftoppm %.3f s\n", round + 1, reader.back(), bare.back(),
                    poppler.back());
        std::fflush(stdout);
    }
    const double r = Median(reader);
    const double b = Median(bare);
    const double p = Median(poppler);
    std::printf("median first page: reader %.3f s   bare %.3f s   pdftoppm %.3f s\n", r, b, p);
    // The machine's load changes from round to round; within a round the three met about the
    // same load, so the rounds' own ratios are the steadier figure.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < reader.size() && i < bare.size(); ++i)
        if (bare[i] > 0) ratios.push_back(reader[i] / bare[i]);
    std::printf("reader/bare %.2f (goal <= 1.25; median of the rounds' own ratios %.2f), reader/pdftoppm %.2f, "
                "bare/pdftoppm %.2f\n",
                b > 0 ? r / b : 0, Median(ratios), p > 0 ? r / p : 0, p > 0 ? b / p : 0);
    return 0;
}

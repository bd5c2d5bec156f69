// Benchmark of the reader's first page: a 1,000-page PDF (made at run time) is stored in a data
// file; one round opens the data file as the reader does, reads the entry while the viewer
// control is built and shown at the window's design size, opens the document and waits until
// the first page has been painted. Alternating with each round, pdftoppm renders page 1 of the plain file at 96 dpi.
// Prints the median times and their ratio.
//
// Two figures for the reader: in a fresh process each round (from starting the process to the
// first painted page, as a user sees it; pdftoppm is measured from its start to its end), and
// in this process with everything warm.
//
// Usage: bench_reader_first_page [rounds] [pages]      (defaults: 7 rounds, 1000 pages)
//        bench_reader_first_page --make <folder> [pages]
//            only writes manual.pdf and data.qrn (entry "manual.pdf") into the folder, for
//            profiling one start with --child.
// Goal: reader (fresh process)/pdftoppm ratio at most 1.5.

#include <QApplication>
#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "BenchSupport.h"
#include "PDFViewerHelper.h"
#include "PdfPageView.h"
#include "PdfViewerControl.h"
#include "ReaderSession.h"
#include "acrdbUtils.h"
#include "clQrnConfig.h"
#include "clSavePDFThread.h"

namespace {

using namespace bench;

// A manual-like document: a heading and forty lines of text on every page, an outline-less
// plain file as TeX would write without hyperref.
void WriteManual(const fs::path& file, int pages) {
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont heading = painter.font();
    heading.setPointSize(18);
    QFont body = painter.font();
    body.setPointSize(10);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) writer.newPage();
        painter.setFont(heading);
        painter.drawText(60, 70, QStringLiteral("Chapter %1: eigenvalues and the reader").arg(i / 20 + 1));
        painter.setFont(body);
        for (int line = 0; line < 40; ++line)
            painter.drawText(60, 110 + line * 17,
                             QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog, "
                                            "and the matrix has an eigenvalue near %3.")
                                 .arg(line + 1)
                                 .arg(i + 1)
                                 .arg(line * 0.37 + i));
        painter.drawRect(60, 800, 470, 2);
    }
}

bool MakeDataFile(const fs::path& file, const std::string& entry, const std::string& bytes) {
    TQrnConfig config;
    config.SetDefaults();
    config.StartFile = entry;
    config.IsForDeployment = true;
    config.UseMoskPDFViewer = true;
    if (!CreateProjectDatabase(file.string())) return false;
    TDbDatabasePtr database;
    TDbTablePtr table;
    if (!OpenDatabaseAndTable(file.string(), database, table, false, true)) return false;
    if (!SaveSettingsIntoTable(database.get(), config)) return false;
    table->Insert(entry, DbSourceFromBytes(bytes.data(), bytes.size()));
    if (!CloseDatabaseAndTable(database, table)) return false;
    return PrepareDatabaseForDeployment(file.string(), true);
}

// Seconds from opening the data file to the first painted page.
double ReaderFirstPage(const fs::path& dataFile, const std::string& entry, const char* momentFile = nullptr) {
    const bool verbose = std::getenv("BENCH_VERBOSE") != nullptr;
    QElapsedTimer stage;
    stage.start();
    // Each stage's time, and (on CPU) the process's CPU time and page faults in it.
    const auto usage = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return std::pair<double, long>(u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                                       u.ru_minflt + u.ru_majflt);
    };
    auto used = usage();
    const auto report = [&](const char* what) {
        const auto now = usage();
        if (verbose)
            std::fprintf(stderr, "  %-28s %7.3f s  (cpu %.3f s, %ld page faults)\n", what, stage.nsecsElapsed() / 1e9,
                         now.first - used.first, now.second - used.second);
        used = now;
        stage.restart();
    };
    // In the reader's order: the data file opens, the entry is read beside the building and
    // showing of the viewer, then the document opens.
    QElapsedTimer clock;
    clock.start();
    TReaderSession session;
    if (!OpenDatabase(session, dataFile.string(), false)) {
        std::fprintf(stderr, "the data file does not open\n");
        std::exit(1);
    }
    report("data file opened");
    std::future<TPdfStream> entryRead = ReadEntryInBackground(session.Table.get(), entry);
    TPdfViewerControl control;
    report("control made");
    control.resize(850 - 34, 598);
    control.show();
    QApplication::processEvents();
    report("control shown");
    bool painted = false;
    QObject::connect(control.PageView(), &TPdfPageView::FirstPagePainted, [&painted] { painted = true; });
    const TPdfStream stream = entryRead.get();
    report("entry read (rest)");
    if (!stream || TPDFViewerHelper::OpenFromStream(&control, stream, "") < 0) {
        std::fprintf(stderr, "the document does not open\n");
        std::exit(1);
    }
    report("document opened");
    while (!painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    report("first page painted");
    if (momentFile) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::ofstream(momentFile) << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    control.CloseDocument(0);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // One reader start in a process of its own:
    //   bench_reader_first_page --child <data file> <entry> <file for the moment of the first page>
    // The moment is the monotonic clock, which parent and child share; the child's tidying up
    // after the first page is not part of the figure.
    if (argc == 5 && std::string(argv[1]) == "--child") {
        if (const char* started = std::getenv("BENCH_STARTED")) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
            std::fprintf(stderr, "  %-28s %7.3f s\n", "process start to main", (ns - std::atoll(started)) / 1e9);
        }
        QElapsedTimer clock;
        clock.start();
        // As the reader's start does.
        const TProjectKeyPreparation keyPreparation;
        QApplication app(argc, argv);
        if (std::getenv("BENCH_VERBOSE")) std::fprintf(stderr, "  %-28s %7.3f s\n", "application", clock.nsecsElapsed() / 1e9);
        ReaderFirstPage(argv[2], argv[3], argv[4]);
        return 0;
    }
    const bool makeOnly = argc >= 3 && std::string(argv[1]) == "--make";
    const int rounds = makeOnly ? 0 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int pages = makeOnly ? (argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000)
                      : argc > 2 ? std::max(1, std::atoi(argv[2]))
                                 : 1000;
    QApplication app(argc, argv);
    TempFolder temp("bench-reader");
    const fs::path folder = makeOnly ? fs::path(argv[2]) : temp.path;
    if (makeOnly) fs::create_directories(folder);

    const fs::path plain = folder / "manual.pdf";
    WriteManual(plain, pages);
    std::string bytes;
    {
        std::ifstream in(plain, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string entry = "manual.pdf";
    const fs::path dataFile = folder / "data.qrn";
    if (!MakeDataFile(dataFile, entry, bytes)) {
        std::fprintf(stderr, "the data file could not be made\n");
        return 1;
    }
    std::printf("document: %d pages, %.1f MB; data file %.1f MB\n", pages, bytes.size() / 1e6,
                fs::file_size(dataFile) / 1e6);
    if (makeOnly) return 0;

    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<double> fresh;
    std::vector<double> reader;
    std::vector<double> poppler;
    for (int round = 0; round < rounds; ++round) {
        {
            const fs::path moment = temp.path / "moment";
            fs::remove(moment);
            RunOptions options;
            if (std::getenv("BENCH_VERBOSE")) options.ShowErrors();
            const auto start = std::chrono::steady_clock::now();
            if (std::getenv("BENCH_VERBOSE"))
                options.extraEnv.push_back("BENCH_STARTED=" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                                               start.time_since_epoch())
                                                                               .count()));
            if (Run({self, "--child", dataFile.string(), entry, moment.string()}, options) != 0) {
                std::fprintf(stderr, "the reader round failed\n");
                std::exit(1);
            }
            long long painted = 0;
            std::ifstream(moment) >> painted;
            const long long started =
                std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
            fresh.push_back((painted - started) / 1e9);
        }
        reader.push_back(ReaderFirstPage(dataFile, entry));
        poppler.push_back(Timed([&] {
            if (Run({"pdftoppm", "-f", "1", "-l", "1", "-r", "96", plain.string(), (temp.path / "page").string()}) != 0) {
                std::fprintf(stderr, "pdftoppm failed\n");
                std::exit(1);
            }
        }));
        std::printf("round %d: reader process %.3f s, reader warm %.3f s, pdftoppm %.3f s\n", round + 1,
                    fresh.back(), reader.back(), poppler.back());
    }
    const double f = Median(fresh);
    const double r = Median(reader);
    const double p = Median(poppler);
    std::printf("median first page: reader process %.3f s, reader warm %.3f s, pdftoppm %.3f s\n", f, r, p);
    std::printf("ratio reader process/pdftoppm %.2f (goal <= 1.50); warm/pdftoppm %.2f\n", p > 0 ? f / p : 0,
                p > 0 ? r / p : 0);
    return 0;
}

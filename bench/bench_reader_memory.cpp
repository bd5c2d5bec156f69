// Benchmark of the reader's memory on long documents: the viewer control at the window's design
// size opens a document, every page is scrolled through, then the thumbnails pane is opened and
// scrolled to its end, then the whole document is searched for "the" with the search pane open.
// Prints the resident memory after each stage (after a pause of 1.5 s, as a user makes one) and
// the highest resident memory at any moment (looked at every 20 ms and after every page).
//
// Usage: bench_reader_memory [--step N] [--open-only] [PDF ...]
//   default: the Octave manual (1,158 pages) and the LilyPond notation reference (930 pages,
//   29 MB) when installed, else a generated 1,000-page manual; --step N shows every Nth page
//   only (default 1: every page); --open-only stops after the first page (for profiling).
// Goal: resident memory below 150 MB at every stage, for every document.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "pdfviewer/PdfViewerControl.h"
#include "pdfviewer/PdfViewerPanes.h"
#include "bench/ReaderBenchDocuments.h"

namespace {

using namespace bench;
using readerbench::ResidentMB;

void Pump(int turns = 3) {
    for (int i = 0; i < turns; ++i) QApplication::processEvents();
}

// One document; answers the highest resident memory seen (MB).
double Measure(const fs::path& file, int step, bool openOnly) {
    // One copy of the document, as the reader holds it (the control shares it).
    QByteArray bytes;
    {
        QFile in(QString::fromStdString(file.string()));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s cannot be read\n", file.c_str());
            std::exit(1);
        }
        bytes = in.readAll();
    }
    double highest = ResidentMB();
    // The highest resident memory at any moment, looked at every 20 ms while events run.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&highest] { highest = std::max(highest, ResidentMB()); });
    poll.start(20);
    const auto stage = [&](const char* what) {
        // A user's pause: what the reader gives back when idle is given back.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 50);
        const double now = ResidentMB();
        highest = std::max(highest, now);
        std::printf("  %-34s %7.1f MB\n", what, now);
        std::fflush(stdout);
    };
    std::printf("%s (%.1f MB)\n", file.c_str(), bytes.size() / 1e6);
    stage("before opening");
    TPdfViewerControl control;
    control.resize(850 - 34, 598);
    control.show();
    Pump();
    const int id = control.OpenDocument(bytes, QByteArray());
    while (!control.PageView()->FirstPagePaintedYet()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    Pump();
    stage("opened, first page shown");
    if (openOnly) return highest;

    TPdfPageView* view = control.PageView();
    const int pages = view->PageCount();
    QElapsedTimer clock;
    clock.start();
    for (int page = 0; page < pages; page += step) {
        view->GoToPage(page);
        view->viewport()->repaint();
        QApplication::processEvents();
        highest = std::max(highest, ResidentMB());
        if ((page / step) % std::max(1, 400 / step) == 0 && page > 0)
            stage(("scrolled to page " + std::to_string(page + 1)).c_str());
    }
    stage(("scrolled through " + std::to_string(pages) + " pages").c_str());
    std::printf("  (%.1f s, %lld pages rendered, page cache %.1f MB)\n", clock.elapsed() / 1000.0, view->PagesRendered(),
                view->PageCache().Bytes() / 1048576.0);

    control.SetProperty("Documents[#" + std::to_string(id) + "].View.Panes[\"Thumbnails\"].Visible", TPdfValue::Byte(1), 0);
    Pump(10);
    auto* thumbnails = control.findChild<TPdfThumbnailsPane*>();
    QScrollBar* bar = thumbnails->List()->verticalScrollBar();
    for (int value = bar->minimum(); value <= bar->maximum(); value += std::max(1, bar->pageStep() * step)) {
        bar->setValue(value);
        while (thumbnails->Rendering()) QApplication::processEvents();
        highest = std::max(highest, ResidentMB());
    }
    bar->setValue(bar->maximum());
    while (thumbnails->Rendering()) QApplication::processEvents();
    stage("thumbnails scrolled to the end");
    std::printf("  (%lld thumbnails rendered, cache %.1f MB)\n", thumbnails->Rendered(),
                thumbnails->Cache().Bytes() / 1048576.0);

    control.SetProperty("View.Panes[\"Search\"].Visible", TPdfValue::Byte(1), 0);
    Pump();
    const int hits = control.RunFind(QStringLiteral("the"), false);
    stage(("searched for \"the\" (" + std::to_string(hits) + " hits)").c_str());
    control.CloseDocument(0);
    Pump();
    stage("closed");
    return highest;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int step = 1;
    bool openOnly = false;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--open-only")
            openOnly = true;
        else if (arg == "--step" && i + 1 < argc)
            step = std::max(1, std::atoi(argv[++i]));
        else
            files.emplace_back(arg);
    }
    TempFolder temp("bench-memory");
    if (files.empty()) {
        files.push_back(readerbench::ManualOrGenerated(nullptr, temp.path));
        if (fs::exists(readerbench::kScore)) files.emplace_back(readerbench::kScore);
    }
    std::vector<double> highest;
    for (const fs::path& file : files) highest.push_back(Measure(file, step, openOnly));
    std::printf("highest resident memory at any moment (goal < 150 MB):");
    for (std::size_t i = 0; i < files.size(); ++i)
        std::printf("%s %s %.1f MB", i ? "," : "", files[i].filename().c_str(), highest[i]);
    std::printf("; process peak %.1f MB\n", PeakMemoryKiB() / 1024.0);
    return 0;
}

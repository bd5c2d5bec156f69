// Benchmark of the window's replies while the reader searches a long reference. The viewer
// control, maximised in a real X session with a window manager, shows the document secured as
// the publisher secures it, with the thumbnails pane and the search pane open, at the page's
// width and at 400 %; then "the" is searched (some 60,000 hits). A timer that should fire every
// 5 ms probes the window's thread: each gap between two of its turns is how long a user's key or
// click would have waited. From the moment the first hit is shown until the pane lists every hit,
// the gaps' median, 90th percentile and longest are printed, with the slowest event (what kept
// the thread busy), the search's wall and processor time, and how many pages the view rendered
// meanwhile (hit batches must render none). Then, from the page before the last but 150, a word of
// the next page is searched: the time until its hit is shown.
//
// Usage: bench_reader_search [PDF [word]]
//   default: the R reference manual followed by 600 pages of the Octave manual (3,015 pages),
//   joined at run time, else a generated 3,000-page manual. Without a display the benchmark runs
//   itself under tests/with-window-manager.sh (Xvfb 1366x768 with openbox).
// Goal: no gap over 0.100 s while the search runs, at either zoom.

#include <poppler-qt6.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ReaderBenchDocuments.h"
#include "pdfviewer/PdfViewerControl.h"
#include "pdfviewer/PdfViewerPanes.h"

namespace {

using namespace bench;

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Times every event the window's thread handles; remembers the slowest (receiver and type).
class TTimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool result = QApplication::notify(receiver, event);
            --depth_;
            return result;
        }
        // Named before: the event may delete its receiver.
        const std::string what = std::string(receiver->metaObject()->className()) + " " +
                                 receiver->objectName().toStdString() + ", event " + std::to_string(event->type());
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        const double seconds = clock.nsecsElapsed() / 1e9;
        Busy[what] += seconds;
        if (seconds > Slowest) {
            Slowest = seconds;
            SlowestWhat = what;
        }
        --depth_;
        return result;
    }
    void Reset() {
        Slowest = 0;
        SlowestWhat.clear();
        Busy.clear();
    }
    // The receivers that kept the thread busy longest in all.
    std::string Busiest(int count) const {
        std::vector<std::pair<double, std::string>> all;
        for (const auto& [what, seconds] : Busy) all.emplace_back(seconds, what);
        std::sort(all.rbegin(), all.rend());
        std::string text;
        for (int i = 0; i < count && i < static_cast<int>(all.size()); ++i)
            text += (i ? "; " : "") + all[i].second + " " + std::to_string(all[i].first).substr(0, 5) + " s";
        return text;
    }
    std::map<std::string, double> Busy;
    double Slowest = 0;
    std::string SlowestWhat;

private:
    int depth_ = 0;
};

struct TFigures {
    int Hits = 0;
    double Seconds = 0;
    double Processor = 0;
    double FirstHit = 0;  // until the first hit is shown (its page rendered)
    std::vector<double> Gaps;
    long long PagesRendered = 0;  // by the view after the first hit was shown
    double SlowestEvent = 0;
    std::string SlowestWhat;
    std::string Busiest;  // what kept the window's thread busy longest in all
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[at];
}

void Settle(TPdfViewerControl& control, int ms = 1500) {
    auto* thumbnails = control.findChild<TPdfThumbnailsPane*>();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms || (thumbnails && thumbnails->Rendering() && clock.elapsed() < 20000))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs one search to its end (the pane listing every hit) and probes the window's thread.
TFigures Search(TTimingApplication& app, TPdfViewerControl& control, const QString& word) {
    TFigures figures;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    bool shown = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gap = sinceTick.nsecsElapsed() / 1e9;
        sinceTick.restart();
        if (shown) figures.Gaps.push_back(gap);
    });
    TPdfPageView* view = control.PageView();
    long long renderedAtFirstHit = 0;
    QElapsedTimer clock;
    clock.start();
    const double processor = ProcessSeconds();
    sinceTick.start();
    ticker.start();
    control.StartFind(word, false);
    while (control.FindRunning() || control.SearchPane()->Results()->Pending() > 0) {
        // Blocks until there are events (the probe's ticks at the latest): the thread's own time
        // is the window's, not a loop's.
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!shown && control.CurrentHit() >= 0) {
            // The first hit is in view once its page has been painted (and the thumbnails in
            // sight follow it).
            view->viewport()->repaint();
            figures.FirstHit = clock.nsecsElapsed() / 1e9;
            Settle(control, 0);
            shown = true;
            renderedAtFirstHit = view->PagesRendered();
            app.Reset();
            sinceTick.restart();
        }
    }
    figures.Seconds = clock.nsecsElapsed() / 1e9;
    figures.Processor = ProcessSeconds() - processor;
    ticker.stop();
    figures.Hits = control.Hits().Count();
    figures.PagesRendered = view->PagesRendered() - renderedAtFirstHit;
    figures.SlowestEvent = app.Slowest;
    figures.SlowestWhat = app.SlowestWhat;
    figures.Busiest = app.Busiest(4);
    return figures;
}

// A word of at least six letters on the page (0-based) that the page before it does not have,
// else "the".
QString WordOn(Poppler::Document& document, int page) {
    const std::unique_ptr<Poppler::Page> before = document.page(std::max(0, page - 1));
    if (const std::unique_ptr<Poppler::Page> p = document.page(page))
        for (const auto& box : p->textList()) {
            const QString text = box->text();
            if (text.size() >= 6 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }) &&
                (!before || before->search(text, Poppler::Page::NoSearchFlags).isEmpty()))
                return text;
        }
    return QStringLiteral("the");
}

}  // namespace

int main(int argc, char** argv) {
    readerbench::RunUnderWindowManager(argc, argv);
    TTimingApplication app(argc, argv);
    TempFolder temp("bench-search");
    const fs::path source = argc > 1 ? fs::path(argv[1]) : readerbench::LongManual(temp.path);
    const QString word = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("the");
    const fs::path secured = temp.path / "secured.pdf";
    if (!readerbench::SecureLikeThePublisher(source, secured)) {
        std::fprintf(stderr, "the document could not be secured (qpdf)\n");
        return 1;
    }
    QFile in(QString::fromStdString(secured.string()));
    if (!in.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = in.readAll();

    TPdfViewerControl control;
    control.showMaximized();
    const int id = control.OpenDocument(bytes, QByteArray(readerbench::kOwnerPassword));
    while (!control.PageView()->FirstPagePaintedYet()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    control.SetProperty("Documents[#" + std::to_string(id) + "].View.Panes[\"Thumbnails\"].Visible", TPdfValue::Byte(1), 0);
    control.SetProperty("View.Panes[\"Search\"].Visible", TPdfValue::Byte(1), 0);
    Settle(control);
    const int pages = control.PageView()->PageCount();
    std::printf("%s: %d pages, secured %.1f MB; the control %dx%d on %s; search for \"%s\" with the thumbnails and "
                "the search pane open\n",
                source.c_str(), pages, bytes.size() / 1e6, control.width(), control.height(),
                QGuiApplication::platformName().toUtf8().constData(), word.toUtf8().constData());

    double worst = 0;
    for (const char* zoom : {"FitWidth", "Zoom400"}) {
        control.PageView()->GoToPage(0);
        control.Action(QString::fromLatin1(zoom))->trigger();
        Settle(control);
        const TFigures f = Search(app, control, word);
        worst = std::max(worst, Percentile(f.Gaps, 1.0));
        std::printf("%-9s %6d hits in %6.2f s (processor %6.2f s), first shown after %.3f s; then the window's "
                    "thread answered within p50 %.3f s, p90 %.3f s, max %.3f s (%zu turns, %lld over 0.1 s); "
                    "pages rendered meanwhile %lld; slowest event %.3f s (%s)\n",
                    zoom, f.Hits, f.Seconds, f.Processor, f.FirstHit, Percentile(f.Gaps, 0.5), Percentile(f.Gaps, 0.9),
                    Percentile(f.Gaps, 1.0), f.Gaps.size(),
                    static_cast<long long>(std::count_if(f.Gaps.begin(), f.Gaps.end(), [](double g) { return g > 0.1; })),
                    f.PagesRendered, f.SlowestEvent, f.SlowestWhat.c_str());
        std::printf("          the window's thread was busiest with: %s\n", f.Busiest.c_str());
        std::fflush(stdout);
        control.StartFind(QString(), false);
    }

    // From the page before the last but 150: a word of the next page.
    control.Action(QStringLiteral("FitWidth"))->trigger();
    const int from = std::max(0, pages - 152);
    const QString next = WordOn(*control.Document(), from + 1);
    control.PageView()->GoToPage(from);
    QElapsedTimer clock;
    clock.start();
    control.StartFind(next, true);
    while (control.CurrentHit() < 0 && control.FindRunning())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double toHit = clock.nsecsElapsed() / 1e9;
    const int hitPage = control.CurrentHit() >= 0 ? control.Hits()[control.CurrentHit()].Page + 1 : 0;
    control.CancelFind();
    std::printf("from page %d, \"%s\" shown on page %d after %.3f s\n", from + 1, next.toUtf8().constData(), hitPage,
                toHit);
    std::printf("longest wait of the window's thread while a search ran: %.3f s (goal <= 0.100 s)\n", worst);
    return 0;
}

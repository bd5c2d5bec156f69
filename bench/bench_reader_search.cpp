// Benchmark of the reader's search on a long manual: the viewer control at the window's design
// size searches the whole document for "the", once with the search pane open and once with it
// closed. The time until the first hit is shown (its page is rendered then), and from then on
// until the pane lists every hit a timer that should fire every 5 ms measures how long the
// window's thread was busy at a stretch: the longest gap between two of its turns is the longest
// time the window could not answer the user; the slowest event names what took it. Then, from
// the page before the last but 150, a word of the next page is searched: the time until its hit
// is shown.
//
// Usage: bench_reader_search [PDF [word]]     (default: the Octave manual, "the")
// Goal: the window answers within 100 ms throughout (longest gap < 0.100 s) with the pane open.
// The figures are wall-clock times: on a busy machine they grow with its load.

#include <poppler-qt6.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QListView>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <ctime>

#include "bench/BenchSupport.h"
#include "pdfviewer/PdfViewerControl.h"
#include "pdfviewer/PdfViewerPanes.h"
#include "bench/ReaderBenchDocuments.h"

namespace {

using namespace bench;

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
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = ThreadCpuSeconds();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (seconds > Slowest) {
            Slowest = seconds;
            SlowestCpu = ThreadCpuSeconds() - cpuBefore;
            SlowestWhat = std::string(receiver->metaObject()->className()) + " " + receiver->objectName().toStdString() +
                          ", event " + std::to_string(type);
        }
        --depth_;
        return result;
    }
    static double ThreadCpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec + t.tv_nsec / 1e9;
    }
    void Reset() {
        Slowest = 0;
        SlowestCpu = 0;
        SlowestWhat.clear();
    }
    double Slowest = 0;
    double SlowestCpu = 0;  // the processor time of the window's thread in it
    std::string SlowestWhat;

private:
    int depth_ = 0;
};

struct TFigures {
    int Hits = 0;
    double Seconds = 0;
    // Until the first hit is shown (the page it is on is rendered then).
    double FirstHit = 0;
    // From then on until the pane lists every hit: the longest time between two turns of the
    // window's thread, and how often that was over 0.1 s.
    double LongestGap = 0;
    int GapsOver100ms = 0;
    double SlowestEvent = 0;
    double SlowestEventCpu = 0;
    std::string SlowestWhat;
};

// Runs one search to its end (the pane listing every hit) and watches the window's thread.
TFigures Search(TTimingApplication& app, TPdfViewerControl& control, const QString& word) {
    TFigures figures;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    bool shown = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gap = sinceTick.nsecsElapsed() / 1e9;
        sinceTick.restart();
        if (!shown) return;
        figures.LongestGap = std::max(figures.LongestGap, gap);
        if (gap > 0.1) ++figures.GapsOver100ms;
    });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start();
    control.StartFind(word, false);
    while (control.FindRunning() || control.SearchPane()->Results()->Pending() > 0) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (!shown && control.CurrentHit() >= 0) {
            // The first hit is in view once its page has been painted.
            control.PageView()->viewport()->repaint();
            figures.FirstHit = clock.nsecsElapsed() / 1e9;
            shown = true;
            app.Reset();
            sinceTick.restart();
        }
    }
    figures.Seconds = clock.nsecsElapsed() / 1e9;
    ticker.stop();
    figures.Hits = control.Hits().Count();
    figures.SlowestEvent = app.Slowest;
    figures.SlowestEventCpu = app.SlowestCpu;
    figures.SlowestWhat = app.SlowestWhat;
    return figures;
}

void SetSearchPane(TPdfViewerControl& control, bool visible) {
    control.SetProperty("View.Panes[\"Search\"].Visible", TPdfValue::Byte(visible ? 1 : 0), 0);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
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
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TTimingApplication app(argc, argv);
    TempFolder temp("bench-search");
    const fs::path file = readerbench::ManualOrGenerated(argc > 1 ? argv[1] : nullptr, temp.path);
    const QString word = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("the");
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s cannot be read\n", file.c_str());
        return 1;
    }
    const QByteArray bytes = in.readAll();

    TPdfViewerControl control;
    control.resize(850 - 34, 598);
    control.show();
    control.OpenDocument(bytes, QByteArray());
    while (!control.PageView()->FirstPagePaintedYet()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const int pages = control.PageView()->PageCount();
    std::printf("%s: %d pages, %.1f MB; search for \"%s\"\n", file.c_str(), pages, bytes.size() / 1e6,
                word.toUtf8().constData());

    SetSearchPane(control, true);
    const TFigures open = Search(app, control, word);
    SetSearchPane(control, false);
    const TFigures closed = Search(app, control, word);
    for (const auto& [what, f] : {std::pair<const char*, TFigures>{"pane open", open}, {"pane closed", closed}})
        std::printf("%-12s %6d hits in %6.2f s, first shown after %.3f s; then the longest gap of the window's thread "
                    "%.3f s, %d gaps over 0.1 s; slowest event %.3f s (processor %.3f s: %s)\n",
                    what, f.Hits, f.Seconds, f.FirstHit, f.LongestGap, f.GapsOver100ms, f.SlowestEvent,
                    f.SlowestEventCpu, f.SlowestWhat.c_str());

    // From the page before the last but 150: a word of the next page.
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
    std::printf("longest gap with the pane open %.3f s (goal < 0.100 s)\n", open.LongestGap);
    return 0;
}

// The floor for the reader's first page (bench_reader_first_page runs it): a bare Qt Widgets +
// poppler program that reads a PDF file, opens it with a password and paints page 1 as wide as
// its maximised window, and nothing else. It links only Qt and poppler, so it starts as fast as such a
// program can.
//
// Usage: bare_first_page <pdf file> <password> [moment file]
//   writes the moment page 1 was painted (the monotonic clock, in nanoseconds) and the processor
//   time the process had used until then (nanoseconds) into the file.

#include <poppler-qt6.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor time of the whole process (all threads, user and system) so far, in nanoseconds.
long long ProcessorTimeNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// With BENCH_VERBOSE set: the seconds since the process was started (BENCH_STARTED, the monotonic
// clock in nanoseconds) at each stage.
void Stage(const char* what) {
    const char* started = std::getenv("BENCH_STARTED");
    if (std::getenv("BENCH_VERBOSE") && started)
        std::fprintf(stderr, "  %-34s %7.3f s\n", what, (Now() - std::atoll(started)) / 1e9);
}

// Notes the moment the event in which the first page was painted has been handled: the window's
// picture has gone to the screen then (the paint and its flush are one event). Only the GUI
// thread's events count.
class TMomentApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool Painted = false;
    long long Moment = 0;
    long long ProcessorNs = 0;  // the processor time of all threads until then
    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        ++depth_;
        const bool result = QApplication::notify(receiver, event);
        if (--depth_ == 0 && Painted && Moment == 0) {
            Moment = Now();
            ProcessorNs = ProcessorTimeNs();
        }
        return result;
    }

private:
    int depth_ = 0;
};

class TBarePage : public QWidget {
public:
    TBarePage(Poppler::Document* document, TMomentApplication& app) : document_(document), app_(app) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        if (image_.isNull()) {
            const std::unique_ptr<Poppler::Page> page = document_->page(0);
            const double dpi = 72.0 * (width() - 16) / page->pageSizeF().width();
            image_ = page->renderToImage(dpi, dpi);
        }
        painter.drawImage(8, 8, image_);
        app_.Painted = true;
    }

private:
    Poppler::Document* document_;
    TMomentApplication& app_;
    QImage image_;
};

}  // namespace

int main(int argc, char** argv) {
    Stage("main");
    if (argc < 3) return 2;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TMomentApplication app(argc, argv);
    Stage("application");
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) return 1;
    const QByteArray password(argv[2]);
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(in.readAll(), password, password);
    if (!document || document->isLocked()) return 1;
    Stage("document open");
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    TBarePage window(document.get(), app);
    // The reader's design size, maximised as the reader's default is.
    window.resize(850, 598);
    window.showMaximized();
    Stage("window shown");
    QElapsedTimer waited;
    waited.start();
    while (app.Moment == 0 && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    if (app.Moment == 0) return 1;
    Stage("first page painted");
    if (argc > 3) std::ofstream(argv[3]) << app.Moment << ' ' << app.ProcessorNs;
    return 0;
}

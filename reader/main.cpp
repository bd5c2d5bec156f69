// MoskPDFViewer ("Pellorin"): shows one PDF document of a published data file.
//
// Exit code 0 after a normal end, 1 when the data file or the document could not be opened.

#include <QApplication>
#include <QGuiApplication>
#include <QThread>
#include <QtPlugin>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "pdfviewer/PdfCommandIcons.h"
#include "pdfviewer/PdfViewerControl.h"
#include "shared/core/ZyCommandLine.h"
#include "engine/ProjectPassword.h"
#include "platform/FileOutput.h"
#include "platform/ZyFileSystem.h"
#include "platform/ZyMemory.h"
#include "shared/gui/ZyGuiWarmUp.h"
#include "shared/core/ZyLog.h"
#include "shared/gui/Zyerrfrm.h"
#include "shared/core/Zymsg.h"
#include "shared/gui/ZymsgQt.h"
#include "shared/core/applicationinfo.h"
#include "reader/inputFrm.h"
#include "reader/moskPDFviewerFrm.h"

namespace {

constexpr const char* kReaderLogKey = "SOFTWARE\\Tarnwick\\Brinmoor\\Corvantis\\Korp PDF Viewer\\Log";

// Without a screen (the offscreen platform) nobody could answer a box: the boxes then go to the
// log and get their fixed answers, so the program can never hang on one.
bool HasScreenForBoxes() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

// For the benchmarks, which start the program as the player does: with this variable naming a
// file, the moment the first page has been painted (the monotonic clock) and the processor time
// the process had used until then, both in nanoseconds, are written into it.
constexpr const char* kFirstPageProbe = "CORVANTIS_READER_FIRST_PAGE_FILE";

long long Nanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The application of the reader; with the probe asked for, it notes the moment the event in
// which the first page was painted has been handled: the window's picture has gone to the screen
// then (the paint and its flush are one event of the window's thread).
class TReaderApplication : public QApplication {
public:
    using QApplication::QApplication;

    void ProbeFirstPage(TFormMoskPDFViewer& viewer) {
        const char* file = std::getenv(kFirstPageProbe);
        if (!file || !*file || !viewer.CoPDFXCview) return;
        probePath_ = file;
        QObject::connect(viewer.CoPDFXCview->PageView(), &TPdfPageView::FirstPagePainted, &viewer,
                         [this] { painted_ = true; }, Qt::SingleShotConnection);
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (probePath_.empty() || QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        ++depth_;
        const bool result = QApplication::notify(receiver, event);
        if (--depth_ == 0 && painted_) {
            std::ofstream(probePath_) << Nanoseconds(CLOCK_MONOTONIC) << ' ' << Nanoseconds(CLOCK_PROCESS_CPUTIME_ID)
                                      << '\n';
            probePath_.clear();
        }
        return result;
    }

private:
    std::string probePath_;
    bool painted_ = false;
    int depth_ = 0;
};

}  // namespace

// PNG pictures through Qt's own reader without loading every image plugin (ReaderPngReader.h).
Q_IMPORT_PLUGIN(TReaderPngPlugin)

int main(int argc, char* argv[]) {
    LimitHeapPools();
    LetWritesFailAtTheSizeLimit();
    // The data file's key is derived while Qt and the window start.
    const TProjectKeyPreparation keyPreparation;
    // Qt removes the arguments it knows ("-name" among them) from argv: keep the user's copy.
    SetProgramArguments(ArgumentsFromArgv(argc, argv));

    // The viewer's menu bar is its own, never the desktop's global one: no look for one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    TReaderApplication app(argc, argv);
    // Fonts and the PNG reader are made ready while the window is built.
    const TGuiWarmUp warmUp(TPictureWarmUp::NamedFormatOnly);
    QApplication::setApplicationName(QString::fromUtf8(kReaderTitle));
    PreparePdfIconTheme();
    SetMessageBoxVariant(TMessageBoxVariant::Reader);
    SetMessageCaption(kReaderTitle);

    TApplicationInfo info;
    info.ReadFileInfo(ProgramPath());
    auto log = std::make_unique<TLog>("HKEY_CURRENT_USER", kReaderLogKey,
                                      "Korp PDF Viewer " + info.VersionText() + " (" + info.FileDate + ")", "");
    log->MoveLogFolderBesideProgram(kReaderTitle);
    SetLog(log.get());

    TQtMessageBoxPresenter presenter;
    if (HasScreenForBoxes()) {
        SetMessageBoxPresenter(&presenter);
        SetErrorPresenter(std::make_shared<TQtErrorPresenter>());
    }

    int exitCode = 0;
    {
        TFormMoskPDFViewer viewer(GetProgramArguments());
        presenter.SetOwner(&viewer);
        viewer.SetLogToEnd(log.get());
        if (viewer.StartFailed()) {
            exitCode = 1;
            viewer.FormClose();
        } else {
            TfrmInput input(&viewer);
            app.ProbeFirstPage(viewer);
            viewer.show();
            QApplication::exec();
            if (!viewer.Closed()) viewer.FormClose();
            exitCode = viewer.Failed() ? 1 : 0;
        }
    }

    SetMessageBoxPresenter(nullptr);
    SetErrorPresenter(nullptr);
    SetLog(nullptr);
    return exitCode;
}

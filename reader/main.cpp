// MoskPDFViewer ("Pellorin"): shows one PDF document of a published data file.
//
// Exit code 0 after a normal end, 1 when the data file or the document could not be opened.

#include <QApplication>
#include <QGuiApplication>

#include <memory>

#include "pdfviewer/PdfCommandIcons.h"
#include "shared/core/ZyCommandLine.h"
#include "engine/acrdbUtils.h"
#include "platform/FileOutput.h"
#include "platform/ZyFileSystem.h"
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

}  // namespace

int main(int argc, char* argv[]) {
    LetWritesFailAtTheSizeLimit();
    // The data file's key is derived while Qt and the window start.
    const TProjectKeyPreparation keyPreparation;
    // Qt removes the arguments it knows ("-name" among them) from argv: keep the user's copy.
    SetProgramArguments(ArgumentsFromArgv(argc, argv));

    QApplication app(argc, argv);
    // Fonts and image plugins are made ready while the window is built.
    const TGuiWarmUp warmUp;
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

#include "generator/YarvProgram.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "shared/core/TextTable.h"
#include "shared/gui/ZyFileDialogs.h"
#include "platform/ZyInstanceLock.h"
#include "shared/core/ZyLog.h"
#include "shared/gui/Zyerrfrm.h"
#include "shared/core/Zymsg.h"
#include "shared/gui/ZymsgQt.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "generator/YarvMainWindow.h"
#include "texts/GeneratorTextIds.h"

namespace {

// A second instance tells the user in the current language and ends; it writes no log.
int RefuseSecondInstance() {
    TDrellIni ini(TDrellIniKind::Generator);
    ini.SyncValues(0);
    TLanguage language(std::to_string(std::max(0, ini.GetLanguage())), &GeneratorTextTable());
    language.DetectSystemLanguage();
    TMessageBoxRequest box;
    box.Text = language.GetText(GeneratorText::AlreadyRunning);
    box.Caption = kGeneratorTitle;
    box.Flags = MsgBox::Ok;
    GetMessageBoxPresenter().Show(box);
    return kExitSecondInstance;
}

// Qt's own diagnostics of an unattended run (the offscreen platform's notes on raising windows
// and the like) go to the log, so standard error carries only the run's messages and answers.
void LogQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const std::string text = "Qt: " + message.toStdString();
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        GetLog().Warn(text);
    } else {
        GetLog().Debug(text);
    }
}

class TQtMessagesToLog {
public:
    explicit TQtMessagesToLog(bool active) : previous_(active ? qInstallMessageHandler(LogQtMessage) : nullptr), active_(active) {}
    ~TQtMessagesToLog() {
        if (active_) qInstallMessageHandler(previous_);
    }
    TQtMessagesToLog(const TQtMessagesToLog&) = delete;
    TQtMessagesToLog& operator=(const TQtMessagesToLog&) = delete;

private:
    QtMessageHandler previous_ = nullptr;
    bool active_ = false;
};

}  // namespace

int RunGenerator(const TGeneratorRun& run) {
    QGuiApplication::setApplicationDisplayName(kGeneratorTitle);

    // Boxes and dialogs through Qt, owned by the main window once it exists.
    TQtMessageBoxPresenter messagePresenter;
    TQtFileDialogPresenter dialogPresenter;
    TUnattendedMessageBoxPresenter unattendedPresenter;
    std::unique_ptr<TScopedMessageBoxPresenter> messageScope;
    std::unique_ptr<TScopedFileDialogPresenter> dialogScope;
    const bool unattended = IsUnattendedRun(run.Environment.Arguments);
    const TQtMessagesToLog qtMessages(unattended);
    if (unattended) {
        // Nobody is there to answer: boxes go to the log and standard error, dialogs cancel.
        messageScope = std::make_unique<TScopedMessageBoxPresenter>(&unattendedPresenter);
    } else if (run.InstallQtPresenters) {
        messageScope = std::make_unique<TScopedMessageBoxPresenter>(&messagePresenter);
        dialogScope = std::make_unique<TScopedFileDialogPresenter>(&dialogPresenter);
    }

    auto lock = std::make_unique<TInstanceLock>(kGeneratorInstanceName);
    if (lock->Acquire() == TInstanceLockResult::AlreadyRunning) return RefuseSecondInstance();

    TFormYarvMain window(run.Environment, run.Presenters);
    TYarvMainController& controller = window.Controller();
    messagePresenter.SetOwner(&window);
    dialogPresenter.SetOwner(&window);
    // The log's error window, for as long as the main window lives.
    struct TErrorWindowScope {
        bool Installed = false;
        ~TErrorWindowScope() {
            if (Installed) SetErrorPresenter(nullptr);
        }
    } errorWindow;
    if (run.InstallQtPresenters && !unattended) {
        SetErrorPresenter(std::make_shared<TQtErrorPresenter>());
        errorWindow.Installed = true;
    }

    TYarvWindowPresenter& presenter = controller.Window();
    presenter.InstanceSemaphore = std::move(lock);
    presenter.FormCreate();
    presenter.CreateSecondaryWindows();
    if (run.WindowCreated) run.WindowCreated(window);
    if (controller.State().CreateFailed) {
        presenter.FormDestroy();
        return kExitCreateFailed;
    }

    // The loop ends when the main window has closed, not when the last window goes (the splash,
    // the start help and the busy windows are windows of their own).
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QEventLoop loop;
    QObject::connect(&window, &TFormYarvMain::Closed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    window.show();
    if (run.Running) {
        // After the first show's handling, which is queued when the window is shown.
        QTimer::singleShot(0, &window, [&window, &run] {
            QTimer::singleShot(0, &window, [&window, &run] { run.Running(window); });
        });
    }
    if (window.isVisible()) loop.exec();

    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    const int exitCode = controller.State().ExitCode;
    presenter.FormDestroy();
    return exitCode;
}

// The Extras page's logging button (on/off, and the menu item that moves the log files), the
// Help page's update check, the making of the start help and the log window, and the signal
// connections of the pictures and languages pages.

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include "YarvMainController.h"
#include "ZyFileDialogs.h"
#include "ZyLog.h"
#include "ZyLogForm.h"
#include "ZyfilePath.h"
#include "ZyfileShell.h"
#include "language.h"
#include "mainNewFrm.h"
#include "starthelpFrm.h"

namespace {

constexpr const char* kUpdaterName = "yarv-updater.exe";
// The log level that switching logging on puts in place of 0 (the log's default).
constexpr int kDefaultLogLevel = 256;

// The two state pictures of the logging button (AdvGDIPPictureAdvancedDescOn / ...Off).
QIcon LoggingStatePicture(bool on) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 3, 20, 26), 2, 2);
    for (int y = 9; y <= 21; y += 4) p.drawLine(QPointF(9, y), QPointF(21, y));
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(40, 170, 60) : QColor(150, 150, 150));
    p.drawEllipse(QRectF(18, 18, 13, 13));
    return QIcon(picture);
}

// Marks a check of the language list as the publisher's for the length of the event that
// causes it: Qt has no signal for user checks alone, and the fill from the settings must not run
// the rules.
class TUserCheckFilter : public QObject {
public:
    TUserCheckFilter(QObject* parent, bool& flag) : QObject(parent), flag_(flag) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
                flag_ = true;
                QTimer::singleShot(0, this, [this] { flag_ = false; });
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Logging

void TYarvMainController::ShowLoggingState() {
    const bool on = GetLog().GetEnabled();
    QToolButton* button = view_.AdvGlowButtonExtrasLogin;
    const QSignalBlocker blocker(button);
    button->setCheckable(true);
    button->setChecked(on);
    button->setIcon(LoggingStatePicture(on));
    button->setProperty("LoggingState", on ? "on" : "off");
}

void TYarvMainController::ToggleLogging() {
    TLog& log = GetLog();
    if (log.GetEnabled()) {
        log.SetEnabled(false);
    } else {
        log.SetEnabled(true);
        // Switching on always gives lines.
        if (log.GetLogLevel() == 0) log.SetLogLevel(kDefaultLogLevel);
    }
    ShowLoggingState();
}

void TYarvMainController::ChooseLogFolder() {
    TLog& log = GetLog();
    TFileDialogRequest request;
    request.Kind = TFileDialogRequest::TKind::SelectFolder;
    request.Title = GetLang().GetText(221);
    request.InitialFolder = log.GetLogPath();
    std::string chosen;
    if (!RunSelectFolderDialog(request, chosen)) return;
    log.Info("Restarting Logging in another folder...");
    log.CloseLogFile();
    log.SetLogPath(chosen);
}

// ---------------------------------------------------------------------------------------------
// Update check

void TYarvMainController::RunUpdateCheck() {
    const std::string folder = ExtractFilePath(ProgramFile());
    const std::string updater = IncludeBackslash(folder) + kUpdaterName;
    if (!FileExists(updater)) {
        GetLog().Warn(std::string(kUpdaterName) + " could not be found.");
        return;
    }
    // Not waited for; the process is of no further use here.
    ShellExecuteGetProcess(updater, {"/checknow"}, folder, SW_SHOWNORMAL);
}

// ---------------------------------------------------------------------------------------------
// Start help and log window

void TYarvMainController::CreateStartHelpAndLogWindows() {
    if (!startHelp_) startHelp_ = new TFormStartHelp(ProgramFile(), &view_);
    if (!logWindow_) logWindow_ = new TFormZyLog(&view_);
}

// ---------------------------------------------------------------------------------------------
// Signal connections

void TYarvMainController::ConnectPagesArea() {
    auto guarded = [this](void (TYarvMainController::*command)()) {
        return [this, command] {
            if (!IsBusy()) (this->*command)();
        };
    };
    using C = TYarvMainController;
    connect(view_.AdvGlowButtonImageSplash_Add, &QToolButton::clicked, this, guarded(&C::AddSplashPicture));
    connect(view_.AdvGlowButtonImageSplash_Remove, &QToolButton::clicked, this, guarded(&C::RemoveSplashPicture));
    connect(view_.AdvGlowButtonImageIcon_Add, &QToolButton::clicked, this, guarded(&C::AddIconPicture));
    connect(view_.AdvGlowButtonImageIcon_Remove, &QToolButton::clicked, this, guarded(&C::RemoveIconPicture));

    QListWidget* languages = view_.CheckListBoxLanguages;
    auto* filter = new TUserCheckFilter(languages, languageCheckByUser_);
    languages->installEventFilter(filter);
    languages->viewport()->installEventFilter(filter);
    connect(languages, &QListWidget::itemChanged, this, [this] {
        if (languageCheckByUser_ && !IsBusy()) LanguagesChecked();
    });
    connect(view_.ComboBoxDefaultLanguage, &QComboBox::activated, this, guarded(&C::DefaultLanguageChosen));
    connect(view_.ComboBoxLanguage, &QComboBox::activated, this, guarded(&C::GeneratorLanguageChosen));

    connect(view_.AdvGlowButtonExtrasLogin, &QToolButton::clicked, this, guarded(&C::ToggleLogging));
    connect(view_.mnuSetLogpath, &QAction::triggered, this, guarded(&C::ChooseLogFolder));
    connect(view_.AdvGlowButtonCheckUpdates, &QToolButton::clicked, this, guarded(&C::RunUpdateCheck));
}

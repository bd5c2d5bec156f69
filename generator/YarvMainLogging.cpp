// The Extras page's logging button (on/off, and the menu item that moves the log files), the
// Help page's update check, and the making of the start help and the log window.

#include "generator/YarvMainController.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/core/ZyLog.h"
#include "generator/ZyLogForm.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileShell.h"
#include "shared/core/language.h"
#include "generator/mainNewFrm.h"
#include "generator/starthelpFrm.h"
#include "texts/GeneratorTextIds.h"

namespace {

constexpr const char* kUpdaterName = "yarv-updater.exe";
// The log level that switching logging on puts in place of 0 (the log's default).
constexpr int kDefaultLogLevel = 256;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Logging

void TYarvMainController::ShowLoggingState() {
    IYarvMainView& v = view_;
    v.ShowLoggingState(GetLog().GetEnabled());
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
    request.Title = GetLang().GetText(GeneratorText::SelectLogFolder);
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
    if (!startHelp_) {
        auto* help = new TFormStartHelp(ProgramFile(), &view_);
        QObject::connect(help, &QDialog::finished, this, [this] { StartHelpClosed(); });
        startHelp_ = help;
    }
    if (!logWindow_) logWindow_ = new TFormZyLog(&view_);
}

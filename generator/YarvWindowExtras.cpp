// The Extras page's logging button (on/off, and the menu item that moves the log files), the
// Help page's update check, and the making of the start help and the log window.

#include "generator/YarvWindowPresenter.h"
#include "generator/YarvMainControls.h"

#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
#include "generator/YarvProjectState.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileShell.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

namespace {

constexpr const char* kUpdaterName = "yarv-updater.exe";
// The log level that switching logging on puts in place of 0 (the log's default).
constexpr int kDefaultLogLevel = 256;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Logging

void TYarvWindowPresenter::ShowLoggingState() {
    view_.ShowLoggingState(GetLog().GetEnabled());
}

void TYarvWindowPresenter::ToggleLogging() {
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

void TYarvWindowPresenter::ChooseLogFolder() {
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

void TYarvWindowPresenter::RunUpdateCheck() {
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

void TYarvWindowPresenter::CreateStartHelpAndLogWindows() {
    view_.CreateHelperWindows(ProgramFile());
}

// ---------------------------------------------------------------------------------------------
// The Extras and Help pages' buttons and the start help

void TYarvWindowPresenter::ConnectExtras() {
    OnCommand(YarvControl::AdvGlowButtonExtrasLogin, [this] { ToggleLogging(); });
    OnCommand(YarvControl::mnuSetLogpath, [this] { ChooseLogFolder(); });
    OnCommand(YarvControl::AdvGlowButtonCheckUpdates, [this] { RunUpdateCheck(); });
    view_.OnStartHelpClosed([this] { StartHelpClosed(); });
}

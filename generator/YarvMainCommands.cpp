// The project and publish entry points of the main window that start-up, the ribbon and the
// command line call. The ones that only move window state are complete here; opening, saving,
// reading the base folder and publishing are done by the project and publish commands, which
// override these bodies.

#include "YarvMainController.h"

#include "ZyImageHelpers.h"
#include "ZyLog.h"
#include "Zymsg.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "language.h"
#include "mainNewFrm.h"

bool TYarvMainController::OpenProject(const TOpenProjectRequest& request) {
    GetLog().Error("Can not open file \"" + request.File + "\"");
    return false;
}

void TYarvMainController::AfterProjectOpened() {
    ShowBasicPage();
    if (view_.AdvToolBarPagerMain->ActivePage() != view_.AdvPageStart) {
        view_.AdvToolBarPagerMain->SetActivePage(view_.AdvPageStart);
    }
    ProjectJustOpened = true;
}

bool TYarvMainController::CloseProject() {
    if (ProjectOpen) {
        if (HasUnsavedChanges() && AskYesNo(GetLang().GetText(1813))) SaveProjectClick();
        CloseDatabaseAndTable(Database, Table);
        ProjectOpen = false;
    }
    ShowIntroPage();
    ProjectJustOpened = false;
    return true;
}

void TYarvMainController::SaveProjectClick() {
    if (!ProjectOpen) {
        GetLog().Error("Save project not possible, because no project opened!");
        return;
    }
    GetLog().Debug("Save project");
    FillConfigFromForm();
}

bool TYarvMainController::HasUnsavedChanges() {
    if (!ProjectOpen) return false;
    if (!SettingsChanged) FillConfigFromForm();
    return PreparedSinceSave || SettingsChanged;
}

bool TYarvMainController::FillConfigFromForm() {
    // The pending flag stands for edits the settings record does not show.
    bool changed = PendingFormChange;
    PendingFormChange = false;
    if (SettingsChanged) changed = true;
    if (changed) SettingsChanged = true;
    return changed;
}

void TYarvMainController::ResetProject() {
    ProjectFile.clear();
    ClearImage(view_.ImageSplash);
    ClearImage(view_.ImageIcon);
    Config = std::make_unique<TQrnConfig>();
    Config->SetDefaults();
    // The file list stays: the open thread rebuilds it.
    VideoFiles = std::make_unique<TQrnVideoFiles>();
}

void TYarvMainController::ReadFilesFromFolder() { PendingFormChange = true; }

void TYarvMainController::RefreshFileMenu() {}

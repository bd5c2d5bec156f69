// Saving and preparing the open project, and what the window keeps when a save fails.

#include <QCoreApplication>
#include <QString>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "generator/YarvRecentProjects.h"
#include "generator/YarvMainControls.h"
#include "engine/PublishJob.h"
#include "engine/ResultCodes.h"
#include "engine/ThreadOpenProject.h"
#include "engine/ThreadSaveProject.h"
#include "engine/WorkProgress.h"
#include "generator/YarvBusy.h"
#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
#include "generator/YarvPictureBoxes.h"
#include "generator/YarvProjectForm.h"
#include "generator/YarvProjectPresenter.h"
#include "generator/YarvProjectSettings.h"
#include "generator/YarvProjectState.h"
#include "generator/YarvGeneratorNames.h"
#include "generator/YarvRecentProjects.h"
#include "generator/YarvProjectPaths.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "shared/core/Zymsg.h"
#include "engine/ProjectNames.h"
#include "engine/ActiveFileList.h"
#include "engine/ProjectFolders.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/drellLanguage.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "shared/core/md5.h"
#include "texts/GeneratorTextIds.h"

namespace {

// Counts the error boxes shown while it lives and passes every box on to the presenter that was
// installed before (a prepare that failed has said so in an error box).
class TCountingMessageBoxes final : public IMessageBoxPresenter {
public:
    TCountingMessageBoxes() = default;
    TCountingMessageBoxes(const TCountingMessageBoxes&) = delete;
    TCountingMessageBoxes& operator=(const TCountingMessageBoxes&) = delete;

    int Show(const TMessageBoxRequest& request) override {
        if ((request.Flags & MsgBox::IconMask) == MsgBox::IconError) ++errors_;
        return next_.Show(request);
    }
    int Errors() const { return errors_; }

private:
    IMessageBoxPresenter& next_ = GetMessageBoxPresenter();
    int errors_ = 0;
    TScopedMessageBoxPresenter scope_{this};
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Save and prepare

void TYarvProjectPresenter::SaveProjectClick() {
    state_.LastSaveSucceeded = false;
    if (!state_.ProjectOpen) {
        GetLog().Error("Save project not possible, because no project opened!");
        return;
    }
    GetLog().Debug("Save project");
    form_.FillConfigFromForm();
    // Changed settings no longer match the work folder.
    state_.Config->PublishCheckSum = state_.SettingsChanged ? std::string() : state_.ProjectFolderStamp();
    state_.LastSaveSucceeded = PrepareSaveOrPublish(true);
    if (state_.LastSaveSucceeded) state_.PreparedSinceSave = false;
}

bool TYarvProjectPresenter::PrepareSaveOrPublish(bool saveOnly) {
    GetLog().Debug(saveOnly ? "Do Prepare Save..." : "Do Prepare Publish...");
    if (!state_.Config || !state_.Files || !state_.VideoFiles) return false;
    TStrings missing;
    if (!StartFilesReady(*state_.Config, *state_.Files, *state_.VideoFiles, missing)) {
        if (missing.empty()) {
            ShowErrorBox(GetLang().GetText(GeneratorText::NoStartFileChosen));
        } else {
            // The videos one a line, below the message's first line.
            std::string lines = "\r";
            for (const std::string& path : missing) lines += path + "\r";
            ShowErrorBox(GetLang().GetTextFmt(GeneratorText::FilesNotFound, {lines}));
        }
        if (view_.ActiveRibbonPage() != YarvControl::AdvPageStart) view_.SetActiveRibbonPage(YarvControl::AdvPageStart);
        navigator_.ShowDataPage();
        return false;
    }

    if (reopenStoreBeforeSave_) {
        reopenStoreBeforeSave_ = false;
        state_.Store.Close();
        if (!state_.Store.Open(state_.ProjectFile, TDbOpenMode::Exclusive)) {
            GetLog().Error("Database can not be opened again!!! Severe problem!");
        }
    }
    const bool wasNew = state_.NewProject;
    const TSaveStepResult saved = RunSave(saveOnly);
    const int code = saved.Code;
    if (code == kSaveCancelled) {
        // Nothing was stored: the project file is as it was and the window keeps what the
        // publisher has not saved yet.
        state_.NewProject = wasNew;
        GetLog().Info(saveOnly ? "Save cancelled." : "Prepare cancelled before the files were stored.");
        if (!state_.Store.Open(state_.ProjectFile, TDbOpenMode::Exclusive)) {
            GetLog().Error("Database can not be opened again!!! Severe problem!");
        }
        ShowInfoBox(GetLang().GetText(saveOnly ? 575 : 578));
        return false;
    }
    ReportSaveResult(saved);
    if (code != kSaveOk) {
        GetLog().Debug("PREPARE PUBLISH FAILED");
        KeepProjectAfterFailedSave(code, saveOnly, wasNew);
        return false;
    }
    GetLog().Debug("go back to the project...");
    ResetProject();
    OpenLastProject();
    state_.SettingsChanged = false;
    if (!saveOnly) {
        state_.WorkFolderOutdated = false;
        state_.PreparedSinceSave = true;
    }
    navigator_.RefreshRibbonPage(YarvControl::AdvPagePublish);
    return state_.ProjectOpen;
}

TSaveStepResult TYarvProjectPresenter::RunSave(bool saveOnly) {
    TWorkProgress progress;
    TBusyScope busy(view_, state_, TBusyScope::TKind::Progress, &progress);
    SetLastProjectFileSetting(state_.ProjectFile);
    state_.NewProject = false;
    TSaveStepRequest save;
    save.ProjectFile = state_.ProjectFile;
    save.PublicationName = IsValidPublicationName(state_.GetPublicationName()) ? state_.GetPublicationName() : state_.GetProjectName();
    save.SaveOnly = saveOnly;
    save.IconPicture = IconPictureBytes(view_, state_);
    save.SplashPicture = SplashPictureBytes(view_);
    save.Pump = [] { PumpWindowEvents(); };
    save.Progress = &progress;
    TProjectState project = state_.ProjectObjects();
    return SaveAndDeployProject(save, project);
}

void TYarvProjectPresenter::ReportSaveResult(const TSaveStepResult& saved) {
    const int code = saved.Code;
    // The files that could not be stored and what else failed, each with why: named in the
    // message; the data list keeps the files marked as failed.
    std::string failedText;
    for (const TPublishProblem& problem : saved.Problems) {
        if (!failedText.empty()) failedText += "\r";
        failedText += Quote(problem.File) + ": " +
                      (problem.Message.Shown() ? ResultMessageText(problem.Message, GetLang()) : problem.Why);
    }
    if (failedText.empty() && !saved.Cause.empty()) failedText = saved.Cause;
    const TResultMessage message = SaveResultMessage(code, saved.Cause);
    if (code == kDeployCancelled) {
        ShowInfoBox(ResultMessageText(message, GetLang()));
    } else if (message.Shown()) {
        std::string text = ResultMessageText(message, GetLang());
        if (!failedText.empty()) text += "\r\r" + failedText;
        ShowErrorBox(text);
    }
}

namespace {

// Whether a save that ended with the code had stored the whole project before it failed: the
// steps after the store (the work folder) failed, or were cancelled.
bool ProjectStoredBeforeFailure(int code) {
    switch (code) {
        case kSaveDeployUnexpectedError:
        case kDeployPlayerCopyFailed:
        case kDeployDataFileCopyFailed:
        case kDeployPrepareFailed:
        case kDeploySplitFailed:
        case kDeployDataFileInUse:
        case kDeployCancelled:
            return true;
        default:
            return false;
    }
}

// Whether a save that ended with the code certainly stored nothing of the project.
bool NothingStoredAtFailure(int code, bool saveOnly) {
    return code == kSaveOpenDatabaseFailed || code == kSaveStoreFilesFailed ||
           (saveOnly && code == kSaveSettingsOrPdfFailed);
}

}  // namespace

void TYarvProjectPresenter::KeepProjectAfterFailedSave(int code, bool saveOnly, bool wasNew) {
    // The window keeps what the publisher sees: settings, pictures and lists stay as they are
    // (the lists are in step with the file: what was committed is marked stored, a file that
    // failed is marked failed, everything else as before). Reading the project back would put
    // the file's older state over the edits that could not be stored.
    if (!state_.Store.Open(state_.ProjectFile, TDbOpenMode::Exclusive)) {
        GetLog().Error("Database can not be opened again!!! Severe problem!");
    }
    reopenStoreBeforeSave_ = true;
    if (ProjectStoredBeforeFailure(code)) {
        state_.SettingsChanged = false;
    } else {
        // Until a save completes the project counts as changed, so closing asks again.
        state_.SettingsChanged = true;
        if (NothingStoredAtFailure(code, saveOnly)) state_.NewProject = wasNew;
    }
    // The work folder was given up with the failed step.
    state_.WorkFolderOutdated = true;
    if (state_.Config && state_.Files && state_.VideoFiles) {
        view_.ClearDataList();
        view_.UpdateDataList([this](IListItems& items) {
            ActiveFileList(*state_.Config, *state_.Files, *state_.VideoFiles).UpdateListView(items);
        });
    }
    GetLog().Info(std::string("The save did not complete; the window keeps the project as edited") +
                  (state_.SettingsChanged ? " and marked changed." : "."));
    navigator_.RefreshRibbonPage(YarvControl::AdvPagePublish);
}

// ---------------------------------------------------------------------------------------------
// Prepare

void TYarvProjectPresenter::PreparePublish() {
    // A data file that a reader holds open for writing in the work folder or a publication is
    // never deleted under it: the prepare stops before it changes anything.
    const std::string inUse = state_.ProjectFile.empty() ? std::string() : FindProjectDataFileInUse(state_.ProjectFile);
    if (!inUse.empty()) {
        GetLog().Error("Prepare Publish stopped: data file \"" + inUse + "\" is in use.");
        ShowErrorBox(DataFileInUseText(inUse));
        state_.LastPrepareSucceeded = false;
        return;
    }
    // A prepare that worked sets PreparedSinceSave and leaves a filled work folder; one that failed
    // says so in a box, one that was cancelled in an information box. The unattended run
    // publishes only after a prepare that worked.
    const bool preparedBefore = state_.PreparedSinceSave;
    state_.PreparedSinceSave = false;
    TCountingMessageBoxes boxes;
    PrepareSaveOrPublish(false);
    state_.LastPrepareSucceeded = boxes.Errors() == 0 && state_.PreparedSinceSave &&
                                  state_.WorkFolderFilled(view_.ControlChecked(YarvControl::TrCheckBoxEveryFileInItsOwnQrf));
    if (!state_.PreparedSinceSave) state_.PreparedSinceSave = preparedBefore;
    if (state_.LastPrepareSucceeded) {
        // The new work folder is complete: only now do the earlier publications go (a prepare
        // that failed or was cancelled leaves them as they were). One that stays would be taken
        // for the new one, so nothing can be published until it is gone.
        const TClearPublicationsResult cleared = ClearEarlierPublications(state_.ProjectFile);
        if (!cleared.Cleared()) {
            state_.LastPrepareSucceeded = false;
            state_.WorkFolderOutdated = true;
            if (!cleared.InUseFile.empty()) {
                GetLog().Error("Earlier publication kept: data file \"" + cleared.InUseFile + "\" is in use.");
                ShowErrorBox(DataFileInUseText(cleared.InUseFile));
            } else {
                GetLog().Error("Earlier publication \"" + cleared.NotRemoved + "\" cannot be removed.");
                ShowErrorBox(GetLang().GetTextFmt(GeneratorText::EarlierPublicationNotRemoved, {"\"" + cleared.NotRemoved + "\""}));
            }
        }
    }
    if (!state_.LastPrepareSucceeded) GetLog().Warn("Prepare Publish did not complete; nothing can be published.");
}

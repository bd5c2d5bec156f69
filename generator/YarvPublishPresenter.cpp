// The publish commands of the main window: Publish CD / USB / EXE, the result page, the Test
// command and the output folder.

#include "generator/YarvBusy.h"
#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
#include "generator/YarvProjectForm.h"
#include "generator/YarvProjectSettings.h"
#include "generator/YarvProjectState.h"
#include "generator/YarvPublishPresenter.h"
#include "generator/YarvGeneratorNames.h"
#include "generator/YarvMainControls.h"

#include <cstdio>

#include "engine/ProjectFolders.h"
#include "engine/PublishJob.h"
#include "engine/ResultCodes.h"
#include "engine/ThreadCopyDeployFiles.h"
#include "engine/WorkProgress.h"
#include "generator/YarvUnattended.h"
#include "shared/core/ZyLog.h"
#include "platform/ZyProcess.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileShell.h"
#include "shared/core/Zymsg.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

namespace {

// The file-hosting service named in the download hint of the EXE result page.
constexpr const char* kDownloadServiceAddress = "https://wetransfer.com/";
constexpr const char* kDownloadServiceName = "WeTransfer";

// Used for the log; a kind other than CD or EXE, even kPublishKindNone, comes out as "USB".
const char* PublishKindName(int kind) {
    switch (kind) {
        case kPublishKindCD: return "CD";
        case kPublishKindEXE: return "EXE";
        default: return "USB";
    }
}

// The ribbon's publish button of a kind.
const char* PublishButtonOf(int kind) {
    // Falls back to the USB button in the same way, so callers should pass one of the three real
    // kinds.
    switch (kind) {
        case kPublishKindCD: return YarvControl::AdvGlowButtonPublishCD;
        case kPublishKindEXE: return YarvControl::AdvGlowButtonPublishEXE;
        default: return YarvControl::AdvGlowButtonPublishUSB;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State of the publish page

void TYarvPublishPresenter::PublishPageState() {
    // The form is taken over before anything is judged, so a publish that follows in
    // PublishCommand starts from what the window shows.
    form_.FillConfigFromForm();
    // The outdated flag is only raised here, not lowered. If SettingsChanged goes back to false
    // later, the work folder still holds the old state and stays outdated until other code clears
    // the flag.
    if (state_.SettingsChanged) {
        state_.WorkFolderOutdated = true;
        GetLog().Debug("deploy folder is outdated, because of changed settings!");
    }
    // The check box decides what counts as filled: ticked, the player alone is enough; not ticked,
    // the data file must be there too.
    const bool filled = state_.WorkFolderFilled(view_.ControlChecked(YarvControl::TrCheckBoxEveryFileInItsOwnQrf));
    if (!filled) GetLog().Debug("there is no filled work dir!");
    // Both conditions must hold. A completely filled folder with changed settings gives outdated
    // true and ready false, so the test and publish commands are locked.
    const bool ready = !state_.WorkFolderOutdated && filled;
    if (!ready) GetLog().Debug("deploy folder outdated!");
    for (const char* info : {YarvControl::AdvGDIPPictureInfoPublishCD, YarvControl::AdvGDIPPictureInfoPublishUSB, YarvControl::AdvGDIPPictureInfoPublishEXE,
                             YarvControl::AdvGDIPPictureInfoTest, YarvControl::LabelInfoPublishCD, YarvControl::LabelInfoPublishUSB, YarvControl::LabelInfoPublishEXE,
                             YarvControl::LabelInfoTest}) {
        view_.SetControlVisible(info, ready);
    }
    // Preparing stays on offer in either case, since it is the way out of the state that is not
    // ready.
    view_.SetControlVisible(YarvControl::AdvGDIPPictureInfoPreparePublish, true);
    view_.SetControlVisible(YarvControl::LabelInfoPreparePublish, true);
    for (const char* b : {YarvControl::AdvGlowButtonPublishCD, YarvControl::AdvGlowButtonPublishUSB, YarvControl::AdvGlowButtonPublishEXE,
                          YarvControl::AdvGlowButtonPublishTest}) {
        view_.SetControlEnabled(b, ready);
    }
    view_.SetControlEnabled(YarvControl::AdvGlowButtonPreparePublish, true);
    // Runs after the buttons are enabled or disabled, because ControlUsable is asked about them
    // here. A button is marked as published only if its folder exists and it can be used; the
    // folder is empty without a project, hence the first test.
    for (const int kind : {kPublishKindCD, kPublishKindEXE, kPublishKindUSB}) {
        const std::string folder = state_.PublishFolderOfKind(kind);
        const char* button = PublishButtonOf(kind);
        view_.ShowPublished(button, !folder.empty() && DirectoryExists(folder) && view_.ControlUsable(button));
    }
}

// ---------------------------------------------------------------------------------------------
// Publish

void TYarvPublishPresenter::PublishCommand(int kind) {
    // Brings the buttons up to date before asking whether this one may be used. If a setting
    // changed since the page was entered, the button is disabled here and the command ends without
    // publishing.
    PublishPageState();
    if (!view_.ControlUsable(PublishButtonOf(kind))) return;
    const std::string folder = state_.PublishFolderOfKind(kind);
    bool cancelled = false;
    // An existing folder counts as a finished publication: nothing is copied again, and only
    // PublishKind changes, so that the result page and OpenFolderClick refer to the kind just
    // chosen.
    if (!DirectoryExists(folder)) {
        DoPublish(kind);
        // Read only after a run of its own. In the other branch LastPublishResult may still hold
        // the cancel of an earlier command, which would wrongly suppress the result page.
        cancelled = state_.LastPublishResult == kPublishCancelled;
    } else {
        // The publication made earlier stays until the next prepare.
        state_.PublishKind = kind;
    }
    state_.PreparedSinceSave = true;
    // Second pass, so that a folder just made shows up as the published mark on its button.
    PublishPageState();
    // A cancelled publication has no result to show.
    if (kind != kPublishKindUSB && !cancelled) ShowPublishResult();
}

// Publishes one kind and returns when the work is over, leaving the outcome in LastPublishResult
// and LastPublishWarning for the callers. Meanwhile Pump keeps the window's events running, and
// the busy bracket refuses further commands that those events could bring in.
void TYarvPublishPresenter::DoPublish(int kind) {
    state_.PublishKind = kind;
    state_.LastPublishResult = kPublishOk;
    state_.LastPublishWarning.clear();
    GetLog().Debug(std::string("DoPublish ") + PublishKindName(kind));
    TPublishKindRequest request;
    request.ProjectFile = state_.ProjectFile;
    request.PublicationName = state_.GetPublicationName();
    request.Kind = kind;
    request.Pump = [] { PumpWindowEvents(); };
    // Declared outside the block below because both the request and the busy bracket hold its
    // address; it has to outlive them there.
    TWorkProgress progress;
    request.Progress = &progress;
    TPublishKindResult published;
    {
        // The inner block ends the busy bracket before any message box opens. The result is
        // declared outside it, so it survives for the evaluation.
        TBusyScope busy(view_, state_, TBusyScope::TKind::Publish, &progress);
        TProjectState project = state_.ProjectObjects();
        published = PublishOneKind(request, project);
    }
    const int code = published.Code;
    state_.LastPublishResult = code;
    const TResultMessage message = PublishResultMessage(code, published.TargetFolder);
    // A data file in use comes first because its text names the file. A cancel is the user's own
    // choice and appears as information, not as an error. Other codes appear only if their message
    // has something to show, with the cause, if known, after a blank line.
    if (code == kPublishDataFileInUse)
        ShowErrorBoxCaption(DataFileInUseText(published.InUseFile), kGeneratorTitle);
    else if (code == kPublishCancelled)
        ShowInfoBoxCaption(ResultMessageText(message, GetLang()), kGeneratorTitle);
    else if (message.Shown())
        ShowErrorBoxCaption(ResultMessageText(message, GetLang()) +
                                (published.Cause.empty() ? std::string() : "\r\r" + published.Cause),
                            kGeneratorTitle);
    // Checked apart from the code, since a publication can succeed and still lack its icon. The
    // warning is kept for ShowPublishResult, and an unattended run also writes it to standard
    // error.
    if (published.IconNotApplied) {
        state_.LastPublishWarning = GetLang().GetText(GeneratorText::PublishedWithoutIcon);
        GetLog().Warn(state_.LastPublishWarning);
        if (state_.UnattendedRun) {
            std::fprintf(stderr, "Unattended: warning: %s\n", state_.LastPublishWarning.c_str());
            std::fflush(stderr);
        }
    }
}

void TYarvPublishPresenter::ShowPublishResult() {
    navigator_.UpdateRibbonState(true);
    const TLanguage& lang = GetLang();
    // One sheet serves both kinds, so each branch sets the hint's visibility as well as the texts;
    // otherwise the download hint of an EXE result would remain on a later CD result.
    // PublishCommand doesn't come here for USB, so its other case is CD.
    if (state_.PublishKind == kPublishKindEXE) {
        view_.SetLabelText(YarvControl::LabelPublishCDEXE, lang.GetText(GeneratorText::PublishEXE));
        view_.SetControlVisible(YarvControl::AdvGDIPPictureHintPublishEXEDownload, true);
        view_.SetControlVisible(YarvControl::HTMLabelHintPublishEXEDownload, true);
        view_.SetLabelText(YarvControl::HTMLabelHintPublishEXEDownload,
                       lang.GetText(GeneratorText::DistributeByDownload) + " <a href=\"" + kDownloadServiceAddress +
                           "\">" + kDownloadServiceName + "</a>");
        view_.SetLabelText(YarvControl::LabelOpenFolderDesc, lang.GetText(GeneratorText::OpenEXEFolderHint));
    } else {
        view_.SetLabelText(YarvControl::LabelPublishCDEXE, lang.GetText(GeneratorText::PublishCD));
        view_.SetControlVisible(YarvControl::AdvGDIPPictureHintPublishEXEDownload, false);
        view_.SetControlVisible(YarvControl::HTMLabelHintPublishEXEDownload, false);
        view_.SetLabelText(YarvControl::LabelOpenFolderDesc, lang.GetText(GeneratorText::OpenCDFolderHint));
    }
    // Text and visibility come from the same string: an empty warning clears the label and hides
    // it.
    view_.SetLabelText(YarvControl::LabelPublishWarning, state_.LastPublishWarning);
    view_.SetControlVisible(YarvControl::LabelPublishWarning, !state_.LastPublishWarning.empty());
    // Comes last, so the sheet appears with its texts already in place.
    navigator_.ActivateSheet(YarvControl::AdvTabSheetPublish);
}

void TYarvPublishPresenter::OpenFolderClick() {
    // Depends on the PublishKind set by the last publish command; without a project or kind the
    // folder is empty and the click does nothing.
    const std::string folder = state_.GetPublishFolder();
    if (folder.empty()) return;
    GetShell()->Open(folder);
}

void TYarvPublishPresenter::PublishTestClick() {
    GetLog().Debug("User wants to do a testdrive...");
    // Builds the same path that WorkFolderFilled checks: work folder "/p/work" and name "Show"
    // give "/p/work/Show.exe".
    const std::string player = IncludeBackslash(state_.GetWorkFolder()) + state_.GetPublicationName() + ".exe";
    GetLog().Debug("Now starting player \"" + player + "...");
    // The player runs in its own folder, where its data file lies; we do not wait for it.
    TProcessStart start;
    start.Program = player;
    start.WorkingFolder = state_.GetWorkFolder();
    if (GetShell()->Start(start)) return;
    GetLog().Warn("The player could not be started: \"" + player + "\"");
    // A Windows player needs wine on this system; any other failure names the program too.
    const bool needsWine = IsWindowsProgram(player) && FindWine().empty();
    ShowErrorBoxCaption(GetLang().GetTextFmt(needsWine ? 521 : 520, {player}), kGeneratorTitle);
}

// ---------------------------------------------------------------------------------------------
// Buttons of the publish pages

void TYarvPublishPresenter::ConnectEvents() {
    // The publish commands follow the work folder whenever the Publish page is entered.
    navigator_.OnRibbonPageEntered(YarvControl::AdvPagePublish, [this] { PublishPageState(); });
    OnCommand(YarvControl::AdvGlowButtonPublishCD, [this] { PublishCommand(kPublishKindCD); });
    OnCommand(YarvControl::AdvGlowButtonPublishEXE, [this] { PublishCommand(kPublishKindEXE); });
    OnCommand(YarvControl::AdvGlowButtonPublishUSB, [this] { PublishCommand(kPublishKindUSB); });
    OnCommand(YarvControl::AdvGlowButtonPublishTest, [this] { PublishTestClick(); });
    // The pictures of the explanation page run the matching ribbon button.
    const struct {
        const char* Picture;
        const char* Button;
    } pictures[] = {{YarvControl::AdvGDIPPictureInfoPreparePublish, YarvControl::AdvGlowButtonPreparePublish},
                    {YarvControl::AdvGDIPPictureInfoPublishCD, YarvControl::AdvGlowButtonPublishCD},
                    {YarvControl::AdvGDIPPictureInfoPublishEXE, YarvControl::AdvGlowButtonPublishEXE},
                    {YarvControl::AdvGDIPPictureInfoPublishUSB, YarvControl::AdvGlowButtonPublishUSB},
                    {YarvControl::AdvGDIPPictureInfoTest, YarvControl::AdvGlowButtonPublishTest}};
    for (const auto& p : pictures) {
        // The button's name is copied into the handler, because p refers to a local array that is
        // gone when the click comes. Clicking the button instead of calling a method also reaches
        // the Prepare command, which belongs to another presenter.
        view_.OnClicked(p.Picture, [this, button = p.Button] { view_.ClickControl(button); });
    }
    OnCommand(YarvControl::JvTransparentButtonOpenFolder, [this] { OpenFolderClick(); });
    // The download hint's link opens the file-hosting service in the browser.
    view_.OnLinkActivated(YarvControl::HTMLabelHintPublishEXEDownload, [](const std::string& link) { OpenDocument(link); });
}

// The publish commands of the main window: prepare, Publish CD / USB / EXE, the result page, the
// Test command and the output folder.

#include "YarvMainController.h"

#include <cstdio>

#include "ProjectFolders.h"
#include "PublishJob.h"
#include "ResultCodes.h"
#include "ThreadCopyDeployFiles.h"
#include "WorkProgress.h"
#include "YarvProjectPaths.h"
#include "YarvUnattended.h"
#include "ZyLog.h"
#include "ZyProcess.h"
#include "ZyfilePath.h"
#include "ZyfileShell.h"
#include "Zymsg.h"
#include "acrdbUtils.h"
#include "clQrnConfig.h"
#include "language.h"
#include "mainNewFrm.h"
#include "texts/GeneratorTextIds.h"

namespace {

// The file-hosting service named in the download hint of the EXE result page.
constexpr const char* kDownloadServiceAddress = "https://wetransfer.com/";
constexpr const char* kDownloadServiceName = "WeTransfer";

const char* PublishKindName(int kind) {
    switch (kind) {
        case kPublishKindCD: return "CD";
        case kPublishKindEXE: return "EXE";
        default: return "USB";
    }
}

// The ribbon's publish button of a kind.
const char* PublishButtonOf(int kind) {
    switch (kind) {
        case kPublishKindCD: return "AdvGlowButtonPublishCD";
        case kPublishKindEXE: return "AdvGlowButtonPublishEXE";
        default: return "AdvGlowButtonPublishUSB";
    }
}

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

// The message of a prepare or publish stopped because a reader holds a data file open for
// writing: the file in double quotes on a line of its own, then the reader's in-use text.
std::string DataFileInUseText(const std::string& file) {
    return "\"" + file + "\"\n" + GetLang().GetText(GeneratorText::ClosePlayer);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State of the publish page

std::string TYarvMainController::PublishFolderOfKind(int kind) const { return PublishFolderOf(ProjectFile, kind); }

bool TYarvMainController::IsWorkFolderFilled() {
    const std::string work = GetWorkFolder();
    if (work.empty() || !DirectoryExists(work)) return false;
    const std::string base = IncludeBackslash(work) + GetPublicationName();
    if (view_.ControlChecked("TrCheckBoxEveryFileInItsOwnQrf")) return FileExists(base + ".exe");
    return FileExists(base + ".exe") && FileExists(base + ".qrf");
}

void TYarvMainController::PublishPageState() {
    FillConfigFromForm();
    if (SettingsChanged) {
        WorkFolderOutdated = true;
        GetLog().Debug("deploy folder is outdated, because of changed settings!");
    }
    const bool filled = IsWorkFolderFilled();
    if (!filled) GetLog().Debug("there is no filled work dir!");
    IYarvMainView& v = view_;
    const bool ready = !WorkFolderOutdated && filled;
    if (!ready) GetLog().Debug("deploy folder outdated!");
    for (const char* info : {"AdvGDIPPictureInfoPublishCD", "AdvGDIPPictureInfoPublishUSB", "AdvGDIPPictureInfoPublishEXE",
                             "AdvGDIPPictureInfoTest", "LabelInfoPublishCD", "LabelInfoPublishUSB", "LabelInfoPublishEXE",
                             "LabelInfoTest"}) {
        v.SetControlVisible(info, ready);
    }
    v.SetControlVisible("AdvGDIPPictureInfoPreparePublish", true);
    v.SetControlVisible("LabelInfoPreparePublish", true);
    for (const char* b : {"AdvGlowButtonPublishCD", "AdvGlowButtonPublishUSB", "AdvGlowButtonPublishEXE",
                          "AdvGlowButtonPublishTest"}) {
        v.SetControlEnabled(b, ready);
    }
    v.SetControlEnabled("AdvGlowButtonPreparePublish", true);
    for (const int kind : {kPublishKindCD, kPublishKindEXE, kPublishKindUSB}) {
        const std::string folder = PublishFolderOfKind(kind);
        const char* button = PublishButtonOf(kind);
        v.ShowPublished(button, !folder.empty() && DirectoryExists(folder) && v.ControlUsable(button));
    }
}

// ---------------------------------------------------------------------------------------------
// Prepare

void TYarvMainController::PreparePublish() {
    // A data file that a reader holds open for writing in the work folder or a publication is
    // never deleted under it: the prepare stops before it changes anything.
    const std::string inUse = ProjectFile.empty() ? std::string() : FindProjectDataFileInUse(ProjectFile);
    if (!inUse.empty()) {
        GetLog().Error("Prepare Publish stopped: data file \"" + inUse + "\" is in use.");
        ShowErrorBox(DataFileInUseText(inUse));
        LastPrepareSucceeded = false;
        return;
    }
    // A prepare that worked sets PreparedSinceSave and leaves a filled work folder; one that failed
    // says so in a box, one that was cancelled in an information box. The unattended run
    // publishes only after a prepare that worked.
    const bool preparedBefore = PreparedSinceSave;
    PreparedSinceSave = false;
    TCountingMessageBoxes boxes;
    PrepareSaveOrPublish(false);
    LastPrepareSucceeded = boxes.Errors() == 0 && PreparedSinceSave && IsWorkFolderFilled();
    if (!PreparedSinceSave) PreparedSinceSave = preparedBefore;
    if (LastPrepareSucceeded) {
        // The new work folder is complete: only now do the earlier publications go (a prepare
        // that failed or was cancelled leaves them as they were). One that stays would be taken
        // for the new one, so nothing can be published until it is gone.
        const TClearPublicationsResult cleared = ClearEarlierPublications(ProjectFile);
        if (!cleared.Cleared()) {
            LastPrepareSucceeded = false;
            WorkFolderOutdated = true;
            if (!cleared.InUseFile.empty()) {
                GetLog().Error("Earlier publication kept: data file \"" + cleared.InUseFile + "\" is in use.");
                ShowErrorBox(DataFileInUseText(cleared.InUseFile));
            } else {
                GetLog().Error("Earlier publication \"" + cleared.NotRemoved + "\" cannot be removed.");
                ShowErrorBox(GetLang().GetTextFmt(GeneratorText::EarlierPublicationNotRemoved, {"\"" + cleared.NotRemoved + "\""}));
            }
        }
    }
    if (!LastPrepareSucceeded) GetLog().Warn("Prepare Publish did not complete; nothing can be published.");
}

// ---------------------------------------------------------------------------------------------
// Publish

void TYarvMainController::PublishCommand(int kind) {
    PublishPageState();
    if (!view_.ControlUsable(PublishButtonOf(kind))) return;
    const std::string folder = PublishFolderOfKind(kind);
    bool cancelled = false;
    if (!DirectoryExists(folder)) {
        DoPublish(kind);
        cancelled = LastPublishResult == kPublishCancelled;
    } else {
        // The publication made earlier stays until the next prepare.
        PublishKind = kind;
    }
    PreparedSinceSave = true;
    PublishPageState();
    // A cancelled publication has no result to show.
    if (kind != kPublishKindUSB && !cancelled) ShowPublishResult();
}

void TYarvMainController::DoPublish(int kind) {
    PublishKind = kind;
    LastPublishResult = kPublishOk;
    LastPublishWarning.clear();
    GetLog().Debug(std::string("DoPublish ") + PublishKindName(kind));
    TPublishKindRequest request;
    request.ProjectFile = ProjectFile;
    request.PublicationName = GetPublicationName();
    request.Kind = kind;
    request.Pump = [] { PumpEvents(); };
    TWorkProgress progress;
    request.Progress = &progress;
    TPublishKindResult published;
    {
        TBusyScope busy(*this, TBusyScope::TKind::Publish, &progress);
        TProjectState project = ProjectState();
        published = PublishOneKind(request, project);
    }
    const int code = published.Code;
    LastPublishResult = code;
    const TResultMessage message = PublishResultMessage(code, published.TargetFolder);
    if (code == kPublishDataFileInUse)
        ShowErrorBoxCaption(DataFileInUseText(published.InUseFile), kGeneratorTitle);
    else if (code == kPublishCancelled)
        ShowInfoBoxCaption(ResultMessageText(message, GetLang()), kGeneratorTitle);
    else if (message.Shown())
        ShowErrorBoxCaption(ResultMessageText(message, GetLang()), kGeneratorTitle);
    if (published.IconNotApplied) {
        LastPublishWarning = GetLang().GetText(GeneratorText::PublishedWithoutIcon);
        GetLog().Warn(LastPublishWarning);
        if (IsUnattendedRun(environment_.Arguments)) {
            std::fprintf(stderr, "Unattended: warning: %s\n", LastPublishWarning.c_str());
            std::fflush(stderr);
        }
    }
}

void TYarvMainController::ShowPublishResult() {
    UpdateRibbonState(true);
    IYarvMainView& v = view_;
    const TLanguage& lang = GetLang();
    if (PublishKind == kPublishKindEXE) {
        v.SetLabelText("LabelPublishCDEXE", lang.GetText(GeneratorText::PublishEXE));
        v.SetControlVisible("AdvGDIPPictureHintPublishEXEDownload", true);
        v.SetControlVisible("HTMLabelHintPublishEXEDownload", true);
        v.SetLabelText("HTMLabelHintPublishEXEDownload",
                       lang.GetText(GeneratorText::DistributeByDownload) + " <a href=\"" + kDownloadServiceAddress +
                           "\">" + kDownloadServiceName + "</a>");
        v.SetLabelText("LabelOpenFolderDesc", lang.GetText(GeneratorText::OpenEXEFolderHint));
    } else {
        v.SetLabelText("LabelPublishCDEXE", lang.GetText(GeneratorText::PublishCD));
        v.SetControlVisible("AdvGDIPPictureHintPublishEXEDownload", false);
        v.SetControlVisible("HTMLabelHintPublishEXEDownload", false);
        v.SetLabelText("LabelOpenFolderDesc", lang.GetText(GeneratorText::OpenCDFolderHint));
    }
    v.SetLabelText("LabelPublishWarning", LastPublishWarning);
    v.SetControlVisible("LabelPublishWarning", !LastPublishWarning.empty());
    ActivateSheet("AdvTabSheetPublish");
}

void TYarvMainController::OpenFolderClick() {
    const std::string folder = GetPublishFolder();
    if (folder.empty()) return;
    GetShell()->Open(folder);
}

void TYarvMainController::PublishTestClick() {
    GetLog().Debug("User wants to do a testdrive...");
    const std::string player = IncludeBackslash(GetWorkFolder()) + GetPublicationName() + ".exe";
    GetLog().Debug("Now starting player \"" + player + "...");
    // The player runs in its own folder, where its data file lies; we do not wait for it.
    TProcessStart start;
    start.Program = player;
    start.WorkingFolder = GetWorkFolder();
    if (GetShell()->Start(start)) return;
    GetLog().Warn("The player could not be started: \"" + player + "\"");
    // A Windows player needs wine on this system; any other failure names the program too.
    const bool needsWine = IsWindowsProgram(player) && FindWine().empty();
    ShowErrorBoxCaption(GetLang().GetTextFmt(needsWine ? 521 : 520, {player}), kGeneratorTitle);
}

// ---------------------------------------------------------------------------------------------
// Buttons of the publish pages

void TYarvMainController::ConnectPublishPage() {
    TFormYarvMain& v = view_;
    auto guarded = [this](std::function<void()> command) {
        return [this, command] {
            if (!IsBusy()) command();
        };
    };
    const auto prepare = guarded([this] {
        PreparePublish();
        PublishPageState();
    });
    const auto cd = guarded([this] { PublishCommand(kPublishKindCD); });
    const auto exe = guarded([this] { PublishCommand(kPublishKindEXE); });
    const auto usb = guarded([this] { PublishCommand(kPublishKindUSB); });
    const auto test = guarded([this] { PublishTestClick(); });
    QObject::connect(v.AdvGlowButtonPreparePublish, &QToolButton::clicked, this, prepare);
    QObject::connect(v.AdvGlowButtonPublishCD, &QToolButton::clicked, this, cd);
    QObject::connect(v.AdvGlowButtonPublishEXE, &QToolButton::clicked, this, exe);
    QObject::connect(v.AdvGlowButtonPublishUSB, &QToolButton::clicked, this, usb);
    QObject::connect(v.AdvGlowButtonPublishTest, &QToolButton::clicked, this, test);
    // The pictures of the explanation page run the matching ribbon button.
    const struct {
        TClickableLabel* Picture;
        const char* Button;
    } pictures[] = {{v.AdvGDIPPictureInfoPreparePublish, "AdvGlowButtonPreparePublish"},
                    {v.AdvGDIPPictureInfoPublishCD, "AdvGlowButtonPublishCD"},
                    {v.AdvGDIPPictureInfoPublishEXE, "AdvGlowButtonPublishEXE"},
                    {v.AdvGDIPPictureInfoPublishUSB, "AdvGlowButtonPublishUSB"},
                    {v.AdvGDIPPictureInfoTest, "AdvGlowButtonPublishTest"}};
    for (const auto& p : pictures) {
        QObject::connect(p.Picture, &TClickableLabel::clicked, this, [this, button = p.Button] { view_.ClickControl(button); });
    }
    QObject::connect(v.JvTransparentButtonOpenFolder, &QPushButton::clicked, this, guarded([this] { OpenFolderClick(); }));
    // The download hint's link opens the file-hosting service in the browser.
    QObject::connect(v.HTMLabelHintPublishEXEDownload, &QLabel::linkActivated, this,
                     [](const QString& link) { OpenDocument(link.toStdString()); });
}

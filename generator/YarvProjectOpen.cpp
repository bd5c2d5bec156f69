// Opening a project in the main window (also the one the command line names): the load, the
// window filled from it, the recent list.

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

// ---------------------------------------------------------------------------------------------
// Open

namespace {

// Logs the request as it came in, except for the path, which is the absolute one. The name can be
// empty here, since OpenProject derives one only afterwards.
void LogOpenRequest(const TOpenProjectRequest& request, const std::string& file) {
    GetLog().Debug("=== Open DB ===");
    GetLog().Debug("sFilename: " + file);
    GetLog().Debug("sProjectname: " + request.Name);
    GetLog().Debug(std::string("bIsANewProject: ") + BoolText(request.IsNew));
    GetLog().Debug(std::string("bIsProjectCopied: ") + BoolText(request.IsCopied));
    GetLog().Debug(std::string("bMarkinOpenList: ") + BoolText(request.AddToRecentList));
    GetLog().Debug(std::string("bIsSubProject: ") + BoolText(request.AsSubProject));
    GetLog().Debug("sSourceProjFile: " + request.SourceFile);
    GetLog().Debug("===============");
    GetLog().Debug("Opening file " + Quote(file) + "...");
}

// The project goes first in the recent list (LastOpenedFiles), which keeps kRecentListMax entries.
void PutFirstInRecentList(const std::string& name, const std::string& file) {
    // Without a settings object the list is simply not kept; the open itself still counts as
    // successful.
    TDrellIni* ini = GetDrellIni();
    if (ini == nullptr) return;
    TStrings lines = ReadRecentProjects(*ini);
    // The path decides whether a project is already listed, not its name. With A, B, C in the
    // list, opening C finds index 2 and gives C, A, B; opening a new D gives D, A, B, C. This
    // keeps a project from being listed twice.
    const int at = IndexOfRecentPath(lines, file);
    if (at < 0) {
        lines.insert(lines.begin(), TKorpProjectFile::MakeEntry(name, file));
    } else {
        // Copied before the erase, which destroys the element. The stored entry moves as it is, so
        // a known project keeps its listed name and the name parameter is not used for it.
        const std::string entry = lines[static_cast<std::size_t>(at)];
        lines.erase(lines.begin() + at);
        lines.insert(lines.begin(), entry);
    }
    while (lines.size() > static_cast<std::size_t>(kRecentListMax)) lines.pop_back();
    // Replaces the whole stored list, so the lines must be complete and already cut to length.
    ini->LastOpenedFiles->SetStrings(lines);
}

}  // namespace

// Runs one open from start to end and reports success as a bool: exceptions from the reset and the
// load are caught here and count as failure. It shows no general failure box itself; its callers
// below do that with ShowOpenFailure, which reads the two LastOpen texts set on the way.
bool TYarvProjectPresenter::OpenProject(const TOpenProjectRequest& request) {
    // Every project path is absolute from here on: the recent list, LastProjectFile and the
    // folders derived from it do not depend on the current folder.
    const std::string file = AbsoluteProjectPath(request.File);
    LogOpenRequest(request, file);
    std::string name = request.Name;
    // A request may leave the name out; the file name without folder and extension serves then.
    if (name.empty()) name = ExtractFileNameNoExt(file);

    GetLog().Debug("Open Project. Showing progress screen...");
    // Both texts belong to one attempt. If they were kept, ShowOpenFailure could report the reason
    // of an earlier file.
    state_.LastOpenInUseFile.clear();
    state_.LastOpenFailure.clear();
    // Holds the busy state until the method returns, so it also covers the recent list and the
    // closing after a failure.
    TBusyScope busy(view_, state_);
    bool opened = false;
    try {
        // Inside the try block, so that an exception from the reset also ends in the clean-up
        // below.
        ResetProject();
        opened = LoadIntoWindow(request, file, name);
        if (opened) {
            // Only a project that did open enters the list. Since opened is already true at this
            // point, an exception while writing the list is logged but does not turn the open into
            // a failure.
            if (request.AddToRecentList) PutFirstInRecentList(name, file);
            GetLog().Debug("Project opened. Closing progress screen...");
        }
    } catch (const std::exception& e) {
        // The exception's text goes to the log only; LastOpenFailure is not filled here.
        GetLog().ErrorWithException("Error loading file. ", e);
    } catch (...) {
        GetLog().Error("Error loading file. ");
    }
    if (!opened) {
        // A failed open never leaves the file locked.
        state_.Store.Close();
        // Covers both ways of failing, the false from LoadIntoWindow and an exception, so neither
        // leaves an earlier true behind.
        state_.ProjectOpen = false;
    }
    return opened;
}

// Only builds the request; nothing is loaded yet. The callback stored in it keeps a reference to
// typeChanged, so the caller's variable must live as long as the returned request is in use.
TLoadProjectRequest TYarvProjectPresenter::LoadRequestFor(const TOpenProjectRequest& request, const std::string& file,
                                                          const std::string& name, bool& typeChanged) {
    TLoadProjectRequest load;
    load.File = file;
    load.Name = name;
    load.IsNew = request.IsNew;
    load.IsCopied = request.IsCopied;
    load.LogSettings = DebugSetting();
    load.GeneratorMajorVersion = state_.VersionMajor;
    load.GeneratorMinorVersion = state_.VersionMinor;
    load.LanguageCode = TdrellLanguage::CodeOfId(GetLang().GetLanguageId());
    load.Pump = [] { PumpWindowEvents(); };
    // The File menu's video box decides the type of a new project and may change a copy's.
    load.BeforeReadingLists = [this, request, &typeChanged](TQrnConfig& config) {
        // The type is settled in this callback, ahead of the lists. A type given in the request
        // wins over the check box, which is read only when the optional is empty. A project that
        // is neither new nor a copy passes through with its settings untouched.
        if (request.IsNew) {
            config.IsVideoProject =
                request.VideoProject ? *request.VideoProject : view_.ControlChecked(YarvControl::CheckBoxVideoProject);
        } else if (request.IsCopied) {
            const bool video = request.VideoProject ? *request.VideoProject
                                                    : view_.ControlChecked(YarvControl::CheckBoxVideoProjectCopyProj);
            // Only a copy can report a changed type. A new project has no earlier entries that
            // would have to go.
            if (video != config.IsVideoProject) {
                config.IsVideoProject = video;
                typeChanged = true;
            }
            // Applies to each copy that ends up as a video project, also when its type stayed the
            // same.
            if (video) config.EveryFileInItsOwnQrf = false;
        }
        // Here the copy is tested first, while the type above tests the new project first. A
        // request with both flags set therefore takes its type as a new project and its master
        // path as a copy.
        if (request.IsCopied) {
            config.MasterProjectPath = request.SourceFile;
            config.IsSubProject = request.AsSubProject;
        } else if (request.IsNew) {
            config.MasterProjectPath.clear();
            config.IsSubProject = false;
        }
    };
    return load;
}

// Has two ways to fail: it returns false when the file cannot be opened, and throws after telling
// the user that the project needs a newer generator. OpenProject handles both. The window is
// filled only after both cases are ruled out.
bool TYarvProjectPresenter::LoadIntoWindow(const TOpenProjectRequest& request, const std::string& file,
                                           const std::string& name) {
    bool typeChanged = false;
    // typeChanged is still false after this line; the callback can set it during LoadProject, so
    // it has a meaning only after that call.
    const TLoadProjectRequest load = LoadRequestFor(request, file, name, typeChanged);
    TProjectState project = state_.ProjectObjects();
    const TLoadProjectResult loaded = LoadProject(load, project);
    if (loaded.Outcome == TLoadProjectOutcome::CannotOpen) {
        GetLog().Error("Why: " + loaded.Why);
        // Kept apart from the general reason because ShowOpenFailure has a message of its own for
        // a file in use.
        if (loaded.InUse) state_.LastOpenInUseFile = file;
        if (!loaded.Why.empty()) state_.LastOpenFailure = Quote(file) + ": " + loaded.Why;
        return false;
    }
    // Dereferenced only now, after CannotOpen has been ruled out.
    TQrnConfig& config = *state_.Config;
    if (loaded.Outcome == TLoadProjectOutcome::NewerVersion) {
        const std::string text = GetLang().GetTextFmt(
            GeneratorText::ProjectOfNewerVersion,
            {std::to_string(config.GeneratorMajorVersion) + "." + std::to_string(config.GeneratorMinorVersion),
             std::to_string(state_.VersionMajor) + "." + std::to_string(state_.VersionMinor)});
        GetLog().Debug("Showing error Text: " + text);
        ShowErrorBox(text);
        // The throw ends the open after the box, and the catch in OpenProject leads to the closed
        // store and ProjectOpen = false.
        throw std::runtime_error(".Qrn created with newer version");
    }
    // A copy changes its type only to an ordinary project: nothing of the old lists fits.
    if (request.IsCopied && typeChanged) {
        // The entries are marked as deleted, not taken out of the lists. Both lists and both start
        // files are treated, so no start file can name an entry that has just been marked.
        state_.VideoFiles->MarkAllDeleted();
        state_.Files->MarkAllDeleted();
        config.StartFile.clear();
        config.VideoStartFile.clear();
    }
    ShowLoadedProject(request, file, loaded.PublicationName);
    return true;
}

// Brings window and state in line with the loaded project. The order matters: the state's path and
// names must be set before the form is filled, and the flags at the end must follow the form's
// read-back, which can set SettingsChanged.
void TYarvProjectPresenter::ShowLoadedProject(const TOpenProjectRequest& request, const std::string& file,
                                              const std::string& publicationName) {
    TQrnConfig& config = *state_.Config;
    // The entries point into the lists just rebuilt.
    view_.ClearDataList();
    view_.UpdateDataList([&](IListItems& items) { ActiveFileList(config, *state_.Files, *state_.VideoFiles).UpdateListView(items); });

    TPictureBytes splash;
    TPictureBytes icon;
    state_.Store.Image(kSplashImageRow).Read(splash, TPictureForm::Bitmap);
    // Without a custom icon nothing is read and icon stays empty when it is handed on.
    if (config.UseCustomIcon) state_.Store.Image(kIconImageRow).Read(icon, TPictureForm::Icon);
    ShowStoredPictures(view_, state_, splash, icon);

    // Existing projects and copies become the last project at once; a new one does not here. Only
    // a new project without a base folder gets one offered, so a folder already in the record
    // stays.
    if (!request.IsNew) {
        SetLastProjectFileSetting(file);
    } else if (config.BasePath.empty()) {
        // A folder of its own, made when it is first used: the project's folder would hold
        // the projects themselves.
        config.BasePath = OfferedBaseFolderOf(file);
    }
    // FillFormFromConfig reads ProjectFile and PublicationName from the state. Set after it, they
    // would leave the previous project's path and name in the form, and the read-back would then
    // store that old name.
    state_.ProjectFile = file;
    state_.NewProject = request.IsNew;
    state_.PublicationName = publicationName;

    form_.FillFormFromConfig();
    // The form shows some settings in their normal form (default viewer addresses, the
    // generator's version, the languages): the record takes them now, so that only an edit
    // of the publisher counts as a change.
    form_.FillConfigFromForm();

    const std::string stamp = state_.ProjectFolderStamp();
    GetLog().Debug("checksum in Qrn: " + config.PublishCheckSum);
    GetLog().Debug("checksum of Deploy folder: " + stamp);
    // An empty stored checksum counts as outdated whatever the stamp is, so a project without one
    // is never taken as up to date.
    if (config.PublishCheckSum.empty() || config.PublishCheckSum != stamp) {
        GetLog().Debug("Deploy folder is outdated!");
        state_.WorkFolderOutdated = true;
    } else {
        GetLog().Debug("Deploy folder is up to date.");
        state_.WorkFolderOutdated = false;
    }
    state_.PreparedSinceSave = false;
    // Drops what the read-back above may have noted, such as a new generator version. Cleared
    // before that call, the flag could be set again and an untouched project would look edited.
    state_.SettingsChanged = false;
    state_.ProjectOpen = true;
}

// Opens the project remembered in the settings. The request carries no name, so the file name
// supplies it. Unlike OpenFromCommandLine it does not switch the page on success.
void TYarvProjectPresenter::OpenLastProject() {
    TOpenProjectRequest request;
    request.File = LastProjectFileSetting();
    request.AddToRecentList = true;
    if (OpenProject(request)) {
        state_.ProjectOpen = true;
    } else {
        state_.ProjectOpen = false;
        state_.Store.Close();
        ShowOpenFailure();
    }
}

// Takes the path as given; OpenProject makes it absolute, so a relative argument works too. After
// a success the basic page is shown, after a failure the reason.
void TYarvProjectPresenter::OpenFromCommandLine(const std::string& file) {
    TOpenProjectRequest request;
    request.File = file;  // as given, untrimmed
    request.AddToRecentList = true;
    if (OpenProject(request)) {
        state_.ProjectOpen = true;
        navigator_.ShowBasicPage();
    } else {
        state_.ProjectOpen = false;
        ShowOpenFailure();
    }
}

// Reads what the latest OpenProject left in the state, so it must run before another open clears
// it. A file in use takes precedence over the general text.
void TYarvProjectPresenter::ShowOpenFailure() {
    if (!state_.LastOpenInUseFile.empty()) {
        ShowErrorBox(GetLang().GetTextFmt(GeneratorText::ProjectInUse, {Quote(state_.LastOpenInUseFile)}));
    } else {
        // The file and why it cannot be opened (a read-only medium, no such file ...) below the text.
        std::string text = GetLang().GetText(GeneratorText::FileNotOpened);
        // The reason follows after an empty line, with the quoted path first, as LoadIntoWindow
        // composed it. After an exception there may be no reason, and the general text stands
        // alone.
        if (!state_.LastOpenFailure.empty()) text += "\r\r" + state_.LastOpenFailure;
        ShowErrorBox(text);
    }
}

void TYarvProjectPresenter::AfterProjectOpened() {
    navigator_.ShowBasicPage();
    // Switches the ribbon only when another page is active, so an already active start page is not
    // set again.
    if (view_.ActiveRibbonPage() != YarvControl::AdvPageStart) view_.SetActiveRibbonPage(YarvControl::AdvPageStart);
    state_.ProjectJustOpened = true;
}


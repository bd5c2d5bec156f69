// Project life-cycle commands of the main window: create, copy, open, save (and prepare), close;
// the path functions of the open project and the message of each save result code.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "Korputil.h"
#include "PublishJob.h"
#include "ResultCodes.h"
#include "ThreadOpenProject.h"
#include "ThreadSaveProject.h"
#include "WorkProgress.h"
#include "YarvMainController.h"
#include "YarvProjectPaths.h"
#include "ZyHidden.h"
#include "ZyImageHelpers.h"
#include "ZyLog.h"
#include "Zyfile.h"
#include "Zymsg.h"
#include "acrdbUtilsSplit.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"
#include "drellLanguage.h"
#include "fileFrame.h"
#include "inidrell.h"
#include "language.h"
#include "mainNewFrm.h"
#include "md5.h"
#include "texts/GeneratorTextIds.h"

namespace {

const char* BoolText(bool value) { return value ? "true" : "false"; }

// Quotes inside the text stay as they are, so the result suits messages and the log, not text that
// is parsed again.
std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Gives an empty path when there is no ini object. The save depends on this setting: it writes the
// path first and then finds the project again through OpenLastProject.
std::string LastProjectFileSetting() {
    if (TDrellIni* ini = GetDrellIni()) return ini->LastProjectFile->GetString();
    return {};
}

void SetLastProjectFileSetting(const std::string& file) {
    if (TDrellIni* ini = GetDrellIni()) ini->LastProjectFile->SetString(file);
}

bool DebugSetting() {
    if (TDrellIni* ini = GetDrellIni()) return ini->Dbg->GetBoolean();
    return false;
}

// The absolute form of a project file path (an empty folder is the process's current folder).
std::string AbsoluteFile(const std::string& file) {
    // The error_code form does not throw; on an error the path comes back as it was given.
    // Normalising works on the text alone: with the current folder a/x, "../b.qrn" becomes
    // a/b.qrn.
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(file, ec);
    return ec ? file : path.lexically_normal().string();
}

// The file system is asked first, so two spellings of, or links to, one existing file match. When
// it cannot answer, for instance because neither file exists, the absolute paths are compared as
// text, where upper and lower case differ.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return AbsoluteFile(a) == AbsoluteFile(b);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths

std::string TYarvMainController::GetProjectName() const { return GetProjectNameFromPath(ProjectFile); }

// The same folders as the publishing job's.
std::string TYarvMainController::GetProjectFolder() const { return ProjectFolderOf(ProjectFile); }

// Derived from ProjectFile at each call, so it means nothing between ResetProject, which clears
// that path, and the point in OpenProject that sets it again.
std::string TYarvMainController::GetWorkFolder() const { return WorkFolderOf(ProjectFile); }

std::string TYarvMainController::GetPublishFolder() const { return PublishFolderOf(ProjectFile, PublishKind); }

// Only the returned copy is trimmed; the member keeps its blanks. The save checks this trimmed
// form for validity.
std::string TYarvMainController::GetPublicationName() const { return TrimText(PublicationName); }

std::string TYarvMainController::ProjectFolderStamp() const {
    // The folder's file listing is condensed into one hex digest that is stored as PublishCheckSum
    // and compared on opening. The pattern is appended directly, so the folder must end with its
    // separator.
    return DigestToHex(MD5OfString(FilesStampText(GetProjectFolder() + "*.*")));
}

// ---------------------------------------------------------------------------------------------
// Create and copy

void TYarvMainController::CreateButtonClick() {
    // The name is checked before anything is closed, so a refused name leaves the open project and
    // the menu as they were.
    if (FileFrame == nullptr) return;
    const std::string name = FileFrame->EditProjectname->text().toStdString();
    if (!IsValidProjectName(name)) {
        ShowErrorBox(GetLang().GetTextFmt(GeneratorText::InvalidFilename, {name}));
        return;
    }
    // Closing the menu shows its recent panel, which unchecks the video box: read it first.
    const bool video = FileFrame->CheckBoxVideoProject->isChecked();
    const std::string path = FileFrame->EditProjectpath->text().toStdString();
    // CloseProject gives false when the publisher cancels or the asked-for save fails. The menu is
    // still open then, with the typed name and path in place.
    if (ProjectOpen && !CloseProject()) return;
    FileFrame->CloseFileMenu();
    if (CreateProject(path, name, video)) {
        AfterProjectOpened();
    } else {
        // The former project is already closed at this point, so there is nothing to go back to
        // but the intro page.
        ShowIntroPage();
    }
}

void TYarvMainController::CopyButtonClick() {
    if (FileFrame == nullptr) return;
    const std::string source = FileFrame->ProjectToCopy.Path;
    // The entry was chosen earlier in the menu, and its file may have been moved or deleted since
    // then.
    if (source.empty() || !FileExists(source)) {
        ShowErrorBox(GetLang().GetText(GeneratorText::ProjectToCopyMissing));
        return;
    }
    const std::string name = FileFrame->EditProjectnameCopied->text().toStdString();
    if (!IsValidProjectName(name)) {
        ShowErrorBox(GetLang().GetTextFmt(GeneratorText::InvalidFilename, {name}));
        return;
    }
    // The boxes go back to their defaults when the menu closes: read them first.
    const bool video = FileFrame->CheckBoxVideoProjectCopyProj->isChecked();
    const bool subProject = FileFrame->CheckBoxIsSubProject->isChecked();
    const std::string path = FileFrame->EditProjectpathCopied->text().toStdString();
    // The source may be the open project itself. Closing it first stores the changes the publisher
    // wants kept, so that they are in the copy, and releases the file.
    if (ProjectOpen && !CloseProject()) return;
    FileFrame->CloseFileMenu();
    // The name comes before the path here, the other way round than in CreateProject. Both are
    // strings, so the compiler does not notice a swap.
    if (CopyProject(source, name, path, subProject, video)) {
        AfterProjectOpened();
    } else {
        ShowIntroPage();
    }
}

namespace {

// Steps shared by create and copy: the name, the folder, an existing file and the write test.
// Empty result: refused (the message is shown). refuseSource: a file that must not be replaced.
std::string PrepareNewProjectFile(std::string path, std::string name, const std::string& refuseSource) {
    // Both are trimmed before use, so a name of blanks only ends as empty and is refused without a
    // message.
    path = TrimText(path);
    name = TrimText(name);
    if (name.empty()) return {};
    if (!path.empty() && !DirectoryExists(path) && !ForceDirectories(path)) {
        ShowErrorBox(GetLang().GetTextFmt(GeneratorText::ProjectFolderNotCreated, {Quote(path)}));
        return {};
    }
    // With the folder D:\Work and the name Demo this gives D:\Work\Demo.qrn. The absolute form
    // makes the comparison with the source and all later steps independent of the current folder.
    const std::string file = AbsoluteFile(IncludeBackslash(path) + name + ".qrn");
    // A copy onto its own source would delete the source before copying it.
    if (!refuseSource.empty() && FileExists(file) && SameFile(file, refuseSource)) {
        GetLog().Error("The project cannot be copied onto itself: " + Quote(file));
        ShowErrorBox(GetLang().GetText(GeneratorText::FileNotCreated));
        return {};
    }
    if (FileExists(file) && !AskYesNo(GetLang().GetTextFmt(GeneratorText::ReplaceExistingProject, {name}))) return {};
    // The write test stands before the deletion, so a target that cannot be written is refused
    // while the old project still exists.
    if (!CanWriteFile(file)) {
        ShowErrorBox(GetLang().GetText(GeneratorText::FileNotCreated));
        return {};
    }
    // The publisher agreed to replace it: the old project goes now, so nothing of it survives.
    if (FileExists(file) && !DeleteFileNow(file)) {
        ShowErrorBox(GetLang().GetText(GeneratorText::FileNotCreated));
        return {};
    }
    return file;
}

}  // namespace

// Makes an empty database on disk and hands it to OpenProject, which does the rest as for any
// project. Without a value for videoProject the File menu's box decides the type.
bool TYarvMainController::CreateProject(const std::string& path, const std::string& name,
                                        std::optional<bool> videoProject) {
    GetLog().Debug("=== Create new Project ===");
    GetLog().Debug("sProjectPath: " + path);
    GetLog().Debug("sProjectName: " + name);
    // The flag goes down first, so each early return below leaves the controller without an open
    // project.
    ProjectOpen = false;
    const std::string file = PrepareNewProjectFile(path, name, {});
    if (file.empty()) return false;
    if (!CreateProjectDatabase(file)) {
        ShowErrorBox(GetLang().GetText(GeneratorText::FileNotCreated));
        return false;
    }
    TOpenProjectRequest request;
    request.File = file;
    // Trimmed like the file name in PrepareNewProjectFile, so the project's name and its file name
    // agree.
    request.Name = TrimText(name);
    request.IsNew = true;
    request.AddToRecentList = true;
    request.VideoProject = videoProject;
    if (OpenProject(request)) {
        ShowBasicPage();
        ProjectOpen = true;
        return true;
    }
    ShowOpenFailure();
    return false;
}

// Copies the whole file and then opens the copy; what makes it a copy, such as its type and its
// master project, is set while OpenProject loads it.
bool TYarvMainController::CopyProject(const std::string& sourceFile, const std::string& name, const std::string& path,
                                      bool asSubProject, std::optional<bool> videoProject) {
    ProjectOpen = false;
    GetLog().Debug("=============== COPY PROJECT ===============");
    GetLog().Debug("sCopyProjectFile:" + sourceFile);
    GetLog().Debug(std::string("bIsSubproject:") + BoolText(asSubProject));
    GetLog().Debug("sProjectPath:" + path);
    GetLog().Debug("sProjectName:" + name);
    const std::string file = PrepareNewProjectFile(path, name, sourceFile);
    if (file.empty()) return false;
    if (!CopyFileOverwrite(sourceFile, file)) {
        ShowErrorBox(GetLang().GetText(GeneratorText::FileNotCreated));
        return false;
    }
    TOpenProjectRequest request;
    request.File = file;
    // No name is given, so OpenProject takes it from the file: Demo2.qrn is opened as Demo2.
    request.IsCopied = true;
    request.AddToRecentList = true;
    request.AsSubProject = asSubProject;
    // Becomes the copy's MasterProjectPath whether or not it is a sub-project; only the
    // IsSubProject flag tells the two apart.
    request.SourceFile = sourceFile;
    request.VideoProject = videoProject;
    if (OpenProject(request)) {
        ProjectOpen = true;
        ShowBasicPage();
        return true;
    }
    ShowOpenFailure();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Open

bool TYarvMainController::OpenProject(const TOpenProjectRequest& request) {
    // Every project path is absolute from here on: the recent list, LastProjectFile and the
    // folders derived from it do not depend on the current folder.
    const std::string file = AbsoluteProjectPath(request.File);
    // The order below matters: reset, load, type change, lists and pictures, then the form, and
    // last the comparison with the stored checksum. Exceptions are caught here and turned into
    // false; telling the publisher is left to the caller through ShowOpenFailure.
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
    std::string name = request.Name;
    if (name.empty()) name = ExtractFileNameNoExt(file);

    GetLog().Debug("Open Project. Showing progress screen...");
    // Cleared at each attempt, so that ShowOpenFailure does not blame a lock met by an earlier
    // one.
    LastOpenInUseFile.clear();
    TBusyScope busy(*this);
    bool opened = false;
    try {
        // Replaces the Config and VideoFiles objects, so it has to run before the project state is
        // handed to the load and before any reference to them is taken.
        ResetProject();
        TLoadProjectRequest load;
        load.File = file;
        load.Name = name;
        load.IsNew = request.IsNew;
        load.IsCopied = request.IsCopied;
        load.LogSettings = DebugSetting();
        load.GeneratorMajorVersion = VersionMajor;
        load.GeneratorMinorVersion = VersionMinor;
        load.LanguageCode = TdrellLanguage::CodeOfId(GetLang().GetLanguageId());
        // Lets waiting window events run during a long load.
        load.Pump = [] { PumpEvents(); };
        // The File menu's video box decides the type of a new project and may change a copy's.
        bool typeChanged = false;
        // Captures the request and typeChanged by reference, so it must not be kept beyond this
        // call. Opening an existing project goes through neither branch and leaves its stored type
        // and master project alone.
        load.BeforeReadingLists = [&](TQrnConfig& config) {
            if (request.IsNew) {
                config.IsVideoProject = request.VideoProject
                                            ? *request.VideoProject
                                            : FileFrame != nullptr && FileFrame->CheckBoxVideoProject->isChecked();
            } else if (request.IsCopied) {
                // An explicit value wins over the menu's box, and without a menu the answer is
                // false. For a video source and a request of false, the types differ and
                // typeChanged becomes true.
                const bool video = request.VideoProject
                                       ? *request.VideoProject
                                       : FileFrame != nullptr && FileFrame->CheckBoxVideoProjectCopyProj->isChecked();
                // The difference must be noted before the assignment; afterwards the source's type
                // is no longer known.
                if (video != config.IsVideoProject) {
                    config.IsVideoProject = video;
                    typeChanged = true;
                }
                // Applies to every copy that ends up as a video project, also when its type did
                // not change.
                if (video) config.EveryFileInItsOwnQrf = false;
            }
            if (request.IsCopied) {
                config.MasterProjectPath = request.SourceFile;
                config.IsSubProject = request.AsSubProject;
            } else if (request.IsNew) {
                config.MasterProjectPath.clear();
                config.IsSubProject = false;
            }
        };
        TProjectState project = ProjectState();
        const TLoadProjectResult loaded = LoadProject(load, project);
        if (loaded.Outcome == TLoadProjectOutcome::CannotOpen) {
            GetLog().Error("Why: " + loaded.Why);
            // Remembered only for a lock, so that the failure message can name the file; other
            // reasons go to the log and get the general message.
            if (loaded.InUse) LastOpenInUseFile = file;
            return false;
        }
        TQrnConfig& config = *Config;
        if (loaded.Outcome == TLoadProjectOutcome::NewerVersion) {
            const std::string text = GetLang().GetTextFmt(
                GeneratorText::ProjectOfNewerVersion,
                {std::to_string(config.GeneratorMajorVersion) + "." + std::to_string(config.GeneratorMinorVersion),
                 std::to_string(VersionMajor) + "." + std::to_string(VersionMinor)});
            GetLog().Debug("Showing error Text: " + text);
            ShowErrorBox(text);
            // Leads to the common failure path: the catch below logs it, the store is closed and
            // the result is false.
            throw std::runtime_error(".Qrn created with newer version");
        }
        // A copy changes its type only to an ordinary project: nothing of the old lists fits.
        if (request.IsCopied && typeChanged) {
            VideoFiles->MarkAllDeleted();
            Files->MarkAllDeleted();
            // The start files name entries of the lists just marked as deleted, so they are
            // cleared as well.
            config.StartFile.clear();
            config.VideoStartFile.clear();
        }
        {
            // The entries point into the lists just rebuilt.
            IYarvMainView& v = view_;
            v.ClearDataList();
            v.UpdateDataList([&](IListItems& items) { ActiveFileList(config, *Files, *VideoFiles).UpdateListView(items); });
        }

        // The splash picture is read for each project, the icon only when the project uses its
        // own; otherwise the icon bytes stay empty.
        TPictureBytes splash;
        TPictureBytes icon;
        Store.Image(kSplashImageRow).Read(splash, TPictureForm::Bitmap);
        if (config.UseCustomIcon) Store.Image(kIconImageRow).Read(icon, TPictureForm::Icon);
        ShowStoredPictures(splash, icon);

        // A new project is not yet recorded as the last one; PrepareSaveOrPublish does that when
        // it is first saved.
        if (!request.IsNew) {
            SetLastProjectFileSetting(file);
        } else if (config.BasePath.empty()) {
            // A folder of its own, made when it is first used: the project's folder would hold
            // the projects themselves.
            config.BasePath = DefaultBaseFolderOf(file);
        }
        // Set only after a successful load, and before the form is filled and the stamp is taken,
        // because the project's name and folders are derived from it.
        ProjectFile = file;
        NewProject = request.IsNew;
        PublicationName = loaded.PublicationName;

        FillFormFromConfig();
        // The form shows some settings in their normal form (default viewer addresses, the
        // generator's version, the languages): the record takes them now, so that only an edit
        // of the publisher counts as a change.
        FillConfigFromForm();

        const std::string stamp = ProjectFolderStamp();
        GetLog().Debug("checksum in Qrn: " + config.PublishCheckSum);
        GetLog().Debug("checksum of Deploy folder: " + stamp);
        // An empty checksum is what SaveProjectClick stores when settings had changed, so it
        // counts as outdated whatever the folder holds. Otherwise, one file added, for example,
        // gives a different stamp and the same result.
        if (config.PublishCheckSum.empty() || config.PublishCheckSum != stamp) {
            GetLog().Debug("Deploy folder is outdated!");
            WorkFolderOutdated = true;
        } else {
            GetLog().Debug("Deploy folder is up to date.");
            WorkFolderOutdated = false;
        }
        PreparedSinceSave = false;
        // Must follow the read of the form above, which may have raised the flag just by taking
        // normal forms such as a default viewer address.
        SettingsChanged = false;
        ProjectOpen = true;

        if (request.AddToRecentList) {
            if (TDrellIni* ini = GetDrellIni()) {
                TStrings lines = ReadRecentProjects(*ini);
                // A known project is moved, not added twice: opening C from the list A, B, C gives
                // C, A, B. Its stored entry is reused, so the name in it stays.
                const int at = IndexOfRecentPath(lines, file);
                if (at < 0) {
                    lines.insert(lines.begin(), TKorpProjectFile::MakeEntry(name, file));
                } else {
                    // Copied before the erase, since a reference into the list would no longer be
                    // good after it.
                    const std::string entry = lines[static_cast<std::size_t>(at)];
                    lines.erase(lines.begin() + at);
                    lines.insert(lines.begin(), entry);
                }
                while (lines.size() > static_cast<std::size_t>(kRecentListMax)) lines.pop_back();
                // The list is cut from its end, so the oldest entries drop out and the project
                // just opened stays in front.
                ini->LastOpenedFiles->SetStrings(lines);
            }
        }
        GetLog().Debug("Project opened. Closing progress screen...");
        // The last step of the block: whatever throws before it counts as a failed open.
        opened = true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error loading file. ", e);
    } catch (...) {
        GetLog().Error("Error loading file. ");
    }
    if (!opened) {
        // A failed open never leaves the file locked.
        Store.Close();
        // Needed although the flag was down at the start, because an exception while the recent
        // list is written comes after it was set to true.
        ProjectOpen = false;
    }
    return opened;
}

// Returns nothing; callers look at ProjectOpen afterwards, as PrepareSaveOrPublish does when it
// reads a saved project back.
void TYarvMainController::OpenLastProject() {
    TOpenProjectRequest request;
    request.File = LastProjectFileSetting();
    request.AddToRecentList = true;
    if (OpenProject(request)) {
        ProjectOpen = true;
    } else {
        ProjectOpen = false;
        Store.Close();
        ShowOpenFailure();
    }
}

void TYarvMainController::ShowOpenFailure() {
    if (!LastOpenInUseFile.empty()) {
        ShowErrorBox(GetLang().GetTextFmt(GeneratorText::ProjectInUse, {Quote(LastOpenInUseFile)}));
    } else {
        ShowErrorBox(GetLang().GetText(GeneratorText::FileNotOpened));
    }
}

void TYarvMainController::AfterProjectOpened() {
    ShowBasicPage();
    IYarvMainView& v = view_;
    if (v.ActiveRibbonPage() != "AdvPageStart") v.SetActiveRibbonPage("AdvPageStart");
    // While this is set, RecentEntryClick ignores clicks; CloseProject clears it.
    ProjectJustOpened = true;
}

// ---------------------------------------------------------------------------------------------
// Save and prepare

void TYarvMainController::SaveProjectClick() {
    // The outcome is left in this member for AskToSaveChanges. Clearing it first makes the early
    // return below count as a failed save.
    LastSaveSucceeded = false;
    if (!ProjectOpen) {
        GetLog().Error("Save project not possible, because no project opened!");
        return;
    }
    GetLog().Debug("Save project");
    // Has to come before the checksum is chosen, because reading the form is what brings
    // SettingsChanged up to date.
    FillConfigFromForm();
    // Changed settings no longer match the work folder.
    Config->PublishCheckSum = SettingsChanged ? std::string() : ProjectFolderStamp();
    LastSaveSucceeded = PrepareSaveOrPublish(true);
    // The save has just stored the current stamp, so closing need not store it separately.
    if (LastSaveSucceeded) PreparedSinceSave = false;
}

// Stores the project, prepares the work folder too unless saveOnly is set, and then reads the
// project back from disk. True means that the save succeeded and the project is open again
// afterwards.
bool TYarvMainController::PrepareSaveOrPublish(bool saveOnly) {
    GetLog().Debug(saveOnly ? "Do Prepare Save..." : "Do Prepare Publish...");
    if (!Config || !Files || !VideoFiles) return false;
    std::string missing;
    if (!StartFilesReady(*Config, *Files, *VideoFiles, missing)) {
        // An empty name list means that no start file was chosen; otherwise it holds the files
        // that were not found. Both cases end on the data page, where the choice is made.
        if (missing.empty()) {
            ShowErrorBox(GetLang().GetText(GeneratorText::NoStartFileChosen));
        } else {
            ShowErrorBox(GetLang().GetTextFmt(GeneratorText::FilesNotFound, {missing}));
        }
        IYarvMainView& v = view_;
        if (v.ActiveRibbonPage() != "AdvPageStart") v.SetActiveRibbonPage("AdvPageStart");
        ShowDataPage();
        return false;
    }

    TSaveStepResult saved;
    TWorkProgress progress;
    // The flag is cleared before the save starts, so its old value is kept here for a cancelled
    // save to put back.
    const bool wasNew = NewProject;
    {
        // The scope ends with this block, so the progress display is over before any message box
        // appears.
        TBusyScope busy(*this, TBusyScope::TKind::Progress, &progress);
        // OpenLastProject reads this setting after the save, when ResetProject has already cleared
        // ProjectFile.
        SetLastProjectFileSetting(ProjectFile);
        NewProject = false;
        TSaveStepRequest save;
        save.ProjectFile = ProjectFile;
        // A publication name that is not valid, judged without its outer blanks, is replaced by
        // the project's name for this save.
        save.PublicationName = IsValidPublicationName(GetPublicationName()) ? GetPublicationName() : GetProjectName();
        save.SaveOnly = saveOnly;
        save.IconPicture = IconPictureBytes();
        save.SplashPicture = SplashPictureBytes();
        save.Pump = [] { PumpEvents(); };
        save.Progress = &progress;
        TProjectState project = ProjectState();
        saved = SaveAndDeployProject(save, project);
    }
    const int code = saved.Code;
    if (code == kSaveCancelled) {
        // Nothing was stored: the project file is as it was and the window keeps what the
        // publisher has not saved yet.
        NewProject = wasNew;
        GetLog().Info(saveOnly ? "Save cancelled." : "Prepare cancelled before the files were stored.");
        // This path skips the reset and the reload, which would throw away the unsaved edits, so
        // the project file has to be opened again here.
        if (!Store.Open(ProjectFile, TDbOpenMode::Exclusive)) {
            GetLog().Error("Database can not be opened again!!! Severe problem!");
        }
        ShowInfoBox(GetLang().GetText(saveOnly ? 575 : 578));
        return false;
    }
    // The files that could not be stored and what else failed, each with why: named in the
    // message; the files are kept in the data list as failed once the project is read back.
    const std::vector<TFailedFile>& failed = saved.FailedFiles;
    std::string failedText;
    // Each problem takes one line, the quoted file and its reason. A problem without a message of
    // its own shows the raw reason instead.
    for (const TPublishProblem& problem : saved.Problems) {
        if (!failedText.empty()) failedText += "\r";
        failedText += Quote(problem.File) + ": " +
                      (problem.Message.Shown() ? ResultMessageText(problem.Message, GetLang()) : problem.Why);
    }
    // The general cause is used only when no single problem was named, so the same failure is not
    // told twice.
    if (failedText.empty() && !saved.Cause.empty()) failedText = saved.Cause;
    const TResultMessage message = SaveResultMessage(code);
    // Cancelling was the publisher's choice, so it appears as information and without the list of
    // problems.
    if (code == kDeployCancelled) {
        ShowInfoBox(ResultMessageText(message, GetLang()));
    } else if (message.Shown()) {
        std::string text = ResultMessageText(message, GetLang());
        if (!failedText.empty()) text += "\r\r" + failedText;
        ShowErrorBox(text);
    }
    if (code != kSaveOk) {
        GetLog().Debug("PREPARE PUBLISH FAILED");
        if (!Store.Open(ProjectFile, TDbOpenMode::Exclusive)) {
            GetLog().Error("Database can not be opened again!!! Severe problem!");
        }
    }
    GetLog().Debug("go back to the project...");
    // Runs after a failed save as well, so the window shows what the project file really holds.
    // The result was kept in locals because this clears the project's members.
    ResetProject();
    OpenLastProject();
    // The reload may have failed, in which case there is no list to mark.
    if (!failed.empty() && ProjectOpen && Files) {
        for (const TFailedFile& file : failed) {
            TQrnFile* item = Files->FindByFilename(file.Filename);
            // A file that was never stored is missing from the list read back. It is added again
            // with its path and a new blob state; one already there only gets the failed state.
            if (item == nullptr) {
                item = &Files->Add();
                item->Filename = file.Filename;
                item->FullPath = file.FullPath;
                item->BlobState = TQrnBlobState::New;
            }
            item->State = TQrnState::Failed;
        }
        IYarvMainView& v = view_;
        v.ClearDataList();
        v.UpdateDataList([this](IListItems& items) { Files->UpdateListView(items); });
    }
    // Returns only now, after the reload, and leaves SettingsChanged and the work folder flags as
    // the reload set them.
    if (code != kSaveOk) return false;
    SettingsChanged = false;
    // A plain save does not renew the work folder, so only a preparation may call it current.
    if (!saveOnly) {
        WorkFolderOutdated = false;
        PreparedSinceSave = true;
    }
    PublishPageState();
    // A save that succeeded still gives false when the project could not be opened again.
    return ProjectOpen;
}

// ---------------------------------------------------------------------------------------------
// Close and reset

bool TYarvMainController::CloseProject() {
    // With no project open there is nothing to ask; the intro page is shown and the answer is
    // true.
    if (ProjectOpen) {
        if (!AskToSaveChanges()) return false;
        CloseProjectDatabase();
    }
    ShowIntroPage();
    ProjectJustOpened = false;
    return true;
}

// Releases the file and lowers the flag only. The settings and lists stay in memory until the next
// ResetProject.
void TYarvMainController::CloseProjectDatabase() {
    Store.Close();
    ProjectOpen = false;
}

bool TYarvMainController::HasUnsavedChanges() {
    if (!ProjectOpen) return false;
    // Asking has a side effect: the form's values are written into Config. Once a change is known,
    // the form need not be read again.
    if (!SettingsChanged) FillConfigFromForm();
    return SettingsChanged;
}

// True means that closing may go on, not that anything was saved: it is also the answer when
// nothing changed or the publisher declined to save.
bool TYarvMainController::AskToSaveChanges() {
    if (!HasUnsavedChanges()) {
        // Preparing may have changed the files in the project folder without changing a setting,
        // so only the stamp is brought up to date, without a question.
        if (PreparedSinceSave) StoreFolderStamp();
        return true;
    }
    const TLanguage& lang = GetLang();
    const int answer =
        AskYesNoCancel(lang.GetText(GeneratorText::SaveChangedProject),
                       {lang.GetText(GeneratorText::SaveButton), lang.GetText(GeneratorText::DontSaveButton),
                        lang.GetText(GeneratorText::CancelButton)});
    if (answer == MsgBox::IdNo) {
        GetLog().Info("Closing: the changes are not saved.");
        return true;
    }
    // Every answer other than yes or no counts as cancel.
    if (answer != MsgBox::IdYes) {
        GetLog().Info("Closing cancelled; the project stays open.");
        return false;
    }
    SaveProjectClick();
    if (LastSaveSucceeded) return true;
    // The publisher asked for the project to be kept: nothing closes until it is stored or the
    // publisher says otherwise. The save has told why it did not work.
    GetLog().Warn("Closing stopped: the project could not be saved.");
    return false;
}

void TYarvMainController::StoreFolderStamp() {
    if (!ProjectOpen || !Store.IsOpen()) return;
    try {
        // The stored settings, not the record in memory: only the stamp is new.
        TQrnConfig stored;
        // Loaded into a local record, so edits the publisher has not saved are not written along
        // with the stamp.
        if (!Store.Settings().Load(stored, false, false)) return;
        stored.PublishCheckSum = ProjectFolderStamp();
        if (Store.Settings().Save(stored)) {
            // The record in memory follows only after the store took the stamp, so the two do not
            // differ when the save fails.
            Config->PublishCheckSum = stored.PublishCheckSum;
            PreparedSinceSave = false;
            GetLog().Debug("Folder stamp stored: " + stored.PublishCheckSum);
        }
    } catch (const std::exception& e) {
        // Closing goes on regardless. The old checksum stays in the file, and if it differs from
        // the folder's stamp, the next opening treats the work folder as outdated.
        GetLog().ErrorWithException("Error storing the folder stamp. ", e);
    }
}

// Clears what belongs to one project but leaves the store and ProjectOpen alone; the callers
// handle those.
void TYarvMainController::ResetProject() {
    ProjectFile.clear();
    ClearImage(view_.ImageSplash);
    ClearImage(view_.ImageIcon);
    // Its entries point into the lists about to be replaced.
    view_.ClearDataList();
    // The old object is destroyed here, so a reference to the former Config must not be used after
    // this call.
    Config = std::make_unique<TQrnConfig>();
    Config->SetDefaults();
    // The file list stays: the open thread rebuilds it.
    VideoFiles = std::make_unique<TQrnVideoFiles>();
}

void TYarvMainController::RefreshFileMenu() {
    if (FileFrame != nullptr) FileFrame->RefreshFileMenu();
}

void TYarvMainController::RecentEntryClick(const std::string& path) {
    if (ProjectJustOpened) return;
    GetLog().Debug("Clicked on Item: " + path + "...");
    // When the publisher cancels or the save fails, the present project stays open and the clicked
    // one is not touched.
    if (!CloseProject()) return;
    TOpenProjectRequest request;
    request.File = path;
    request.AddToRecentList = true;
    if (OpenProject(request)) {
        AfterProjectOpened();
        // The menu closes only on success; after a failure it is left as it is, so another entry
        // can be chosen.
        view_.SetFileMenuOpen(false);
    } else {
        ShowOpenFailure();
    }
}

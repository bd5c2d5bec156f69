// Project life-cycle commands of the main window: create, copy, close; the File menu and the
// recent projects. Open is in YarvProjectOpen.cpp, save and prepare in YarvProjectSave.cpp.

#include <QCoreApplication>
#include <QString>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "generator/YarvRecentProjects.h"
#include "generator/YarvMainControls.h"
#include "engine/ActiveFileList.h"
#include "engine/PublishJob.h"
#include "engine/ResultCodes.h"
#include "engine/ThreadOpenProject.h"
#include "engine/ThreadSaveProject.h"
#include "engine/WorkProgress.h"
#include "generator/YarvBusy.h"
#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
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
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/drellLanguage.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "shared/core/md5.h"
#include "texts/GeneratorTextIds.h"

namespace {

// The absolute form of a project file path (an empty folder is the process's current folder).
std::string AbsoluteFile(const std::string& file) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(file, ec);
    return ec ? file : path.lexically_normal().string();
}

bool IsAbsoluteFolder(const std::string& path) { return std::filesystem::path(TrimText(path)).is_absolute(); }

// The folder for a new project: the one typed when it is a full path; otherwise the publisher
// chooses one (the dialog starts in the suggested folder), so nothing lands in the program's
// current folder unasked. Empty: no folder was chosen.
std::string ChosenProjectFolder(const std::string& typed) {
    if (IsAbsoluteFolder(typed)) return TrimText(typed);
    GetLog().Info("No full folder given for the new project (" + Quote(typed) + "); asking for one.");
    TFileDialogRequest request;
    request.Kind = TFileDialogRequest::TKind::SelectFolder;
    request.Title = GetLang().GetText(GeneratorText::ChooseNewProjectFolder);
    request.InitialFolder = SuggestedProjectFolder();
    std::string chosen;
    if (!RunSelectFolderDialog(request, chosen) || !IsAbsoluteFolder(chosen)) return {};
    return TrimText(chosen);
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return AbsoluteFile(a) == AbsoluteFile(b);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Create and copy

void TYarvProjectPresenter::CreateButtonClick() {
    const std::string name = view_.ControlText(YarvControl::EditProjectname);
    if (!IsValidProjectName(name)) {
        ShowErrorBox(GetLang().GetTextFmt(GeneratorText::InvalidFilename, {name}));
        return;
    }
    // Closing the menu shows its recent panel, which unchecks the video box: read it first.
    const bool video = view_.ControlChecked(YarvControl::CheckBoxVideoProject);
    const std::string path = ChosenProjectFolder(view_.ControlText(YarvControl::EditProjectpath));
    if (path.empty()) return;
    view_.SetControlText(YarvControl::EditProjectpath, path, false);
    if (state_.ProjectOpen && !CloseProject()) return;
    CloseFileMenu();
    if (CreateProject(path, name, video)) {
        AfterProjectOpened();
    } else {
        navigator_.ShowIntroPage();
    }
}

void TYarvProjectPresenter::CopyButtonClick() {
    const std::string source = view_.ProjectToCopy();
    if (source.empty() || !FileExists(source)) {
        ShowErrorBox(GetLang().GetText(GeneratorText::ProjectToCopyMissing));
        return;
    }
    const std::string name = view_.ControlText(YarvControl::EditProjectnameCopied);
    if (!IsValidProjectName(name)) {
        ShowErrorBox(GetLang().GetTextFmt(GeneratorText::InvalidFilename, {name}));
        return;
    }
    // The boxes go back to their defaults when the menu closes: read them first.
    const bool video = view_.ControlChecked(YarvControl::CheckBoxVideoProjectCopyProj);
    const bool subProject = view_.ControlChecked(YarvControl::CheckBoxIsSubProject);
    const std::string path = ChosenProjectFolder(view_.ControlText(YarvControl::EditProjectpathCopied));
    if (path.empty()) return;
    view_.SetControlText(YarvControl::EditProjectpathCopied, path, false);
    if (state_.ProjectOpen && !CloseProject()) return;
    CloseFileMenu();
    if (CopyProject(source, name, path, subProject, video)) {
        AfterProjectOpened();
    } else {
        navigator_.ShowIntroPage();
    }
}

namespace {

// Steps shared by create and copy: the name, the folder, an existing file and the write test.
// Empty result: refused (the message is shown). refuseSource: a file that must not be replaced.
std::string PrepareNewProjectFile(std::string path, std::string name, const std::string& refuseSource) {
    path = TrimText(path);
    name = TrimText(name);
    if (name.empty()) return {};
    if (!IsAbsoluteFolder(path)) {
        GetLog().Error("No project is made without a full folder: " + Quote(path));
        return {};
    }
    if (!DirectoryExists(path) && !ForceDirectories(path)) {
        ShowErrorBox(GetLang().GetTextFmt(GeneratorText::ProjectFolderNotCreated, {Quote(path)}));
        return {};
    }
    const std::string file = AbsoluteFile(IncludeBackslash(path) + name + ".qrn");
    // A copy onto its own source would delete the source before copying it.
    if (!refuseSource.empty() && FileExists(file) && SameFile(file, refuseSource)) {
        GetLog().Error("The project cannot be copied onto itself: " + Quote(file));
        ShowErrorBox(GetLang().GetText(GeneratorText::FileNotCreated));
        return {};
    }
    if (FileExists(file) && !AskYesNo(GetLang().GetTextFmt(GeneratorText::ReplaceExistingProject, {name}))) return {};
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

bool TYarvProjectPresenter::CreateProject(const std::string& path, const std::string& name,
                                        std::optional<bool> videoProject) {
    GetLog().Debug("=== Create new Project ===");
    GetLog().Debug("sProjectPath: " + path);
    GetLog().Debug("sProjectName: " + name);
    state_.ProjectOpen = false;
    const std::string file = PrepareNewProjectFile(path, name, {});
    if (file.empty()) return false;
    if (!CreateProjectDatabase(file)) {
        ShowErrorBox(GetLang().GetText(GeneratorText::FileNotCreated));
        return false;
    }
    TOpenProjectRequest request;
    request.File = file;
    request.Name = TrimText(name);
    request.IsNew = true;
    request.AddToRecentList = true;
    request.VideoProject = videoProject;
    if (OpenProject(request)) {
        navigator_.ShowBasicPage();
        state_.ProjectOpen = true;
        return true;
    }
    ShowOpenFailure();
    return false;
}

bool TYarvProjectPresenter::CopyProject(const std::string& sourceFile, const std::string& name, const std::string& path,
                                      bool asSubProject, std::optional<bool> videoProject) {
    state_.ProjectOpen = false;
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
    request.IsCopied = true;
    request.AddToRecentList = true;
    request.AsSubProject = asSubProject;
    request.SourceFile = sourceFile;
    request.VideoProject = videoProject;
    if (OpenProject(request)) {
        state_.ProjectOpen = true;
        navigator_.ShowBasicPage();
        return true;
    }
    ShowOpenFailure();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Close and reset

bool TYarvProjectPresenter::CloseProject() {
    if (state_.ProjectOpen) {
        if (!AskToSaveChanges()) return false;
        CloseProjectDatabase();
        if (state_.NewProject) RemoveUnusedOfferedFolder(state_.ProjectFile);
    }
    navigator_.ShowIntroPage();
    state_.ProjectJustOpened = false;
    return true;
}

void TYarvProjectPresenter::CloseProjectDatabase() {
    state_.Store.Close();
    state_.ProjectOpen = false;
}

bool TYarvProjectPresenter::HasUnsavedChanges() {
    if (!state_.ProjectOpen) return false;
    if (!state_.SettingsChanged) form_.FillConfigFromForm();
    return state_.SettingsChanged;
}

bool TYarvProjectPresenter::AskToSaveChanges() {
    if (!HasUnsavedChanges()) {
        if (state_.PreparedSinceSave) StoreFolderStamp();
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
    if (answer != MsgBox::IdYes) {
        GetLog().Info("Closing cancelled; the project stays open.");
        return false;
    }
    SaveProjectClick();
    if (state_.LastSaveSucceeded) return true;
    // The publisher asked for the project to be kept: nothing closes until it is stored or the
    // publisher says otherwise. The save has told why it did not work.
    GetLog().Warn("Closing stopped: the project could not be saved.");
    return false;
}

void TYarvProjectPresenter::StoreFolderStamp() {
    if (!state_.ProjectOpen || !state_.Store.IsOpen()) return;
    try {
        // The stored settings, not the record in memory: only the stamp is new.
        TQrnConfig stored;
        if (!state_.Store.Settings().Load(stored, false, false)) return;
        stored.PublishCheckSum = state_.ProjectFolderStamp();
        if (state_.Store.Settings().Save(stored)) {
            state_.Config->PublishCheckSum = stored.PublishCheckSum;
            state_.PreparedSinceSave = false;
            GetLog().Debug("Folder stamp stored: " + stored.PublishCheckSum);
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error storing the folder stamp. ", e);
    }
}

void TYarvProjectPresenter::ResetProject() {
    state_.ProjectFile.clear();
    view_.ClearPicture(YarvControl::ImageSplash, TPictureFit::Natural);
    view_.ClearPicture(YarvControl::ImageIcon, TPictureFit::Natural);
    // Its entries point into the lists about to be replaced.
    view_.ClearDataList();
    state_.Config = std::make_unique<TQrnConfig>();
    state_.Config->SetDefaults();
    // The file list stays: the open thread rebuilds it.
    state_.VideoFiles = std::make_unique<TQrnVideoFiles>();
}

void TYarvProjectPresenter::RefreshFileMenu() { ShowFileMenuState(); }

void TYarvProjectPresenter::RecentEntryClick(const std::string& path) {
    if (state_.ProjectJustOpened) return;
    GetLog().Debug("Clicked on Item: " + path + "...");
    if (!CloseProject()) return;
    TOpenProjectRequest request;
    request.File = path;
    request.AddToRecentList = true;
    if (OpenProject(request)) {
        AfterProjectOpened();
        view_.SetFileMenuOpen(false);
    } else {
        ShowOpenFailure();
    }
}

// ---------------------------------------------------------------------------------------------
// The project commands: File menu, intro page, basic page

void TYarvProjectPresenter::ConnectEvents() {
    // File button and quick-access toolbar
    OnCommand(YarvControl::AdvShapeButtonFile, [this] { FileButtonClick(); });
    OnCommand(YarvControl::AdvGlowButtonMiniNewLic, [this] { OpenProjectDialog(); });
    OnCommand(YarvControl::AdvGlowButtonMiniSaveLic, [this] { SaveProjectClick(); });
    // File menu
    view_.OnFileMenuShown([this] { ShowFileMenuState(); });
    OnCommand(YarvControl::ImageTextItemSave, [this] {
        CloseFileMenu();
        SaveProjectClick();
    });
    OnCommand(YarvControl::ImageTextItemOpen, [this] {
        CloseFileMenu();
        view_.ShowFileMenuPanel(TFileMenuPanel::Recent);
        OpenProjectDialog();
    });
    OnCommand(YarvControl::ImageTextItemClose, [this] {
        CloseFileMenu();
        CloseProject();
    });
    view_.OnClicked(YarvControl::ImageTextItemExit, [this] { view_.CloseWindowLater(); });
    OnCommand(YarvControl::AdvGlowButtonCreate, [this] { CreateButtonClick(); });
    // Publish page: the Prepare command; the page's publish commands follow the new work folder.
    OnCommand(YarvControl::AdvGlowButtonPreparePublish, [this] {
        PreparePublish();
        navigator_.RefreshRibbonPage(YarvControl::AdvPagePublish);
    });
    OnCommand(YarvControl::AdvGlowButtonCreateProjectCopied, [this] { CopyButtonClick(); });
    // One handler per list: a click anywhere on it closes the menu, a click on an entry then
    // opens that project.
    view_.OnEntryClicked(YarvControl::AdvVerticalPolyListRecentProjects, [this](const TListEntryClick& entry) {
        if (IsBusy()) return;
        CloseFileMenu();
        if (!entry.Value.empty()) RecentEntryClick(entry.Value);
    });

    // Intro page: recent entries and "Create new project".
    view_.OnEntryClicked(YarvControl::AdvVerticalPolyListRecentProjectsIntro, [this](const TListEntryClick& entry) {
        if (IsBusy()) return;
        if (!entry.Value.empty()) {
            RecentEntryClick(entry.Value);
        } else if (entry.Tag == 1610) {
            view_.ShowFileMenuPanel(TFileMenuPanel::Create);
            if (!view_.FileMenuOpen()) FileButtonClick();
            view_.ShowFileMenuPanel(TFileMenuPanel::Create);
        }
    });

    // Basic page: the publication name takes no character a file name refuses, and no ".exe".
    view_.OnTextChanged(YarvControl::EditOutputname, [this](const std::string& typed) {
        const QString text = QString::fromStdString(typed);
        QString kept;
        for (const QChar ch : text) {
            const char32_t c = ch.unicode();
            if (c >= 0x20 && c != 0x7F && IsFileNameChar(c)) kept += ch;
        }
        if (kept.right(4).toUpper() == QStringLiteral(".EXE")) kept.chop(4);
        if (kept != text) view_.SetControlText(YarvControl::EditOutputname, kept.toStdString(), true);
    });
}

void TYarvProjectPresenter::FileButtonClick() {
    // The File button opens and closes the File menu's drop-down frame.
    const bool open = !view_.FileMenuOpen();
    RefreshFileMenu();
    state_.ProjectJustOpened = false;
    view_.SetFileMenuOpen(open);
}

void TYarvProjectPresenter::CloseFileMenu() {
    if (state_.Closing) return;
    if (view_.FileMenuOpen()) FileButtonClick();
    QCoreApplication::processEvents();
}

void TYarvProjectPresenter::ShowFileMenuState() {
    view_.ShowFileMenuPanel(TFileMenuPanel::Recent);
    view_.SetControlEnabled(YarvControl::ImageTextItemSave, state_.ProjectOpen);
    view_.SetControlEnabled(YarvControl::ImageTextItemClose, state_.ProjectOpen);
}

void TYarvProjectPresenter::OpenProjectDialog() {
    TFileDialogRequest request;
    if (TDrellIni* ini = GetDrellIni()) request.InitialFolder = ExtractFilePath(ini->LastProjectFile->GetString());
    request.DefaultExtension = "qrn";
    request.Filter = ProjectFileFilter();
    std::string chosen;
    if (!RunOpenFileDialog(request, chosen)) return;
    if (!CloseProject()) return;
    TOpenProjectRequest open;
    open.File = chosen;
    open.AddToRecentList = true;
    if (OpenProject(open)) {
        AfterProjectOpened();
    } else {
        ShowOpenFailure();
    }
}

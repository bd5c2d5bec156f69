#pragma once
// TYarvMainController: the state and the commands of the generator's main window
// (TFormYarvMain). The window builds the controls and hands every event here. The settings
// controls and their rules (fill, read-back and reset by the binding table of YarvMainBinding.h,
// the option pages, the run modes, the start file), the ribbon, the page area's sheets, the data
// page's file list, the languages and publish pages, start-up and the logging button go through
// the window's view interface (IYarvMainView, by control name or a named operation); the picture
// boxes' contents and the signal connections still go through the window's members.
// Everything here runs on the main thread, and all of it works on a window that is never shown,
// which is how the tests drive it.
//
// What lives here:
//   - the window state shared by all commands (ProjectOpen, ProjectFile, NewProject,
//     SettingsChanged, WorkFolderOutdated, PreparedSinceSave, PublishKind, Closing,
//     PendingFormChange, ...) and the project objects Config, Files, VideoFiles, Store;
//   - start-up and shut-down: FormCreate, FormShow, FormActivate, FormCloseQuery, FormClose,
//     FormDestroy (the process-wide log, settings and translation objects are made and ended
//     here; the process itself is never ended: the program block returns ExitCode);
//   - the busy bracket (BeginBusy/EndBusy, BeginBusyGif/EndBusyGif, TBusyScope) and the busy
//     guard (IsBusy) that refuses commands and close requests while a worker runs;
//   - the ribbon: UpdateRibbonState, CheckStartFileCompatibility, the silent setters, the 14
//     page-show operations, the ribbon page handlers and the help topics.
//
// The project, publish and page commands of the following parts of the window are declared
// virtual: start-up, the ribbon and the command line call them through these entry points, and
// tests replace them to see what was called.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Splashfrm.h"
#include "ThreadCopyDeployFiles.h"
#include "ZyTypes.h"
#include "acrdbUtils.h"

class QAbstractButton;
class QCheckBox;
class QRadioButton;
class QWidget;
class TDrellIni;
class TFormProgress;
class TFormProgressGif;
class TFormYarvMain;
class TInstanceLock;
class TLanguage;
class TLog;
class TQrnConfig;
class TQrnFiles;
class TQrnVideoFiles;
class IQrnFileList;
class TWorkerThread;
class TWorkProgress;
struct TProjectState;

// What the program block hands the main window; tests change the delays and the program file.
struct TGeneratorEnvironment {
    // The generator's own program file (version, file-type registration, restart, player
    // folder); empty: the running program.
    std::string ProgramFile;
    // The command line as given (index 0 the program), copied before Qt saw it.
    TStrings Arguments;
    // The arguments Qt left once it took its own options ("-platform NAME", ...): those the
    // window reads; empty: Arguments.
    TStrings OwnArguments;
    TSplashTiming SplashTiming;
    // The splash closes at the first activation of the main window, or this long after its
    // first show, whichever comes first (a window manager may never activate a window behind a
    // stay-on-top splash).
    int SplashCloseAfterShowMs = 1500;
};

// Publish kinds (PublishKind): none, or kPublishKindCD, kPublishKindEXE, kPublishKindUSB of the
// publish thread.
constexpr int kPublishKindNone = 0;

// The registry key of the generator's log, the file type it registers and its lock.
constexpr const char* kGeneratorLogKey = "\\Software\\Tarnwick\\Brinmoor\\Corvantis\\Log";
constexpr const char* kGeneratorInstanceName = "Corvantis Generator";
constexpr const char* kGeneratorTitle = "Corvantis";

// The arguments of one OpenProject call.
struct TOpenProjectRequest {
    std::string File;
    std::string Name;           // may be empty: the file name without extension
    bool IsNew = false;
    bool IsCopied = false;
    bool AddToRecentList = true;
    bool AsSubProject = false;
    std::string SourceFile;     // only with IsCopied
    // The File menu's video box (create panel for a new project, copy panel for a copy) as it
    // was when the command started; empty: the box as it is now.
    std::optional<bool> VideoProject;
};

class TYarvMainController : public QObject {
    Q_OBJECT

public:
    TYarvMainController(TFormYarvMain& view, TGeneratorEnvironment environment);
    ~TYarvMainController() override;

    TFormYarvMain& View() { return view_; }
    const TGeneratorEnvironment& Environment() const { return environment_; }
    // The arguments the window reads (OwnArguments, or Arguments when there are none).
    const TStrings& CommandLineArguments() const;
    // The generator's own program file.
    std::string ProgramFile() const;

    // ---- Window state (shared by every command of the window)
    bool ProjectOpen = false;
    bool Closing = false;
    bool Activated = false;
    bool WindowShown = false;
    bool RestartAfterClose = false;
    bool WindowReady = false;        // last step of FormCreate; the ribbon handlers wait for it
    bool ProjectJustOpened = false;
    bool CreateFailed = false;       // FormCreate failed: the program ends after the window goes
    std::string ProjectFile;
    bool NewProject = false;
    bool SettingsChanged = false;
    bool WorkFolderOutdated = false;
    bool PreparedSinceSave = false;
    bool PendingFormChange = false;
    int PublishKind = kPublishKindNone;
    int VersionMajor = 0;
    int VersionMinor = 0;
    std::string VersionText;         // major.minor.release.build
    std::string FileDateText;
    std::string HelpVersionText;     // major.minor
    std::string HelpLanguageNumber = "2000";
    int SplashBoxWidth = 0;
    int SplashBoxHeight = 0;
    // The program's exit code, returned by the program block (unattended runs set it).
    int ExitCode = 0;

    // Project objects, owned here.
    std::unique_ptr<TQrnConfig> Config;
    std::unique_ptr<TQrnFiles> Files;
    std::unique_ptr<TQrnVideoFiles> VideoFiles;
    // The list the project works with: the video list in a video project, else the file list;
    // nullptr while the project objects are gone.
    IQrnFileList* ActiveList() const;
    // The open project's database.
    TProjectStore Store;
    // The project objects as the publishing steps take them (a missing one is made first).
    TProjectState ProjectState();

    // The single-instance lock handed over by the program block; released at the very end.
    std::unique_ptr<TInstanceLock> InstanceSemaphore;

    // Process-wide services made by FormCreate (and installed with SetLog, SetDrellIni, SetLang).
    TLog* Log() const { return log_.get(); }
    TDrellIni* Settings() const { return settings_.get(); }
    TLanguage* Language() const { return language_.get(); }

    // Secondary windows.
    TfrmSplash* Splash() const { return splash_; }
    TFormProgress* ProgressWindow();
    TFormProgressGif* ProgressGifWindow();
    // The start help, when the program has one (shown at start and by the Quickstart button).
    void SetStartHelpWindow(QWidget* window) { startHelp_ = window; }
    QWidget* StartHelpWindow() const { return startHelp_; }

    // ---- Start-up and shut-down
    void FormCreate();
    // Creates the busy windows (the program block does it after FormCreate).
    void CreateSecondaryWindows();
    void FormShow();
    void FormActivate();
    // Whether the window may close: false when the publisher cancelled the question about
    // changes, or asked to save and the save was refused or failed.
    bool FormCloseQuery();
    void FormClose();
    // Frees the project objects, releases the lock, starts the program again when asked, ends
    // the settings object and the log. Runs once; later calls do nothing.
    void FormDestroy();
    // Closes the main window from the event loop (the normal end sequence follows).
    void TerminateApplication();

    void SetWindowCaption(const std::string& projectName, const std::string& projectFile);
    void TranslateMainWindow();

    // Start-up's fill of the choice lists (generator languages, publication languages, control
    // bar positions, player sizes).
    void FillGeneratorLanguageList();
    void FillChoiceLists();

    // ---- Busy bracket and guard
    // progress: the work whose step, count and Cancel button the busy window shows; nullptr:
    // the animation alone (an open, for instance).
    void BeginBusy(TWorkProgress* progress = nullptr);
    void EndBusy();
    void BeginBusyGif(TWorkProgress* progress = nullptr);
    void EndBusyGif();
    bool IsBusy() const { return busyDepth_ > 0; }
    // Runs a worker (Start, then a wait that keeps the window's events flowing every 40 ms);
    // returns its result code. The caller brackets it with BeginBusy or BeginBusyGif.
    int RunWorker(TWorkerThread& worker);

    // ---- Ribbon state and silent setters
    void UpdateRibbonState(bool projectOpen);
    void CheckStartFileCompatibility();
    static void SetCheckedSilently(QCheckBox* box, bool value);
    static void SetRadioCheckedSilently(QRadioButton* button, bool value);
    // The EXE page's rules of the two radio buttons (their click handlers).
    void RamDiskChosen();
    void TempFolderChosen();

    // ---- Page-show operations
    void ShowBasicPage();
    void ShowDataPage();
    void ShowPdfOptionsPage();
    void ShowExeOptionsPage();
    void ShowFlashOptionsPage();
    void ShowVideoOptionsPage();
    void ShowPowerPointOptionsPage();
    void ShowExcelOptionsPage();
    void ShowPicturesPage();
    void ShowLanguagesPage();
    void ShowPreparePublishPage();
    void ShowHelpPage();
    void ShowGeneratorLanguagePage();
    void ShowIntroPage();
    // The sheet the page area shows.
    QWidget* ActiveSheet() const;

    // ---- Ribbon and window commands
    void RibbonPageChanged(int index);
    void RibbonPageChanging(int fromIndex, int toIndex);
    void OpenRibbonHelp();
    void OpenHelpTopic(const std::string& topic);
    // The address OpenHelpTopic opens.
    std::string HelpTopicAddress(const std::string& topic) const;
    void FileButtonClick();
    void QuickstartClick();
    // Shows the start help (made first when there is none yet) in front of the window.
    void ShowStartHelp();
    // The start help was closed: the Quickstart button shows the setting ShowHelpAtStart again.
    void StartHelpClosed();
    void WebClick();
    void AboutClick();
    void OpenProjectDialog();
    // The pictures page's button state (Add visible while a box is empty, Remove otherwise).
    void RefreshPictureButtons();

    // Fills a recent-project list from the setting LastOpenedFiles, keeping its first item and
    // its last keep - 1 items.
    void FillRecentList(class QListWidget* list, int keep);
    // A list of the window, by name.
    void FillRecentList(std::string_view list, int keep);

    // ---- Pictures page, languages pages, logging menu, update check, start help and log window
    // (YarvMainPictures.cpp, YarvMainLanguages.cpp, YarvMainLogging.cpp)
    void AddSplashPicture();
    void RemoveSplashPicture();
    void AddIconPicture();
    void RemoveIconPicture();
    // Decodes the JPEG file into the splash box and fits it; false (logged, box cleared) when it
    // does not decode.
    bool LoadJpegIntoImage(const std::string& file);
    // Empties the splash box and gives it its designed size again.
    void ClearSplashBox();
    // The boxes' pictures for the save: the splash as BMP at its full size, the icon as the
    // single-image icon file it was accepted as; empty for an empty box.
    TPictureBytes SplashPictureBytes() const;
    TPictureBytes IconPictureBytes() const;
    // Puts stored pictures into the boxes after an open (empty or undecodable bytes: empty box)
    // and refreshes the picture buttons.
    void ShowStoredPictures(const TPictureBytes& splash, const TPictureBytes& icon);
    // The checked publication languages: first = the code of the first checked one, list = the
    // codes of all joined by ";" ("en;us;uk" when none is checked).
    void CollectProjectLanguages(std::string& first, std::string& list) const;
    void LanguagesChecked();
    void DefaultLanguageChosen();
    void GeneratorLanguageChosen();
    void ToggleLogging();
    // The logging button's checked state and picture follow the log.
    void ShowLoggingState();
    void ChooseLogFolder();
    void RunUpdateCheck();
    // The start help and the log window, made once at start-up (CreateSecondaryWindows).
    void CreateStartHelpAndLogWindows();
    QWidget* LogWindow() const { return logWindow_; }

    // ---- Publishing and the per-type option pages (YarvMainPublish.cpp, YarvMainOptionPages.cpp)
    // Whether the work folder holds the player (and the data file unless each file has its own).
    bool IsWorkFolderFilled();
    // The publication folder of a kind, with a trailing "/"; empty without a project or kind.
    std::string PublishFolderOfKind(int kind) const;
    // The Publish CD / EXE / USB buttons: publish once, then show the result page (not for USB).
    void PublishCommand(int kind);
    void ShowPublishResult();
    void PublishTestClick();
    void OpenFolderClick();
    // Outcome of the last PreparePublish and DoPublish (the unattended run's exit code).
    bool LastPrepareSucceeded = false;
    int LastPublishResult = 0;
    // Warning of the last publish run that succeeded with less than asked (empty: none); shown on
    // the result page, logged, and written to standard error in an unattended run.
    std::string LastPublishWarning;
    void ConnectPublishPage();
    void ConnectOptionPages();
    void OwnDataFileMasterClicked();
    // A per-type box was clicked; checked is its new state, which all five boxes take.
    void OwnDataFileBoxClicked(bool checked);
    void SetPdfViewerOptionsEnabled(bool on);
    void SetFlashSizeEnabled(bool on);
    // A permission box of the PowerPoint ("PPTX") or Excel ("XLSX") page changed.
    void OfficePermissionClicked(const std::string& extension);

    // ---- Project and publish commands (entry points; see the class comment)
    virtual bool OpenProject(const TOpenProjectRequest& request);
    // The project file the last OpenProject found held open by another program (a second
    // generator); empty when it failed for another reason or succeeded.
    std::string LastOpenInUseFile;
    // The message of a failed open: the in-use text naming the file when another program holds
    // it, else text 1607.
    void ShowOpenFailure();
    virtual void AfterProjectOpened();
    // Closes the open project (after AskToSaveChanges); false, and the project stays open, when
    // the publisher cancelled or the save did not succeed.
    virtual bool CloseProject();
    // The Save command; sets LastSaveSucceeded.
    virtual void SaveProjectClick();
    // Whether the last Save command stored the project (false: refused, failed or cancelled).
    bool LastSaveSucceeded = false;
    // Whether the publisher changed the project since it was opened or saved.
    virtual bool HasUnsavedChanges();
    // Before the project is closed: asks text 1813 with Save / Don't save / Cancel when
    // HasUnsavedChanges; otherwise, after a prepare or publish, stores the new folder stamp
    // quietly, so nothing is asked of an untouched project. True when the project may be closed:
    // nothing to ask, Don't save, or Save and the save succeeded. Cancel, and a save that was
    // refused or failed, give false: the project stays open as it is.
    bool AskToSaveChanges();
    // Writes the folder stamp into the stored settings (nothing else of them changes).
    void StoreFolderStamp();
    virtual bool FillConfigFromForm();
    virtual void ResetProject();
    virtual void ReadFilesFromFolder();
    virtual void PreparePublish();
    virtual void DoPublish(int kind);
    virtual void PublishPageState();
    virtual void RefreshFileMenu();

    // ---- Projects: life cycle, File frame, settings-to-form mapping, data page
    // The publication name (the tblSetting row "PublicationName"), as the basic page shows it.
    std::string PublicationName;
    // The File menu's frame inside FrameFileMain (made by ConnectProjectCommands).
    class TFrameFile* FileFrame = nullptr;
    // Builds the File frame and connects the project, File menu and data page controls.
    void ConnectProjectCommands();
    // videoProject: the state of the File menu's video box when the command started (closing
    // the menu unchecks it); empty: the box as it is now.
    bool CreateProject(const std::string& path, const std::string& name,
                       std::optional<bool> videoProject = std::nullopt);
    bool CopyProject(const std::string& sourceFile, const std::string& name, const std::string& path,
                     bool asSubProject, std::optional<bool> videoProject = std::nullopt);
    void OpenLastProject();
    // True when the project was stored (and, unless saveOnly, its work folder rebuilt).
    bool PrepareSaveOrPublish(bool saveOnly);
    void CloseProjectDatabase();
    // The File menu's Create and "Copy now!" buttons.
    void CreateButtonClick();
    void CopyButtonClick();
    // A click on an entry of a recent list (the entry's project file).
    void RecentEntryClick(const std::string& path);
    std::string GetProjectName() const;
    std::string GetProjectFolder() const;
    std::string GetWorkFolder() const;
    std::string GetPublishFolder() const;
    std::string GetPublicationName() const;
    // The folder stamp of the project folder (MD5 of its files' sizes and ages, 32 hex digits).
    std::string ProjectFolderStamp() const;
    // Settings record -> controls (every bound control starts from one defined state first).
    // The binding table (YarvMainBinding.h) does the bound controls; the choice lists follow.
    void FillFormFromConfig();
    void ResetBoundControls();
    void FillChoicesFromConfig();
    // Data page commands.
    // Whether the base folder can be read; the folder offered to a new project is made when it
    // is missing. Otherwise the message names the folder and why, and false.
    bool BaseFolderReadable(const std::string& folder);
    void SelectBaseFolder();
    void RefreshSelectedFiles();
    void SetSelectedAsStart();
    void DeleteSelectedFiles();
    void UpdateFileButtons();

protected:
    // The window's event pump for waits (40 ms steps).
    static void PumpEvents();

private:
    // Shows the page-area sheet of that name.
    void ActivateSheet(std::string_view sheet);
    // The ribbon state brought up to date, then the sheet shown: all a plain page command does.
    void ShowSheetPage(std::string_view sheet);
    void RunCommandLine();
    // The unattended run ("-re"): the engine's publishing job; sets ExitCode.
    void RunUnattended(const struct TGeneratorCommandLine& commandLine);
    void LogStartupFacts();
    void RegisterProjectFileType();
    void CheckPlayerProgram();

    TFormYarvMain& view_;
    TGeneratorEnvironment environment_;
    std::unique_ptr<TLog> log_;
    std::unique_ptr<TDrellIni> settings_;
    std::unique_ptr<TLanguage> language_;
    QPointer<TfrmSplash> splash_;
    std::unique_ptr<TFormProgress> progress_;
    std::unique_ptr<TFormProgressGif> progressGif_;
    QPointer<QWidget> startHelp_;
    // The log window (TFormZyLog), owned by the main window.
    QPointer<QWidget> logWindow_;
    int busyDepth_ = 0;
    bool destroyed_ = false;
};

// Brackets a project operation: BeginBusy now, EndBusy when the scope ends, whatever happens.
class TBusyScope {
public:
    enum class TKind { Progress, Publish };
    explicit TBusyScope(TYarvMainController& controller, TKind kind = TKind::Progress,
                        TWorkProgress* progress = nullptr);
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TYarvMainController& controller_;
    TKind kind_;
};

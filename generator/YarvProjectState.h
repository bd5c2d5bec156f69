#pragma once
// TYarvProjectState: the state the presenters of the generator's main window share: the window's
// flags (a project is open, the window closes, the settings changed, ...), the outcome of the
// last commands, and the project objects (settings record, file lists, database and table).
// The window's controller owns it; the presenters read and change it, the tests look into it.

#include <memory>
#include <string>

#include "engine/ThreadCopyDeployFiles.h"
#include "engine/acrdbUtils.h"

class IQrnFileList;
class TQrnConfig;
class TQrnFiles;
class TQrnVideoFiles;
struct TProjectState;

// Publish kinds (PublishKind): none, or kPublishKindCD, kPublishKindEXE, kPublishKindUSB of the
// publish thread.
constexpr int kPublishKindNone = 0;

class TYarvProjectState {
public:
    // The project objects exist from the start, so every command can run on a fresh window.
    TYarvProjectState();
    ~TYarvProjectState();
    TYarvProjectState(const TYarvProjectState&) = delete;
    TYarvProjectState& operator=(const TYarvProjectState&) = delete;

    // ---- The window
    bool ProjectOpen = false;
    bool Closing = false;
    bool Activated = false;
    bool WindowShown = false;
    bool RestartAfterClose = false;
    bool WindowReady = false;        // last step of FormCreate; the ribbon handlers wait for it
    bool ProjectJustOpened = false;
    bool CreateFailed = false;       // FormCreate failed: the program ends after the window goes
    // Open busy brackets (YarvBusy.h): while one is open, commands and close requests are refused.
    int BusyDepth = 0;
    bool IsBusy() const { return BusyDepth > 0; }
    // The command line asks for an unattended run ("-re"): no question is asked.
    bool UnattendedRun = false;
    // The program's exit code, returned by the program block (unattended runs set it).
    int ExitCode = 0;

    // ---- The generator
    int VersionMajor = 0;
    int VersionMinor = 0;
    std::string VersionText;         // major.minor.release.build
    std::string FileDateText;
    std::string HelpVersionText;     // major.minor
    std::string HelpLanguageNumber = "2000";

    // ---- The open project
    std::string ProjectFile;
    bool NewProject = false;
    bool SettingsChanged = false;
    bool WorkFolderOutdated = false;
    bool PreparedSinceSave = false;
    // A command changed the project in a way the settings record does not show yet.
    bool PendingFormChange = false;
    int PublishKind = kPublishKindNone;
    // The publication name (the tblSetting row "PublicationName"), as the basic page shows it.
    std::string PublicationName;
    // The single-image icon file the icon box shows (kept while the box holds its picture).
    TPictureBytes IconFile;

    // ---- Outcome of the last commands
    // The project file the last OpenProject found held open by another program (a second
    // generator); empty when it failed for another reason or succeeded.
    std::string LastOpenInUseFile;
    // The file the last OpenProject could not open and why ("\"/p/Show.qrn\": the file cannot be
    // written: Read-only file system"); empty when it opened.
    std::string LastOpenFailure;
    // Whether the last Save command stored the project (false: refused, failed or cancelled).
    bool LastSaveSucceeded = false;
    // Outcome of the last PreparePublish and DoPublish (the unattended run's exit code).
    bool LastPrepareSucceeded = false;
    int LastPublishResult = 0;
    // Warning of the last publish run that succeeded with less than asked (empty: none); shown on
    // the result page, logged, and written to standard error in an unattended run.
    std::string LastPublishWarning;

    // ---- Project objects
    std::unique_ptr<TQrnConfig> Config;
    std::unique_ptr<TQrnFiles> Files;
    std::unique_ptr<TQrnVideoFiles> VideoFiles;
    // The open project's database.
    TProjectStore Store;
    // The list the project works with: the video list in a video project, else the file list;
    // nullptr while the project objects are gone.
    IQrnFileList* ActiveList() const;
    // The project objects as the publishing steps take them (a missing one is made first).
    TProjectState ProjectObjects();
    // A fresh settings record with its defaults, and a fresh video list (the file list stays: the
    // open rebuilds it).
    void ResetProjectObjects();
    // Frees the database, the table and the project objects.
    void FreeProjectObjects();

    // ---- Folders and names of the open project
    std::string GetProjectName() const;
    std::string GetProjectFolder() const;
    std::string GetWorkFolder() const;
    std::string GetPublishFolder() const;
    std::string GetPublicationName() const;
    // Whether the work folder holds the player, and the data file unless each file has its own
    // (ownDataFiles).
    bool WorkFolderFilled(bool ownDataFiles) const;
    // The publication folder of a kind, with a trailing "/"; empty without a project or kind.
    std::string PublishFolderOfKind(int kind) const;
    // The folder stamp of the project folder (MD5 of its files' sizes and ages, 32 hex digits).
    std::string ProjectFolderStamp() const;
};

#pragma once
// The publishing job: open a project, read its base folder, prepare it (save and deploy the work
// folder) and publish it as CD, USB or one program, in that order, without any window. The
// unattended command line, the benchmark and the end-to-end tests run it; the generator window
// runs the same steps one by one on the project it holds open (LoadProject, StartFilesReady,
// ClearEarlierPublications, SaveAndDeployProject, PublishOneKind below).
//
// One request with named fields goes in; the result code, the codes of the save and publish
// steps and a list of problems (which file, which step, why) come out. Questions that the window
// would ask get the answers of the request. Progress goes to a callback; a cancel flag is looked
// at between the steps (a step that runs is finished first).
//
// The job opens the project in a store of its own under the process's one project database name
// (kDbNameProject, ProjectStore.h): nothing else may hold a project open under it while the job
// runs. It leaves the store closed. From the open to the end the job holds the project's lock
// (ZyProjectLock.h), and from the end of the prepare to the end of the publications the database
// as well: no other run (a second job, a generator window) opens the project in between. Every
// open, prepare and publish first removes what killed runs of the project left behind
// (RemoveLeftoversOfEndedRuns).

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "engine/ResultCodes.h"
#include "engine/ThreadBase.h"
#include "engine/ProjectStore.h"
#include "platform/ZyTypes.h"

class TQrnConfig;
class TWorkProgress;
class TQrnFiles;
class TQrnVideoFiles;

// Result codes of the job; the unattended command line ends with them.
constexpr int kJobOk = 0;
constexpr int kJobOpenFailed = 2;      // the project could not be opened
constexpr int kJobPrepareFailed = 3;   // reading the folder or the prepare failed; nothing published
constexpr int kJobPublishFailed = 4;   // a publication failed (1201 to 1204)
constexpr int kJobCancelled = 5;       // the cancel flag was set

enum class TPublishJobStep { Open, ReadFolder, Prepare, Publish };
// "open", "read folder", "prepare", "publish".
const char* PublishJobStepName(TPublishJobStep step);

// One thing that went wrong: the step, the file it concerns (project file, base-folder file or
// publication folder) and why.
struct TPublishProblem {
    TPublishJobStep Step = TPublishJobStep::Open;
    std::string File;
    std::string Why;
    // False for a problem the run goes on with (a base-folder file that cannot be read is left out).
    bool Fatal = true;
    // Why in the window's language: a text of the generator's table with its values; none shown
    // (TextId 0) where the window has no text for it and shows Why.
    TResultMessage Message;
};
// "read folder: \"/p/base/deck.pptx\": not an Office package (damaged)".
std::string PublishProblemText(const TPublishProblem& problem);

// The answers to the questions the window asks on the way.
struct TPublishJobAnswers {
    // The base folder holds more than 250 MB: go on (the window asks with text 1229).
    bool ContinueWithLargeFolder = true;
    // A single PDF document with one data file per published file: keep the one data file per
    // file (the window asks with text 1920 whether to turn it off).
    bool KeepOwnDataFileForSinglePdf = true;
};

struct TPublishRequest {
    std::string ProjectFile;            // made absolute against the current folder
    std::vector<int> Kinds;             // kPublishKindCD/EXE/USB in this order; none: prepare only
    bool ReadFolder = true;             // read the base folder again before the prepare
    bool ZipOutput = false;             // a ZIP archive of the work folder
    TPublishJobAnswers Answers;
    // The opening generator's version: a project of a newer major version is refused; 0: no check.
    int GeneratorMajorVersion = 0;
    int GeneratorMinorVersion = 0;
    // The language code a project without publication languages gets (empty: none given).
    std::string LanguageCode;
    // Told at the start of each step, and for each publication kind.
    std::function<void(TPublishJobStep step, const std::string& what)> Progress;
    // Set from another thread (or from Progress) to stop before the next step.
    const std::atomic<bool>* Cancel = nullptr;
    // Runs while a worker thread works (the window's event pump); empty: blocks.
    TWaitEventPump Pump;
};

struct TPublishJobResult {
    int Code = kJobOk;
    std::string ProjectFile;            // the absolute path that was used
    std::string PublicationName;
    int SaveCode = 0;                   // SaveProject's code (ResultCodes.h)
    std::string SaveCause;              // what the system said when the save failed, with the path
    std::vector<std::pair<int, int>> PublishCodes;  // (kind, code) for each publication made
    std::vector<TPublishProblem> Problems;
    // The project could not be opened because another program holds it open.
    bool ProjectInUse = false;
    bool Succeeded() const { return Code == kJobOk; }
};

TPublishJobResult RunPublishJob(const TPublishRequest& request);

// The settings a project gets when it is opened, as the window opens it: a video key, the PDF
// passwords and the dates when missing (dates from the project file's age), the publication
// languages when none are set; a new project also gets a new video key, a new or copied project
// today's dates, a copy a new extraction folder.
struct TOpenDefaults {
    bool IsNew = false;
    bool IsCopied = false;
    std::string LanguageCode;           // for a project without publication languages
};
void ApplyOpenDefaults(TQrnConfig& config, const std::string& projectFile, const TOpenDefaults& defaults);

// ---------------------------------------------------------------------------------------------
// The steps of the job, one by one, for a caller that holds the project open itself (the
// generator window). The job runs them in the order open, read folder, prepare (start files,
// clear the way, save and deploy), publish each kind.

// The open project a step works on: the caller's settings, file lists and store.
struct TProjectState {
    TQrnConfig& Config;
    TQrnFiles& Files;
    TQrnVideoFiles& VideoFiles;
    TProjectStore& Store;
};

struct TLoadProjectRequest {
    std::string File;    // absolute
    std::string Name;    // the project's name; empty: the file name without extension
    bool IsNew = false;  // just created: its settings may be empty
    bool IsCopied = false;
    bool LogSettings = false;
    // The opening generator's version: a project of a newer major version is refused; 0: no check.
    int GeneratorMajorVersion = 0;
    int GeneratorMinorVersion = 0;
    std::string LanguageCode;  // for a project without publication languages
    // Runs after the defaults are set and before the lists are read.
    std::function<void(TQrnConfig&)> BeforeReadingLists;
    TWaitEventPump Pump;
};

enum class TLoadProjectOutcome { Loaded, CannotOpen, NewerVersion };

struct TLoadProjectResult {
    TLoadProjectOutcome Outcome = TLoadProjectOutcome::CannotOpen;
    // A new or copied project takes its name; any other the stored name when it is a valid file
    // name, else its name.
    std::string PublicationName;
    bool StoredNameInvalid = false;  // a stored publication name was refused
    std::string Why;                 // why it was refused, when it was
    // Refused because another program (a second generator) holds the project file open.
    bool InUse = false;
};

// Opens the project exclusively in the store (whatever it held is closed first), checks the
// generator version, sets the open defaults (ApplyOpenDefaults), finds the publication name and
// reads the file lists. The store stays open on success and is closed otherwise; lists that
// cannot be read (ReadProjectLists) make the open fail as CannotOpen.
TLoadProjectResult LoadProject(const TLoadProjectRequest& request, const TProjectState& project);

// Whether the start file is set and, in a video project, every video is there; missing gets the
// videos that are not (empty when it is the start file that is missing).
bool StartFilesReady(const TQrnConfig& config, TQrnFiles& files, TQrnVideoFiles& videoFiles, TStrings& missing);

struct TClearPublicationsResult {
    std::string InUseFile;   // a data file a reader holds open: nothing was removed
    std::string NotRemoved;  // an earlier publication that could not be removed
    bool Cleared() const { return InUseFile.empty() && NotRemoved.empty(); }
};
// The data file a reader holds open for writing in the work folder or a publication (staging
// folders included); empty when there is none. A prepare does not start while there is one.
std::string FindProjectDataFileInUse(const std::string& projectFile);
// Clears the way for the new publications once a prepare has rebuilt the work folder: stops when
// a reader holds a data file open for writing in the work folder or a publication, else removes
// the earlier publications and what a killed publish left behind. A prepare that fails or is
// cancelled leaves the earlier publications as they are.
TClearPublicationsResult ClearEarlierPublications(const std::string& projectFile);

struct TSaveStepRequest {
    std::string ProjectFile;
    std::string PublicationName;  // stored into the project as well
    bool SaveOnly = false;        // store only; the work folder stays untouched
    bool ZipOutput = false;
    TPictureBytes IconPicture;
    TPictureBytes SplashPicture;
    TWaitEventPump Pump;
    // The steps and files, and the cancel flag: a cancel before the files are stored leaves the
    // project file as it was, settings included (kSaveCancelled); one after gives up the work
    // folder (kDeployCancelled). Not owned; empty: none.
    TWorkProgress* Progress = nullptr;
};

struct TFailedFile {
    std::string Filename;  // as the data list keeps it
    std::string FullPath;
    std::string Why;
};

struct TSaveStepResult {
    int Code = 0;  // SaveProject's code (ResultCodes.h)
    // The base-folder files that could not be stored (not in a video project).
    std::vector<TFailedFile> FailedFiles;
    // The files that failed, or the player that could not be copied, each with why.
    std::vector<TPublishProblem> Problems;
    // The code's meaning with what the system said, when no problem above tells it already.
    std::string General;
    // What the system said when the step failed (disk full, no permission ...), with its path.
    std::string Cause;
    // The road the save took: one data file per published file (SaveSplitsData).
    bool SplitData = false;
};
// Stores the project and, unless SaveOnly, rebuilds its work folder (SaveProject). A failure
// removes the work folder unless a reader holds a data file in it. The store is closed
// afterwards (see SaveProject).
TSaveStepResult SaveAndDeployProject(const TSaveStepRequest& request, const TProjectState& project);

struct TPublishKindRequest {
    std::string ProjectFile;
    std::string PublicationName;
    int Kind = 0;  // kPublishKindCD, kPublishKindEXE or kPublishKindUSB
    TWaitEventPump Pump;
    // Files copied or packed, and the cancel flag (kPublishCancelled: nothing of the publication
    // is left, an earlier one stays). Not owned; empty: none.
    TWorkProgress* Progress = nullptr;
};

struct TPublishKindResult {
    int Code = 0;  // the copy thread's code (ResultCodes.h)
    std::string TargetFolder;
    std::string InUseFile;        // with kPublishDataFileInUse: the data file a reader holds
    bool IconNotApplied = false;  // the program could not take the custom icon
    std::string Cause;            // a failure's cause as the system gave it, with its path (may be empty)
};
// Publishes the work folder as one kind; the custom icon comes from the project's store (opened
// read-only for the moment when it is closed). A failed publication is removed
// unless a reader holds a data file in it.
TPublishKindResult PublishOneKind(const TPublishKindRequest& request, const TProjectState& project);

// Why the project file cannot be opened as a project: "the file does not exist", "the file is
// empty, not a project", "the file is in use: another program holds it open", "not a project
// file", "a published data file, not a project", "wrong key or damaged" and the like. Looks at
// the file only; the database must not be open in this process.
std::string WhyProjectCannotBeOpened(const std::string& projectFile);
// Whether another program (another generator) holds the project file open.
bool IsProjectFileInUse(const std::string& projectFile);

// Why a base-folder file could not be stored: the file is gone or unreadable, larger than the
// project database takes, a PDF document or Office package that is damaged, or the general
// reason. Why in English (log, standard error), Message for the window.
struct TStoreFailure {
    std::string Why;
    TResultMessage Message;
};
TStoreFailure FileStoreFailure(const std::string& path, bool securedPdf);

#pragma once
// The publishing job: open a project, read its base folder, prepare it (save and deploy the work
// folder) and publish it as CD, USB or one program, in that order, without any window. The
// unattended command line, the benchmark and the end-to-end tests run it; the window takes the
// defaults of a freshly opened project from it (ApplyOpenDefaults).
//
// One request with named fields goes in; the result code, the codes of the save and publish
// steps and a list of problems (which file, which step, why) come out. Questions that the window
// would ask get the answers of the request. Progress goes to a callback; a cancel flag is looked
// at between the steps (a step that runs is finished first).
//
// The job uses the process's one project database ("drellqrndb", acrdbUtils.h): nothing else may
// hold it open while the job runs. It leaves the database closed.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "ThreadBase.h"

class TQrnConfig;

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
    std::vector<std::pair<int, int>> PublishCodes;  // (kind, code) for each publication made
    std::vector<TPublishProblem> Problems;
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

// Why the project file cannot be opened as a project: "the file does not exist", "the file is
// empty, not a project", "not a project file", "a published data file, not a project", "wrong key
// or damaged" and the like. Looks at the file only; the database must not be open.
std::string WhyProjectCannotBeOpened(const std::string& projectFile);

// Why a base-folder file could not be stored: the file is gone or unreadable, a PDF document or
// Office package that is damaged, or the general reason.
std::string WhyFileCannotBeStored(const std::string& path, bool securedPdf);

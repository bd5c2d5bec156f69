/*
 * Publishes a project from start to end without asking anyone, and holds the single steps for
 * callers that run them one by one. TJobRun carries the state of a run: the project lock, the
 * settings, the file lists and the store, which the steps share through TProjectState. The path
 * goes from opening over an optional read of the base folder to preparing the work folder and
 * making each publication; a step that returns false has recorded its problem and the result code.
 * Preparing closes the database, so it is opened again before publishing. The functions at the end
 * put failures into words.
 */
#include "engine/PublishJob.h"

#include <qpdf/QPDF.hh>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "engine/DataFilesInUse.h"
#include "platform/DbEngine.h"
#include "engine/ProjectFolders.h"
#include "engine/ResultCodes.h"
#include "engine/SelfExtractingExe.h"
#include "engine/ThreadCopyDeployFiles.h"
#include "engine/ThreadOpenProject.h"
#include "engine/ThreadSaveProject.h"
#include "engine/WorkProgress.h"
#include "shared/core/ZyDateTime.h"
#include "shared/core/ZyLog.h"
#include "platform/FileOutput.h"
#include "platform/ZyFileSystem.h"
#include "platform/ZyProjectLock.h"
#include "platform/ZyTempFolder.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "engine/acrdbUtils.h"
#include "engine/ProjectNames.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"

namespace fs = std::filesystem;

namespace {

// More than this in the base folder makes the window ask before reading it (text 1229).
constexpr long long kLargeFolderBytes = 262144000LL;

// The generator's text for a player that cannot be copied into the work folder ($1: " - " and
// what the system said, or nothing).
constexpr int kStoreFailureTextPlayer = 622;
// Room a stored row needs beside the file's bytes (its name and the record's header).
constexpr std::int64_t kStoreRowReserve = 4096;

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Without program settings the flag counts as off.
bool DebugSetting() {
    if (TDrellIni* ini = GetDrellIni()) return ini->Dbg->GetBoolean();
    return false;
}

// A file shorter than count gives a shorter text, and one that cannot be opened gives an empty
// one, because gcount is what was really read. The callers compare with a text of full length, so
// both cases simply do not match.
std::string FirstBytes(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Tests by opening the file, so the answer is what the system grants this process now.
bool CanRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in.is_open() && in.good();
}

// The state of one run; closes the project database whatever happens.
class TJobRun {
public:
    // Both objects are kept by reference and have to outlive the run: the request is read and the
    // result filled during all steps.
    TJobRun(const TPublishRequest& request, TPublishJobResult& result) : request_(request), result_(result) {}
    ~TJobRun() { store_.Close(); }
    TJobRun(const TJobRun&) = delete;
    TJobRun& operator=(const TJobRun&) = delete;

    // A cancel is asked for between the steps here; within the save and the publish it arrives
    // through their progress object. Returning early needs no further report, because the step
    // that stopped has already filled the result.
    void Run() {
        // Made absolute first, since the work folder and the publication folders are derived from
        // this path later.
        file_ = AbsoluteProjectPath(request_.ProjectFile);
        result_.ProjectFile = file_;
        if (!Open() || Cancelled(TPublishJobStep::ReadFolder)) return;
        if (request_.ReadFolder && !ReadFolder()) return;
        if (Cancelled(TPublishJobStep::Prepare) || !Prepare()) return;
        if (!HoldOpenForPublishing()) return;
        Publish();
    }

    TPublishJobStep Step() const { return step_; }
    const std::string& File() const { return file_; }

private:
    // The step is stored before the callback runs, so an exception from the callback or from the
    // work after it is booked to the right step.
    void Progress(TPublishJobStep step, const std::string& what) {
        step_ = step;
        GetLog().Debug(std::string("Publishing job: ") + PublishJobStepName(step) + " " + Quote(what));
        if (request_.Progress) request_.Progress(step, what);
    }

    // Records a problem without touching the result code. Called with fatal set to false it
    // reports something left out while the run goes on.
    void Problem(TPublishJobStep step, const std::string& file, const std::string& why, bool fatal = true) {
        Problem({step, file, why, fatal, {}});
    }
    void Problem(const TPublishProblem& problem) {
        GetLog().Warn("Publishing job: " + PublishProblemText(problem));
        result_.Problems.push_back(problem);
    }

    // Returns false so that a step can end with "return Fail(...)". The first code stays: when two
    // of three publications fail, the result holds two problems and one code.
    bool Fail(int code, TPublishJobStep step, const std::string& file, const std::string& why) {
        Problem(step, file, why);
        if (result_.Code == kJobOk) result_.Code = code;
        return false;
    }

    // Unlike Fail this replaces a code set earlier: a cancel after a failed publication ends as
    // cancelled, with the earlier problem still in the list. A request without a cancel flag
    // cannot be cancelled.
    bool Cancelled(TPublishJobStep step) {
        if (request_.Cancel == nullptr || !request_.Cancel->load()) return false;
        Problem(step, file_, "cancelled");
        result_.Code = kJobCancelled;
        return true;
    }

    bool Open() {
        Progress(TPublishJobStep::Open, file_);
        config_.SetDefaults();
        if (TrimText(file_).empty()) return Fail(kJobOpenFailed, TPublishJobStep::Open, file_, "no project file given");
        // The project stays this run's from here to the end: no other run opens it while the
        // database itself is closed between the steps (and removes what this one is making).
        if (FileExists(file_)) {
            // A file that does not exist takes no lock; LoadProject then finds it missing and
            // gives the reason.
            std::string why;
            lock_ = TProjectLock::TryTake(file_, why);
            if (!lock_) return Fail(kJobOpenFailed, TPublishJobStep::Open, file_, why);
        }
        TLoadProjectRequest load;
        load.File = file_;
        load.LogSettings = DebugSetting();
        load.GeneratorMajorVersion = request_.GeneratorMajorVersion;
        load.GeneratorMinorVersion = request_.GeneratorMinorVersion;
        load.LanguageCode = request_.LanguageCode;
        load.Pump = request_.Pump;
        const TLoadProjectResult loaded = LoadProject(load, project_);
        if (loaded.Outcome != TLoadProjectOutcome::Loaded) {
            result_.ProjectInUse = loaded.InUse;
            return Fail(kJobOpenFailed, TPublishJobStep::Open, file_, loaded.Why);
        }
        // Prepare and publish build the names of the program and the data file from this.
        publication_ = loaded.PublicationName;
        result_.PublicationName = publication_;
        return true;
    }

    bool ReadFolder() {
        const std::string base = config_.BasePath;
        Progress(TPublishJobStep::ReadFolder, base);
        // Checked before the read, so that a folder that cannot be reached stops the run instead
        // of being taken for one without files.
        const TBaseFolderCheck check = CheckBaseFolder(base);
        if (!check.Readable()) {
            return Fail(kJobPrepareFailed, TPublishJobStep::ReadFolder, base,
                        "the base folder cannot be read: " + BaseFolderProblemText(check));
        }
        const std::string projectName = GetProjectNameFromPath(file_);
        // A video project keeps its own list. The size question and the data file settings further
        // down do not apply to it.
        if (config_.IsVideoProject) {
            videoFiles_.ReadFolder(base, true, projectName, file_);
            for (const std::string& path : videoFiles_.UnsupportedPaths)
                Problem(TPublishJobStep::ReadFolder, path, "not a video the player can show; left out", false);
            return true;
        }
        // The limit is 250 x 1024 x 1024 = 262144000 bytes, and a folder of just that size still
        // passes. The answer given with the request stands in for the question the window would
        // ask.
        if (FolderSize(base, true) > kLargeFolderBytes) {
            GetLog().Info(std::string("The base folder holds more than 250 MB; answered ") +
                          (request_.Answers.ContinueWithLargeFolder ? "go on" : "stop"));
            if (!request_.Answers.ContinueWithLargeFolder) {
                return Fail(kJobPrepareFailed, TPublishJobStep::ReadFolder, base,
                            "the base folder holds more than 250 MB and the request says not to go on");
            }
        }
        // Counted before the read: 0 means the project held no files until now, so this is its
        // first import.
        const int before = files_.Count();
        files_.ReadFolder(base, true, projectName, file_);
        for (const TImportProblemEntry& entry : files_.ImportProblems)
            Problem(TPublishJobStep::ReadFolder, entry.Path, ImportProblemText(entry) + "; left out", false);
        // A project that consists of one PDF is switched to a shared data file, unless the answers
        // say to keep the separate one.
        if (files_.IsSinglePdf() && config_.EveryFileInItsOwnQrf && !request_.Answers.KeepOwnDataFileForSinglePdf) {
            config_.EveryFileInItsOwnQrf = false;
        }
        // The extension is compared in upper case, so intro.swf and INTRO.SWF count alike. Later
        // runs find files in the list already and leave the setting as it is.
        if (before == 0 && UpperCaseText(ExtractFileExtNoDot(files_.GetStartFileName())) == "SWF") {
            GetLog().Debug("new import of .swf project -> set EveryFileInItsOwnQrf to false!");
            config_.EveryFileInItsOwnQrf = false;
        }
        return true;
    }

    bool Prepare() {
        const std::string work = WorkFolderOf(file_);
        Progress(TPublishJobStep::Prepare, work);
        TStrings missing;
        if (!StartFilesReady(config_, files_, videoFiles_, missing)) {
            // With nothing in the list it is the start file that is not set; otherwise each
            // missing video becomes a problem of its own.
            if (missing.empty()) {
                return Fail(kJobPrepareFailed, TPublishJobStep::Prepare, file_,
                            config_.IsVideoProject ? "no start video is set" : "no start file is set");
            }
            for (const std::string& path : missing)
                Problem(TPublishJobStep::Prepare, path, "the video file is missing");
            // Problem leaves the code alone, so it has to be set here.
            result_.Code = kJobPrepareFailed;
            return false;
        }
        // Asked before the save writes anything, so a reader that has a data file open stops the
        // run while the project and its folders are still unchanged.
        const std::string inUse = FindProjectDataFileInUse(file_);
        if (!inUse.empty())
            return Fail(kJobPrepareFailed, TPublishJobStep::Prepare, inUse,
                        "the data file is open in a reader; close it and publish again");
        // The stored pictures go back in as they are (an empty one would remove its row).
        TSaveStepRequest save;
        store_.Image(kSplashImageRow).Read(save.SplashPicture, TPictureForm::Bitmap);
        if (config_.UseCustomIcon) store_.Image(kIconImageRow).Read(save.IconPicture, TPictureForm::Icon);
        save.ProjectFile = file_;
        save.PublicationName = publication_;
        save.ZipOutput = request_.ZipOutput;
        save.Pump = request_.Pump;
        // The save holds only a pointer to this object, so it has to stay in scope until the call
        // returns. Tying it to the request's flag lets a cancel take effect in the middle of the
        // save.
        TWorkProgress progress;
        progress.AlsoCancelledBy(request_.Cancel);
        save.Progress = &progress;
        const TSaveStepResult saved = SaveAndDeployProject(save, project_);
        result_.SaveCode = saved.Code;
        result_.SaveCause = saved.Cause;
        // The two codes tell in which phase the cancel came, storing the files or filling the work
        // folder. For the job both mean cancelled.
        if (saved.Code == kSaveCancelled || saved.Code == kDeployCancelled) {
            Problem(TPublishJobStep::Prepare, file_, "cancelled");
            result_.Code = kJobCancelled;
            return false;
        }
        if (saved.Code != kSaveOk) {
            // Each problem is copied so that it can be marked fatal here without changing the
            // save's own result.
            for (TPublishProblem problem : saved.Problems) {
                problem.Fatal = true;
                Problem(problem);
            }
            if (!saved.General.empty()) Problem(TPublishJobStep::Prepare, file_, saved.General);
            result_.Code = kJobPrepareFailed;
            return false;
        }
        // With split data there is no single .qrf to expect, so only the program is required then.
        // The names are joined without a separator, which relies on the work folder path ending in
        // one.
        if (!request_.ZipOutput) {
            if (!FileExists(work + publication_ + ".exe") ||
                (!saved.SplitData && !FileExists(work + publication_ + ".qrf"))) {
                return Fail(kJobPrepareFailed, TPublishJobStep::Prepare, work, "the work folder is not complete");
            }
        }
        // The new work folder is complete: the earlier publications no longer fit it.
        const TClearPublicationsResult cleared = ClearEarlierPublications(file_);
        // A data file in use means that nothing was removed at all, so it is reported ahead of a
        // folder that could not be removed.
        if (!cleared.InUseFile.empty())
            return Fail(kJobPrepareFailed, TPublishJobStep::Prepare, cleared.InUseFile,
                        "the data file is open in a reader; close it and publish again");
        if (!cleared.NotRemoved.empty())
            return Fail(kJobPrepareFailed, TPublishJobStep::Prepare, cleared.NotRemoved,
                        "the earlier publication cannot be removed");
        return true;
    }

    // The prepare closed the project database; it is held open again (exclusively) until the
    // publications are made, beside the run's own lock.
    bool HoldOpenForPublishing() {
        // Without kinds the run ends with the prepared work folder and the database stays closed.
        if (request_.Kinds.empty()) return true;
        if (store_.Open(file_, TDbOpenMode::Exclusive)) return true;
        return Fail(kJobPublishFailed, TPublishJobStep::Publish, file_,
                    "the project cannot be opened again for publishing (in use by another program?)");
    }

    void Publish() {
        // A kind that fails does not stop the ones after it; only a cancel ends the loop early.
        for (const int kind : request_.Kinds) {
            if (Cancelled(TPublishJobStep::Publish)) return;
            const std::string target = PublishFolderOf(file_, kind);
            // An empty folder is the sign for a kind the program does not know. It fails on its
            // own and gets no entry in PublishCodes.
            if (target.empty()) {
                Fail(kJobPublishFailed, TPublishJobStep::Publish, file_, "unknown publication kind " + std::to_string(kind));
                continue;
            }
            Progress(TPublishJobStep::Publish, target);
            TPublishKindRequest publish;
            publish.ProjectFile = file_;
            publish.PublicationName = publication_;
            publish.Kind = kind;
            publish.Pump = request_.Pump;
            TWorkProgress progress;
            progress.AlsoCancelledBy(request_.Cancel);
            publish.Progress = &progress;
            const TPublishKindResult published = PublishOneKind(publish, project_);
            // Recorded before the code is judged, so failed and cancelled kinds are listed too.
            result_.PublishCodes.emplace_back(kind, published.Code);
            if (published.Code == kPublishCancelled) {
                Problem(TPublishJobStep::Publish, target, "cancelled");
                result_.Code = kJobCancelled;
                return;
            }
            // Tested before the general failure, so that the problem names the data file the user
            // has to close and not just the target folder.
            if (published.Code == kPublishDataFileInUse) {
                // Nothing of the publication is touched while a reader holds its data file.
                Fail(kJobPublishFailed, TPublishJobStep::Publish, published.InUseFile,
                     "the data file is open in a reader; close it and publish again");
            } else if (IsPublishFailure(published.Code)) {
                Fail(kJobPublishFailed, TPublishJobStep::Publish, target,
                     PublishResultMeaning(published.Code) + " (code " + std::to_string(published.Code) + ")" +
                         (published.Cause.empty() ? std::string() : " - " + published.Cause));
            } else if (published.IconNotApplied) {
                // Not fatal: the publication was made, and the result code is left as it is.
                Problem(TPublishJobStep::Publish, target,
                        "published without the custom icon: the program could not take it (a Linux program "
                        "carries no icon); the data file keeps the icon",
                        false);
            }
        }
    }

    const TPublishRequest& request_;
    TPublishJobResult& result_;
    // The step last reported. RunPublishJob picks the result code from it when an exception ends
    // the run.
    TPublishJobStep step_ = TPublishJobStep::Open;
    std::string file_;
    std::string publication_;
    TQrnConfig config_;
    // The folder read fills this list, or videoFiles_ when the project is a video project.
    TQrnFiles files_;
    TQrnVideoFiles videoFiles_;
    // Let go of after the store is closed (~TJobRun): dropping its descriptor while a connection
    // is open would drop the connection's own locks.
    std::unique_ptr<TProjectLock> lock_;
    // Members are destroyed in reverse order, so the store has to stay declared below lock_ to go
    // before it.
    TProjectStore store_;
    // Bound to the four members named here, so it has to be declared after them. The step
    // functions change the run's own settings, lists and store through it.
    TProjectState project_{config_, files_, videoFiles_, store_};
};

}  // namespace

// The switch has no default, so a compiler can point out a step added without a name. The return
// behind it covers a value outside the enumeration.
const char* PublishJobStepName(TPublishJobStep step) {
    switch (step) {
        case TPublishJobStep::Open: return "open";
        case TPublishJobStep::ReadFolder: return "read folder";
        case TPublishJobStep::Prepare: return "prepare";
        case TPublishJobStep::Publish: return "publish";
    }
    return "?";
}

// A prepare problem with the file a.pdf reads: prepare: "a.pdf": the file is gone. Without a file
// the middle part drops out.
std::string PublishProblemText(const TPublishProblem& problem) {
    std::string text = PublishJobStepName(problem.Step);
    text += ": ";
    if (!problem.File.empty()) text += Quote(problem.File) + ": ";
    return text + problem.Why;
}

// The run is created outside the try block, so the handler can still ask it for the step and the
// file. Its lock and connection go when the function returns.
TPublishJobResult RunPublishJob(const TPublishRequest& request) {
    TPublishJobResult result;
    TJobRun run(request, result);
    try {
        run.Run();
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Publishing job failed. ", e);
        result.Problems.push_back({run.Step(), run.File(), std::string("unexpected error: ") + e.what(), true, {}});
        // A code a step has already set stays. Otherwise the step decides, and reading the folder
        // counts as part of preparing.
        if (result.Code == kJobOk) {
            result.Code = run.Step() == TPublishJobStep::Open      ? kJobOpenFailed
                          : run.Step() == TPublishJobStep::Publish ? kJobPublishFailed
                                                                   : kJobPrepareFailed;
        }
    }
    return result;
}

// Completes the record in memory only; the values reach the project file with the next save. Apart
// from the new and copied cases, a value that is already set stays.
void ApplyOpenDefaults(TQrnConfig& config, const std::string& projectFile, const TOpenDefaults& defaults) {
    if (TrimText(config.Languages).empty() && !defaults.LanguageCode.empty()) {
        config.Languages = defaults.LanguageCode;
        config.DefaultLanguage = defaults.LanguageCode;
    }
    // A copy brings along the path of the project it was made from, so it gets one of its own.
    if (defaults.IsCopied) {
        config.ExtractExePath = TQrnConfig::MakeRandomExtractExePath();
        GetLog().Debug("ExtractExePath for copied project is set to " + config.ExtractExePath);
    }
    // A new project gets a fresh key even if the record holds one. A copied project keeps its key,
    // as replacing it is not tied to IsCopied.
    if (defaults.IsNew || config.VideoEncryptionKey.empty()) {
        std::string key = RandomPrintableText(25, 35);
        // Quotes are replaced one for one, so the key keeps its length.
        for (char& c : key) {
            if (c == '"') c = '_';
        }
        config.VideoEncryptionKey = key;
    }
    try {
        // New and copied projects start with the present time, which leaves nothing for the zero
        // tests below to fill. For other projects a date of 0 is taken from the file's last write.
        // Asking with an error code means a file that cannot be examined just skips this.
        if (defaults.IsNew || defaults.IsCopied) {
            config.CreationDate = Now();
            config.LastModifyDate = Now();
        }
        std::error_code ec;
        const auto written = fs::last_write_time(projectFile, ec);
        if (!ec) {
            if (config.CreationDate == 0) config.CreationDate = FileTimeToDateTime(written);
            if (config.LastModifyDate == 0) config.LastModifyDate = FileTimeToDateTime(written);
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error modifying creation date ", e);
    }
    // Passwords that are already set are kept; each empty one is drawn separately.
    if (config.PDFOwnerPassword.empty()) config.PDFOwnerPassword = RandomPrintableText(24, 32);
    if (config.PDFUserPassword.empty()) config.PDFUserPassword = RandomPrintableText(24, 32);
}

// Opens the project, completes its settings, settles the publication name and reads the file
// lists, in that order. The outcome becomes Loaded only after the lists were read; the earlier
// returns leave the store closed and give the reason in Why.
TLoadProjectResult LoadProject(const TLoadProjectRequest& request, const TProjectState& project) {
    TLoadProjectResult result;
    const std::string& file = request.File;
    // One project open under the name per process: whatever the store holds goes first.
    project.Store.Close();
    // Asked before opening, because a run that publishes the project closes the database between
    // its steps. The open alone could succeed in such a gap.
    if (FileExists(file) && IsProjectLockedElsewhere(file)) {
        GetLog().Error("Can not open file " + Quote(file) + ": another program is publishing it.");
        result.Why = "the project is in use by another program";
        return result;
    }
    const TProjectOpenOptions options{.LogSettings = request.LogSettings, .AllowEmpty = request.IsNew};
    if (!FileExists(file) || !project.Store.OpenProject(file, project.Config, TDbOpenMode::Exclusive, options)) {
        GetLog().Error("Can not open file " + Quote(file));
        // The checks that follow examine the file from outside, and WhyProjectCannotBeOpened opens
        // it through a store of its own. This connection has to be gone by then.
        project.Store.Close();
        result.InUse = IsProjectFileInUse(file);
        result.Why = WhyProjectCannotBeOpened(file);
        return result;
    }
    // What runs of this project that were killed left behind goes now that it is ours.
    RemoveLeftoversOfEndedRuns(file);
    TQrnConfig& config = project.Config;
    // Only the major number is compared, so a file with a higher minor number of the same major
    // still opens. A request with major version 0 turns the check off.
    if (request.GeneratorMajorVersion > 0 && config.GeneratorMajorVersion > request.GeneratorMajorVersion) {
        GetLog().Error(".Qrn file was created with a newer version of this software!");
        project.Store.Close();
        result.Outcome = TLoadProjectOutcome::NewerVersion;
        result.Why = "made by a newer version of the generator (" + std::to_string(config.GeneratorMajorVersion) + "." +
                     std::to_string(config.GeneratorMinorVersion) + "; this is " +
                     std::to_string(request.GeneratorMajorVersion) + "." +
                     std::to_string(request.GeneratorMinorVersion) + ")";
        return result;
    }
    TOpenDefaults defaults;
    defaults.IsNew = request.IsNew;
    defaults.IsCopied = request.IsCopied;
    defaults.LanguageCode = request.LanguageCode;
    ApplyOpenDefaults(config, file, defaults);
    // The caller sees the completed settings here and can still change them before the lists are
    // read with them.
    if (request.BeforeReadingLists) request.BeforeReadingLists(config);

    const std::string name = request.Name.empty() ? GetProjectNameFromPath(file) : request.Name;
    // A copied project still carries the stored name of its original, so the row is not looked at
    // and the project's own name is used.
    if (request.IsNew || request.IsCopied) {
        result.PublicationName = name;
    } else {
        const std::optional<std::string> stored = project.Store.Settings().Text(kPublicationNameRow);
        const std::string text = stored ? TrimText(*stored) : std::string();
        if (IsValidPublicationName(text)) {
            result.PublicationName = text;
        } else {
            if (stored) GetLog().Warn("Stored publication name is not a valid file name; the project name is used.");
            // True only when a row exists and its text is unusable, so a caller can tell that from
            // a project that never stored a name.
            result.StoredNameInvalid = stored.has_value();
            result.PublicationName = name;
        }
    }
    if (ReadProjectLists(project.Store, project.Files, project.VideoFiles, config, request.Pump) != kOpenOk) {
        // Lists that were not read must never be saved back as the project's content.
        project.Store.Close();
        result.Why = "the project's lists of stored files cannot be read (details in the log)";
        return result;
    }
    result.Outcome = TLoadProjectOutcome::Loaded;
    return result;
}

// When the result is false, an empty list means no start file and a filled one names the missing
// videos. For a project without videos only the start file name is asked for; whether the files
// still exist is not checked here.
bool StartFilesReady(const TQrnConfig& config, TQrnFiles& files, TQrnVideoFiles& videoFiles, TStrings& missing) {
    missing.clear();
    if (config.IsVideoProject) {
        if (videoFiles.GetStartFileName().empty()) return false;
        missing = videoFiles.MissingFiles();
        return missing.empty();
    }
    return !files.GetStartFileName().empty();
}

// Looks in the work folder first, then for each kind in the publication folder, its staging folder
// and the "-old" folder beside that. Once a file is found the remaining kinds are skipped, so the
// first one found is returned.
std::string FindProjectDataFileInUse(const std::string& projectFile) {
    std::string inUse = FindDataFileInUse(WorkFolderOf(projectFile));
    for (int kind : {kPublishKindCD, kPublishKindEXE, kPublishKindUSB}) {
        const std::string folder = PublishFolderOf(projectFile, kind);
        if (!inUse.empty() || folder.empty()) continue;
        inUse = FindDataFileInUse({folder, PublishStagingFolder(folder), PublishStagingFolder(folder) + "-old"});
    }
    return inUse;
}

TClearPublicationsResult ClearEarlierPublications(const std::string& projectFile) {
    TClearPublicationsResult result;
    const std::string projectFolder = ProjectFolderOf(projectFile);
    // A data file that a reader holds open for writing in the work folder or a publication is
    // never deleted under it: nothing is removed then.
    result.InUseFile = FindProjectDataFileInUse(projectFile);
    if (!result.InUseFile.empty()) {
        GetLog().Error("Prepare stopped: data file " + Quote(result.InUseFile) + " is in use.");
        return result;
    }
    // CD and USB publications always go; only the program kind can stay, and only while it still
    // matches the work folder.
    for (int kind : {kPublishKindCD, kPublishKindEXE, kPublishKindUSB}) {
        const std::string folder = PublishFolderOf(projectFile, kind);
        if (folder.empty()) continue;
        // A program made from the work folder as it is now still fits it: it stays, and the
        // publish keeps it when the stub and the icon are the same as well.
        const bool fits = kind == kPublishKindEXE && ProgramFitsWorkFolder(WorkFolderOf(projectFile), folder);
        GetLog().Debug(fits ? "The program in " + Quote(folder) + " still fits the work folder; it stays."
                            : "delete folder " + folder);
        if (!fits && !DeleteProjectSubfolder(folder, projectFolder)) {
            GetLog().Error("The earlier publication " + Quote(folder) + " cannot be removed.");
            // The loop stops at the first folder that resists: those of the kinds before it are
            // already gone, those after it are untouched.
            result.NotRemoved = folder;
            return result;
        }
        // What a publish that was killed left behind goes as well.
        for (const std::string& staging : {PublishStagingFolder(folder), PublishStagingFolder(folder) + "-old"})
            DeleteProjectSubfolder(staging, projectFolder);
    }
    return result;
}

namespace {

// The rows a save writes before its files: put back as they were when the save is cancelled.
struct TSettingsRows {
    // No value means the row did not exist, and putting it back then means deleting it.
    std::optional<std::string> Xml;
    std::optional<std::string> PublicationName;
    // Tells two rows that were absent from rows that were never read. Without it a failed read
    // would make the restore delete both.
    bool Read = false;
};

// A closed store or a failed read gives rows with Read still false. The save goes on in that case,
// without a way back for the settings.
TSettingsRows ReadSettingsRows(TProjectStore& store) {
    TSettingsRows rows;
    if (!store.IsOpen()) return rows;
    try {
        rows.Xml = store.Settings().Text(kSettingsXmlRow);
        rows.PublicationName = store.Settings().Text(kPublicationNameRow);
        // Set after both reads, so a half-read pair is never put back.
        rows.Read = true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("The stored settings cannot be read before the save. ", e);
    }
    return rows;
}

void RestoreSettingsRows(const TSettingsRows& rows, const std::string& projectFile, const TProjectState& project) {
    if (!rows.Read) return;
    // The save may have left the store closed. It is then opened just for this and closed again at
    // the end, so the caller finds it in the state the save left.
    const bool openedHere = !project.Store.IsOpen();
    if (openedHere && !project.Store.Open(projectFile, TDbOpenMode::Exclusive)) {
        GetLog().Error("The stored settings cannot be put back: the project cannot be opened.");
        return;
    }
    try {
        // Writes the old text, or removes a row that the save created.
        const auto put = [&](const char* name, const std::optional<std::string>& text) {
            if (text) {
                project.Store.Settings().SetText(name, *text);
            } else {
                project.Store.Settings().Delete(name);
            }
        };
        put(kSettingsXmlRow, rows.Xml);
        put(kPublicationNameRow, rows.PublicationName);
        GetLog().Info("The stored settings are as they were before the cancelled save.");
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("The stored settings cannot be put back. ", e);
    }
    if (openedHere) project.Store.Close();
}

}  // namespace

TSaveStepResult SaveAndDeployProject(const TSaveStepRequest& request, const TProjectState& project) {
    TSaveStepResult result;
    const std::string work = WorkFolderOf(request.ProjectFile);
    RemoveLeftoversOfEndedRuns(request.ProjectFile);
    // The old rows are needed only after a cancel, so they are read when there is a progress
    // object to carry one. This has to happen before the new publication name is written below.
    const TSettingsRows before = request.Progress ? ReadSettingsRows(project.Store) : TSettingsRows{};
    try {
        if (project.Store.IsOpen()) project.Store.Settings().SetText(kPublicationNameRow, request.PublicationName);
    } catch (const std::exception& e) {
        // Not a reason to stop: the save receives the name in its request as well.
        GetLog().ErrorWithException("Error saving the publication name. ", e);
    }
    TSaveProjectRequest save;
    save.SaveOnly = request.SaveOnly;
    save.ZipOutput = request.ZipOutput;
    save.IconPicture = request.IconPicture;
    save.SplashPicture = request.SplashPicture;
    save.WorkFolder = work;
    save.PublicationName = request.PublicationName;
    save.ProjectFile = request.ProjectFile;
    save.Pump = request.Pump;
    save.Progress = request.Progress;
    // SplitData is filled through the pointer. The caller needs it to know whether a single data
    // file should be in the work folder.
    result.Code = SaveProject(save, project.Config, project.Store, project.Files, project.VideoFiles, &result.SplitData);
    if (result.Code == kSaveOk) return result;
    if (result.Code == kSaveCancelled) {
        // Nothing of the files was stored and the work folder was not touched: the settings
        // written before the files go back too, so the project file is as it was.
        TakeFailureCause();
        RestoreSettingsRows(before, request.ProjectFile, project);
        return result;
    }

    // What the system said when the step failed (disk full, no permission ...), with its path.
    const std::string cause = TakeFailureCause();
    result.Cause = cause;
    const std::string because = cause.empty() ? std::string() : " - " + cause;
    const TQrnConfig& config = project.Config;
    if (!config.IsVideoProject) {
        // Decides which text a PDF gets that can be read but was not stored: securing it or
        // storing it went wrong.
        const bool securedPdf = config.UseMoskPDFViewer && !config.DoNotEncryptPDFs;
        for (int i = 0; i < project.Files.Count(); ++i) {
            const TQrnFile& item = project.Files[i];
            if (item.State != TQrnState::Failed) continue;
            // The reason is found by examining the file now, after the save, so a file deleted in
            // the meantime is reported as gone.
            const TStoreFailure failure = FileStoreFailure(item.FullPath, securedPdf);
            result.FailedFiles.push_back({item.Filename, item.FullPath, failure.Why});
            result.Problems.push_back({TPublishJobStep::Prepare, item.FullPath, failure.Why, true, failure.Message});
        }
    }
    if (result.Code == kDeployPlayerCopyFailed) {
        result.Problems.push_back({TPublishJobStep::Prepare, DeployPlayerSource(),
                                   "the player program cannot be copied into the work folder" + because, true,
                                   {kStoreFailureTextPlayer, {because}}});
    } else if (result.Code == kDeployCancelled) {
        // A cancel is no error, so it gets its meaning without a code or a system message.
        result.General = SaveResultMeaning(result.Code);
    } else if (result.Code != kSaveStoreFilesFailed || result.FailedFiles.empty()) {
        // The general sentence is left out when the failed files already explain the result. A
        // storing failure with two failed files gives two problems and no general text; with none
        // it gives the general text with the code.
        result.General = SaveResultMeaning(result.Code) + " (code " + std::to_string(result.Code) + ")" + because;
    }
    for (const TPublishProblem& problem : result.Problems) GetLog().Warn("Save failed: " + PublishProblemText(problem));
    // The code covers a data file the deploy found in use. The second look covers a failure for
    // some other reason while a reader has a file of the folder open.
    if (result.Code == kDeployDataFileInUse || !FindDataFileInUse(work).empty()) {
        // A reader has a data file of the work folder open: the folder stays as it is.
        GetLog().Debug(" folder kept, a data file in it is in use: " + Quote(work));
    } else {
        // After a failure the folder may be incomplete, so it is removed and cannot be published
        // from. The successful and the cancelled save returned earlier and keep theirs.
        GetLog().Debug(" delete folder " + Quote(work));
        DeleteProjectSubfolder(work, ProjectFolderOf(request.ProjectFile));
    }
    return result;
}

// Copies the work folder into the folder of one publication kind on a worker thread and waits for
// it. The work folder has to be complete before this is called.
TPublishKindResult PublishOneKind(const TPublishKindRequest& request, const TProjectState& project) {
    TPublishKindResult result;
    RemoveLeftoversOfEndedRuns(request.ProjectFile);
    const TQrnConfig& config = project.Config;
    thrdCopyDeployFiles thread;
    thread.Kind = request.Kind;
    thread.SourceFolder = WorkFolderOf(request.ProjectFile);
    thread.TargetFolder = PublishFolderOf(request.ProjectFile, request.Kind);
    thread.PublicationName = request.PublicationName;
    thread.CopyAll = PublishCopiesAll(config.StartFile, config.EveryFileInItsOwnQrf, config.IsVideoProject,
                                      config.PDFStartFromInstFolder);
    thread.Progress = request.Progress;
    result.TargetFolder = thread.TargetFolder;
    // The custom icon goes through a file in a private folder, removed when the run is over.
    std::unique_ptr<TPrivateTempFolder> iconFolder;
    if (request.Kind == kPublishKindEXE && config.UseCustomIcon) {
        std::string iconFile;
        try {
            // The folder object is declared outside this block because the thread reads the icon
            // file later. Declared in here, the folder would be removed before the thread starts.
            iconFolder = std::make_unique<TPrivateTempFolder>("ic");
            iconFile = iconFolder->File("ic.ico");
        } catch (const std::exception& e) {
            GetLog().ErrorWithException("No folder for the icon file", e);
        }
        // A job holds the store open already, and then that connection is used. Otherwise the
        // project is opened here, read-only as only the icon is read, and closed below; a store
        // that was already open is left open. Without a file to write to, nothing is opened.
        const bool openedHere = !project.Store.IsOpen() && !iconFile.empty() &&
                                project.Store.Open(request.ProjectFile, TDbOpenMode::ReadOnlyShared);
        if (!iconFile.empty() && project.Store.IsOpen() && project.Store.Image(kIconImageRow).SaveToFile(iconFile)) {
            GetLog().Debug("Custom icon provided in " + Quote(iconFile));
            thread.IconFile = iconFile;
        } else {
            // The publish goes on without the icon, as IconFile stays unset.
            GetLog().Error("IconImage could not be taken to " + Quote(iconFile) + ".");
        }
        if (openedHere) project.Store.Close();
    } else if (request.Kind == kPublishKindEXE) {
        GetLog().Debug("No custom Icon used.");
    }
    GetLog().Debug("Starting thread(copy and or acting on files)...");
    // Returns when the thread is done. InUseFile and IconNotApplied are read from the thread
    // object after this, not before.
    result.Code = thread.RunAndWait(request.Pump);
    GetLog().Debug("thread(copy and or acting on files ) done.");
    result.Cause = TakeFailureCause();
    result.InUseFile = thread.InUseFile;
    // Counts only for a publication that was made; after a failure the code tells enough.
    result.IconNotApplied = !IsPublishFailure(result.Code) && thread.IconNotApplied;
    // A data file in use and a cancel are sorted out before the general failure, because that
    // branch deletes the target folder and both of these have to leave it alone.
    if (result.Code == kPublishDataFileInUse) {
        // A reader has a data file of the publication open: nothing of it is deleted.
        GetLog().Error("Publish stopped: data file " + Quote(thread.InUseFile) + " is in use.");
    } else if (result.Code == kPublishCancelled) {
        // Only the staging folder was written, and it is gone; the publication folder is as it was.
        GetLog().Info("Publish cancelled; " + Quote(thread.TargetFolder) + " is as it was.");
    } else if (IsPublishFailure(result.Code)) {
        GetLog().Error("Publish failed...");
        // Some other failure can happen while a reader has the publication open, so the folder is
        // looked through again before it is deleted.
        const std::string inUse = FindDataFileInUse(thread.TargetFolder);
        if (!inUse.empty()) {
            GetLog().Error("dest folder kept: data file " + Quote(inUse) + " is in use.");
        } else {
            GetLog().Debug(" so delete dest folder " + Quote(thread.TargetFolder));
            DeleteProjectSubfolder(thread.TargetFolder, ProjectFolderOf(request.ProjectFile));
        }
    }
    return result;
}

// Returns the first reason that applies, going from plain file checks to an actual open of the
// database. The caller has to close its own store first, as the open below uses the default
// process-wide name.
std::string WhyProjectCannotBeOpened(const std::string& projectFile) {
    if (TrimText(projectFile).empty()) return "no project file given";
    std::error_code ec;
    const fs::file_status status = fs::status(projectFile, ec);
    if (ec || !fs::exists(status)) return "the file does not exist";
    if (fs::is_directory(status)) return "a folder, not a project file";
    if (!CanRead(projectFile)) return "the file cannot be read";
    if (IsProjectFileInUse(projectFile)) return "the file is in use: another program holds it open";
    const auto size = fs::file_size(projectFile, ec);
    // Tested apart from the page check below, because 0 is a multiple of 1024 too and would pass
    // it.
    if (!ec && size == 0) return "the file is empty, not a project";
    // The length is given because the header ends in a zero byte, which building the string from
    // the literal alone would drop.
    if (FirstBytes(projectFile, 16) == std::string("SQLite format 3\0", 16)) return "an unencrypted database, not a project";
    // An enciphered database is made of whole pages.
    if (!ec && size % 1024 != 0) return "not a project file";
    TProjectStore store;
    TQrnConfig config;
    bool deployed = false;
    // Empty settings and the marker are both allowed here, so that a published data file opens far
    // enough to be recognised as one.
    if (store.OpenProject(projectFile, config, TDbOpenMode::ReadOnlyShared,
                          {.AllowEmpty = true, .AllowDeployed = true}))
        deployed = store.Settings().IsDeployed();
    store.Close();
    if (deployed) return "a published data file, not a project";
    // A project is opened for writing, with its journal beside it: a read-only medium or missing
    // rights say so, rather than the file being taken for a damaged one.
    if (const int error = WriteAccessError(projectFile); error != 0)
        return "the file cannot be written: " + OsErrorText(error);
    // A bare file name such as show.qrn has an empty parent path; the current folder stands in for
    // it.
    const std::string folder = fs::path(projectFile).parent_path().empty() ? std::string(".")
                                                                           : fs::path(projectFile).parent_path().string();
    if (const int error = WriteAccessError(folder); error != 0)
        return "its folder " + Quote(folder) + " cannot be written: " + OsErrorText(error);
    return "not a project, or wrong key, damaged or in use by another program";
}

bool IsProjectFileInUse(const std::string& projectFile) {
    // The engine's locks of another process on the file; a regular file only (a folder or a
    // device is never a project held open).
    std::error_code ec;
    return fs::is_regular_file(projectFile, ec) && IsDatabaseFileInUseElsewhere(projectFile);
}

// Called for a file that could not be stored. It looks for the reason in the file as it is now:
// gone, unreadable, too large, and then by its type. The order matters, since the later tests need
// a file that can be read.
TStoreFailure FileStoreFailure(const std::string& path, bool securedPdf) {
    // Texts of the generator's table.
    const auto failure = [](std::string why, int textId, TStrings values = {}) {
        // Pairs the English sentence for log and result with the number of the window's text and
        // the values to put into it.
        return TStoreFailure{std::move(why), {textId, std::move(values)}};
    };
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return failure("the file is gone", 612);
    if (!CanRead(path)) return failure("the file cannot be read", 613);
    // The project database takes no value larger than its limit, and the stored row holds the
    // file's name too: a file this close to the limit cannot be stored.
    const auto size = fs::file_size(path, ec);
    if (!ec && static_cast<std::int64_t>(size) > kDbMaxValueBytes - kStoreRowReserve) {
        // Adding 1048575 before the shift rounds up to whole MiB: 1048576 bytes show as 1 and
        // 1048577 as 2.
        const std::string mib = std::to_string((size + (1u << 20) - 1) >> 20);
        const std::string limit = std::to_string(kDbMaxValueBytes >> 20);
        return failure("the file is too large for the project file: " + mib + " MiB; a file may have at most " +
                           limit + " MiB",
                       621, {mib, limit});
    }
    const std::string ext = LowerCaseText(ExtractFileExtNoDot(path));
    if (ext == "pdf") {
        try {
            QPDF pdf;
            // Keeps the library's warnings off the error stream; only an exception counts here.
            pdf.setSuppressWarnings(true);
            // With recovery off a document with a broken structure throws, instead of being
            // repaired and passing as readable.
            pdf.setAttemptRecovery(false);
            pdf.processFile(path.c_str());
        } catch (const std::exception& e) {
            return failure(std::string("not a readable PDF document (") + e.what() + ")", 615, {e.what()});
        }
        // The document could be read, so the failure came from a later step.
        return securedPdf ? failure("the PDF document cannot be secured", 616)
                          : failure("the PDF document cannot be stored", 617);
    }
    if (ext == "pptx" || ext == "xlsx") {
        // These formats are ZIP packages, which begin with the signature PK 03 04. Other first
        // bytes mean the file is no package at all; with the right ones the damage lies further
        // in.
        if (FirstBytes(path, 4) != std::string("PK\3\4", 4)) return failure("not an Office package (damaged)", 618);
        return failure("the Office package is damaged or incomplete", 619);
    }
    return failure("it could not be stored (details in the log)", 620);
}

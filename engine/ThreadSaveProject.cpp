#include "engine/ThreadSaveProject.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>

#include "engine/DataFilesInUse.h"
#include "engine/LoggedCall.h"
#include "engine/QrnFilesSave.h"
#include "engine/ResultCodes.h"
#include "engine/VideoEncryption.h"
#include "engine/WorkProgress.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"
#include "platform/ZyMemory.h"
#include "engine/PerFileDataFiles.h"
#include "platform/FileOutput.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The name the project file is open under while it is checked beside the deploy.
constexpr const char* kStoredProjectCheckName = "drellqrncheck";

bool DebugModeOn() {
    TDrellIni* ini = GetDrellIni();
    return ini && ini->Dbg && ini->Dbg->GetBoolean();
}

}  // namespace

bool SaveSplitsData(const TQrnConfig& config) {
    const std::string ext = LowerCaseText(ExtractFileExtNoDot(config.StartFile));
    GetLog().Debug("==> EXT:" + ext);
    bool split = false;
    if (ext == "pdf" || ext == "flv" || ext == "swf" || ext == "ppt" || ext == "pptx" || ext == "xlsx") {
        GetLog().Debug(std::string("==> Set own Qrf to: ") + (config.EveryFileInItsOwnQrf ? "-1" : "0"));
        split = config.EveryFileInItsOwnQrf;
    } else {
        GetLog().Debug("==> not in extension list for own Qrf");
    }
    if (config.IsVideoProject) {
        GetLog().Debug("==> video project -> no own Qrf");
        split = false;
    }
    return split;
}

int SaveProject(const TSaveProjectRequest& request, TQrnConfig& config, TProjectStore& store, TQrnFiles& files,
                TQrnVideoFiles& videoFiles, bool* splitData) {
    TakeFailureCause();  // a cause belongs to the save that found it
    config.StartFile = files.GetStartFileName();
    config.VideoStartFile = videoFiles.GetStartFileName();
    if (DebugModeOn()) config.LogSettings();

    if (!store.Settings().Save(config)) {
        GetLog().Error("Settings could not be stored.");
        RecordFailureCause(LastLoggedFailure() + ": " + Quoted(request.ProjectFile));
        return kSaveSettingsOrPdfFailed;
    }
    store.Close();

    thrdSaveProject thread;
    thread.SplitData = SaveSplitsData(config);
    if (splitData) *splitData = thread.SplitData;
    thread.Files = &files;
    thread.VideoFiles = &videoFiles;
    thread.Config = &config;
    thread.ProjectFile = request.ProjectFile;
    thread.SplashPicture = request.SplashPicture;
    thread.IconPicture = request.IconPicture;
    thread.SaveOnly = request.SaveOnly;
    thread.PublicationName = request.PublicationName;
    thread.WorkFolder = request.WorkFolder;
    thread.ZipOutput = request.ZipOutput;
    thread.Progress = request.Progress;

    GetLog().Debug("Starting thread(publish project)...");
    const int result = thread.RunAndWait(request.Pump);
    GetLog().Debug("thread(save project) done.");
    return result;
}

namespace {

// One save on the thread, step by step: store the files, store the pictures and the video list,
// compact when it pays, start the check of the stored project, build the work folder, encrypt
// the videos, write the start PDFs. Each step sets the thread's result code when it fails.
class TSaveRun {
public:
    explicit TSaveRun(thrdSaveProject& thread) : t_(thread), code_(thread.ResultCode) {}

    void Run() {
        code_ = kSaveOk;
        if (!OpenProject() || !StoreFiles()) return;
        // What the save planned with (every file's stamp and plan) is freed now; given back,
        // the deploy that follows starts from the list's own memory.
        ReleaseFreeHeapMemory();
        StorePicturesAndVideoList();
        CompactWhenItPays();
        t_.Store.Close();
        StartCheck();
        if (t_.SaveOnly || CancelledBeforeDeploy() || CheckFailed()) return;
        DeployAndFinish();
    }

private:
    bool OpenProject() {
        if (t_.Store.Open(t_.ProjectFile, TDbOpenMode::Exclusive)) return true;
        RecordFailureCause(LastLoggedFailure() + ": " + Quoted(t_.ProjectFile));
        code_ = kSaveOpenDatabaseFailed;
        return false;
    }

    bool StoreFiles() {
        // With one data file per file, each file stored now gets its data file from the same
        // bytes at once, on threads of their own; the deploy moves them into place.
        if (!t_.SaveOnly && t_.SplitData && !t_.Config->IsVideoProject)
            early_ = std::make_unique<TEarlyDataFiles>(t_.WorkFolder, *t_.Config);
        TQrnSaveInputs inputs;
        inputs.Settings = StoreSettingsFrom(*t_.Config);
        inputs.Progress = t_.Progress;
        inputs.EarlyDataFiles = early_.get();
        const TQrnSaveResult saved = SaveFilesIntoTable(*t_.Files, t_.Store, inputs);
        if (!saved.Saved) {
            if (saved.Cancelled) {
                code_ = kSaveCancelled;
            } else {
                GetLog().Error("SaveIntoTable failed!");
                code_ = kSaveStoreFilesFailed;
            }
            return false;
        }
        GetLog().Debug("Saving of files required " + std::to_string(saved.DeleteCount) + " deletes...");
        return true;
    }

    void StorePicturesAndVideoList() {
        GetLog().Debug("Saving images...");
        t_.Store.Image(kSplashImageRow).Write(t_.SplashPicture, TPictureForm::Bitmap);
        t_.Store.Image(kIconImageRow).Write(t_.IconPicture, TPictureForm::Icon);
        if (!SaveVideoFileList(t_.Store, t_.VideoFiles) && t_.Config->IsVideoProject) {
            code_ = kSaveVideoFailed;
            videoListFailed_ = true;
        }
    }

    // Compacting rewrites the whole file: only once the space deleted and replaced rows left is a
    // good share of it. Below that the engine fills it with the next rows, so one changed file
    // does not cost a copy of the whole project.
    void CompactWhenItPays() {
        try {
            TDbDatabase& db = t_.Store.Database();
            const TDbDatabase::TPageUse use = db.PageUse();
            if (!db.CompactionPays()) {
                GetLog().Debug("No compacting of the Qrn database: " + std::to_string(use.FreePages) + " of " +
                               std::to_string(use.Pages) + " pages free.");
                return;
            }
            TWorkProgress* progress = t_.Progress;
            if (progress) progress->Begin(TWorkStep::CompactingProject);
            GetLog().Debug("Compacting Qrn database...");
            // Its bytes shown; a cancel stops it at once and the file stays as stored.
            db.Compact([progress](std::int64_t done, std::int64_t total) {
                if (!progress) return true;
                progress->Bytes(done, total);
                return !progress->Cancelled();
            });
            GetLog().Info("Qrn database successfully compacted.");
        } catch (const std::exception& e) {
            GetLog().ErrorWithException("Error compacting Qrn database", e);
        }
    }

    // Nothing is deployed from a project file that does not read back as stored. Before a deploy
    // the check runs on a thread of its own while the work folder is filled from the same file
    // (both only read it, the check through a shared open); when the check fails, what went into
    // the work folder is removed again and its result stands.
    void StartCheck() {
        if (!t_.SaveOnly) {
            try {
                pendingCheck_ = std::async(std::launch::async, [file = t_.ProjectFile, config = t_.Config] {
                    return CheckStoredProject(file, *config, kStoredProjectCheckName, TDbOpenMode::ReadOnlyShared);
                });
            } catch (const std::exception& e) {
                GetLog().ErrorWithException("The check of the stored project runs before the deploy: ", e);
            }
        }
        if (pendingCheck_.valid()) return;
        if (t_.Progress) t_.Progress->Begin(TWorkStep::CheckingProject);
        TakeCheck(CheckStoredProject(t_.ProjectFile, *t_.Config));
    }

    bool TakeCheck(TStoredProjectCheck check) {
        switch (check) {
            case TStoredProjectCheck::Ok:
                return true;
            case TStoredProjectCheck::SettingsDiffer:
                code_ = kSaveSettingsOrPdfFailed;
                return false;
            case TStoredProjectCheck::Damaged:
                code_ = kSaveUnexpectedError;
                return false;
        }
        return false;
    }

    bool CheckFailed() const { return code_ == kSaveSettingsOrPdfFailed || code_ == kSaveUnexpectedError; }

    // The check's result once the deploy is done; false (the work folder emptied again) when it
    // failed.
    bool CheckedAfterDeploy() {
        if (!pendingCheck_.valid() || TakeCheck(pendingCheck_.get())) return true;
        int count = 0;
        if (FindDataFileInUse(t_.WorkFolder).empty()) DeleteFilesByMask(t_.WorkFolder, "*.*", count);
        GetLog().Debug("The stored project failed its check; " + std::to_string(count) +
                       " files deleted from the deploy-folder again.");
        return false;
    }

    // The files are stored: a cancel from here on gives up the work folder only.
    bool CancelledBeforeDeploy() {
        if (!t_.Progress || !t_.Progress->Cancelled()) return false;
        GetLog().Info("Prepare cancelled before the work folder was built.");
        if (pendingCheck_.valid()) pendingCheck_.wait();
        code_ = kDeployCancelled;
        return true;
    }

    void DeployAndFinish() {
        try {
            MakeWorkFolder();
            BuildWorkFolder();
            EncryptVideos();
            WriteStartPdfs();
        } catch (const std::exception& e) {
            GetLog().ErrorWithException("Error at creating deployment files", e);
            RecordFailureCause(e.what());
            if (CheckedAfterDeploy()) code_ = kSaveDeployUnexpectedError;
        }
    }

    // A real folder: a link in its place goes and a folder takes it, so nothing of the deploy is
    // written where the link points.
    void MakeWorkFolder() {
        if (!DirectoryExists(t_.WorkFolder)) GetLog().Debug("Deploy-folder does not exist. Creating...");
        std::string work = t_.WorkFolder;
        while (work.size() > 1 && work.back() == '/') work.pop_back();
        const std::filesystem::path workPath(work);
        if (MakeFoldersBelow(workPath.parent_path(), workPath.filename())) return;
        const std::string cause = OsErrorText(errno) + ": " + Quoted(t_.WorkFolder);
        GetLog().Error("Can not create deploy-folder " + Quoted(t_.WorkFolder) + " (" + cause + ")");
        RecordFailureCause(cause);
    }

    void BuildWorkFolder() {
        TDeployOptions options;
        options.Folder = t_.WorkFolder;
        options.Name = t_.PublicationName;
        options.ProjectFile = t_.ProjectFile;
        options.ProductName = t_.Config->Productname;
        options.Split = t_.SplitData;
        options.Zip = t_.ZipOutput;
        options.Progress = t_.Progress;
        options.Early = early_.get();
        const int deployed = DeployWorkFolder(options, *t_.Config);
        // A failed check keeps its code, and the steps below (each asks for kSaveOk) do not run.
        // A video list that could not be stored stays a failure even when the work folder is
        // fine; a failed deploy step reports its own code.
        if (CheckedAfterDeploy() && (deployed != kSaveOk || !videoListFailed_)) code_ = deployed;
    }

    void EncryptVideos() {
        if (!t_.Config->IsVideoProject) {
            GetLog().Debug("do not encrypt video files, no VIDEO project");
            return;
        }
        GetLog().Debug("Encrypt VIDEO Files...");
        if (t_.Progress) t_.Progress->Begin(TWorkStep::EncryptingVideos);
        if (code_ == kSaveOk &&
            !EncryptVideoFiles(*t_.VideoFiles, *t_.Config, t_.WorkFolder, t_.PublicationName + ".qrf")) {
            code_ = kSaveVideoFailed;
            GetLog().Error("Encryption of video files failed!");
        }
    }

    // The PDF documents beside the data file, for a project that starts them from the
    // installation folder.
    void WriteStartPdfs() {
        if (code_ != kSaveOk || !t_.Config->PDFStartFromInstFolder) return;
        if (!t_.Store.Open(t_.ProjectFile, TDbOpenMode::ReadWriteShared)) {
            GetLog().Error("Can not open Database to extract PDF files");
            code_ = kSaveOpenDatabaseFailed;
            return;
        }
        TExtractOptions pdfs;
        pdfs.Extension = "pdf";
        pdfs.AddToList = true;
        TStrings written;
        if (ExtractFilesFromTable(t_.WorkFolder, t_.Store.Files(), pdfs, written)) {
            GetLog().Debug(std::to_string(written.size()) + " PDF files were saved in deploy-folder");
        } else {
            code_ = kSaveSettingsOrPdfFailed;
            GetLog().Error("Error saving PDF files to deploy-folder");
        }
    }

    thrdSaveProject& t_;
    std::atomic<int>& code_;
    bool videoListFailed_ = false;
    // Declared before the check: the check is waited for before the early data files go.
    std::unique_ptr<TEarlyDataFiles> early_;
    std::future<TStoredProjectCheck> pendingCheck_;
};

}  // namespace

void thrdSaveProject::OnStartFailed(const std::exception& cause) {
    GetLog().ErrorWithException("Error on preparing deployment.", cause);
    RecordFailureCause(std::string("the save thread could not be started: ") + cause.what());
    ResultCode = kSaveUnexpectedError;
}

void thrdSaveProject::Execute() {
    try {
        TSaveRun(*this).Run();
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error on preparing deployment.", e);
        // Most failures here are the project file's (pictures, video list): named with it.
        RecordFailureCause(std::string(e.what()) + ": " + Quoted(ProjectFile));
        ResultCode = kSaveUnexpectedError;
    }
    Store.Close();
}

#include "engine/ThreadSaveProject.h"

#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>

#include "engine/DataFilesInUse.h"
#include "engine/LoggedCall.h"
#include "engine/ResultCodes.h"
#include "engine/UnitVideoEncryption.h"
#include "engine/WorkProgress.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"
#include "engine/acrdbUtilsSplit.h"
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
                TQrnVideoFiles& videoFiles) {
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
    files.CopySettings(config);
    thread.UseReader = config.UseMoskPDFViewer;
    thread.DoNotEncrypt = config.DoNotEncryptPDFs;
    thread.ExtractPDFs = config.PDFStartFromInstFolder;
    thread.SplitData = SaveSplitsData(config);
    thread.Files = &files;
    thread.VideoFiles = &videoFiles;
    thread.ProjectFile = request.ProjectFile;
    thread.ProductName = config.Productname;
    thread.SplashPicture = request.SplashPicture;
    thread.IconPicture = request.IconPicture;
    thread.Config = &config;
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

void thrdSaveProject::OnStartFailed(const std::exception& cause) {
    GetLog().ErrorWithException("Error on preparing deployment.", cause);
    RecordFailureCause(std::string("the save thread could not be started: ") + cause.what());
    ResultCode = kSaveUnexpectedError;
}

void thrdSaveProject::Execute() {
    ResultCode = kSaveOk;
    bool videoListFailed = false;
    try {
        if (!Store.Open(ProjectFile, TDbOpenMode::Exclusive)) {
            RecordFailureCause(LastLoggedFailure() + ": " + Quoted(ProjectFile));
            ResultCode = kSaveOpenDatabaseFailed;
        } else {
            int deleteCount = 0;
            // The list reports its files to the progress only for this save.
            struct TProgressOfList {
                TQrnFiles& files;
                ~TProgressOfList() { files.Progress = nullptr; }
            } progressOfList{*Files};
            Files->Progress = Progress;
            // With one data file per file, each file stored now gets its data file from the
            // same bytes at once, on threads of their own; the deploy below moves them into place.
            std::unique_ptr<TEarlyDataFiles> early;
            if (!SaveOnly && SplitData && !Config->IsVideoProject) {
                early = std::make_unique<TEarlyDataFiles>(WorkFolder, *Config);
                early_ = early.get();
            }
            struct TEarlyOfList {
                TQrnFiles& files;
                TEarlyDataFiles*& early;
                ~TEarlyOfList() {
                    files.EarlyDataFiles = nullptr;
                    early = nullptr;
                }
            } earlyOfList{*Files, early_};
            Files->EarlyDataFiles = early_;
            if (!Files->SaveIntoTable(Store, deleteCount, UseReader, DoNotEncrypt)) {
                if (Files->LastSaveCancelled) {
                    ResultCode = kSaveCancelled;
                } else {
                    GetLog().Error("SaveIntoTable failed!");
                    ResultCode = kSaveStoreFilesFailed;
                }
            } else {
                GetLog().Debug("Saving of files required " + std::to_string(deleteCount) + " deletes...");
                GetLog().Debug("Saving images...");
                Store.Image(kSplashImageRow).Write(SplashPicture, TPictureForm::Bitmap);
                Store.Image(kIconImageRow).Write(IconPicture, TPictureForm::Icon);
                if (!SaveVideoFileList(Store, VideoFiles) && Config->IsVideoProject) {
                    ResultCode = kSaveVideoFailed;
                    videoListFailed = true;
                }

                // Compacting rewrites the whole file: only once the space deleted and replaced rows
                // left is a good share of it. Below that the engine fills it with the next rows,
                // so one changed file does not cost a copy of the whole project.
                try {
                    const TDbDatabase::TPageUse use = Store.Database().PageUse();
                    if (Store.Database().CompactionPays()) {
                        if (Progress) Progress->Begin(TWorkStep::CompactingProject);
                        GetLog().Debug("Compacting Qrn database...");
                        // Its bytes shown; a cancel stops it at once and the file stays as stored.
                        Store.Database().Compact([this](std::int64_t done, std::int64_t total) {
                            if (!Progress) return true;
                            Progress->Bytes(done, total);
                            return !Progress->Cancelled();
                        });
                        GetLog().Info("Qrn database successfully compacted.");
                    } else {
                        GetLog().Debug("No compacting of the Qrn database: " + std::to_string(use.FreePages) + " of " +
                                       std::to_string(use.Pages) + " pages free.");
                    }
                } catch (const std::exception& e) {
                    GetLog().ErrorWithException("Error compacting Qrn database", e);
                }
                Store.Close();

                // Nothing is deployed from a project file that does not read back as stored. Before
                // a deploy the check runs on a thread of its own while the work folder is filled
                // from the same file (both only read it, the check through a shared open); when
                // the check fails, what went into the work folder is removed again and its result
                // stands.
                const auto takeCheck = [this](TStoredProjectCheck check) {
                    switch (check) {
                        case TStoredProjectCheck::Ok:
                            return true;
                        case TStoredProjectCheck::SettingsDiffer:
                            ResultCode = kSaveSettingsOrPdfFailed;
                            return false;
                        case TStoredProjectCheck::Damaged:
                            ResultCode = kSaveUnexpectedError;
                            return false;
                    }
                    return false;
                };
                std::future<TStoredProjectCheck> pendingCheck;
                if (!SaveOnly) {
                    try {
                        pendingCheck = std::async(std::launch::async, [this] {
                            return CheckStoredProject(ProjectFile, *Config, kStoredProjectCheckName,
                                                      TDbOpenMode::ReadOnlyShared);
                        });
                    } catch (const std::exception& e) {
                        GetLog().ErrorWithException("The check of the stored project runs before the deploy: ", e);
                    }
                }
                if (!pendingCheck.valid()) {
                    if (Progress) Progress->Begin(TWorkStep::CheckingProject);
                    takeCheck(CheckStoredProject(ProjectFile, *Config));
                }
                // The check's result once the deploy is done; false (the work folder emptied
                // again) when it failed.
                const auto checkedAfterDeploy = [&] {
                    if (!pendingCheck.valid() || takeCheck(pendingCheck.get())) return true;
                    int count = 0;
                    if (FindDataFileInUse(WorkFolder).empty()) DeleteFilesByMask(WorkFolder, "*.*", count);
                    GetLog().Debug("The stored project failed its check; " + std::to_string(count) +
                                   " files deleted from the deploy-folder again.");
                    return false;
                };

                // The files are stored: a cancel from here on gives up the work folder only.
                const bool cancelledBeforeDeploy = !SaveOnly && Progress && Progress->Cancelled();
                if (cancelledBeforeDeploy) {
                    GetLog().Info("Prepare cancelled before the work folder was built.");
                    if (pendingCheck.valid()) pendingCheck.wait();
                    ResultCode = kDeployCancelled;
                }
                if (!SaveOnly && !cancelledBeforeDeploy && ResultCode != kSaveSettingsOrPdfFailed &&
                    ResultCode != kSaveUnexpectedError) {
                    try {
                        if (!DirectoryExists(WorkFolder)) GetLog().Debug("Deploy-folder does not exist. Creating...");
                        // A real folder: a link in its place goes and a folder takes it, so nothing
                        // of the deploy is written where the link points.
                        std::string work = WorkFolder;
                        while (work.size() > 1 && work.back() == '/') work.pop_back();
                        const std::filesystem::path workPath(work);
                        if (!MakeFoldersBelow(workPath.parent_path(), workPath.filename())) {
                            const std::string cause = OsErrorText(errno) + ": " + Quoted(WorkFolder);
                            GetLog().Error("Can not create deploy-folder " + Quoted(WorkFolder) + " (" + cause + ")");
                            RecordFailureCause(cause);
                        }
                        const int deployed =
                            DeployFiles(WorkFolder, PublicationName, ProjectFile, *Config, SplitData, ZipOutput, false);
                        // A failed check keeps its code, and the steps below (each asks for
                        // kSaveOk) do not run.
                        const bool checked = checkedAfterDeploy();
                        // A video list that could not be stored stays a failure even when the
                        // work folder is fine; a failed deploy step reports its own code.
                        if (checked && (deployed != kSaveOk || !videoListFailed)) ResultCode = deployed;

                        if (Config->IsVideoProject) {
                            GetLog().Debug("Encrypt VIDEO Files...");
                            if (Progress) Progress->Begin(TWorkStep::EncryptingVideos);
                            if (ResultCode == kSaveOk &&
                                !EncryptVideoFiles(*VideoFiles, *Config, WorkFolder, PublicationName + ".qrf")) {
                                ResultCode = kSaveVideoFailed;
                                GetLog().Error("Encryption of video files failed!");
                            }
                        } else {
                            GetLog().Debug("do not encrypt video files, no VIDEO project");
                        }

                        if (ResultCode == kSaveOk && ExtractPDFs) {
                            if (!Store.Open(ProjectFile, TDbOpenMode::ReadWriteShared)) {
                                GetLog().Error("Can not open Database to extract PDF files");
                                ResultCode = kSaveOpenDatabaseFailed;
                            } else {
                                TStrings written;
                                if (ExtractFilesFromTable(WorkFolder, "pdf", Store.Files(), written, false, false, "",
                                                          false, true)) {
                                    GetLog().Debug(std::to_string(written.size()) +
                                                   " PDF files were saved in deploy-folder");
                                } else {
                                    ResultCode = kSaveSettingsOrPdfFailed;
                                    GetLog().Error("Error saving PDF files to deploy-folder");
                                }
                            }
                        }
                    } catch (const std::exception& e) {
                        GetLog().ErrorWithException("Error at creating deployment files", e);
                        RecordFailureCause(e.what());
                        if (checkedAfterDeploy()) ResultCode = kSaveDeployUnexpectedError;
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error on preparing deployment.", e);
        // Most failures here are the project file's (pictures, video list): named with it.
        RecordFailureCause(std::string(e.what()) + ": " + Quoted(ProjectFile));
        ResultCode = kSaveUnexpectedError;
    }
    Store.Close();
}

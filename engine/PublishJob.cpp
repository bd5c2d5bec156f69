#include "PublishJob.h"

#include <qpdf/QPDF.hh>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "DataFilesInUse.h"
#include "ProjectFolders.h"
#include "ResultCodes.h"
#include "ThreadCopyDeployFiles.h"
#include "ThreadOpenProject.h"
#include "ThreadSaveProject.h"
#include "ZyDateTime.h"
#include "ZyLog.h"
#include "ZyTempFolder.h"
#include "ZyfilePath.h"
#include "ZyfileText.h"
#include "acrdbUtils.h"
#include "acrdbUtilsSplit.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"
#include "inidrell.h"

namespace fs = std::filesystem;

namespace {

// More than this in the base folder makes the window ask before reading it (text 1229).
constexpr long long kLargeFolderBytes = 262144000LL;

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

bool DebugSetting() {
    if (TDrellIni* ini = GetDrellIni()) return ini->Dbg->GetBoolean();
    return false;
}

// The lines of a list the file lists keep as one text (each path followed by CR, maybe "...").
TStrings ListedPaths(const std::string& text) {
    TStrings paths;
    std::string line;
    for (const char c : text + "\r") {
        if (c == '\r' || c == '\n') {
            const std::string path = TrimText(line);
            if (!path.empty() && path != "...") paths.push_back(path);
            line.clear();
        } else {
            line += c;
        }
    }
    return paths;
}

std::string FirstBytes(const std::string& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool CanRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in.is_open() && in.good();
}

// The state of one run; closes the project database whatever happens.
class TJobRun {
public:
    TJobRun(const TPublishRequest& request, TPublishJobResult& result) : request_(request), result_(result) {}
    ~TJobRun() { CloseDatabaseAndTable(database_, table_); }
    TJobRun(const TJobRun&) = delete;
    TJobRun& operator=(const TJobRun&) = delete;

    void Run() {
        file_ = AbsoluteProjectPath(request_.ProjectFile);
        result_.ProjectFile = file_;
        if (!Open() || Cancelled(TPublishJobStep::ReadFolder)) return;
        if (request_.ReadFolder && !ReadFolder()) return;
        if (Cancelled(TPublishJobStep::Prepare) || !Prepare()) return;
        Publish();
    }

    TPublishJobStep Step() const { return step_; }
    const std::string& File() const { return file_; }

private:
    void Progress(TPublishJobStep step, const std::string& what) {
        step_ = step;
        GetLog().Debug(std::string("Publishing job: ") + PublishJobStepName(step) + " " + Quote(what));
        if (request_.Progress) request_.Progress(step, what);
    }

    void Problem(TPublishJobStep step, const std::string& file, const std::string& why, bool fatal = true) {
        TPublishProblem problem{step, file, why, fatal};
        GetLog().Warn("Publishing job: " + PublishProblemText(problem));
        result_.Problems.push_back(problem);
    }

    bool Fail(int code, TPublishJobStep step, const std::string& file, const std::string& why) {
        Problem(step, file, why);
        if (result_.Code == kJobOk) result_.Code = code;
        return false;
    }

    bool Cancelled(TPublishJobStep step) {
        if (request_.Cancel == nullptr || !request_.Cancel->load()) return false;
        Problem(step, file_, "cancelled");
        result_.Code = kJobCancelled;
        return true;
    }

    bool Open() {
        Progress(TPublishJobStep::Open, file_);
        CloseDatabaseAndTable(database_, table_);
        config_.SetDefaults();
        if (TrimText(file_).empty()) return Fail(kJobOpenFailed, TPublishJobStep::Open, file_, "no project file given");
        if (!FileExists(file_) ||
            !OpenProjectDatabase(file_, database_, table_, config_, DebugSetting(), false, false, 3)) {
            CloseDatabaseAndTable(database_, table_);
            GetLog().Error("Can not open file " + Quote(file_));
            return Fail(kJobOpenFailed, TPublishJobStep::Open, file_, WhyProjectCannotBeOpened(file_));
        }
        if (request_.GeneratorMajorVersion > 0 && config_.GeneratorMajorVersion > request_.GeneratorMajorVersion) {
            return Fail(kJobOpenFailed, TPublishJobStep::Open, file_,
                        "made by a newer version of the generator (" + std::to_string(config_.GeneratorMajorVersion) +
                            "." + std::to_string(config_.GeneratorMinorVersion) + "; this is " +
                            std::to_string(request_.GeneratorMajorVersion) + "." +
                            std::to_string(request_.GeneratorMinorVersion) + ")");
        }
        TOpenDefaults defaults;
        defaults.LanguageCode = request_.LanguageCode;
        ApplyOpenDefaults(config_, file_, defaults);
        const std::optional<std::string> stored = database_->ReadSettingText(kPublicationNameRow);
        const std::string text = stored ? TrimText(*stored) : std::string();
        publication_ = IsValidPublicationName(text) ? text : GetProjectNameFromPath(file_);
        if (!IsValidPublicationName(publication_)) publication_ = GetProjectNameFromPath(file_);
        result_.PublicationName = publication_;
        ReadProjectLists(files_, videoFiles_, config_, request_.Pump);
        return true;
    }

    bool ReadFolder() {
        const std::string base = config_.BasePath;
        Progress(TPublishJobStep::ReadFolder, base);
        if (TrimText(base).empty() || !DirectoryExists(base)) {
            return Fail(kJobPrepareFailed, TPublishJobStep::ReadFolder, base, "the base folder does not exist");
        }
        const std::string projectName = GetProjectNameFromPath(file_);
        if (config_.IsVideoProject) {
            videoFiles_.ReadFolder(base, true, projectName, file_);
            for (const std::string& path : ListedPaths(videoFiles_.GetUnsupportedFiles()))
                Problem(TPublishJobStep::ReadFolder, path, "not a video the player can show; left out", false);
            return true;
        }
        if (FolderSize(base, true) > kLargeFolderBytes) {
            GetLog().Info(std::string("The base folder holds more than 250 MB; answered ") +
                          (request_.Answers.ContinueWithLargeFolder ? "go on" : "stop"));
            if (!request_.Answers.ContinueWithLargeFolder) {
                return Fail(kJobPrepareFailed, TPublishJobStep::ReadFolder, base,
                            "the base folder holds more than 250 MB and the request says not to go on");
            }
        }
        const int before = files_.Count();
        files_.ReadFolder(base, true, projectName, file_);
        for (const std::string& path : ListedPaths(files_.GetUnreadableFiles()))
            Problem(TPublishJobStep::ReadFolder, path, "the file cannot be opened; left out", false);
        if (files_.UnreadableCount > static_cast<int>(ListedPaths(files_.GetUnreadableFiles()).size())) {
            Problem(TPublishJobStep::ReadFolder, base,
                    std::to_string(files_.UnreadableCount) + " files in all cannot be opened; left out", false);
        }
        if (files_.IsSinglePdf() && config_.EveryFileInItsOwnQrf && !request_.Answers.KeepOwnDataFileForSinglePdf) {
            config_.EveryFileInItsOwnQrf = false;
        }
        if (before == 0 && UpperCaseText(ExtractFileExtNoDot(files_.GetStartFileName())) == "SWF") {
            GetLog().Debug("new import of .swf project -> set EveryFileInItsOwnQrf to false!");
            config_.EveryFileInItsOwnQrf = false;
        }
        return true;
    }

    bool Prepare() {
        const std::string projectFolder = ProjectFolderOf(file_);
        const std::string work = WorkFolderOf(file_);
        Progress(TPublishJobStep::Prepare, work);
        if (config_.IsVideoProject) {
            std::string missing;
            if (videoFiles_.GetStartFileName().empty())
                return Fail(kJobPrepareFailed, TPublishJobStep::Prepare, file_, "no start video is set");
            if (!videoFiles_.CheckFilesExist(missing)) {
                for (const std::string& path : ListedPaths(missing))
                    Problem(TPublishJobStep::Prepare, path, "the video file is missing");
                result_.Code = kJobPrepareFailed;
                return false;
            }
        } else if (files_.GetStartFileName().empty()) {
            return Fail(kJobPrepareFailed, TPublishJobStep::Prepare, file_, "no start file is set");
        }

        // A data file that a reader holds open for writing in the work folder or a publication is
        // never deleted under it: the prepare stops before it deletes anything.
        std::string inUse = FindDataFileInUse(work);
        for (int kind : {kPublishKindCD, kPublishKindEXE, kPublishKindUSB}) {
            const std::string folder = PublishFolderOf(file_, kind);
            if (inUse.empty())
                inUse = FindDataFileInUse({folder, PublishStagingFolder(folder), PublishStagingFolder(folder) + "-old"});
        }
        if (!inUse.empty())
            return Fail(kJobPrepareFailed, TPublishJobStep::Prepare, inUse,
                        "the data file is open in a reader; close it and publish again");
        // Every prepare removes the earlier publications and what a killed publish left behind.
        for (int kind : {kPublishKindCD, kPublishKindEXE, kPublishKindUSB}) {
            const std::string folder = PublishFolderOf(file_, kind);
            GetLog().Debug("delete folder " + folder);
            if (!DeleteProjectSubfolder(folder, projectFolder)) {
                return Fail(kJobPrepareFailed, TPublishJobStep::Prepare, folder, "the earlier publication cannot be removed");
            }
            for (const std::string& staging : {PublishStagingFolder(folder), PublishStagingFolder(folder) + "-old"})
                DeleteProjectSubfolder(staging, projectFolder);
        }
        // The stored pictures go back in as they are (an empty one would remove its row).
        TPictureBytes splash;
        TPictureBytes icon;
        ReadImageFromTable(splash, "SplashImage", false);
        if (config_.UseCustomIcon) ReadImageFromTable(icon, "IconImage", true);
        try {
            database_->WriteSettingText(kPublicationNameRow, publication_);
        } catch (const std::exception& e) {
            GetLog().ErrorWithException("Error saving the publication name. ", e);
        }
        const int code = SaveProject(false, request_.ZipOutput, config_, icon, splash, work, publication_, file_,
                                     database_, table_, files_, videoFiles_, request_.Pump);
        result_.SaveCode = code;
        if (code != kSaveOk) {
            // What the system said when the step failed (disk full, no permission ...), with its path.
            const std::string cause = TakeFailureCause();
            const std::string because = cause.empty() ? std::string() : " - " + cause;
            const bool securedPdf = config_.UseMoskPDFViewer && !config_.DoNotEncryptPDFs;
            for (int i = 0; i < files_.Count(); ++i) {
                const TQrnFile& item = files_[i];
                if (item.State == kQrnStateFailed)
                    Problem(TPublishJobStep::Prepare, item.FullPath, WhyFileCannotBeStored(item.FullPath, securedPdf));
            }
            if (code == kDeployPlayerCopyFailed) {
                Problem(TPublishJobStep::Prepare, DeployPlayerSource(),
                        "the player program cannot be copied into the work folder" + because);
            } else if (code != kSaveStoreFilesFailed || result_.Problems.empty() || !result_.Problems.back().Fatal) {
                Problem(TPublishJobStep::Prepare, file_,
                        SaveResultMeaning(code) + " (code " + std::to_string(code) + ")" + because);
            }
            if (code == kDeployDataFileInUse || !FindDataFileInUse(work).empty()) {
                GetLog().Debug(" folder kept, a data file in it is in use: " + Quote(work));
            } else {
                GetLog().Debug(" delete folder " + Quote(work));
                DeleteProjectSubfolder(work, projectFolder);
            }
            result_.Code = kJobPrepareFailed;
            return false;
        }
        if (!request_.ZipOutput) {
            if (!FileExists(work + publication_ + ".exe") ||
                (!SaveSplitsData(config_) && !FileExists(work + publication_ + ".qrf"))) {
                return Fail(kJobPrepareFailed, TPublishJobStep::Prepare, work, "the work folder is not complete");
            }
        }
        return true;
    }

    void Publish() {
        if (request_.Kinds.empty()) return;
        const std::string projectFolder = ProjectFolderOf(file_);
        const std::string work = WorkFolderOf(file_);
        for (const int kind : request_.Kinds) {
            if (Cancelled(TPublishJobStep::Publish)) return;
            const std::string target = PublishFolderOf(file_, kind);
            if (target.empty()) {
                Fail(kJobPublishFailed, TPublishJobStep::Publish, file_, "unknown publication kind " + std::to_string(kind));
                continue;
            }
            Progress(TPublishJobStep::Publish, target);
            thrdCopyDeployFiles thread;
            thread.Kind = kind;
            thread.SourceFolder = work;
            thread.TargetFolder = target;
            thread.PublicationName = publication_;
            thread.CopyAll = PublishCopiesAll(config_.StartFile, config_.EveryFileInItsOwnQrf, config_.IsVideoProject,
                                              config_.PDFStartFromInstFolder);
            // The custom icon goes through a file in a private folder, removed when the run is over.
            std::unique_ptr<TPrivateTempFolder> iconFolder;
            if (kind == kPublishKindEXE && config_.UseCustomIcon) {
                try {
                    iconFolder = std::make_unique<TPrivateTempFolder>("ic");
                    const std::string iconFile = iconFolder->File("ic.ico");
                    if (OpenDatabaseAndTable(file_, database_, table_, true, false) &&
                        ReadImageFromTableAndSaveToFile(iconFile, "IconImage")) {
                        GetLog().Debug("Custom icon provided in " + Quote(iconFile));
                        thread.IconFile = iconFile;
                    } else {
                        GetLog().Error("IconImage could not be taken to " + Quote(iconFile) + ".");
                    }
                } catch (const std::exception& e) {
                    GetLog().ErrorWithException("No folder for the icon file", e);
                }
                CloseDatabaseAndTable(database_, table_);
            }
            const int code = thread.RunAndWait(request_.Pump);
            result_.PublishCodes.emplace_back(kind, code);
            if (code == kPublishDataFileInUse) {
                // Nothing of the publication is touched while a reader holds its data file.
                Fail(kJobPublishFailed, TPublishJobStep::Publish, thread.InUseFile,
                     "the data file is open in a reader; close it and publish again");
            } else if (IsPublishFailure(code)) {
                Fail(kJobPublishFailed, TPublishJobStep::Publish, target,
                     PublishResultMeaning(code) + " (code " + std::to_string(code) + ")");
                if (FindDataFileInUse(target).empty()) DeleteProjectSubfolder(target, projectFolder);
            } else if (thread.IconNotApplied) {
                Problem(TPublishJobStep::Publish, target,
                        "published without the custom icon: the program could not take it (a Linux program "
                        "carries no icon); the data file keeps the icon",
                        false);
            }
        }
    }

    const TPublishRequest& request_;
    TPublishJobResult& result_;
    TPublishJobStep step_ = TPublishJobStep::Open;
    std::string file_;
    std::string publication_;
    TQrnConfig config_;
    TQrnFiles files_;
    TQrnVideoFiles videoFiles_;
    TDbDatabasePtr database_;
    TDbTablePtr table_;
};

}  // namespace

const char* PublishJobStepName(TPublishJobStep step) {
    switch (step) {
        case TPublishJobStep::Open: return "open";
        case TPublishJobStep::ReadFolder: return "read folder";
        case TPublishJobStep::Prepare: return "prepare";
        case TPublishJobStep::Publish: return "publish";
    }
    return "?";
}

std::string PublishProblemText(const TPublishProblem& problem) {
    std::string text = PublishJobStepName(problem.Step);
    text += ": ";
    if (!problem.File.empty()) text += Quote(problem.File) + ": ";
    return text + problem.Why;
}

TPublishJobResult RunPublishJob(const TPublishRequest& request) {
    TPublishJobResult result;
    TJobRun run(request, result);
    try {
        run.Run();
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Publishing job failed. ", e);
        result.Problems.push_back({run.Step(), run.File(), std::string("unexpected error: ") + e.what(), true});
        if (result.Code == kJobOk) {
            result.Code = run.Step() == TPublishJobStep::Open      ? kJobOpenFailed
                          : run.Step() == TPublishJobStep::Publish ? kJobPublishFailed
                                                                   : kJobPrepareFailed;
        }
    }
    return result;
}

void ApplyOpenDefaults(TQrnConfig& config, const std::string& projectFile, const TOpenDefaults& defaults) {
    if (TrimText(config.Languages).empty() && !defaults.LanguageCode.empty()) {
        config.Languages = defaults.LanguageCode;
        config.DefaultLanguage = defaults.LanguageCode;
    }
    if (defaults.IsCopied) {
        config.ExtractExePath = TQrnConfig::MakeRandomExtractExePath();
        GetLog().Debug("ExtractExePath for copied project is set to " + config.ExtractExePath);
    }
    if (defaults.IsNew || config.VideoEncryptionKey.empty()) {
        std::string key = RandomPrintableText(25, 35);
        for (char& c : key) {
            if (c == '"') c = '_';
        }
        config.VideoEncryptionKey = key;
    }
    try {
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
    if (config.PDFOwnerPassword.empty()) config.PDFOwnerPassword = RandomPrintableText(24, 32);
    if (config.PDFUserPassword.empty()) config.PDFUserPassword = RandomPrintableText(24, 32);
}

std::string WhyProjectCannotBeOpened(const std::string& projectFile) {
    if (TrimText(projectFile).empty()) return "no project file given";
    std::error_code ec;
    const fs::file_status status = fs::status(projectFile, ec);
    if (ec || !fs::exists(status)) return "the file does not exist";
    if (fs::is_directory(status)) return "a folder, not a project file";
    if (!CanRead(projectFile)) return "the file cannot be read";
    const auto size = fs::file_size(projectFile, ec);
    if (!ec && size == 0) return "the file is empty, not a project";
    if (FirstBytes(projectFile, 16) == std::string("SQLite format 3\0", 16)) return "an unencrypted database, not a project";
    // An enciphered database is made of whole pages.
    if (!ec && size % 1024 != 0) return "not a project file";
    TDbDatabasePtr database;
    TDbTablePtr table;
    TQrnConfig config;
    bool deployed = false;
    if (OpenProjectDatabase(projectFile, database, table, config, false, true, true, 1)) deployed = IsDeployedDatabase();
    CloseDatabaseAndTable(database, table);
    if (deployed) return "a published data file, not a project";
    return "not a project, or wrong key, damaged or in use by another program";
}

std::string WhyFileCannotBeStored(const std::string& path, bool securedPdf) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return "the file is gone";
    if (!CanRead(path)) return "the file cannot be read";
    const std::string ext = LowerCaseText(ExtractFileExtNoDot(path));
    if (ext == "pdf") {
        try {
            QPDF pdf;
            pdf.setSuppressWarnings(true);
            pdf.setAttemptRecovery(false);
            pdf.processFile(path.c_str());
        } catch (const std::exception& e) {
            return std::string("not a readable PDF document (") + e.what() + ")";
        }
        return securedPdf ? "the PDF document cannot be secured" : "the PDF document cannot be stored";
    }
    if (ext == "pptx" || ext == "xlsx") {
        if (FirstBytes(path, 4) != std::string("PK\3\4", 4)) return "not an Office package (damaged)";
        return "the Office package is damaged or incomplete";
    }
    return "it could not be stored (details in the log)";
}

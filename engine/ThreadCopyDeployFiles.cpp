#include "engine/ThreadCopyDeployFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/DataFilesInUse.h"
#include "platform/FileOutput.h"
#include "engine/ResultCodes.h"
#include "engine/SelfExtractingExe.h"
#include "engine/WorkProgress.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "engine/DataFileUpdate.h"
#include "platform/ZyFileSystem.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

namespace fs = std::filesystem;

bool IsOwnDataFileType(const std::string& startFile) {
    const std::string ext = LowerCaseText(ExtractFileExtNoDot(startFile));
    return ext == "pdf" || ext == "flv" || ext == "swf" || ext == "ppt" || ext == "pptx" || ext == "xlsx";
}

// Everything below the folder reaches the disk before the folder is renamed into place.
bool SyncTree(const fs::path& folder) {
    std::error_code ec;
    bool ok = true;
    fs::recursive_directory_iterator it(folder, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_status status(OwnFileType(*it, ec));
        if (fs::is_regular_file(status)) ok = SyncPath(it->path(), false) && ok;
        else if (fs::is_directory(status)) ok = SyncPath(it->path(), true) && ok;
    }
    return !ec && SyncPath(folder, true) && ok;
}

// Whether the path is the folder or lies below it (a folder cannot be copied into itself).
bool IsSameOrBelow(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    const fs::path f = fs::weakly_canonical(folder, ec);
    if (ec) return true;
    const fs::path rel = p.lexically_relative(f);
    return !rel.empty() && *rel.begin() != "..";
}

// Thrown when the publisher cancelled between two files.
struct TPublishCancelled {};

// The next file is about to be copied: stops when the publisher cancelled, else counts it.
void NextFile(TWorkProgress* progress, const std::string& name) {
    if (!progress) return;
    if (progress->Cancelled()) throw TPublishCancelled();
    progress->Next(name);
}

// Copies one file, its bytes counted; a cancel stops it between its pieces (no partial copy is
// left) and the run with it.
bool CopyCounted(const fs::path& from, const fs::path& to, TWorkProgress* progress) {
    if (!progress) return CopyFileContents(from, to);
    const bool copied = CopyFileContents(from, to, [progress](std::uint64_t done, std::uint64_t size) {
        progress->Bytes(static_cast<std::int64_t>(done), static_cast<std::int64_t>(size));
        return !progress->Cancelled();
    });
    if (!copied && progress->Cancelled()) throw TPublishCancelled();
    return copied;
}

// The regular files below the folder, links to folders not followed.
int CountFiles(const fs::path& folder) {
    int count = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !(it.depth() == 0 && IsWorkFolderRecord(it->path().filename().string()))) ++count;
    return count;
}

// Keeps what the system said about the path as the failure's cause (for the message).
bool Failed(const fs::path& path, int error) {
    RecordFailureCause(OsErrorText(error != 0 ? error : EIO) + ": \"" + path.native() + "\"");
    return false;
}

// Copies the folder's files and subfolders below target (made when missing). Links to folders
// are not followed.
bool CopyTreeOnce(const fs::path& source, const fs::path& target, TWorkProgress* progress,
                  const std::string& below = {}) {
    std::error_code ec;
    fs::create_directories(target, ec);
    if (!fs::is_directory(target)) return Failed(target, ec.value());
    fs::directory_iterator it(source, ec);
    if (ec) return Failed(source, ec.value());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const std::string name = it->path().filename().string();
        // The work folder's records are no part of the publication.
        if (below.empty() && IsWorkFolderRecord(name)) continue;
        const fs::path to = target / name;
        const fs::file_status own(OwnFileType(*it, ec));
        if (fs::is_directory(own)) {
            if (!CopyTreeOnce(it->path(), to, progress, below + name + "/")) return false;
        } else if (fs::is_regular_file(own) || (fs::is_symlink(own) && fs::is_regular_file(it->status(ec)))) {
            NextFile(progress, below + name);
            if (!CopyCounted(it->path(), to, progress)) return Failed(to, errno);
        }
    }
    return !ec || Failed(source, ec.value());
}

bool RemoveTree(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return true;
    fs::remove_all(path, ec);  // a link is removed, never followed
    return !fs::exists(fs::symlink_status(path, ec));
}

// Something other than a folder (a file, a link) where the publication folder must go: it is
// never replaced.
bool IsInTheWay(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    return fs::exists(status) && !fs::is_directory(status);
}

// The complete staging folder takes the publication folder's place. An earlier publication is
// exchanged with it in one step where the file system can, otherwise parked under the staging
// name + "-old" for the moment between two renames; either way it is removed afterwards.
bool PutIntoPlace(const fs::path& staging, const fs::path& folder, std::string& reason) {
    std::error_code ec;
    const fs::path parent = folder.parent_path();
    if (!fs::exists(fs::symlink_status(folder, ec))) {
        if (std::rename(staging.c_str(), folder.c_str()) != 0) {
            reason = OsErrorText(errno);
            return false;
        }
    } else if (ExchangePaths(staging, folder)) {
        RemoveTree(staging);
    } else {
        const fs::path old = staging.string() + "-old";
        if (!RemoveTree(old) || std::rename(folder.c_str(), old.c_str()) != 0) {
            reason = OsErrorText(errno);
            return false;
        }
        if (std::rename(staging.c_str(), folder.c_str()) != 0) {
            reason = OsErrorText(errno);
            std::rename(old.c_str(), folder.c_str());
            return false;
        }
        RemoveTree(old);
    }
    SyncPath(parent.empty() ? fs::path(".") : parent, true);
    return true;
}

}  // namespace

bool PublishCopiesAll(const std::string& startFile, bool everyFileInItsOwnQrf, bool isVideoProject,
                      bool pdfStartFromInstFolder) {
    if (pdfStartFromInstFolder) return true;
    if (IsOwnDataFileType(startFile)) return everyFileInItsOwnQrf;
    return isVideoProject;
}

std::string PublicationFolderOf(const std::string& targetFolder) {
    fs::path folder(targetFolder);
    if (!folder.has_filename()) folder = folder.parent_path();  // "/p/Show/Publish CD/" names ".../Publish CD"
    return folder.native();
}

std::string PublishStagingFolder(const std::string& publicationFolder) {
    return PublicationFolderOf(publicationFolder) + kPublishStagingSuffix;
}

bool RemovePublishStaging(const std::string& publicationFolder) {
    const std::string staging = PublishStagingFolder(publicationFolder);
    const bool a = RemoveTree(staging);
    const bool b = RemoveTree(staging + "-old");
    return a && b;
}

bool thrdCopyDeployFiles::ExeEntries(const std::string& source, const std::string& name, TStrings& entries) const {
    if (!DirectoryExists(source)) {
        GetLog().Error("Directory " + source + " does not exists. Deploy files can not be copied from there to target");
        return false;
    }
    if (CopyAll) return true;
    const fs::path folder(source);
    if (FileExists(folder / "autorun.inf")) entries.push_back("autorun.inf");
    for (const std::string& file : {name + ".exe", name + ".qrf"}) {
        if (!FileExists(folder / file)) {
            GetLog().Error("Can not copy deploy files from " + source + ": " + Quoted(file) + " is missing.");
            return false;
        }
        entries.push_back(file);
    }
    return true;
}

bool thrdCopyDeployFiles::CopyDeployFiles(const std::string& target, const std::string& source,
                                          const std::string& name) {
    if (!DirectoryExists(source)) {
        GetLog().Error("Directory " + source + " does not exists. Deploy files can not be copied from there to target");
        return false;
    }
    const fs::path from(source);
    const fs::path to(target);
    try {
        if (CopyAll) {
            GetLog().Debug("copy all files...");
            if (Progress) Progress->Begin(TWorkStep::CopyingFiles, CountFiles(from));
            if (IsSameOrBelow(to, from) || !CopyTreeOnce(from, to, Progress))
                throw std::runtime_error("FileCopy failed");
        } else {
            const fs::path autorun = from / "autorun.inf";
            if (Progress) Progress->Begin(TWorkStep::CopyingFiles, FileExists(autorun) ? 3 : 2);
            if (FileExists(autorun)) {
                GetLog().Debug("copy autorun.inf...");
                NextFile(Progress, "autorun.inf");
                // A missing autorun file only costs the CD's start menu entry.
                CopyCounted(autorun, to / "autorun.inf", Progress);
            }
            for (const std::string& file : {name + ".exe", name + ".qrf"}) {
                const fs::path copied = from / file;
                GetLog().Debug("copy " + copied.native() + "...");
                NextFile(Progress, file);
                if (!CopyCounted(copied, to / file, Progress)) {
                    Failed(to / file, errno);
                    throw std::runtime_error("FileCopy failed");
                }
            }
        }
    } catch (const TPublishCancelled&) {
        GetLog().Info("Copying into " + target + " cancelled.");
        cancelled_ = true;
        return false;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Can not copy deploy files from " + source + " to " + target + ".", e);
        return false;
    }
    GetLog().Debug("Successfully copied files from " + source + " to target " + target + ".");
    return true;
}

bool thrdCopyDeployFiles::ProgramKept(const std::string& folder) {
    TStrings entries;
    if (!DirectoryExists(SourceFolder) || (!CopyAll && !ExeEntries(SourceFolder, PublicationName, entries)))
        return false;
    const TProgramInputs inputs = ProgramInputsOf(PublicationName, SourceFolder, CopyAll ? nullptr : &entries, IconFile);
    bool iconNotApplied = false;
    if (!ProgramIsCurrent(PublicationName, SourceFolder, folder, inputs, &iconNotApplied)) return false;
    IconNotApplied = iconNotApplied;
    return true;
}

void thrdCopyDeployFiles::OnStartFailed(const std::exception& cause) {
    GetLog().ErrorWithException("Copy deploy files failed", cause);
    ResultCode = kPublishUnexpectedError;
}

void thrdCopyDeployFiles::WriteIntoStaging(const fs::path& staging) {
    // With its trailing separator, as the texts below show it.
    const std::string target = (staging / "").native();
    if (Kind != kPublishKindEXE) {
        if (CopyDeployFiles(target, SourceFolder, PublicationName)) return;
        if (cancelled_) {
            ResultCode = kPublishCancelled;
        } else {
            GetLog().Error("Copying deploy files to " + target + " failed");
            ResultCode = kPublishCopyFailed;
        }
        return;
    }
    // The program is written straight from the work folder: its files are read once and never
    // copied first.
    TStrings entries;
    // What goes into the program, taken before it is made: a file changed meanwhile makes the
    // next publish make it again.
    ForgetProgram(SourceFolder);
    if (!ExeEntries(SourceFolder, PublicationName, entries)) {
        GetLog().Error("Copying deploy files to " + target + " failed");
        ResultCode = kPublishCopyFailed;
        return;
    }
    programInputs_ = ProgramInputsOf(PublicationName, SourceFolder, CopyAll ? nullptr : &entries, IconFile);
    if (WriteSelfExtractingExe(PublicationName, SourceFolder, CopyAll ? nullptr : &entries, target, IconFile,
                               &IconNotApplied, Progress))
        return;
    if (Progress && Progress->Cancelled()) {
        GetLog().Info("Making Self Extracting Exe cancelled.");
        ResultCode = kPublishCancelled;
    } else {
        GetLog().Error("Making Self Extracting Exe failed.");
        ResultCode = kPublishExeBuildFailed;
    }
}

void thrdCopyDeployFiles::MoveIntoPlace(const fs::path& staging, const fs::path& folder) {
    if (Kind == kPublishKindEXE) GetLog().Debug("Successfully created Self Extracting Exe.");
    std::string reason;
    if (!SyncTree(staging)) {
        GetLog().Error("The publication in " + Quoted(staging.native()) + " could not be written to the disk");
        Failed(staging, errno);
        ResultCode = kPublishCopyFailed;
    } else if (!PutIntoPlace(staging, folder, reason)) {
        GetLog().Error("The publication could not be moved to " + Quoted(folder.native()) + ": " + reason);
        RecordFailureCause(reason + ": " + Quoted(folder.native()));
        ResultCode = kPublishCopyFailed;
    } else {
        GetLog().Debug("Publication complete in " + Quoted(folder.native()));
        if (Kind == kPublishKindEXE) RecordProgram(PublicationName, SourceFolder, folder, programInputs_, IconNotApplied);
    }
}

void thrdCopyDeployFiles::Execute() {
    ResultCode = kPublishOk;
    InUseFile.clear();
    cancelled_ = false;
    TakeFailureCause();  // a cause belongs to the run that found it
    GetLog().Debug("Copy files from " + Quoted(SourceFolder) + " to " + Quoted(TargetFolder));
    const fs::path folder = PublicationFolderOf(TargetFolder);
    const fs::path staging = PublishStagingFolder(folder);
    bool staged = false;
    try {
        fs::path parent = folder.parent_path();
        if (parent.empty()) parent = ".";
        if (!DirectoryExists(parent)) ForceDirectories(parent);
        InUseFile = FindDataFileInUse({folder, staging, staging.native() + "-old"});
        if (!InUseFile.empty()) {
            GetLog().Error("Data file " + Quoted(InUseFile) + " is in use; the publication " + Quoted(folder.native()) +
                           " is left as it is");
            ResultCode = kPublishDataFileInUse;
        } else if (Kind == kPublishKindEXE && ProgramKept(folder)) {
            GetLog().Debug("The program in " + Quoted(folder.native()) +
                           " is kept: nothing that goes into it changed since it was made.");
        } else if (folder.empty() || !DirectoryExists(parent) || IsInTheWay(folder) || !RemovePublishStaging(folder) ||
                   !ForceDirectories(staging) || !DirectoryExists(staging)) {
            const int error = errno;
            GetLog().Error("Targetpath " + (folder / "").native() + " does not exist");
            if (IsInTheWay(folder))
                RecordFailureCause("a file is in the way of the folder: \"" + folder.native() + "\"");
            else
                Failed(DirectoryExists(parent) ? staging : parent, error);
            ResultCode = kPublishTargetMissing;
        } else {
            staged = true;
            WriteIntoStaging(staging);
            if (ResultCode == kPublishOk) MoveIntoPlace(staging, folder);
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Copy deploy files failed", e);
        RecordFailureCause(e.what());
        ResultCode = kPublishUnexpectedError;
    }
    // Nothing half-made stays behind; an earlier publication stays as it was.
    if (staged && ResultCode != kPublishOk && !RemovePublishStaging(folder))
        GetLog().Warn("The staging folder " + Quoted(staging.native()) + " could not be removed");
    // The icon file is the starter's temporary copy; the builder removes it, but it never ran
    // when copying failed.
    if (!IconFile.empty() && FileExists(IconFile)) DeleteFileNow(IconFile);
}

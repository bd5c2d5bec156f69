#include "ThreadCopyDeployFiles.h"

#include <exception>
#include <stdexcept>

#include "ResultCodes.h"
#include "SelfExtractingExe.h"
#include "ZyLog.h"
#include "Zyfile.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool IsOwnDataFileType(const std::string& startFile) {
    const std::string ext = LowerCaseText(ExtractFileExtNoDot(startFile));
    return ext == "pdf" || ext == "flv" || ext == "swf" || ext == "ppt" || ext == "pptx" || ext == "xlsx";
}

}  // namespace

bool PublishCopiesAll(const std::string& startFile, bool everyFileInItsOwnQrf, bool isVideoProject) {
    if (IsOwnDataFileType(startFile)) return everyFileInItsOwnQrf;
    return isVideoProject;
}

bool thrdCopyDeployFiles::CopyDeployFiles(const std::string& target, const std::string& source,
                                          const std::string& name) {
    if (!DirectoryExists(source)) {
        GetLog().Error("Directory " + source + " does not exists. Deploy files can not be copied from there to target");
        return false;
    }
    try {
        if (CopyAll) {
            GetLog().Debug("copy all files...");
            if (!ShellCopyFiles(IncludeBackslash(source) + "*", IncludeBackslash(target)))
                throw std::runtime_error("FileCopy failed");
        } else {
            const std::string autorun = IncludeBackslash(source) + "autorun.inf";
            if (FileExists(autorun)) {
                GetLog().Debug("copy autorun.inf...");
                // A missing autorun file only costs the CD's start menu entry.
                CopyFileOverwrite(autorun, IncludeBackslash(target) + "autorun.inf");
            }
            const std::string player = IncludeBackslash(source) + name + ".exe";
            GetLog().Debug("copy " + player + "...");
            if (!CopyFileOverwrite(player, IncludeBackslash(target) + name + ".exe"))
                throw std::runtime_error("FileCopy failed");
            const std::string data = IncludeBackslash(source) + name + ".qrf";
            GetLog().Debug("copy " + data + "...");
            if (!CopyFileOverwrite(data, IncludeBackslash(target) + name + ".qrf"))
                throw std::runtime_error("FileCopy failed");
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Can not copy deploy files from " + source + " to " + target + ".", e);
        return false;
    }
    GetLog().Debug("Successfully copied files from " + source + " to target " + target + ".");
    return true;
}

void thrdCopyDeployFiles::Execute() {
    ResultCode = kPublishOk;
    GetLog().Debug("Copy files from " + Quoted(SourceFolder) + " to " + Quoted(TargetFolder));
    try {
        std::string target = TargetFolder;
        if (!DirectoryExists(target)) {
            target = ExtractFilePath(target);
            if (!target.empty() && !DirectoryExists(target)) ForceDirectories(target);
        }
        if (!target.empty() && DirectoryExists(target)) {
            if (!CopyDeployFiles(target, SourceFolder, PublicationName)) {
                GetLog().Error("Copying deploy files to " + target + " failed");
                ResultCode = kPublishCopyFailed;
            } else if (Kind == kPublishKindEXE) {
                if (MakeSelfExtractingExe(PublicationName, target, IconFile, &IconNotApplied)) {
                    GetLog().Debug("Successfully created Self Extracting Exe.");
                } else {
                    // A failed build is a failed publication: nothing half-made stays behind.
                    GetLog().Error("Making Self Extracting Exe failed.");
                    ResultCode = kPublishExeBuildFailed;
                    ShellDeleteFolder(target, false, false);
                }
            }
        } else {
            GetLog().Error("Targetpath " + target + " does not exist");
            ResultCode = kPublishTargetMissing;
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Copy deploy files failed", e);
        ResultCode = kPublishUnexpectedError;
    }
    // The icon file is the starter's temporary copy; the builder removes it, but it never ran
    // when copying failed.
    if (!IconFile.empty() && FileExists(IconFile)) DeleteFileNow(IconFile);
}

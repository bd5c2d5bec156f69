/*
 * Derives a project's folders from the text of its file path, and guards what may be deleted below
 * them or read as content. ProjectFolderPath is the shared root: the project, work, publication
 * and default base folders are built on it without touching the disk, and FolderText gives them
 * their trailing separator. The constructor of TProjectFilesFilter collects the project folders
 * once, and Excludes then tests each path against them through IsInProjectSubfolder.
 */
#include "engine/ProjectFolders.h"

#include <filesystem>
#include <system_error>

#include "platform/DbEngine.h"
#include "engine/ThreadCopyDeployFiles.h"
#include "platform/ZyTempFolder.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "engine/PerFileDataFiles.h"
#include "engine/ProjectNames.h"

bool IsValidPublicationName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        // A plain char may be signed, which would make UTF-8 bytes from 0x80 on negative and so
        // below 0x20; as unsigned, 0xC3 is 195 and a name such as "é" passes.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
        switch (c) {
            case '/':
            case '\\':
            case '"':
            case '*':
            case ':':
            case '<':
            case '>':
            case '?':
            case '|':
                return false;
            default:
                break;
        }
    }
    return true;
}

namespace {

// Lexically normalised, without a trailing separator; empty when not absolute.
std::filesystem::path NormalAbsolute(std::filesystem::path path) {
    if (path.empty() || !path.is_absolute()) return {};
    path = path.lexically_normal();
    // A path ending in a separator has an empty last part, so "/p/Show/" becomes "/p/Show"; the
    // root has none either but must stay as it is, because the caller compares against it.
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
    return path;
}

}  // namespace

bool DeleteProjectSubfolder(const std::string& folder, const std::string& projectFolder) {
    const std::filesystem::path target = NormalAbsolute(folder);
    const std::filesystem::path base = NormalAbsolute(projectFolder);
    bool below = false;
    if (!target.empty() && !base.empty() && target != target.root_path() && base != base.root_path()) {
        // Compared part by part once ".." is resolved: against "/p/Show", "/p/Show/Work/../../x"
        // is "/p/x" and gives "../x", and "/p/Show2" gives "../Show2". Both are refused, where a
        // plain prefix test would let the second through. The project folder itself gives "." and
        // is refused as well.
        const std::filesystem::path rel = target.lexically_relative(base);
        below = !rel.empty() && *rel.begin() != ".." && rel != ".";
    }
    if (!below) {
        GetLog().Error("Folder \"" + folder + "\" is not below the project folder \"" + projectFolder +
                       "\"; not deleted.");
        return false;
    }
    if (!DirectoryExists(target.string())) return true;
    return ShellDeleteFolder(target.string(), false, false);
}

std::string AbsoluteProjectPath(const std::string& file) {
    if (TrimText(file).empty()) return file;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(file, ec);
    return ec ? file : path.lexically_normal().string();
}

namespace {

// Beside the project file, named after it: "/p/Show.qrn" -> "/p/Show". Empty when the file
// text names neither a folder nor a name (".qrn").
std::filesystem::path ProjectFolderPath(const std::string& projectFile) {
    if (projectFile.empty()) return {};
    std::string folder;
    std::string name;
    SplitFilePath(projectFile, folder, name);
    return std::filesystem::path(TrimText(folder)) / TrimText(name);
}

// The text of a folder as the project's folders are handed out: with a trailing separator.
std::string FolderText(const std::filesystem::path& folder) { return (folder / "").native(); }

}  // namespace

std::string ProjectFolderOf(const std::string& projectFile) { return FolderText(ProjectFolderPath(projectFile)); }

std::string WorkFolderOf(const std::string& projectFile) {
    const std::filesystem::path project = ProjectFolderPath(projectFile);
    // Without this test an empty project path would yield the relative folder "Work/", which
    // depends on the current folder.
    return project.empty() ? std::string() : FolderText(project / "Work");
}

std::string DefaultBaseFolderOf(const std::string& projectFile, const std::string& nameFormat) {
    std::filesystem::path folder = ProjectFolderPath(projectFile);
    if (folder.empty()) return {};
    // For "/p/.qrn" the project path is "/p/", with no last part to name the new folder after; its
    // parent path "/p" has one.
    if (!folder.has_filename()) folder = folder.parent_path();  // a project file named ".qrn"
    std::string name = nameFormat;
    const std::size_t at = name.find("$1");
    // A format without "$1" or with a "/" falls back to the default, so the replacement below
    // finds its mark and the result stays one folder beside the project: "/p/Show.qrn" gives
    // "/p/Show files/".
    if (at == std::string::npos || name.find('/') != std::string::npos) name = "$1 files";
    name.replace(name.find("$1"), 2, folder.filename().native());
    return FolderText(folder.parent_path() / name);
}

std::string PublishFolderOf(const std::string& projectFile, int kind) {
    const std::filesystem::path project = ProjectFolderPath(projectFile);
    if (project.empty()) return {};
    // IsInProjectSubfolder lists these folder names, and "Work", in lower case; a name changed
    // only here would let published files be read back as content of the base folder.
    switch (kind) {
        case kPublishKindCD: return FolderText(project / "Publish CD");
        case kPublishKindEXE: return FolderText(project / "Publish EXE");
        case kPublishKindUSB: return FolderText(project / "Publish USB");
        default: return {};
    }
}

void RemoveLeftoversOfEndedRuns(const std::string& projectFile) {
    try {
        RemoveAbandonedTempFolders();
        if (TrimText(projectFile).empty()) return;
        if (!RemoveAbandonedCompactCopy(projectFile))
            GetLog().Debug("The compacted copy of " + projectFile + " is kept: a compaction may still run.");
        const std::filesystem::path project = ProjectFolderPath(projectFile);
        if (project.empty()) return;
        const std::filesystem::path work = project / "Work";
        TEarlyDataFiles::RemoveLeftovers(work.native());
        const std::string suffix = "-compact";
        std::error_code ec;
        // A missing or unreadable work folder sets ec and ends the loop instead of throwing.
        for (std::filesystem::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().native();
            // A file named just "-compact" is skipped too, as cutting the suffix would leave no
            // name; "Show.qrf-compact" leads to "Show.qrf".
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            RemoveAbandonedCompactCopy(work / name.substr(0, name.size() - suffix.size()));
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("What ended runs left behind cannot be removed: ", e);
    }
}

namespace {

namespace fs = std::filesystem;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string GetPathBelowFolder(const std::string& path, const std::string& folder) {
    if (path.size() < folder.size()) return std::string();
    // The same number of bytes on both sides, so the rest starts right after the folder text.
    if (LowerCaseText(path.substr(0, folder.size())) != LowerCaseText(folder)) return std::string();
    // A path equal to the folder leaves an empty rest, which the caller cannot tell from no match.
    std::string rest = path.substr(folder.size());
    if (!rest.empty() && IsSeparator(rest[0])) rest.erase(0, 1);
    return rest;
}

TProjectFilesFilter::TProjectFilesFilter(const TStrings& paths, const std::string& projectFile,
                                         const std::string& projectName)
    : projectFileKey_(LowerCaseText(TrimText(projectFile))) {
    if (!TrimText(projectFile).empty()) {
        // The open project is added on its own, since its file need not be among the paths; its
        // folder takes the name given by the caller, not the one in the file path.
        projectFolders_.push_back((fs::path(ExtractFilePath(projectFile)) / TrimText(projectName) / "").native());
    }
    // Every other project found: its folder beside its file, named after it.
    for (const std::string& path : paths) {
        if (LowerCaseText(ExtractFileExt(path)) != ".qrn") continue;
        projectFolders_.push_back((fs::path(ExtractFilePath(path)) / ExtractFileNameNoExt(path) / "").native());
    }
}

bool TProjectFilesFilter::IsProjectFileName(const std::string& path) {
    const std::string name = LowerCaseText(ExtractFileName(path));
    const std::size_t at = name.rfind(".qrn");
    if (at == std::string::npos) return false;
    // What follows the last ".qrn" must match in full: "Show.qrn-journal" leaves "-journal" and
    // counts, "Show.qrnx" leaves "x" and does not.
    const std::string rest = name.substr(at + 4);
    return rest.empty() || rest == "-journal" || rest == "-compact" || rest == "-compact-journal";
}

bool TProjectFilesFilter::Excludes(const std::string& path) const {
    // Catches the open project even when its file does not end in ".qrn"; the test for an empty
    // key keeps a blank path from matching when no project is open.
    if (!projectFileKey_.empty() && LowerCaseText(TrimText(path)) == projectFileKey_) return true;
    if (IsProjectFileName(path)) return true;
    for (const std::string& folder : projectFolders_)
        if (IsInProjectSubfolder(path, folder)) return true;
    return false;
}

bool IsInProjectSubfolder(const std::string& path, const std::string& projectFolder) {
    const std::string base = (fs::path(projectFolder) / "").native();
    if (base.empty()) return false;
    if (path.size() <= base.size() || LowerCaseText(path.substr(0, base.size())) != LowerCaseText(base)) return false;
    // The first folder below the project folder: one of the four, or the staging folder of a
    // publication ("Publish CD.staging", and "Publish CD.staging-old" while one is replaced).
    const std::size_t end = path.find('/', base.size());
    // A separator must follow the first folder, so "/p/Show/Work" itself is not inside, while
    // "/p/Show/Work/a.qrf" is: the base takes 8 bytes, the next "/" is at 12, and the part between
    // is "Work".
    if (end == std::string::npos) return false;
    const std::string first = LowerCaseText(path.substr(base.size(), end - base.size()));
    for (const char* sub : {"publish cd", "publish exe", "publish usb"}) {
        const std::string staging = std::string(sub) + ".staging";
        if (first == sub || first == staging || first == staging + "-old") return true;
    }
    return first == "work";
}

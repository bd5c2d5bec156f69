/*
 * Searches folder trees for a data file that another connection holds and stops at the first one.
 * The form for several folders calls the one for a single folder, which asks IsDataFileInUse about
 * each candidate; a hit is logged there with its cause. The answer describes only the moment of
 * the check.
 */
#include "engine/DataFilesInUse.h"

#include <filesystem>
#include <system_error>

#include "platform/DbEngine.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "engine/acrdbUtils.h"
#include "platform/ZyFileSystem.h"

namespace fs = std::filesystem;

namespace {

bool IsDataFileName(const fs::path& path) { return LowerCaseText(path.extension().string()) == ".qrf"; }

}  // namespace

bool IsDataFileInUse(const fs::path& path) {
    const std::string held = DatabaseFileHeldAgainstReaders(path.native());
    if (held.empty()) return false;
    GetLog().Warn("Data file \"" + path.native() + "\" is in use by another program: " + held);
    return true;
}

std::string FindDataFileInUse(const fs::path& folder) {
    if (folder.empty()) return {};
    // "work/" would follow a link named work; the folder itself is looked at, a link is no folder.
    fs::path top = folder;
    // "work/" has an empty last part, so its parent "work" is taken.
    if (!top.has_filename()) top = top.parent_path();
    std::error_code ec;
    // A missing folder also fails this test and gives the empty result.
    if (!fs::is_directory(fs::symlink_status(top, ec))) return {};
    fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::file_status status(OwnFileType(*it, ec));
        if (ec) break;
        // The lock is tested last, so only regular files with the right extension are probed.
        if (fs::is_regular_file(status) && IsDataFileName(it->path()) && IsDataFileInUse(it->path()))
            return it->path().native();
    }
    return {};
}

std::string FindDataFileInUse(std::initializer_list<fs::path> folders) {
    for (const fs::path& folder : folders) {
        std::string found = FindDataFileInUse(folder);
        if (!found.empty()) return found;
    }
    return {};
}

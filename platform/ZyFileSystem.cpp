/*
 * Answers questions about files, locks and mounts from the system's own calls and its /proc texts,
 * and moves files to the desktop trash. The parsers of the lock and mount texts take the text as a
 * parameter, and thin wrappers feed them the live /proc files. Failures come back as false, an
 * error number or an empty string. Whether a symbolic link is followed differs from function to
 * function and is part of what each one means.
 */
#include "platform/ZyFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

// Looks at the owner's permission bit of the link's target, whoever runs the program. On failure
// the output keeps its old value.
bool GetOwnerWritable(const std::string& path, bool& writable) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    writable = (st.st_mode & S_IWUSR) != 0;
    return true;
}

namespace {

// Both times are joined into one nanosecond count (1.5 seconds becomes 1500000000), so two changes
// within the same second can still differ.
TFileIdentity IdentityOf(const struct stat& st) {
    const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
    TFileIdentity identity;
    identity.Device = static_cast<unsigned long long>(st.st_dev);
    identity.Inode = static_cast<unsigned long long>(st.st_ino);
    identity.Size = static_cast<long long>(st.st_size);
    identity.Modified = ns(st.st_mtim);
    identity.Changed = ns(st.st_ctim);
    return identity;
}

}  // namespace

// lstat does not follow links, so a link is refused even when it leads to a regular file.
// GetFollowedStatus is the variant that follows.
bool GetFileIdentity(const std::string& path, TFileIdentity& identity) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    identity = IdentityOf(st);
    return true;
}

fs::file_type OwnFileType(const fs::directory_entry& entry, std::error_code& ec) {
    ec.clear();
    // is_symlink answers from the listing's type when there is one; an entry that is no link is
    // what it leads to, which the other questions answer from the listing too.
    if (entry.is_symlink(ec)) return fs::file_type::symlink;
    if (ec) return fs::file_type::none;
    if (entry.is_regular_file(ec)) return fs::file_type::regular;
    if (ec) return fs::file_type::none;
    if (entry.is_directory(ec)) return fs::file_type::directory;
    if (ec) return fs::file_type::none;
    // What remains is neither link, regular file nor directory, for example a socket, pipe or
    // device.
    return entry.symlink_status(ec).type();
}

bool GetFollowedStatus(const std::string& path, TFollowedStatus& status) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    // Clears leftovers from an earlier call; for anything but a regular file the Identity then
    // stays at its defaults.
    status = {};
    // The mask drops the file type bits: 0100644 becomes 0644.
    status.Permissions = static_cast<unsigned>(st.st_mode & 07777);
    status.IsFile = S_ISREG(st.st_mode);
    if (status.IsFile) status.Identity = IdentityOf(st);
    return true;
}

// Changes the owner's write bit alone: 0664 becomes 0464 when writable is false, and the group
// keeps its right.
bool SetOwnerWritable(const std::string& path, bool writable) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    const mode_t mode = writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~static_cast<mode_t>(S_IWUSR));
    if (::chmod(path.c_str(), mode & 07777) != 0) return false;
    // A file system may accept the call and keep the old bits (some network and FAT mounts).
    struct stat after {};
    if (::stat(path.c_str(), &after) != 0) return false;
    return ((after.st_mode & S_IWUSR) != 0) == writable;
}

// AT_EACCESS checks with the effective user and group, which are the ones a real open uses;
// without it the real ones would count.
bool HasReadWriteAccess(const std::string& path) {
    return !path.empty() && ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// Returns 0 when reading is allowed, otherwise the system's error number, so a caller can tell a
// missing file (ENOENT) from a refused one (EACCES).
int ReadAccessError(const std::string& path) {
    if (path.empty()) return ENOENT;
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int WriteAccessError(const std::string& path) {
    if (path.empty()) return ENOENT;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The check for a regular file is needed because X_OK also succeeds on a directory that may be
// searched.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool LocksTextHasInode(const std::string& locksText, unsigned major, unsigned minor, unsigned long long inode) {
    // Lines look like "1: POSIX  ADVISORY  WRITE 1234 08:01:123456 0 EOF"; waiting requests add
    // "->" after the number. The device is printed as hex major:minor, the inode in decimal.
    std::istringstream in(locksText);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            unsigned maj = 0, min = 0;
            unsigned long long ino = 0;
            char tail = 0;
            // Two colons single out the device and inode word; the leading "1:" has just one. A
            // count of exactly 3 means that nothing follows the inode, since a further character
            // would fill tail and give 4. "08:01:123456" yields major 8, minor 1 and inode 123456.
            if (std::count(w.begin(), w.end(), ':') == 2 &&
                std::sscanf(w.c_str(), "%x:%x:%llu%c", &maj, &min, &ino, &tail) == 3) {
                if (ino == inode && maj == major && min == minor) return true;
                // A line names one file, so its remaining words need no look.
                break;
            }
        }
    }
    return false;
}

// Follows links, so the target's inode is compared. False also means that the path or /proc/locks
// could not be read, and locks of this process count as well.
bool IsFileLockedByAnyProcess(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    std::ifstream in("/proc/locks");
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    return LocksTextHasInode(text.str(), ::major(st.st_dev), ::minor(st.st_dev),
                             static_cast<unsigned long long>(st.st_ino));
}

namespace {

// mountinfo escapes blanks, tabs, new lines and backslashes as octal "\ooo".
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // All three octal digits must be present, otherwise the backslash is copied as it stands.
        // "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool IsNetworkFsType(const std::string& type) {
    return type == "cifs" || type == "smb3" || type == "smbfs" || type == "nfs" || type == "nfs4";
}

// "server:/export" (NFS) becomes "//server/export"; "//server/share" (CIFS) stays.
std::string ShareName(const std::string& source) {
    if (source.rfind("//", 0) == 0) return source;
    // "nas:/export" is split at the first colon into "nas" and "/export" and becomes
    // "//nas/export". A missing slash after the colon is added.
    const auto colon = source.find(':');
    if (colon != std::string::npos) {
        std::string rest = source.substr(colon + 1);
        if (rest.empty() || rest[0] != '/') rest = "/" + rest;
        return "//" + source.substr(0, colon) + rest;
    }
    return source;
}

}  // namespace

// Finds the mount that holds the path and replaces the mount point by the share's name. With
// "nas:/export" mounted as nfs on "/mnt/nas", the path "/mnt/nas/a/b.txt" becomes
// "//nas/export/a/b.txt". On false networkPath is untouched.
bool NetworkNameFromMountInfo(const std::string& mountInfo, const std::string& path, std::string& networkPath) {
    // Removes "." and ".." by text alone, without resolving links; a relative path is refused.
    const std::string target = fs::path(path).lexically_normal().string();
    if (target.empty() || target[0] != '/') return false;
    std::istringstream in(mountInfo);
    std::string line;
    std::size_t bestLen = 0;
    bool found = false;
    // The source already names the mounted part of the share ("//srv/share/sub", "nas:/export").
    std::string bestType, bestSource, bestMount;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> f;
        std::string w;
        while (words >> w) f.push_back(w);
        // id parent maj:min root mountpoint options [optional fields...] - fstype source superopts
        std::size_t dash = 0;
        // The first six fields are fixed but the number of optional ones varies, so the type and
        // source can only be found from the lone "-". Index 0 can therefore serve as "not found".
        for (std::size_t i = 6; i < f.size(); ++i)
            if (f[i] == "-") { dash = i; break; }
        if (dash == 0 || dash + 2 >= f.size()) continue;
        const std::string mount = Unescape(f[4]);
        // The separator after the prefix keeps "/mnt/nas" from covering "/mnt/nas2". The root
        // needs its own case, because its name already ends in the separator.
        const bool covers = mount == "/" ? true
                                         : (target == mount || (target.size() > mount.size() &&
                                                                target.compare(0, mount.size(), mount) == 0 &&
                                                                target[mount.size()] == '/'));
        // The last of equally long mount points is the one on top.
        if (covers && mount.size() >= bestLen) {
            bestLen = mount.size();
            bestMount = mount;
            bestType = f[dash + 1];
            bestSource = Unescape(f[dash + 2]);
            found = true;
        }
    }
    // Only the innermost mount decides: a local disk mounted inside a share gives false.
    if (!found || !IsNetworkFsType(bestType)) return false;
    std::string result = ShareName(bestSource);
    while (result.size() > 2 && result.back() == '/') result.pop_back();
    // The extra 1 skips the separator. When the path is the mount point itself, min keeps the
    // start within the text, where substr would otherwise throw, and the rest is empty.
    std::string rest = bestMount == "/" ? target.substr(1) : target.substr(std::min(target.size(), bestMount.size() + 1));
    if (!rest.empty()) result += "/" + rest;
    networkPath = result;
    return true;
}

// Uses the mount table as this process sees it, which may differ from that of a process in another
// mount namespace.
bool NetworkNameOfPath(const std::string& path, std::string& networkPath) {
    if (path.empty() || path[0] != '/') return false;
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    return NetworkNameFromMountInfo(text.str(), path, networkPath);
}

// An unset variable and an empty one both give the empty string.
std::string EnvText(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string ProgramPath() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

namespace {

// Percent-encoding of the path in a .trashinfo file (RFC 3986 unreserved characters and "/" stay).
std::string TrashUrlPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F, as the index into hex
    // requires. The bytes C3 BC become "%C3%BC".
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

// Follows the desktop trash layout: the file goes to "files" and a record of its old path to
// "info", both under the same name. The record comes first and is removed again if the move fails.
bool MoveToTrash(const std::string& path) {
    std::error_code ec;
    const fs::path source = fs::absolute(path, ec);
    // symlink_status looks at the link itself, so a link whose target is gone can still be moved.
    if (ec || !fs::exists(fs::symlink_status(source, ec))) return false;
    std::string dataHome = EnvText("XDG_DATA_HOME");
    if (dataHome.empty()) {
        const std::string home = EnvText("HOME");
        if (home.empty()) return false;
        dataHome = home + "/.local/share";
    }
    const fs::path trash = fs::path(dataHome) / "Trash";
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);
    // Errors of the two create calls are not looked at there; what counts is that both folders
    // exist now.
    if (!fs::is_directory(trash / "files") || !fs::is_directory(trash / "info")) return false;

    const std::string base = source.filename().string();
    // A taken name gets a number: "a.txt", then "a.txt.2", "a.txt.3" and so on up to 9999.
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const fs::path info = trash / "info" / (name + ".trashinfo");
        // The info file is created exclusively first: it reserves the name.
        FILE* f = std::fopen(info.c_str(), "wx");
        if (!f) {
            // Only a taken name is worth another number; other errors, such as a missing write
            // right, end the attempt.
            if (errno == EEXIST) continue;
            return false;
        }
        char stamp[32] = {};
        const std::time_t now = std::time(nullptr);
        std::tm tmNow {};
        localtime_r(&now, &tmNow);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tmNow);
        std::fprintf(f, "[Trash Info]\nPath=%s\nDeletionDate=%s\n", TrashUrlPath(source.lexically_normal().string()).c_str(),
                     stamp);
        // Buffered text may reach the disk only at the close, so a full disk can show up here.
        const bool written = std::fclose(f) == 0;
        const fs::path dest = trash / "files" / name;
        // rename would silently replace an existing file, so a file left in "files" without its
        // record must be ruled out first.
        if (written && !fs::exists(fs::symlink_status(dest, ec))) {
            // rename cannot cross file systems; the source then stays where it is and the call
            // returns false.
            fs::rename(source, dest, ec);
            if (!ec) return true;
        }
        // Frees the reserved name, so that no record stays behind without its file.
        fs::remove(info, ec);
        return false;
    }
    return false;
}

/*
 * Holds an exclusive flock on a file named after the lock, in a folder of the user's own. Acquire
 * stores the descriptor only once the lock is taken, so fd_ at zero or above means held, and
 * Release or the destructor ends that. The file stays: were it deleted, a newcomer could lock a
 * fresh file while another process still held the old one.
 */
#include "platform/ZyInstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// The lock name as a file name: the characters that cannot be part of one become "_".
std::string LockFileName(const std::string& name) {
    // "a/b" gives "a_b.lock" and so shares its lock with the name "a_b"; an empty name gives
    // "_.lock".
    std::string result;
    for (char c : name) result += (c == '/' || c == '\0') ? '_' : c;
    if (result.empty() || result == "." || result == "..") result = "_" + result;
    return result + ".lock";
}

}  // namespace

TInstanceLock::TInstanceLock(std::string name) : name_(std::move(name)) {}

TInstanceLock::~TInstanceLock() { Release(); }

std::string TInstanceLock::RuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && IsFolder(runtime)) {
        return WithSlash(runtime);
    }
    // No session runtime folder (a plain su or ssh session): a private folder of our own.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = WithSlash(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    const std::string folder = base + "corvantis-" + std::to_string(::getuid());
    // A folder that already exists passes here; the look at its type and owner below decides
    // whether it is used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // Someone else's folder (or a link planted there) is never used.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    return WithSlash(folder);
}

std::string TInstanceLock::FilePath() const {
    const std::string folder = RuntimeFolder();
    return folder.empty() ? std::string() : folder + LockFileName(name_);
}

TInstanceLockResult TInstanceLock::Acquire() {
    if (fd_ >= 0) return TInstanceLockResult::Acquired;
    const std::string path = FilePath();
    if (path.empty()) return TInstanceLockResult::Unavailable;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return TInstanceLockResult::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno. Since flock belongs to the opened file,
        // a second TInstanceLock of the same name in this process gets AlreadyRunning too.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? TInstanceLockResult::AlreadyRunning : TInstanceLockResult::Unavailable;
    }
    fd_ = fd;
    return TInstanceLockResult::Acquired;
}

void TInstanceLock::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

#include "platform/ZyProjectLock.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileOutput.h"

namespace {

using TFileId = std::pair<dev_t, ino_t>;

struct THeld {
    pid_t owner = 0;  // a child made by fork copies the list, not the locks
    TProjectLock* lock = nullptr;
};

// The files whose lock this process holds. A second descriptor of this process would meet its
// own lock, so the probe does not look at these.
std::mutex gHeldMutex;
std::map<TFileId, THeld>& HeldList() {
    static std::map<TFileId, THeld> held;
    return held;
}

TProjectLock* HeldHere(const TFileId& id) {
    const auto it = HeldList().find(id);
    return it != HeldList().end() && it->second.owner == ::getpid() ? it->second.lock : nullptr;
}

bool FileIdOf(int fd, TFileId& id) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool PathIdOf(const std::string& path, TFileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

}  // namespace

TProjectLock::~TProjectLock() {
    std::lock_guard<std::mutex> lock(gHeldMutex);
    if (fd_ < 0) return;
    TFileId id;
    if (FileIdOf(fd_, id)) HeldList().erase(id);
    ::close(fd_);
}

std::unique_ptr<TProjectLock> TProjectLock::TryTake(const std::string& path, std::string& why) {
    // A file this process holds already is refused before it is opened: closing a second
    // descriptor would drop the database engine's locks on it.
    TFileId id;
    if (!PathIdOf(path, id)) {
        why = OsErrorMessage("The project file cannot be examined", path, errno);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gHeldMutex);
    if (HeldHere(id)) {
        why = "the project is in use by another run of this program";
        return nullptr;
    }
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid() || !FileIdOf(fd.Get(), id)) {
        why = OsErrorMessage("The project file cannot be opened to be locked", path, errno);
        return nullptr;
    }
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        why = error == EWOULDBLOCK ? "the project is in use by another program"
                                   : OsErrorMessage("The project file cannot be locked", path, error);
        return nullptr;
    }
    std::unique_ptr<TProjectLock> result(new TProjectLock);
    result->path_ = path;
    result->fd_ = fd.Release();
    HeldList()[id] = {::getpid(), result.get()};
    return result;
}

bool IsProjectLockedElsewhere(const std::string& path) {
    TFileId id;
    if (!PathIdOf(path, id)) return false;
    {
        std::lock_guard<std::mutex> lock(gHeldMutex);
        if (HeldHere(id)) return false;
    }
    const TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return false;
    if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    ::flock(fd.Get(), LOCK_UN);
    return false;
}

TProjectLockHandover::TProjectLockHandover(const std::string& file, const std::string& replacement) {
    TFileId id;
    if (!PathIdOf(file, id)) return;
    std::lock_guard<std::mutex> lock(gHeldMutex);
    if (!HeldHere(id)) return;
    // Nobody else knows the replacement yet: the lock is had at once.
    TFileDescriptor fd(::open(replacement.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return;
    fd_ = fd.Release();
    oldDev_ = id.first;
    oldIno_ = id.second;
}

TProjectLockHandover::~TProjectLockHandover() {
    // Not committed: the replacement goes (no connection of this process is open on it).
    if (fd_ >= 0) ::close(fd_);
}

void TProjectLockHandover::Commit() {
    if (fd_ < 0) return;
    std::lock_guard<std::mutex> lock(gHeldMutex);
    const TFileId oldId{oldDev_, oldIno_};
    TProjectLock* held = HeldHere(oldId);
    TFileId newId;
    if (held == nullptr || !FileIdOf(fd_, newId)) return;
    // The old file has been replaced and is nobody's project any more: closing its descriptor
    // only touches locks on that old file.
    ::close(held->fd_);
    held->fd_ = fd_;
    fd_ = -1;
    HeldList().erase(oldId);
    HeldList()[newId] = {::getpid(), held};
}

/*
 * Wraps the system calls for writing, copying, replacing and flushing files so that a failure
 * comes back as false with errno set, or as an EOsError. Buffers pass through WriteLoop, which
 * calls the function held in gWriteCall, so one replacement there changes the writes of
 * TAtomicFile, AppendWhole and the read-and-write branch of CopyOpenFile alike. TAtomicFile and
 * CopyFileContents share a pattern: fill a temporary file in the target's folder, close it, rename
 * it over the target, and unlink it on failure. Cleanup calls can change errno, so it is copied
 * before them.
 */
#include "platform/FileOutput.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ssize_t SystemWrite(int fd, const void* data, std::size_t size, std::int64_t offset) {
    if (offset < 0) return ::write(fd, data, size);
    return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

std::atomic<TWriteCall> gWriteCall{&SystemWrite};

// Progress is kept in p, size and offset together. With 10 bytes for offset 100 and a short write
// of 4, the next round writes 6 bytes at 104. A negative offset stays as it is and means the
// descriptor's own position. An empty buffer succeeds without a call.
bool WriteLoop(int fd, const void* data, std::size_t size, std::int64_t offset) {
    const char* p = static_cast<const char*>(data);
    // Loaded once, so a buffer is finished with the call it was begun with.
    const TWriteCall call = gWriteCall.load();
    while (size > 0) {
        const ssize_t n = call(fd, p, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A result of 0 sets no errno and would repeat forever here, so it is turned into an
        // error.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

// The folder part for a temporary name: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".",
// so the result can be joined with a slash in each case.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string OsErrorText(int error) {
    char buffer[256];
    // The GNU form returns the text (in the buffer or a static one).
    return std::string(::strerror_r(error, buffer, sizeof buffer));
}

std::string OsErrorMessage(const std::string& what, const std::string& path, int error) {
    std::string text = what;
    if (!path.empty()) text += " \"" + path + "\"";
    return text + ": " + OsErrorText(error);
}

EOsError::EOsError(const std::string& what, const std::string& path, int error)
    : std::runtime_error(OsErrorMessage(what, path, error)), code_(error) {}

void LetWritesFailAtTheSizeLimit() { ::signal(SIGXFSZ, SIG_IGN); }

void ThrowOsError(const std::string& what, const std::string& path, int error) {
    throw EOsError(what, path, error);
}

// errno is read here, so nothing that may change it can stand between the failed call and this
// one.
void ThrowOsError(const std::string& what, const std::string& path) { ThrowOsError(what, path, errno); }

// ---- TFileDescriptor ----

TFileDescriptor::~TFileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

int TFileDescriptor::Release() { return std::exchange(fd_, -1); }

bool TFileDescriptor::Close() {
    // Given up before closing, so the destructor does not close the number a second time even when
    // close reports an error; by then the number may belong to another file.
    const int fd = Release();
    return fd < 0 || ::close(fd) == 0;
}

// ---- Writing ----

bool WriteAll(int fd, const void* data, std::size_t size) { return WriteLoop(fd, data, size, -1); }

bool WriteAll(int fd, const std::string& bytes) { return WriteLoop(fd, bytes.data(), bytes.size(), -1); }

bool WriteAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
    // The offset has to fit a signed 64-bit number, since a negative one selects the plain write
    // in WriteLoop.
    return WriteLoop(fd, data, size, static_cast<std::int64_t>(offset));
}

// Null puts SystemWrite back, so gWriteCall holds a callable function at all times.
TWriteCall SetWriteCall(TWriteCall call) { return gWriteCall.exchange(call ? call : &SystemWrite); }

mode_t CurrentUmask() {
    // Stays in force when /proc cannot be read, has no such line, or its number does not parse.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                // The field is octal: the text after the six characters of "Umask:" is "0022"
                // behind a tab, which stoul skips, giving 022.
                mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            } catch (...) {
            }
            break;
        }
    }
    return mask;
}

mode_t ReplacementMode(const std::string& target) {
    struct stat st {};
    // 07777 keeps the set-id and sticky bits along with the permissions. Without a regular file
    // there, a mask of 022 gives 0666 less 022, which is 0644.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

bool FileSizeOf(int fd, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool TruncateFile(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

TFileDescriptor CreateForWriting(const std::string& name, bool program) {
    TFileDescriptor fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, program ? 0777 : 0666));
    if (fd.Valid() && program) {
        struct stat st {};
        // Shifting the read bits right by two turns them into execute bits for the same classes:
        // 0640 has 0440 readable, which becomes 0110, so the file ends as 0750.
        if (::fstat(fd.Get(), &st) == 0 && (st.st_mode & 0111) == 0)
            ::fchmod(fd.Get(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2));
    }
    return fd;
}

namespace {

// Copies the open source into the open target: a clone sharing the extents where the file system
// has them, else a copy in the kernel, else reading and writing. step, when given, is told the
// bytes copied after each piece (at most 8 MiB); false from it stops the copy (`stopped`). False
// with errno set.
bool CopyOpenFile(int in, const struct stat& st, int out,
                  const std::function<bool(std::uint64_t copied, std::uint64_t size)>& step, bool& stopped) {
    constexpr off_t kStepPiece = 8 << 20;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A clone takes the whole file at once, so step hears of it a single time with copied equal to
    // size.
    if (::ioctl(out, FICLONE, in) == 0) {
        if (step && !step(size, size)) stopped = true;
        return !stopped;
    }
    off_t left = st.st_size;
    bool kernel = true;
    while (left > 0) {
        ssize_t n = -1;
        if (kernel) {
            // Pieces are cut just for the sake of step: 20 MiB is asked for as 8, 8 and 4. Without
            // it the kernel is offered all that is left.
            const off_t piece = step ? std::min(left, kStepPiece) : left;
            n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(piece), 0);
            // These errors mean that the kernel cannot do this pair of files. Both calls work from
            // the descriptors' own positions, so the other branch goes on without seeking.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;  // the rest by reading and writing, from where it stopped
                continue;
            }
        } else {
            char buffer[1 << 16];
            n = ::read(in, buffer, sizeof buffer);
            // A failed write becomes -1 and shares the error path below. WriteAll retries
            // interrupted writes itself, so the EINTR retry there does not repeat bytes already
            // read.
            if (n > 0 && !WriteAll(out, buffer, static_cast<std::size_t>(n))) n = -1;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;  // the file became shorter meanwhile
            return false;
        }
        left -= n;
        if (step && !step(size - static_cast<std::uint64_t>(left), size)) {
            stopped = true;
            return false;
        }
    }
    return true;
}

}  // namespace

bool CopyFileContents(const std::string& from, const std::string& to,
                      const std::function<bool(std::uint64_t copied, std::uint64_t size)>& step) {
    const TFileDescriptor inFile(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    const int in = inFile.Get();
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // Made only where the name is free: O_EXCL never follows a link. A file or link of the name
    // is replaced by a copy written beside it and renamed over it.
    TFileDescriptor outFile(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
    std::string beside;
    if (!outFile.Valid()) {
        // Other errors, such as a missing folder, would hit the temporary file too and are
        // returned at once.
        if (errno != EEXIST) return false;
        std::string pattern = FolderOf(to) + "/." + NameOf(to) + ".XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        outFile = TFileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
        if (!outFile.Valid()) return false;
        // mkostemp has filled in the X characters and made the file 0600, without the source's
        // bits. They are set by hand, with the umask taken off as open() would have done.
        beside.assign(name.data());
        ::fchmod(outFile.Get(), st.st_mode & 0777 & ~CurrentUmask());
    }
    const std::string& made = beside.empty() ? to : beside;
    bool stopped = false;
    bool ok = CopyOpenFile(in, st, outFile.Get(), step, stopped);
    // Taken before Close and unlink can overwrite errno. A stop by step has no system error of its
    // own and is reported as ECANCELED.
    int error = stopped ? ECANCELED : ok ? 0 : errno;
    // The close happens whether or not the copy worked, but its error counts only when there is no
    // earlier one.
    if (!outFile.Close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !beside.empty() && ::rename(beside.c_str(), to.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(made.c_str());
        errno = error;
    }
    return ok;
}

namespace {

// The folder `name` in the folder `at`, made when it is not there; a link there goes and a folder
// takes its place, a file in the way stays and fails it (ENOTDIR). Other threads may make or
// replace the same folder at the same time: whatever one of them left is taken as it stands.
TFileDescriptor OpenOrMakeFolderAt(int at, const std::string& name) {
    // O_PATH gives a handle that serves as the starting point of further *at calls without needing
    // read permission on the folder.
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < 8; ++attempt) {
        TFileDescriptor folder(::openat(at, name.c_str(), kFlags));
        if (folder.Valid()) return folder;
        // Which of the two errors a link gives depends on the flags, so the entry is examined to
        // tell a link from a plain file.
        if (errno == ELOOP || errno == ENOTDIR) {
            struct stat st {};
            if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) return TFileDescriptor(-1);
            } else if (S_ISDIR(st.st_mode)) {
                continue;  // made meanwhile in place of the link
            } else if (!S_ISLNK(st.st_mode)) {
                errno = ENOTDIR;
                return TFileDescriptor(-1);
            } else if (::unlinkat(at, name.c_str(), 0) != 0) {
                if (errno == EISDIR) continue;  // the link was replaced meanwhile
                if (errno != ENOENT) return TFileDescriptor(-1);
            }
        } else if (errno != ENOENT) {
            return TFileDescriptor(-1);
        }
        // Success is not returned from here: the next round opens the folder with the same checks,
        // whoever made it. EEXIST therefore just means another look.
        if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST) return TFileDescriptor(-1);
    }
    // Eight rounds without a folder mean that others keep changing the name; giving up bounds the
    // loop.
    errno = EAGAIN;
    return TFileDescriptor(-1);
}

}  // namespace

bool MakeFoldersBelow(const std::string& base, const std::string& relative) {
    TFileDescriptor folder(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid() && errno == ENOENT) {
        // The base itself is the caller's: made with its parents as they are.
        std::error_code ec;
        // The error code is not looked at, because opening the base again fails with an errno of
        // its own if it was not made.
        std::filesystem::create_directories(base, ec);
        folder = TFileDescriptor(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    std::size_t start = 0;
    // Walks down one level at a time. For "a//b/" the parts are "a", an empty one that is skipped,
    // and "b"; start then equals the size and the loop ends.
    while (folder.Valid() && start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // Climbing up could leave the base. Folders made for earlier parts stay.
        if (part == "..") {
            errno = EINVAL;
            return false;
        }
        TFileDescriptor next = OpenOrMakeFolderAt(folder.Get(), part);
        if (!next.Valid()) return false;
        // The parent's descriptor is closed once the child's is held. Going on from descriptors
        // instead of a growing path means that a level renamed or replaced later cannot redirect
        // the next one.
        folder = std::move(next);
    }
    return folder.Valid();
}

bool ClearForNewFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    return false;
}

bool ExchangePaths(const std::string& a, const std::string& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool SyncPath(const std::string& path, bool folder) {
    // Reading access is enough for fsync, and O_DIRECTORY makes a file in the folder's place an
    // error.
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
    if (!fd.Valid()) return false;
    if (::fsync(fd.Get()) != 0 && errno != EINVAL) return false;
    return fd.Close();
}

bool SyncFolder(const std::string& folder) { return SyncPath(folder, true); }

bool SyncFileSystemOf(const std::string& path) {
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return false;
    if (::syncfs(fd.Get()) != 0) return false;
    return fd.Close();
}

// ---- TAtomicFile ----

TAtomicFile::TAtomicFile(const std::string& target) : target_(target), mode_(ReplacementMode(target)) {
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    std::string pattern = FolderOf(target) + "/." + NameOf(target) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) ThrowOsError("cannot create a temporary file beside", target);
    fd_ = TFileDescriptor(fd);
    temp_.assign(name.data());
}

TAtomicFile::~TAtomicFile() { Discard(); }

void TAtomicFile::Discard() {
    // After a commit the temporary name is no longer this object's, and an empty name means it was
    // discarded before; both make a repeated call harmless.
    if (committed_ || temp_.empty()) return;
    fd_.Close();
    ::unlink(temp_.c_str());
    temp_.clear();
}

void TAtomicFile::Write(const void* data, std::size_t size) {
    if (!fd_.Valid()) throw EOsError("cannot write", target_, EBADF);
    if (WriteAll(fd_.Get(), data, size)) return;
    // Kept because Discard closes and unlinks. Afterwards no descriptor is held, so a further
    // Write or Commit fails with EBADF.
    const int error = errno;
    Discard();
    ThrowOsError("cannot write", target_, error);
}

void TAtomicFile::Commit() {
    if (!fd_.Valid()) throw EOsError("cannot write", target_, EBADF);
    // Does not return, as ThrowOsError throws; the steps below rely on that to stop at the first
    // failure.
    const auto fail = [this](const char* what) {
        const int error = errno;
        Discard();
        ThrowOsError(what, target_, error);
    };
    if (::fchmod(fd_.Get(), mode_) != 0) fail("cannot set the mode of");
    // Flushed before the rename, or a crash could leave the target's name on content that had not
    // reached the disk.
    if (sync_ && ::fsync(fd_.Get()) != 0) fail("cannot write");
    // Closing can report a delayed write error, so it also has to come before the target is
    // replaced.
    if (!fd_.Close()) fail("cannot write");
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot replace");
    committed_ = true;
    // The rename is done; a folder that cannot be flushed (some file systems refuse) leaves it
    // to the system's own timing.
    if (sync_) SyncFolder(FolderOf(target_));
}

bool WriteFileAtomically(const std::string& target, const std::string& bytes, mode_t mode, std::string& error) {
    try {
        TAtomicFile file(target);
        file.SetMode(mode);
        file.Write(bytes);
        file.Commit();
        return true;
    } catch (const EOsError& e) {
        error = e.what();
        return false;
    }
}

// ---- Files of this user alone ----

bool PathEntryMissing(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0;
}

bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Mode 0750 has 050 left under the mask 077, so it is reduced to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

bool MakeFolder(const std::string& folder, mode_t mode) {
    return ::mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

TFileDescriptor OpenLockedForAppend(const std::string& name, bool& existed) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a reader, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. Both matter before fstat has shown what the name
    // is.
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    TFileDescriptor fd;
    // Two rounds: the file may come or go between the two opens.
    for (int attempt = 0; attempt < 2 && !fd.Valid(); ++attempt) {
        fd = TFileDescriptor(::open(name.c_str(), flags));
        if (fd.Valid()) {
            existed = true;
            break;
        }
        if (errno != ENOENT) return {};
        fd = TFileDescriptor(::open(name.c_str(), flags | O_CREAT | O_EXCL, 0600));
        if (fd.Valid()) {
            existed = false;
            break;
        }
        if (errno != EEXIST) return {};
    }
    if (!fd.Valid()) return {};
    struct stat st {};
    // The lock belongs to the open file and lasts until the descriptor is closed, so the caller
    // holds it by keeping the returned object.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return {};
    const int fl = ::fcntl(fd.Get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.Get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

// Needs to be the sole writer, as under the lock of OpenLockedForAppend: cutting back to the old
// size would also remove what others appended meanwhile. With 100 bytes before and 30 of 50
// written, the file goes from 130 back to 100.
bool AppendWhole(int fd, const std::string& bytes) {
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0;
    if (WriteAll(fd, bytes)) return true;
    const int error = errno;
    if (sized) {
        const int rc = ::ftruncate(fd, before.st_size);
        (void)rc;
    }
    errno = error;
    return false;
}

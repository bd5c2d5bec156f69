// The stub's operating-system pieces on Linux.
#include "stub/StubPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

bool GetOwnProgramPath(TStubText& path) {
    char buffer[TStubText::kCapacity + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
    path.Clear();
    path.Append(buffer, static_cast<size_t>(n));
    return !path.Overflowed();
}

bool DirectoryExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSymbolicLink(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool ForceDirectories(const char* path, unsigned long& error) {
    error = 0;
    if (DirectoryExists(path)) return true;
    TStubText partial;
    const size_t length = strlen(path);
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || path[i] == '/') {
            if (i > 0 && !partial.empty() && partial[partial.size() - 1] != '/') {
                if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
                    error = LastSystemError();
                    return false;
                }
            }
        }
        if (i < length) partial.Append(path[i]);
        if (partial.Overflowed()) {
            error = ENAMETOOLONG;
            return false;
        }
    }
    if (DirectoryExists(path)) return true;
    // mkdir left something else of the name alone: a file (or a link to no folder) in the way.
    struct stat st;
    error = lstat(path, &st) == 0 ? EEXIST : LastSystemError();
    return false;
}

bool ChangeDirectory(const char* path) {
    const int fd = open(path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fchdir(fd) == 0;
    close(fd);
    return ok;
}

bool DeleteFile(const char* path) { return unlink(path) == 0; }

bool EntryExists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

void PrepareProcessForWriting() { signal(SIGXFSZ, SIG_IGN); }

bool SyncWrittenFiles(unsigned long& error) {
    error = 0;
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || syncfs(fd) != 0) error = LastSystemError();
    if (fd >= 0) close(fd);
    return error == 0;
}

bool GetFileInfo(const char* path, TStubFileInfo& info) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    info.size = static_cast<uint64_t>(st.st_size);
    info.time = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
    return true;
}

namespace {

void AppendTwoDigits(TStubText& text, int value) {
    text.Append(static_cast<char>('0' + value / 10 % 10)).Append(static_cast<char>('0' + value % 10));
}

}  // namespace

void AppendLocalFileTime(TStubText& text, uint64_t time) {
    const time_t seconds = static_cast<time_t>(time / 1000000000u);
    struct tm local = {};
    if (!localtime_r(&seconds, &local)) {
        text.AppendNumber(static_cast<unsigned long>(seconds));
        return;
    }
    text.AppendNumber(static_cast<unsigned long>(local.tm_year + 1900)).Append('-');
    AppendTwoDigits(text, local.tm_mon + 1);
    text.Append('-');
    AppendTwoDigits(text, local.tm_mday);
    text.Append(' ');
    AppendTwoDigits(text, local.tm_hour);
    text.Append('.');
    AppendTwoDigits(text, local.tm_min);
    text.Append('.');
    AppendTwoDigits(text, local.tm_sec);
}

namespace {

// Where the database engine keeps its locks in every database file (its pending byte, then the
// reserved byte, then the range shared locks are taken on), far beyond the data of any small file.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

// True when another process holds a lock that a shared lock on the range would conflict with.
bool SharedLockRefused(int fd, off_t start, off_t length) {
    struct flock probe = {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    return fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace

bool IsDataFileLockedForWriting(const char* path) {
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = SharedLockRefused(fd, kPendingByte, 1) || SharedLockRefused(fd, kSharedFirst, kSharedSize);
    // The stub itself holds no lock, so closing the descriptor releases nothing of anybody's.
    close(fd);
    return locked;
}

bool IsOwnProgramFile(const char* path) {
    struct stat own;
    struct stat other;
    return stat("/proc/self/exe", &own) == 0 && stat(path, &other) == 0 && own.st_dev == other.st_dev &&
           own.st_ino == other.st_ino;
}

unsigned long LastSystemError() { return static_cast<unsigned long>(errno); }

bool IsExistsError(unsigned long code) { return code == EEXIST || code == ENOTEMPTY; }
bool IsNotFoundError(unsigned long code) { return code == ENOENT; }

void AppendSystemErrorText(TStubText& text, unsigned long code) {
    if (code == kStubErrorLinkOrNoFolder) {
        text.Append("a folder on the way is a symbolic link or no folder");
        return;
    }
    text.Append(strerror(static_cast<int>(code)));
}

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAt(void* context, uint64_t offset, void* buffer, size_t size) {
    const int fd = static_cast<int>(*static_cast<const intptr_t*>(context));
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A program (ELF or "#!" script) gets its execute bits. The file is opened without following a
// link, so only the unpacked file itself is ever changed.
bool MakeRunnableProgram(const char* file) {
    const int fd = open(file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char head[4] = {};
    const ssize_t n = read(fd, head, sizeof head);
    const bool program = (n >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
                         (n >= 2 && head[0] == '#' && head[1] == '!');
    struct stat st;
    if (program && fstat(fd, &st) == 0) {
        // Execute wherever reading is allowed, as "chmod +x" does under the usual umask.
        const mode_t mode = st.st_mode & 07777;
        fchmod(fd, mode | ((mode & 0444) >> 2) | S_IXUSR);
    }
    close(fd);
    return program;
}

}  // namespace

TStubFolder::~TStubFolder() { Close(); }

void TStubFolder::Close() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
    error_ = 0;
}

bool TStubFolder::Open(const char* relativePath) { return OpenLevels(relativePath, true); }

bool TStubFolder::OpenExisting(const char* relativePath) { return OpenLevels(relativePath, false); }

bool TStubFolder::OpenLevels(const char* relativePath, bool make) {
    Close();
    // O_PATH: a level the user may enter but not list is still a folder to write into.
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(".", kFlags);
    const char* part = relativePath;
    while (fd >= 0 && *part != '\0') {
        const char* slash = strchr(part, '/');
        const size_t length = slash ? static_cast<size_t>(slash - part) : strlen(part);
        TStubText name;
        name.Append(part, length);
        part += length;
        if (*part == '/') ++part;
        if (name.empty()) continue;
        if (name.Overflowed()) {
            close(fd);
            return false;
        }
        int next = openat(fd, name.c_str(), kFlags);
        if (next < 0 && make && errno == ENOENT && (mkdirat(fd, name.c_str(), 0777) == 0 || errno == EEXIST))
            next = openat(fd, name.c_str(), kFlags);
        // A link (ELOOP) or a file (ENOTDIR) at this level ends the walk.
        if (next < 0) error_ = (errno == ELOOP || errno == ENOTDIR) ? kStubErrorLinkOrNoFolder : LastSystemError();
        close(fd);
        fd = next;
    }
    if (fd < 0 && error_ == 0) error_ = LastSystemError();
    handle_ = fd;
    return fd >= 0;
}

bool TStubFolder::ListNames(void (*visit)(void* context, const char* name), void* context) {
    if (handle_ < 0) return false;
    // The folder's own descriptor only reaches it; listing needs one opened for reading.
    const int fd = openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) visit(context, entry->d_name);
    }
    closedir(dir);
    return true;
}

bool TStubFolder::Rename(const char* from, const char* to) {
    const int fd = static_cast<int>(handle_);
    if (fd >= 0 && renameat(fd, from, fd, to) == 0) return true;
    error_ = fd >= 0 ? LastSystemError() : EBADF;
    return false;
}

bool TStubFolder::RenameNoReplace(const char* from, const char* to) {
    const int fd = static_cast<int>(handle_);
    if (fd < 0) {
        error_ = EBADF;
        return false;
    }
    if (renameat2(fd, from, fd, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        error_ = LastSystemError();
        return false;
    }
    // A file system without the flag: a hard link takes the name only when it is free.
    if (linkat(fd, from, fd, to, 0) == 0) {
        unlinkat(fd, from, 0);
        return true;
    }
    if (errno == EEXIST || errno == ENOENT) {
        error_ = LastSystemError();
        return false;
    }
    // Nor hard links (FAT): the name is checked just before the rename.
    struct stat st;
    if (fstatat(fd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        error_ = EEXIST;
        return false;
    }
    return Rename(from, to);
}

bool TStubFolder::Delete(const char* name) {
    return handle_ >= 0 && unlinkat(static_cast<int>(handle_), name, 0) == 0;
}

bool TStubFolder::DeleteUnlessBeingWritten(const char* name) {
    const int dir = static_cast<int>(handle_);
    if (dir < 0) return false;
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A link is nobody's part file: it goes (the link itself, never its target).
    if (fd < 0) return errno == ELOOP && unlinkat(dir, name, 0) == 0;
    struct stat held;
    struct stat named;
    bool deleted = false;
    // Removed only while this run holds the lock, and only when the name still is that file (the
    // writer may have renamed it and made the next one of the name).
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        deleted = unlinkat(dir, name, 0) == 0;
    close(fd);
    return deleted;
}

bool TStubFolder::Sync() {
    if (handle_ < 0) {
        error_ = EBADF;
        return false;
    }
    // The folder's own descriptor only reaches it; a flush needs one opened for reading.
    const int fd = openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && (fsync(fd) == 0 || errno == EINVAL);
    if (!ok) error_ = LastSystemError();
    if (fd >= 0) close(fd);
    return ok;
}

TStubOutFile::~TStubOutFile() { Close(); }

bool TStubOutFile::Create(const TStubFolder& folder, const char* name) {
    Close();
    const int dir = static_cast<int>(folder.handle_);
    if (dir < 0) {
        error_ = EBADF;
        return false;
    }
    // O_EXCL never follows a link: a planted link in place of the part file is removed below.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = openat(dir, name, flags, 0666);
        if (fd < 0 && errno == EEXIST) {
            unlinkat(dir, name, 0);
            fd = openat(dir, name, flags, 0666);
        }
        if (fd < 0) {
            error_ = LastSystemError();
            return false;
        }
        // The lock tells other starts the file is being written. One of them may have taken the
        // file for a leftover and removed it in the moment before the lock: then it is made again.
        struct stat st;
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0) {
            error_ = LastSystemError();
            close(fd);
            return false;
        }
        if (st.st_nlink > 0) {
            handle_ = fd;
            return true;
        }
        close(fd);
    }
    error_ = EAGAIN;
    return false;
}

bool TStubOutFile::Finish() { return handle_ >= 0; }

bool TStubOutFile::Info(TStubFileInfo& info) const {
    struct stat st;
    if (handle_ < 0 || fstat(static_cast<int>(handle_), &st) != 0) return false;
    info.size = static_cast<uint64_t>(st.st_size);
    info.time = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec);
    return true;
}

bool TStubOutFile::Sync() {
    if (handle_ >= 0 && fsync(static_cast<int>(handle_)) == 0) return true;
    error_ = handle_ >= 0 ? LastSystemError() : EBADF;
    return false;
}

bool TStubOutFile::Write(const uint8_t* data, size_t size) {
    if (handle_ >= 0 && WriteAll(static_cast<int>(handle_), data, size)) return true;
    error_ = handle_ >= 0 ? LastSystemError() : EBADF;
    return false;
}

bool TStubOutFile::Close() {
    if (handle_ < 0) return true;
    const bool ok = close(static_cast<int>(handle_)) == 0;
    if (!ok) error_ = LastSystemError();
    handle_ = -1;
    return ok;
}

TStubFileSource::~TStubFileSource() { Close(); }

bool TStubFileSource::Open(const char* path) {
    Close();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    handle_ = fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0) {
        Close();
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

bool TStubFileSource::OpenOwnProgram() { return Open("/proc/self/exe"); }

void TStubFileSource::Close() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
    size_ = 0;
}

TZipSource TStubFileSource::Source() {
    TZipSource source;
    source.context = &handle_;
    source.readAt = ReadAt;
    source.size = size_;
    return source;
}

void ShellOpenFile(const char* file, const char* workDir) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    posix_spawn_file_actions_addchdir_np(&actions, workDir);
    pid_t pid = 0;
    if (MakeRunnableProgram(file)) {
        char* argv[] = {const_cast<char*>(file), nullptr};
        posix_spawn(&pid, file, &actions, nullptr, argv, environ);
    } else {
        char opener[] = "xdg-open";
        char* argv[] = {opener, const_cast<char*>(file), nullptr};
        posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void ShowErrorBox(const char* text) {
    TStubText line("Anwendungsfehler: ");
    const size_t length = strlen(text);
    line.Append(text, length < 2048 ? length : 2048).Append('\n');
    WriteAll(2, reinterpret_cast<const uint8_t*>(line.c_str()), line.size());
}

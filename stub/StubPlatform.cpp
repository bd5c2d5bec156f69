#include "StubPlatform.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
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
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool ForceDirectories(const char* path) {
    if (DirectoryExists(path)) return true;
    TStubText partial;
    const size_t length = strlen(path);
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || path[i] == '/') {
            if (i > 0 && !partial.empty() && partial[partial.size() - 1] != '/') {
                if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
            }
        }
        if (i < length) partial.Append(path[i]);
        if (partial.Overflowed()) return false;
    }
    return DirectoryExists(path);
}

bool ChangeDirectory(const char* path) { return chdir(path) == 0; }

bool DeleteFile(const char* path) { return unlink(path) == 0; }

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

namespace {

bool ReadAt(void* context, uint64_t offset, void* buffer, size_t size) {
    const int fd = *static_cast<const int*>(context);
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

bool IsProgramFile(const char* file) {
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char head[4] = {};
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    if (n >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

}  // namespace

TStubFileSource::~TStubFileSource() { Close(); }

bool TStubFileSource::Open(const char* path) {
    Close();
    fd_ = open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st;
    if (fstat(fd_, &st) != 0 || st.st_size < 0) {
        Close();
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

void TStubFileSource::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    size_ = 0;
}

TZipSource TStubFileSource::Source() {
    TZipSource source;
    source.context = &fd_;
    source.readAt = ReadAt;
    source.size = size_;
    return source;
}

void ShellOpenFile(const char* file) {
    pid_t pid = 0;
    if (IsProgramFile(file)) {
        struct stat st;
        if (stat(file, &st) == 0) {
            // Execute wherever reading is allowed, as "chmod +x" does under the usual umask.
            const mode_t mode = st.st_mode & 07777;
            chmod(file, mode | ((mode & 0444) >> 2) | S_IXUSR);
        }
        char* argv[] = {const_cast<char*>(file), nullptr};
        posix_spawn(&pid, file, nullptr, nullptr, argv, environ);
        return;
    }
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(file), nullptr};
    posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
}

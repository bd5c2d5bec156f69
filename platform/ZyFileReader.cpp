/*
 * Gives positioned reads on one regular file through a descriptor that the object owns. Open must
 * succeed before the reads can deliver data; it also records the size, mode and time that the
 * accessors return. Reads use pread and leave no file position behind, so their order does not
 * matter.
 */
#include "platform/ZyFileReader.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TFileReader::~TFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool TFileReader::Open(const std::string& path) {
    // The old file is closed and its facts reset first, so a failed Open leaves the reader closed
    // and not on the earlier file.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    size_ = 0;
    mode_ = 0;
    modified_ = 0;
    // This value remains only for an empty path, which never reaches the system call.
    openError_ = ENOENT;
    if (path.empty()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        openError_ = errno;
        return false;
    }
    struct stat st {};
    // Asking the descriptor and not the path makes the facts belong to the very file that was
    // opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        openError_ = 0;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    mode_ = static_cast<unsigned>(st.st_mode);
    modified_ = static_cast<long long>(st.st_mtim.tv_sec);
    openError_ = 0;
    return true;
}

void TFileReader::ReadSequentially() const {
#ifdef POSIX_FADV_SEQUENTIAL
    if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

long long TFileReader::ReadSomeAt(void* buffer, std::size_t n, std::uint64_t offset) const {
    if (fd_ < 0) return -1;
    ssize_t r;
    // A signal may interrupt the call before any data arrives; that is no read error, so it is
    // repeated.
    do {
        r = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
    } while (r < 0 && errno == EINTR);
    return r;
}

bool TFileReader::ReadAt(void* buffer, std::size_t n, std::uint64_t offset) const {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const long long r = ReadSomeAt(p + done, n - done, offset + done);
        // Zero means the file ended before n bytes were read. The buffer may then be partly
        // filled.
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

bool FileModificationSeconds(const std::string& path, long long& seconds) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    seconds = static_cast<long long>(st.st_mtim.tv_sec);
    return true;
}

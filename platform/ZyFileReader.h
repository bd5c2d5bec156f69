#pragma once
// Reading a file at given offsets, for the parsers of program files (version records, ELF
// sections, Windows programs). The file stays open while the reader lives.

#include <cstddef>
#include <cstdint>
#include <string>

class TFileReader {
public:
    TFileReader() = default;
    ~TFileReader();
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // Opens a regular file for reading; false when it is missing, unreadable or no regular file.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // Size of the open file at the time it was opened.
    std::uint64_t Size() const { return size_; }
    // Mode (type and permission bits) and last modification in seconds since 1970-01-01 UTC of
    // the open file, as at the time it was opened.
    unsigned Mode() const { return mode_; }
    long long ModifiedSeconds() const { return modified_; }
    // Why the last Open() failed: the system's error number, or 0 when the file opened but is no
    // regular file.
    int OpenError() const { return openError_; }
    // Tells the system the file will be read from start to end.
    void ReadSequentially() const;
    // Reads exactly n bytes at offset; false on a short read or an error.
    bool ReadAt(void* buffer, std::size_t n, std::uint64_t offset) const;
    // Reads up to n bytes at offset: the number read, 0 at the end of the file, -1 on an error.
    long long ReadSomeAt(void* buffer, std::size_t n, std::uint64_t offset) const;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    unsigned mode_ = 0;
    long long modified_ = 0;
    int openError_ = 0;
};

// Last modification of the file (links followed) in seconds since 1970-01-01 UTC; false when it
// cannot be examined.
bool FileModificationSeconds(const std::string& path, long long& seconds);

#pragma once
// The operating-system pieces the stub needs: its own file, folders, files and starting the
// player. Kept together so that a port of the stub touches only this pair.

#include <cstddef>
#include <cstdint>

#include "StubText.h"
#include "ZipArchiveReader.h"

// The program's own file, resolved through /proc/self/exe.
bool GetOwnProgramPath(TStubText& path);

bool DirectoryExists(const char* path);
// True for an existing regular file (symlinks followed).
bool FileExists(const char* path);
// Creates a folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const char* path);
bool ChangeDirectory(const char* path);
bool DeleteFile(const char* path);

// Writes `data` completely to `fd`; false on any error.
bool WriteAll(int fd, const uint8_t* data, size_t size);

// A read-only file used as the ZIP reader's source; closed when the object goes.
class TStubFileSource {
public:
    TStubFileSource() = default;
    ~TStubFileSource();
    TStubFileSource(const TStubFileSource&) = delete;
    TStubFileSource& operator=(const TStubFileSource&) = delete;

    bool Open(const char* path);
    void Close();
    TZipSource Source();

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Starts a file the way a desktop user would: a program (ELF or "#!" script) gets its execute
// bits and is started directly with an argument vector; any other file goes to the desktop's
// opener (xdg-open) as one argument. The working folder is the caller's. The outcome is not
// examined and the started program is not waited for.
void ShellOpenFile(const char* file);

#pragma once
// The operating-system pieces the stub needs: its own file, folders, files, starting the player
// and the error box. Kept together so that the rest of the stub is the same on every system:
// StubPlatform.cpp is the Linux side, StubPlatformWin.cpp the Windows side (chosen by the build).
//
// Paths are UTF-8 with "/" as separator on both sides; the Windows side turns them into
// wide-character paths with "\" at the system calls.

#include <cstddef>
#include <cstdint>

#include "StubText.h"
#include "ZipArchiveReader.h"

// The program's own file: /proc/self/exe on Linux, the module path on Windows.
bool GetOwnProgramPath(TStubText& path);

bool DirectoryExists(const char* path);
// True for an existing regular file (symlinks followed).
bool FileExists(const char* path);
// Creates a folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const char* path);
bool ChangeDirectory(const char* path);
bool DeleteFile(const char* path);
// Renames a file, replacing a file of the target name.
bool MoveFileReplacing(const char* from, const char* to);
unsigned long CurrentProcessId();

// A file written from scratch; closed (and kept) when the object goes. Create refuses to open an
// existing file, so a part file left by a crashed run is removed and created afresh.
class TStubOutFile {
public:
    TStubOutFile() = default;
    ~TStubOutFile();
    TStubOutFile(const TStubOutFile&) = delete;
    TStubOutFile& operator=(const TStubOutFile&) = delete;

    bool Create(const char* path);
    // Writes all bytes; false on any error.
    bool Write(const uint8_t* data, size_t size);
    // False when the last bytes could not be written out.
    bool Close();

private:
    intptr_t handle_ = -1;  // file descriptor or HANDLE; -1 is "none" for both
};

// A read-only file used as the ZIP reader's source; closed when the object goes. Other programs
// may read and write the file meanwhile (as the original reader allowed).
class TStubFileSource {
public:
    TStubFileSource() = default;
    ~TStubFileSource();
    TStubFileSource(const TStubFileSource&) = delete;
    TStubFileSource& operator=(const TStubFileSource&) = delete;

    bool Open(const char* path);
    // The program's own file (which on Linux need not be reachable by its path).
    bool OpenOwnProgram();
    void Close();
    TZipSource Source();

private:
    intptr_t handle_ = -1;  // file descriptor or HANDLE; -1 is "none" for both
    uint64_t size_ = 0;
};

// Starts a file the way a desktop user would, with `workDir` as its working folder, and does
// not wait for it; the outcome is not examined.
// Linux: a program (ELF or "#!" script) gets its execute bits and is started directly with an
// argument vector; any other file goes to the desktop's opener (xdg-open) as one argument.
// Windows: the shell's default action (ShellExecute: no owner window, no verb, no parameters,
// shown normally).
void ShellOpenFile(const char* file, const char* workDir);

// The run time's error box with the caption "Anwendungsfehler". Linux: one line
// "Anwendungsfehler: <text>" on standard error. Windows: the same line on standard error when
// the program has one, then the message box.
void ShowErrorBox(const char* text);

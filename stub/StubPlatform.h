#pragma once
// The operating-system pieces the stub needs: its own file, folders, files, starting the player
// and the error box. Kept together so that the rest of the stub is the same on every system:
// StubPlatform.cpp is the Linux side, StubPlatformWin.cpp the Windows side (chosen by the build).
//
// Paths are UTF-8 with "/" as separator on both sides; the Windows side turns them into
// wide-character paths with "\" at the system calls.

#include <cstddef>
#include <cstdint>

#include "stub/StubText.h"
#include "stub/ZipArchiveReader.h"

// The program's own file: /proc/self/exe on Linux, the module path on Windows.
bool GetOwnProgramPath(TStubText& path);

// A folder (symlinks followed; used for the folders the target folder lies in).
bool DirectoryExists(const char* path);
// True for an existing regular file that is no symbolic link (no reparse point on Windows).
bool FileExists(const char* path);
// True when the last part of the path is a symbolic link (a reparse point on Windows), even one
// that points nowhere.
bool IsSymbolicLink(const char* path);
// Creates a folder and every missing parent; true when it exists afterwards. Otherwise `error` is
// the system's code of the failure (a file of the name in the way counts as "it exists").
bool ForceDirectories(const char* path, unsigned long& error);
// Makes the folder the current one; refused when the folder itself is a symbolic link, so the
// stub never unpacks into a place that someone else chose.
bool ChangeDirectory(const char* path);
bool DeleteFile(const char* path);
unsigned long CurrentProcessId();
// True while a process of the id exists (of any user: one that may not be asked counts as
// running); false once it has ended.
bool IsProcessRunning(unsigned long pid);
// True when the path names the program's own file (the same file, under any name or link).
bool IsOwnProgramFile(const char* path);

// Size and modification time of a file. The time is the system's own measure (nanoseconds since
// 1970 on Linux, 100-nanosecond ticks since 1601 on Windows); it is only compared and shown.
struct TStubFileInfo {
    uint64_t size = 0;
    uint64_t time = 0;
};

// The file's size and time; false unless it is a regular file and no symbolic link (no reparse
// point on Windows).
bool GetFileInfo(const char* path, TStubFileInfo& info);
// Appends a file time as local date and time, "2024-05-01 14.03.22" (no ":", which Windows
// refuses in names).
void AppendLocalFileTime(TStubText& text, uint64_t time);

// True when a data file is held open for writing by a reader. The reader opens a data file it may
// write to with the database engine's exclusive lock, and the generator's in-use check is a
// shared read-only open that then fails at once; the probe asks for the same shared locks the
// engine would take (its pending byte and its shared range) without taking them.
bool IsDataFileLockedForWriting(const char* path);

// The system's code of the last failed call (errno, GetLastError), to be taken at once.
unsigned long LastSystemError();
// Stands for "a folder on the way is a symbolic link (a reparse point) or no folder".
inline constexpr unsigned long kStubErrorLinkOrNoFolder = 0xE0000001ul;
// The system's text for the code (or the stub's own for kStubErrorLinkOrNoFolder).
void AppendSystemErrorText(TStubText& text, unsigned long code);
// Codes that tell "the name is taken" and "there is no such file".
bool IsExistsError(unsigned long code);
bool IsNotFoundError(unsigned long code);

class TStubOutFile;

// A folder below the current folder, reached without following any symbolic link: every level
// is opened relative to the one before it and refused when it is a link (a reparse point on
// Windows) or no folder. Entries are created, renamed and removed through it, so a link planted
// inside the target folder can never lead a write elsewhere. Closed when the object goes.
class TStubFolder {
public:
    TStubFolder() = default;
    ~TStubFolder();
    TStubFolder(const TStubFolder&) = delete;
    TStubFolder& operator=(const TStubFolder&) = delete;

    // `relativePath` is "/"-separated and already checked (SafeEntryName); "" is the current
    // folder. Missing levels are made. False when a level is a link, no folder or cannot be made.
    bool Open(const char* relativePath);
    // As Open, but nothing is made: false also when a level is missing.
    bool OpenExisting(const char* relativePath);
    // Calls `visit` with every name in the folder but "." and ".."; false when the folder cannot
    // be listed. The visitor may delete the name it is given.
    bool ListNames(void (*visit)(void* context, const char* name), void* context);
    // Renames a file in this folder, replacing a file (or a link itself) of the target name.
    bool Rename(const char* from, const char* to);
    // Renames a file in this folder only when the target name is free.
    bool RenameNoReplace(const char* from, const char* to);
    bool Delete(const char* name);
    // The system's code of the last failure of Open or Rename.
    unsigned long Error() const { return error_; }

private:
    friend class TStubOutFile;
    bool OpenLevels(const char* relativePath, bool make);
    void Close();
    intptr_t handle_ = -1;  // Linux: descriptor of the folder
    TStubText path_;        // Windows: the folder's path relative to the current folder
    unsigned long error_ = 0;
};

// A file written from scratch; closed (and kept) when the object goes. Create refuses to open an
// existing file (or link), so a part file left by a crashed run is removed and created afresh.
class TStubOutFile {
public:
    TStubOutFile() = default;
    ~TStubOutFile();
    TStubOutFile(const TStubOutFile&) = delete;
    TStubOutFile& operator=(const TStubOutFile&) = delete;

    bool Create(const TStubFolder& folder, const char* name);
    // Writes all bytes; false on any error.
    bool Write(const uint8_t* data, size_t size);
    // False when the last bytes could not be written out.
    bool Close();
    // The system's code of the last failure of Create, Write or Close ("disk full").
    unsigned long Error() const { return error_; }

private:
    intptr_t handle_ = -1;  // file descriptor or HANDLE; -1 is "none" for both
    unsigned long error_ = 0;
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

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
// True when something bears the name: a file, a folder, a link (even one that points nowhere).
bool EntryExists(const char* path);
unsigned long CurrentProcessId();
// Sets up the process for writing: on Linux a write beyond the file size limit (ulimit -f) then
// fails with "File too large" and is reported like any failed write, instead of ending the
// program by its signal.
void PrepareProcessForWriting();
// Flushes everything written below the current folder (the files and their names) to the disk.
// Linux: one call for the whole file system. Windows: each file and rename was written through
// already (TStubOutFile::Finish, TStubFolder::Rename). False with the system's code.
bool SyncWrittenFiles(unsigned long& error);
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
    // Windows: written through to the disk before it returns.
    bool Rename(const char* from, const char* to);
    // Renames a file in this folder only when the target name is free.
    bool RenameNoReplace(const char* from, const char* to);
    bool Delete(const char* name);
    // Removes a part file that no run is writing: one whose write lock nobody holds (Linux), one
    // that is not open (Windows). A part file being written, and a folder of the name, stay.
    bool DeleteUnlessBeingWritten(const char* name);
    // Flushes the folder's entries (a rename in it) to the disk; false with Error() set.
    bool Sync();
    // The system's code of the last failure of Open, Rename or Sync.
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
// While it is open the file is marked as being written (Linux: an exclusive lock on it, which
// the system drops when the process ends, however it ends; Windows: it is open without sharing),
// so another start tells it from a part file a killed run left.
class TStubOutFile {
public:
    TStubOutFile() = default;
    ~TStubOutFile();
    TStubOutFile(const TStubOutFile&) = delete;
    TStubOutFile& operator=(const TStubOutFile&) = delete;

    bool Create(const TStubFolder& folder, const char* name);
    // Writes all bytes; false on any error.
    bool Write(const uint8_t* data, size_t size);
    // Ends the writing before the file is renamed. Windows: flushed to the disk and closed (an
    // open file cannot be renamed there). Linux: the descriptor, and with it the lock, stays
    // until Close() after the rename. False when the last bytes could not be written out.
    bool Finish();
    // Flushes the content to the disk (the file stays open); false on failure.
    bool Sync();
    // Size and time of the file while it is open, read from the open file; false once it is
    // closed (Windows closes it in Finish): the caller then looks its name up.
    bool Info(TStubFileInfo& info) const;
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

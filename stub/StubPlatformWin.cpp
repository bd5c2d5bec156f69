// The stub's operating-system pieces on Windows. Every path goes through the wide-character API,
// so publications and folders with any name work whatever the system's code page is.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// The stub's own DeleteFile (StubPlatform.h) takes a UTF-8 path; the system's wide one is
// called by its full name below.
#undef DeleteFile

#include "stub/StubPlatform.h"

#include <cstdlib>
#include <cstring>

namespace {

// Paths as the system wants them: UTF-16, "\" as separator.
class TWidePath {
public:
    // The length -1 makes the system count the terminator too, so an empty path gives n = 1 and is
    // Ok; 0 means failure. Malformed UTF-8 is refused rather than replaced by substitute
    // characters, which could name a different file.
    explicit TWidePath(const char* utf8) {
        const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, text_, kCapacity);
        ok_ = n > 0;
        if (!ok_) text_[0] = L'\0';
        for (wchar_t* p = text_; *p; ++p)
            if (*p == L'/') *p = L'\\';
    }
    // False when the text is no valid UTF-8 or too long; every system call then fails cleanly.
    bool Ok() const { return ok_; }
    const wchar_t* c_str() const { return text_; }

private:
    // UTF-8 needs at least one byte for every UTF-16 unit, so 4096 units plus the terminator hold
    // the content of a full TStubText.
    static constexpr int kCapacity = static_cast<int>(TStubText::kCapacity) + 1;
    wchar_t text_[kCapacity] = {};
    bool ok_ = false;
};

// Takes an explicit length without terminator, so the system writes none and n is exactly the
// number of bytes to append. False when the conversion fails or out has overflowed, also from an
// earlier append.
bool AppendUtf8(TStubText& out, const wchar_t* text, int length) {
    char buffer[TStubText::kCapacity + 1];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, buffer, static_cast<int>(sizeof buffer) - 1,
                                      nullptr, nullptr);
    // With length 0 the system call returns 0, which here stands for a valid empty text and not
    // for a failure.
    if (n <= 0 && length != 0) return false;
    out.Append(buffer, static_cast<size_t>(n));
    return !out.Overflowed();
}

DWORD Attributes(const char* path) {
    const TWidePath wide(path);
    // A path that cannot be converted looks like one that does not exist. The system call
    // describes a link itself and not its target, so a link to nothing still has attributes.
    return wide.Ok() ? GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The callback behind TStubFileSource::Source; context points to the handle_ member. It is all or
// nothing: a read that meets the end of the file before size bytes are in returns false, though
// the buffer may be partly filled.
bool ReadAt(void* context, uint64_t offset, void* buffer, size_t size) {
    const HANDLE file = AsHandle(*static_cast<const intptr_t*>(context));
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        OVERLAPPED at = {};
        // The position travels with the call in two halves, so no seek is needed: offset
        // 0x100000010 gives Offset 0x10 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        // ReadFile counts in 32 bits. A plain cast would turn a request of 4 GiB (0x100000000)
        // into 0 bytes, so larger requests go in steps of 1 GiB.
        const DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!ReadFile(file, out, wanted, &got, &at) || got == 0) return false;
        out += got;
        offset += got;
        size -= got;
    }
    return true;
}

void WriteStdErr(const char* text, size_t length) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    // A program without a console may have no error stream at all; the text is then dropped.
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(err, text, static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace

bool GetOwnProgramPath(TStubText& path) {
    // Long enough for any path the system can hand out; on the heap, so it costs no file size.
    constexpr DWORD kLength = 32768;
    wchar_t* buffer = static_cast<wchar_t*>(malloc(kLength * sizeof(wchar_t)));
    if (!buffer) return false;
    const DWORD n = GetModuleFileNameW(nullptr, buffer, kLength);
    path.Clear();
    // The system returns the full buffer length when it had to cut the path, so n == kLength
    // counts as failure. AppendUtf8 also fails when the path needs more than 4096 bytes of UTF-8.
    const bool ok = n > 0 && n < kLength && AppendUtf8(path, buffer, static_cast<int>(n));
    free(buffer);
    if (!ok) return false;
    // The rest of the stub separates with "/"; the system calls take it back to "\".
    TStubText slashed;
    // Going byte by byte is correct in UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above, so none can be mistaken for a backslash.
    for (size_t i = 0; i < path.size(); ++i) slashed.Append(path[i] == '\\' ? '/' : path[i]);
    path = slashed;
    return !path.Overflowed();
}

bool DirectoryExists(const char* path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Links are excluded along with folders, so a link that leads to a regular file gives false here
// while EntryExists gives true.
bool FileExists(const char* path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Tests for a reparse point of whatever kind, so junctions and mount points count as links too.
bool IsSymbolicLink(const char* path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Creates the missing levels from the top down. For "a//b/c" it tries "a", then "a//b", then
// "a//b/c"; the empty level is skipped because partial already ends in a separator. A refusal does
// not stop the loop, as a deeper level may exist anyway.
bool ForceDirectories(const char* path, unsigned long& error) {
    error = 0;
    if (DirectoryExists(path)) return true;
    // Every prefix that ends before a separator, then the whole path. Prefixes that cannot be
    // made ("C:", "//server/share") exist already or make the final check fail.
    TStubText partial;
    const size_t length = strlen(path);
    for (size_t i = 0; i <= length; ++i) {
        if ((i == length || path[i] == '/') && !partial.empty() && partial[partial.size() - 1] != '/' &&
            !DirectoryExists(partial.c_str())) {
            const TWidePath wide(partial.c_str());
            if (!wide.Ok()) error = ERROR_INVALID_NAME;
            else if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                error = GetLastError();
        }
        // Appended after the test above, so partial has no trailing separator from this position
        // when a level is tried.
        if (i < length) partial.Append(path[i]);
        if (partial.Overflowed()) {
            error = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
    }
    // Whether the folder exists now decides the result, not the refusals on the way; error is
    // reset so that success does not carry an old code.
    if (DirectoryExists(path)) {
        error = 0;
        return true;
    }
    // The last refusal says why; a file of the name in the way refuses nothing itself.
    if (error == 0) error = Attributes(path) != INVALID_FILE_ATTRIBUTES ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND;
    return false;
}

// The system would follow a link, so the path is tested for one before the switch. Relative paths
// used afterwards start from the new folder.
bool ChangeDirectory(const char* path) {
    const TWidePath wide(path);
    return wide.Ok() && !IsSymbolicLink(path) && SetCurrentDirectoryW(wide.c_str()) != 0;
}

bool DeleteFile(const char* path) {
    const TWidePath wide(path);
    return wide.Ok() && DeleteFileW(wide.c_str()) != 0;
}

// Counts folders and links as well. TStubRecord::Load relies on this to tell a name taken by
// something else from a free one.
bool EntryExists(const char* path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

// A write beyond a limit fails with its error code on Windows; nothing to set up.
void PrepareProcessForWriting() {}

// Nothing is flushed here: TStubOutFile::Sync flushes a file through its own handle, and
// TStubFolder::Rename writes the new name through.
bool SyncWrittenFiles(unsigned long& error) {
    error = 0;
    return true;
}

// Describes regular files only; for a folder, a link or a missing file it returns false and leaves
// info untouched.
bool GetFileInfo(const char* path, TStubFileInfo& info) {
    const TWidePath wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!wide.Ok() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return false;
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    info.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // The time counts steps of 100 ns since 1601 in UTC. TStubOutFile::Info packs the same fields
    // in the same way; the two must stay alike, or a recorded time would no longer equal the one
    // read back later.
    info.time = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

namespace {

// Pads to two places and drops higher ones: 7 gives "07", 123 gives "23".
void AppendTwoDigits(TStubText& text, int value) {
    text.Append(static_cast<char>('0' + value / 10 % 10)).Append(static_cast<char>('0' + value % 10));
}

}  // namespace

void AppendLocalFileTime(TStubText& text, uint64_t time) {
    FILETIME utc = {};
    utc.dwLowDateTime = static_cast<DWORD>(time);
    utc.dwHighDateTime = static_cast<DWORD>(time >> 32);
    FILETIME local = {};
    SYSTEMTIME parts = {};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts)) {
        text.AppendNumber(static_cast<unsigned long>(time / 10000000u));
        return;
    }
    // Gives, for instance, "2024-03-07 09.05.00". It has no colon, which Windows does not allow in
    // file names.
    text.AppendNumber(parts.wYear).Append('-');
    AppendTwoDigits(text, parts.wMonth);
    text.Append('-');
    AppendTwoDigits(text, parts.wDay);
    text.Append(' ');
    AppendTwoDigits(text, parts.wHour);
    text.Append('.');
    AppendTwoDigits(text, parts.wMinute);
    text.Append('.');
    AppendTwoDigits(text, parts.wSecond);
}

namespace {

// Where the database engine keeps its locks in every database file (its pending byte, then the
// reserved byte, then the range shared locks are taken on), far beyond the data of any small file.
constexpr DWORD kPendingByte = 0x40000000;
// The first shared byte is 0x40000002; the reserved byte at 0x40000001 lies between it and the
// pending byte.
constexpr DWORD kSharedFirst = kPendingByte + 2;
constexpr DWORD kSharedSize = 510;

// True when another holder's lock refuses a shared lock on the range; the lock taken to find
// out is released at once.
bool SharedLockRefused(HANDLE file, DWORD start, DWORD length) {
    OVERLAPPED at = {};
    at.Offset = start;
    // Without the exclusive flag this asks for a shared lock, which goes along with the shared
    // locks of readers; an exclusive one refuses it. Failing immediately keeps the stub from
    // waiting for the other program.
    if (LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at)) {
        UnlockFileEx(file, 0, length, 0, &at);
        return false;
    }
    // A failure for another reason does not count as a lock.
    return GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING;
}

}  // namespace

bool IsDataFileLockedForWriting(const char* path) {
    const TWidePath wide(path);
    if (!wide.Ok()) return false;
    // Sharing everything keeps this probe from locking out the program that uses the file, and
    // lets the open succeed while that program has it open for writing.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A program that keeps everybody out of the file holds it no less.
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    // The second range is tried only when the pending byte was free; one refusal is enough.
    const bool locked = SharedLockRefused(file, kPendingByte, 1) || SharedLockRefused(file, kSharedFirst, kSharedSize);
    CloseHandle(file);
    return locked;
}

namespace {

// The volume and file index of a file, which tell two names of one file apart from two files.
bool FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION& info) {
    const TWidePath wide(path);
    if (!wide.Ok()) return false;
    // No access rights are requested: that is enough to query the identity, and it works on a file
    // others hold without sharing. A link is followed, so the identity is that of its target.
    const HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return ok;
}

}  // namespace

// Compares identities instead of spellings, so a different case, a short name, a hard link or a
// symbolic link to the program is recognised. False also when either file cannot be opened.
bool IsOwnProgramFile(const char* path) {
    TStubText own;
    BY_HANDLE_FILE_INFORMATION ownInfo = {};
    BY_HANDLE_FILE_INFORMATION otherInfo = {};
    return GetOwnProgramPath(own) && FileIdentity(own.c_str(), ownInfo) && FileIdentity(path, otherInfo) &&
           ownInfo.dwVolumeSerialNumber == otherInfo.dwVolumeSerialNumber &&
           ownInfo.nFileIndexHigh == otherInfo.nFileIndexHigh && ownInfo.nFileIndexLow == otherInfo.nFileIndexLow;
}

// Must be called right after the failed call, as another system call may replace the code.
unsigned long LastSystemError() { return GetLastError(); }

// Two codes for one situation: CreateDirectoryW reports ERROR_ALREADY_EXISTS, CreateFileW with
// CREATE_NEW reports ERROR_FILE_EXISTS.
bool IsExistsError(unsigned long code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; }
bool IsNotFoundError(unsigned long code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

void AppendSystemErrorText(TStubText& text, unsigned long code) {
    // This code is the stub's own, set by OpenLevels, so it must be caught before the system is
    // asked for a text.
    if (code == kStubErrorLinkOrNoFolder) {
        text.Append("a folder on the way is a symbolic link or no folder");
        return;
    }
    wchar_t message[512];
    // No arguments are passed, so placeholders such as %1 must be left as they stand; otherwise
    // the system would try to fill them in.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, message,
                             static_cast<DWORD>(sizeof message / sizeof message[0]), nullptr);
    // The system's texts end in ".\r\n"; the stub's messages go on after them.
    while (n > 0 && (message[n - 1] == L'\r' || message[n - 1] == L'\n' || message[n - 1] == L'.' || message[n - 1] == L' '))
        --n;
    // n is 0 for a code the system has no text for; the number then takes its place.
    if (n == 0 || !AppendUtf8(text, message, static_cast<int>(n))) {
        text.Append("system error ");
        text.AppendNumber(code);
    }
}

namespace {

// "folder/name", or the name alone for the current folder.
bool JoinPath(const TStubText& folder, const char* name, TStubText& path) {
    // path is cleared before the inputs are read, so it must not be the same object as folder.
    // Without the test for an empty folder, "c" would become "/c", a path at the root of the
    // drive.
    path.Clear();
    if (!folder.empty()) path.Append(folder).Append('/');
    path.Append(name);
    return !path.Overflowed();
}

// Stricter than DirectoryExists, which also accepts a junction or a link to a folder.
bool IsPlainFolder(const char* path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

TStubFolder::~TStubFolder() { Close(); }

// No system handle is held: on Windows handle_ is a mere flag, -1 for closed and 0 for open. The
// error is cleared too, so callers must read it before they close.
void TStubFolder::Close() {
    path_.Clear();
    handle_ = -1;
    error_ = 0;
}

// Windows has no descriptor-relative calls in its plain API: each level is checked by path
// (folder, no reparse point: no symbolic link, junction or mount point) before it is used.
bool TStubFolder::Open(const char* relativePath) { return OpenLevels(relativePath, true); }

bool TStubFolder::OpenExisting(const char* relativePath) { return OpenLevels(relativePath, false); }

// Walks the path level by level. "a//b/" checks "a", then "a/b"; empty levels vanish, and so does
// a leading slash, which keeps the path relative. An empty path has no level to check and opens
// the current folder.
bool TStubFolder::OpenLevels(const char* relativePath, bool make) {
    Close();
    TStubText path;
    const char* part = relativePath;
    while (*part != '\0') {
        const char* slash = strchr(part, '/');
        const size_t length = slash ? static_cast<size_t>(slash - part) : strlen(part);
        if (length > 0) {
            if (!path.empty()) path.Append('/');
            path.Append(part, length);
            if (path.Overflowed()) {
                error_ = ERROR_FILENAME_EXCED_RANGE;
                return false;
            }
            if (Attributes(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
                if (!make) {
                    error_ = ERROR_PATH_NOT_FOUND;
                    return false;
                }
                const TWidePath wide(path.c_str());
                if (!wide.Ok()) {
                    error_ = ERROR_INVALID_NAME;
                    return false;
                }
                // Another process may have created the level since the test above, so "already
                // exists" is no error here; the check that follows decides whether what is there
                // will do.
                if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                    error_ = LastSystemError();
                    return false;
                }
            }
            // Runs for levels just made as well as for those found, before the next level is built
            // on them.
            if (!IsPlainFolder(path.c_str())) {
                error_ = kStubErrorLinkOrNoFolder;
                return false;
            }
        }
        part += length;
        if (*part == '/') ++part;
    }
    // Set only after the last level has passed, so a failed open leaves the folder closed with
    // error_ telling why.
    path_ = path;
    handle_ = 0;
    return true;
}

// Calls visit for files and subfolders alike. The name handed over lives in a local buffer, so
// visit must copy it if it is needed later.
bool TStubFolder::ListNames(void (*visit)(void* context, const char* name), void* context) {
    TStubText pattern;
    if (handle_ == -1 || !JoinPath(path_, "*", pattern)) return false;
    const TWidePath wide(pattern.c_str());
    WIN32_FIND_DATAW found = {};
    const HANDLE find = wide.Ok() ? FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                                     nullptr, 0)
                                  : INVALID_HANDLE_VALUE;
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        TStubText name;
        // In a do-while loop, continue still runs the condition, so a name that does not convert
        // is skipped and the search moves on to the next.
        if (!AppendUtf8(name, found.cFileName, lstrlenW(found.cFileName))) continue;
        if (strcmp(name.c_str(), ".") != 0 && strcmp(name.c_str(), "..") != 0) visit(context, name.c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return true;
}

// Replaces an existing file of the new name. Both names lie in the same folder, so the move does
// not have to copy data to another volume.
bool TStubFolder::Rename(const char* from, const char* to) {
    TStubText fromPath;
    TStubText toPath;
    if (handle_ == -1 || !JoinPath(path_, from, fromPath) || !JoinPath(path_, to, toPath)) {
        error_ = ERROR_INVALID_NAME;
        return false;
    }
    const TWidePath wideFrom(fromPath.c_str());
    const TWidePath wideTo(toPath.c_str());
    if (!wideFrom.Ok() || !wideTo.Ok()) {
        error_ = ERROR_INVALID_NAME;
        return false;
    }
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    error_ = LastSystemError();
    return false;
}

bool TStubFolder::RenameNoReplace(const char* from, const char* to) {
    TStubText fromPath;
    TStubText toPath;
    if (handle_ == -1 || !JoinPath(path_, from, fromPath) || !JoinPath(path_, to, toPath)) {
        error_ = ERROR_INVALID_NAME;
        return false;
    }
    const TWidePath wideFrom(fromPath.c_str());
    const TWidePath wideTo(toPath.c_str());
    if (!wideFrom.Ok() || !wideTo.Ok()) {
        error_ = ERROR_INVALID_NAME;
        return false;
    }
    // Without the replace flag the system itself refuses a taken name, in one step with the move;
    // a separate test beforehand would leave a gap. IsExistsError recognises that refusal.
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0) != 0) return true;
    error_ = LastSystemError();
    return false;
}

bool TStubFolder::Delete(const char* name) {
    TStubText path;
    return handle_ != -1 && JoinPath(path_, name, path) && DeleteFile(path.c_str());
}

// A part file being written is open without sharing: the system refuses to delete it.
bool TStubFolder::DeleteUnlessBeingWritten(const char* name) {
    TStubText path;
    return handle_ != -1 && JoinPath(path_, name, path) && !DirectoryExists(path.c_str()) &&
           DeleteFile(path.c_str());
}

// Renames are written through (Rename); there is nothing left to flush.
bool TStubFolder::Sync() { return handle_ != -1; }

TStubOutFile::~TStubOutFile() { Close(); }

// Makes a new, empty file in an open folder, replacing a leftover of the same name.
bool TStubOutFile::Create(const TStubFolder& folder, const char* name) {
    Close();
    TStubText path;
    if (folder.handle_ == -1 || !JoinPath(folder.path_, name, path)) {
        error_ = ERROR_INVALID_NAME;
        return false;
    }
    const TWidePath wide(path.c_str());
    if (!wide.Ok()) {
        error_ = ERROR_INVALID_NAME;
        return false;
    }
    // CREATE_NEW refuses any existing entry, a link included, so the data cannot go through a link
    // into another file. The leftover itself is deleted and the creation tried once more; if the
    // deletion failed, the second attempt reports the reason.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        DeleteFileW(wide.c_str());
        file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        error_ = LastSystemError();
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    return true;
}

bool TStubOutFile::Write(const uint8_t* data, size_t size) {
    if (handle_ == -1) {
        error_ = ERROR_INVALID_HANDLE;
        return false;
    }
    while (size > 0) {
        const DWORD wanted = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(AsHandle(handle_), data, wanted, &written, nullptr)) {
            error_ = LastSystemError();
            return false;
        }
        // A successful write of no bytes would repeat forever, so it is reported as a full disk.
        if (written == 0) {
            error_ = ERROR_DISK_FULL;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// The flush needs the open handle and so comes first. If it fails, the file stays open and the
// caller, or the destructor, closes it.
bool TStubOutFile::Finish() { return Sync() && Close(); }

// Asks through the handle, so it works only between Create and Close, and on the very file written
// even if its name has changed hands.
bool TStubOutFile::Info(TStubFileInfo& info) const {
    BY_HANDLE_FILE_INFORMATION data = {};
    if (handle_ == -1 || !GetFileInformationByHandle(AsHandle(handle_), &data)) return false;
    info.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.time = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool TStubOutFile::Sync() {
    if (handle_ != -1 && FlushFileBuffers(AsHandle(handle_))) return true;
    error_ = handle_ != -1 ? LastSystemError() : ERROR_INVALID_HANDLE;
    return false;
}

// Closing twice is harmless and returns true. The handle is forgotten even when closing fails, so
// it is not closed again; error_ is kept for the caller.
bool TStubOutFile::Close() {
    if (handle_ == -1) return true;
    const bool ok = CloseHandle(AsHandle(handle_)) != 0;
    if (!ok) error_ = LastSystemError();
    handle_ = -1;
    return ok;
}

TStubFileSource::~TStubFileSource() { Close(); }

bool TStubFileSource::Open(const char* path) {
    Close();
    const TWidePath wide(path);
    if (!wide.Ok()) return false;
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Stored before the size is asked for, so that Close can release it if that fails.
    handle_ = reinterpret_cast<intptr_t>(file);
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        Close();
        return false;
    }
    // Taken once at opening; a file that grows later keeps this size for its readers.
    size_ = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool TStubFileSource::OpenOwnProgram() {
    TStubText path;
    return GetOwnProgramPath(path) && Open(path.c_str());
}

void TStubFileSource::Close() {
    if (handle_ != -1) CloseHandle(AsHandle(handle_));
    handle_ = -1;
    size_ = 0;
}

// The source points to this object's handle_, so it must not outlive the object. After Close the
// handle is -1, the system's invalid handle, and reads through the source fail.
TZipSource TStubFileSource::Source() {
    TZipSource source;
    source.context = &handle_;
    source.readAt = ReadAt;
    source.size = size_;
    return source;
}

void ShellOpenFile(const char* file, const char* workDir) {
    const TWidePath wideFile(file);
    const TWidePath wideDir(workDir);
    if (!wideFile.Ok()) return;
    // Some shell extensions behind ShellExecute need COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // A null verb runs the default action for the file type. The folder is optional: if its path
    // cannot be converted, none is passed.
    ShellExecuteW(nullptr, nullptr, wideFile.c_str(), nullptr, wideDir.Ok() ? wideDir.c_str() : nullptr,
                  SW_SHOWNORMAL);
    // CoInitializeEx also succeeds when COM was already set up on this thread, and each success
    // needs its own CoUninitialize. If the thread uses the other threading model it fails, and
    // there is nothing to undo.
    if (SUCCEEDED(com)) CoUninitialize();
}

void ShowErrorBox(const char* text) {
    TStubText line("Anwendungsfehler: ");
    const size_t length = strlen(text);
    // TStubText rejects a piece that does not fit as a whole, so the text is cut first: 18 bytes
    // of prefix, at most 2048 of text and the line break stay well below 4096.
    line.Append(text, length < 2048 ? length : 2048).Append('\n');
    // Written before the box opens, because MessageBoxW returns only once the user has closed it.
    WriteStdErr(line.c_str(), line.size());

    wchar_t wide[TStubText::kCapacity + 64];
    // A text too long for the buffer makes the conversion fail, and the box then shows "?".
    // Malformed bytes are replaced instead of refused, so a damaged message can still be read.
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, static_cast<int>(sizeof wide / sizeof wide[0])) <= 0)
        lstrcpyW(wide, L"?");
    MessageBoxW(nullptr, wide, L"Anwendungsfehler", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

#pragma once
// One way to write a file.
//
// - EOsError / OsErrorMessage: a failed system call as text, "<what> "<path>": <system text>",
//   with the error number kept for callers that decide on it.
// - TFileDescriptor: owns an open descriptor and closes it once.
// - WriteAll / WriteAllAt: the whole buffer, retrying interrupted and short writes.
// - TAtomicFile: a new content for a file, written to a temporary file beside it, flushed to
//   disk and renamed over it, then the folder flushed too. Until Commit() succeeds the target is
//   as it was; the temporary file is removed on every failure.
//
// Nothing here logs: failures come back as EOsError (or false with the text), and the callers
// decide what to tell.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <functional>
#include <string>

// The system's text for an error number (strerror, safe in threads).
std::string OsErrorText(int error);
// "<what> "<path>": <system text>"; without a path "<what>: <system text>".
std::string OsErrorMessage(const std::string& what, const std::string& path, int error);

// A failed system call on a file; what() is OsErrorMessage's text.
class EOsError : public std::runtime_error {
public:
    EOsError(const std::string& what, const std::string& path, int error);
    int Code() const { return code_; }

private:
    int code_;
};

// A write beyond the process's file size limit (ulimit -f) then fails with EFBIG ("File too
// large") and is reported like any failed write, instead of ending the process by SIGXFSZ.
// Called once at program start.
void LetWritesFailAtTheSizeLimit();

// Throws EOsError for the error number (errno when none is given).
[[noreturn]] void ThrowOsError(const std::string& what, const std::string& path, int error);
[[noreturn]] void ThrowOsError(const std::string& what, const std::string& path);

// Owns a file descriptor: closed by the destructor, or by Close() which reports the result.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    ~TFileDescriptor();
    TFileDescriptor(TFileDescriptor&& other) noexcept : fd_(other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release();
    // Closes the descriptor now; false (errno set) when close failed. True when none is held.
    bool Close();

private:
    int fd_ = -1;
};

// Writes the whole buffer, going on after interrupted and short writes. False with errno set on
// failure (ENOSPC when the system wrote nothing without saying why).
bool WriteAll(int fd, const void* data, std::size_t size);
bool WriteAll(int fd, const std::string& bytes);
// The same at a file offset (pwrite), for writers that go back to patch what they wrote.
bool WriteAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size);

// The write call under WriteAll and WriteAllAt: offset < 0 for a plain write. Tests put their
// own in place (a disk that fills up after some bytes, writes that stop short); returns the
// call that was in place. Not for use while other threads write.
using TWriteCall = ssize_t (*)(int fd, const void* data, std::size_t size, std::int64_t offset);
TWriteCall SetWriteCall(TWriteCall call);

// The process's file creation mask, read without changing it (umask() would, for a moment).
mode_t CurrentUmask();
// The mode a file replacing `target` should get: the target's own when it is a regular file,
// else what a newly created file gets under the process's umask (0666 less the mask).
mode_t ReplacementMode(const std::string& target);

// A new content for `target`, written beside it and moved over it by Commit(). The temporary
// file is "<folder>/.<name>.XXXXXX", made 0600 and given the mode of SetMode() at Commit().
// Throws EOsError when the temporary file cannot be made.
class TAtomicFile {
public:
    explicit TAtomicFile(const std::string& target);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    const std::string& Target() const { return target_; }
    const std::string& TempName() const { return temp_; }
    // The temporary file's descriptor, for writers that take one; -1 after Commit().
    int Fd() const { return fd_.Get(); }

    // Mode the target gets (default: ReplacementMode of the target at construction).
    void SetMode(mode_t mode) { mode_ = mode; }
    // Whether Commit() flushes the file and its folder to disk (default). Off for files that
    // live only a moment (temporary copies): they still appear whole or not at all.
    void SetSync(bool sync) { sync_ = sync; }

    // Appends bytes; throws EOsError (the temporary file is removed at once).
    void Write(const void* data, std::size_t size);
    void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }

    // Sets the mode, flushes the file to disk, closes it, renames it over the target and
    // flushes the folder. Throws EOsError with the temporary file removed and the target as it
    // was when any step before the rename fails.
    void Commit();
    // Removes the temporary file; the target stays as it was. Done by the destructor as well.
    void Discard();

private:
    std::string target_;
    std::string temp_;
    TFileDescriptor fd_;
    mode_t mode_ = 0644;
    bool sync_ = true;
    bool committed_ = false;
};

// The whole content at once: TAtomicFile with the given mode. False with the reason on failure.
bool WriteFileAtomically(const std::string& target, const std::string& bytes, mode_t mode, std::string& error);

// Size of the open file behind the descriptor; false with errno set when it cannot be examined.
bool FileSizeOf(int fd, std::uint64_t& size);
// Cuts the open file (or lengthens it with zeros) to the size; false with errno set on failure.
bool TruncateFile(int fd, std::uint64_t size);

// Creates (or truncates) a file for writing: mode 0666 less the umask, or 0777 less the umask for
// a program. An existing program file keeps its mode on truncation; when it has no execute bit
// at all it gets one wherever it is readable. Not valid (errno set) when it cannot be had.
TFileDescriptor CreateForWriting(const std::string& name, bool program);

// Copies a regular file into a new file `to` with the source's permission bits, by the file
// system's own means: a clone sharing the extents where it has them, else a copy in the kernel,
// else reading and writing. Never written through: where `to` is free the copy is made there
// (O_EXCL, which follows no link); an existing file or symbolic link of that name is replaced by
// a copy written beside it and renamed over it, so a link's target (or a hard link's other name)
// stays as it was. On failure no partial copy is left and errno says why.
// step, when given, is told the bytes copied of the size after each piece (at most 8 MiB); false
// from it stops the copy there (false, errno ECANCELED, no partial copy).
bool CopyFileContents(const std::string& from, const std::string& to,
                      const std::function<bool(std::uint64_t copied, std::uint64_t size)>& step = {});

// ---- Folders the programs fill (the work folder, publications) ----
// A symbolic link found where a file or folder is to be made is never followed: it is replaced.

// Makes the "/"-separated folders of `relative` below the folder `base` (made with its parents
// when missing), each a real folder: a symbolic link on the way is removed and a folder made in
// its place. False with errno
// set when a level cannot be made, or a file (no link) is in the way (ENOTDIR).
bool MakeFoldersBelow(const std::string& base, const std::string& relative);
// Removes the file or link of the name (never what a link points to), so that what is created
// there next is a new file. True when the name is free afterwards; a folder of the name stays
// (false, errno set).
bool ClearForNewFile(const std::string& path);

// Swaps two existing entries (files or folders) in one step. False with errno set when it cannot
// be done, also where the file system does not offer it (EINVAL, ENOSYS): callers keep their own
// way by two renames.
bool ExchangePaths(const std::string& a, const std::string& b);

// Flushes a file's content, or a folder's entries (a rename in it), to disk. What the file system
// cannot flush (EINVAL: folders on some of them) counts as done. False with errno set on failure.
bool SyncPath(const std::string& path, bool folder);
bool SyncFolder(const std::string& folder);
// Writes everything of the file system that holds the path to the disk (one call for a folder of
// many files written without syncing each); false when it cannot be done.
bool SyncFileSystemOf(const std::string& path);

// ---- Files of this user alone (the log) ----

// True when there is no entry of that name (a link counts, a dangling one too); a name that
// cannot be examined (too long, say) counts as missing.
bool PathEntryMissing(const std::string& path);
// A real folder (no link) of the effective user with no rights for group or others; such rights
// are taken away when found. False when it is none or they cannot be.
bool IsPrivateFolder(const std::string& folder);
// Makes the folder with the mode; an existing entry of that name counts as done.
bool MakeFolder(const std::string& folder, mode_t mode);
// Opens a file for appending: an existing regular file, or a new one made 0600 (`existed` tells
// which). Never through a link; locked exclusively, and a file another writer holds locked is
// not opened. Not valid (errno set where the system said why) when it cannot be had.
TFileDescriptor OpenLockedForAppend(const std::string& name, bool& existed);
// Appends the bytes whole or not at all: on failure what reached the file is cut off again.
bool AppendWhole(int fd, const std::string& bytes);

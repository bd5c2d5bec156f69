#pragma once
// File-system stand-ins for the Windows pieces the path helpers use: the read-only attribute,
// the "no other handle" check, the network name of a mapped drive, the recycle bin and a few
// process facts.

#include <filesystem>
#include <string>
#include <system_error>

// The read-only attribute is the owner-write bit. False when the file cannot be examined.
bool GetOwnerWritable(const std::string& path, bool& writable);
// Sets or clears the owner-write bit; false when the change is refused or the file is missing.
bool SetOwnerWritable(const std::string& path, bool writable);

// What tells one state of a regular file from any other: its device and inode, size, and the
// times of its last content change and last change of any kind (the latter cannot be set back by
// a program), in nanoseconds. Links are not followed. False when it is no regular file or
// cannot be examined.
struct TFileIdentity {
    unsigned long long Device = 0;
    unsigned long long Inode = 0;
    long long Size = 0;
    long long Modified = 0;
    long long Changed = 0;
    bool operator==(const TFileIdentity&) const = default;
};
bool GetFileIdentity(const std::string& path, TFileIdentity& identity);

// The same for what a path names with links followed, in one look, with its permission bits
// (the low twelve mode bits); IsFile tells a regular file (Identity is filled only for one).
// False when it cannot be examined (missing, a dangling link, a folder on the way unreadable).
struct TFollowedStatus {
    TFileIdentity Identity;
    unsigned Permissions = 0;
    bool IsFile = false;
};
bool GetFollowedStatus(const std::string& path, TFollowedStatus& status);

// A listed entry's own type, a link being a link: as the folder listing gave it where it did (no
// look at the entry), else from a look at the entry itself. Walks of folders with tens of
// thousands of files ask it once per entry.
std::filesystem::file_type OwnFileType(const std::filesystem::directory_entry& entry, std::error_code& ec);

// True when this process may open the file for reading and writing (effective ids; the file is
// not opened).
bool HasReadWriteAccess(const std::string& path);
// 0 when this process may open the file for reading (effective ids; write access is not asked
// for), else the system's error number (EACCES, ENOENT, ...). The file is not opened.
int ReadAccessError(const std::string& path);
// 0 when this process may write the file or folder (effective ids; a read-only medium gives
// EROFS, missing rights EACCES), else the system's error number. Nothing is opened.
int WriteAccessError(const std::string& path);
// True when the path (links followed) is a regular file this process may run.
bool IsExecutableFile(const std::string& path);

// True when any process (this one included) holds a lock of any kind (flock, POSIX record
// lock, open file description lock) on the file. Reads /proc/locks, so it never opens the
// file: closing a descriptor would drop this process's own POSIX locks on it.
bool IsFileLockedByAnyProcess(const std::string& path);
// The /proc/locks check on a given text (for tests).
bool LocksTextHasInode(const std::string& locksText, unsigned major, unsigned minor, unsigned long long inode);

// For a path below a network mount (cifs, smb3, smbfs, nfs, nfs4): the share's name in the form
// "//server/share" followed by the rest of the path. False for any other path.
bool NetworkNameOfPath(const std::string& path, std::string& networkPath);
// The same decision on a given /proc/self/mountinfo text (for tests). `path` must be absolute.
bool NetworkNameFromMountInfo(const std::string& mountInfo, const std::string& path, std::string& networkPath);

// Moves a file or folder into the user's trash (freedesktop trash under the per-user data
// folder, with its .trashinfo). False when it could not be moved.
bool MoveToTrash(const std::string& path);

// The environment variable's value, empty when unset.
std::string EnvText(const char* name);
// Full path of the running program.
std::string ProgramPath();

#pragma once
// Path, file and folder helpers of the unit Zyfile. Stateless; none shows a message, a failure is
// a result value.
//
// Paths are NATIVE paths with "/" as separator. Where the original routines add or look for a
// trailing backslash (IncludeBackslash, the folder walks), these add and look for "/". The
// routines that take a path apart (ExtractFile*, ChangeFileExt) and PathDepth also treat "\" as
// a separator, so that stored names ("docs\a.pdf") give the same answers. A drive colon is no
// separator here.
//
// Stored names (names kept inside project and data files) keep "\" and lower case. They become
// paths only through StoredNameToPath / ResolveStoredName, which refuse anything that could
// leave the target folder.
//
// Windows attributes on this platform: read-only = the owner-write bit is clear; hidden = the
// name begins with "."; system and volume never occur. Walks never follow symbolic links to
// folders (a link to a file counts as that file); entries of one folder are visited by name,
// ignoring case, so results do not depend on the order the file system keeps.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shared/core/ZyDateTime.h"
#include "platform/ZyTypes.h"

// Search attribute bits of the class library.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

// ---------------------------------------------------------------------------------------------
// Path texts

// Empty when the trimmed path is empty; the trimmed path when the untrimmed one ends in "/";
// otherwise the untrimmed path followed by "/" (blanks at either end stay).
std::string IncludeBackslash(const std::string& path);
// Empty when the trimmed text is empty; the untrimmed text without its last "/" when it ends in
// one; otherwise the trimmed text.
std::string ExcludeTrailingSlash(const std::string& text);
// Extension of the name part without the dot; empty without a dot or with a trailing dot;
// ".profile" gives "profile".
std::string ExtractFileExtNoDot(const std::string& fileName);
// Name part up to its last dot; the whole name part without a dot; ".profile" gives "".
std::string ExtractFileNameNoExt(const std::string& fileName);
// True for "/..." (native), and for the Windows forms "\\server..." and "X:\..." / "X:/...", so a
// Windows absolute name is never taken for a relative one.
bool IsAbsolutePath(const std::string& path);
// Number of "/" and "\" after dropping one leading separator: "a" 0, "\a\b" 1, "a\" 1.
int PathDepth(const std::string& path);
// For a path on a mounted network share (CIFS/SMB, NFS): the share's network name followed by
// the rest of the path ("//server/share/dir/file"). Any other path is returned unchanged.
std::string UncPathOf(const std::string& path);

// The class library's path routines, native form.
// Folder part including the trailing "/" ("" for a bare name).
std::string ExtractFilePath(const std::string& fileName);
// Folder part without the trailing "/" (except for the root "/").
std::string ExtractFileDir(const std::string& fileName);
// Name part after the last "/" (or "\").
std::string ExtractFileName(const std::string& fileName);
// Extension with its dot ("" without one).
std::string ExtractFileExt(const std::string& fileName);
// Replaces (or adds, or with "" removes) the extension; `extension` includes its dot.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
// Without a trailing "/" (the root "/" stays).
std::string ExcludeTrailingBackslash(const std::string& path);
bool FileExists(const std::string& fileName);       // a file (or a link to one)
bool DirectoryExists(const std::string& folder);    // a folder (or a link to one)
// Creates the folder and its parents; true when it exists afterwards.
bool ForceDirectories(const std::string& folder);
// Size in bytes, -1 when the file cannot be examined.
long long FileSizeOf(const std::string& fileName);

// ---------------------------------------------------------------------------------------------
// Stored names

// A stored name ("docs\a.pdf") is safe when it is not empty, not absolute ("\x", "/x", "\\x"),
// has no drive ("c:"; no ":" at all), no NUL byte and no empty, "." or ".." component. Both
// "\" and "/" count as separators.
bool IsSafeStoredName(const std::string& storedName);
// Native relative path -> stored name: "/" becomes "\", lower case.
std::string PathToStoredName(const std::string& relativePath);
// Stored name -> native relative path ("\" becomes "/", case kept); false (result untouched)
// when the name is not safe.
bool StoredNameToPath(const std::string& storedName, std::string& relativePath);
// baseFolder + the stored name, each existing component matched ignoring case against the
// file system (the first match by name order wins; missing components keep their spelling).
// False when the name is not safe.
bool ResolveStoredName(const std::string& baseFolder, const std::string& storedName, std::string& path);

// ResolveStoredName for many names below one base folder: each folder is listed at most once
// (a map from the lower-cased name to the name on disk, the first by name order for names that
// differ only in case), so resolving a whole file list costs one listing per folder instead of
// one per name. The answers are those of ResolveStoredName while the folders do not change;
// use one resolver for one pass (an open) and drop it afterwards.
class TStoredNameResolver {
public:
    explicit TStoredNameResolver(std::string baseFolder);
    TStoredNameResolver(const TStoredNameResolver&) = delete;
    TStoredNameResolver& operator=(const TStoredNameResolver&) = delete;
    ~TStoredNameResolver();

    bool Resolve(const std::string& storedName, std::string& path);

private:
    struct TFolderIndex;
    const TFolderIndex& IndexOf(const std::string& folder);

    std::string base_;
    std::unordered_map<std::string, std::unique_ptr<TFolderIndex>> folders_;
};

// ---------------------------------------------------------------------------------------------
// Well-known folders (XDG on this platform), all with a trailing "/"

// Per-user application data: $XDG_DATA_HOME, else $HOME/.local/share.
std::string GetUserAppDataFolder();
// Per-user settings: $XDG_CONFIG_HOME, else $HOME/.config.
std::string GetUserConfigFolder();
// Temporary files: $TMPDIR, else /tmp.
std::string GetTempFolder();
// Folder of the running program.
std::string GetProgramFolder();

// ---------------------------------------------------------------------------------------------
// File operations

// Deletes the file at once. Like the original, a read-only file (owner-write bit clear) is not
// deleted. False when nothing was deleted.
bool DeleteFileNow(const std::string& fileName);
// Copies one file, overwriting an existing target.
bool CopyFileOverwrite(const std::string& source, const std::string& target);
// Copies without any question or window. `source` is a file, a folder (copied with its content
// into target), or a folder followed by a mask ("dir/*": the folder's content, subfolders
// included, goes into target). Target folders are created; existing files are overwritten.
// A file source whose target is not an existing folder is copied to that name.
bool ShellCopyFiles(const std::string& source, const std::string& target);
// Deletes the folder with everything in it (a trailing "/" is removed first); false when it
// does not exist, when the path is empty, relative or the root, or when anything stayed.
// toRecycleBin moves it into the user's trash instead. showProgress has no effect (no window).
bool ShellDeleteFolder(const std::string& folder, bool toRecycleBin, bool showProgress);
// Deletes the files of the folder (not its subfolders) that match the mask. True with count 0
// when the folder does not exist; false when any matching file stayed.
bool DeleteFilesByMask(const std::string& folder, const std::string& mask, int& count);
// Deletes the listed files; lines of missing or deleted files are removed. Returns the number
// of lines left (files still present).
int DeleteListedFiles(TStrings& list);
// False when the file does not exist, cannot be opened for reading and writing, or is locked
// by any process (this one included).
bool CanOpenExclusive(const std::string& fileName);
// A file time as local TDateTime.
TDateTime FileTimeToDateTime(std::filesystem::file_time_type fileTime);
// True when the owner-write bit is clear, and when the file cannot be examined.
bool IsReadOnlyFile(const std::string& fileName);
// Sets the owner-write bit; false when that is refused or the file does not exist.
bool ClearReadOnly(const std::string& fileName);

// ---------------------------------------------------------------------------------------------
// Folder walks (appending; Windows wildcard masks ignoring case, "*.*" matches every name)

// Appends folder + name of every file matching the mask (dot files too); with recurse then
// descends into each subfolder. A folder's files come before those of its subfolders.
void FindFilesToList(const std::string& folder, const std::string& mask, bool recurse, TStrings& list);
// A folder the walk could not read, with the system's error number (EACCES, ...).
struct TUnlistedFolder {
    std::string Folder;
    int Error = 0;
};
// FindFilesToList that also names every folder it could not read (the start folder included),
// instead of passing it over without a word.
void FindFilesToListReporting(const std::string& folder, const std::string& mask, bool recurse, TStrings& list,
                              std::vector<TUnlistedFolder>& unlisted);
// pathMask = folder + "/" + mask. Entries matching the mask and the attribute mask (a folder
// only with faDirectory, a dot name only with faHidden), then depth first each subfolder.
TStrings FindFilesByAttr(const std::string& pathMask, int attrMask);
// For every file of FindFilesByAttr(pathMask, 0x27): its size and its modification time (in
// nanoseconds since 1970), as decimal texts without separator. Empty on any failure.
std::string FilesStampText(const std::string& pathMask);
// Sum of the file sizes of the folder (dot files too), with recurse also of its subfolders
// whose names do not begin with "."; 0 for a missing folder, -1 for an empty folder text or a
// failure.
long long FolderSize(const std::string& folder, bool recurse);

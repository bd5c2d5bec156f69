#pragma once
// The remaining routines of the project-database module (unit acrdbUtils): one data file per
// published file, the ZIP of a folder, the rules for project and file names, paths below the
// project folder and version texts of executables. (InsertBlankBeforeExtension, which the
// extraction uses, is declared in acrdbUtils.h.)
//
// Paths are native ("/"); stored names (tblData.ID) keep "\" and become paths only through the
// stored-name guard of ZyfilePath.h.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ZyTypes.h"

class TDbDatabase;
class TProjectStore;
class TQrnConfig;
class TWorkProgress;

// Per-file data files made while the files are stored, from the very bytes their rows are stored
// from (the file itself or its secured copy), on threads of their own: the split of the same save
// then moves them into place instead of reading every entry back from the project. They lie in
// the work folder's hidden folder kEarlyDataFilesFolder, which never outlives the save.
extern const char* const kEarlyDataFilesFolder;
class TEarlyDataFiles {
public:
    TEarlyDataFiles(const std::string& workFolder, const TQrnConfig& config);
    ~TEarlyDataFiles();  // stops the writers and removes the folder
    TEarlyDataFiles(const TEarlyDataFiles&) = delete;
    TEarlyDataFiles& operator=(const TEarlyDataFiles&) = delete;

    // Builds the base from the project's settings rows as they are now (read through the save's
    // own connection) and starts the writers; false (logged) when that cannot be done: then
    // nothing is made early. Once only.
    bool Start(TProjectStore& project);
    // The row of the stored name was stored from this file. expectedDigest: SHA-256 the bytes read
    // must have (the source's, taken while its row was written), empty for a private copy that
    // nothing changes. The file must stay until Finish.
    void Add(const std::string& id, const std::string& from, const std::string& expectedDigest);
    // Waits for the writers (stops them at once when the rows were not committed).
    void Finish(bool committed);
    // For the split: the early data file of the row, when one was made completely, the rows were
    // committed and the settings are still those it was made with; empty otherwise. It is the
    // caller's from then on.
    std::string Take(const std::string& id, const std::string& settingsKey);
    // What a run that was cut off left in the work folder.
    static void RemoveLeftovers(const std::string& workFolder);

private:
    struct TJob {
        std::string id, from, digest;
    };
    void Writer(unsigned worker);
    bool Write(const TJob& job, const std::string& dbName);

    std::string folder_;
    std::unique_ptr<TQrnConfig> config_;
    std::string base_;
    std::string settingsKey_;
    std::string password_;  // of the project database, decoded once for every data file
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TJob> jobs_;
    std::map<std::string, std::string> made_;  // stored name -> data file
    std::vector<std::thread> writers_;
    bool started_ = false;
    bool closing_ = false;
    bool stop_ = false;
    bool committed_ = false;
};

// The record a completed split leaves in the work folder: for each data file what its entry and
// settings were made from, and the file's identity (device, inode, size, times) once on the disk.
// A hidden file that is never published.
extern const char* const kDataFilesRecordName;

// The per-file data files of the previous run that stay: the record names them, the project's
// settings rows and settings are those they were made from, their entry's row and its stamp
// (the source file and the settings that shaped it) are unchanged, the file is as the run that
// wrote it left it, and it opens, is marked as deployed and holds exactly its entry at the row's
// length. Empty when there is no record or anything about it cannot be read.
struct TKeptDataFiles {
    std::set<std::string> Ids;    // stored names
    std::set<std::string> Paths;  // the data files
    // What the project's rows were found to be made from, when they were looked at: the split
    // that follows within the same deploy takes them instead of reading every row again.
    std::string SettingsKey;
    std::optional<std::map<std::string, std::string>> EntryKeys;  // by ID
};
TKeptDataFiles FindKeptDataFiles(const std::string& source, const std::string& workFolder, const TQrnConfig& config);

// The record the one data file of a publication leaves in the work folder: what its settings rows
// and each entry were made from, and the file's identity once on the disk. A hidden file that is
// never published.
extern const char* const kDataFileRecordName;
// Whether the record names the data file as the run that wrote it left it (UpdateDataFile can
// then bring it up to date).
bool DataFileRecorded(const std::string& workFolder, const std::string& dataFile);
// Brings the recorded data file in line with the project file `source`, writing only what
// changed since: the settings rows when any of them changed, the entries removed, changed or
// added (a row without stamp always counts as changed). Removed content is overwritten in the
// file, and the file is compacted when more than a quarter of it is free. The record goes first,
// so a run cut off meanwhile leaves none. False (logged) when it cannot be done: the data file
// must then be made afresh.
bool UpdateDataFile(const std::string& source, const std::string& dataFile, const std::string& workFolder);
// Puts the data file made from the project file `source` on the disk and writes its record;
// false (logged) when either cannot be done (a later run then makes the data file afresh).
bool RecordDataFile(const std::string& source, const std::string& dataFile, const std::string& workFolder);

// The hidden records a deploy and a publish leave at the top of the work folder (kDataFilesRecordName,
// kDataFileRecordName, kProgramRecordName): never part of a publication.
bool IsWorkFolderRecord(const std::string& name);
// The record of the single-file program last made from the work folder (SelfExtractingExe.h).
extern const char* const kProgramRecordName;


// Writes one data file per tblData row of the project file `source` below `workFolder`:
// <workFolder>/<ID as path>.qrf, each holding its one row, the project's tblSetting rows (but
// what the rows were made from), an "XML" row whose StartFile is that ID, and a "deployed" row.
// The base data file is built at `baseCopy` from the settings rows (it replaces a file there; the
// caller removes it afterwards) and copied for each row. The data files are written on a few
// threads, each in one transaction without journal or sync, and reach the disk together at the
// end; an incomplete one is removed. The source is opened shared, read only, under
// "drellqrndbQrn" (and that name with "#" and a number for each thread), the base under
// "drellqrndb"; none of these names may be in use. The settings record is copied: the caller's
// keeps its StartFile. Stops at the first row that fails (a stored name that would leave the
// work folder counts as failing); true when none did. progress (optional) is told each row; when
// its cancel flag is set the work stops before the next row (false).
// Data files named in kept (FindKeptDataFiles) are left as they are. Once every data file is on
// the disk, the record of them (kDataFilesRecordName) is written into the work folder; the
// previous one is removed as the split starts, so after a failed or cut-off run nothing counts
// as complete.
// A row whose data file early (optional) made while the files were stored gets that one.
bool SplitIntoFileDatabases(const std::string& source, const std::string& baseCopy, const std::string& workFolder,
                            const TQrnConfig& config, TWorkProgress* progress = nullptr,
                            const TKeptDataFiles* kept = nullptr, TEarlyDataFiles* early = nullptr);

// Threads the split uses for that many rows on this machine.
unsigned SplitThreadsFor(std::size_t rows);

// Writes a ZIP archive (deflate, normal level) of the files directly in the folder (no
// subfolders, no hidden "." files), stored under their names. The archive itself is never packed,
// also when it lies in the folder. The archive appears only when complete. False (logged) on
// failure.
bool ZipFolder(const std::string& folder, const std::string& zipPath);

// Key filter of the project-name fields: "0"-"9", "a"-"z", "A"-"Z", "-", "_" and backspace.
bool IsProjectNameChar(char32_t c);
// Key filter of the output-name field: false for " * / : < > ? \ |.
bool IsFileNameChar(char32_t c);
// Not empty, every character passing IsProjectNameChar (UTF-8 text: any non-ASCII byte fails).
bool IsValidProjectName(const std::string& text);

// Folder part with its trailing separator, and the file name without its extension.
void SplitFilePath(const std::string& path, std::string& folder, std::string& name);
// The file name without extension, trimmed of blanks.
std::string GetProjectNameFromPath(const std::string& path);
// When the path begins with the folder text (ignoring case), the rest after it without one
// leading separator; otherwise empty. A plain text comparison: a folder text without trailing
// separator also matches a longer folder name that begins with it.
std::string GetPathBelowFolder(const std::string& path, const std::string& folder);
// True when the path lies, ignoring case, in "Publish CD", "Publish EXE", "Publish USB" or "Work"
// directly below the project folder, or in the staging folder of a publication (the folder name
// + ".staging" or + ".staging-old").
bool IsInProjectSubfolder(const std::string& path, const std::string& projectFolder);

// What a read of the base folder never takes in, whatever folder the publisher chose: project
// files (".qrn") and what the database engine keeps beside them (".qrn-journal", ".qrn-compact"
// and its journal), and the work, publication and staging folders of every project whose file
// lies among the paths, and of the open project.
class TProjectFilesFilter {
public:
    TProjectFilesFilter(const TStrings& paths, const std::string& projectFile, const std::string& projectName);
    bool Excludes(const std::string& path) const;
    // The name alone (any case) is a project file or one the engine keeps beside it.
    static bool IsProjectFileName(const std::string& path);

private:
    std::string projectFileKey_;
    TStrings projectFolders_;
};

// "major.minor.release.build" of the file's version record; "0.0.0.0" without one.
std::string GetFileVersionString(const std::string& filePath);
// "major.minor"; "0.0" without a version record.
std::string GetShortVersionString(const std::string& filePath);

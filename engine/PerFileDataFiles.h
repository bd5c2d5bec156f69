#pragma once
// One data file per published file (the setting EveryFileInItsOwnQrf): the split of the project
// file into them, the data files made early while the files are stored, those of the previous
// run that stay, and the record of what each was made from.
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

#include "engine/QrnStoreStamp.h"
#include "engine/QrnStoredFileSink.h"
#include "platform/ZyTypes.h"

class TDbDatabase;
class TProjectStore;
class TQrnConfig;
class TWorkProgress;

// Folders one run makes, each made once however many of its threads ask for it.
class TFoldersMadeOnce {
public:
    // True when the folder stands: made earlier in the run, or now by `make` (true when it could).
    template <typename Maker>
    bool Make(const std::string& folder, Maker&& make) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (made_.count(folder) != 0) return true;
        }
        if (!make()) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        made_.insert(folder);
        return true;
    }

private:
    std::mutex mutex_;
    std::set<std::string> made_;
};

// Per-file data files made while the files are stored, from the very bytes their rows are stored
// from (the file itself or its secured copy), on threads of their own: the split of the same save
// then moves them into place instead of reading every entry back from the project. They lie in
// the work folder's hidden folder kEarlyDataFilesFolder, which never outlives the save.
extern const char* const kEarlyDataFilesFolder;
class TEarlyDataFiles final : public IQrnStoredFileSink {
public:
    TEarlyDataFiles(const std::string& workFolder, const TQrnConfig& config);
    ~TEarlyDataFiles() override;  // stops the writers and removes the folder
    TEarlyDataFiles(const TEarlyDataFiles&) = delete;
    TEarlyDataFiles& operator=(const TEarlyDataFiles&) = delete;

    // Builds the base from the project's settings rows as they are now (read through the save's
    // own connection) and starts the writers; false (logged) when that cannot be done: then
    // nothing is made early. Once only.
    bool Start(TProjectStore& project) override;
    // The row of the stored name was stored from this file. expectedDigest: SHA-256 the bytes read
    // must have (the source's, taken while its row was written), empty for a private copy that
    // nothing changes. The file must stay until Finish.
    void Add(const std::string& id, const std::string& from, const std::string& expectedDigest) override;
    // Waits for the writers (stops them at once when the rows were not committed).
    void Finish(bool committed) override;
    // For the split: the early data file of the row, when one was made completely, the rows were
    // committed and the settings are still those it was made with; empty otherwise. It is the
    // caller's from then on.
    std::string Take(const std::string& id, const std::string& settingsKey);
    // What a run that was cut off left in the work folder.
    static void RemoveLeftovers(const std::string& workFolder);

private:
    struct TJob {
        std::string id, from;
        TQrnDigestText digest;  // held as its bytes: the stored files may run ahead by thousands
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
    std::set<std::string> made_;  // stored names of the data files made
    TFoldersMadeOnce folders_;  // below folder_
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

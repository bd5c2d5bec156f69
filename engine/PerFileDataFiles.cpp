#include "engine/PerFileDataFiles.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <openssl/crypto.h>

#include "platform/DbEngine.h"
#include "engine/ProjectPassword.h"
#include "engine/ProjectStore.h"
#include "engine/ResultCodes.h"
#include "platform/FileOutput.h"
#include "engine/WorkProgress.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/QrnStoreStamp.h"
#include "platform/ZyFileSystem.h"
#include "platform/ZyMemory.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The per-file data files are written on this many threads at most (each reads its entries
// through a connection of its own).
constexpr std::size_t kMostSplitThreads = 4;

// An early data file of an entry above this size had a cache made large for it.
constexpr std::int64_t kGiveBackAfter = 1LL << 20;

struct UnknownError : std::runtime_error {
    UnknownError() : std::runtime_error("unknown error") {}
};

// A name of the process-wide table of open databases for each worker of the split: its source
// connection and the data file it writes.
std::string WorkerName(const char* base, unsigned worker) { return std::string(base) + "#" + std::to_string(worker); }

// --- The record of the data files a run completed ---------------------------------------------
//
// Text, one line per data file after two header lines:
//   "datafiles 1"
//   "settings" TAB <digest of everything of the project a data file carries but its entry>
//   <entry key> TAB <device> TAB <inode> TAB <size> TAB <modified ns> TAB <changed ns> TAB <ID>
// An ID holding a tab or a line break is left out (its data file is made again each time).

constexpr const char* kRecordHeader = "datafiles 1";

struct TRecordedFile {
    std::string EntryKey;
    TFileIdentity Identity;
};

struct TDataFilesRecord {
    std::string SettingsKey;
    std::map<std::string, TRecordedFile> Files;  // by ID
};

std::string RecordPath(const std::string& workFolder) { return IncludeBackslash(workFolder) + kDataFilesRecordName; }

TDataFilesRecord ReadRecord(const std::string& workFolder) {
    TDataFilesRecord record;
    std::ifstream in(RecordPath(workFolder), std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kRecordHeader) return record;
    if (!std::getline(in, line) || line.rfind("settings\t", 0) != 0) return record;
    const std::string settings = line.substr(9);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        if (!SplitRecordLine(line, 6, fields) || fields[0].empty()) continue;
        TRecordedFile file;
        file.EntryKey = fields[0];
        // A line that is not ours is passed over: its data file is made again.
        if (ReadRecordedIdentity(fields, file.Identity)) record.Files[fields[6]] = file;
    }
    record.SettingsKey = settings;
    return record;
}

// Everything of the project a per-file data file carries beside its entry: the settings rows the
// base gets and the settings text as the split writes it (its start file left empty).
std::string SettingsKeyOf(TProjectStore& source, const TQrnConfig& config) {
    TQrnSha256 sha;
    const std::string head = std::string(kRecordHeader) + "\n";
    sha.Add(head.data(), head.size());
    source.Database().FeedNamedRows({kStoredFileStampsRow}, [&sha](const char* data, std::size_t size) { sha.Add(data, size); });
    TQrnConfig settings = config;
    settings.StartFile.clear();
    std::string xml;
    if (settings.SaveToXml(xml, false) != 0) throw std::runtime_error("The settings cannot be written as XML");
    sha.Add(xml.data(), xml.size());
    return sha.HexDigest();
}

// The data file's path for the row, empty when its stored name would leave the work folder.
std::string DataFilePath(const std::string& workFolder, const std::string& id) {
    std::string relative;
    if (!StoredNameToPath(id, relative)) return {};
    return IncludeBackslash(workFolder) + relative + ".qrf";
}

// The base data file: a new database holding every tblSetting row of the project (in the same
// order) but what the rows were made from, and no file. Built whole in one go; it only lives
// for the step, so it needs no journal and no sync.
void BuildBaseDataFile(TProjectStore& source, const fs::path& path, const std::string& name = kDbNameProject) {
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(path.native() + "-journal", ec);
    TProjectStore::CreateFile(path, name);
    // A new database is its owner's alone; the per-file data files copied from it are published:
    // they get the mode of any new file.
    fs::permissions(path, static_cast<fs::perms>(0666 & ~CurrentUmask()), fs::perm_options::replace, ec);
    if (ec) GetLog().Warn("The mode of " + Quoted(path.native()) + " cannot be set: " + ec.message());
    TProjectStore base(name);
    base.OpenOrThrow(path, TDbOpenMode::Exclusive);
    base.Database().DeferDurability();
    base.Settings().CopyFrom(source, {kStoredFileStampsRow});
    base.Close();
}

// What the workers of the split share.
struct TSplitRun {
    TSplitRun(const TStrings& rows, const std::string& base, fs::path folder, const TQrnConfig& settings,
              TWorkProgress* told, const TKeptDataFiles* keptFiles, TEarlyDataFiles* earlyFiles, std::string key)
        : ids(rows), baseCopy(base), workFolder(std::move(folder)), config(settings), progress(told), kept(keptFiles),
          early(earlyFiles), settingsKey(std::move(key)), written(rows.size()), failedAt(rows.size()) {}
    const TStrings& ids;
    const std::string& baseCopy;
    const fs::path workFolder;
    const TQrnConfig& config;
    TWorkProgress* progress;           // told each row; its cancel flag stops the run between rows
    const TKeptDataFiles* kept;        // rows whose data file of the previous run stays (optional)
    TEarlyDataFiles* early;            // data files made while the files were stored (optional)
    const std::string settingsKey;     // of the data files made now
    std::vector<unsigned char> written;  // by row: its data file was written (or kept)
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::size_t failedAt = 0;  // under mutex: the lowest row that failed
    TFoldersMadeOnce madeFolders;      // below the work folder
};

// The data file's path for the row below the work folder; empty (logged) when the stored name
// would leave the work folder.
fs::path RowTarget(const std::string& id, const fs::path& workFolder) {
    std::string relative;
    if (!StoredNameToPath(id, relative)) {
        // A crafted name ("..\..\x", "/etc/x", "c:\x") must not reach outside the work folder.
        GetLog().Error("Stored name " + Quoted(id) + " does not stay below the work folder; no Qrf is written for it.");
        GetLog().Warn("Error processing Qrf " + (workFolder / "").native() + id + ".qrf.");
        return {};
    }
    return workFolder / (relative + ".qrf");
}

// The folders of a row's data file made below the work folder (once per run); false (logged)
// when one cannot be.
bool MakeRowFolders(const fs::path& targetPath, TSplitRun& run) {
    const fs::path& workFolder = run.workFolder;
    // Its folder with the trailing separator, as the log has always shown it.
    const fs::path folder = targetPath.parent_path() / "";
    GetLog().Debug("force dir " + Quoted(folder.native()));
    const fs::path below = targetPath.lexically_relative(workFolder).parent_path();
    return run.madeFolders.Make(below.native(), [&] {
        // Real folders: a link on the way would lead the data file out of the work folder.
        if (MakeFoldersBelow(workFolder, below)) return true;
        const int error = errno;
        GetLog().Warn("Qrf for file " + Quoted(targetPath.native()) + " can not be prepared.");
        GetLog().Warn(OsErrorMessage("The folder cannot be made", folder.native(), error));
        RecordFailureCause(OsErrorText(error) + ": " + Quoted(folder.native()));
        GetLog().Warn("Error processing Qrf " + targetPath.native() + ".");
        return false;
    });
}

// The row's data file was made while the files were stored: moved into place.
bool EarlyDataFileTaken(const std::string& id, const std::string& target, TSplitRun& run) {
    if (!run.early) return false;
    const std::string made = run.early->Take(id, run.settingsKey);
    if (made.empty() || std::rename(made.c_str(), target.c_str()) != 0) return false;
    GetLog().Debug("Qrf " + target + " was made while the files were stored.");
    return true;
}

// The entry and the settings naming it as start file written into the copy of the base, in one
// transaction. Throws TWorkCancelled for a cancel; false (logged) when the settings cannot be
// saved.
bool FillRowDataFile(TProjectStore& source, const std::string& id, const std::string& target, TSplitRun& run,
                     const std::string& dbName, TQrnConfig& settings) {
    GetLog().Debug("Opening Qrf " + target + "...");
    TProjectStore database(dbName);
    database.OpenOrThrow(target, TDbOpenMode::Exclusive);
    database.Database().DeferDurability();
    database.Database().Exec("BEGIN");
    GetLog().Debug("Transfering file into " + target + "...");
    std::optional<TDbSource> entry = source.Files().Source(id);
    if (!entry) throw std::runtime_error("Entry " + Quoted(id) + " vanished from the source database");
    // A cancel is looked at between the blocks of a large entry too.
    if (TWorkProgress* progress = run.progress) {
        entry->read = [read = entry->read, progress](char* buffer, std::size_t want) {
            progress->ThrowIfCancelled();
            return read(buffer, want);
        };
    }
    database.Files().Insert(id, *entry);
    entry.reset();
    settings.StartFile = id;
    if (!database.Settings().Save(settings)) {
        GetLog().Warn("StartFile for " + target + " can not be set and saved.");
        return false;
    }
    database.Settings().MarkDeployed();
    database.Database().Exec("COMMIT");
    database.Close();
    return true;
}

// One row: the base copied to its target, the entry streamed in from the source and the target's
// settings and marker written, all in one transaction without journal or sync (the step syncs
// the whole work folder at its end). A target that is not complete is removed again.
bool TransferRow(TProjectStore& source, std::size_t row, TSplitRun& run, const std::string& dbName,
                 TQrnConfig& settings) {
    const std::string& id = run.ids[row];
    GetLog().Debug("Work on file " + Quoted(ExtractFileName(id)));
    const fs::path targetPath = RowTarget(id, run.workFolder);
    if (targetPath.empty()) return false;
    const std::string& target = targetPath.native();
    // A kept data file lies where it was found moments ago, below real folders only; nothing is
    // written for it, so its folders need no second look.
    if (run.kept && run.kept->Ids.count(id) != 0) {
        GetLog().Debug("Qrf " + target + " is kept: its entry and settings are those it was made from.");
        run.written[row] = 1;
        return true;
    }
    if (!MakeRowFolders(targetPath, run)) return false;
    if (EarlyDataFileTaken(id, target, run)) {
        run.written[row] = 1;
        return true;
    }
    const auto rowFailed = [&] {
        std::remove(target.c_str());  // an incomplete data file is no data file
        GetLog().Warn("Error processing Qrf " + target + ".");
        return false;
    };
    // A new file: a link or file of the name is replaced, never written through; a journal of
    // the name belongs to no copy made now.
    if (!CopyFileContents(run.baseCopy, target) || !ClearForNewFile(target + "-journal")) {
        const int error = errno;
        GetLog().Warn("Qrf for file " + Quoted(target) + " can not be prepared.");
        GetLog().Warn(OsErrorMessage("The data file cannot be written", target, error));
        RecordFailureCause(OsErrorText(error) + ": " + Quoted(target));
        return rowFailed();
    }
    try {
        if (!FillRowDataFile(source, id, target, run, dbName, settings)) return rowFailed();
    } catch (const TWorkCancelled&) {
        GetLog().Info("Transfering " + Quoted(id) + " into " + Quoted(target) + " cancelled.");
        std::remove(target.c_str());
        return false;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error transfering " + Quoted(id) + " into " + Quoted(target), e);
        return rowFailed();
    }
    run.written[row] = 1;
    GetLog().Debug("Qrf " + target + " successfully processed.");
    return true;
}

// A worker: its own connection to the source, rows taken one by one until none is left or a
// row failed anywhere.
void SplitWorker(const std::string& source, TSplitRun& run, unsigned worker) {
    TProjectStore sourceDb(WorkerName(kDbNameSource, worker));
    try {
        sourceDb.OpenOrThrow(source, TDbOpenMode::ReadOnlyShared);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error opening " + Quoted(source) + " for the Qrf files", e);
        run.failed = true;
        std::lock_guard<std::mutex> lock(run.mutex);
        run.failedAt = std::min(run.failedAt, run.next.load());
        return;
    }
    TQrnConfig settings = run.config;
    const std::string dbName = WorkerName(kDbNameProject, worker);
    for (std::size_t i = run.next++; i < run.ids.size() && !run.failed; i = run.next++) {
        if (run.progress) {
            if (run.progress->Cancelled()) {
                run.failed = true;
                std::lock_guard<std::mutex> lock(run.mutex);
                run.failedAt = std::min(run.failedAt, i);
                break;
            }
            run.progress->Next(run.ids[i]);
        }
        if (!TransferRow(sourceDb, i, run, dbName, settings)) {
            run.failed = true;
            std::lock_guard<std::mutex> lock(run.mutex);
            run.failedAt = std::min(run.failedAt, i);
        }
    }
    sourceDb.Close();
}

}  // namespace

unsigned SplitThreadsFor(std::size_t rows) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::clamp<std::size_t>(std::min<std::size_t>(cores, kMostSplitThreads), 1, std::max<std::size_t>(rows, 1)));
}

const char* const kDataFilesRecordName = ".datafiles";
// Capitals: a stored name is lower case, so no data file of a published file can lie below it.
const char* const kEarlyDataFilesFolder = ".EarlyDataFiles";

namespace {

// Writers of the early data files: few, beside the threads that secure PDF documents.
constexpr unsigned kEarlyWriters = 2;

// Without its trailing separator: "link/" would name what a link points to, and that would go.
void RemoveFolder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace

TEarlyDataFiles::TEarlyDataFiles(const std::string& workFolder, const TQrnConfig& config)
    : folder_(IncludeBackslash(workFolder) + kEarlyDataFilesFolder + "/"), config_(std::make_unique<TQrnConfig>(config)) {}

TEarlyDataFiles::~TEarlyDataFiles() {
    Finish(false);
    RemoveFolder(folder_);
    if (!password_.empty()) OPENSSL_cleanse(password_.data(), password_.size());
}

void TEarlyDataFiles::RemoveLeftovers(const std::string& workFolder) {
    if (!workFolder.empty()) RemoveFolder(IncludeBackslash(workFolder) + kEarlyDataFilesFolder);
}

bool TEarlyDataFiles::Start(TProjectStore& project) {
    if (started_) return !writers_.empty();
    started_ = true;
    try {
        RemoveFolder(folder_);
        // The work folder and this folder are made as real folders: a link in their place goes.
        const fs::path work = fs::path(folder_).parent_path().parent_path();
        if (!MakeFoldersBelow(work.parent_path(), work.filename() / kEarlyDataFilesFolder))
            throw std::runtime_error(OsErrorMessage("cannot create", folder_, errno));
        settingsKey_ = SettingsKeyOf(project, *config_);
        password_ = ProjectDatabasePassword();
        base_ = folder_ + "base.qrn";
        BuildBaseDataFile(project, base_, std::string(kDbNameProject) + "#base");
        for (unsigned worker = 0; worker < kEarlyWriters; ++worker)
            writers_.emplace_back([this, worker] { Writer(worker); });
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("No Qrf files are made while the files are stored: ", e);
        Finish(false);
        return false;
    }
}

void TEarlyDataFiles::Add(const std::string& id, const std::string& from, const std::string& expectedDigest) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (writers_.empty() || closing_) return;
    jobs_.push_back({id, from, expectedDigest});
    wake_.notify_one();
}

void TEarlyDataFiles::Finish(bool committed) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        if (!committed) {
            stop_ = true;
            jobs_.clear();
        }
        wake_.notify_all();
    }
    for (std::thread& writer : writers_) writer.join();
    writers_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    committed_ = committed && !stop_;
    if (!committed_) made_.clear();
}

std::string TEarlyDataFiles::Take(const std::string& id, const std::string& settingsKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!committed_ || settingsKey.empty() || settingsKey != settingsKey_) return {};
    if (made_.erase(id) == 0) return {};
    return DataFilePath(folder_, id);
}

void TEarlyDataFiles::Writer(unsigned worker) {
    const std::string dbName = std::string(kDbNameProject) + "#early" + std::to_string(worker);
    for (;;) {
        TJob job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || closing_ || !jobs_.empty(); });
            if (stop_ || jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (Write(job, dbName)) {
            std::lock_guard<std::mutex> lock(mutex_);
            made_.insert(job.id);
        }
    }
}

bool TEarlyDataFiles::Write(const TJob& job, const std::string& dbName) {
    const std::string target = DataFilePath(folder_, job.id);
    if (target.empty()) return false;
    try {
        // When it cannot be made, the copy into it fails and says why.
        const std::string folder = ExtractFilePath(target);
        folders_.Make(folder, [&] { return ForceDirectories(folder); });
        if (!CopyFileContents(base_, target)) throw std::runtime_error("the base cannot be copied: " + OsErrorText(errno));
        TProjectStore database(dbName);
        database.OpenOrThrow(target, TDbOpenMode::Exclusive, password_);
        database.Database().DeferDurability();
        // Its entry is written once, not as zeros first: the cache made large for it counts
        // against the one limit of all such caches in the process, beside the project's own
        // while PDF documents are secured.
        database.Database().Exec("BEGIN");
        TDbSource bytes = DbSourceFromFile(job.from);
        auto sha = std::make_shared<TQrnSha256>();
        if (!job.digest.empty()) {
            bytes.read = [read = bytes.read, sha](char* buffer, std::size_t want) {
                const std::size_t got = read(buffer, want);
                sha->Add(buffer, got);
                return got;
            };
        }
        database.Files().Insert(job.id, bytes);
        TQrnConfig settings = *config_;
        settings.StartFile = job.id;
        if (!database.Settings().Save(settings)) throw std::runtime_error("the settings cannot be saved");
        database.Settings().MarkDeployed();
        database.Database().Exec("COMMIT");
        database.Close();
        // A large entry's cache is free again on this writer's heap, which the next large entry
        // (on another writer) would not reuse: it goes back to the system.
        if (bytes.size > kGiveBackAfter) ReleaseFreeHeapMemory();
        // The source changed since its row was written: this is not the row's content.
        if (!job.digest.empty() && job.digest != sha->HexDigest()) throw std::runtime_error("the source changed");
        return true;
    } catch (const std::exception& e) {
        GetLog().Debug("Qrf for " + Quoted(job.id) + " is made by the split: " + e.what());
        std::remove(target.c_str());
        return false;
    }
}

TKeptDataFiles FindKeptDataFiles(const std::string& source, const std::string& workFolder, const TQrnConfig& config) {
    TKeptDataFiles kept;
    try {
        TDataFilesRecord record = ReadRecord(workFolder);
        if (record.Files.empty()) return kept;
        TProjectStore sourceDb(kDbNameSource);
        sourceDb.OpenOrThrow(source, TDbOpenMode::ReadOnlyShared);
        const std::string settingsKey = SettingsKeyOf(sourceDb, config);
        if (settingsKey != record.SettingsKey) {
            sourceDb.Close();
            GetLog().Debug("The settings changed since the Qrf files were made: every one is made again.");
            return kept;
        }
        kept.SettingsKey = settingsKey;
        kept.EntryKeys = StoredEntryKeys(sourceDb);
        const std::map<std::string, std::string>& entryKeys = *kept.EntryKeys;
        sourceDb.Close();
        // Kept: the same entry, and the file the run wrote and recorded, as it left it (same
        // device, inode and size, neither content nor inode changed since: both times). That
        // says all an open would, without a database open per file on every re-publish.
        // Whether each folder below the work folder is a real one (no link), looked at once.
        std::map<fs::path, bool> realFolders;
        const std::function<bool(const fs::path&)> isRealFolder = [&](const fs::path& below) {
            if (below.empty()) return true;
            const auto known = realFolders.find(below);
            if (known != realFolders.end()) return known->second;
            std::error_code ec;
            const bool real = isRealFolder(below.parent_path()) &&
                              fs::is_directory(fs::symlink_status(fs::path(workFolder) / below, ec));
            realFolders[below] = real;
            return real;
        };
        // Each line of the record goes as it is looked at: the record and the kept names of a
        // large catalog are never held whole side by side.
        const std::size_t recorded = record.Files.size();
        while (!record.Files.empty()) {
            const auto line = record.Files.extract(record.Files.begin());
            const std::string& id = line.key();
            const TRecordedFile& file = line.mapped();
            const auto key = entryKeys.find(id);
            if (key == entryKeys.end() || key->second != file.EntryKey) continue;
            const std::string path = DataFilePath(workFolder, id);
            TFileIdentity now;
            if (path.empty() || !GetFileIdentity(path, now) || !(now == file.Identity)) continue;
            // Only one lying in the work folder itself: not one reached through a linked folder.
            std::string relative;
            if (!StoredNameToPath(id, relative) || !isRealFolder(fs::path(relative).parent_path())) continue;
            kept.Ids.insert(id);
            kept.Paths.insert(path);
        }
        GetLog().Debug(std::to_string(kept.Ids.size()) + " of " + std::to_string(recorded) +
                       " Qrf files of the previous run are kept.");
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("The Qrf files of the previous run cannot be looked into; every one is made again: ", e);
        kept = {};
    }
    return kept;
}

namespace {

// The rows shared out among the split's threads (this one among them) until none is left.
void RunSplitWorkers(const std::string& source, TSplitRun& run) {
    const unsigned threads = SplitThreadsFor(run.ids.size());
    std::vector<std::thread> helpers;
    try {
        for (unsigned worker = 1; worker < threads; ++worker)
            helpers.emplace_back([&source, &run, worker] { SplitWorker(source, run, worker); });
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("No thread for writing Qrf files side by side: ", e);
    }
    SplitWorker(source, run, 0);
    for (std::thread& helper : helpers) helper.join();
}

// The data file a row wrote or kept (the row's stored name passed the guard).
std::string WrittenPath(const TSplitRun& run, std::size_t row) { return DataFilePath(run.workFolder.native(), run.ids[row]); }

// What the next run may keep: each data file as it now lies on the disk, recorded. Written once
// the data files it names are on the disk, line by line as each is looked at (the record of a
// large catalog runs to megabytes); it reaches the disk itself before the step ends.
void RecordWrittenDataFiles(const TSplitRun& run, const std::string& settingsKey,
                            const std::map<std::string, std::string>& entryKeys) {
    try {
        std::optional<TAtomicFile> out;
        std::string text = std::string(kRecordHeader) + "\nsettings\t" + settingsKey + "\n";
        const auto flush = [&] {
            if (!out) out.emplace(RecordPath(run.workFolder.native()));
            out->Write(text);
            text.clear();
        };
        bool any = false;
        for (std::size_t i = 0; i < run.ids.size(); ++i) {
            const std::string& id = run.ids[i];
            const auto key = entryKeys.find(id);
            TFileIdentity identity;
            if (key == entryKeys.end() || !run.written[i] || id.find_first_of("\t\r\n") != std::string::npos ||
                !GetFileIdentity(WrittenPath(run, i), identity) || identity.Size == 0)
                continue;
            text += key->second;
            text += '\t';
            text += RecordedIdentity(identity);
            text += '\t';
            text += id;
            text += '\n';
            any = true;
            if (text.size() >= (64u << 10)) flush();
        }
        if (!any) return;
        flush();
        out->Commit();
    } catch (const std::exception& e) {
        // Only costs the next run the time to make every data file again.
        GetLog().ErrorWithException("The record of the Qrf files cannot be written: ", e);
    }
}

}  // namespace

bool SplitIntoFileDatabases(const std::string& source, const std::string& baseCopy, const std::string& workFolder,
                            const TQrnConfig& config, TWorkProgress* progress, const TKeptDataFiles* kept,
                            TEarlyDataFiles* early) {
    try {
        GetLog().Debug("Transfer every file in its own Qrf...");
        // The record of the previous run goes first: until this run has written its own, no
        // data file in the folder counts as complete.
        std::remove(RecordPath(workFolder).c_str());
        // Only read; shared, so nobody can write the project meanwhile and the workers can read
        // it side by side.
        TProjectStore sourceDb(kDbNameSource);
        sourceDb.OpenOrThrow(source, TDbOpenMode::ReadOnlyShared);

        GetLog().Debug("Preparing base database...");
        BuildBaseDataFile(sourceDb, baseCopy);
        GetLog().Debug("Base database built from the settings rows.");

        GetLog().Debug("Create Qrf for files...");
        const TStrings ids = sourceDb.Files().Ids();
        if (progress) progress->Begin(TWorkStep::WritingDataFiles, static_cast<int>(ids.size()));
        // Keys the look for kept data files found are those of the same, unchanged project file.
        const bool keysKnown = kept && kept->EntryKeys;
        std::string settingsKey = keysKnown ? kept->SettingsKey : std::string();
        if (settingsKey.empty() && early) settingsKey = SettingsKeyOf(sourceDb, config);
        TSplitRun run(ids, baseCopy, workFolder, config, progress, kept, early, settingsKey);
        RunSplitWorkers(source, run);
        std::string recordedSettings;
        std::map<std::string, std::string> ownKeys;
        if (!run.failed) {
            recordedSettings = run.settingsKey.empty() ? SettingsKeyOf(sourceDb, config) : run.settingsKey;
            if (!keysKnown) ownKeys = StoredEntryKeys(sourceDb);
        }
        sourceDb.Close();
        // As if the rows had been done one by one: what rows after a failed one wrote goes.
        for (std::size_t i = run.failedAt + 1; i < run.written.size(); ++i)
            if (run.written[i]) std::remove(WrittenPath(run, i).c_str());

        // The data files were written without syncing: the whole work folder reaches the disk
        // here, in one step.
        bool synced = run.failed || SyncFileSystemOf(workFolder);
        if (!synced) GetLog().Error("The Qrf files in " + Quoted(workFolder) + " could not be written to the disk.");
        const bool failed = run.failed || !synced;
        if (!failed) RecordWrittenDataFiles(run, recordedSettings, keysKnown ? *kept->EntryKeys : ownKeys);
        if (failed)
            GetLog().Warn("Processing after " + std::to_string(std::min(run.failedAt + 1, ids.size())) + " files failed.");
        else
            GetLog().Debug("All " + std::to_string(ids.size()) + " files successfully processed.");
        return !failed;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error transfering every file in its own Qrf", e);
    } catch (...) {
        GetLog().ErrorWithException("Error transfering every file in its own Qrf", UnknownError());
    }
    return false;
}


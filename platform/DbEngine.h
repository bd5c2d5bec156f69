#pragma once
// The project database engine: one wrapper around the SQLCipher C API.
//
// A project database is one encrypted file with two tables:
//   tblSetting (SettingName text 100, Setting memo, SettingBlob BLOB; no index)
//   tblData    (ID text 500, Val BLOB; unique index "idx" on ID)
// Every open database carries a process-wide name ("drellqrndb", "drellqrndbQrn"); at most one
// database is open under a name at any time, and table objects find their database by it.
//
// The key is derived once per process from the password and handed to the engine as a raw key,
// so the engine's own slow derivation never runs on open. An empty password is refused: the
// wrapper never creates or opens an unencrypted file.
//
// Large contents never sit in memory whole: BLOB writes insert a zero-filled value of the final
// size and fill it piece by piece from a source; BLOB reads hand the value to a sink in pieces.
// Every write that changes a row runs in its own savepoint, so a failure leaves the old row.
//
// Failures throw EDBEngineError carrying the engine's message.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZyExceptions.h"
#include "ZyTypes.h"

struct sqlite3;
struct sqlite3_stmt;

// The process-wide database names.
inline constexpr const char* kDbNameProject = "drellqrndb";
inline constexpr const char* kDbNameSource = "drellqrndbQrn";

// Table and field names of the format.
inline constexpr const char* kTblSetting = "tblSetting";
inline constexpr const char* kTblData = "tblData";
inline constexpr std::size_t kSettingNameSize = 100;
inline constexpr std::size_t kDataIdSize = 500;

// The page size of the encrypted file (also the unit of the engine's cipher).
inline constexpr int kDbPageSize = 4096;

// Failures are EDBEngineError (ZyExceptions.h): the message, and for the engine's own failures
// one entry with the engine's result code (ErrorCode: primary code, NativeError: extended code).
EDBEngineError DbError(const std::string& message, int engineCode = 0);
// The engine's extended result code of a failure, 0 for the wrapper's own refusals.
int DbErrorCode(const EDBEngineError& error);

enum class TDbOpenMode {
    ReadOnlyShared,   // others may open it shared too; nobody may open it exclusively meanwhile
    ReadWriteShared,  // as ReadOnlyShared; a write fails at once while another connection is open
    Exclusive,        // read-write, and nobody else may open the file until it is closed
};

// Where a BLOB write takes its bytes from: the exact size in advance, and a reader that fills
// the buffer with up to `size` bytes and returns how many it gave (0 only at the end).
// A reader throws to abort the write.
struct TDbSource {
    std::int64_t size = 0;
    std::function<std::size_t(char* buffer, std::size_t size)> read;
};

// Where a BLOB read puts its bytes: called with each piece in order. Throws to abort.
using TDbSink = std::function<void(const char* data, std::size_t size)>;

// Sources and sinks for the usual holders of bytes.
TDbSource DbSourceFromBytes(const void* data, std::size_t size);
// The whole stream from its beginning (the stream must be seekable and outlive the write).
TDbSource DbSourceFromStream(std::istream& stream);
// The whole file, read in pieces; throws EDBEngineError when the file cannot be opened.
TDbSource DbSourceFromFile(const std::string& path);
// Appends to the stream at its current position; throws when the stream fails.
TDbSink DbSinkToStream(std::ostream& stream);

// The most bytes one value (and one whole row) of the database may hold: the engine's length
// limit, 1,000,000,000 bytes (953 MiB). A larger BLOB is refused when it is written.
constexpr std::int64_t kDbMaxValueBytes = 1000000000;

class TDbDatabase;

// A savepoint on an open database. Commit() releases it; leaving the scope without Commit()
// rolls back everything done since it was set (also nested inside other savepoints).
class TDbSavepoint {
public:
    explicit TDbSavepoint(TDbDatabase& db);
    ~TDbSavepoint();
    TDbSavepoint(const TDbSavepoint&) = delete;
    TDbSavepoint& operator=(const TDbSavepoint&) = delete;
    void Commit();
    void Rollback();

private:
    TDbDatabase& db_;
    std::string name_;
    bool open_ = false;
};

class TDbDatabase {
public:
    ~TDbDatabase();
    TDbDatabase(const TDbDatabase&) = delete;
    TDbDatabase& operator=(const TDbDatabase&) = delete;

    // Creates a blank project database (both tables, the index) at path, readable and writable
    // by its owner alone (0600). The name is held for the duration, like any open. Refuses a
    // file that exists already; a failed creation removes what it made.
    static void Create(const std::string& path, const std::string& name, const std::string& password);
    // Opens an existing project database under a process-wide name. Fails at once (no waiting)
    // when the name is in use, the file is missing, locked by another connection or process, the
    // key is wrong, or the file is damaged or no project database.
    static std::unique_ptr<TDbDatabase> Open(const std::string& path, const std::string& name,
                                             const std::string& password, TDbOpenMode mode);
    // Opens the file exclusively under the name, compacts it and closes it again.
    static void CompactFile(const std::string& path, const std::string& name, const std::string& password);
    // Derives the key of a password ahead of the first Create or Open with it (the costly part of
    // opening; derived keys are kept for the process). Safe to run on another thread meanwhile:
    // an Open that comes first waits for it and then finds the key. An empty password is ignored.
    static void PrepareKey(const std::string& password);
    // The database open under a name, or nullptr.
    static TDbDatabase* Find(const std::string& name);
    // The database open under a name; throws EDBEngineError when none is.
    static TDbDatabase& ByName(const std::string& name);

    const std::string& Path() const { return path_; }
    const std::string& Name() const { return name_; }
    TDbOpenMode Mode() const { return mode_; }
    bool IsReadOnly() const { return mode_ == TDbOpenMode::ReadOnlyShared; }

    // Closes the file and frees the name. Safe to call twice.
    void Close();
    // Compaction: every row is copied into a new keyed file beside this one ("<path>-compact",
    // made readable by its owner alone), BLOBs in pieces; the copy is checked (integrity check,
    // row count, a digest of every row), given the owner (where permitted) and the mode of the
    // file, synced and renamed over the file, and the connection reopened on it. A path that is a
    // link: the copy is made beside the link's target and replaces it, so the link stays. Any
    // failure leaves the file as it was and removes the copy. Needs an exclusive open, which
    // holds throughout.
    void Compact();
    // The engine's quick check of the file's structure; false with the engine's first complaint
    // in `problem` when it finds damage.
    bool QuickCheck(std::string& problem);
    // Runs SQL text of the wrapper's own (no outside input ever goes into it).
    void Exec(const std::string& sql);
    // From now on this connection writes without a rollback journal and without syncing: for a
    // file that is made whole in one go and then made durable by the caller in one step
    // (SyncFileSystemOf). A failure or a crash meanwhile leaves the file damaged, so the caller
    // removes it then.
    void DeferDurability();
    // BLOB writes keep the small page cache (a connection that writes beside others whose
    // memory counts more than the extra pass over a large BLOB's pages).
    void KeepSmallCache() { smallCacheOnly_ = true; }

    // --- tblSetting: rows are found by the first row (in insertion order) with the exact name.
    bool SettingExists(const std::string& name);
    // The first row's Setting text (empty for NULL); nullopt when no row has the name.
    std::optional<std::string> ReadSettingText(const std::string& name);
    // Sets Setting of the first row with the name, or inserts a row with it.
    void WriteSettingText(const std::string& name, const std::string& text);
    // Copies every tblSetting row of the other database, except those with the names given,
    // into this one under the same row numbers (so in the same order), BLOBs in pieces.
    void CopySettingRowsFrom(TDbDatabase& source, const TStrings& except);
    // Appends a row with the name and both contents empty (no check for an existing one).
    void AppendSettingRow(const std::string& name);
    // Deletes the first row with the name; false when there was none.
    bool DeleteSetting(const std::string& name);
    // The engine's length limit of a value on this connection (kDbMaxValueBytes).
    std::int64_t ValueLengthLimit();
    // Size of the first row's SettingBlob (0 for NULL); nullopt when no row has the name.
    std::optional<std::int64_t> SettingBlobSize(const std::string& name);
    // Replaces the first row's SettingBlob with the source (inserting the row when missing).
    // One savepoint: a failure leaves the old content.
    void WriteSettingBlob(const std::string& name, const TDbSource& source);
    // Streams the first row's SettingBlob into the sink; false (sink untouched) when no row.
    bool ReadSettingBlob(const std::string& name, const TDbSink& sink);
    // Every row but those named in except, in rowid order, into the sink as one byte sequence
    // that differs whenever a row differs: per row its name, its text and its BLOB, each behind
    // its length (BLOBs streamed in pieces).
    void FeedSettingRows(const TStrings& except, const TDbSink& sink);

    // --- tblData: one row per ID (unique index "idx").
    // "select ID from tblData order by ID"
    TStrings ListDataIds();
    // Each row's ID, rowid and content length (read from the row's header only), by ID.
    struct TDataRowInfo {
        std::string Id;
        std::int64_t RowId = 0;
        std::int64_t Size = 0;
    };
    std::vector<TDataRowInfo> ListDataRows();
    std::int64_t DataCount();
    bool DataExists(const std::string& id);
    std::optional<std::int64_t> DataSize(const std::string& id);
    // Inserts a new row; fails when the ID exists. One savepoint.
    void InsertData(const std::string& id, const TDbSource& source);
    // Replaces the row's content, inserting the row when missing. One savepoint: a failure
    // leaves the old row.
    void ReplaceData(const std::string& id, const TDbSource& source);
    // Streams the row's Val into the sink; false (sink untouched) when there is no such row.
    bool ReadData(const std::string& id, const TDbSink& sink);
    // The row's Val as a source that reads it in pieces straight from this database, nothing
    // held whole in memory or copied to disk; nullopt when there is no such row. Valid while the
    // database stays open and the row unchanged.
    std::optional<TDbSource> DataSource(const std::string& id);
    bool DeleteData(const std::string& id);
    void DeleteAllData();

    // The raw engine handle, for the wrapper's own helpers.
    sqlite3* Handle() const { return db_; }

private:
    TDbDatabase() = default;
    static std::unique_ptr<TDbDatabase> OpenInternal(const std::string& path, const std::string& name,
                                                     const std::string& password, TDbOpenMode mode,
                                                     bool create);

    std::optional<std::int64_t> FindSettingRow(const std::string& name);
    std::optional<std::int64_t> FindDataRow(const std::string& id);
    void InsertBlobRow(const char* table, const char* keyColumn, const char* blobColumn,
                       const std::string& key, const TDbSource& source);
    void FillBlob(const char* table, const char* column, std::int64_t rowId, const TDbSource& source);
    void StreamBlob(const char* table, const char* column, std::int64_t rowId, const TDbSink& sink);
    // Opens db_ on path_ in mode_ with key_ and checks the schema.
    void OpenHandle(bool create);
    void Pin();
    void Unpin();
    void RequireOpen() const;
    void RequireWritable() const;
    [[noreturn]] void Fail(const std::string& what, int rc) const;

    friend class TDbSavepoint;

    sqlite3* db_ = nullptr;
    // In the shared modes a read statement stays open for the whole life of the connection, so
    // the engine keeps its shared lock and nobody can take the file exclusively meanwhile.
    sqlite3_stmt* pin_ = nullptr;
    std::string path_;
    std::string name_;
    // The raw key, kept to reopen the file after a compaction; wiped on Close().
    std::string key_;
    TDbOpenMode mode_ = TDbOpenMode::ReadOnlyShared;
    bool nameHeld_ = false;
    bool smallCacheOnly_ = false;
    unsigned savepointCounter_ = 0;
};

// A table object bound to the database open under a name (the project's tblData rows). It holds
// no handle: every call finds the database by its name, so a closed database is reported, never
// touched.
class TDbTable {
public:
    explicit TDbTable(std::string databaseName = kDbNameProject, std::string tableName = kTblData)
        : databaseName_(std::move(databaseName)), tableName_(std::move(tableName)) {}

    // Checks that the database is open under the name and holds the table.
    void Open();
    void Close() { active_ = false; }
    bool Active() const { return active_; }
    const std::string& DatabaseName() const { return databaseName_; }
    const std::string& TableName() const { return tableName_; }
    // The database behind the table; throws EDBEngineError when the table is not open or the
    // database is gone.
    TDbDatabase& Database() const;

    // tblData rows (the table must be tblData).
    TStrings ListIds() const { return Data().ListDataIds(); }
    std::int64_t Count() const { return Data().DataCount(); }
    bool Exists(const std::string& id) const { return Data().DataExists(id); }
    std::optional<std::int64_t> Size(const std::string& id) const { return Data().DataSize(id); }
    void Insert(const std::string& id, const TDbSource& source) const { Data().InsertData(id, source); }
    void Replace(const std::string& id, const TDbSource& source) const { Data().ReplaceData(id, source); }
    bool Read(const std::string& id, const TDbSink& sink) const { return Data().ReadData(id, sink); }
    bool Delete(const std::string& id) const { return Data().DeleteData(id); }
    void DeleteAll() const { Data().DeleteAllData(); }

private:
    TDbDatabase& Data() const;

    std::string databaseName_;
    std::string tableName_;
    bool active_ = false;
};

// Whether another process holds the database file open: a lock of the database engine on its
// lock bytes. Locks of this process are not seen, so the caller closes its own connection first.
bool IsDatabaseFileInUseElsewhere(const std::string& path);

// The compacted copy a compaction of the file makes: "<file>-compact" beside the file (through a
// link: beside its target).
std::string CompactCopyPath(const std::string& path);
// Removes the compacted copy of the file (and its journal) that a compaction which did not
// finish (a killed run) left behind. A copy that a compaction may still be making is left: one of
// this process, or one of another process that holds the file or the copy open. True when no
// copy is left. Call it only while this process has no connection open on the copy.
bool RemoveAbandonedCompactCopy(const std::string& path);

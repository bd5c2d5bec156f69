#pragma once
// The database engine: one wrapper around the SQLCipher C API.
//
// A database of this engine is one encrypted file with two tables whose names its user gives
// (TDbLayout): a table of named rows (a name, a text and a BLOB; no index) and a table of keyed
// BLOBs (a key with a unique index, and a BLOB). Every open database carries a process-wide
// name given by its user; at most one database is open under a name at any time.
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

#include "platform/ZyExceptions.h"
#include "platform/ZyTypes.h"

struct sqlite3;
struct sqlite3_stmt;

// The tables of a database, as its user names them. Created as
//   <Named.Table> (<Name> VARCHAR(<NameSize>) checked to that length, <Text> TEXT, <Blob> BLOB)
//   <Keyed.Table> (<Key> VARCHAR(<KeySize>) NOT NULL checked to that length, <Blob> BLOB)
//   with the unique index <Keyed.Index> on <Key>.
// An open requires both tables. Names go into SQL text as they are: they are the program's own
// constants, never outside input.
struct TDbLayout {
    struct TNamedRows {
        std::string Table, Name, Text, Blob;
        std::size_t NameSize = 0;
    } Named;
    struct TKeyedBlobs {
        std::string Table, Key, Blob, Index;
        std::size_t KeySize = 0;
    } Keyed;
};
struct TDbSql;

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

    // Creates a blank database (both tables, the index) at path, readable and writable by its
    // owner alone (0600). The name is held for the duration, like any open. Refuses a file that
    // exists already; a failed creation removes what it made.
    static void Create(const std::string& path, const std::string& name, const std::string& password,
                       const TDbLayout& layout);
    // Opens an existing database under a process-wide name. Fails at once (no waiting) when the
    // name is in use, the file is missing, locked by another connection or process, the key is
    // wrong, or the file is damaged or lacks the layout's tables.
    static std::unique_ptr<TDbDatabase> Open(const std::string& path, const std::string& name,
                                             const std::string& password, TDbOpenMode mode, const TDbLayout& layout);
    // Opens the file exclusively under the name, compacts it and closes it again.
    static void CompactFile(const std::string& path, const std::string& name, const std::string& password,
                            const TDbLayout& layout);
    // Derives the key of a password ahead of the first Create or Open with it (the costly part of
    // opening; derived keys are kept for the process). Safe to run on another thread meanwhile:
    // an Open that comes first waits for it and then finds the key. An empty password is ignored.
    static void PrepareKey(const std::string& password);
    // Whether a database is open (or being opened) under the name in this process.
    static bool IsNameInUse(const std::string& name);

    const std::string& Path() const { return path_; }
    // The connection holds the file of that device and inode (as opened; unknown: true).
    bool HoldsFile(std::uint64_t device, std::uint64_t inode) const;
    const std::string& Name() const { return name_; }
    TDbOpenMode Mode() const { return mode_; }
    bool IsReadOnly() const { return mode_ == TDbOpenMode::ReadOnlyShared; }
    bool IsOpen() const { return db_ != nullptr; }

    // Closes the file and frees the name. Safe to call twice.
    void Close();
    // Compaction: every row is copied into a new keyed file beside this one ("<path>-compact",
    // made readable by its owner alone), BLOBs in pieces; the copy is checked (integrity check,
    // row count, a digest of every row), given the owner (where permitted) and the mode of the
    // file, synced and renamed over the file, and the connection reopened on it. A path that is a
    // link: the copy is made beside the link's target and replaces it, so the link stays. Any
    // failure leaves the file as it was and removes the copy. Needs an exclusive open, which
    // holds throughout. step, when given, is told the BLOB bytes copied and checked so far of
    // all there are, between pieces; false from it stops the compaction at once (thrown as a
    // failure: the file stays as it was).
    void Compact(const std::function<bool(std::int64_t done, std::int64_t total)>& step = {});
    // The file's pages and the free ones among them (the space deleted and replaced rows left).
    struct TPageUse {
        std::int64_t Pages = 0;
        std::int64_t FreePages = 0;
    };
    TPageUse PageUse();
    // Whether a compaction pays: the free pages are more than a quarter of the file. Below that
    // the engine reuses them for the next rows, and rewriting the whole file for them would cost
    // more than the space is worth.
    bool CompactionPays();
    // Compact() when it pays; true when the file was compacted.
    bool CompactWhenItPays();
    // Writes a compacted copy of this database (as Compact() makes it: every row under its row
    // number, checked, synced) to a new file at target, readable by its owner alone; a file there
    // is replaced. This database is only read. Any failure removes the target and throws.
    void WriteCompactedCopy(const std::string& target);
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

    // --- Named rows: a row is the first one (in insertion order) with the exact name.
    bool NamedRowExists(const std::string& name);
    // The first row's text (empty for NULL); nullopt when no row has the name.
    std::optional<std::string> ReadNamedText(const std::string& name);
    // Sets the text of the first row with the name, or inserts a row with it.
    void WriteNamedText(const std::string& name, const std::string& text);
    // Copies every named row of the other database, except those with the names given,
    // into this one under the same row numbers (so in the same order), BLOBs in pieces.
    void CopyNamedRowsFrom(TDbDatabase& source, const TStrings& except);
    // Appends a row with the name and both contents empty (no check for an existing one).
    void AppendNamedRow(const std::string& name);
    // Deletes the first row with the name; false when there was none.
    bool DeleteNamedRow(const std::string& name);
    // Deletes every named row.
    void DeleteAllNamedRows();
    // The engine's length limit of a value on this connection (kDbMaxValueBytes).
    std::int64_t ValueLengthLimit();
    // Size of the first row's BLOB (0 for NULL); nullopt when no row has the name.
    std::optional<std::int64_t> NamedBlobSize(const std::string& name);
    // Replaces the first row's BLOB with the source (inserting the row when missing).
    // One savepoint: a failure leaves the old content.
    void WriteNamedBlob(const std::string& name, const TDbSource& source);
    // Streams the first row's BLOB into the sink; false (sink untouched) when no row.
    bool ReadNamedBlob(const std::string& name, const TDbSink& sink);
    // Every row but those named in except, in row order, into the sink as one byte sequence
    // that differs whenever a row differs: per row its name, its text and its BLOB, each behind
    // its length (BLOBs streamed in pieces).
    void FeedNamedRows(const TStrings& except, const TDbSink& sink);

    // --- Keyed BLOBs: one row per key (unique index).
    // Every key in ascending order.
    TStrings ListKeys();
    // Each row's key, rowid and content length (read from the row's header only), by key.
    struct TKeyedRowInfo {
        std::string Key;
        std::int64_t RowId = 0;
        std::int64_t Size = 0;
    };
    std::vector<TKeyedRowInfo> ListKeyedRows();
    std::int64_t KeyedCount();
    bool KeyExists(const std::string& id);
    std::optional<std::int64_t> KeyedBlobSize(const std::string& id);
    // Inserts a new row; fails when the ID exists. One savepoint.
    void InsertKeyed(const std::string& id, const TDbSource& source);
    // Replaces the row's content, inserting the row when missing. One savepoint: a failure
    // leaves the old row.
    void ReplaceKeyed(const std::string& id, const TDbSource& source);
    // Streams the row's BLOB into the sink; false (sink untouched) when there is no such row.
    bool ReadKeyed(const std::string& id, const TDbSink& sink);
    // Reads the row's BLOB straight into `buffer`, which holds exactly its `size` bytes; false
    // when there is no such row or its BLOB has another size (the buffer may be written then).
    bool ReadKeyedInto(const std::string& id, char* buffer, std::size_t size);
    // The row's BLOB as a source that reads it in pieces straight from this database, nothing
    // held whole in memory or copied to disk; nullopt when there is no such row. Valid while the
    // database stays open and the row unchanged.
    std::optional<TDbSource> KeyedSource(const std::string& id);
    bool DeleteKeyed(const std::string& id);
    void DeleteAllKeyed();

    // The raw engine handle, for the wrapper's own helpers.
    sqlite3* Handle() const { return db_; }

private:
    TDbDatabase() = default;
    static std::unique_ptr<TDbDatabase> OpenInternal(const std::string& path, const std::string& name,
                                                     const std::string& password, TDbOpenMode mode,
                                                     const TDbLayout& layout, bool create);

    std::optional<std::int64_t> FindNamedRow(const std::string& name);
    std::optional<std::int64_t> FindKeyedRow(const std::string& id);
    void InsertKeyedRow(const std::string& key, const TDbSource& source);
    void FillBlob(const std::string& table, const std::string& column, std::int64_t rowId, const TDbSource& source);
    void StreamBlob(const std::string& table, const std::string& column, std::int64_t rowId, const TDbSink& sink);
    // Opens db_ on path_ in mode_ with key_ and checks the schema.
    void OpenHandle(bool create);
    void Pin();
    void Unpin();
    void RequireOpen() const;
    void RequireWritable() const;
    [[noreturn]] void Fail(const std::string& what, int rc) const;

    friend class TDbSavepoint;

    sqlite3* db_ = nullptr;
    // The layout's tables and the statements on them.
    std::shared_ptr<const TDbSql> sql_;
    // In the shared modes a read statement stays open for the whole life of the connection, so
    // the engine keeps its shared lock and nobody can take the file exclusively meanwhile.
    sqlite3_stmt* pin_ = nullptr;
    std::string path_;
    std::string name_;
    // The raw key, kept to reopen the file after a compaction; wiped on Close().
    std::string key_;
    TDbOpenMode mode_ = TDbOpenMode::ReadOnlyShared;
    bool nameHeld_ = false;
    // Device and inode of the file the connection holds, taken when it was opened (0 and 0 when
    // it could not be looked at): the locks of this connection are on that file.
    std::uint64_t fileDevice_ = 0;
    std::uint64_t fileInode_ = 0;
    unsigned savepointCounter_ = 0;
};

// Whether another process holds the database file open: a lock of the database engine on its
// lock bytes. Locks of this process are not seen, so the caller closes its own connection first.
bool IsDatabaseFileInUseElsewhere(const std::string& path);

// Whether a connection of the database engine, in this process or another, holds the file so
// that a reader cannot start (an exclusive or pending lock). Answered by the engine's own locking
// without a key and without reading a page; a file that is missing or cannot be opened is not
// held. The answer is the engine's reason ("database is locked") when held, else empty.
std::string DatabaseFileHeldAgainstReaders(const std::string& path);

// The compacted copy a compaction of the file makes: "<file>-compact" beside the file (through a
// link: beside its target).
std::string CompactCopyPath(const std::string& path);
// Removes the compacted copy of the file (and its journal) that a compaction which did not
// finish (a killed run) left behind. A copy that a compaction may still be making is left: one of
// this process, or one of another process that holds the file or the copy open. True when no
// copy is left. Call it only while this process has no connection open on the copy.
bool RemoveAbandonedCompactCopy(const std::string& path);

#include "platform/DbEngine.h"

#include <sqlcipher/sqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileOutput.h"
#include "platform/OpenSslError.h"
#include "platform/internal/PlatformLogLine.h"
#include "platform/ZyKeyDerivation.h"
#include "platform/ZyProjectLock.h"

namespace {

// BLOB pieces: large enough to keep the per-call cost low, small enough to keep memory flat.
constexpr std::size_t kBlobChunk = 256 * 1024;

// A BLOB is inserted as zeros and then filled. With the default page cache (2 MB) the zero pages
// of a larger BLOB are enciphered and written, then read back, deciphered and enciphered again
// when they are filled. Up to this size the cache is made large enough for the whole BLOB while
// it is written, so each page is enciphered once; larger ones keep the cache small (memory never
// grows with the file's size) and pay the extra passes.
constexpr std::int64_t kWriteOnceLimit = 32LL << 20;
// The caches made large for such writes hold at most this much together in the process: the
// connections that write on several threads (one data file per published file) do not each
// hold a BLOB's worth. A write that finds no room keeps the small cache.
constexpr std::int64_t kWriteOnceCachesLimit = 40LL << 20;
std::atomic<std::int64_t> gWriteOnceCaches{0};

// The key derivation. The salt is no secret: it only separates our keys from other uses of the
// same password. The cost is paid once per process and password.
constexpr const char* kKeySalt = "Corvantis project database key, version 1";
constexpr int kKeyIterations = 100000;
constexpr std::size_t kKeySize = 32;

// The engine's memory statistics are never read; kept, they take one process-wide lock around
// every allocation and release of every connection, and the threads that write one data file per
// published file queue on it. Set before the engine starts (the first open starts it).
const bool gEngineConfigured = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();

// --- Process-wide names --------------------------------------------------------------------

std::mutex gNamesMutex;
std::map<std::string, TDbDatabase*>& Names() {
    static std::map<std::string, TDbDatabase*> names;
    return names;
}

// Holds a name from before the open until the database takes it over (or the open fails).
class NameReservation {
public:
    explicit NameReservation(const std::string& name) : name_(name) {
        std::lock_guard<std::mutex> lock(gNamesMutex);
        if (Names().count(name_) != 0)
            throw DbError("A database is already open under the name \"" + name_ + "\".");
        Names()[name_] = nullptr;
        held_ = true;
    }
    ~NameReservation() {
        if (!held_) return;
        std::lock_guard<std::mutex> lock(gNamesMutex);
        Names().erase(name_);
    }
    void HandOver(TDbDatabase* db) {
        std::lock_guard<std::mutex> lock(gNamesMutex);
        Names()[name_] = db;
        held_ = false;
    }

private:
    std::string name_;
    bool held_ = false;
};

void ReleaseName(const std::string& name, const TDbDatabase* db) {
    std::lock_guard<std::mutex> lock(gNamesMutex);
    auto it = Names().find(name);
    if (it != Names().end() && it->second == db) Names().erase(it);
}

// --- Key -----------------------------------------------------------------------------------

// Wipes its bytes when it goes.
struct SecretText {
    std::string text;
    SecretText() = default;
    explicit SecretText(std::string t) : text(std::move(t)) {}
    SecretText(const SecretText& other) : text(other.text) {}
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() {
        if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    }
};

std::string Sha256Of(const std::string& text) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1)
        throw DbError(OpenSslFailure("The database key could not be derived"));
    return std::string(reinterpret_cast<const char*>(digest.data()), len);
}

// The derived keys by digest of their password: the costly derivation runs once per password.
std::mutex gKeyMutex;
std::map<std::string, SecretText>& KeyCache() {
    static std::map<std::string, SecretText> cache;
    return cache;
}

// The engine's raw-key form: x'<64 hex digits>'. The engine uses these bytes as the key itself
// and skips its own passphrase derivation.
SecretText RawKeyLiteral(const std::string& password) {
    if (password.empty()) throw DbError("An empty database password is refused.");
    const std::string digest = Sha256Of(password);
    std::lock_guard<std::mutex> lock(gKeyMutex);
    auto it = KeyCache().find(digest);
    if (it == KeyCache().end()) {
        SecretText key(std::string(kKeySize, '\0'));
        if (!DerivePbkdf2HmacSha256(password, kKeySalt, kKeyIterations,
                                    reinterpret_cast<unsigned char*>(key.text.data()), kKeySize))
            throw DbError(OpenSslFailure("The database key could not be derived"));
        it = KeyCache().emplace(digest, key).first;
    }
    static const char* hex = "0123456789ABCDEF";
    SecretText literal;
    literal.text.reserve(kKeySize * 2 + 3);
    literal.text += "x'";
    for (unsigned char c : it->second.text) {
        literal.text += hex[c >> 4];
        literal.text += hex[c & 15];
    }
    literal.text += "'";
    return literal;
}

// --- Statements ----------------------------------------------------------------------------

// What the system said behind a failed file access, as " (No space left on device)": "disk I/O
// error" alone hides a size limit, "attempt to write a readonly database" a read-only medium. A
// full disk the engine tells by its own code. Empty for other failures.
std::string SystemCause(sqlite3* db, int rc) {
    const int primary = (rc != SQLITE_OK || !db ? rc : sqlite3_extended_errcode(db)) & 0xff;
    int error = db ? sqlite3_system_errno(db) : 0;
    if (primary == SQLITE_FULL && error == 0) error = ENOSPC;
    if (error == 0 || (primary != SQLITE_IOERR && primary != SQLITE_FULL && primary != SQLITE_CANTOPEN &&
                       primary != SQLITE_READONLY && primary != SQLITE_PERM))
        return {};
    return " (" + OsErrorText(error) + ")";
}

std::string EngineMessage(sqlite3* db, int rc) {
    std::string message;
    if (db) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && *msg) message = msg;
    }
    if (message.empty()) message = sqlite3_errstr(rc);
    return message + SystemCause(db, rc);
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK) throw DbError(EngineMessage(db_, rc), rc);
    }
    Statement(sqlite3* db, const std::string& sql) : Statement(db, sql.c_str()) {}
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int index, const std::string& text) {
        Check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void Bind(int index, std::int64_t value) { Check(sqlite3_bind_int64(stmt_, index, value)); }
    void BindZeroBlob(int index, std::int64_t size) {
        Check(sqlite3_bind_zeroblob64(stmt_, index, static_cast<sqlite3_uint64>(size)));
    }
    void BindValue(int index, const sqlite3_value* value) { Check(sqlite3_bind_value(stmt_, index, value)); }
    sqlite3_value* Value(int col) { return sqlite3_column_value(stmt_, col); }
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    // True while there is a row.
    bool Step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw DbError(EngineMessage(db_, rc), sqlite3_extended_errcode(db_));
    }
    void Run() {
        while (Step()) {
        }
    }
    std::int64_t Int64(int col) { return sqlite3_column_int64(stmt_, col); }
    bool IsNull(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string Text(int col) {
        const unsigned char* p = sqlite3_column_text(stmt_, col);
        int n = sqlite3_column_bytes(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) throw DbError(EngineMessage(db_, rc), rc);
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

struct BlobCloser {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobCloser>;

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The page cache of a connection sized for one BLOB write and set back afterwards.
class TCacheForWrite {
public:
    TCacheForWrite(sqlite3* db, std::int64_t blobSize) : db_(db) {
        if (blobSize <= kDefaultCacheKiB * 1024 / 2 || blobSize > kWriteOnceLimit) return;
        // Pages plus the cache's own bookkeeping, and room for the table's other pages.
        const std::int64_t kib = blobSize / 1024 + blobSize / 8192 + kDefaultCacheKiB;
        Statement st(db_, "PRAGMA cache_size");
        if (!st.Step()) return;
        previous_ = st.Int64(0);
        std::int64_t held = gWriteOnceCaches.load();
        do {
            if (held + kib * 1024 > kWriteOnceCachesLimit) return;
        } while (!gWriteOnceCaches.compare_exchange_weak(held, held + kib * 1024));
        reserved_ = kib * 1024;
        Set(-kib);
        changed_ = true;
    }
    ~TCacheForWrite() {
        if (changed_) Set(previous_);
        gWriteOnceCaches -= reserved_;
    }
    // Writes the BLOB's pages out now, so that a full disk is met by the write of this BLOB and
    // not later by whichever statement happens to spill the cache.
    int Flush() { return changed_ ? sqlite3_db_cacheflush(db_) : SQLITE_OK; }
    TCacheForWrite(const TCacheForWrite&) = delete;
    TCacheForWrite& operator=(const TCacheForWrite&) = delete;

private:
    static constexpr std::int64_t kDefaultCacheKiB = 2000;
    void Set(std::int64_t value) {
        const std::string sql = "PRAGMA cache_size = " + std::to_string(value);
        sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3* db_ = nullptr;
    std::int64_t previous_ = 0;
    std::int64_t reserved_ = 0;  // of gWriteOnceCaches
    bool changed_ = false;
};

// The page cache of a connection kept small while one large BLOB is read, and set back
// afterwards. Every page of the BLOB is read once; with the default cache each would take a new
// cache slot until the cache is full, so reading a 5 MB BLOB grew the heap by megabytes, one
// fresh page at a time, and took twice as long as with a few slots used over and over.
class TCacheForRead {
public:
    TCacheForRead(sqlite3* db, std::int64_t blobSize) : db_(db) {
        if (blobSize <= kSmallPages * kDbPageSize * 4) return;
        Statement st(db_, "PRAGMA cache_size");
        if (!st.Step()) return;
        previous_ = st.Int64(0);
        Set(kSmallPages);
        changed_ = true;
    }
    ~TCacheForRead() {
        if (changed_) Set(previous_);
    }
    TCacheForRead(const TCacheForRead&) = delete;
    TCacheForRead& operator=(const TCacheForRead&) = delete;

private:
    static constexpr std::int64_t kSmallPages = 32;
    void Set(std::int64_t value) {
        const std::string sql = "PRAGMA cache_size = " + std::to_string(value);
        sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3* db_ = nullptr;
    std::int64_t previous_ = 0;
    bool changed_ = false;
};

// --- Compaction ----------------------------------------------------------------------------
//
// Compaction never rewrites the live file. The engine's own VACUUM is not used at all: the
// Debian 12 build (SQLCipher 3.4.1 on SQLite 3.15.2) corrupts text rows and BLOBs when it
// vacuums a keyed file of about 8 MB or more in exclusive locking mode with a file temp store,
// and it reads past a heap buffer while doing so. Instead every row is copied into a new keyed
// file beside the old one, BLOBs in pieces, the copy is checked and synced and then renamed over
// the old file. Any failure removes the copy and leaves the old file as it was.

constexpr const char* kCompactSuffix = "-compact";
// A compaction pays once more than 1/kCompactFreeShareDivisor of the file's pages are free.
constexpr std::int64_t kCompactFreeShareDivisor = 4;

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
    ::unlink((path + "-journal").c_str());
}

// Makes an empty file for the engine to fill, readable by its owner alone: a database copy is
// never readable by others before it takes the mode it is meant to have. The engine takes an
// empty file for a new database.
void CreatePrivateFile(const std::string& path) {
    const TFileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid()) throw DbError("\"" + path + "\" cannot be created: " + OsErrorText(errno));
}

// The file a path names, links followed: a compaction replaces the link's target, beside it.
std::string ResolvedPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    return ec ? path : resolved.string();
}

// The compacted copies this process is making now; the sweep of copies left behind passes them.
std::mutex gCompactingMutex;
std::set<std::string>& Compacting() {
    static std::set<std::string> copies;
    return copies;
}

class CompactingCopy {
public:
    explicit CompactingCopy(std::string path) : path_(std::move(path)) {
        std::lock_guard<std::mutex> lock(gCompactingMutex);
        Compacting().insert(path_);
    }
    ~CompactingCopy() {
        std::lock_guard<std::mutex> lock(gCompactingMutex);
        Compacting().erase(path_);
    }
    CompactingCopy(const CompactingCopy&) = delete;
    CompactingCopy& operator=(const CompactingCopy&) = delete;

private:
    std::string path_;
};

// Gives the copy the owner (where the system permits it: the group alone, or neither) and the
// mode of the file it replaces, and puts that on disk.
void TakeOverOwnerAndMode(const std::string& copy, const struct stat& original) {
    const TFileDescriptor fd(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
        throw DbError("\"" + copy + "\" cannot be opened to take over the mode: " + OsErrorText(errno));
    if (st.st_uid != original.st_uid || st.st_gid != original.st_gid) {
        bool kept = ::fchown(fd.Get(), original.st_uid, original.st_gid) == 0;
        // Only the superuser gives a file away; the group, where we belong to it, at least.
        if (!kept && st.st_gid != original.st_gid)
            kept = ::fchown(fd.Get(), static_cast<uid_t>(-1), original.st_gid) == 0 && st.st_uid == original.st_uid;
        if (!kept)
            PlatformLogLine(TPlatformLogLevel::Information,
                            "Database engine: the compacted copy of \"" + copy +
                                "\" is owned by this user; the owner of the file cannot be kept.");
    }
    // After the owner: a change of owner may clear the set-id bits.
    if (::fchmod(fd.Get(), original.st_mode & 07777) != 0)
        throw DbError("\"" + copy + "\" cannot take over the mode: " + OsErrorText(errno));
    if (::fsync(fd.Get()) != 0) throw DbError("\"" + copy + "\" cannot be synced: " + OsErrorText(errno));
}

void SyncFile(const std::string& path) {
    const TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) throw DbError("\"" + path + "\" cannot be opened to be synced: " + OsErrorText(errno));
    if (::fsync(fd.Get()) != 0) throw DbError("\"" + path + "\" cannot be synced: " + OsErrorText(errno));
}

void SyncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    SyncFolder(folder);
}

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionCloser>;

void ExecOn(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = (err ? std::string(err) : std::string(sqlite3_errstr(rc))) + SystemCause(db, rc);
        sqlite3_free(err);
        throw DbError(msg, sqlite3_extended_errcode(db));
    }
}

// A keyed connection to the copy, with the same key and page size as every project file.
ConnectionHandle OpenCopy(const std::string& path, const std::string& key, bool create) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_FULLMUTEX |
                      (create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY);
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    ConnectionHandle db(raw);
    if (rc != SQLITE_OK) throw DbError(EngineMessage(raw, rc), rc);
    sqlite3_extended_result_codes(raw, 1);
    rc = sqlite3_key(raw, key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) throw DbError(EngineMessage(raw, rc), rc);
    ExecOn(raw, "PRAGMA cipher_page_size = " + std::to_string(kDbPageSize));
    if (create) {
        ExecOn(raw, "PRAGMA locking_mode = EXCLUSIVE");
        // The copy is worthless until it has been checked and synced as a whole, so it needs
        // neither a journal nor a sync per transaction.
        ExecOn(raw, "PRAGMA journal_mode = OFF");
        ExecOn(raw, "PRAGMA synchronous = OFF");
    }
    return db;
}

std::string QuoteName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

struct TableShape {
    std::string name;
    std::vector<std::string> columns;
};

using RowDigest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

struct DigestContext {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    DigestContext() {
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) throw DbError(OpenSslFailure("A row digest cannot be made"));
    }
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;
    void Add(const void* data, std::size_t size) {
        if (size && EVP_DigestUpdate(ctx, data, size) != 1) throw DbError(OpenSslFailure("A row digest cannot be made"));
    }
    void Add(std::int64_t value) { Add(&value, sizeof value); }
    RowDigest Finish() {
        RowDigest digest{};
        unsigned int len = 0;
        if (EVP_DigestFinal_ex(ctx, digest.data(), &len) != 1) throw DbError(OpenSslFailure("A row digest cannot be made"));
        return digest;
    }
};

// The BLOB bytes a compaction has copied and checked, told to its caller between pieces, who may
// stop it there.
struct CopyMeter {
    const std::function<bool(std::int64_t, std::int64_t)>* step = nullptr;
    std::int64_t done = 0;
    std::int64_t total = 0;
    void Add(std::int64_t bytes) {
        done += bytes;
        if (step && *step && !(*step)(done, total)) throw DbError("The compaction was cancelled.");
    }
};

// Bytes of all BLOB values of the tables (length() reads only the values' headers).
std::int64_t BlobBytes(sqlite3* db, const std::vector<TableShape>& tables) {
    std::int64_t total = 0;
    for (const TableShape& table : tables) {
        for (const std::string& c : table.columns) {
            Statement st(db, "SELECT CAST(total(length(" + QuoteName(c) + ")) AS INTEGER) FROM " + QuoteName(table.name) +
                                 " WHERE typeof(" + QuoteName(c) + ") = 'blob'");
            if (st.Step()) total += st.Int64(0);
        }
    }
    return total;
}

// Reads every row of a table in rowid order and gives each row's digest; with a target, also
// writes the row there under the same rowid. BLOBs move in pieces through the incremental BLOB
// API, so memory does not grow with the size of a row.
std::vector<RowDigest> CopyTableRows(sqlite3* src, sqlite3* dst, const TableShape& table, CopyMeter* meter = nullptr) {
    const std::string quotedTable = QuoteName(table.name);
    std::string typesSql = "SELECT rowid";
    for (const std::string& c : table.columns) typesSql += ", typeof(" + QuoteName(c) + "), length(" + QuoteName(c) + ")";
    typesSql += " FROM " + quotedTable + " ORDER BY rowid";
    Statement rows(src, typesSql.c_str());

    std::vector<std::unique_ptr<Statement>> valueOf;
    for (const std::string& c : table.columns)
        valueOf.push_back(std::make_unique<Statement>(
            src, ("SELECT " + QuoteName(c) + " FROM " + quotedTable + " WHERE rowid = ?1").c_str()));

    std::unique_ptr<Statement> insert;
    if (dst) {
        std::string sql = "INSERT INTO " + quotedTable + " (rowid";
        for (const std::string& c : table.columns) sql += ", " + QuoteName(c);
        sql += ") VALUES (?1";
        for (std::size_t i = 0; i < table.columns.size(); ++i) sql += ", ?" + std::to_string(i + 2);
        insert = std::make_unique<Statement>(dst, (sql + ")").c_str());
    }

    std::vector<RowDigest> digests;
    std::vector<char> buffer(kBlobChunk);
    while (rows.Step()) {
        const std::int64_t rowId = rows.Int64(0);
        DigestContext digest;
        digest.Add(rowId);
        std::vector<std::pair<std::size_t, std::int64_t>> blobs;  // column index, size
        if (insert) insert->Reset();
        if (insert) insert->Bind(1, rowId);
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const std::string type = rows.Text(static_cast<int>(1 + 2 * i));
            digest.Add(type.data(), type.size() + 1);
            if (type == "blob") {
                const std::int64_t size = rows.Int64(static_cast<int>(2 + 2 * i));
                digest.Add(size);
                blobs.emplace_back(i, size);
                if (insert) insert->BindZeroBlob(static_cast<int>(i + 2), size);
                continue;
            }
            Statement& value = *valueOf[i];
            value.Reset();
            value.Bind(1, rowId);
            if (!value.Step()) throw DbError("A row vanished while the table \"" + table.name + "\" was copied.");
            // Bound before the value is read as text: the text conversion may change its kind.
            if (insert) insert->BindValue(static_cast<int>(i + 2), value.Value(0));
            const std::string text = value.Text(0);
            digest.Add(static_cast<std::int64_t>(text.size()));
            digest.Add(text.data(), text.size());
        }
        if (insert) insert->Run();
        for (const auto& [column, size] : blobs) {
            if (size == 0) continue;
            sqlite3_blob* rawIn = nullptr;
            int rc = sqlite3_blob_open(src, "main", table.name.c_str(), table.columns[column].c_str(), rowId, 0, &rawIn);
            BlobHandle in(rawIn);
            if (rc != SQLITE_OK) throw DbError(EngineMessage(src, rc), sqlite3_extended_errcode(src));
            BlobHandle out;
            if (dst) {
                sqlite3_blob* rawOut = nullptr;
                rc = sqlite3_blob_open(dst, "main", table.name.c_str(), table.columns[column].c_str(), rowId, 1, &rawOut);
                out.reset(rawOut);
                if (rc != SQLITE_OK) throw DbError(EngineMessage(dst, rc), sqlite3_extended_errcode(dst));
            }
            if (sqlite3_blob_bytes(in.get()) != size) throw DbError("A BLOB changed its size while it was copied.");
            for (std::int64_t offset = 0; offset < size;) {
                const int n = static_cast<int>(std::min<std::int64_t>(size - offset, kBlobChunk));
                rc = sqlite3_blob_read(in.get(), buffer.data(), n, static_cast<int>(offset));
                if (rc != SQLITE_OK) throw DbError(EngineMessage(src, rc), sqlite3_extended_errcode(src));
                digest.Add(buffer.data(), static_cast<std::size_t>(n));
                if (out) {
                    rc = sqlite3_blob_write(out.get(), buffer.data(), n, static_cast<int>(offset));
                    if (rc != SQLITE_OK) throw DbError(EngineMessage(dst, rc), sqlite3_extended_errcode(dst));
                }
                offset += n;
                if (meter) meter->Add(n);
            }
            if (out) {
                rc = sqlite3_blob_close(out.release());
                if (rc != SQLITE_OK) throw DbError(EngineMessage(dst, rc), sqlite3_extended_errcode(dst));
            }
        }
        digests.push_back(digest.Finish());
    }
    return digests;
}

struct Schema {
    std::vector<TableShape> tables;
    std::vector<std::string> tableSql;  // CREATE TABLE statements, in the order of the file
    std::vector<std::string> laterSql;  // indexes, triggers and views: made after the rows
};

Schema ReadSchema(sqlite3* db) {
    Schema schema;
    Statement st(db, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
    while (st.Step()) {
        const std::string type = st.Text(0);
        if (type == "table") {
            schema.tableSql.push_back(st.Text(2));
            schema.tables.push_back(TableShape{st.Text(1), {}});
        } else {
            schema.laterSql.push_back(st.Text(2));
        }
    }
    for (TableShape& table : schema.tables) {
        Statement info(db, ("PRAGMA table_info(" + QuoteName(table.name) + ")").c_str());
        while (info.Step()) table.columns.push_back(info.Text(1));
    }
    return schema;
}

std::int64_t UserVersion(sqlite3* db) {
    Statement st(db, "PRAGMA user_version");
    return st.Step() ? st.Int64(0) : 0;
}

// Writes a compacted, checked and synced copy of the open database `src` to `target`. On any
// failure the target is removed and the error thrown; `src` is only read.
void CopyIntoNewFile(sqlite3* src, const std::string& target, const std::string& key,
                     const std::function<bool(std::int64_t, std::int64_t)>& step) {
    RemoveFile(target);  // left by a compaction that was killed
    try {
        CreatePrivateFile(target);
        const Schema schema = ReadSchema(src);
        // Each BLOB byte is copied once and read back once for the check.
        CopyMeter meter{&step, 0, step ? 2 * BlobBytes(src, schema.tables) : 0};
        std::vector<std::vector<RowDigest>> expected;
        {
            ConnectionHandle dst = OpenCopy(target, key, true);
            ExecOn(dst.get(), "BEGIN");
            for (const std::string& sql : schema.tableSql) ExecOn(dst.get(), sql);
            for (const TableShape& table : schema.tables)
                expected.push_back(CopyTableRows(src, dst.get(), table, &meter));
            for (const std::string& sql : schema.laterSql) ExecOn(dst.get(), sql);
            ExecOn(dst.get(), "PRAGMA user_version = " + std::to_string(UserVersion(src)));
            ExecOn(dst.get(), "COMMIT");
            const int rc = sqlite3_close(dst.release());
            if (rc != SQLITE_OK) throw DbError("The compacted copy cannot be closed.", rc);
        }
        SyncFile(target);

        // The check reads the copy back from the file through a connection of its own.
        ConnectionHandle check = OpenCopy(target, key, false);
        {
            Statement st(check.get(), "PRAGMA integrity_check");
            if (!st.Step() || st.Text(0) != "ok") throw DbError("The compacted copy fails the integrity check.");
        }
        const Schema copied = ReadSchema(check.get());
        if (copied.tables.size() != schema.tables.size() || copied.laterSql != schema.laterSql)
            throw DbError("The compacted copy does not have the schema of the database.");
        for (std::size_t i = 0; i < schema.tables.size(); ++i) {
            if (CopyTableRows(check.get(), nullptr, schema.tables[i], &meter) != expected[i])
                throw DbError("The rows of the compacted copy differ from the database in the table \"" +
                              schema.tables[i].name + "\".");
        }
    } catch (...) {
        RemoveFile(target);
        throw;
    }
}

}  // namespace

// The statements on a layout's tables, made once for each open.
struct TDbSql {
    explicit TDbSql(const TDbLayout& l) : layout(l) {
        const auto& n = layout.Named;
        const auto& k = layout.Keyed;
        const std::string nameSize = std::to_string(n.NameSize);
        const std::string keySize = std::to_string(k.KeySize);
        create = {
            "CREATE TABLE " + n.Table + " (" + n.Name + " VARCHAR(" + nameSize + ") CHECK (length(" + n.Name +
                ") <= " + nameSize + "), " + n.Text + " TEXT, " + n.Blob + " BLOB)",
            "CREATE TABLE " + k.Table + " (" + k.Key + " VARCHAR(" + keySize + ") NOT NULL CHECK (length(" + k.Key +
                ") <= " + keySize + "), " + k.Blob + " BLOB)",
            "CREATE UNIQUE INDEX " + k.Index + " ON " + k.Table + " (" + k.Key + ")",
        };
        const std::string firstByName = " FROM " + n.Table + " WHERE " + n.Name + " = ?1 ORDER BY rowid LIMIT 1";
        findNamed = "SELECT rowid" + firstByName;
        readNamedText = "SELECT " + n.Text + firstByName;
        namedBlobSize = "SELECT length(" + n.Blob + ")" + firstByName;
        updateNamedText = "UPDATE " + n.Table + " SET " + n.Text + " = ?1 WHERE rowid = ?2";
        insertNamedText = "INSERT INTO " + n.Table + " (" + n.Name + ", " + n.Text + ") VALUES (?1, ?2)";
        listNamedForCopy = "SELECT rowid, " + n.Name + ", " + n.Text + ", typeof(" + n.Blob + "), length(" + n.Blob +
                           ") FROM " + n.Table + " ORDER BY rowid";
        insertNamedCopy = "INSERT INTO " + n.Table + " (rowid, " + n.Name + ", " + n.Text + ", " + n.Blob +
                          ") VALUES (?1, ?2, ?3, ?4)";
        namedBlobOfRow = "SELECT " + n.Blob + " FROM " + n.Table + " WHERE rowid = ?1";
        appendNamed = "INSERT INTO " + n.Table + " (" + n.Name + ") VALUES (?1)";
        deleteNamedRow = "DELETE FROM " + n.Table + " WHERE rowid = ?1";
        setNamedBlobZero = "UPDATE " + n.Table + " SET " + n.Blob + " = zeroblob(?1) WHERE rowid = ?2";
        insertNamedBlobZero = "INSERT INTO " + n.Table + " (" + n.Name + ", " + n.Blob + ") VALUES (?1, zeroblob(?2))";

        findKeyed = "SELECT rowid FROM " + k.Table + " WHERE " + k.Key + " = ?1";
        listKeys = "select " + k.Key + " from " + k.Table + " order by " + k.Key;
        countKeyed = "SELECT count(*) FROM " + k.Table;
        keyedSize = "SELECT length(" + k.Blob + ") FROM " + k.Table + " WHERE " + k.Key + " = ?1";
        insertKeyedZero = "INSERT INTO " + k.Table + " (" + k.Key + ", " + k.Blob + ") VALUES (?1, zeroblob(?2))";
        deleteKeyed = "DELETE FROM " + k.Table + " WHERE " + k.Key + " = ?1";
        keyedEmptyOfRow = "SELECT typeof(" + k.Blob + ") = 'null' OR length(" + k.Blob + ") = 0 FROM " + k.Table +
                          " WHERE rowid = ?1";
        deleteAllKeyed = "DELETE FROM " + k.Table;
    }

    const TDbLayout layout;
    std::vector<std::string> create;
    std::string findNamed, readNamedText, namedBlobSize, updateNamedText, insertNamedText, listNamedForCopy,
        insertNamedCopy, namedBlobOfRow, appendNamed, deleteNamedRow, setNamedBlobZero, insertNamedBlobZero;
    std::string findKeyed, listKeys, countKeyed, keyedSize, insertKeyedZero, deleteKeyed, keyedEmptyOfRow,
        deleteAllKeyed;
};

EDBEngineError DbError(const std::string& message, int engineCode) {
    std::vector<TDBError> errors;
    if (engineCode != 0) {
        TDBError entry;
        entry.ErrorCode = engineCode & 0xff;
        entry.SubCode = engineCode >> 8;
        entry.NativeError = engineCode;
        entry.Message = message;
        errors.push_back(entry);
    }
    return EDBEngineError(message, std::move(errors));
}

int DbErrorCode(const EDBEngineError& error) { return error.Errors.empty() ? 0 : error.Errors.front().NativeError; }

// --- Sources and sinks ---------------------------------------------------------------------

TDbSource DbSourceFromBytes(const void* data, std::size_t size) {
    auto pos = std::make_shared<std::size_t>(0);
    const char* bytes = static_cast<const char*>(data);
    TDbSource source;
    source.size = static_cast<std::int64_t>(size);
    source.read = [bytes, size, pos](char* buffer, std::size_t want) {
        std::size_t n = std::min(want, size - *pos);
        if (n) std::memcpy(buffer, bytes + *pos, n);
        *pos += n;
        return n;
    };
    return source;
}

TDbSource DbSourceFromStream(std::istream& stream) {
    stream.clear();
    stream.seekg(0, std::ios::end);
    std::streamoff end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    if (!stream || end < 0) throw DbError("The stream cannot be read from its beginning.");
    TDbSource source;
    source.size = static_cast<std::int64_t>(end);
    std::istream* in = &stream;
    source.read = [in](char* buffer, std::size_t want) {
        in->read(buffer, static_cast<std::streamsize>(want));
        std::streamsize got = in->gcount();
        if (got <= 0 && in->bad()) throw DbError("Reading the stream failed.");
        return static_cast<std::size_t>(got < 0 ? 0 : got);
    };
    return source;
}

TDbSource DbSourceFromFile(const std::string& path) {
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*in) throw DbError("The file \"" + path + "\" cannot be opened: " + OsErrorText(errno));
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) throw DbError("The size of \"" + path + "\" cannot be read: " + ec.message());
    TDbSource source;
    source.size = static_cast<std::int64_t>(size);
    source.read = [in, path](char* buffer, std::size_t want) {
        in->read(buffer, static_cast<std::streamsize>(want));
        std::streamsize got = in->gcount();
        if (got <= 0 && in->bad()) throw DbError("Reading \"" + path + "\" failed.");
        return static_cast<std::size_t>(got < 0 ? 0 : got);
    };
    return source;
}

TDbSink DbSinkToStream(std::ostream& stream) {
    std::ostream* out = &stream;
    return [out](const char* data, std::size_t size) {
        out->write(data, static_cast<std::streamsize>(size));
        if (!*out) throw DbError("Writing to the stream failed.");
    };
}

// --- Savepoints ----------------------------------------------------------------------------

TDbSavepoint::TDbSavepoint(TDbDatabase& db) : db_(db) {
    name_ = "corvsp" + std::to_string(++db_.savepointCounter_);
    db_.Exec("SAVEPOINT " + name_);
    open_ = true;
}

TDbSavepoint::~TDbSavepoint() {
    if (!open_) return;
    try {
        Rollback();
    } catch (...) {
        // A failed rollback here means the engine already rolled the transaction back.
    }
}

void TDbSavepoint::Commit() {
    if (!open_) throw DbError("The savepoint is no longer open.");
    open_ = false;
    db_.Exec("RELEASE " + name_);
}

void TDbSavepoint::Rollback() {
    if (!open_) return;
    open_ = false;
    // After some I/O errors the engine has already rolled back the whole transaction and the
    // savepoint is gone; there is nothing left to undo then.
    if (!db_.db_ || sqlite3_get_autocommit(db_.db_)) return;
    db_.Exec("ROLLBACK TO " + name_);
    db_.Exec("RELEASE " + name_);
}

// --- Database ------------------------------------------------------------------------------

TDbDatabase::~TDbDatabase() { Close(); }

void TDbDatabase::Pin() {
    if (pin_ || mode_ == TDbOpenMode::Exclusive) return;
    int rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &pin_, nullptr);
    if (rc != SQLITE_OK) Fail("", rc);
    rc = sqlite3_step(pin_);  // the row stays unread to the end: the read lock stays
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(pin_);
        pin_ = nullptr;
        Fail("", rc);
    }
}

void TDbDatabase::Unpin() {
    if (pin_) sqlite3_finalize(pin_);
    pin_ = nullptr;
}

void TDbDatabase::Close() {
    Unpin();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (nameHeld_) {
        ReleaseName(name_, this);
        nameHeld_ = false;
    }
    if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
    key_.clear();
}

void TDbDatabase::Fail(const std::string& what, int rc) const {
    std::string msg = EngineMessage(db_, rc);
    throw DbError(what.empty() ? msg : what + ": " + msg, db_ ? sqlite3_extended_errcode(db_) : rc);
}

void TDbDatabase::Exec(const std::string& sql) {
    if (!db_) throw DbError("The database \"" + name_ + "\" is not open.");
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = (err ? std::string(err) : std::string(sqlite3_errstr(rc))) + SystemCause(db_, rc);
        sqlite3_free(err);
        throw DbError(msg, sqlite3_extended_errcode(db_));
    }
}

void TDbDatabase::DeferDurability() {
    RequireWritable();
    Exec("PRAGMA journal_mode = OFF");
    Exec("PRAGMA synchronous = OFF");
}

void TDbDatabase::RequireOpen() const {
    if (!db_) throw DbError("The database \"" + name_ + "\" is not open.");
}

void TDbDatabase::RequireWritable() const {
    RequireOpen();
    if (IsReadOnly()) throw DbError("The database \"" + path_ + "\" is open read-only.");
}

std::unique_ptr<TDbDatabase> TDbDatabase::OpenInternal(const std::string& path, const std::string& name,
                                                       const std::string& password, TDbOpenMode mode,
                                                       const TDbLayout& layout, bool create) {
    if (name.empty()) throw DbError("A database needs a name to be opened.");
    SecretText key = RawKeyLiteral(password);  // refuses an empty password before anything else
    NameReservation reservation(name);

    std::unique_ptr<TDbDatabase> db(new TDbDatabase);
    db->path_ = path;
    db->name_ = name;
    db->mode_ = mode;
    db->key_ = key.text;
    db->sql_ = std::make_shared<const TDbSql>(layout);
    try {
        db->OpenHandle(create);
    } catch (const EDBEngineError&) {
        db->Close();  // before the name reservation goes
        throw;
    }
    reservation.HandOver(db.get());
    db->nameHeld_ = true;
    return db;
}

void TDbDatabase::OpenHandle(bool create) {
    int flags = SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_FULLMUTEX;
    if (create)
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    else if (mode_ == TDbOpenMode::ReadOnlyShared)
        flags |= SQLITE_OPEN_READONLY;
    else
        flags |= SQLITE_OPEN_READWRITE;

    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) Fail("", rc);
    sqlite3_extended_result_codes(db_, 1);
    // A locked file fails at once: nobody waits for another program's lock.
    sqlite3_busy_timeout(db_, 0);
    rc = sqlite3_key(db_, key_.data(), static_cast<int>(key_.size()));
    if (rc != SQLITE_OK) Fail("", rc);
    Exec("PRAGMA cipher_page_size = " + std::to_string(kDbPageSize));
    if (mode_ == TDbOpenMode::Exclusive || create) Exec("PRAGMA locking_mode = EXCLUSIVE");

    // Reading the schema decrypts the first pages: a wrong key, a damaged or foreign file
    // fails here and not at some later read.
    bool hasNamed = false, hasKeyed = false;
    {
        Statement st(db_, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (st.Step()) {
            std::string t = st.Text(0);
            hasNamed |= t == sql_->layout.Named.Table;
            hasKeyed |= t == sql_->layout.Keyed.Table;
        }
    }
    if (create) {
        if (hasNamed || hasKeyed) throw DbError("The new database file is not empty.");
    } else if (!hasNamed || !hasKeyed) {
        throw DbError("The file is no project database (its tables are missing).");
    }
    Exec("PRAGMA journal_mode = DELETE");
    if (mode_ == TDbOpenMode::Exclusive || create) {
        // In exclusive locking mode the first write lock is kept until the connection
        // closes; taking it now makes every other opener fail from this moment on.
        Exec("BEGIN EXCLUSIVE");
        Exec("COMMIT");
    } else {
        Pin();
    }
    struct stat file {};
    fileDevice_ = ::stat(path_.c_str(), &file) == 0 ? static_cast<std::uint64_t>(file.st_dev) : 0;
    fileInode_ = fileDevice_ != 0 ? static_cast<std::uint64_t>(file.st_ino) : 0;
}

bool TDbDatabase::HoldsFile(std::uint64_t device, std::uint64_t inode) const {
    return (fileDevice_ == 0 && fileInode_ == 0) || (fileDevice_ == device && fileInode_ == inode);
}

void TDbDatabase::Create(const std::string& path, const std::string& name, const std::string& password,
                         const TDbLayout& layout) {
    if (password.empty()) throw DbError("An empty database password is refused.");
    if (PathExists(path)) throw DbError("The file \"" + path + "\" exists already.");
    std::unique_ptr<TDbDatabase> db;
    try {
        // A project file holds the PDF passwords: readable by its owner alone.
        CreatePrivateFile(path);
        db = OpenInternal(path, name, password, TDbOpenMode::Exclusive, layout, true);
        TDbSavepoint sp(*db);
        for (const std::string& sql : db->sql_->create) db->Exec(sql);
        sp.Commit();
        db->Close();
    } catch (const std::exception& e) {
        PlatformLogLine(TPlatformLogLevel::Error,
                        "Database engine can not create \"" + path + "\": " + e.what());
        // Only what this call made is removed: the file did not exist before.
        if (db) db->Close();
        std::error_code ec;
        if (PathExists(path)) std::filesystem::remove(path, ec);
        std::filesystem::remove(path + "-journal", ec);
        throw;
    }
}

std::unique_ptr<TDbDatabase> TDbDatabase::Open(const std::string& path, const std::string& name,
                                               const std::string& password, TDbOpenMode mode,
                                               const TDbLayout& layout) {
    try {
        try {
            return OpenInternal(path, name, password, mode, layout, false);
        } catch (const EDBEngineError& e) {
            // A write that was cut off (a crash, a power cut) left its journal beside the file;
            // only a writable connection can roll it back. A reader that finds one rolls it back
            // first when it may write there, then opens as asked.
            if (mode != TDbOpenMode::ReadOnlyShared || DbErrorCode(e) != SQLITE_READONLY_ROLLBACK) throw;
            try {
                OpenInternal(path, name, password, TDbOpenMode::Exclusive, layout, false)->Close();
            } catch (const EDBEngineError&) {
                throw e;
            }
            PlatformLogLine(TPlatformLogLevel::Information,
                            "Database engine: an unfinished write in \"" + path + "\" was rolled back.");
            return OpenInternal(path, name, password, mode, layout, false);
        }
    } catch (const EDBEngineError& e) {
        PlatformLogLine(TPlatformLogLevel::Error, "Database engine can not open \"" + path + "\": " + e.what());
        throw;
    }
}

void TDbDatabase::PrepareKey(const std::string& password) {
    if (!password.empty()) RawKeyLiteral(password);
}

void TDbDatabase::CompactFile(const std::string& path, const std::string& name, const std::string& password,
                              const TDbLayout& layout) {
    auto db = Open(path, name, password, TDbOpenMode::Exclusive, layout);
    db->Compact();
    db->Close();
}

bool TDbDatabase::IsNameInUse(const std::string& name) {
    std::lock_guard<std::mutex> lock(gNamesMutex);
    return Names().count(name) != 0;
}


void TDbDatabase::Compact(const std::function<bool(std::int64_t done, std::int64_t total)>& step) {
    RequireOpen();
    if (mode_ != TDbOpenMode::Exclusive) throw DbError("The database \"" + path_ + "\" must be open exclusively to be compacted.");
    // Through a link the link's target is replaced, by a copy beside it: the link stays a link.
    const std::string file = ResolvedPath(path_);
    struct stat original {};
    if (::stat(file.c_str(), &original) != 0)
        throw DbError("\"" + path_ + "\" cannot be examined: " + OsErrorText(errno));
    const std::string target = file + kCompactSuffix;
    const CompactingCopy compacting(target);
    CopyIntoNewFile(db_, target, key_, step);
    try {
        TakeOverOwnerAndMode(target, original);
    } catch (...) {
        RemoveFile(target);
        throw;
    }
    // A run's lock on the project file moves to the copy without a gap.
    TProjectLockHandover handover(file, target);
    // The copy is complete, checked and on disk: it replaces the file in one step. The old
    // connection goes with the old file; the new one takes the exclusive lock at once.
    if (::rename(target.c_str(), file.c_str()) != 0) {
        const std::string reason = OsErrorText(errno);
        RemoveFile(target);
        throw DbError("The compacted copy cannot replace \"" + path_ + "\": " + reason);
    }
    handover.Commit();
    SyncFolderOf(file);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    OpenHandle(false);
}

TDbDatabase::TPageUse TDbDatabase::PageUse() {
    RequireOpen();
    TPageUse use;
    {
        Statement st(db_, "PRAGMA page_count");
        if (st.Step()) use.Pages = st.Int64(0);
    }
    Statement st(db_, "PRAGMA freelist_count");
    if (st.Step()) use.FreePages = st.Int64(0);
    return use;
}

bool TDbDatabase::CompactionPays() {
    const TPageUse use = PageUse();
    return use.FreePages * kCompactFreeShareDivisor > use.Pages;
}

bool TDbDatabase::CompactWhenItPays() {
    if (!CompactionPays()) return false;
    Compact();
    return true;
}

void TDbDatabase::WriteCompactedCopy(const std::string& target) {
    RequireOpen();
    CopyIntoNewFile(db_, target, key_, {});
}

bool TDbDatabase::QuickCheck(std::string& problem) {
    RequireOpen();
    Statement st(db_, "PRAGMA quick_check");
    problem.clear();
    if (!st.Step()) {
        problem = "no answer";
        return false;
    }
    const std::string first = st.Text(0);
    if (first == "ok") return true;
    problem = first;
    return false;
}

// --- Named rows ----------------------------------------------------------------------------

std::optional<std::int64_t> TDbDatabase::FindNamedRow(const std::string& name) {
    Statement st(db_, sql_->findNamed);
    st.Bind(1, name);
    if (!st.Step()) return std::nullopt;
    return st.Int64(0);
}

bool TDbDatabase::NamedRowExists(const std::string& name) {
    RequireOpen();
    return FindNamedRow(name).has_value();
}

std::optional<std::string> TDbDatabase::ReadNamedText(const std::string& name) {
    RequireOpen();
    Statement st(db_, sql_->readNamedText);
    st.Bind(1, name);
    if (!st.Step()) return std::nullopt;
    return st.Text(0);
}

void TDbDatabase::WriteNamedText(const std::string& name, const std::string& text) {
    RequireWritable();
    TDbSavepoint sp(*this);
    if (auto row = FindNamedRow(name)) {
        Statement st(db_, sql_->updateNamedText);
        st.Bind(1, text);
        st.Bind(2, *row);
        st.Run();
    } else {
        Statement st(db_, sql_->insertNamedText);
        st.Bind(1, name);
        st.Bind(2, text);
        st.Run();
    }
    sp.Commit();
}

void TDbDatabase::FeedNamedRows(const TStrings& except, const TDbSink& sink) {
    RequireOpen();
    const TDbLayout::TNamedRows& named = sql_->layout.Named;
    const auto feedLength = [&sink](std::int64_t length) {
        const std::string text = std::to_string(length) + ":";
        sink(text.data(), text.size());
    };
    const auto feedText = [&](const std::string& text) {
        feedLength(static_cast<std::int64_t>(text.size()));
        sink(text.data(), text.size());
    };
    Statement rows(db_, "SELECT rowid, " + named.Name + ", " + named.Text + ", typeof(" + named.Blob + "), length(" +
                            named.Blob + ") FROM " + named.Table + " ORDER BY rowid");
    while (rows.Step()) {
        const std::string name = rows.Text(1);
        if (std::find(except.begin(), except.end(), name) != except.end()) continue;
        feedText(name);
        feedText(rows.IsNull(2) ? std::string() : rows.Text(2));
        const std::string type = rows.Text(3);
        feedText(type);
        if (type == "null") continue;
        feedLength(rows.Int64(4));
        if (type == "blob") {
            StreamBlob(named.Table, named.Blob, rows.Int64(0), sink);
        } else {
            Statement other(db_, sql_->namedBlobOfRow);
            other.Bind(1, rows.Int64(0));
            if (other.Step()) feedText(other.Text(0));
        }
    }
}

void TDbDatabase::CopyNamedRowsFrom(TDbDatabase& source, const TStrings& except) {
    RequireWritable();
    source.RequireOpen();
    TDbSavepoint sp(*this);
    Statement rows(source.db_, source.sql_->listNamedForCopy);
    Statement insert(db_, sql_->insertNamedCopy);
    std::vector<char> buffer;
    while (rows.Step()) {
        if (std::find(except.begin(), except.end(), rows.Text(1)) != except.end()) continue;
        const std::int64_t rowId = rows.Int64(0);
        const bool blob = rows.Text(3) == "blob";
        const std::int64_t size = blob ? rows.Int64(4) : 0;
        insert.Reset();
        insert.Bind(1, rowId);
        insert.BindValue(2, rows.Value(1));
        insert.BindValue(3, rows.Value(2));
        std::unique_ptr<Statement> other;
        if (blob) {
            insert.BindZeroBlob(4, size);
        } else if (rows.Text(3) != "null") {
            // Not a BLOB (nothing the system writes there): the value as it is.
            other = std::make_unique<Statement>(source.db_, source.sql_->namedBlobOfRow);
            other->Bind(1, rowId);
            if (other->Step()) insert.BindValue(4, other->Value(0));
        }
        insert.Run();
        if (size == 0) continue;
        sqlite3_blob* rawIn = nullptr;
        int rc = sqlite3_blob_open(source.db_, "main", source.sql_->layout.Named.Table.c_str(),
                                   source.sql_->layout.Named.Blob.c_str(), rowId, 0, &rawIn);
        BlobHandle in(rawIn);
        if (rc != SQLITE_OK) source.Fail("", rc);
        sqlite3_blob* rawOut = nullptr;
        rc = sqlite3_blob_open(db_, "main", sql_->layout.Named.Table.c_str(), sql_->layout.Named.Blob.c_str(), rowId, 1,
                               &rawOut);
        BlobHandle out(rawOut);
        if (rc != SQLITE_OK) Fail("", rc);
        buffer.resize(static_cast<std::size_t>(std::min<std::int64_t>(size, kBlobChunk)));
        for (std::int64_t offset = 0; offset < size;) {
            const int n = static_cast<int>(std::min<std::int64_t>(size - offset, kBlobChunk));
            rc = sqlite3_blob_read(in.get(), buffer.data(), n, static_cast<int>(offset));
            if (rc != SQLITE_OK) source.Fail("", rc);
            rc = sqlite3_blob_write(out.get(), buffer.data(), n, static_cast<int>(offset));
            if (rc != SQLITE_OK) Fail("", rc);
            offset += n;
        }
        rc = sqlite3_blob_close(out.release());
        if (rc != SQLITE_OK) Fail("", rc);
    }
    sp.Commit();
}

void TDbDatabase::AppendNamedRow(const std::string& name) {
    RequireWritable();
    Statement st(db_, sql_->appendNamed);
    st.Bind(1, name);
    st.Run();
}

bool TDbDatabase::DeleteNamedRow(const std::string& name) {
    RequireWritable();
    TDbSavepoint sp(*this);
    auto row = FindNamedRow(name);
    if (!row) return false;
    Statement st(db_, sql_->deleteNamedRow);
    st.Bind(1, *row);
    st.Run();
    sp.Commit();
    return true;
}

void TDbDatabase::DeleteAllNamedRows() {
    RequireWritable();
    Exec("DELETE FROM " + sql_->layout.Named.Table);
}

std::int64_t TDbDatabase::ValueLengthLimit() {
    RequireOpen();
    return sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, -1);
}

std::optional<std::int64_t> TDbDatabase::NamedBlobSize(const std::string& name) {
    RequireOpen();
    Statement st(db_, sql_->namedBlobSize);
    st.Bind(1, name);
    if (!st.Step()) return std::nullopt;
    return st.IsNull(0) ? 0 : st.Int64(0);
}

void TDbDatabase::WriteNamedBlob(const std::string& name, const TDbSource& source) {
    RequireWritable();
    TDbSavepoint sp(*this);
    TCacheForWrite cache(db_, source.size);
    std::int64_t rowId = 0;
    if (auto row = FindNamedRow(name)) {
        Statement st(db_, sql_->setNamedBlobZero);
        st.Bind(1, source.size);
        st.Bind(2, *row);
        st.Run();
        rowId = *row;
    } else {
        Statement st(db_, sql_->insertNamedBlobZero);
        st.Bind(1, name);
        st.Bind(2, source.size);
        st.Run();
        rowId = sqlite3_last_insert_rowid(db_);
    }
    FillBlob(sql_->layout.Named.Table, sql_->layout.Named.Blob, rowId, source);
    if (const int rc = cache.Flush(); rc != SQLITE_OK) throw DbError(sqlite3_errstr(rc) + SystemCause(db_, rc), rc);
    sp.Commit();
}

bool TDbDatabase::ReadNamedBlob(const std::string& name, const TDbSink& sink) {
    RequireOpen();
    auto row = FindNamedRow(name);
    if (!row) return false;
    StreamBlob(sql_->layout.Named.Table, sql_->layout.Named.Blob, *row, sink);
    return true;
}

// --- Keyed BLOBs ---------------------------------------------------------------------------

std::optional<std::int64_t> TDbDatabase::FindKeyedRow(const std::string& id) {
    Statement st(db_, sql_->findKeyed);
    st.Bind(1, id);
    if (!st.Step()) return std::nullopt;
    return st.Int64(0);
}

TStrings TDbDatabase::ListKeys() {
    RequireOpen();
    TStrings ids;
    Statement st(db_, sql_->listKeys);
    while (st.Step()) ids.push_back(st.Text(0));
    return ids;
}

std::vector<TDbDatabase::TKeyedRowInfo> TDbDatabase::ListKeyedRows() {
    RequireOpen();
    const TDbLayout::TKeyedBlobs& keyed = sql_->layout.Keyed;
    std::vector<TKeyedRowInfo> rows;
    Statement st(db_, "SELECT " + keyed.Key + ", rowid, length(" + keyed.Blob + ") FROM " + keyed.Table + " ORDER BY " +
                          keyed.Key);
    while (st.Step()) rows.push_back({st.Text(0), st.Int64(1), st.IsNull(2) ? 0 : st.Int64(2)});
    return rows;
}

std::int64_t TDbDatabase::KeyedCount() {
    RequireOpen();
    Statement st(db_, sql_->countKeyed);
    st.Step();
    return st.Int64(0);
}

bool TDbDatabase::KeyExists(const std::string& id) {
    RequireOpen();
    return FindKeyedRow(id).has_value();
}

std::optional<std::int64_t> TDbDatabase::KeyedBlobSize(const std::string& id) {
    RequireOpen();
    Statement st(db_, sql_->keyedSize);
    st.Bind(1, id);
    if (!st.Step()) return std::nullopt;
    return st.IsNull(0) ? 0 : st.Int64(0);
}

void TDbDatabase::InsertKeyedRow(const std::string& key, const TDbSource& source) {
    TCacheForWrite cache(db_, source.size);
    Statement st(db_, sql_->insertKeyedZero);
    st.Bind(1, key);
    st.Bind(2, source.size);
    st.Run();
    FillBlob(sql_->layout.Keyed.Table, sql_->layout.Keyed.Blob, sqlite3_last_insert_rowid(db_), source);
    if (const int rc = cache.Flush(); rc != SQLITE_OK) throw DbError(sqlite3_errstr(rc) + SystemCause(db_, rc), rc);
}

void TDbDatabase::InsertKeyed(const std::string& id, const TDbSource& source) {
    RequireWritable();
    TDbSavepoint sp(*this);
    InsertKeyedRow(id, source);
    sp.Commit();
}

void TDbDatabase::ReplaceKeyed(const std::string& id, const TDbSource& source) {
    RequireWritable();
    TDbSavepoint sp(*this);
    {
        Statement st(db_, sql_->deleteKeyed);
        st.Bind(1, id);
        st.Run();
    }
    InsertKeyedRow(id, source);
    sp.Commit();
}

bool TDbDatabase::ReadKeyed(const std::string& id, const TDbSink& sink) {
    RequireOpen();
    auto row = FindKeyedRow(id);
    if (!row) return false;
    StreamBlob(sql_->layout.Keyed.Table, sql_->layout.Keyed.Blob, *row, sink);
    return true;
}

bool TDbDatabase::ReadKeyedInto(const std::string& id, char* buffer, std::size_t size) {
    RequireOpen();
    const auto row = FindKeyedRow(id);
    if (!row) return false;
    if (size == 0) return KeyedBlobSize(id) == 0;
    sqlite3_blob* raw = nullptr;
    int rc = sqlite3_blob_open(db_, "main", sql_->layout.Keyed.Table.c_str(), sql_->layout.Keyed.Blob.c_str(), *row, 0,
                               &raw);
    BlobHandle blob(raw);
    if (rc != SQLITE_OK) Fail("", rc);
    const int stored = sqlite3_blob_bytes(blob.get());
    if (stored < 0 || static_cast<std::size_t>(stored) != size) return false;
    const TCacheForRead cache(db_, stored);
    for (std::size_t offset = 0; offset < size; offset += kBlobChunk) {
        const int n = static_cast<int>(std::min(size - offset, kBlobChunk));
        rc = sqlite3_blob_read(blob.get(), buffer + offset, n, static_cast<int>(offset));
        if (rc != SQLITE_OK) Fail("", rc);
    }
    return true;
}

std::optional<TDbSource> TDbDatabase::KeyedSource(const std::string& id) {
    RequireOpen();
    auto row = FindKeyedRow(id);
    if (!row) return std::nullopt;
    TDbSource source;
    {
        Statement st(db_, sql_->keyedEmptyOfRow);
        st.Bind(1, *row);
        if (!st.Step() || st.Int64(0) != 0) return source;  // nothing stored: an empty content
    }
    sqlite3_blob* raw = nullptr;
    const int rc = sqlite3_blob_open(db_, "main", sql_->layout.Keyed.Table.c_str(), sql_->layout.Keyed.Blob.c_str(),
                                     *row, 0, &raw);
    std::shared_ptr<sqlite3_blob> blob(raw, [](sqlite3_blob* b) { sqlite3_blob_close(b); });
    if (rc != SQLITE_OK) Fail("", rc);
    source.size = sqlite3_blob_bytes(blob.get());
    auto offset = std::make_shared<std::int64_t>(0);
    sqlite3* db = db_;
    source.read = [blob, offset, db, size = source.size](char* buffer, std::size_t want) -> std::size_t {
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(want), size - *offset);
        if (n <= 0) return 0;
        const int readRc = sqlite3_blob_read(blob.get(), buffer, static_cast<int>(n), static_cast<int>(*offset));
        if (readRc != SQLITE_OK) throw DbError(EngineMessage(db, readRc), sqlite3_extended_errcode(db));
        *offset += n;
        return static_cast<std::size_t>(n);
    };
    return source;
}

bool TDbDatabase::DeleteKeyed(const std::string& id) {
    RequireWritable();
    Statement st(db_, sql_->deleteKeyed);
    st.Bind(1, id);
    st.Run();
    return sqlite3_changes(db_) > 0;
}

void TDbDatabase::DeleteAllKeyed() {
    RequireWritable();
    Exec(sql_->deleteAllKeyed);
}

// --- BLOB streaming ------------------------------------------------------------------------

void TDbDatabase::FillBlob(const std::string& table, const std::string& column, std::int64_t rowId,
                           const TDbSource& source) {
    if (source.size < 0) throw DbError("A negative size cannot be stored.");
    if (source.size == 0) return;
    if (!source.read) throw DbError("The source has no reader.");
    sqlite3_blob* raw = nullptr;
    int rc = sqlite3_blob_open(db_, "main", table.c_str(), column.c_str(), rowId, 1, &raw);
    BlobHandle blob(raw);
    if (rc != SQLITE_OK) Fail("", rc);
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(source.size, kBlobChunk)));
    std::int64_t offset = 0;
    while (offset < source.size) {
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(source.size - offset, kBlobChunk));
        std::size_t got = source.read(buffer.data(), want);
        if (got == 0) throw DbError("The content ended before its announced size.");
        if (got > want) throw DbError("The source gave more bytes than asked for.");
        rc = sqlite3_blob_write(blob.get(), buffer.data(), static_cast<int>(got), static_cast<int>(offset));
        if (rc != SQLITE_OK) Fail("", rc);
        offset += static_cast<std::int64_t>(got);
    }
    rc = sqlite3_blob_close(blob.release());
    if (rc != SQLITE_OK) Fail("", rc);
}

void TDbDatabase::StreamBlob(const std::string& table, const std::string& column, std::int64_t rowId,
                             const TDbSink& sink) {
    {
        // typeof() and length() read only the value's header; "IS NULL" would load the value.
        const std::string sql =
            "SELECT typeof(" + column + ") = 'null' OR length(" + column + ") = 0 FROM " + table + " WHERE rowid = ?1";
        Statement st(db_, sql);
        st.Bind(1, rowId);
        if (!st.Step() || st.Int64(0) != 0) return;  // nothing stored: an empty content
    }
    sqlite3_blob* raw = nullptr;
    int rc = sqlite3_blob_open(db_, "main", table.c_str(), column.c_str(), rowId, 0, &raw);
    BlobHandle blob(raw);
    if (rc != SQLITE_OK) Fail("", rc);
    const int size = sqlite3_blob_bytes(blob.get());
    const TCacheForRead cache(db_, size);
    std::vector<char> buffer(static_cast<std::size_t>(std::min<int>(size, static_cast<int>(kBlobChunk))));
    int offset = 0;
    while (offset < size) {
        int n = std::min<int>(size - offset, static_cast<int>(kBlobChunk));
        rc = sqlite3_blob_read(blob.get(), buffer.data(), n, offset);
        if (rc != SQLITE_OK) Fail("", rc);
        sink(buffer.data(), static_cast<std::size_t>(n));
        offset += n;
    }
}

bool IsDatabaseFileInUseElsewhere(const std::string& path) {
    // The database engine locks the bytes from 2^30 on (its pending, reserved and shared bytes)
    // while a connection holds the file; a lock there held by another process means the file is
    // in use. POSIX locks of this process are never reported to it.
    constexpr off_t kLockBytesStart = 0x40000000;
    constexpr off_t kLockBytesLength = 2 + 510;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kLockBytesStart;
    probe.l_len = kLockBytesLength;
    const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

namespace {

// Whether a connection of this process may hold the file: one is open on it, or one is being
// opened (its name reserved, its file not known yet). The caller holds gNamesMutex.
bool ConnectionOfOursMayHold(const std::string& path) {
    if (Names().empty()) return false;
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return false;
    // Each connection's file as it was opened, not looked at again for every file asked about.
    for (const auto& [name, db] : Names())
        if (db == nullptr || db->HoldsFile(file.st_dev, file.st_ino)) return true;
    return false;
}

// Another process holds the file against readers: a lock on its pending byte or its shared
// bytes that a reader's shared lock would meet (a reserved lock lets readers in). Asked of the
// system, without taking a lock; only for a file no connection of this process holds, whose
// locks the close would take away.
std::string HeldByAnotherProcess(const std::string& path) {
    constexpr off_t kPendingByte = 0x40000000;
    constexpr off_t kSharedFirst = kPendingByte + 2;
    constexpr off_t kSharedSize = 510;
    const TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid()) return {};
    for (const auto& [start, length] : {std::pair{kPendingByte, off_t{1}}, std::pair{kSharedFirst, kSharedSize}}) {
        struct flock probe {};
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = start;
        probe.l_len = length;
        if (::fcntl(fd.Get(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return sqlite3_errstr(SQLITE_BUSY);
    }
    return {};
}

}  // namespace

std::string DatabaseFileHeldAgainstReaders(const std::string& path) {
    {
        // No connection of ours can be opened on the file while the names are held.
        std::lock_guard<std::mutex> lock(gNamesMutex);
        if (!ConnectionOfOursMayHold(path)) return HeldByAnotherProcess(path);
    }
    // A shared lock taken and let go through the engine's own file layer, which also knows the
    // locks of this process's connections and keeps them when the file is closed again (POSIX
    // locks alone would neither show them nor survive a close). No connection is made: no key,
    // no page read, nothing of the cipher set up.
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr || vfs->szOsFile <= 0) return {};
    std::vector<std::max_align_t> storage(static_cast<std::size_t>(vfs->szOsFile) / sizeof(std::max_align_t) + 1);
    auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
    // The layer keeps the name while the file is open; it ends as a name with no parameters does.
    std::string name = path;
    name.append(2, '\0');
    int opened = 0;
    std::string held;
    if (vfs->xOpen(vfs, name.c_str(), file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &opened) == SQLITE_OK) {
        const int rc = file->pMethods->xLock(file, SQLITE_LOCK_SHARED);
        if (rc == SQLITE_OK) file->pMethods->xUnlock(file, SQLITE_LOCK_NONE);
        if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) held = sqlite3_errstr(rc);
    }
    if (file->pMethods != nullptr) file->pMethods->xClose(file);
    return held;
}

namespace {

// A connection of this process is open on the file.
bool OpenInThisProcess(const struct stat& file) {
    std::lock_guard<std::mutex> lock(gNamesMutex);
    for (const auto& [name, db] : Names()) {
        struct stat st {};
        if (db != nullptr && ::stat(db->Path().c_str(), &st) == 0 && st.st_dev == file.st_dev &&
            st.st_ino == file.st_ino)
            return true;
    }
    return false;
}

}  // namespace

std::string CompactCopyPath(const std::string& path) { return ResolvedPath(path) + kCompactSuffix; }

bool RemoveAbandonedCompactCopy(const std::string& path) {
    try {
        const std::string file = ResolvedPath(path);
        const std::string copy = file + kCompactSuffix;
        if (!PathExists(copy) && !PathExists(copy + "-journal")) return true;
        {
            std::lock_guard<std::mutex> lock(gCompactingMutex);
            if (Compacting().count(copy) != 0) return false;
        }
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0) {
            // Compacting needs the file exclusively: while this process has it open, nobody
            // else compacts it. Otherwise another process holding it may be compacting; the
            // probe opens the file, which is safe only because this process holds none of it.
            if (!OpenInThisProcess(st) && IsDatabaseFileInUseElsewhere(file)) return false;
        }
        if (IsDatabaseFileInUseElsewhere(copy)) return false;
        RemoveFile(copy);
        if (PathExists(copy)) return false;
        PlatformLogLine(TPlatformLogLevel::Information,
                        "Database engine: the compacted copy \"" + copy + "\" of an ended run removed.");
        return true;
    } catch (...) {
        return false;
    }
}

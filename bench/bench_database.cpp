// Project database throughput: stores 200 files of 1 MB (each in its own transaction, as a save
// replaces rows) and one file of 200 MB through the engine wrapper on a keyed project database,
// and the same statements on an unkeyed database with the same page size, alternating keyed and
// unkeyed round by round. Each side runs once as the engine runs it (journal, a sync at every
// commit) and once with syncing off, so the cost of the syncs shows apart from the cost of the
// cipher:
//   sync cost   = time with syncs - time without
//   cipher cost = keyed without syncs - unkeyed without syncs
// Every stored file is read back and compared with its source byte for byte; the peak memory of
// the process stays flat while the 200 MB file is stored (contents move in pieces).
//
// Usage: bench_database [rounds] [work folder]   (default: 3 rounds in $TMPDIR or /tmp; removed after)

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/DbEngine.h"
#include "engine/ProjectPassword.h"
#include "engine/acrdbUtils.h"

namespace {

using namespace bench;

// Two hundred files of 1 MB and one of 200 MB hold the same number of bytes, so the gap between
// the two columns of figures shows the cost per row and per commit rather than of the volume.
constexpr int kSmallCount = 200;
constexpr std::size_t kSmallSize = 1024 * 1024;
constexpr std::size_t kLargeSize = 200u * 1024 * 1024;
constexpr std::size_t kPiece = 256 * 1024;  // the wrapper's BLOB piece size

double MB(double bytes) { return bytes / (1024.0 * 1024.0); }

// Fills the file with xorshift output, so the same seed gives the same bytes on every run and the
// contents do not repeat from piece to piece. An xorshift state of 0 would stay 0 for ever; the +
// 1 keeps seed 0 from starting there.
void WritePatternFile(const fs::path& path, std::size_t size, std::uint32_t seed) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint32_t> buf(kPiece / 4);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t done = 0; done < size;) {
        for (auto& w : buf) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            w = x;
        }
        // A size that is no multiple of kPiece is cut in the last round. Both sizes used here
        // divide evenly: 1 MB takes 4 pieces and 200 MB takes 800.
        std::size_t n = std::min(kPiece, size - done);
        out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(n));
        done += n;
    }
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The file's bytes compared with what a reader hands over in pieces.
class TCompare {
public:
    explicit TCompare(const fs::path& file) : in_(file, std::ios::binary) {}
    // Pieces must arrive in file order without gaps, because the source is read on from where the
    // last call stopped. A short read means more bytes were stored than the source has. Once same_
    // is false, no later piece sets it back.
    void operator()(const char* data, std::size_t size) {
        buffer_.resize(size);
        in_.read(buffer_.data(), static_cast<std::streamsize>(size));
        if (static_cast<std::size_t>(in_.gcount()) != size || std::memcmp(buffer_.data(), data, size) != 0) same_ = false;
    }
    // The peek catches the opposite case to a short read: every piece matched, but the source goes
    // on after the stored value ended. Call it only after the last piece.
    bool Same() { return same_ && in_.peek() == std::char_traits<char>::eof(); }

private:
    std::ifstream in_;
    std::vector<char> buffer_;
    bool same_ = true;
};

// --- The same statements on an unkeyed database ---------------------------------------------

class PlainDb {
public:
    PlainDb(const std::string& path, bool sync) {
        Check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
        // The page size takes effect only while the database is still empty, so this has to come
        // before the tables are created.
        Exec("PRAGMA page_size = " + std::to_string(kDbPageSize));
        Exec("PRAGMA locking_mode = EXCLUSIVE");
        Exec("PRAGMA journal_mode = DELETE");
        // Without this line the engine's default stays in force, which waits for the disk at each
        // commit.
        if (!sync) Exec("PRAGMA synchronous = OFF");
        // ID is not the primary key, so the table keeps its implicit rowid, which the BLOB calls
        // in Store and Same need to address a value.
        Exec("CREATE TABLE IF NOT EXISTS tblData (ID VARCHAR(500) NOT NULL CHECK (length(ID) <= 500), Val BLOB)");
        Exec("CREATE UNIQUE INDEX IF NOT EXISTS idx ON tblData (ID)");
    }
    ~PlainDb() { sqlite3_close(db_); }

    // Opened outside a transaction, the savepoint starts one, and releasing it commits. Each call
    // is therefore one full transaction, with its own journal and, unless syncing is off, its own
    // syncs.
    void Store(const fs::path& file, const std::string& name) {
        const auto size = static_cast<std::int64_t>(fs::file_size(file));
        Exec("SAVEPOINT corvsp1");
        {
            // A BLOB handle can overwrite bytes but cannot change the length of a value, so the
            // row is first inserted with zeros at its final size and then filled in place.
            Stmt st(db_, "INSERT INTO tblData (ID, Val) VALUES (?1, zeroblob(?2))");
            sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st.s, 2, size);
            st.Done();
        }
        sqlite3_blob* blob = nullptr;
        // The rowid has to be taken before any other insert on this connection, since it names the
        // latest inserted row.
        Check(sqlite3_blob_open(db_, "main", "tblData", "Val", sqlite3_last_insert_rowid(db_), 1, &blob));
        std::ifstream in(file, std::ios::binary);
        std::vector<char> buf(kPiece);
        // For the 200 MB file, off runs from 0 to 209453056 in steps of 262144. At most one piece
        // is held in memory, whatever the file size.
        for (std::int64_t off = 0; off < size;) {
            in.read(buf.data(), static_cast<std::streamsize>(std::min<std::int64_t>(kPiece, size - off)));
            Check(sqlite3_blob_write(blob, buf.data(), static_cast<int>(in.gcount()), static_cast<int>(off)));
            off += in.gcount();
        }
        // An open writable handle counts as a write in progress and would keep RELEASE from
        // committing, so it is closed first. Closing can also report an error of its own, hence
        // the check.
        Check(sqlite3_blob_close(blob));
        Exec("RELEASE corvsp1");
    }

    // Reads the stored value in the same piece size as it was written and feeds it to TCompare. A
    // missing row counts as a difference, not as an error.
    bool Same(const fs::path& file, const std::string& name) {
        Stmt st(db_, "SELECT rowid FROM tblData WHERE ID = ?1");
        sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st.s) != SQLITE_ROW) return false;
        sqlite3_blob* blob = nullptr;
        Check(sqlite3_blob_open(db_, "main", "tblData", "Val", sqlite3_column_int64(st.s, 0), 0, &blob));
        TCompare compare(file);
        std::vector<char> buf(kPiece);
        const int size = sqlite3_blob_bytes(blob);
        for (int off = 0; off < size;) {
            const int n = std::min<int>(kPiece, size - off);
            Check(sqlite3_blob_read(blob, buf.data(), n, off));
            compare(buf.data(), static_cast<std::size_t>(n));
            off += n;
        }
        sqlite3_blob_close(blob);
        // The loop covers only the stored length, so a value shorter than its source is found
        // here, by the end-of-file test.
        return compare.Same();
    }

private:
    struct Stmt {
        sqlite3_stmt* s = nullptr;
        Stmt(sqlite3* db, const char* sql) {
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        }
        // Finalizing in the destructor also covers the paths that throw or return early. The
        // connection cannot be closed while a statement on it is still open.
        ~Stmt() { sqlite3_finalize(s); }
        void Done() {
            if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error("statement failed");
        }
    };
    void Exec(const std::string& sql) { Check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr)); }
    // Must directly follow the call it judges, because sqlite3_errmsg describes the connection's
    // most recent call.
    void Check(int rc) {
        if (rc != SQLITE_OK) throw std::runtime_error(std::string("engine: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_ = nullptr;
};

struct Data {
    std::vector<fs::path> small;
    fs::path large;
    // Starting at 1000 keeps all names equally long: 0 gives docs\file1000.bin and 199 gives
    // docs\file1199.bin.
    std::string Name(std::size_t i) const { return "docs\\file" + std::to_string(1000 + i) + ".bin"; }
};

// Seconds for a whole batch: small covers all the small files together, not one of them.
struct Times {
    double small = 0, large = 0;
};

// One store of everything on one side; checks the stored bytes afterwards (not timed).
Times StoreKeyed(const Data& data, const std::string& path, bool sync, bool& same) {
    // Each run starts from a new database file, so no run reuses rows or free pages of an earlier
    // one. Removing a file that does not exist is no error.
    fs::remove(path);
    TProjectStore::CreateFile(path);
    TProjectStore store;
    store.OpenOrThrow(path, TDbOpenMode::Exclusive);
    // The setting belongs to the connection and is not stored in the file, so it is made after
    // opening and before the first timed insert.
    if (!sync) store.Database().Exec("PRAGMA synchronous = OFF");
    const TProjectFiles stored = store.Files();
    Times t;
    t.small = Timed([&] {
        for (std::size_t i = 0; i < data.small.size(); ++i)
            stored.Insert(data.Name(i), DbSourceFromFile(data.small[i].string()));
    });
    t.large = Timed([&] { stored.Insert("video\\large.mp4", DbSourceFromFile(data.large.string())); });
    same = true;
    for (std::size_t i = 0; i < data.small.size() && same; ++i) {
        TCompare compare(data.small[i]);
        // TCompare holds an open stream and cannot be copied; std::ref also makes sure that Same()
        // asks the very object that received the pieces.
        same = stored.Read(data.Name(i), std::ref(compare)) && compare.Same();
    }
    TCompare compare(data.large);
    same = same && stored.Read("video\\large.mp4", std::ref(compare)) && compare.Same();
    store.Close();
    return t;
}

Times StorePlain(const Data& data, const std::string& path, bool sync, bool& same) {
    fs::remove(path);
    // Opening and creating the table happen outside the timed parts, as on the keyed side.
    PlainDb db(path, sync);
    Times t;
    t.small = Timed([&] {
        for (std::size_t i = 0; i < data.small.size(); ++i) db.Store(data.small[i], data.Name(i));
    });
    t.large = Timed([&] { db.Store(data.large, "video\\large.mp4"); });
    same = true;
    for (std::size_t i = 0; i < data.small.size() && same; ++i) same = db.Same(data.small[i], data.Name(i));
    same = same && db.Same(data.large, "video\\large.mp4");
    return t;
}

// Gathers one entry per round for one combination of side and sync setting; the report takes
// medians, so a single slow round among three does not shift a figure.
struct Column {
    std::vector<double> small, large;
    void Add(const Times& t) {
        small.push_back(t.small);
        large.push_back(t.large);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so the medians have at least one
    // value.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const TempFolder temp("bench-db", argc > 2 ? argv[2] : "");
    const fs::path& work = temp.path;
    // Failures set this code and fall through to the single return, so that the destructor of temp
    // still runs.
    int rc = 0;
    try {
        if (ProjectDatabasePassword().empty())
            SetProjectDatabasePasswordSource([] { return std::string("benchmark password"); });
        // Called ahead of the rounds, so its cost does not fall into any timed part.
        TDbDatabase::PrepareKey(ProjectDatabasePassword());

        Data data;
        fs::create_directories(work / "src");
        for (int i = 0; i < kSmallCount; ++i) {
            data.small.push_back(work / "src" / ("file" + std::to_string(i)));
            // Seeds 1 to 200, and 7777 for the large file, give every source its own contents, so
            // a value stored under the wrong name shows up in the comparison.
            WritePatternFile(data.small.back(), kSmallSize, static_cast<std::uint32_t>(i + 1));
        }
        data.large = work / "large.bin";
        WritePatternFile(data.large, kLargeSize, 7777);
        std::printf("Project database benchmark in %s (page size %d), %d rounds alternating keyed and unkeyed\n",
                    work.c_str(), kDbPageSize, rounds);
        // Taken after the sources are written and before the first store. The peak can only rise,
        // so growth between the two readings comes from the rounds.
        const double peakBefore = PeakMemoryKiB() / 1024.0;

        Column keyedSync, keyedNoSync, plainSync, plainNoSync;
        bool allSame = true;
        const std::string keyedPath = (work / "keyed.qrn").string();
        const std::string plainPath = (work / "plain.db").string();
        for (int round = 0; round < rounds; ++round) {
            bool same = false;
            const auto keyed = [&](bool sync) {
                (sync ? keyedSync : keyedNoSync).Add(StoreKeyed(data, keyedPath, sync, same));
                // One difference in any round keeps allSame false to the end, although same is set
                // anew by each store.
                allSame = allSame && same;
            };
            const auto plain = [&](bool sync) {
                (sync ? plainSync : plainNoSync).Add(StorePlain(data, plainPath, sync, same));
                allSame = allSame && same;
            };
            for (bool sync : {true, false}) {
                // Even rounds run the keyed side first and odd rounds the unkeyed one, so neither
                // side always gets the disk as the other left it. With a single round there is no
                // alternation.
                if (round % 2 == 0) {
                    keyed(sync);
                    plain(sync);
                } else {
                    plain(sync);
                    keyed(sync);
                }
            }
        }
        const double peakAfter = PeakMemoryKiB() / 1024.0;

        const double smallMB = MB(kSmallCount * double(kSmallSize));
        const double largeMB = MB(double(kLargeSize));
        // Throughput is volume over median time: 200 MB in a median of 4 s prints as 50.0 MB/s.
        const auto line = [&](const char* what, const Column& c) {
            std::printf("  %-34s 200 x 1 MB %7.2f s %7.1f MB/s    200 MB %7.2f s %7.1f MB/s\n", what, Median(c.small),
                        smallMB / Median(c.small), Median(c.large), largeMB / Median(c.large));
        };
        std::printf("\nStoring (medians)\n");
        line("keyed, as the engine runs it", keyedSync);
        line("keyed, syncs off", keyedNoSync);
        line("unkeyed, same statements", plainSync);
        line("unkeyed, syncs off", plainNoSync);
        // These are differences of two medians, not medians of differences per round. Where the
        // real cost is small, noise can make one negative.
        std::printf("\nWhere the keyed store's time goes\n");
        std::printf("  %-34s 200 x 1 MB %7.2f s                 200 MB %7.2f s\n", "sync cost (keyed)",
                    Median(keyedSync.small) - Median(keyedNoSync.small), Median(keyedSync.large) - Median(keyedNoSync.large));
        std::printf("  %-34s 200 x 1 MB %7.2f s                 200 MB %7.2f s\n", "sync cost (unkeyed)",
                    Median(plainSync.small) - Median(plainNoSync.small), Median(plainSync.large) - Median(plainNoSync.large));
        std::printf("  %-34s 200 x 1 MB %7.2f s                 200 MB %7.2f s\n", "cipher cost (keyed - unkeyed, no syncs)",
                    Median(keyedNoSync.small) - Median(plainNoSync.small), Median(keyedNoSync.large) - Median(plainNoSync.large));
        // Both sides store the same volume, so the ratio of speeds is the inverse ratio of times:
        // 2.0 s unkeyed against 2.5 s keyed gives 0.80 x.
        std::printf("  keyed / unkeyed speed, syncs off: 200 x 1 MB %.2f x, 200 MB %.2f x\n",
                    Median(plainNoSync.small) / Median(keyedNoSync.small), Median(plainNoSync.large) / Median(keyedNoSync.large));
        std::printf("\nStored bytes read back and compared: %s\n", allSame ? "all equal" : "DIFFER");
        std::printf("Peak memory: %.1f MB before storing, %.1f MB after all rounds (goal: flat)\n", peakBefore, peakAfter);
        // The figures are printed even when bytes differ; only the exit code tells a calling
        // script.
        if (!allSame) rc = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        rc = 1;
    }
    return rc;
}

// Project database throughput: stores and reads back 200 files of 1 MB and one file of 200 MB
// through the database routines (encrypted project database), and the same statements on an
// unkeyed database with the same page size opened directly, for scale; then plain file copying
// (cp) of the same data, the time of an exclusive open, and the peak memory of the process
// before and after the large file (it stays flat: contents move in pieces).
//
// Usage: bench_database [work folder]   (default: $TMPDIR or /tmp; everything is removed after)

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

#include "BenchSupport.h"
#include "DbEngine.h"
#include "acrdbUtils.h"

namespace {

using namespace bench;

constexpr int kSmallCount = 200;
constexpr std::size_t kSmallSize = 1024 * 1024;
constexpr std::size_t kLargeSize = 200u * 1024 * 1024;
constexpr std::size_t kPiece = 256 * 1024;  // the wrapper's BLOB piece size

double MB(double bytes) { return bytes / (1024.0 * 1024.0); }

// Peak resident memory of the process so far, in MB.
double PeakRssMB() { return PeakMemoryKiB() / 1024.0; }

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
        std::size_t n = std::min(kPiece, size - done);
        out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(n));
        done += n;
    }
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

bool SameFiles(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(kPiece), bb(kPiece);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0)
            return false;
    }
    return fa.eof() && fb.eof();
}

struct Data {
    std::vector<fs::path> small;
    fs::path large;
    std::string Name(std::size_t i) const { return "file" + std::to_string(1000 + i); }
};

// --- The same statements on an unkeyed database, opened directly ---------------------------

class PlainDb {
public:
    explicit PlainDb(const std::string& path) {
        Check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
        Exec("PRAGMA page_size = " + std::to_string(kDbPageSize));
        Exec("PRAGMA locking_mode = EXCLUSIVE");
        Exec("PRAGMA temp_store = FILE");
        Exec("PRAGMA journal_mode = DELETE");
        Exec("CREATE TABLE IF NOT EXISTS tblSetting (SettingName VARCHAR(100) CHECK (length(SettingName) <= 100), "
             "Setting TEXT, SettingBlob BLOB)");
        Exec("CREATE TABLE IF NOT EXISTS tblData (ID VARCHAR(500) NOT NULL CHECK (length(ID) <= 500), Val BLOB)");
        Exec("CREATE UNIQUE INDEX IF NOT EXISTS idx ON tblData (ID)");
    }
    ~PlainDb() { sqlite3_close(db_); }

    void SaveFile(const fs::path& file, const std::string& name) {
        const auto size = static_cast<std::int64_t>(fs::file_size(file));
        Exec("SAVEPOINT corvsp1");
        std::int64_t row = FindRow(name);
        if (row) {
            Stmt st(db_, "UPDATE tblSetting SET SettingBlob = zeroblob(?1) WHERE rowid = ?2");
            sqlite3_bind_int64(st.s, 1, size);
            sqlite3_bind_int64(st.s, 2, row);
            st.Done();
        } else {
            Stmt st(db_, "INSERT INTO tblSetting (SettingName, SettingBlob) VALUES (?1, zeroblob(?2))");
            sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st.s, 2, size);
            st.Done();
            row = sqlite3_last_insert_rowid(db_);
        }
        sqlite3_blob* blob = nullptr;
        Check(sqlite3_blob_open(db_, "main", "tblSetting", "SettingBlob", row, 1, &blob));
        std::ifstream in(file, std::ios::binary);
        std::vector<char> buf(kPiece);
        for (std::int64_t off = 0; off < size;) {
            in.read(buf.data(), static_cast<std::streamsize>(std::min<std::int64_t>(kPiece, size - off)));
            Check(sqlite3_blob_write(blob, buf.data(), static_cast<int>(in.gcount()), static_cast<int>(off)));
            off += in.gcount();
        }
        Check(sqlite3_blob_close(blob));
        Exec("RELEASE corvsp1");
    }

    void ReadFile(const fs::path& file, const std::string& name) {
        std::int64_t row = FindRow(name);
        if (!row) throw std::runtime_error("missing row " + name);
        sqlite3_blob* blob = nullptr;
        Check(sqlite3_blob_open(db_, "main", "tblSetting", "SettingBlob", row, 0, &blob));
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::vector<char> buf(kPiece);
        const int size = sqlite3_blob_bytes(blob);
        for (int off = 0; off < size;) {
            int n = std::min<int>(kPiece, size - off);
            Check(sqlite3_blob_read(blob, buf.data(), n, off));
            out.write(buf.data(), n);
            off += n;
        }
        sqlite3_blob_close(blob);
    }

private:
    struct Stmt {
        sqlite3_stmt* s = nullptr;
        Stmt(sqlite3* db, const char* sql) {
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        }
        ~Stmt() { sqlite3_finalize(s); }
        void Done() {
            if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error("statement failed");
        }
    };
    std::int64_t FindRow(const std::string& name) {
        Stmt st(db_, "SELECT rowid FROM tblSetting WHERE SettingName = ?1 ORDER BY rowid LIMIT 1");
        sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        return sqlite3_step(st.s) == SQLITE_ROW ? sqlite3_column_int64(st.s, 0) : 0;
    }
    void Exec(const std::string& sql) { Check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr)); }
    void Check(int rc) {
        if (rc != SQLITE_OK) throw std::runtime_error(std::string("engine: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_ = nullptr;
};

struct Figures {
    double storeSmall = 0, readSmall = 0, storeLarge = 0, readLarge = 0;  // seconds
};

void Report(const char* what, const Figures& f) {
    std::printf("  %-26s store 200 x 1 MB %8.1f MB/s   read %8.1f MB/s   store 200 MB %8.1f MB/s   read %8.1f MB/s\n",
                what, MB(kSmallCount * double(kSmallSize)) / f.storeSmall, MB(kSmallCount * double(kSmallSize)) / f.readSmall,
                MB(double(kLargeSize)) / f.storeLarge, MB(double(kLargeSize)) / f.readLarge);
}

}  // namespace

int main(int argc, char** argv) {
    const TempFolder temp("bench-db", argc > 1 ? argv[1] : "");
    const fs::path& work = temp.path;
    int rc = 0;
    try {
        if (ProjectDatabasePassword().empty())
            SetProjectDatabasePasswordSource([] { return std::string("benchmark password"); });

        // Test data: written in pieces, never held in memory.
        Data data;
        fs::create_directories(work / "src");
        for (int i = 0; i < kSmallCount; ++i) {
            data.small.push_back(work / "src" / data.Name(static_cast<std::size_t>(i)));
            WritePatternFile(data.small.back(), kSmallSize, static_cast<std::uint32_t>(i + 1));
        }
        data.large = work / "large.bin";
        WritePatternFile(data.large, kLargeSize, 7777);
        fs::create_directories(work / "out");
        std::printf("Project database benchmark in %s (page size %d)\n", work.c_str(), kDbPageSize);
        std::printf("  peak memory after making the test data: %.1f MB\n", PeakRssMB());

        // --- Encrypted, through the routines ---
        Figures enc;
        double peakBeforeLarge = 0, peakAfterLarge = 0, firstOpenMs = 0;
        const std::string encPath = (work / "enc.qrn").string();
        {
            if (!CreateProjectDatabase(encPath)) throw std::runtime_error("create failed");
            TDbDatabasePtr db;
            TDbTablePtr table;
            auto t = Clock::now();
            if (!OpenDatabaseAndTable(encPath, db, table, false, true)) throw std::runtime_error("open failed");
            firstOpenMs = Seconds(t) * 1000;

            t = Clock::now();
            for (int i = 0; i < kSmallCount; ++i)
                if (!SaveFileIntoTable(data.small[i].string(), data.Name(i))) throw std::runtime_error("store failed");
            enc.storeSmall = Seconds(t);
            t = Clock::now();
            for (int i = 0; i < kSmallCount; ++i)
                if (!ReadFileFromTable((work / "out" / data.Name(i)).string(), data.Name(i)))
                    throw std::runtime_error("read failed");
            enc.readSmall = Seconds(t);
            for (int i = 0; i < kSmallCount; ++i)
                if (!SameFiles(data.small[i], work / "out" / data.Name(i))) throw std::runtime_error("read-back differs");

            peakBeforeLarge = PeakRssMB();
            t = Clock::now();
            if (!SaveFileIntoTable(data.large.string(), "large")) throw std::runtime_error("store failed");
            enc.storeLarge = Seconds(t);
            t = Clock::now();
            if (!ReadFileFromTable((work / "out" / "large").string(), "large")) throw std::runtime_error("read failed");
            enc.readLarge = Seconds(t);
            peakAfterLarge = PeakRssMB();
            if (!SameFiles(data.large, work / "out" / "large")) throw std::runtime_error("read-back differs");
            CloseDatabaseAndTable(db, table);
        }

        // Compaction after deleting the small files' rows.
        double compactSeconds = 0, compactPeak = 0, sizeBeforeCompact = 0, sizeAfterCompact = 0;
        {
            TDbDatabasePtr db;
            TDbTablePtr table;
            if (!OpenDatabaseAndTable(encPath, db, table, false, true)) throw std::runtime_error("open failed");
            for (int i = 0; i < kSmallCount; ++i)
                if (!SaveFileIntoTable("", data.Name(i))) throw std::runtime_error("delete failed");
            CloseDatabaseAndTable(db, table);
            sizeBeforeCompact = MB(double(fs::file_size(encPath)));
            auto t = Clock::now();
            if (!PrepareDatabaseForDeployment(encPath, true)) throw std::runtime_error("compaction failed");
            compactSeconds = Seconds(t);
            compactPeak = PeakRssMB();
            sizeAfterCompact = MB(double(fs::file_size(encPath)));
        }

        // Exclusive open of the filled file (the key is derived once per process).
        std::vector<double> opens;
        for (int i = 0; i < 50; ++i) {
            auto t = Clock::now();
            auto db = TDbDatabase::Open(encPath, kDbNameProject, ProjectDatabasePassword(), TDbOpenMode::Exclusive);
            opens.push_back(Seconds(t) * 1000);
        }
        std::sort(opens.begin(), opens.end());

        // --- Unkeyed, the same statements directly ---
        Figures plain;
        fs::remove_all(work / "out");
        fs::create_directories(work / "out");
        {
            PlainDb db((work / "plain.db").string());
            auto t = Clock::now();
            for (int i = 0; i < kSmallCount; ++i) db.SaveFile(data.small[i], data.Name(i));
            plain.storeSmall = Seconds(t);
            t = Clock::now();
            for (int i = 0; i < kSmallCount; ++i) db.ReadFile(work / "out" / data.Name(i), data.Name(i));
            plain.readSmall = Seconds(t);
            t = Clock::now();
            db.SaveFile(data.large, "large");
            plain.storeLarge = Seconds(t);
            t = Clock::now();
            db.ReadFile(work / "out" / "large", "large");
            plain.readLarge = Seconds(t);
            if (!SameFiles(data.large, work / "out" / "large")) throw std::runtime_error("plain read-back differs");
        }

        // --- cp of the same data ---
        auto t = Clock::now();
        if (Run({"cp", "-r", (work / "src").string(), (work / "cpsmall").string()}, RunOptions().ShowAll()) != 0)
            throw std::runtime_error("cp failed");
        double cpSmall = Seconds(t);
        t = Clock::now();
        if (Run({"cp", data.large.string(), (work / "cplarge.bin").string()}, RunOptions().ShowAll()) != 0)
            throw std::runtime_error("cp failed");
        double cpLarge = Seconds(t);

        std::printf("\nThroughput\n");
        Report("encrypted (routines)", enc);
        Report("unkeyed (same statements)", plain);
        std::printf("  %-26s store 200 x 1 MB %8.2fx        read %8.2fx        store 200 MB %8.2fx        read %8.2fx"
                    "   (goal: store >= 0.4x, read >= 0.25x)\n",
                    "encrypted / unkeyed", plain.storeSmall / enc.storeSmall, plain.readSmall / enc.readSmall,
                    plain.storeLarge / enc.storeLarge, plain.readLarge / enc.readLarge);
        std::printf("  %-26s 200 x 1 MB %8.1f MB/s   200 MB %8.1f MB/s\n", "cp (no sync)",
                    MB(kSmallCount * double(kSmallSize)) / cpSmall, MB(double(kLargeSize)) / cpLarge);
        std::printf("\nExclusive open of the %.0f MB file: first %.2f ms, then median %.3f ms, "
                    "max %.3f ms over %zu opens (goal: < 5 ms)\n",
                    MB(double(fs::file_size(encPath))), firstOpenMs, opens[opens.size() / 2], opens.back(), opens.size());
        std::printf("Peak memory: %.1f MB before the 200 MB file, %.1f MB after storing and reading it back "
                    "(goal: flat)\n",
                    peakBeforeLarge, peakAfterLarge);
        std::printf("Compaction (VACUUM) %.0f MB -> %.0f MB: %.2f s, peak memory then %.1f MB (the engine copies "
                    "each row whole)\n",
                    sizeBeforeCompact, sizeAfterCompact, compactSeconds, compactPeak);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        rc = 1;
    }
    return rc;
}

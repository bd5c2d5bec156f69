#pragma once
// Fixtures of the reader tests: data files made by the engine in temporary folders (a project
// database with settings and entries, prepared for deployment as a work folder holds it), and
// looks into a data file from outside the reader (under the second database name, so the
// reader's own name stays free).

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DbEngine.h"
#include "tests/common/TestSupport.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"

namespace readertest {

namespace fs = std::filesystem;

using TEntries = std::vector<std::pair<std::string, std::string>>;

// Settings of a typical reader project: every viewer flag off, changes not saved.
inline TQrnConfig ReaderConfig() {
    TQrnConfig config;
    config.SetDefaults();
    config.StartFile = "Handbook.pdf";
    config.IsForDeployment = true;
    config.UseMoskPDFViewer = true;
    config.PlayerSizeType = 2;
    return config;
}

// A data file at `file`: the settings, the entries, an icon when given, the "deployed" row, and
// compacted. Made with the engine's routines under the reader's database name, so no reader may
// be open in this process meanwhile.
inline void MakeDataFile(const fs::path& file, const TQrnConfig& config, const TEntries& entries,
                         const TPictureBytes& icon = {}) {
    ASSERT_TRUE(CreateProjectDatabase(file.string()));
    TProjectStore store;
    ASSERT_TRUE(store.Open(file.string(), TDbOpenMode::Exclusive));
    ASSERT_TRUE(store.Settings().Save(config));
    if (!icon.empty()) {
        ASSERT_TRUE(store.Image(kIconImageRow).Write(icon, TPictureForm::Icon));
    }
    for (const auto& [id, bytes] : entries) store.Files().Insert(id, DbSourceFromBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(store.Close());
    ASSERT_TRUE(PrepareDatabaseForDeployment(file.string(), true));
}

// Opens the data file read-only under the second name for a look from outside.
class DataFileView {
public:
    explicit DataFileView(const fs::path& file) { store_.OpenOrThrow(file.string(), TDbOpenMode::ReadOnlyShared); }
    DataFileView(const DataFileView&) = delete;
    DataFileView& operator=(const DataFileView&) = delete;

    std::optional<std::string> Entry(const std::string& id) {
        std::string bytes;
        if (!store_.Files().Read(id, [&](const char* data, std::size_t size) { bytes.append(data, size); }))
            return std::nullopt;
        return bytes;
    }
    long long Count(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        long long value = -1;
        if (sqlite3_prepare_v2(store_.Database().Handle(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return value;
    }
    long long DeployedRows() { return Count("SELECT count(*) FROM tblSetting WHERE SettingName = 'deployed'"); }
    // Pages on the free list: 0 right after a compaction.
    long long FreePages() { return Count("PRAGMA freelist_count"); }

private:
    TProjectStore store_{kDbNameSource};
};

inline std::optional<std::string> EntryOf(const fs::path& file, const std::string& id) {
    DataFileView view(file);
    return view.Entry(id);
}

inline long long DeployedRowsOf(const fs::path& file) {
    DataFileView view(file);
    return view.DeployedRows();
}

// Runs SQL of the test's own on the data file (opened exclusively under the second name), e.g. a
// trigger that makes every insert into tblData fail.
inline void ExecOnDataFile(const fs::path& file, const std::string& sql) {
    TProjectStore store(kDbNameSource);
    store.OpenOrThrow(file.string(), TDbOpenMode::Exclusive);
    store.Database().Exec(sql);
    store.Close();
}

inline const char* const kFailingInsertTrigger =
    "CREATE TRIGGER refuse_insert BEFORE INSERT ON tblData BEGIN SELECT RAISE(ABORT, 'insert refused'); END";

}  // namespace readertest

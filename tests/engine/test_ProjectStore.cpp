// TProjectStore: the format it creates, the open modes it passes on, pictures through a close and
// reopen, the process-wide name that admits one project, and row objects that follow their store.

#include "engine/ProjectPassword.h"
#include "engine/ProjectStore.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

const std::string kPassword = "password of the project store tests";

TPictureBytes Bitmap(std::size_t size, std::uint8_t fill) {
    TPictureBytes b(size, fill);
    b[0] = 'B';
    b[1] = 'M';
    return b;
}

TPictureBytes Icon(std::size_t size, std::uint8_t fill) {
    TPictureBytes b(size, fill);
    b[0] = 0, b[1] = 0, b[2] = 1, b[3] = 0, b[4] = 1, b[5] = 0;
    return b;
}

TDbSource Bytes(const std::string& s) { return DbSourceFromBytes(s.data(), s.size()); }

class ProjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProjectDatabasePasswordSource([] { return kPassword; });
        ASSERT_TRUE(CreateProjectDatabase(file));
        ASSERT_TRUE(CreateProjectDatabase(other));
    }
    void TearDown() override { SetProjectDatabasePasswordSource(nullptr); }

    TempDir dir{"store"};
    testsupport::TLogCapture log;
    std::string file = (dir / "project.qrn").string();
    std::string other = (dir / "other.qrn").string();
};

}  // namespace

// Files made now are read by every reader and generator already published: the tables are
// created with exactly these statements.
TEST_F(ProjectStoreTest, ANewFileHasTheTablesOfTheFormatWordForWord) {
    TProjectStore store;
    ASSERT_TRUE(store.Open(file, TDbOpenMode::ReadOnlyShared));
    std::vector<std::string> schema;
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid";
    ASSERT_EQ(sqlite3_prepare_v2(store.Database().Handle(), sql, -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW)
        schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    EXPECT_EQ(schema, (std::vector<std::string>{
                          "CREATE TABLE tblSetting (SettingName VARCHAR(100) CHECK (length(SettingName) <= 100), "
                          "Setting TEXT, SettingBlob BLOB)",
                          "CREATE TABLE tblData (ID VARCHAR(500) NOT NULL CHECK (length(ID) <= 500), Val BLOB)",
                          "CREATE UNIQUE INDEX idx ON tblData (ID)",
                      }));
}

// The store opens in the mode it is given and says so; a read-only store writes nothing.
TEST_F(ProjectStoreTest, OpenModesReachTheFileAndAReadOnlyStoreWritesNothing) {
    struct Case {
        TDbOpenMode mode;
        bool writes;
        bool besideReadOnly;  // another store may open the file read-only meanwhile
    };
    const Case cases[] = {
        {TDbOpenMode::ReadOnlyShared, false, true},
        {TDbOpenMode::ReadWriteShared, true, true},
        {TDbOpenMode::Exclusive, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TProjectStore store;
        ASSERT_TRUE(store.Open(file, c.mode));
        EXPECT_EQ(store.Mode(), c.mode);
        EXPECT_EQ(store.Path(), file);
        EXPECT_EQ(store.IsReadOnly(), !c.writes);

        if (c.writes) {
            EXPECT_NO_THROW(store.Settings().SetText("note", "written"));
        } else {
            EXPECT_THROW(store.Settings().SetText("note", "written"), EDBEngineError);
        }
        EXPECT_EQ(store.Image(kSplashImageRow).Write(Bitmap(64, 1), TPictureForm::Bitmap), c.writes);
        EXPECT_EQ(store.Settings().Exists(kSplashImageRow), c.writes);

        TProjectStore beside("beside");
        EXPECT_EQ(beside.Open(file, TDbOpenMode::ReadOnlyShared), c.besideReadOnly);
        beside.Close();
        TProjectStore exclusive("exclusive");
        EXPECT_FALSE(exclusive.Open(file, TDbOpenMode::Exclusive)) << "the store holds the file";

        // Put the file back for the next case.
        store.Close();
        ASSERT_TRUE(store.Open(file, TDbOpenMode::Exclusive));
        store.Settings().Delete("note");
        store.Settings().Delete(kSplashImageRow);
        store.Close();
        EXPECT_FALSE(store.IsOpen());
        EXPECT_EQ(store.Path(), "");
        EXPECT_TRUE(exclusive.Open(file, TDbOpenMode::Exclusive)) << "a closed store holds nothing";
    }
}

// Pictures go into the file as they are and come back the same after the file was closed: read
// back as bytes and written out as a file.
TEST_F(ProjectStoreTest, PicturesComeBackFromTheFileByteForByte) {
    const TPictureBytes splash = Bitmap(300000, 0xA5);  // spans many pages of the file
    const TPictureBytes icon = Icon(766, 0x3C);
    {
        TProjectStore store;
        ASSERT_TRUE(store.Open(file, TDbOpenMode::Exclusive));
        ASSERT_TRUE(store.Image(kSplashImageRow).Write(splash, TPictureForm::Bitmap));
        ASSERT_TRUE(store.Image(kIconImageRow).Write(icon, TPictureForm::Icon));
        EXPECT_FALSE(store.Image(kIconImageRow).Write(splash, TPictureForm::Icon)) << "a bitmap is no icon";
    }
    TProjectStore store;
    ASSERT_TRUE(store.Open(file, TDbOpenMode::ReadOnlyShared));
    TPictureBytes readSplash;
    TPictureBytes readIcon;
    ASSERT_TRUE(store.Image(kSplashImageRow).Read(readSplash, TPictureForm::Bitmap));
    ASSERT_TRUE(store.Image(kIconImageRow).Read(readIcon, TPictureForm::Icon));
    EXPECT_TRUE(readSplash == splash);
    EXPECT_TRUE(readIcon == icon) << "the refused write left the icon as it was";
    const fs::path out = dir / "icon.ico";
    ASSERT_TRUE(store.Image(kIconImageRow).SaveToFile(out.string()));
    EXPECT_EQ(testsupport::ReadFileText(out), std::string(icon.begin(), icon.end()));

    // An empty picture removes the row: the next open finds no picture and keeps what it had.
    store.Close();
    ASSERT_TRUE(store.Open(file, TDbOpenMode::Exclusive));
    ASSERT_TRUE(store.Image(kSplashImageRow).Write({}, TPictureForm::Bitmap));
    store.Close();
    ASSERT_TRUE(store.Open(file, TDbOpenMode::ReadOnlyShared));
    EXPECT_FALSE(store.Settings().Exists(kSplashImageRow));
    TPictureBytes kept = Bitmap(20, 7);
    EXPECT_TRUE(store.Image(kSplashImageRow).Read(kept, TPictureForm::Bitmap));
    EXPECT_TRUE(kept == Bitmap(20, 7));
}

// The project database's name admits one project per process: a second store under it is
// refused and leaves the first as it was; a store under a name of its own opens beside it.
TEST_F(ProjectStoreTest, ASecondProjectUnderTheSameNameIsRefused) {
    TProjectStore first;
    ASSERT_TRUE(first.Open(file, TDbOpenMode::Exclusive));
    first.Settings().SetText("owner", "first");

    TProjectStore second;
    log.Clear();
    EXPECT_FALSE(second.Open(other, TDbOpenMode::Exclusive));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(log.Has("Error opening database and table"));
    EXPECT_TRUE(log.Has("A database is already open under the name \"drellqrndb\"."));
    TQrnConfig config;
    EXPECT_FALSE(second.OpenProject(other, config, TDbOpenMode::ReadOnlyShared, {.AllowEmpty = true}));
    EXPECT_FALSE(CreateProjectDatabase((dir / "third.qrn").string())) << "creating holds the name too";
    EXPECT_FALSE(fs::exists(dir / "third.qrn"));

    // The first store is untouched and still the one that is written.
    EXPECT_TRUE(first.IsOpen());
    EXPECT_EQ(first.Path(), file);
    first.Settings().SetText("owner", "first again");
    EXPECT_EQ(first.Settings().Text("owner"), "first again");

    TProjectStore source(kDbNameSource);
    ASSERT_TRUE(source.Open(other, TDbOpenMode::Exclusive));
    EXPECT_FALSE(source.Settings().Exists("owner")) << "each store writes its own file";

    first.Close();
    EXPECT_TRUE(second.Open(file, TDbOpenMode::ReadOnlyShared)) << "the name is free once the first is closed";
    EXPECT_EQ(second.Settings().Text("owner"), "first again");
}

// Row objects ask their store for its database at every call: after a close they fail without
// touching anything, and after the store opens another file they work on that one.
TEST_F(ProjectStoreTest, RowObjectsFollowTheirStoreThroughCloseAndReopen) {
    TProjectStore store;
    ASSERT_TRUE(store.Open(file, TDbOpenMode::Exclusive));
    const TProjectFiles files = store.Files();
    files.Insert("docs\\a.pdf", Bytes("first file"));
    EXPECT_EQ(files.Ids(), TStrings{"docs\\a.pdf"});

    store.Close();
    EXPECT_THROW(files.Count(), EDBEngineError);
    EXPECT_THROW(files.Insert("b.pdf", Bytes("x")), EDBEngineError);
    TStrings ids{"stale"};
    log.Clear();
    EXPECT_FALSE(store.Files().ReadIds(ids));
    EXPECT_TRUE(log.Has("No database is open under the name \"drellqrndb\"."));

    ASSERT_TRUE(store.Open(other, TDbOpenMode::Exclusive));
    EXPECT_EQ(files.Count(), 0) << "the same object now reads the other file";
    files.Insert("b.pdf", Bytes("second file"));
    store.Close();

    ASSERT_TRUE(store.Open(file, TDbOpenMode::ReadOnlyShared));
    EXPECT_EQ(files.Ids(), TStrings{"docs\\a.pdf"}) << "nothing of the closed time reached the first file";
}

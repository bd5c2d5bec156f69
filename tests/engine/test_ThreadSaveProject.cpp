// Saving a project (SaveProject, thrdSaveProject) and the work-folder deployment (DeployWorkFolder):
// the folder's content in each variant, autorun.inf byte for byte, and the result codes.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DbEngine.h"
#include "engine/QrnFilesSave.h"
#include "engine/ResultCodes.h"
#include "engine/ThreadSaveProject.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/support/RoadProject.h"
#include "platform/ZyFileSystem.h"
#include "shared/core/ZyfilePath.h"
#include "engine/PerFileDataFiles.h"
#include "engine/clQrnConfig.h"

namespace {

namespace fs = std::filesystem;
using roadtest::FolderFiles;
using roadtest::RoadProject;
using roadtest::WriteBytes;
using testsupport::ReadFileText;

// Stored names of the base folder of RoadProject::MakeBaseFolder.
const std::vector<std::string> kStoredIds = {"clip.mp4",   "deck.pptx",     "manual.pdf",    "sheet.xlsx",
                                             "start.exe",  "sub\\guide.pdf", "sub\\readme.txt"};

// A project whose files are stored (saved once without deploying), closed.
class DeployTest : public ::testing::Test {
protected:
    RoadProject project_;
    std::string work_;

    void SetUp() override {
        project_.MakeBaseFolder();
        ASSERT_TRUE(project_.Create());
        project_.ReadFolder("start.exe");
        ASSERT_EQ(project_.Save(true), 0);
        work_ = project_.WorkFolder().string() + "/";
        fs::create_directories(work_);
    }

    int Deploy(bool split, bool zip, const std::string& productName = "Show Case") {
        return DeployFrom(project_.ProjectFile(), split, zip, productName);
    }

    int DeployFrom(const std::string& projectFile, bool split, bool zip, const std::string& productName) {
        TDeployOptions options;
        options.Folder = work_;
        options.Name = "Show";
        options.ProjectFile = projectFile;
        options.ProductName = productName;
        options.Split = split;
        options.Zip = zip;
        return DeployWorkFolder(options, project_.config);
    }
};

TEST_F(DeployTest, OneDataFileWithAutorunMarkedDeployedAndReadOnlyReadable) {
    WriteBytes(fs::path(work_) / "old.txt", "left from before");
    WriteBytes(fs::path(work_) / "keep" / "sub.txt", "files in subfolders stay");
    ASSERT_EQ(Deploy(false, false, "Show \xC3\x9C" "berblick \xE2\x80\x93 2024 \xE2\x86\x92 end"), 0);
    // Beside them the record of the data file (what it was made from), which is never published.
    EXPECT_EQ(FolderFiles(work_),
              (std::vector<std::string>{".datafile", "Show.exe", "Show.qrf", "autorun.inf", "keep/sub.txt"}));
    EXPECT_EQ(ReadFileText(fs::path(work_) / "Show.exe"), ReadFileText(roadtest::StandInPlayer()));
    // Windows-1252: "Ü" is DC, the en dash 96, and the arrow it lacks becomes "?".
    EXPECT_EQ(ReadFileText(fs::path(work_) / "autorun.inf"),
              "[autorun]\r\nopen=Show.exe\r\naction= Start Show\r\nlabel=Show \xDC" "berblick \x96 2024 ? end\r\n"
              "icon=Show.exe\r\n");

    // The data file opens read-only as a published file: settings there, marked deployed,
    // every stored file in it.
    TProjectStore db;
    TQrnConfig config;
    ASSERT_TRUE(db.OpenProject(work_ + "Show.qrf", config, TDbOpenMode::ReadOnlyShared, {.AllowDeployed = true}));
    EXPECT_TRUE(db.IsReadOnly());
    EXPECT_TRUE(db.Settings().IsDeployed());
    EXPECT_EQ(config.StartFile, "start.exe");
    EXPECT_EQ(config.Productname, "Show Case");
    TStrings ids;
    ASSERT_TRUE(db.Files().ReadIds(ids));
    EXPECT_EQ(ids, kStoredIds);
    // What the project's rows were made from stays with the project.
    EXPECT_FALSE(db.Settings().Exists(kStoredFileStampsRow));
    db.Close();
    // The project file itself is no data file.
    ASSERT_TRUE(db.OpenProject(project_.ProjectFile(), config, TDbOpenMode::Exclusive));
    EXPECT_FALSE(db.Settings().IsDeployed());
    EXPECT_TRUE(db.Settings().Exists(kStoredFileStampsRow));
    db.Close();

    // A second run gives the same folder.
    const auto first = roadtest::FolderFiles(work_);
    ASSERT_EQ(Deploy(false, false, ""), 0);
    EXPECT_EQ(FolderFiles(work_), first);
    EXPECT_NE(ReadFileText(fs::path(work_) / "autorun.inf").find("\r\nlabel=\r\n"), std::string::npos);
}

// A project keeps the space of rows it deleted until compacting it pays; its one data file is
// made without that space, so it never carries what the project deleted or replaced.
TEST_F(DeployTest, OneDataFileFromAProjectWithFreePagesCarriesNoneOfThem) {
    ASSERT_TRUE(project_.Reopen());
    WriteBytes(project_.Base() / "big.bin", roadtest::RandomBytes(600 * 1024, 51));
    WriteBytes(project_.Base() / "gone.bin", roadtest::RandomBytes(100 * 1024, 52));
    project_.ReadFolder("start.exe");
    ASSERT_EQ(project_.Save(true), 0);
    ASSERT_TRUE(project_.Reopen());
    fs::remove(project_.Base() / "gone.bin");
    project_.ReadFolder("start.exe");
    ASSERT_EQ(project_.Save(true), 0);
    ASSERT_FALSE(project_.Log().Has("Compacting Qrn database..."));

    TProjectStore source(kDbNameSource);
    source.OpenOrThrow(project_.ProjectFile(), TDbOpenMode::ReadOnlyShared);
    const TDbDatabase::TPageUse projectUse = source.Database().PageUse();
    ASSERT_GT(projectUse.FreePages, 20);
    // The stamps row is removed from the data file after the copy (its pages overwritten): that
    // is all the free space the data file may have.
    const auto stampsBytes = static_cast<std::int64_t>(source.Settings().Text(kStoredFileStampsRow).value_or("").size() +
                                                       source.Settings().BlobSize(kStoredFileStampsRow).value_or(0));
    source.Close();

    ASSERT_EQ(Deploy(false, false), 0);
    EXPECT_TRUE(project_.Log().Has("free pages: its rows are copied into a compacted data file."));
    TProjectStore db;
    db.OpenOrThrow(work_ + "Show.qrf", TDbOpenMode::ReadOnlyShared);
    const TDbDatabase::TPageUse use = db.Database().PageUse();
    EXPECT_LE(use.FreePages, stampsBytes / 4000 + 2);
    EXPECT_LE(use.Pages, projectUse.Pages - projectUse.FreePages + 1);
    std::string problem;
    EXPECT_TRUE(db.Database().QuickCheck(problem)) << problem;
    EXPECT_FALSE(db.Settings().Exists(kStoredFileStampsRow));
    EXPECT_TRUE(db.Settings().Exists("deployed"));
    source.OpenOrThrow(project_.ProjectFile(), TDbOpenMode::ReadOnlyShared);
    const TStrings ids = source.Files().Ids();
    EXPECT_EQ(db.Files().Ids(), ids);
    for (const std::string& id : ids) {
        std::string stored, expected;
        db.Files().Read(id, [&](const char* data, std::size_t size) { stored.append(data, size); });
        source.Files().Read(id, [&](const char* data, std::size_t size) { expected.append(data, size); });
        EXPECT_TRUE(stored == expected) << id;
    }
    // Published, the data file is readable by everyone the folder lets in.
    EXPECT_NE(fs::status(work_ + "Show.qrf").permissions() & fs::perms::others_read, fs::perms::none);
}

// The one data file stays from one deploy to the next and is brought up to date in place: only
// the entries and settings rows that changed are written. A data file changed behind the
// record's back, or one without record, is made afresh. Each time it holds the project's rows
// exactly (entries byte for byte, every settings row but the stamps, one "deployed" row).
TEST_F(DeployTest, OneDataFileIsKeptAndBroughtUpToDateInPlace) {
    const fs::path data = fs::path(work_) / "Show.qrf";
    const auto identity = [](const fs::path& file) {
        TFileIdentity id;
        EXPECT_TRUE(GetFileIdentity(file.string(), id)) << file;
        return id;
    };
    const auto namedRows = [](TProjectStore& db, const TStrings& except) {
        std::string rows;
        db.Database().FeedNamedRows(except, [&](const char* bytes, std::size_t size) { rows.append(bytes, size); });
        return rows;
    };
    const auto expectProjectRows = [&] {
        TProjectStore source(kDbNameSource);
        source.OpenOrThrow(project_.ProjectFile(), TDbOpenMode::ReadOnlyShared);
        TProjectStore db;
        db.OpenOrThrow(data, TDbOpenMode::ReadOnlyShared);
        std::string problem;
        EXPECT_TRUE(db.Database().QuickCheck(problem)) << problem;
        const TStrings ids = source.Files().Ids();
        EXPECT_EQ(db.Files().Ids(), ids);
        for (const std::string& id : ids) {
            std::string stored, expected;
            db.Files().Read(id, [&](const char* bytes, std::size_t size) { stored.append(bytes, size); });
            source.Files().Read(id, [&](const char* bytes, std::size_t size) { expected.append(bytes, size); });
            EXPECT_TRUE(stored == expected) << id;
        }
        EXPECT_TRUE(namedRows(db, {"deployed"}) == namedRows(source, {kStoredFileStampsRow}));
        // One marker, no stamps.
        const std::string rows = namedRows(db, {});
        int markers = 0;
        for (std::size_t at = rows.find("8:deployed"); at != std::string::npos; at = rows.find("8:deployed", at + 1))
            ++markers;
        EXPECT_EQ(markers, 1);
        EXPECT_FALSE(db.Settings().Exists(kStoredFileStampsRow));
    };
    const auto expectRows = [&] { expectProjectRows(); };
    const auto save = [&](const std::function<void()>& change) {
        ASSERT_TRUE(project_.Reopen());
        change();
        project_.ReadFolder("start.exe");
        ASSERT_EQ(project_.Save(true), 0);
    };

    ASSERT_EQ(Deploy(false, false), 0);
    expectRows();
    const TFileIdentity first = identity(data);
    const TFileIdentity player = identity(fs::path(work_) / "Show.exe");
    const TFileIdentity autorun = identity(fs::path(work_) / "autorun.inf");

    // Nothing changed: the data file, the player copy and autorun.inf stay as they are.
    ASSERT_EQ(Deploy(false, false), 0);
    EXPECT_TRUE(identity(data) == first);
    EXPECT_TRUE(identity(fs::path(work_) / "Show.exe") == player);
    EXPECT_TRUE(identity(fs::path(work_) / "autorun.inf") == autorun);
    expectRows();

    // A changed source and a removed one: the same file, those two entries written.
    save([&] {
        WriteBytes(project_.Base() / "sub" / "readme.txt", roadtest::TextBytes(5000));
        fs::remove(project_.Base() / "clip.mp4");
    });
    ASSERT_EQ(Deploy(false, false), 0);
    EXPECT_TRUE(project_.Log().Has("brought up to date: 2 entries removed, 1 written, 5 kept."));
    EXPECT_EQ(identity(data).Inode, first.Inode);
    expectRows();

    // Other settings: the settings rows are written again; the entries stay.
    save([&] { project_.config.Productname = "Other Show"; });
    ASSERT_EQ(Deploy(false, false), 0);
    EXPECT_TRUE(project_.Log().Has("The settings rows changed: they are written into"));
    EXPECT_TRUE(project_.Log().Has("brought up to date: 0 entries removed, 0 written, 6 kept."));
    EXPECT_EQ(identity(data).Inode, first.Inode);
    expectRows();
    TQrnConfig settings;
    {
        TProjectStore db;
        ASSERT_TRUE(db.OpenProject(data, settings, TDbOpenMode::ReadOnlyShared, {.AllowDeployed = true}));
    }
    EXPECT_EQ(settings.Productname, "Other Show");

    // Changed behind the record's back (its time set back): made afresh.
    {
        const auto time = fs::last_write_time(data);
        std::string bytes = ReadFileText(data);
        bytes[bytes.size() - 100] ^= 1;
        WriteBytes(data, bytes);
        fs::last_write_time(data, time);
    }
    const TFileIdentity changed = identity(data);
    ASSERT_EQ(Deploy(false, false), 0);
    EXPECT_FALSE(identity(data) == changed);
    expectRows();

    // Without the record (a run cut off before it ended) it is made afresh as well.
    fs::remove(fs::path(work_) / ".datafile");
    const TFileIdentity before = identity(data);
    ASSERT_EQ(Deploy(false, false), 0);
    EXPECT_FALSE(identity(data) == before);
    expectRows();
    EXPECT_TRUE(fs::exists(fs::path(work_) / ".datafile"));
}

TEST_F(DeployTest, AutorunKeepsEveryValueOnItsOwnLine) {
    const struct {
        const char* product;
        const char* label;
    } cases[] = {
        {"Nice\r\nopen=evil.exe", "Nice  open=evil.exe"},
        {"a\nb\rc\td\x7F" "e", "a b c d e"},
        {"next\xC2\x85line\xE2\x80\xA8sep\xE2\x80\xA9par", "next line sep par"},
        {"Show \xC3\x9C" "bersicht", "Show \xDC" "bersicht"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        ASSERT_EQ(Deploy(false, false, c.product), 0);
        EXPECT_EQ(ReadFileText(fs::path(work_) / "autorun.inf"),
                  std::string("[autorun]\r\nopen=Show.exe\r\naction= Start Show\r\nlabel=") + c.label +
                      "\r\nicon=Show.exe\r\n");
    }
    // The publication name goes the same way (a name is checked before, this is the last guard).
    EXPECT_EQ(AutorunText("A\r\nB", "x"),
              "[autorun]\r\nopen=A  B.exe\r\naction= Start A  B\r\nlabel=x\r\nicon=A  B.exe\r\n");
}

TEST_F(DeployTest, ADataFileOpenInAReaderStopsTheDeployBeforeAnythingIsDeleted) {
    ASSERT_EQ(Deploy(false, false), 0);
    WriteBytes(fs::path(work_) / "notes.txt", "stays");
    const auto before = roadtest::FolderContent(work_);
    const std::string data = work_ + "Show.qrf";
    {
        // The reader with write rights holds the engine's exclusive lock.
        TProjectStore reader("reader");
        reader.OpenOrThrow(data, TDbOpenMode::Exclusive);
        EXPECT_EQ(Deploy(false, false), kDeployDataFileInUse);
        EXPECT_EQ(roadtest::FolderContent(work_), before);
        EXPECT_TRUE(project_.Log().Has("Data file \"" + data + "\" in the deploy-directory is in use"));
    }
    // A reader that only reads is no obstacle, and neither is a closed one.
    {
        TProjectStore reader("reader");
        reader.OpenOrThrow(data, TDbOpenMode::ReadOnlyShared);
        reader.Close();
    }
    EXPECT_EQ(Deploy(false, false), 0);
    EXPECT_FALSE(fs::exists(fs::path(work_) / "notes.txt"));
}

TEST_F(DeployTest, ZipReplacesPlayerAndDataFileAndDropsAutorun) {
    WriteBytes(fs::path(work_) / "autorun.inf", "old");
    ASSERT_EQ(Deploy(false, true), 0);
    EXPECT_EQ(FolderFiles(work_), std::vector<std::string>{"Show.zip"});
    const auto listing = testsupport::RunProcess({"unzip", "-Z1", work_ + "Show.zip"});
    EXPECT_EQ(listing.out, "Show.exe\nShow.qrf\n");
}

TEST_F(DeployTest, SplitGivesOneDataFilePerStoredFileAndNoCombinedOne) {
    ASSERT_EQ(Deploy(true, false), 0);
    EXPECT_EQ(FolderFiles(work_),
              (std::vector<std::string>{".datafiles", "Show.exe", "autorun.inf", "clip.mp4.qrf", "deck.pptx.qrf",
                                        "manual.pdf.qrf", "sheet.xlsx.qrf", "start.exe.qrf", "sub/guide.pdf.qrf",
                                        "sub/readme.txt.qrf"}));
    for (const std::string& name : FolderFiles(work_)) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".qrf") != 0) continue;
        TProjectStore db(kDbNameSource);
        db.OpenOrThrow(work_ + name, TDbOpenMode::ReadOnlyShared);
        EXPECT_FALSE(db.Settings().Exists(kStoredFileStampsRow)) << name;
        EXPECT_TRUE(db.Settings().Exists("deployed")) << name;
    }

    // With ZIP as well: the player goes into the ZIP and away; the per-file data files stay.
    ASSERT_EQ(Deploy(true, true), 0);
    const auto files = FolderFiles(work_);
    EXPECT_EQ(std::count(files.begin(), files.end(), "Show.exe"), 0);
    EXPECT_EQ(std::count(files.begin(), files.end(), "Show.zip"), 1);
    EXPECT_EQ(std::count(files.begin(), files.end(), "autorun.inf"), 0);
    EXPECT_EQ(std::count(files.begin(), files.end(), "manual.pdf.qrf"), 1);
    EXPECT_EQ(std::count(files.begin(), files.end(), "sub/guide.pdf.qrf"), 1);
}

// The data files of a split stay from one deploy to the next while their entry and the settings
// are those they were made from, and the file is as the deploy left it; any of these changed,
// the data file is made again, and each one always holds its current entry.
TEST_F(DeployTest, SplitKeepsOnlyTheDataFilesThatStillHold) {
    const auto identities = [this] {
        std::map<std::string, TFileIdentity> found;
        for (const std::string& id : kStoredIds) {
            std::string relative;
            EXPECT_TRUE(StoredNameToPath(id, relative));
            TFileIdentity identity;
            EXPECT_TRUE(GetFileIdentity(work_ + relative + ".qrf", identity)) << id;
            found[id] = identity;
        }
        return found;
    };
    // Every data file opens and holds exactly the project's entry, byte for byte.
    const auto expectEntries = [this] {
        TProjectStore source(kDbNameSource);
        source.OpenOrThrow(project_.ProjectFile(), TDbOpenMode::ReadOnlyShared);
        for (const std::string& id : kStoredIds) {
            std::string relative;
            ASSERT_TRUE(StoredNameToPath(id, relative));
            TProjectStore db;
            db.OpenOrThrow(work_ + relative + ".qrf", TDbOpenMode::ReadOnlyShared);
            EXPECT_EQ(db.Files().Ids(), TStrings{id});
            EXPECT_TRUE(db.Settings().Exists("deployed")) << id;
            std::string stored, expected;
            db.Files().Read(id, [&](const char* data, std::size_t size) { stored.append(data, size); });
            source.Files().Read(id, [&](const char* data, std::size_t size) { expected.append(data, size); });
            EXPECT_TRUE(stored == expected) << id << " differs from the project's entry";
            TQrnConfig settings;
            EXPECT_EQ(settings.LoadFromXml(db.Settings().Text("XML").value_or("")), 0);
            EXPECT_EQ(settings.StartFile, id);
            EXPECT_EQ(settings.Productname, project_.config.Productname);
        }
    };
    const auto changed = [](const auto& before, const auto& after) {
        std::set<std::string> ids;
        for (const auto& [id, identity] : after)
            if (!(before.at(id) == identity)) ids.insert(id);
        return ids;
    };
    const std::set<std::string> all(kStoredIds.begin(), kStoredIds.end());

    ASSERT_EQ(Deploy(true, false), 0);
    expectEntries();
    auto before = identities();
    // Nothing changed: every data file stays.
    ASSERT_EQ(Deploy(true, false), 0);
    auto after = identities();
    EXPECT_EQ(changed(before, after), std::set<std::string>{});
    expectEntries();

    // A changed source: its entry is stored again, and only its data file is made again.
    ASSERT_TRUE(project_.Reopen());
    WriteBytes(project_.Base() / "sub" / "readme.txt", roadtest::TextBytes(4100));
    project_.ReadFolder("start.exe");
    ASSERT_EQ(project_.Save(true), 0);
    before = after;
    ASSERT_EQ(Deploy(true, false), 0);
    after = identities();
    EXPECT_EQ(changed(before, after), std::set<std::string>{"sub\\readme.txt"});
    expectEntries();

    // A data file changed in the work folder (even with its time set back), one removed, one
    // that no longer opens: each is made again.
    before = after;
    {
        const fs::path pdf = fs::path(work_) / "manual.pdf.qrf";
        const auto time = fs::last_write_time(pdf);
        std::string bytes = ReadFileText(pdf);
        bytes[bytes.size() - 100] ^= 1;
        WriteBytes(pdf, bytes);
        fs::last_write_time(pdf, time);
        fs::remove(fs::path(work_) / "clip.mp4.qrf");
        const fs::path deck = fs::path(work_) / "deck.pptx.qrf";
        WriteBytes(deck, std::string(fs::file_size(deck), 'x'));
    }
    ASSERT_EQ(Deploy(true, false), 0);
    after = identities();
    EXPECT_EQ(changed(before, after), (std::set<std::string>{"clip.mp4", "deck.pptx", "manual.pdf"}));
    expectEntries();

    // Other settings: every data file is made again, carrying them.
    ASSERT_TRUE(project_.Reopen());
    project_.config.Productname = "Other Show";
    project_.ReadFolder("start.exe");
    ASSERT_EQ(project_.Save(true), 0);
    before = after;
    ASSERT_EQ(Deploy(true, false), 0);
    after = identities();
    EXPECT_EQ(changed(before, after), all);
    expectEntries();

    // Without the record (a run cut off before it ended), nothing counts as complete.
    fs::remove(fs::path(work_) / kDataFilesRecordName);
    before = after;
    ASSERT_EQ(Deploy(true, false), 0);
    EXPECT_EQ(changed(before, identities()), all);
    expectEntries();
}

TEST_F(DeployTest, FailingStepsGiveTheirCodes) {
    // 11: no player; no data file and no autorun file (an old one is gone).
    WriteBytes(fs::path(work_) / "autorun.inf", "old");
    project_.Ini().PlayerFile->SetString((project_.Dir() / "no player").string());
    EXPECT_EQ(Deploy(false, false), kDeployPlayerCopyFailed);
    EXPECT_TRUE(FolderFiles(work_).empty());
    project_.Ini().PlayerFile->SetString(roadtest::StandInPlayer().string());

    // 12: the project file is missing.
    EXPECT_EQ(DeployFrom((project_.Dir() / "none.qrn").string(), false, false, "x"), kDeployDataFileCopyFailed);
    // 13: the copy is no project database.
    WriteBytes(project_.Dir() / "garbage.qrn", "no database");
    EXPECT_EQ(DeployFrom((project_.Dir() / "garbage.qrn").string(), false, false, "x"), kDeployPrepareFailed);
    EXPECT_FALSE(fs::exists(fs::path(work_) / "autorun.inf"));

    // 15: a stored name that would leave the work folder; the combined data file goes anyway.
    {
        TProjectStore db;
        ASSERT_TRUE(db.Open(project_.ProjectFile(), TDbOpenMode::Exclusive));
        const std::string bytes = "evil";
        db.Files().Replace("..\\evil.pdf", DbSourceFromBytes(bytes.data(), bytes.size()));
        db.Close();
    }
    EXPECT_EQ(Deploy(true, false), kDeploySplitFailed);
    EXPECT_FALSE(fs::exists(fs::path(work_) / "Show.qrf"));
    EXPECT_FALSE(fs::exists(project_.WorkFolder().parent_path() / "evil.pdf.qrf"));
}

TEST(SaveProject, SplitDataFollowsTheStartFileAndTheProjectKind) {
    const struct {
        const char* start;
        bool ownQrf;
        bool video;
        bool split;
    } cases[] = {
        {"deck.PPTX", true, false, true}, {"run.exe", true, false, false}, {"a.pdf", true, true, false},
        {"a.pdf", false, false, false},   {"x.flv", true, false, true},    {"sub\\y.swf", true, false, true},
        {"t.ppt", true, false, true},     {"b.xlsx", true, false, true},   {"", true, false, false},
        {"doc.docx", true, false, false},
    };
    for (const auto& c : cases) {
        TQrnConfig config;
        config.StartFile = c.start;
        config.EveryFileInItsOwnQrf = c.ownQrf;
        config.IsVideoProject = c.video;
        EXPECT_EQ(SaveSplitsData(config), c.split) << c.start << " " << c.ownQrf << c.video;
    }
}

class SaveTest : public ::testing::Test {
protected:
    RoadProject project_;
};

TEST_F(SaveTest, StoreOnlyLeavesTheWorkFolderAloneAndCompactsOnlyWhenItPays) {
    project_.MakeBaseFolder();
    WriteBytes(project_.Base() / "big.bin", roadtest::RandomBytes(600 * 1024, 41));
    ASSERT_TRUE(project_.Create());
    project_.ReadFolder("start.exe");
    ASSERT_EQ(project_.Save(true), 0);
    EXPECT_FALSE(fs::exists(project_.ProjectFolder()));
    EXPECT_FALSE(project_.store.IsOpen()) << "SaveProject leaves the database closed";
    EXPECT_FALSE(project_.Log().Has("Compacting Qrn database..."));
    const auto inode = [this] {
        TFileIdentity identity;
        EXPECT_TRUE(GetFileIdentity(project_.ProjectFile(), identity));
        return identity.Inode;
    };
    const auto pageUse = [this] {
        TProjectStore db(kDbNameSource);
        db.OpenOrThrow(project_.ProjectFile(), TDbOpenMode::ReadOnlyShared);
        return db.Database().PageUse();
    };
    const auto firstInode = inode();

    // Unchanged: no deletes, no compaction.
    ASSERT_TRUE(project_.Reopen());
    ASSERT_EQ(project_.Save(true), 0);
    EXPECT_TRUE(project_.Log().Has("Saving of files required 0 deletes..."));
    EXPECT_FALSE(project_.Log().Has("Compacting Qrn database..."));

    // A small file removed from the base folder: its row goes, and the space it leaves is too
    // little to rewrite the project for: the file stays where it is.
    ASSERT_TRUE(project_.Reopen());
    fs::remove(project_.Base() / "sub" / "readme.txt");
    project_.ReadFolder("start.exe");
    ASSERT_EQ(project_.Save(true), 0);
    EXPECT_TRUE(project_.Log().Has("Deleting file \"sub\\readme.txt\"..."));
    EXPECT_FALSE(project_.Log().Has("Compacting Qrn database..."));
    EXPECT_TRUE(project_.Log().Has("No compacting of the Qrn database: "));
    EXPECT_EQ(inode(), firstInode);
    EXPECT_GT(pageUse().FreePages, 0);

    // Most of the project removed: the free pages are more than a quarter of the file, and the
    // project is compacted into a smaller file without them.
    ASSERT_TRUE(project_.Reopen());
    const auto sizeBefore = fs::file_size(project_.ProjectFile());
    fs::remove(project_.Base() / "big.bin");
    project_.ReadFolder("start.exe");
    ASSERT_EQ(project_.Save(true), 0);
    EXPECT_TRUE(project_.Log().Has("Compacting Qrn database..."));
    EXPECT_TRUE(project_.Log().Has("Qrn database successfully compacted."));
    EXPECT_NE(inode(), firstInode);
    EXPECT_EQ(pageUse().FreePages, 0);
    EXPECT_LT(fs::file_size(project_.ProjectFile()) + 500 * 1024, sizeBefore);
    ASSERT_TRUE(project_.Reopen());
    TStrings ids;
    ASSERT_TRUE(project_.store.Files().ReadIds(ids));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "sub\\readme.txt"), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "big.bin"), 0);
    EXPECT_EQ(project_.files.GetStartFileName(), "start.exe");
}

// A project file that does not give back the settings it was given is a failed save with the
// settings message (31), and nothing is deployed from it.
TEST_F(SaveTest, SettingsThatDoNotReadBackFailTheSaveAndDeployNothing) {
    project_.MakeBaseFolder();
    ASSERT_TRUE(project_.Create());
    project_.ReadFolder("start.exe");
    ASSERT_EQ(project_.Save(true), 0);
    {
        // Stands in for a file that changes under the program: every stored text is garbled.
        TProjectStore db(kDbNameSource);
        db.OpenOrThrow(project_.ProjectFile(), TDbOpenMode::Exclusive);
        db.Database().Exec("CREATE TRIGGER garble AFTER UPDATE OF Setting ON tblSetting WHEN NEW.Setting <> 'garbled' "
                           "BEGIN UPDATE tblSetting SET Setting = 'garbled' WHERE rowid = NEW.rowid; END");
    }
    ASSERT_TRUE(project_.Reopen());
    project_.config.Productname = "Changed";
    EXPECT_EQ(project_.Save(false), kSaveSettingsOrPdfFailed);
    EXPECT_TRUE(project_.Log().Has("differ from the stored ones."));
    EXPECT_FALSE(fs::exists(project_.WorkFolder() / "Show.qrf"));
    EXPECT_FALSE(fs::exists(project_.WorkFolder() / "Show.exe"));
    EXPECT_FALSE(fs::exists(project_.WorkFolder() / "autorun.inf"));
}

TEST_F(SaveTest, PrepareWritesThePdfDocumentsOutWhenAsked) {
    project_.MakeBaseFolder();
    ASSERT_TRUE(project_.Create());
    project_.config.PDFStartFromInstFolder = true;
    project_.config.EveryFileInItsOwnQrf = false;
    project_.ReadFolder("manual.pdf");
    ASSERT_EQ(project_.Save(false), 0);
    const fs::path work = project_.WorkFolder();
    EXPECT_EQ(FolderFiles(work),
              (std::vector<std::string>{".datafile", "Show.exe", "Show.qrf", "autorun.inf", "manual.pdf",
                                        "sub/guide.pdf"}));
    // The stored documents, that is with the project's PDF security.
    EXPECT_NE(ReadFileText(work / "manual.pdf").find("/Encrypt"), std::string::npos);
    EXPECT_TRUE(project_.Log().Has("2 PDF files were saved in deploy-folder"));

    // Store-only never writes them out.
    fs::remove_all(work);
    ASSERT_TRUE(project_.Reopen());
    ASSERT_EQ(project_.Save(true), 0);
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(SaveTest, FailuresOfTheSaveGiveTheirCodes) {
    project_.MakeBaseFolder();
    WriteBytes(project_.Base() / "broken.xlsx", "no package");
    ASSERT_TRUE(project_.Create());
    project_.ReadFolder("start.exe");
    // 1: a file that cannot be stored.
    EXPECT_EQ(project_.Save(false), kSaveStoreFilesFailed);
    EXPECT_TRUE(project_.Log().Has("SaveIntoTable failed!"));
    EXPECT_FALSE(fs::exists(project_.WorkFolder()));

    // 31: the settings cannot be stored (no database open); nothing else happens.
    EXPECT_EQ(project_.Save(false), kSaveSettingsOrPdfFailed);
    EXPECT_TRUE(project_.Log().Has("Settings could not be stored."));

    // 4: the thread cannot open the project file.
    thrdSaveProject thread;
    thread.ProjectFile = (project_.Dir() / "missing.qrn").string();
    thread.Files = &project_.files;
    thread.VideoFiles = &project_.videoFiles;
    thread.Config = &project_.config;
    EXPECT_EQ(thread.RunAndWait(), kSaveOpenDatabaseFailed);
    EXPECT_FALSE(thread.Busy);
}

// No thread can be had: save, publish and open each give their failure code, never 0, and the
// lists of an open that could not read them never delete a stored row.
TEST_F(SaveTest, AThreadThatCannotStartFailsSavePublishAndOpen) {
    project_.MakeBaseFolder();
    ASSERT_TRUE(project_.Create());
    project_.ReadFolder("start.exe");
    ASSERT_EQ(project_.Save(false), 0);
    ASSERT_TRUE(project_.Reopen());

    SetWorkerThreadLauncher([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    });
    struct TRestore {
        ~TRestore() { SetWorkerThreadLauncher({}); }
    } restore;

    fs::remove_all(project_.WorkFolder());
    EXPECT_EQ(project_.Save(false), kSaveUnexpectedError);
    EXPECT_TRUE(project_.Log().Has("Error on preparing deployment."));
    EXPECT_NE(project_.lastSave.Cause.find("the save thread could not be started"), std::string::npos)
        << project_.lastSave.Cause;
    EXPECT_FALSE(fs::exists(project_.WorkFolder()));

    EXPECT_EQ(project_.Publish(kPublishKindCD), kPublishUnexpectedError);
    EXPECT_TRUE(project_.Log().Has("Copy deploy files failed"));
    EXPECT_FALSE(fs::exists(project_.PublishFolder(kPublishKindCD)));

    EXPECT_FALSE(project_.Reopen());
    EXPECT_TRUE(project_.Log().Has("thread to open project failed"));
    EXPECT_FALSE(project_.store.IsOpen()) << "a failed open leaves nothing open";
    EXPECT_FALSE(project_.files.Loaded);

    // A save of those lists stores nothing and deletes no row.
    SetWorkerThreadLauncher({});
    ASSERT_TRUE(project_.store.Open(project_.ProjectFile(), TDbOpenMode::Exclusive));
    project_.files.Clear();
    TQrnSaveInputs inputs;
    inputs.Settings = StoreSettingsFrom(project_.config);
    const TQrnSaveResult saved = SaveFilesIntoTable(project_.files, project_.store, inputs);
    EXPECT_FALSE(saved.Saved);
    EXPECT_EQ(saved.DeleteCount, 0);
    TStrings ids;
    ASSERT_TRUE(project_.store.Files().ReadIds(ids));
    EXPECT_EQ(ids, TStrings(kStoredIds.begin(), kStoredIds.end()));
    project_.store.Close();

    // Read again, the lists stand for the project and the save runs as usual.
    ASSERT_TRUE(project_.Reopen());
    EXPECT_TRUE(project_.files.Loaded);
    EXPECT_EQ(project_.files.Count(), static_cast<int>(kStoredIds.size()));
    EXPECT_EQ(project_.Save(false), 0);
}

// A video project whose video list cannot be stored: a trigger in the project file refuses the
// row "videoFiles".
class VideoSaveTest : public ::testing::Test {
protected:
    RoadProject project_;

    void SetUp() override {
        WriteBytes(project_.Base() / "clip.mp4", roadtest::Mp4Bytes("first"));
        WriteBytes(project_.Base() / "more" / "intro.mp4", roadtest::Mp4Bytes("second"));
        ASSERT_TRUE(project_.Create(true));
        project_.ReadFolder("clip.mp4");
    }

    void RefuseVideoList() {
        project_.store.Database().Exec(
            "CREATE TRIGGER refuse_video_insert BEFORE INSERT ON tblSetting WHEN NEW.SettingName = 'videoFiles' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        project_.store.Database().Exec(
            "CREATE TRIGGER refuse_video_update BEFORE UPDATE ON tblSetting WHEN NEW.SettingName = 'videoFiles' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
};

TEST_F(VideoSaveTest, VideosAreEncryptedIntoTheWorkFolder) {
    ASSERT_EQ(project_.Save(false), 0);
    EXPECT_EQ(FolderFiles(project_.WorkFolder()),
              (std::vector<std::string>{".datafile", "Show.exe", "Show.qrf", "autorun.inf", "clip.mp4.moskvideo",
                                        "more/intro.mp4.moskvideo"}));
    EXPECT_TRUE(project_.Log().Has("==> video project -> no own Qrf"));

    // A listed video that is gone: 77.
    ASSERT_TRUE(project_.Reopen());
    EXPECT_EQ(project_.videoFiles.Count(), 2);
    fs::remove(project_.Base() / "more" / "intro.mp4");
    EXPECT_EQ(project_.Save(false), kSaveVideoFailed);
    EXPECT_TRUE(project_.Log().Has("Encryption of video files failed!"));
}

TEST_F(VideoSaveTest, AVideoListThatCannotBeStoredKeeps77) {
    RefuseVideoList();
    EXPECT_EQ(project_.Save(true), kSaveVideoFailed);

    // With a deploy that succeeds the failure is not forgotten (SaveProject itself; the save
    // step of the job then removes the work folder of a failed save).
    ASSERT_TRUE(project_.Reopen());
    TSaveProjectRequest request;
    request.WorkFolder = project_.WorkFolder().string() + "/";
    request.PublicationName = "Show";
    request.ProjectFile = project_.ProjectFile();
    EXPECT_EQ(SaveProject(request, project_.config, project_.store, project_.files,
                          project_.videoFiles),
              kSaveVideoFailed);
    EXPECT_TRUE(fs::exists(project_.WorkFolder() / "Show.qrf"));

    // A deploy step that fails reports its own code.
    ASSERT_TRUE(project_.Reopen());
    project_.Ini().PlayerFile->SetString((project_.Dir() / "no player").string());
    EXPECT_EQ(project_.Save(false), kDeployPlayerCopyFailed);
}

}  // namespace

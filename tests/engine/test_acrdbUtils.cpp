// The project database operations: create, the open of generator and reader with its refusals,
// the settings row, the deployed marker and the preparation for deployment, the stored file
// list, and the rules of the named rows for missing rows and empty contents, with their log lines.

#include "engine/ProjectPassword.h"
#include "engine/acrdbUtils.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "engine/clQrnConfig.h"

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// SetUp hands this to the password source, so the project file of each test is encrypted with it.
// Tests that need a mismatch swap the source afterwards, not the file.
const std::string kPassword = "database password of the tests";

using LogCapture = testsupport::TLogCapture;

// The prefixes carry the blanks around the level, so a search for prefix plus message also proves
// the level the line was logged with. A plain information line has only the dash.
const std::string kError = " [*****Error] ";
const std::string kWarn = " [>>>WARN] ";
const std::string kDebug = " [Debug] ";
const std::string kInfo = " - ";

// The rows of one extension (every row for ""), the written paths listed or not.
TExtractOptions Rows(const std::string& extension, bool addToList) {
    // Only these two fields are set. The others keep the defaults of TExtractOptions, so the rows
    // go to real files and not through the virtual branch.
    TExtractOptions options;
    options.Extension = extension;
    options.AddToList = addToList;
    return options;
}

// Every row through the virtual-file branch, with COM registration and the start file renamed.
TExtractOptions VirtualRows(const std::string& startFile) {
    TExtractOptions options;
    options.AddToList = true;
    options.VirtualFiles = true;
    options.RegisterCom = true;
    options.StartFile = startFile;
    options.RenameStart = true;
    return options;
}

// Only the two signature bytes are real and the rest is filler, which is enough for a write as a
// bitmap to be accepted. The size must be at least 2, because both bytes are set without a check.
// Different sizes give values that compare unequal, such as Bitmap(50) and Bitmap().
TPictureBytes Bitmap(std::size_t size = 200) {
    TPictureBytes b(size, 0x5a);
    b[0] = 'B';
    b[1] = 'M';
    return b;
}

// The six leading bytes are an icon header in little-endian words: reserved 0, type 1, one image.
// The size must be at least 6. No usable image follows, so the tests can rely only on the header
// being looked at.
TPictureBytes Icon(std::size_t size = 100) {
    TPictureBytes b(size, 0x33);
    b[0] = 0, b[1] = 0, b[2] = 1, b[3] = 0, b[4] = 1, b[5] = 0;
    return b;
}

// `size` bytes made on the fly, never held in memory whole.
TDbSource PatternSourceForTests(std::int64_t size) {
    // The position lives in a shared pointer because copying a std::function copies its captures.
    // All copies of the source therefore go on from the same place, and the source can be read
    // through only once.
    auto done = std::make_shared<std::int64_t>(0);
    TDbSource src;
    src.size = size;
    src.read = [done, size](char* buf, std::size_t want) {
        // The last block is cut to what remains, and once `size` bytes are delivered each further
        // call returns 0.
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(want, size - *done));
        // Each byte depends on its absolute offset, so the content is the same whatever block size
        // the reader asks for. Offset 300 gives 2100, which is stored as 52 after the cut to one
        // byte.
        for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<char>((*done + static_cast<std::int64_t>(i)) * 7);
        *done += static_cast<std::int64_t>(n);
        return n;
    };
    return src;
}

using testsupport::ForkChild;
using testsupport::WaitChild;

// Gives each test its own folder with a freshly created, encrypted and still blank project file.
// The store starts closed, so a test chooses itself how to open the file and which refusals it
// wants to see.
class AcrdbTest : public ::testing::Test {
protected:
    // Declared first because `file` is built from it. It is also destroyed last, after the store
    // and the log capture have let go of what they hold in the folder.
    TempDir dir{"acrdb"};
    LogCapture log;
    std::string file = (dir / "project.qrn").string();
    // Without an argument the store uses the name kDbNameProject. A name belongs to one open
    // database at a time, so tests that need a second store give it kDbNameSource.
    TProjectStore store;
    TQrnConfig config;

    void SetUp() override {
        // The source has to be in place before the file is created, because creation without a
        // password fails. A failed assertion in SetUp keeps the test body from running at all.
        SetProjectDatabasePasswordSource([] { return kPassword; });
        ASSERT_TRUE(CreateProjectDatabase(file));
    }
    void TearDown() override {
        // The store is closed before the password source goes, which also frees the database name
        // for the next test. Closing a store that was not open succeeds, so no check is needed
        // here.
        store.Close();
        SetProjectDatabasePasswordSource(nullptr);
    }

    // A project with settings stored, closed again.
    void StoreSettings(const std::string& projectName) {
        // AllowEmpty is needed because a new project has no settings row yet. A failing ASSERT
        // leaves only this helper and not the calling test, which then goes on and fails at its
        // own open.
        ASSERT_TRUE(store.OpenProject(file, config, TDbOpenMode::Exclusive, {.AllowEmpty = true}));
        // The defaults are set after the open, since the open itself loads the stored settings
        // into config and would overwrite anything prepared earlier.
        config.SetDefaults();
        config.Projectname = projectName;
        // A recognisable value, so the round-trip test can search the whole log for it.
        config.PDFOwnerPassword = "owner-secret";
        ASSERT_TRUE(store.Settings().Save(config));
        ASSERT_TRUE(store.Close());
    }

    // AllowDeployed stays off here, which is what makes this open refuse a file that carries the
    // deployed marker, even when empty settings are allowed.
    bool OpenAsGenerator(bool allowEmpty = false) {
        return store.OpenProject(file, config, TDbOpenMode::Exclusive, {.AllowEmpty = allowEmpty});
    }
};

}  // namespace

TEST_F(AcrdbTest, CreateMakesAnEncryptedBlankFileAndNeverReplacesOrLeavesOne) {
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_FALSE(TDbDatabase::IsNameInUse(kDbNameProject)) << "the new file is closed again";

    // The whole content is compared after the refused second creation, because a mere check for
    // existence would miss a file that was truncated or rewritten.
    const std::string before = testsupport::ReadFileText(file);
    EXPECT_FALSE(CreateProjectDatabase(file));
    EXPECT_TRUE(log.Has(kError + "Error creating blank DRELLQRN database \"" + file + "\" Error: "));
    EXPECT_EQ(testsupport::ReadFileText(file), before);

    // Without a password there is no database at all, never an unencrypted one.
    SetProjectDatabasePasswordSource([] { return std::string(); });
    // A name not used before, so the refusal can only come from the empty password and not from an
    // existing file.
    const std::string other = (dir / "other.qrn").string();
    EXPECT_FALSE(CreateProjectDatabase(other));
    EXPECT_FALSE(fs::exists(other));
    // The project from SetUp exists and is valid, and empty settings are allowed, so the missing
    // password is the one reason left for this open to fail.
    EXPECT_FALSE(OpenAsGenerator(true));
    EXPECT_FALSE(store.IsOpen());
}

TEST_F(AcrdbTest, GeneratorOpenOfANewProjectCreatesTheEmptySettingsRow) {
    // LogSettings is what brings the settings text into the log that is checked below. AllowEmpty
    // turns the missing row into a new empty one instead of an error.
    ASSERT_TRUE(store.OpenProject(file, config, TDbOpenMode::Exclusive, {.LogSettings = true, .AllowEmpty = true}));
    ASSERT_TRUE(store.IsOpen());
    EXPECT_TRUE(TDbDatabase::IsNameInUse(kDbNameProject));
    EXPECT_EQ(store.Mode(), TDbOpenMode::Exclusive);
    EXPECT_EQ(store.Settings().Text("XML"), "");
    const std::string text = log.Text();
    EXPECT_NE(text.find(kDebug + "open \"" + file + "\" exclusively"), std::string::npos);
    EXPECT_NE(text.find(kDebug + "Creating Setting entry..."), std::string::npos);
    EXPECT_NE(text.find("QrnConfig:"), std::string::npos) << "the settings were logged";
    EXPECT_EQ(store.Files().Count(), 0);

    // The empty row now exists: a second load does not create another one.
    log.Clear();
    EXPECT_TRUE(store.Settings().Load(config, false, true));
    EXPECT_FALSE(log.Has("Creating Setting entry..."));
}

TEST_F(AcrdbTest, OpenRefusalsLeaveNothingOpen) {
    // `prepare` runs on a freshly created project just before the open under test. Each entry of
    // logLines must occur somewhere in the captured text; their order is not checked.
    struct Case {
        std::string name;
        std::function<void()> prepare;
        bool allowEmpty;
        bool allowDeployed;
        TDbOpenMode mode;
        std::vector<std::string> logLines;
    };
    const std::string missing = (dir / "missing.qrn").string();
    // In the read-only case empty settings are allowed, so the open gets as far as creating the
    // row. The write then fails on the read-only file, which is why both the debug line and the
    // read error are expected. The truncated file is held only to the general refusal line.
    const Case cases[] = {
        {"empty settings not allowed", [] {}, false, false, TDbOpenMode::Exclusive,
         {kError + "No XML at opening the project!", kError + "Config can not be read from Database " + file + "."}},
        {"no settings row, read-only", [] {}, true, true, TDbOpenMode::ReadOnlyShared,
         {kDebug + "Creating Setting entry...", kError + "Error reading XML from table! Error: ",
          kError + "Config can not be read from Database " + file + "."}},
        {"damaged settings",
         [&] {
             // The row has to exist before it can be spoiled, so the project is first opened
             // normally with empty settings allowed.
             ASSERT_TRUE(OpenAsGenerator(true));
             // Two elements are opened and not closed, so the text is not empty but cannot be
             // parsed. The case allows empty settings and still expects a refusal: damaged
             // settings do not count as empty ones.
             store.Settings().SetText("XML", "<DRELLQRN><Default>");
             store.Close();
         },
         true, true, TDbOpenMode::Exclusive, {kError + "Error 3 reading Config."}},
        {"wrong password", [] { SetProjectDatabasePasswordSource([] { return std::string("another one"); }); }, true,
         true, TDbOpenMode::Exclusive,
         {kError + "Error opening database and table Error: ", "file is encrypted or is not a database",
          kError + "Database " + file + " can not be opened."}},
        {"truncated file", [&] { fs::resize_file(file, 2000); }, true, true, TDbOpenMode::ReadOnlyShared,
         {kError + "Database " + file + " can not be opened."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old file must go first, since creation refuses an existing one. The password is then
        // set back before the creation, because the wrong-password case leaves another source
        // behind.
        fs::remove(file);
        SetProjectDatabasePasswordSource([] { return kPassword; });
        ASSERT_TRUE(CreateProjectDatabase(file));
        c.prepare();
        // Cleared after `prepare`, so lines from its own successful open cannot satisfy the
        // expectations of the refused one.
        log.Clear();
        EXPECT_FALSE(store.OpenProject(file, config, c.mode,
                                         {.AllowEmpty = c.allowEmpty, .AllowDeployed = c.allowDeployed}));
        EXPECT_FALSE(store.IsOpen());
        EXPECT_FALSE(store.IsOpen());
        // A refused open must give the name back. Otherwise the creation in the next round would
        // fail with the name still busy.
        EXPECT_FALSE(TDbDatabase::IsNameInUse(kDbNameProject));
        const std::string text = log.Text();
        for (const std::string& line : c.logLines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }

    // A path without a file: nothing is created.
    log.Clear();
    // The password is the right one again and both permissions are given, so only the absent file
    // can cause this refusal.
    EXPECT_FALSE(store.OpenProject(missing, config, TDbOpenMode::Exclusive,
                                     {.AllowEmpty = true, .AllowDeployed = true}));
    EXPECT_TRUE(log.Has(kError + "Databasefile " + missing + " can not be found."));
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(AcrdbTest, DataFilesAreRefusedByTheGeneratorAndOpenedByTheReader) {
    // The reader's open below does not allow empty settings, so real settings must be stored
    // before the file is marked.
    StoreSettings("Deployed");
    ASSERT_TRUE(PrepareDatabaseForDeployment(file, false));
    EXPECT_TRUE(log.Has(kDebug + "No compacting of database."));

    log.Clear();
    // Empty settings are allowed here, which leaves the deployed marker as the only ground for the
    // refusal.
    EXPECT_FALSE(OpenAsGenerator(true));
    EXPECT_TRUE(log.Has(kError + "Can not open a Qrf database."));
    EXPECT_FALSE(store.IsOpen());

    // The reader: read-only, deployed files allowed, empty settings not allowed.
    ASSERT_TRUE(
        store.OpenProject(file, config, TDbOpenMode::ReadOnlyShared, {.AllowDeployed = true}));
    EXPECT_EQ(config.Projectname, "Deployed");
    EXPECT_TRUE(store.Settings().IsDeployed());
    EXPECT_TRUE(store.IsReadOnly());
}

TEST_F(AcrdbTest, ModesMapToTheEngineOpensAndAHeldFileFailsFromAnotherProcess) {
    StoreSettings("Modes");
    // Each mode opens without AllowEmpty because settings were stored, and the close at the end of
    // a round lets the next mode start without a lock left over.
    for (TDbOpenMode mode : {TDbOpenMode::ReadOnlyShared, TDbOpenMode::ReadWriteShared, TDbOpenMode::Exclusive}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ASSERT_TRUE(store.OpenProject(file, config, mode));
        EXPECT_EQ(store.Mode(), mode);
        ASSERT_TRUE(store.Close());
    }

    // Another process holds the project: the generator's open fails at once.
    int ready[2], release[2];
    // Two pipes keep the processes in step. On `ready` the child reports with one byte that it
    // holds the file; on `release` the parent sends nothing and only closes its end, which the
    // child sees as end of file.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = ForkChild([&] {
        SetLog(nullptr);  // the parent's log file is the parent's
        // The child must give up its copy of the release pipe's writing end. While that copy is
        // open, its own read further down would not see the end of file and would wait forever.
        close(ready[0]);
        close(release[1]);
        TProjectStore db;
        TQrnConfig cfg;
        // Each return value names the step that failed, and WaitChild below compares the exit code
        // with 0.
        if (!db.OpenProject(file, cfg, TDbOpenMode::Exclusive)) return 1;
        char c = 'R';
        if (write(ready[1], &c, 1) != 1) return 2;
        if (read(release[0], &c, 1) < 0) return 3;  // until the parent closes its end
        return 0;
    });
    // With the parent's writing end closed, a child that dies before reporting makes the read
    // below return 0. The assertion then fails instead of blocking.
    close(ready[1]);
    close(release[0]);
    char c = 0;
    // Blocks until the child has the project open, so the opens that follow meet a held lock and
    // do not race the child.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    log.Clear();
    EXPECT_FALSE(OpenAsGenerator());
    EXPECT_TRUE(log.Has("database is locked"));
    EXPECT_TRUE(log.Has(kError + "Database " + file + " can not be opened."));
    EXPECT_FALSE(
        store.OpenProject(file, config, TDbOpenMode::ReadOnlyShared, {.AllowDeployed = true}))
        << "nor the reader";
    close(release[1]);
    close(ready[0]);
    // The child is waited for before the last open, because its lock is certain to be gone only
    // when it has ended.
    EXPECT_EQ(WaitChild(child), 0);
    EXPECT_TRUE(OpenAsGenerator());
}

TEST_F(AcrdbTest, SettingsRoundTripWithTheSecretsMaskedInTheLog) {
    StoreSettings("RoundTrip");
    const std::string text = log.Text();
    EXPECT_NE(text.find(kDebug + "SaveSettingsIntoTable..."), std::string::npos);
    EXPECT_NE(text.find(kDebug + "Settings to save: "), std::string::npos);
    EXPECT_NE(text.find(kDebug + "Settings successfully saved!"), std::string::npos);
    EXPECT_EQ(text.find("owner-secret"), std::string::npos) << "no password reaches the log";

    // A separate config object, so the values checked can only have come from the file and not
    // from the one that was saved.
    TQrnConfig loaded;
    ASSERT_TRUE(store.OpenProject(file, loaded, TDbOpenMode::Exclusive));
    EXPECT_EQ(loaded.Projectname, "RoundTrip");
    EXPECT_EQ(loaded.PDFOwnerPassword, "owner-secret");

    // Saving again edits the row, and only the store it is given is written.
    loaded.Projectname = "Second";
    ASSERT_TRUE(store.Settings().Save(loaded));
    EXPECT_EQ(store.Settings().Text("XML")->find("<Projectname>Second</Projectname>") != std::string::npos, true);
    // The second store gets its own name because the project name is taken while `store` is open.
    // Creating the file through CreateFile needs no open project either.
    TProjectStore::CreateFile((dir / "other.qrn").string(), kDbNameSource);
    TProjectStore other(kDbNameSource);
    other.OpenOrThrow((dir / "other.qrn").string(), TDbOpenMode::Exclusive);
    loaded.Projectname = "Third";
    ASSERT_TRUE(other.Settings().Save(loaded));
    // Both stores are read after the last save. Second in one and Third in the other shows that
    // each save went to its own file.
    EXPECT_NE(other.Settings().Text("XML")->find("<Projectname>Third</Projectname>"), std::string::npos);
    EXPECT_NE(store.Settings().Text("XML")->find("<Projectname>Second</Projectname>"), std::string::npos);
}

TEST_F(AcrdbTest, PreparingForDeploymentMarksAndCompactsTheFile) {
    StoreSettings("Deploy");
    ASSERT_TRUE(OpenAsGenerator());
    EXPECT_FALSE(store.Settings().IsDeployed());
    // Inserting and deleting three megabytes leaves free pages in the file, which SQLite keeps by
    // default. Without them the compaction would have nothing noticeable to give back.
    store.Files().Insert("big.bin", PatternSourceForTests(3 * 1024 * 1024));
    store.Files().Delete("big.bin");
    store.Close();
    // Taken after the close, when the size on disk is final.
    const auto before = fs::file_size(file);

    // Not while the file is open elsewhere.
    TProjectStore holder(kDbNameSource);
    // The holder uses another database name, so the preparation fails because of the open file and
    // not because the project name is busy.
    holder.OpenOrThrow(file, TDbOpenMode::ReadOnlyShared);
    log.Clear();
    EXPECT_FALSE(PrepareDatabaseForDeployment(file, true));
    EXPECT_TRUE(log.Has(kError + "Error preparing DRELLQRN database \"" + file + "\" for deployment Error: "));
    holder.Close();

    log.Clear();
    ASSERT_TRUE(PrepareDatabaseForDeployment(file, true));
    EXPECT_TRUE(log.Has(kDebug + "Compacting database..."));
    EXPECT_TRUE(log.Has(kInfo + "Database successfully compacted."));
    // With about 3 MiB before, the limit is about 768 KiB. The settings row and the marker fit
    // well below that, so only a file that kept its free pages goes over it.
    EXPECT_LT(fs::file_size(file), before / 4);
    ASSERT_TRUE(PrepareDatabaseForDeployment(file, false));  // a second marker row, as documented

    ASSERT_TRUE(store.OpenProject(file, config, TDbOpenMode::Exclusive, {.AllowDeployed = true}));
    EXPECT_TRUE(store.Settings().IsDeployed());
    // Delete takes away one row of that name. Both successful preparations added one, so the file
    // still counts as deployed afterwards.
    EXPECT_TRUE(store.Settings().Delete("deployed"));
    EXPECT_TRUE(store.Settings().IsDeployed()) << "two rows were added";
    EXPECT_EQ(config.Projectname, "Deploy");
}

TEST_F(AcrdbTest, RoutinesWithoutAnOpenDatabaseFailAndLog) {
    // SetUp only created the file, so the store is closed for the whole of this test.
    TStrings list{"stale"};
    EXPECT_FALSE(store.Files().ReadIds(list));
    EXPECT_FALSE(store.Settings().IsDeployed());
    EXPECT_FALSE(store.Settings().Load(config, false, true));
    // The exception to the pattern: marking throws the engine error to its caller, while the
    // routines around it catch it, log it and return false.
    EXPECT_THROW(store.Settings().MarkDeployed(), EDBEngineError);
    EXPECT_FALSE(store.Settings().Save(config));
    // A recognisable picture goes in, to show that a failed read leaves the caller's bytes as they
    // were.
    TPictureBytes picture = Bitmap();
    EXPECT_FALSE(store.Image("SplashImage").Read(picture, TPictureForm::Bitmap));
    EXPECT_EQ(picture, Bitmap());
    const std::string text = log.Text();
    for (const char* line : {"Error reading all files from DRELLQRN. Error: ", "Error reading Deployed marker from table. Error: ",
                             "Error reading XML from table! Error: ", "Error saving settings into database. Error: ",
                             "Error reading image from database. Error: "})
        EXPECT_NE(text.find(kError + line), std::string::npos) << line;
    EXPECT_NE(text.find("No database is open under the name \"drellqrndb\""), std::string::npos);

    EXPECT_TRUE(store.Close()) << "closing nothing is fine";
}

TEST_F(AcrdbTest, StoredFileIdsComeInIdOrderAndOpeningAgainClosesTheOldFile) {
    ASSERT_TRUE(OpenAsGenerator(true));
    // Inserted out of order on purpose, so an ordered list cannot be the order of insertion. The
    // content is the first three bytes of each id, which every one of them has.
    for (const char* id : {"z.pdf", "docs\\b.pdf", "a.pdf"}) store.Files().Insert(id, DbSourceFromBytes(id, 3));
    // The old entry must vanish: the routine replaces the list and does not append to it.
    TStrings list{"stale"};
    ASSERT_TRUE(store.Files().ReadIds(list));
    EXPECT_EQ(list, (TStrings{"a.pdf", "docs\\b.pdf", "z.pdf"}));

    // The same store opened again on another file: the old file is closed first.
    const std::string second = (dir / "second.qrn").string();
    ASSERT_TRUE(CreateProjectDatabase(second) == false) << "the name is busy while the project is open";
    TProjectStore::CreateFile(second, kDbNameSource);
    // This is the plain open without the project's settings checks, because the second file has no
    // settings row. The list read afterwards must be empty although it held three ids before.
    ASSERT_TRUE(store.Open(second, TDbOpenMode::Exclusive));
    EXPECT_EQ(store.Path(), second);
    ASSERT_TRUE(store.Files().ReadIds(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(AcrdbTest, NamedRowRoutinesFollowTheMissingRowAndEmptyContentRules) {
    ASSERT_TRUE(OpenAsGenerator(true));
    // A handle on the same open store, so it sees at once what the Image and Settings calls below
    // write. It serves to look at the rows independently of the routine under test.
    TProjectSettings db = store.Settings();
    const std::string src = (dir / "src.bin").string();
    const std::string out = (dir / "out.bin").string();
    testsupport::WriteFileText(src, std::string(300000, 'f'));

    // Pictures: an empty picture means no row.
    EXPECT_TRUE(store.Image("SplashImage").Write({}, TPictureForm::Bitmap));
    EXPECT_FALSE(db.Exists("SplashImage"));
    EXPECT_TRUE(store.Image("SplashImage").Write(Bitmap(), TPictureForm::Bitmap));
    EXPECT_TRUE(store.Image("IconImage").Write(Icon(), TPictureForm::Icon));
    EXPECT_EQ(db.BlobSize("SplashImage"), 200);
    EXPECT_TRUE(store.Image("SplashImage").Write({}, TPictureForm::Bitmap));
    EXPECT_FALSE(db.Exists("SplashImage"));
    // A bitmap offered as an icon is refused before the row is touched. Returning false alone
    // would not show that, so the size of the old icon is checked next.
    EXPECT_FALSE(store.Image("IconImage").Write(Bitmap(), TPictureForm::Icon)) << "not an icon";
    EXPECT_EQ(db.BlobSize("IconImage"), 100) << "the stored icon stays";

    // Fifty bytes, to be told apart from the 200 stored earlier: the picture must come back
    // exactly as it went in when the row is missing.
    TPictureBytes picture = Bitmap(50);
    log.Clear();
    EXPECT_TRUE(store.Image("SplashImage").Read(picture, TPictureForm::Bitmap)) << "a missing row is no failure";
    EXPECT_EQ(picture, Bitmap(50));
    EXPECT_TRUE(store.Image("IconImage").Read(picture, TPictureForm::Icon));
    EXPECT_EQ(picture, Icon());
    // The stored bytes are an icon but are asked for as a bitmap. The read reports success and
    // logs the failed load, so a caller cannot tell this case from the return value.
    EXPECT_TRUE(store.Image("IconImage").Read(picture, TPictureForm::Bitmap)) << "a picture that does not load still succeeds";
    EXPECT_EQ(picture, Icon());
    std::string text = log.Text();
    for (const std::string& line : {kDebug + "ReadImageFromTable...", kDebug + "creating TACRBlobStream...",
                                    kDebug + "TACRBlobStream created.", kDebug + "Image successfully read",
                                    kError + "loading image failed in ReadImageFromTable Bitmap image is not valid"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Saving to a file is stricter than Read above: for the same missing row it returns false,
    // logs an error and creates no file.
    EXPECT_FALSE(store.Image("SplashImage").SaveToFile(out));
    EXPECT_TRUE(log.Has(kError + "No SettingName found."));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(store.Image("IconImage").SaveToFile(out));
    const TPictureBytes icon = Icon();
    EXPECT_EQ(testsupport::ReadFileText(out), std::string(icon.begin(), icon.end()));

    // Files: a missing file changes nothing, no path deletes the row.
    log.Clear();
    // The path is given but no such file exists, which counts as nothing to store and not as a
    // failure. The same call is repeated below with the row present, where it must not delete it.
    EXPECT_TRUE(store.Settings().SaveFile((dir / "nofile").string(), "f"));
    EXPECT_TRUE(log.Has(kDebug + "No file to store in database."));
    EXPECT_FALSE(db.Exists("f"));
    EXPECT_TRUE(store.Settings().SaveFile(src, "f"));
    EXPECT_TRUE(log.Has(kDebug + "File successfully saved!"));
    EXPECT_TRUE(store.Settings().SaveFile((dir / "nofile").string(), "f"));
    EXPECT_EQ(db.BlobSize("f"), 300000) << "the row stays as it was";
    // The target already has content, so the read has to replace it and not write after it.
    testsupport::WriteFileText(out, "an older and longer content of the target file");
    EXPECT_TRUE(store.Settings().ReadFile(out, "f"));
    EXPECT_EQ(testsupport::ReadFileText(out), std::string(300000, 'f'));
    // Only an empty path deletes the row, in contrast to a path whose file is missing.
    EXPECT_TRUE(store.Settings().SaveFile("", "f"));
    EXPECT_FALSE(db.Exists("f"));
    log.Clear();
    // Removed first, so the check below proves that the failed read creates nothing.
    fs::remove(out);
    EXPECT_FALSE(store.Settings().ReadFile(out, "f"));
    EXPECT_TRUE(log.Has(kWarn + "ID f can not be found in database."));
    EXPECT_FALSE(fs::exists(out)) << "no file for a missing row";

    // Streams: the whole stream whatever its position; no stream deletes the row.
    std::istringstream in("videolist-xml");
    // Reading from here would give no bytes at all. The full text can only arrive if SaveStream
    // goes back to the start itself.
    in.seekg(0, std::ios::end);
    EXPECT_TRUE(store.Settings().SaveStream(&in, "videoFiles"));
    // The flag puts the write position behind the prefix. Without it the stream would start
    // writing at 0 and overwrite the prefix.
    std::ostringstream got("prefix:", std::ios::ate);
    EXPECT_TRUE(store.Settings().ReadStream(got, "videoFiles"));
    EXPECT_EQ(got.str(), "prefix:videolist-xml") << "appended at the stream's position";
    std::istringstream empty("");
    EXPECT_TRUE(store.Settings().SaveStream(&empty, "videoFiles"));
    EXPECT_TRUE(db.Exists("videoFiles")) << "an empty stream is an empty content, not no row";
    log.Clear();
    EXPECT_TRUE(store.Settings().SaveStream(nullptr, "videoFiles"));
    EXPECT_TRUE(log.Has(kDebug + "No stream to store in database."));
    EXPECT_FALSE(db.Exists("videoFiles"));
    EXPECT_TRUE(store.Settings().SaveStream(nullptr, "videoFiles")) << "nothing to delete is fine";
    std::ostringstream none;
    EXPECT_FALSE(store.Settings().ReadStream(none, "videoFiles"));
    EXPECT_TRUE(log.Has(kWarn + "ID videoFiles can not be found in database."));
    EXPECT_EQ(none.str(), "");

    // Names match exactly.
    EXPECT_TRUE(store.Image("iconimage").Read(picture, TPictureForm::Icon));
    EXPECT_FALSE(store.Image("iconimage").SaveToFile(out));
}

TEST_F(AcrdbTest, SaveRoutinesOnAReadOnlyOpenFailWithTheirLogLines) {
    StoreSettings("ReadOnly");
    ASSERT_TRUE(
        store.OpenProject(file, config, TDbOpenMode::ReadOnlyShared, {.AllowDeployed = true}));
    std::istringstream in("x");
    EXPECT_FALSE(store.Image("SplashImage").Write(Bitmap(), TPictureForm::Bitmap));
    // The project file serves as the source simply because it exists. With a missing one the
    // routine would return true without writing, and the read-only failure would not show.
    EXPECT_FALSE(store.Settings().SaveFile(file, "f"));
    EXPECT_FALSE(store.Settings().SaveStream(&in, "videoFiles"));
    EXPECT_FALSE(store.Settings().Save(config));
    const std::string text = log.Text();
    for (const char* line : {"Error saving image into database. Error: ", "Error saving file into database. Error: ",
                             "Error saving stream into database. Error: ", "Error saving settings into database. Error: "})
        EXPECT_NE(text.find(kError + line), std::string::npos) << line;
}

TEST_F(AcrdbTest, TheBuiltInPasswordOpensWhatItCreated) {
    SetProjectDatabasePasswordSource(nullptr);  // the hidden string of the build
    EXPECT_FALSE(ProjectDatabasePassword().empty());
    const std::string builtIn = (dir / "builtin.qrn").string();
    // Creation and the open that follows both ask the password source, so the two only agree if
    // the built-in password is the same on each call.
    ASSERT_TRUE(CreateProjectDatabase(builtIn));
    ASSERT_TRUE(store.OpenProject(builtIn, config, TDbOpenMode::Exclusive, {.AllowEmpty = true}));
    store.Close();
    // The file from SetUp was encrypted with the test password while that source was set, so the
    // built-in one cannot open it.
    EXPECT_FALSE(store.OpenProject(file, config, TDbOpenMode::Exclusive, {.AllowEmpty = true}))
        << "the test password is not the built-in one";
}

// A data file whose stored names were crafted: rows that would leave the target folder are
// refused, everything else is extracted by the documented rules.
TEST_F(AcrdbTest, ExtractionFollowsTheSkipRulesAndNeverLeavesTheTargetFolder) {
    ASSERT_TRUE(OpenAsGenerator(true));
    // 716803 bytes, large and odd in size, so copying in blocks has to handle a short last block.
    const std::string big(700 * 1024 + 3, 'b');
    // The rows try both sides of each rule. The extension is compared without regard to case and
    // only at the end of the name. The folder noexample is extracted although it begins with noex,
    // so folder names count as a whole. The last five names climb upwards, start at a root or
    // drive, or hold an empty part.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"a.PDF", "upper"},
        {"a.pdf.txt", "not pdf"},
        {"docs\\noextract\\a.pdf", "skip"},
        {"noex\\b.pdf", "skip"},
        {"dontextract\\c.pdf", "skip"},
        {"docs\\noexample\\c.pdf", "written"},
        {"docs\\big.pdf", big},
        {"..\\..\\escape.pdf", "outside"},
        {"docs\\..\\..\\escape2.pdf", "outside"},
        {"\\rooted.pdf", "outside"},
        {"c:\\drive.pdf", "outside"},
        {"docs\\\\empty.pdf", "outside"},
    };
    for (const auto& [id, content] : rows) store.Files().Insert(id, DbSourceFromBytes(content.data(), content.size()));

    // The target lies two levels down on purpose. Followed blindly, the first escaping name would
    // land in the test folder itself and the second in `work`, both within reach of the scan
    // below.
    const fs::path target = dir / "work" / "deploy";
    TStrings list;
    log.Clear();
    // The call returns false and still writes every permitted row: a refused name is remembered as
    // a failure but does not end the extraction.
    EXPECT_FALSE(ExtractFilesFromTable(target.string(), store.Files(), Rows("pdf", true), list))
        << "refused names make the call fail";
    EXPECT_EQ(testsupport::ReadFileText(target / "a.PDF"), "upper");
    EXPECT_EQ(testsupport::ReadFileText(target / "docs" / "noexample" / "c.pdf"), "written");
    EXPECT_EQ(testsupport::ReadFileText(target / "docs" / "big.pdf"), big);
    EXPECT_FALSE(fs::exists(target / "a.pdf.txt"));
    EXPECT_FALSE(fs::exists(target / "docs" / "noextract"));
    EXPECT_FALSE(fs::exists(target / "noex"));
    EXPECT_FALSE(fs::exists(target / "dontextract"));
    // The list holds full paths with the separators of the host, in the order of the stored ids.
    EXPECT_EQ(list, (TStrings{(target / "a.PDF").string(), (target / "docs" / "big.pdf").string(),
                              (target / "docs" / "noexample" / "c.pdf").string()}));
    // Nothing anywhere outside the target folder.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file() && LowerCaseText(entry.path().extension().string()) == ".pdf") {
            ++files;
            // Searching backwards from position 0 finds the text only at the very start, so this
            // asks whether the path begins with the target folder.
            EXPECT_EQ(entry.path().string().rfind(target.string(), 0), 0u) << entry.path();
        }
    // Exactly the three files checked above, so nothing extra was written inside the target
    // either.
    EXPECT_EQ(files, 3u);
    const std::string text = log.Text();
    for (const char* id : {"..\\..\\escape.pdf", "docs\\..\\..\\escape2.pdf", "\\rooted.pdf", "c:\\drive.pdf"})
        EXPECT_NE(text.find(kError + "Stored name \"" + std::string(id) + "\" is no safe relative path"), std::string::npos)
            << id;

    // Without an extension every row goes, except the skipped ones; without the list switch the
    // list stays as it is.
    const fs::path all = dir / "all";
    TStrings untouched{"keep"};
    // The refused names are still in the table, so the result is false here too, although all
    // permitted rows are written.
    EXPECT_FALSE(ExtractFilesFromTable(all.string(), store.Files(), Rows("", false), untouched));
    EXPECT_EQ(testsupport::ReadFileText(all / "a.pdf.txt"), "not pdf");
    EXPECT_EQ(untouched, TStrings{"keep"});

    // Only safe names: success.
    for (const auto& [id, content] : rows)
        if (!IsSafeStoredName(id)) store.Files().Delete(id);
    // The rows in skipped folders are still stored, yet the call succeeds: skipping is a rule and
    // not a failure.
    EXPECT_TRUE(ExtractFilesFromTable((dir / "clean").string(), store.Files(), Rows("pdf", false), list));
}

TEST_F(AcrdbTest, ExtractionGoesOnAfterAFileThatCannotBeCreatedAndStopsAtAFolderThatCannot) {
    ASSERT_TRUE(OpenAsGenerator(true));
    for (const char* id : {"a.pdf", "b.pdf", "c.pdf", "sub\\d.pdf", "z.pdf"}) store.Files().Insert(id, DbSourceFromBytes(id, 5));
    const fs::path target = dir / "target";
    // This also creates the target folder. The row b.pdf then cannot be opened as a file, while
    // its neighbours are not affected.
    fs::create_directories(target / "b.pdf");  // a folder where the file should go
    TStrings list;
    log.Clear();
    EXPECT_FALSE(ExtractFilesFromTable(target.string(), store.Files(), Rows("pdf", true), list));
    EXPECT_TRUE(log.Has(kError + "Can not create virtual file"));
    EXPECT_EQ(testsupport::ReadFileText(target / "c.pdf"), "c.pdf") << "the next row still follows";
    EXPECT_EQ(testsupport::ReadFileText(target / "z.pdf"), "z.pdf");
    // Five rows less b.pdf: a path enters the list only when its file was written.
    EXPECT_EQ(list.size(), 4u);

    // A file where a folder is needed: the extraction stops there.
    const fs::path second = dir / "second";
    fs::create_directories(second);
    // Rows come in id order, so a, b and c are written before sub\d.pdf needs this name as a
    // folder. z.pdf would come after it and shows that the run stopped.
    testsupport::WriteFileText(second / "sub", "a file, not a folder");
    list.clear();
    log.Clear();
    EXPECT_FALSE(ExtractFilesFromTable(second.string(), store.Files(), Rows("pdf", true), list));
    EXPECT_TRUE(log.Has(kError + "Can not force d. (Not a directory: \"" + (second / "sub").string() + "\")"));
    EXPECT_TRUE(fs::exists(second / "c.pdf"));
    EXPECT_FALSE(fs::exists(second / "z.pdf")) << "no further entry after the folder failure";

    // An open database is needed.
    TProjectStore closed("unused");
    EXPECT_FALSE(ExtractFilesFromTable(second.string(), closed.Files(), Rows("", true), list));
    EXPECT_TRUE(log.Has(kError + "Error on extracting... Error: "));
}

// A folder of the target that is a link to a folder elsewhere is replaced by a real folder: the
// files go below the target, and what the link pointed to keeps its files as they were.
TEST_F(AcrdbTest, ExtractionReplacesALinkedFolderAndNeverWritesThroughIt) {
    ASSERT_TRUE(OpenAsGenerator(true));
    // The content is the id itself without its closing zero, so each extracted file tells which
    // row it came from.
    for (const char* id : {"docs\\a.pdf", "docs\\deep\\b.pdf"}) store.Files().Insert(id, DbSourceFromBytes(id, strlen(id)));
    const fs::path target = dir / "target";
    const fs::path outside = dir / "outside";
    testsupport::WriteFileText(outside / "a.pdf", "outside a");
    testsupport::WriteFileText(outside / "deep" / "b.pdf", "outside b");
    fs::create_directories(target);
    // The link has the name of the folder both rows need, and the files behind it have the same
    // names as the rows. Writing through the link would therefore overwrite them and show in the
    // last two checks.
    fs::create_directory_symlink(outside, target / "docs");
    TStrings list;
    EXPECT_TRUE(ExtractFilesFromTable(target.string(), store.Files(), Rows("pdf", true), list));
    EXPECT_FALSE(fs::is_symlink(target / "docs"));
    EXPECT_EQ(testsupport::ReadFileText(target / "docs" / "a.pdf"), "docs\\a.pdf");
    EXPECT_EQ(testsupport::ReadFileText(target / "docs" / "deep" / "b.pdf"), "docs\\deep\\b.pdf");
    EXPECT_EQ(testsupport::ReadFileText(outside / "a.pdf"), "outside a");
    EXPECT_EQ(testsupport::ReadFileText(outside / "deep" / "b.pdf"), "outside b");
}

TEST_F(AcrdbTest, VirtualExtractionIsRefusedRowByRowAndRenamesTheStartProgram) {
    ASSERT_TRUE(OpenAsGenerator(true));
    // The manifest is stored in other letter case than the start file given in the options. It
    // must still be recognised as belonging to it, and the new name keeps the stored case.
    for (const char* id : {"start.exe", "START.exe.manifest", "start.exe.config", "lib.dll"})
        store.Files().Insert(id, DbSourceFromBytes(id, 3));
    const fs::path target = dir / "virtual";
    TStrings list;
    log.Clear();
    // Each row fails for itself and the loop goes on, which is why the renaming lines of the later
    // rows are expected in the log as well.
    EXPECT_FALSE(ExtractFilesFromTable(target.string(), store.Files(), VirtualRows("start.exe"), list));
    EXPECT_TRUE(list.empty());
    const std::string text = log.Text();
    EXPECT_NE(text.find(kError + "Cannot create virtual file, because Virtual Zone was not initialized!"), std::string::npos);
    EXPECT_NE(text.find(kError + "Can not create virtual file"), std::string::npos);
    EXPECT_NE(text.find(kDebug + "Change name of start file to \"" + (target / "start .exe").string() + "\""), std::string::npos);
    EXPECT_NE(text.find(kDebug + "Change name of manifest file to \"" + (target / "START .exe.manifest").string() + "\""),
              std::string::npos);
    EXPECT_NE(text.find(kDebug + "Change name of config file to \"" + (target / "start .exe.config").string() + "\""),
              std::string::npos);
    EXPECT_EQ(text.find("register com dll/ocx"), std::string::npos) << "nothing was written, nothing to register";
}

TEST(AcrdbNames, InsertBlankBeforeExtension) {
    // The blank goes before the program's extension, so a trailing .manifest or .config is set
    // aside first. The extensions come back in lower case. A name without one gets a blank and a
    // dot, and a dot in a folder name, as in a.b, is not taken for an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"dir\\start.exe", "dir\\start .exe"},
        {"dir\\start.exe.manifest", "dir\\start .exe.manifest"},
        {"dir\\start.EXE.Config", "dir\\start .exe.config"},
        {"dir\\readme", "dir\\readme ."},
        {"/work/a.b/start.exe", "/work/a.b/start .exe"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(InsertBlankBeforeExtension(in), out) << in;
}

// The project database operations: create, the open of generator and reader with its refusals,
// the settings row, the deployed marker and the preparation for deployment, the stored file
// list, and the rules of the named rows for missing rows and empty contents, with their log lines.

#include "acrdbUtils.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "LogCapture.h"
#include "TestSupport.h"
#include "ZyLog.h"
#include "ZyfilePath.h"
#include "ZyfileText.h"
#include "clQrnConfig.h"

using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "database password of the tests";

using LogCapture = testsupport::TLogCapture;

const std::string kError = " [*****Error] ";
const std::string kWarn = " [>>>WARN] ";
const std::string kDebug = " [Debug] ";
const std::string kInfo = " - ";

TPictureBytes Bitmap(std::size_t size = 200) {
    TPictureBytes b(size, 0x5a);
    b[0] = 'B';
    b[1] = 'M';
    return b;
}

TPictureBytes Icon(std::size_t size = 100) {
    TPictureBytes b(size, 0x33);
    b[0] = 0, b[1] = 0, b[2] = 1, b[3] = 0, b[4] = 1, b[5] = 0;
    return b;
}

// `size` bytes made on the fly, never held in memory whole.
TDbSource PatternSourceForTests(std::int64_t size) {
    auto done = std::make_shared<std::int64_t>(0);
    TDbSource src;
    src.size = size;
    src.read = [done, size](char* buf, std::size_t want) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(want, size - *done));
        for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<char>((*done + static_cast<std::int64_t>(i)) * 7);
        *done += static_cast<std::int64_t>(n);
        return n;
    };
    return src;
}

using testsupport::ForkChild;
using testsupport::WaitChild;

class AcrdbTest : public ::testing::Test {
protected:
    TempDir dir{"acrdb"};
    LogCapture log;
    std::string file = (dir / "project.qrn").string();
    TDbDatabasePtr database;
    TDbTablePtr table;
    TQrnConfig config;

    void SetUp() override {
        SetProjectDatabasePasswordSource([] { return kPassword; });
        ASSERT_TRUE(CreateProjectDatabase(file));
    }
    void TearDown() override {
        CloseDatabaseAndTable(database, table);
        SetProjectDatabasePasswordSource(nullptr);
    }

    // A project with settings stored, closed again.
    void StoreSettings(const std::string& projectName) {
        ASSERT_TRUE(OpenProjectDatabase(file, database, table, config, TDbOpenMode::Exclusive, {.AllowEmpty = true}));
        config.SetDefaults();
        config.Projectname = projectName;
        config.PDFOwnerPassword = "owner-secret";
        ASSERT_TRUE(SaveSettingsIntoTable(database.get(), config));
        ASSERT_TRUE(CloseDatabaseAndTable(database, table));
    }

    bool OpenAsGenerator(bool allowEmpty = false) {
        return OpenProjectDatabase(file, database, table, config, TDbOpenMode::Exclusive, {.AllowEmpty = allowEmpty});
    }
};

}  // namespace

TEST_F(AcrdbTest, CreateMakesAnEncryptedBlankFileAndNeverReplacesOrLeavesOne) {
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(TDbDatabase::Find(kDbNameProject), nullptr) << "the new file is closed again";

    const std::string before = testsupport::ReadFileText(file);
    EXPECT_FALSE(CreateProjectDatabase(file));
    EXPECT_TRUE(log.Has(kError + "Error creating blank DRELLQRN database \"" + file + "\" Error: "));
    EXPECT_EQ(testsupport::ReadFileText(file), before);

    // Without a password there is no database at all, never an unencrypted one.
    SetProjectDatabasePasswordSource([] { return std::string(); });
    const std::string other = (dir / "other.qrn").string();
    EXPECT_FALSE(CreateProjectDatabase(other));
    EXPECT_FALSE(fs::exists(other));
    EXPECT_FALSE(OpenAsGenerator(true));
    EXPECT_EQ(database, nullptr);
}

TEST_F(AcrdbTest, GeneratorOpenOfANewProjectCreatesTheEmptySettingsRow) {
    ASSERT_TRUE(OpenProjectDatabase(file, database, table, config, TDbOpenMode::Exclusive,
                                    {.LogSettings = true, .AllowEmpty = true}));
    ASSERT_NE(database, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(TDbDatabase::Find(kDbNameProject), database.get());
    EXPECT_EQ(database->Mode(), TDbOpenMode::Exclusive);
    EXPECT_EQ(database->ReadNamedText("XML"), "");
    const std::string text = log.Text();
    EXPECT_NE(text.find(kDebug + "open \"" + file + "\" exclusively"), std::string::npos);
    EXPECT_NE(text.find(kDebug + "Creating Setting entry..."), std::string::npos);
    EXPECT_NE(text.find("QrnConfig:"), std::string::npos) << "the settings were logged";
    EXPECT_EQ(table->Count(), 0);

    // The empty row now exists: a second load does not create another one.
    log.Clear();
    EXPECT_TRUE(LoadConfigFromTable(config, false, true));
    EXPECT_FALSE(log.Has("Creating Setting entry..."));
}

TEST_F(AcrdbTest, OpenRefusalsLeaveNothingOpen) {
    struct Case {
        std::string name;
        std::function<void()> prepare;
        bool allowEmpty;
        bool allowDeployed;
        TDbOpenMode mode;
        std::vector<std::string> logLines;
    };
    const std::string missing = (dir / "missing.qrn").string();
    const Case cases[] = {
        {"empty settings not allowed", [] {}, false, false, TDbOpenMode::Exclusive,
         {kError + "No XML at opening the project!", kError + "Config can not be read from Database " + file + "."}},
        {"no settings row, read-only", [] {}, true, true, TDbOpenMode::ReadOnlyShared,
         {kDebug + "Creating Setting entry...", kError + "Error reading XML from table! Error: ",
          kError + "Config can not be read from Database " + file + "."}},
        {"damaged settings",
         [&] {
             ASSERT_TRUE(OpenAsGenerator(true));
             database->WriteNamedText("XML", "<DRELLQRN><Default>");
             CloseDatabaseAndTable(database, table);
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
        fs::remove(file);
        SetProjectDatabasePasswordSource([] { return kPassword; });
        ASSERT_TRUE(CreateProjectDatabase(file));
        c.prepare();
        log.Clear();
        EXPECT_FALSE(OpenProjectDatabase(file, database, table, config, c.mode,
                                         {.AllowEmpty = c.allowEmpty, .AllowDeployed = c.allowDeployed}));
        EXPECT_EQ(database, nullptr);
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(TDbDatabase::Find(kDbNameProject), nullptr);
        const std::string text = log.Text();
        for (const std::string& line : c.logLines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }

    // A path without a file: nothing is created.
    log.Clear();
    EXPECT_FALSE(OpenProjectDatabase(missing, database, table, config, TDbOpenMode::Exclusive,
                                     {.AllowEmpty = true, .AllowDeployed = true}));
    EXPECT_TRUE(log.Has(kError + "Databasefile " + missing + " can not be found."));
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(AcrdbTest, DataFilesAreRefusedByTheGeneratorAndOpenedByTheReader) {
    StoreSettings("Deployed");
    ASSERT_TRUE(PrepareDatabaseForDeployment(file, false));
    EXPECT_TRUE(log.Has(kDebug + "No compacting of database."));

    log.Clear();
    EXPECT_FALSE(OpenAsGenerator(true));
    EXPECT_TRUE(log.Has(kError + "Can not open a Qrf database."));
    EXPECT_EQ(database, nullptr);

    // The reader: read-only, deployed files allowed, empty settings not allowed.
    ASSERT_TRUE(
        OpenProjectDatabase(file, database, table, config, TDbOpenMode::ReadOnlyShared, {.AllowDeployed = true}));
    EXPECT_EQ(config.Projectname, "Deployed");
    EXPECT_TRUE(IsDeployedDatabase());
    EXPECT_TRUE(database->IsReadOnly());
}

TEST_F(AcrdbTest, ModesMapToTheEngineOpensAndAHeldFileFailsFromAnotherProcess) {
    StoreSettings("Modes");
    for (TDbOpenMode mode : {TDbOpenMode::ReadOnlyShared, TDbOpenMode::ReadWriteShared, TDbOpenMode::Exclusive}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ASSERT_TRUE(OpenProjectDatabase(file, database, table, config, mode));
        EXPECT_EQ(database->Mode(), mode);
        ASSERT_TRUE(CloseDatabaseAndTable(database, table));
    }

    // Another process holds the project: the generator's open fails at once.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = ForkChild([&] {
        SetLog(nullptr);  // the parent's log file is the parent's
        close(ready[0]);
        close(release[1]);
        TDbDatabasePtr db;
        TDbTablePtr tb;
        TQrnConfig cfg;
        if (!OpenProjectDatabase(file, db, tb, cfg, TDbOpenMode::Exclusive)) return 1;
        char c = 'R';
        if (write(ready[1], &c, 1) != 1) return 2;
        if (read(release[0], &c, 1) < 0) return 3;  // until the parent closes its end
        return 0;
    });
    close(ready[1]);
    close(release[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    log.Clear();
    EXPECT_FALSE(OpenAsGenerator());
    EXPECT_TRUE(log.Has("database is locked"));
    EXPECT_TRUE(log.Has(kError + "Database " + file + " can not be opened."));
    EXPECT_FALSE(
        OpenProjectDatabase(file, database, table, config, TDbOpenMode::ReadOnlyShared, {.AllowDeployed = true}))
        << "nor the reader";
    close(release[1]);
    close(ready[0]);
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

    TQrnConfig loaded;
    ASSERT_TRUE(OpenProjectDatabase(file, database, table, loaded, TDbOpenMode::Exclusive));
    EXPECT_EQ(loaded.Projectname, "RoundTrip");
    EXPECT_EQ(loaded.PDFOwnerPassword, "owner-secret");

    // Saving again edits the row, and only the database open under the name is written.
    loaded.Projectname = "Second";
    ASSERT_TRUE(SaveSettingsIntoTable(nullptr, loaded));
    EXPECT_EQ(database->ReadNamedText("XML")->find("<Projectname>Second</Projectname>") != std::string::npos, true);
    TDbDatabase::Create((dir / "other.qrn").string(), kDbNameSource, kPassword, ProjectDatabaseLayout());
    auto other = TDbDatabase::Open((dir / "other.qrn").string(), kDbNameSource, kPassword, TDbOpenMode::Exclusive, ProjectDatabaseLayout());
    log.Clear();
    EXPECT_FALSE(SaveSettingsIntoTable(other.get(), loaded));
    EXPECT_TRUE(log.Has(kError + "Error saving settings into database. Error: "));
    EXPECT_FALSE(other->NamedRowExists("XML"));
}

TEST_F(AcrdbTest, PreparingForDeploymentMarksAndCompactsTheFile) {
    StoreSettings("Deploy");
    ASSERT_TRUE(OpenAsGenerator());
    EXPECT_FALSE(IsDeployedDatabase());
    table->Insert("big.bin", PatternSourceForTests(3 * 1024 * 1024));
    table->Delete("big.bin");
    CloseDatabaseAndTable(database, table);
    const auto before = fs::file_size(file);

    // Not while the file is open elsewhere.
    auto holder = TDbDatabase::Open(file, kDbNameSource, kPassword, TDbOpenMode::ReadOnlyShared, ProjectDatabaseLayout());
    log.Clear();
    EXPECT_FALSE(PrepareDatabaseForDeployment(file, true));
    EXPECT_TRUE(log.Has(kError + "Error preparing DRELLQRN database \"" + file + "\" for deployment Error: "));
    holder.reset();

    log.Clear();
    ASSERT_TRUE(PrepareDatabaseForDeployment(file, true));
    EXPECT_TRUE(log.Has(kDebug + "Compacting database..."));
    EXPECT_TRUE(log.Has(kInfo + "Database successfully compacted."));
    EXPECT_LT(fs::file_size(file), before / 4);
    ASSERT_TRUE(PrepareDatabaseForDeployment(file, false));  // a second marker row, as documented

    ASSERT_TRUE(OpenProjectDatabase(file, database, table, config, TDbOpenMode::Exclusive, {.AllowDeployed = true}));
    EXPECT_TRUE(IsDeployedDatabase());
    EXPECT_TRUE(database->DeleteNamedRow("deployed"));
    EXPECT_TRUE(IsDeployedDatabase()) << "two rows were added";
    EXPECT_EQ(config.Projectname, "Deploy");
}

TEST_F(AcrdbTest, RoutinesWithoutAnOpenDatabaseFailAndLog) {
    TStrings list{"stale"};
    EXPECT_FALSE(ReadStoredFileIDs(list));
    EXPECT_FALSE(IsDeployedDatabase());
    EXPECT_FALSE(LoadConfigFromTable(config, false, true));
    EXPECT_THROW(SetDeployedMarker(), EDBEngineError);
    EXPECT_FALSE(SaveSettingsIntoTable(nullptr, config));
    TPictureBytes picture = Bitmap();
    EXPECT_FALSE(ReadImageFromTable(picture, "SplashImage", false));
    EXPECT_EQ(picture, Bitmap());
    const std::string text = log.Text();
    for (const char* line : {"Error reading all files from DRELLQRN. Error: ", "Error reading Deployed marker from table. Error: ",
                             "Error reading XML from table! Error: ", "Error saving settings into database. Error: ",
                             "Error reading image from database. Error: "})
        EXPECT_NE(text.find(kError + line), std::string::npos) << line;
    EXPECT_NE(text.find("No database is open under the name \"drellqrndb\""), std::string::npos);

    EXPECT_TRUE(CloseDatabaseAndTable(database, table)) << "closing nothing is fine";
}

TEST_F(AcrdbTest, StoredFileIdsComeInIdOrderAndOpeningAgainReleasesTheOldPair) {
    ASSERT_TRUE(OpenAsGenerator(true));
    for (const char* id : {"z.pdf", "docs\\b.pdf", "a.pdf"}) table->Insert(id, DbSourceFromBytes(id, 3));
    TStrings list{"stale"};
    ASSERT_TRUE(ReadStoredFileIDs(list));
    EXPECT_EQ(list, (TStrings{"a.pdf", "docs\\b.pdf", "z.pdf"}));

    // The same slots opened again on another file: the old pair is released first.
    const std::string second = (dir / "second.qrn").string();
    ASSERT_TRUE(CreateProjectDatabase(second) == false) << "the name is busy while the project is open";
    TDbDatabase::Create(second, kDbNameSource, kPassword, ProjectDatabaseLayout());
    ASSERT_TRUE(OpenDatabaseAndTable(second, database, table, false, true));
    EXPECT_EQ(database->Path(), second);
    ASSERT_TRUE(ReadStoredFileIDs(list));
    EXPECT_TRUE(list.empty());
}

TEST_F(AcrdbTest, NamedRowRoutinesFollowTheMissingRowAndEmptyContentRules) {
    ASSERT_TRUE(OpenAsGenerator(true));
    TDbDatabase& db = *database;
    const std::string src = (dir / "src.bin").string();
    const std::string out = (dir / "out.bin").string();
    testsupport::WriteFileText(src, std::string(300000, 'f'));

    // Pictures: an empty picture means no row.
    EXPECT_TRUE(SaveImageIntoTable({}, "SplashImage", false));
    EXPECT_FALSE(db.NamedRowExists("SplashImage"));
    EXPECT_TRUE(SaveImageIntoTable(Bitmap(), "SplashImage", false));
    EXPECT_TRUE(SaveImageIntoTable(Icon(), "IconImage", true));
    EXPECT_EQ(db.NamedBlobSize("SplashImage"), 200);
    EXPECT_TRUE(SaveImageIntoTable({}, "SplashImage", false));
    EXPECT_FALSE(db.NamedRowExists("SplashImage"));
    EXPECT_FALSE(SaveImageIntoTable(Bitmap(), "IconImage", true)) << "not an icon";
    EXPECT_EQ(db.NamedBlobSize("IconImage"), 100) << "the stored icon stays";

    TPictureBytes picture = Bitmap(50);
    log.Clear();
    EXPECT_TRUE(ReadImageFromTable(picture, "SplashImage", false)) << "a missing row is no failure";
    EXPECT_EQ(picture, Bitmap(50));
    EXPECT_TRUE(ReadImageFromTable(picture, "IconImage", true));
    EXPECT_EQ(picture, Icon());
    EXPECT_TRUE(ReadImageFromTable(picture, "IconImage", false)) << "a picture that does not load still succeeds";
    EXPECT_EQ(picture, Icon());
    std::string text = log.Text();
    for (const std::string& line : {kDebug + "ReadImageFromTable...", kDebug + "creating TACRBlobStream...",
                                    kDebug + "TACRBlobStream created.", kDebug + "Image successfully read",
                                    kError + "loading image failed in ReadImageFromTable Bitmap image is not valid"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    EXPECT_FALSE(ReadImageFromTableAndSaveToFile(out, "SplashImage"));
    EXPECT_TRUE(log.Has(kError + "No SettingName found."));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(ReadImageFromTableAndSaveToFile(out, "IconImage"));
    const TPictureBytes icon = Icon();
    EXPECT_EQ(testsupport::ReadFileText(out), std::string(icon.begin(), icon.end()));

    // Files: a missing file changes nothing, no path deletes the row.
    log.Clear();
    EXPECT_TRUE(SaveFileIntoTable((dir / "nofile").string(), "f"));
    EXPECT_TRUE(log.Has(kDebug + "No file to store in database."));
    EXPECT_FALSE(db.NamedRowExists("f"));
    EXPECT_TRUE(SaveFileIntoTable(src, "f"));
    EXPECT_TRUE(log.Has(kDebug + "File successfully saved!"));
    EXPECT_TRUE(SaveFileIntoTable((dir / "nofile").string(), "f"));
    EXPECT_EQ(db.NamedBlobSize("f"), 300000) << "the row stays as it was";
    testsupport::WriteFileText(out, "an older and longer content of the target file");
    EXPECT_TRUE(ReadFileFromTable(out, "f"));
    EXPECT_EQ(testsupport::ReadFileText(out), std::string(300000, 'f'));
    EXPECT_TRUE(SaveFileIntoTable("", "f"));
    EXPECT_FALSE(db.NamedRowExists("f"));
    log.Clear();
    fs::remove(out);
    EXPECT_FALSE(ReadFileFromTable(out, "f"));
    EXPECT_TRUE(log.Has(kWarn + "ID f can not be found in database."));
    EXPECT_FALSE(fs::exists(out)) << "no file for a missing row";

    // Streams: the whole stream whatever its position; no stream deletes the row.
    std::istringstream in("videolist-xml");
    in.seekg(0, std::ios::end);
    EXPECT_TRUE(SaveBlobFromStreamIntoTable(&in, "videoFiles"));
    std::ostringstream got("prefix:", std::ios::ate);
    EXPECT_TRUE(ReadStreamFromTable(got, "videoFiles"));
    EXPECT_EQ(got.str(), "prefix:videolist-xml") << "appended at the stream's position";
    std::istringstream empty("");
    EXPECT_TRUE(SaveBlobFromStreamIntoTable(&empty, "videoFiles"));
    EXPECT_TRUE(db.NamedRowExists("videoFiles")) << "an empty stream is an empty content, not no row";
    log.Clear();
    EXPECT_TRUE(SaveBlobFromStreamIntoTable(nullptr, "videoFiles"));
    EXPECT_TRUE(log.Has(kDebug + "No stream to store in database."));
    EXPECT_FALSE(db.NamedRowExists("videoFiles"));
    EXPECT_TRUE(SaveBlobFromStreamIntoTable(nullptr, "videoFiles")) << "nothing to delete is fine";
    std::ostringstream none;
    EXPECT_FALSE(ReadStreamFromTable(none, "videoFiles"));
    EXPECT_TRUE(log.Has(kWarn + "ID videoFiles can not be found in database."));
    EXPECT_EQ(none.str(), "");

    // Names match exactly.
    EXPECT_TRUE(ReadImageFromTable(picture, "iconimage", true));
    EXPECT_FALSE(ReadImageFromTableAndSaveToFile(out, "iconimage"));
}

TEST_F(AcrdbTest, SaveRoutinesOnAReadOnlyOpenFailWithTheirLogLines) {
    StoreSettings("ReadOnly");
    ASSERT_TRUE(
        OpenProjectDatabase(file, database, table, config, TDbOpenMode::ReadOnlyShared, {.AllowDeployed = true}));
    std::istringstream in("x");
    EXPECT_FALSE(SaveImageIntoTable(Bitmap(), "SplashImage", false));
    EXPECT_FALSE(SaveFileIntoTable(file, "f"));
    EXPECT_FALSE(SaveBlobFromStreamIntoTable(&in, "videoFiles"));
    EXPECT_FALSE(SaveSettingsIntoTable(database.get(), config));
    const std::string text = log.Text();
    for (const char* line : {"Error saving image into database. Error: ", "Error saving file into database. Error: ",
                             "Error saving stream into database. Error: ", "Error saving settings into database. Error: "})
        EXPECT_NE(text.find(kError + line), std::string::npos) << line;
}

TEST_F(AcrdbTest, TheBuiltInPasswordOpensWhatItCreated) {
    SetProjectDatabasePasswordSource(nullptr);  // the hidden string of the build
    EXPECT_FALSE(ProjectDatabasePassword().empty());
    const std::string builtIn = (dir / "builtin.qrn").string();
    ASSERT_TRUE(CreateProjectDatabase(builtIn));
    ASSERT_TRUE(OpenProjectDatabase(builtIn, database, table, config, TDbOpenMode::Exclusive, {.AllowEmpty = true}));
    CloseDatabaseAndTable(database, table);
    EXPECT_FALSE(OpenProjectDatabase(file, database, table, config, TDbOpenMode::Exclusive, {.AllowEmpty = true}))
        << "the test password is not the built-in one";
}

// A data file whose stored names were crafted: rows that would leave the target folder are
// refused, everything else is extracted by the documented rules.
TEST_F(AcrdbTest, ExtractionFollowsTheSkipRulesAndNeverLeavesTheTargetFolder) {
    ASSERT_TRUE(OpenAsGenerator(true));
    const std::string big(700 * 1024 + 3, 'b');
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
    for (const auto& [id, content] : rows) table->Insert(id, DbSourceFromBytes(content.data(), content.size()));

    const fs::path target = dir / "work" / "deploy";
    TStrings list;
    log.Clear();
    EXPECT_FALSE(ExtractFilesFromTable(target.string(), "pdf", *table, list, false, false, "", false, true))
        << "refused names make the call fail";
    EXPECT_EQ(testsupport::ReadFileText(target / "a.PDF"), "upper");
    EXPECT_EQ(testsupport::ReadFileText(target / "docs" / "noexample" / "c.pdf"), "written");
    EXPECT_EQ(testsupport::ReadFileText(target / "docs" / "big.pdf"), big);
    EXPECT_FALSE(fs::exists(target / "a.pdf.txt"));
    EXPECT_FALSE(fs::exists(target / "docs" / "noextract"));
    EXPECT_FALSE(fs::exists(target / "noex"));
    EXPECT_FALSE(fs::exists(target / "dontextract"));
    EXPECT_EQ(list, (TStrings{(target / "a.PDF").string(), (target / "docs" / "big.pdf").string(),
                              (target / "docs" / "noexample" / "c.pdf").string()}));
    // Nothing anywhere outside the target folder.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file() && LowerCaseText(entry.path().extension().string()) == ".pdf") {
            ++files;
            EXPECT_EQ(entry.path().string().rfind(target.string(), 0), 0u) << entry.path();
        }
    EXPECT_EQ(files, 3u);
    const std::string text = log.Text();
    for (const char* id : {"..\\..\\escape.pdf", "docs\\..\\..\\escape2.pdf", "\\rooted.pdf", "c:\\drive.pdf"})
        EXPECT_NE(text.find(kError + "Stored name \"" + std::string(id) + "\" is no safe relative path"), std::string::npos)
            << id;

    // Without an extension every row goes, except the skipped ones; without the list switch the
    // list stays as it is.
    const fs::path all = dir / "all";
    TStrings untouched{"keep"};
    EXPECT_FALSE(ExtractFilesFromTable(all.string(), "", *table, untouched, false, false, "", false, false));
    EXPECT_EQ(testsupport::ReadFileText(all / "a.pdf.txt"), "not pdf");
    EXPECT_EQ(untouched, TStrings{"keep"});

    // Only safe names: success.
    for (const auto& [id, content] : rows)
        if (!IsSafeStoredName(id)) table->Delete(id);
    EXPECT_TRUE(ExtractFilesFromTable((dir / "clean").string(), "pdf", *table, list, false, false, "", false, false));
}

TEST_F(AcrdbTest, ExtractionGoesOnAfterAFileThatCannotBeCreatedAndStopsAtAFolderThatCannot) {
    ASSERT_TRUE(OpenAsGenerator(true));
    for (const char* id : {"a.pdf", "b.pdf", "c.pdf", "sub\\d.pdf", "z.pdf"}) table->Insert(id, DbSourceFromBytes(id, 5));
    const fs::path target = dir / "target";
    fs::create_directories(target / "b.pdf");  // a folder where the file should go
    TStrings list;
    log.Clear();
    EXPECT_FALSE(ExtractFilesFromTable(target.string(), "pdf", *table, list, false, false, "", false, true));
    EXPECT_TRUE(log.Has(kError + "Can not create virtual file"));
    EXPECT_EQ(testsupport::ReadFileText(target / "c.pdf"), "c.pdf") << "the next row still follows";
    EXPECT_EQ(testsupport::ReadFileText(target / "z.pdf"), "z.pdf");
    EXPECT_EQ(list.size(), 4u);

    // A file where a folder is needed: the extraction stops there.
    const fs::path second = dir / "second";
    fs::create_directories(second);
    testsupport::WriteFileText(second / "sub", "a file, not a folder");
    list.clear();
    log.Clear();
    EXPECT_FALSE(ExtractFilesFromTable(second.string(), "pdf", *table, list, false, false, "", false, true));
    EXPECT_TRUE(log.Has(kError + "Can not force d."));
    EXPECT_TRUE(fs::exists(second / "c.pdf"));
    EXPECT_FALSE(fs::exists(second / "z.pdf")) << "no further entry after the folder failure";

    // An open database is needed.
    TDbTable closed;
    EXPECT_FALSE(ExtractFilesFromTable(second.string(), "", closed, list, false, false, "", false, true));
    EXPECT_TRUE(log.Has(kError + "Error on extracting... Error: "));
}

TEST_F(AcrdbTest, VirtualExtractionIsRefusedRowByRowAndRenamesTheStartProgram) {
    ASSERT_TRUE(OpenAsGenerator(true));
    for (const char* id : {"start.exe", "START.exe.manifest", "start.exe.config", "lib.dll"})
        table->Insert(id, DbSourceFromBytes(id, 3));
    const fs::path target = dir / "virtual";
    TStrings list;
    log.Clear();
    EXPECT_FALSE(ExtractFilesFromTable(target.string(), "", *table, list, true, true, "start.exe", true, true));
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
    const std::pair<const char*, const char*> cases[] = {
        {"dir\\start.exe", "dir\\start .exe"},
        {"dir\\start.exe.manifest", "dir\\start .exe.manifest"},
        {"dir\\start.EXE.Config", "dir\\start .exe.config"},
        {"dir\\readme", "dir\\readme ."},
        {"/work/a.b/start.exe", "/work/a.b/start .exe"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(InsertBlankBeforeExtension(in), out) << in;
}

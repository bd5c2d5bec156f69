// Per-file data files, the folder ZIP and the name and path rules of the project-database module.

#include "engine/ProjectPassword.h"
#include "engine/PerFileDataFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "shared/core/ZyLog.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/QrnStoreStamp.h"

using namespace testsupport;

namespace {

const std::string kPassword = "database password of the split tests";

using LogCapture = testsupport::TLogCapture;

using testsupport::Pattern;

TDbSource Bytes(const std::string& s) { return DbSourceFromBytes(s.data(), s.size()); }

std::string ReadEntry(TProjectStore& db, const std::string& id) {
    std::string out;
    db.Files().Read(id, [&](const char* data, std::size_t size) { out.append(data, size); });
    return out;
}

class SplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProjectDatabasePasswordSource([] { return kPassword; });
        fs::create_directories(work);
        ASSERT_TRUE(CreateProjectDatabase(project.string()));
        config.Projectname = "Split";
        config.StartFile = "orig.pdf";
    }
    void TearDown() override { SetProjectDatabasePasswordSource(nullptr); }

    // Fills the project: the entries, the settings row and a splash picture.
    void Fill(const std::vector<std::pair<std::string, std::string>>& entries) {
        TProjectStore db;
        db.OpenOrThrow(project.string(), TDbOpenMode::Exclusive);
        for (const auto& [id, content] : entries) db.Files().Insert(id, Bytes(content));
        ASSERT_TRUE(db.Settings().Save(config));
        db.Settings().WriteBlob("SplashImage", Bytes("BM-splash-picture"));
        db.Close();
    }

    bool Split() {
        fs::copy_file(project, base, fs::copy_options::overwrite_existing);
        return SplitIntoFileDatabases(project.string(), base.string(), work.string(), config);
    }

    // Checks one per-file data file: its single entry, the deployed marker, StartFile, the other
    // settings rows.
    void ExpectDataFile(const fs::path& file, const std::string& id, const std::string& content) {
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(fs::exists(file));
        TProjectStore db;
        ASSERT_TRUE(db.Open(file.string(), TDbOpenMode::ReadOnlyShared));
        EXPECT_EQ(db.Files().Ids(), TStrings{id});
        EXPECT_TRUE(ReadEntry(db, id) == content);
        EXPECT_TRUE(db.Settings().IsDeployed());
        TQrnConfig loaded;
        EXPECT_TRUE(db.Settings().Load(loaded, false, false));
        EXPECT_EQ(loaded.StartFile, id);
        EXPECT_EQ(loaded.Projectname, "Split");
        EXPECT_TRUE(db.Settings().Exists("SplashImage"));
        db.Close();
    }

    TempDir dir{"split"};
    fs::path project = dir / "Split.qrn";
    fs::path work = dir / "Split" / "Work";
    fs::path base = work / "base.qrn";
    TQrnConfig config;
};

}  // namespace

// --- Per-file data files -----------------------------------------------------------------------

TEST_F(SplitTest, OneDataFilePerEntry) {
    LogCapture log;
    const std::string big = Pattern(3 * 1024 * 1024 + 17, 2);  // several pieces of every stream
    Fill({{"a.pdf", Pattern(1000, 1)}, {"docs\\b.pdf", big}, {"docs\\sub\\c.pdf", ""}});

    ASSERT_TRUE(Split());
    ExpectDataFile(work / "a.pdf.qrf", "a.pdf", Pattern(1000, 1));
    ExpectDataFile(work / "docs/b.pdf.qrf", "docs\\b.pdf", big);
    ExpectDataFile(work / "docs/sub/c.pdf.qrf", "docs\\sub\\c.pdf", "");

    // The caller's record keeps its start file.
    EXPECT_EQ(config.StartFile, "orig.pdf");
    // The base copy holds the settings and no file; the source is unchanged.
    {
        TProjectStore db;
        db.OpenOrThrow(base.string(), TDbOpenMode::ReadOnlyShared);
        EXPECT_EQ(db.Files().Count(), 0);
        EXPECT_TRUE(db.Settings().Exists("XML"));
        EXPECT_FALSE(db.Settings().Exists("deployed"));
    }
    {
        TProjectStore db;
        db.OpenOrThrow(project.string(), TDbOpenMode::ReadOnlyShared);
        EXPECT_EQ(db.Files().Count(), 3);
        EXPECT_FALSE(db.Settings().Exists("deployed"));
    }
    // Both names are free again.
    EXPECT_FALSE(TDbDatabase::IsNameInUse(kDbNameProject));
    EXPECT_FALSE(TDbDatabase::IsNameInUse(kDbNameSource));

    const std::string text = log.Text();
    for (const std::string& line : TStrings{"Transfer every file in its own Qrf...", "Preparing base database...",
          "Base database built from the settings rows.", "Create Qrf for files...", "Work on file \"b.pdf\"",
          "force dir \"" + work.string() + "/docs/\"", "Opening Qrf " + (work / "a.pdf.qrf").string() + "...",
          "Transfering file into " + (work / "docs/b.pdf.qrf").string() + "...",
          "Qrf " + (work / "docs/sub/c.pdf.qrf").string() + " successfully processed.",
          "All 3 files successfully processed."})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(SplitTest, ProjectWithoutEntries) {
    LogCapture log;
    Fill({});
    ASSERT_TRUE(Split());
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(work)) files.push_back(e.path());
    EXPECT_EQ(files, std::vector<fs::path>{base});
    EXPECT_TRUE(log.Has("All 0 files successfully processed."));
}

TEST_F(SplitTest, StoredNameLeavingTheWorkFolderStopsTheSplit) {
    for (const std::string& crafted : TStrings{"zz\\..\\..\\evil.pdf", "zz\\\\evil.pdf", "zz:evil.pdf"}) {
        SCOPED_TRACE(crafted);
        LogCapture log;
        ASSERT_TRUE(fs::remove(project));
        fs::remove_all(work);
        fs::create_directories(work);
        ASSERT_TRUE(CreateProjectDatabase(project.string()));
        Fill({{"a.pdf", "A"}, {crafted, "evil"}});

        EXPECT_FALSE(Split());
        ExpectDataFile(work / "a.pdf.qrf", "a.pdf", "A");  // written before it: stays
        EXPECT_FALSE(fs::exists(dir / "evil.pdf.qrf"));
        EXPECT_FALSE(fs::exists(dir / "Split" / "evil.pdf.qrf"));
        std::size_t qrfs = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.path().extension() == ".qrf") ++qrfs;
        EXPECT_EQ(qrfs, 1u);
        EXPECT_TRUE(log.Has("Stored name \"" + crafted + "\" does not stay below the work folder"));
        EXPECT_TRUE(log.Has("Error processing Qrf "));
        EXPECT_TRUE(log.Has("Processing after 2 files failed."));
        EXPECT_FALSE(TDbDatabase::IsNameInUse(kDbNameSource));
    }
}

TEST_F(SplitTest, TargetThatCannotBePreparedStopsTheSplit) {
    LogCapture log;
    Fill({{"a.pdf", "A"}, {"b.pdf", "B"}, {"c.pdf", "C"}});
    fs::create_directories(work / "b.pdf.qrf");  // a folder where the data file should go
    EXPECT_FALSE(Split());
    ExpectDataFile(work / "a.pdf.qrf", "a.pdf", "A");
    EXPECT_FALSE(fs::exists(work / "c.pdf.qrf"));
    EXPECT_TRUE(log.Has("Qrf for file \"" + (work / "b.pdf.qrf").string() + "\" can not be prepared."));
    EXPECT_TRUE(log.Has("Error processing Qrf " + (work / "b.pdf.qrf").string() + "."));
    EXPECT_TRUE(log.Has("Processing after 2 files failed."));
}

TEST_F(SplitTest, SourceThatCannotBeOpened) {
    LogCapture log;
    Fill({{"a.pdf", "A"}});
    fs::copy_file(project, base);
    EXPECT_FALSE(SplitIntoFileDatabases((dir / "missing.qrn").string(), base.string(), work.string(), config));
    EXPECT_TRUE(log.Has("Error transfering every file in its own Qrf"));

    // The source held by another open under the second name.
    TProjectStore held(kDbNameSource);
    held.OpenOrThrow(project.string(), TDbOpenMode::ReadOnlyShared);
    EXPECT_FALSE(Split());
    held.Close();
    EXPECT_FALSE(fs::exists(work / "a.pdf.qrf"));
    EXPECT_FALSE(TDbDatabase::IsNameInUse(kDbNameProject));
}

// --- Folder ZIP --------------------------------------------------------------------------------

// Data files made while the files are stored: the split takes one only when it was written whole
// from the bytes expected, the rows were committed and the settings are still those it was made
// with; the folder goes with the object.
TEST_F(SplitTest, EarlyDataFilesAreTakenOnlyWhenTheyHold) {
    Fill({{"a.pdf", Pattern(5000, 1)}, {"docs\\b.txt", Pattern(3 * 1024 * 1024 + 5, 2)}, {"c.txt", "c"}});
    const fs::path sources = dir / "sources";
    fs::create_directories(sources);
    WriteFileText(sources / "a.pdf", Pattern(5000, 1));
    WriteFileText(sources / "b.txt", Pattern(3 * 1024 * 1024 + 5, 2));
    WriteFileText(sources / "c.txt", "changed after its row was stored");
    const auto digest = [](const std::string& text) { return QrnTextDigest(text); };
    const std::string settingsKey = [&] {
        // The key the split computes: made by a first object from the same rows and settings.
        TEarlyDataFiles probe(work.string(), config);
        TProjectStore db(kDbNameSource);
        db.OpenOrThrow(project, TDbOpenMode::ReadOnlyShared);
        EXPECT_TRUE(probe.Start(db));
        probe.Add("a.pdf", (sources / "a.pdf").string(), "");
        probe.Finish(true);
        db.Close();
        const fs::path made = work / kEarlyDataFilesFolder / "a.pdf.qrf";
        EXPECT_TRUE(fs::exists(made));
        // The split's own computation of the key gives the same, so the file is taken there.
        fs::copy_file(project, base, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(SplitIntoFileDatabases(project.string(), base.string(), work.string(), config, nullptr, nullptr, &probe));
        EXPECT_FALSE(fs::exists(made)) << "moved into place";
        ExpectDataFile(work / "a.pdf.qrf", "a.pdf", Pattern(5000, 1));
        return std::string("taken");
    }();
    EXPECT_EQ(settingsKey, "taken");
    EXPECT_FALSE(fs::exists(work / kEarlyDataFilesFolder)) << "the folder goes with the object";

    TProjectStore db(kDbNameSource);
    db.OpenOrThrow(project, TDbOpenMode::ReadOnlyShared);
    {
        TEarlyDataFiles early(work.string(), config);
        ASSERT_TRUE(early.Start(db));
        early.Add("docs\\b.txt", (sources / "b.txt").string(), digest(Pattern(3 * 1024 * 1024 + 5, 2)));
        // Its source changed after the row was stored: the bytes are not the row's.
        early.Add("c.txt", (sources / "c.txt").string(), digest("c"));
        early.Finish(true);
        EXPECT_TRUE(early.Take("c.txt", "whatever").empty());
        EXPECT_FALSE(fs::exists(work / kEarlyDataFilesFolder / "c.txt.qrf"));
        // Other settings than those it was made with: not taken.
        EXPECT_TRUE(early.Take("docs\\b.txt", "other settings").empty());
    }
    db.Close();
    {
        // The rows were not committed: the split makes every data file itself.
        TEarlyDataFiles early(work.string(), config);
        db.OpenOrThrow(project, TDbOpenMode::ReadOnlyShared);
        ASSERT_TRUE(early.Start(db));
        db.Close();
        early.Add("a.pdf", (sources / "a.pdf").string(), "");
        early.Finish(false);
        LogCapture log;
        fs::copy_file(project, base, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(SplitIntoFileDatabases(project.string(), base.string(), work.string(), config, nullptr, nullptr, &early));
        EXPECT_FALSE(log.Has("was made while the files were stored")) << log.Text();
        ExpectDataFile(work / "a.pdf.qrf", "a.pdf", Pattern(5000, 1));
        ExpectDataFile(work / "docs/b.txt.qrf", "docs\\b.txt", Pattern(3 * 1024 * 1024 + 5, 2));
    }
    EXPECT_FALSE(fs::exists(work / kEarlyDataFilesFolder));
}

// Re-preparing a project of some tens of MB: an unchanged project keeps every stored row (the
// secured PDFs would differ byte for byte if they had been made again) and its rows read back as
// the source files; after one file and the PDF passwords change, exactly that file and the PDFs
// are stored again, and the published data file's PDFs open with the passwords its settings
// carry.

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include "platform/DbEngine.h"
#include "engine/ProjectPassword.h"
#include "engine/ThreadCopyDeployFiles.h"
#include "shared/core/inidrell.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/support/RoadProject.h"
#include "tests/engine/support/StoredProject.h"

namespace {

namespace fs = std::filesystem;
using roadtest::RandomBytes;
using roadtest::RoadProject;
using roadtest::WriteBytes;
using testsupport::ReadFileText;

// Every tblData row of a project or data file, read through a connection of its own.
std::map<std::string, std::string> StoredRows(const fs::path& file) {
    std::map<std::string, std::string> rows;
    TProjectStore db("roadrefreshcheck");
    db.OpenOrThrow(file.string(), TDbOpenMode::ReadOnlyShared);
    for (const std::string& id : db.Files().Ids()) {
        std::string content;
        db.Files().Read(id, [&content](const char* data, std::size_t size) { content.append(data, size); });
        rows[id] = content;
    }
    db.Close();
    return rows;
}

// Opens PDF bytes with a password: 2 = as owner, 1 = as user, 0 = refused.
int OpenPdfAs(const fs::path& scratch, const std::string& bytes, const std::string& password) {
    testsupport::WriteFileText(scratch, bytes);
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(scratch.c_str(), password.c_str());
        return pdf.ownerPasswordMatched() ? 2 : 1;
    } catch (const QPDFExc&) {
        return 0;
    }
}

std::set<std::string> ChangedRows(const std::map<std::string, std::string>& before,
                                  const std::map<std::string, std::string>& after) {
    std::set<std::string> changed;
    for (const auto& [id, content] : after) {
        const auto old = before.find(id);
        if (old == before.end() || old->second != content) changed.insert(id);
    }
    for (const auto& [id, content] : before)
        if (!after.count(id)) changed.insert(id);
    return changed;
}

// Three files of this size and a PDF holding as many bytes: some tens of MB in all.
const std::size_t kLarge = 12 << 20;

TEST(RoadRefresh, AnUnchangedProjectKeepsItsRowsAndAChangeStoresExactlyWhatItShapes) {
    RoadProject project;
    project.MakeBaseFolder();
    const fs::path base = project.Base();
    WriteBytes(base / "media" / "one.bin", RandomBytes(kLarge, 31));
    WriteBytes(base / "media" / "Two.BIN", RandomBytes(kLarge, 32));
    roadtest::WritePdf(base / "Big Catalog.pdf", RandomBytes(kLarge, 33));
    ASSERT_TRUE(project.Create());
    project.config.UseMoskPDFViewer = true;
    project.config.DoNotEncryptPDFs = false;
    project.config.EveryFileInItsOwnQrf = false;  // one data file, read back below
    project.ReadFolder("manual.pdf");
    ASSERT_EQ(project.Save(false), 0);
    const auto first = StoredRows(project.ProjectFile());
    ASSERT_EQ(first.size(), 10u);

    // Re-prepare twice without any change: the folder read marks everything "refresh", the save
    // keeps every row.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(project.Reopen());
        project.ReadFolder("manual.pdf");
        ASSERT_EQ(project.Save(false), 0);
        EXPECT_EQ(StoredRows(project.ProjectFile()), first) << "round " << round;
    }
    const std::map<std::string, fs::path> asTheyAre = {{"media\\one.bin", base / "media" / "one.bin"},
                                                       {"media\\two.bin", base / "media" / "Two.BIN"},
                                                       {"sub\\readme.txt", base / "sub" / "readme.txt"},
                                                       {"start.exe", base / "start.exe"},
                                                       {"clip.mp4", base / "clip.mp4"}};
    for (const auto& [id, source] : asTheyAre) EXPECT_EQ(first.at(id), ReadFileText(source)) << id;

    // One file and the PDF passwords change: that file and the PDFs are stored again, nothing
    // else.
    ASSERT_TRUE(project.Reopen());
    WriteBytes(base / "media" / "one.bin", RandomBytes(kLarge, 34));
    project.ReadFolder("manual.pdf");
    project.config.PDFOwnerPassword = "a new owner password";
    project.config.PDFUserPassword = "a new user password";
    ASSERT_EQ(project.Save(false), 0);
    const auto after = StoredRows(project.ProjectFile());
    const std::set<std::string> expected = {"media\\one.bin", "manual.pdf", "sub\\guide.pdf", "big catalog.pdf"};
    EXPECT_EQ(ChangedRows(first, after), expected);
    EXPECT_EQ(after.at("media\\one.bin"), ReadFileText(base / "media" / "one.bin"));

    // The publication's data file: its PDFs open with the passwords its settings carry.
    ASSERT_TRUE(project.Reopen());
    ASSERT_EQ(project.Publish(kPublishKindCD), 0);
    const fs::path dataFile = project.PublishFolder(kPublishKindCD) / "Show.qrf";
    const auto published = StoredRows(dataFile);
    EXPECT_EQ(published, after);
    TProjectStore db;
    TQrnConfig settings;
    project.store.Close();
    ASSERT_TRUE(db.OpenProject(dataFile.string(), settings, TDbOpenMode::ReadOnlyShared,
                                    {.AllowDeployed = true}));
    db.Close();
    EXPECT_EQ(settings.PDFOwnerPassword, "a new owner password");
    const fs::path scratch = project.Dir() / "check.pdf";
    for (const char* id : {"manual.pdf", "sub\\guide.pdf", "big catalog.pdf"}) {
        EXPECT_EQ(OpenPdfAs(scratch, published.at(id), settings.PDFOwnerPassword), 2) << id;
        EXPECT_EQ(OpenPdfAs(scratch, published.at(id), settings.PDFUserPassword), 1) << id;
        EXPECT_EQ(OpenPdfAs(scratch, published.at(id), "owner-secret-1234567890"), 0) << id;
    }
}

// The built generator, run unattended as a process of its own (prepare and publish for a CD),
// on a project made here with the engine's routines and the built-in database password.
class GeneratorRun : public ::testing::Test {
protected:
    void SetUp() override {
        roadtest::UseStandInPlayer();
        WriteBytes(base / "start.exe", "MZ stand-in program");
    }

    std::string MakeProject(const std::string& owner, const std::string& user) {
        roadtest::TStoredProjectPlan plan;
        plan.adjust = [&](TQrnConfig& config) {
            config.UseMoskPDFViewer = true;
            config.EveryFileInItsOwnQrf = false;
            config.PDFOwnerPassword = owner;
            config.PDFUserPassword = user;
        };
        return roadtest::MakeStoredProject(projects, base, plan);
    }

    testsupport::ProcessResult PublishCd(const std::string& project) {
        return testsupport::RunProcess(
            {testsupport::BuiltProgram("yarvgenerator").string(), "-re", "-f", project, "-pf", "cd"}, dir.path(),
            {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    }
    fs::path PublishedDataFile() const { return projects / "Show" / "Publish CD" / "Show.qrf"; }

    testsupport::ScopedRegistry registry;
    testsupport::TempDir dir{"generatorrun"};
    fs::path base = dir / "Base Files";
    fs::path projects = dir / "projects";
};

TEST_F(GeneratorRun, PublishingTwiceKeepsEveryRowAndPublishesTheSourceBytes) {
    WriteBytes(base / "media" / "One.bin", RandomBytes(kLarge, 41));
    WriteBytes(base / "Media" / "two.BIN", RandomBytes(kLarge, 42));
    roadtest::WritePdf(base / "Docs" / "Big Catalog.pdf", RandomBytes(kLarge, 43));
    WriteBytes(base / "Docs" / "ReadMe.TXT", roadtest::TextBytes(50000));
    const std::string project = MakeProject("owner password of the run", "user password of the run");
    const std::string password = ProjectDatabasePassword();
    const auto stored = StoredRows(project);
    ASSERT_EQ(stored.size(), 5u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto run = PublishCd(project);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(StoredRows(project), stored);
        EXPECT_EQ(StoredRows(PublishedDataFile()), stored);
    }
    const auto published = StoredRows(PublishedDataFile());
    EXPECT_EQ(published.at("media\\one.bin"), ReadFileText(base / "media" / "One.bin"));
    EXPECT_EQ(published.at("media\\two.bin"), ReadFileText(base / "Media" / "two.BIN"));
    EXPECT_EQ(published.at("docs\\readme.txt"), ReadFileText(base / "Docs" / "ReadMe.TXT"));
    EXPECT_EQ(OpenPdfAs(dir / "check.pdf", published.at("docs\\big catalog.pdf"), "owner password of the run"), 2);
}

// A project stored with empty PDF passwords gets generated ones when the window opens it; its
// PDFs are stored again with them before they are published.
TEST_F(GeneratorRun, PasswordsGeneratedAtOpenAreThoseThatOpenThePublishedPdf) {
    roadtest::WritePdf(base / "Catalog.pdf");
    const std::string project = MakeProject("", "");
    const auto run = PublishCd(project);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    TProjectStore db;
    TQrnConfig settings;
    ASSERT_TRUE(db.OpenProject(PublishedDataFile().string(), settings, TDbOpenMode::ReadOnlyShared,
                                    {.AllowDeployed = true}));
    db.Close();
    ASSERT_FALSE(settings.PDFOwnerPassword.empty());
    const std::string catalog = StoredRows(PublishedDataFile()).at("catalog.pdf");
    EXPECT_EQ(OpenPdfAs(dir / "check.pdf", catalog, settings.PDFOwnerPassword), 2);
    EXPECT_EQ(OpenPdfAs(dir / "check.pdf", catalog, settings.PDFUserPassword), 1);
    EXPECT_EQ(OpenPdfAs(dir / "check.pdf", catalog, ""), 0);
}

// The sample project maker, run as the build runs it, stores the catalog secured with the PDF
// passwords that the project's settings carry, as a project made in the window is.
TEST(RoadRefresh, TheSampleProjectsCatalogOpensWithItsSettingsPasswords) {
    testsupport::TempDir dir("sample");
    const fs::path projectFile = dir / "projects" / "Sample Catalog.qrn";
    const auto run = testsupport::RunProcess({testsupport::BuiltProgram("corvantis_sample_project").string(),
                                              (fs::path(CORVANTIS_SOURCE_DIR) / "resources" / "sample" / "files").string(),
                                              (dir / "Sample Files").string(), projectFile.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    TProjectStore db;
    TQrnConfig settings;
    ASSERT_TRUE(db.OpenProject(projectFile.string(), settings, TDbOpenMode::ReadOnlyShared));
    std::string catalog;
    ASSERT_TRUE(db.Files().Read("catalog.pdf", [&catalog](const char* data, std::size_t size) { catalog.append(data, size); }));
    db.Close();
    ASSERT_FALSE(settings.PDFOwnerPassword.empty());
    ASSERT_FALSE(settings.PDFUserPassword.empty());
    const fs::path scratch = dir / "check.pdf";
    EXPECT_EQ(OpenPdfAs(scratch, catalog, settings.PDFOwnerPassword), 2);
    EXPECT_EQ(OpenPdfAs(scratch, catalog, settings.PDFUserPassword), 1);
    EXPECT_EQ(OpenPdfAs(scratch, catalog, ""), 0);
}

}  // namespace

// The publish thread: what the CD, USB and EXE publications copy, the target-folder rules, the
// result codes 1201, 1202, 1204 and 1205, and the staged publication: an earlier publication is
// replaced only by a complete one, and a failed run leaves it as it was.

#include <algorithm>
#include <chrono>
#include <map>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DbEngine.h"
#include "engine/ProjectSchema.h"
#include "engine/ResultCodes.h"
#include "tests/common/TestSupport.h"
#include "engine/ThreadCopyDeployFiles.h"
#include "platform/ZyResources.h"
#include "tests/engine/support/RoadProject.h"
#include "tests/engine/support/RoadTestSupport.h"

namespace {

namespace fs = std::filesystem;
using roadtest::FolderFiles;
using roadtest::WriteBytes;
using testsupport::ScopedEnv;
using testsupport::TempDir;

class CopyDeployFilesTest : public ::testing::Test {
protected:
    TempDir dir_{"pub"};
    fs::path temp_ = dir_ / "tmp";
    std::unique_ptr<ScopedEnv> tmpEnv_;
    fs::path work_ = dir_ / "Show" / "Work";

    void SetUp() override {
        fs::create_directories(temp_);
        tmpEnv_ = std::make_unique<ScopedEnv>("TMPDIR", temp_.string());
        fs::create_directories(work_);
        fs::copy_file(roadtest::StandInPlayer(), work_ / "Show.exe");
        WriteBytes(work_ / "Show.qrf", "data file");
        WriteBytes(work_ / "autorun.inf", "[autorun]\r\n");
        WriteBytes(work_ / "Show.zip", "zip");
        WriteBytes(work_ / "docs" / "a.pdf.qrf", "per-file data file");
    }

    int Publish(int kind, const fs::path& target, bool copyAll = false, const std::string& icon = "",
                std::string* inUse = nullptr) {
        thrdCopyDeployFiles thread;
        thread.SourceFolder = work_.string() + "/";
        thread.PublicationName = "Show";
        thread.TargetFolder = target.string();
        thread.CopyAll = copyAll;
        thread.Kind = kind;
        thread.IconFile = icon;
        int pumped = 0;
        const int code = thread.RunAndWait([&] { ++pumped; });
        EXPECT_FALSE(thread.Busy);
        if (inUse) *inUse = thread.InUseFile;
        return code;
    }
};

TEST_F(CopyDeployFilesTest, CdAndUsbCopyTheThreeKnownFilesOrEverything) {
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "Show" / "Publish CD/"), 0);
    EXPECT_EQ(FolderFiles(dir_ / "Show" / "Publish CD"),
              (std::vector<std::string>{"Show.exe", "Show.qrf", "autorun.inf"}));

    WriteBytes(work_ / "media" / "big.bin", roadtest::RandomBytes(3u << 20, 9));
    EXPECT_EQ(Publish(kPublishKindUSB, dir_ / "Show" / "Publish USB/", true), 0);
    EXPECT_TRUE(roadtest::FolderContent(dir_ / "Show" / "Publish USB") == roadtest::FolderContent(work_));

    // Without autorun.inf (a ZIP was made) the player and the data file still go.
    fs::remove(work_ / "autorun.inf");
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "Show" / "Publish CD2/"), 0);
    EXPECT_EQ(FolderFiles(dir_ / "Show" / "Publish CD2"), (std::vector<std::string>{"Show.exe", "Show.qrf"}));
}

TEST_F(CopyDeployFilesTest, TargetFolderRulesAndCopyFailures) {
    // A target text without trailing separator names the publication folder all the same; the
    // folder around it gets nothing but the publication.
    fs::create_directories(dir_ / "out");
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "out" / "Publish CD"), 0);
    EXPECT_EQ(FolderFiles(dir_ / "out"),
              (std::vector<std::string>{"Publish CD/Show.exe", "Publish CD/Show.qrf", "Publish CD/autorun.inf"}));

    // Missing parents are made.
    EXPECT_EQ(Publish(kPublishKindUSB, dir_ / "a" / "b" / "Publish USB/"), 0);
    EXPECT_TRUE(fs::exists(dir_ / "a" / "b" / "Publish USB" / "Show.exe"));

    // A folder that cannot be made (below a file): 1202.
    WriteBytes(dir_ / "plain file", "x");
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "plain file" / "Publish CD/"), kPublishTargetMissing);
    // A file or a link where the publication folder must go is never replaced nor followed.
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "plain file"), kPublishTargetMissing);
    EXPECT_EQ(testsupport::ReadFileText(dir_ / "plain file"), "x");
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "Show" / "Publish Link");
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "Show" / "Publish Link/"), kPublishTargetMissing);
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "Show" / "Publish Link"));

    // Without CopyAll a work folder lacking the data file (split into per-file data files): 1201.
    fs::remove(work_ / "Show.qrf");
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "Show" / "Publish CD3/"), kPublishCopyFailed);
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "Show" / "Publish CD4/", true), 0);

    // A publication inside the work folder would copy itself: 1201, and nothing is left there.
    EXPECT_EQ(Publish(kPublishKindUSB, work_ / "Publish USB/", true), kPublishCopyFailed);
    EXPECT_FALSE(fs::exists(work_ / "Publish USB.staging"));

    // A work folder that does not exist: 1201.
    fs::remove_all(work_);
    EXPECT_EQ(Publish(kPublishKindUSB, dir_ / "Show" / "Publish USB2/", true), kPublishCopyFailed);
}

TEST_F(CopyDeployFilesTest, ExeLeavesOneProgramAndAFailedBuildGives1204WithoutTheFolder) {
    const fs::path target = dir_ / "Show" / "Publish EXE/";
    EXPECT_EQ(Publish(kPublishKindEXE, target, true), 0);
    EXPECT_EQ(FolderFiles(target), std::vector<std::string>{"Show.exe"});
    EXPECT_TRUE(fs::is_empty(temp_));

    // A stub that is no program makes the build fail: 1204, the folder goes, and the starter's
    // icon file goes too.
    static const unsigned char bad[] = "no program";
    const TResourceEntry table[] = {{"EXE_STUB", "BIN", bad, bad + sizeof bad - 1}};
    TResourceTableRegistration registration(table, 1);
    const fs::path failed = dir_ / "Show" / "Publish EXE 2/";
    const fs::path icon = dir_ / "ic.ico";
    WriteBytes(icon, std::string("\0\0\1\0\1\0", 6));
    EXPECT_EQ(Publish(kPublishKindEXE, failed, true, icon.string()), kPublishExeBuildFailed);
    EXPECT_FALSE(fs::exists(failed));
    EXPECT_FALSE(fs::exists(icon));
    EXPECT_TRUE(fs::is_empty(temp_));

    // The icon file also goes when copying failed and the builder never ran.
    WriteBytes(icon, std::string("\0\0\1\0\1\0", 6));
    fs::remove(work_ / "Show.qrf");
    EXPECT_EQ(Publish(kPublishKindEXE, dir_ / "Show" / "Publish EXE 3/", false, icon.string()), kPublishCopyFailed);
    EXPECT_FALSE(fs::exists(icon));
}

TEST_F(CopyDeployFilesTest, TheProgramIsWrittenStraightFromTheWorkFolder) {
    WriteBytes(work_ / "media" / "big.bin", roadtest::RandomBytes(3u << 20, 9));
    const fs::path exe = dir_ / "Show" / "Publish EXE";
    const fs::path unpacked = dir_ / "unpacked";
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all);
        ASSERT_EQ(Publish(kPublishKindEXE, exe / "", all), 0);
        EXPECT_EQ(FolderFiles(exe), std::vector<std::string>{"Show.exe"});
        fs::remove_all(unpacked);
        fs::create_directories(unpacked);
        const auto unzip = testsupport::RunProcess({"unzip", "-qq", (exe / "Show.exe").string(), "-d", unpacked.string()});
        auto expected = roadtest::FolderContent(work_);
        expected.erase(".program");  // the record of the program made from the folder stays behind
        if (!all) expected = {{"Show.exe", expected["Show.exe"]}, {"Show.qrf", expected["Show.qrf"]},
                              {"autorun.inf", expected["autorun.inf"]}};
        EXPECT_TRUE(roadtest::FolderContent(unpacked) == expected);
        EXPECT_TRUE(fs::is_empty(temp_));
    }
}

TEST_F(CopyDeployFilesTest, APublicationReplacesTheEarlierOneOnlyWhenComplete) {
    const fs::path target = dir_ / "Show" / "Publish CD";
    const fs::path staging = dir_ / "Show" / "Publish CD.staging";
    ASSERT_EQ(Publish(kPublishKindCD, target / ""), 0);
    WriteBytes(target / "stray.txt", "from an earlier run");
    // What a killed run left: a half-filled staging folder and an earlier publication parked.
    WriteBytes(staging / "Show.qrf", "trunc");
    WriteBytes(dir_ / "Show" / "Publish CD.staging-old" / "Show.exe", "old");

    // A complete run replaces the folder as a whole and clears away what the killed run left.
    WriteBytes(work_ / "Show.qrf", "data file, second edition");
    ASSERT_EQ(Publish(kPublishKindCD, target / ""), 0);
    EXPECT_EQ(roadtest::FolderContent(target),
              (std::map<std::string, std::string>{{"Show.exe", testsupport::ReadFileText(work_ / "Show.exe")},
                                                  {"Show.qrf", "data file, second edition"},
                                                  {"autorun.inf", "[autorun]\r\n"}}));
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(dir_ / "Show")) top.push_back(entry.path().filename().string());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"Publish CD", "Work"}));
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(dir_ / "Show" / "Publish CD.staging-old"));

    // A run that fails part-way (the data file is missing) leaves the earlier publication byte
    // for byte, and nothing of its own.
    const auto before = roadtest::FolderContent(target);
    fs::rename(work_ / "Show.qrf", dir_ / "Show.qrf.away");
    EXPECT_EQ(Publish(kPublishKindCD, target / ""), kPublishCopyFailed);
    EXPECT_EQ(roadtest::FolderContent(target), before);
    EXPECT_FALSE(fs::exists(staging));

    // The same for a single-file program whose build fails.
    fs::rename(dir_ / "Show.qrf.away", work_ / "Show.qrf");
    const fs::path exe = dir_ / "Show" / "Publish EXE";
    ASSERT_EQ(Publish(kPublishKindEXE, exe / "", true), 0);
    const auto program = roadtest::FolderContent(exe);
    ASSERT_EQ(program.size(), 1u);
    static const unsigned char bad[] = "no program";
    const TResourceEntry table[] = {{"EXE_STUB", "BIN", bad, bad + sizeof bad - 1}};
    TResourceTableRegistration registration(table, 1);
    EXPECT_EQ(Publish(kPublishKindEXE, exe / "", true), kPublishExeBuildFailed);
    EXPECT_EQ(roadtest::FolderContent(exe), program);
    EXPECT_FALSE(fs::exists(dir_ / "Show" / "Publish EXE.staging"));
    EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(CopyDeployFilesTest, ADataFileOpenInAReaderLeavesThePublicationAlone) {
    roadtest::RoadProject project;  // the password of its data files
    project.MakeBaseFolder();
    ASSERT_TRUE(project.Create());
    project.ReadFolder("start.exe");
    ASSERT_EQ(project.Save(false), 0);
    ASSERT_EQ(project.Publish(kPublishKindUSB), 0);
    const fs::path usb = project.PublishFolder(kPublishKindUSB);
    const fs::path data = usb / "Show.qrf";
    const auto before = roadtest::FolderContent(usb);

    // A reader in another process opens the published data file for writing.
    const fs::path ready = project.Dir() / "reader.ready";
    const fs::path done = project.Dir() / "reader.done";
    const int child = testsupport::ForkChild([&] {
        TProjectStore db("reader");
        db.OpenOrThrow(data.string(), TDbOpenMode::Exclusive);
        roadtest::WriteBytes(ready, "1");
        for (int i = 0; i < 3000 && !fs::exists(done); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 0;
    });
    for (int i = 0; i < 3000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready));
    thrdCopyDeployFiles thread;
    thread.Kind = kPublishKindUSB;
    thread.SourceFolder = project.WorkFolder().string() + "/";
    thread.TargetFolder = usb.string() + "/";
    thread.PublicationName = "Show";
    EXPECT_EQ(thread.RunAndWait(), kPublishDataFileInUse);
    EXPECT_EQ(thread.InUseFile, data.string());
    EXPECT_EQ(roadtest::FolderContent(usb), before);
    EXPECT_FALSE(fs::exists(usb.string() + ".staging"));
    roadtest::WriteBytes(done, "1");
    EXPECT_EQ(testsupport::WaitChild(child), 0);

    // Once the reader has ended, the publication is replaced.
    EXPECT_EQ(project.Publish(kPublishKindUSB), 0);
}

TEST(CopyDeployFilesRoad, PdfDocumentsFromTheWorkFolderAreInEveryPublication) {
    roadtest::RoadProject project;
    project.MakeBaseFolder();
    ASSERT_TRUE(project.Create());
    project.config.PDFStartFromInstFolder = true;
    project.config.EveryFileInItsOwnQrf = false;
    project.ReadFolder("start.exe");
    ASSERT_EQ(project.Save(false), 0);
    const fs::path work = project.WorkFolder();
    auto expected = roadtest::FolderContent(work);
    ASSERT_TRUE(expected.count("manual.pdf") && expected.count("sub/guide.pdf"));
    // The record of the data file stays behind.
    EXPECT_EQ(expected.erase(".datafile"), 1u);
    for (int kind : {kPublishKindCD, kPublishKindUSB}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(project.Publish(kind), 0);
        EXPECT_EQ(roadtest::FolderContent(project.PublishFolder(kind)), expected);
    }
    ASSERT_EQ(project.Publish(kPublishKindEXE), 0);
    const fs::path program = project.PublishFolder(kPublishKindEXE) / "Show.exe";
    const auto entries = roadtest::ZipMethods(program);
    for (const auto& [name, content] : expected) EXPECT_TRUE(entries.count(name)) << name;
}

TEST(CopyDeployFiles, CopyAllFollowsTheStartFileAndTheProjectKind) {
    const struct {
        const char* start;
        bool ownQrf;
        bool video;
        bool all;
    } cases[] = {
        {"deck.PPTX", true, false, true}, {"deck.pptx", false, true, false}, {"a.pdf", true, false, true},
        {"m.flv", false, false, false},   {"run.exe", true, false, false},   {"run.exe", false, true, true},
        {"", true, true, true},           {"sheet.xlsx", true, true, true},  {"x.swf", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PublishCopiesAll(c.start, c.ownQrf, c.video, false), c.all) << c.start << " " << c.ownQrf << c.video;
        // The PDF documents written into the work folder are always published.
        EXPECT_TRUE(PublishCopiesAll(c.start, c.ownQrf, c.video, true)) << c.start << " " << c.ownQrf << c.video;
    }
}

}  // namespace

// The publish thread: what the CD, USB and EXE publications copy, the target-folder rules and the
// result codes 1201, 1202 and 1204.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ResultCodes.h"
#include "TestSupport.h"
#include "ThreadCopyDeployFiles.h"
#include "ZyResources.h"
#include "support/RoadTestSupport.h"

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

    int Publish(int kind, const fs::path& target, bool copyAll = false, const std::string& icon = "") {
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
        return code;
    }
};

TEST_F(CopyDeployFilesTest, CdAndUsbCopyTheThreeKnownFilesOrEverything) {
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "Show" / "Publish CD/"), 0);
    EXPECT_EQ(FolderFiles(dir_ / "Show" / "Publish CD"),
              (std::vector<std::string>{"Show.exe", "Show.qrf", "autorun.inf"}));

    EXPECT_EQ(Publish(kPublishKindUSB, dir_ / "Show" / "Publish USB/", true), 0);
    EXPECT_EQ(FolderFiles(dir_ / "Show" / "Publish USB"), FolderFiles(work_));

    // Without autorun.inf (a ZIP was made) the player and the data file still go.
    fs::remove(work_ / "autorun.inf");
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "Show" / "Publish CD2/"), 0);
    EXPECT_EQ(FolderFiles(dir_ / "Show" / "Publish CD2"), (std::vector<std::string>{"Show.exe", "Show.qrf"}));
}

TEST_F(CopyDeployFilesTest, TargetFolderRulesAndCopyFailures) {
    // A target text without trailing separator that names no folder: its parent is used.
    fs::create_directories(dir_ / "out");
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "out" / "Publish CD"), 0);
    EXPECT_TRUE(fs::exists(dir_ / "out" / "Show.qrf"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "Publish CD"));

    // Missing parents are made.
    EXPECT_EQ(Publish(kPublishKindUSB, dir_ / "a" / "b" / "Publish USB/"), 0);
    EXPECT_TRUE(fs::exists(dir_ / "a" / "b" / "Publish USB" / "Show.exe"));

    // A folder that cannot be made (below a file): 1202.
    WriteBytes(dir_ / "plain file", "x");
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "plain file" / "Publish CD/"), kPublishTargetMissing);

    // Without CopyAll a work folder lacking the data file (split into per-file data files): 1201.
    fs::remove(work_ / "Show.qrf");
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "Show" / "Publish CD3/"), kPublishCopyFailed);
    EXPECT_EQ(Publish(kPublishKindCD, dir_ / "Show" / "Publish CD4/", true), 0);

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
    for (const auto& c : cases)
        EXPECT_EQ(PublishCopiesAll(c.start, c.ownQrf, c.video), c.all) << c.start << " " << c.ownQrf << c.video;
}

}  // namespace

// Private temporary folders: all of a process inside one locked folder of that process, gone
// with the last of them; what a killed process left there is removed by the next run's sweep,
// and nothing of a process that still runs (or of another user, or a link) is touched.

#include "platform/ZyTempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ForkChild;
using testsupport::InChild;
using testsupport::ReadFileText;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WaitChild;
using testsupport::WriteFileText;

namespace {

class TempFolderTest : public ::testing::Test {
protected:
    TempDir dir_{"tempfolder"};
    fs::path root_ = dir_ / "tmp";
    std::unique_ptr<ScopedEnv> env_;

    void SetUp() override {
        fs::create_directories(root_);
        env_ = std::make_unique<ScopedEnv>("TMPDIR", root_.string());
    }

    std::vector<std::string> RootEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST_F(TempFolderTest, FoldersOfAProcessShareOneLockedFolderThatGoesWithTheLast) {
    {
        TPrivateTempFolder first("qrfsplit");
        TPrivateTempFolder second("qrnsave");
        const fs::path run = fs::path(first.Path()).parent_path().parent_path();
        EXPECT_EQ(run, fs::path(second.Path()).parent_path().parent_path());
        EXPECT_EQ(run.parent_path(), root_);
        EXPECT_EQ(run.filename().string().rfind(kTempRunFolderPrefix + std::to_string(getpid()) + "-", 0), 0u)
            << run;
        EXPECT_EQ(fs::path(first.Path()).parent_path().filename().string().rfind("qrfsplit-", 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(run.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        WriteFileText(first.File("entry"), "a decrypted copy");

        // Another process's sweep leaves the folder of a process that runs alone.
        EXPECT_EQ(InChild([] { return RemoveAbandonedTempFolders(); }), 0);
        EXPECT_EQ(RemoveAbandonedTempFolders(), 0);
        EXPECT_TRUE(fs::exists(first.File("entry")));
    }
    EXPECT_TRUE(RootEntries().empty()) << "the process folder goes with its last private folder";

    // A new one afterwards gets a fresh process folder.
    TPrivateTempFolder again("yarv");
    EXPECT_TRUE(fs::is_directory(again.Path()));
}

TEST_F(TempFolderTest, AKilledProcessLeavesAFolderTheNextSweepRemoves) {
    const fs::path ready = dir_ / "ready";
    const int child = ForkChild([&] {
        TPrivateTempFolder temp("qrfsplit");
        WriteFileText(temp.File("entry"), "a decrypted copy of a stored file");
        WriteFileText(ready, temp.Path());
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        return 0;
    });
    for (int i = 0; i < 3000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(ready));
    const fs::path left = ReadFileText(ready);
    // Held while its process runs.
    EXPECT_EQ(RemoveAbandonedTempFolders(), 0);
    EXPECT_TRUE(fs::exists(left / "entry"));

    kill(child, SIGKILL);
    EXPECT_EQ(WaitChild(child), 128 + SIGKILL);
    EXPECT_TRUE(fs::exists(left / "entry")) << "a killed process cleans nothing up";
    EXPECT_EQ(RemoveAbandonedTempFolders(), 1);
    EXPECT_FALSE(fs::exists(left.parent_path()));
    EXPECT_TRUE(RootEntries().empty());
}

TEST_F(TempFolderTest, TheSweepTellsAnEndedProcessFromAStartingOneAndLeavesOthersAlone) {
    // An ended process (the number of a child that has exited): removed at once.
    const int ended = ForkChild([] { return 0; });
    EXPECT_EQ(WaitChild(ended), 0);
    const fs::path endedFolder = root_ / (kTempRunFolderPrefix + std::to_string(ended) + "-abcdef");
    fs::create_directories(endedFolder / "qrnsave-123456");
    WriteFileText(endedFolder / "qrnsave-123456" / "copy.pdf", "copy");

    // An unlocked folder of a running process: one that is about to take its lock, unless it is
    // older than a minute (the number belongs to another process by now).
    const fs::path starting = root_ / (kTempRunFolderPrefix + std::to_string(getppid()) + "-ghijkl");
    const fs::path stale = root_ / (kTempRunFolderPrefix + std::to_string(getppid()) + "-mnopqr");
    fs::create_directories(starting);
    fs::create_directories(stale);
    const auto old = fs::last_write_time(stale) - std::chrono::minutes(5);
    fs::last_write_time(stale, old);

    // Not ours to touch: other names, and a link that looks like a process folder.
    fs::create_directories(root_ / "qrfsplit-xyz123");
    fs::create_directories(dir_ / "outside");
    WriteFileText(dir_ / "outside" / "keep.txt", "keep");
    fs::create_directory_symlink(dir_ / "outside", root_ / (kTempRunFolderPrefix + std::to_string(ended) + "-link00"));

    EXPECT_EQ(RemoveAbandonedTempFolders(), 2);
    EXPECT_FALSE(fs::exists(endedFolder));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(starting));
    EXPECT_TRUE(fs::exists(root_ / "qrfsplit-xyz123"));
    EXPECT_TRUE(fs::exists(dir_ / "outside" / "keep.txt"));
}

TEST_F(TempFolderTest, AFolderThatCannotBeMadeThrows) {
    WriteFileText(dir_ / "a file", "x");
    ScopedEnv env("TMPDIR", (dir_ / "a file").string());
    EXPECT_THROW(TPrivateTempFolder("x"), std::runtime_error);
    EXPECT_EQ(RemoveAbandonedTempFolders(), 0);
    // Once a folder can be made again, it is.
    ScopedEnv back("TMPDIR", root_.string());
    TPrivateTempFolder made("x");
    EXPECT_TRUE(fs::is_directory(made.Path()));
}

// Single-instance lock: one holder at a time, released on demand and when the holder ends.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/common/TestSupport.h"
#include "platform/ZyInstanceLock.h"

using namespace testsupport;

namespace {

TEST(ZyInstanceLock, OneHolderAtATime) {
    TempDir runtime("rt");
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.str());
    TInstanceLock first("Corvantis Generator");
    TInstanceLock second("Corvantis Generator");
    TInstanceLock other("Pellorin Reader");
    EXPECT_EQ(first.FilePath(), (runtime / "Corvantis Generator.lock").string());
    ASSERT_EQ(first.Acquire(), TInstanceLockResult::Acquired);
    EXPECT_EQ(first.Acquire(), TInstanceLockResult::Acquired);  // taking it again is harmless
    EXPECT_EQ(second.Acquire(), TInstanceLockResult::AlreadyRunning);
    EXPECT_FALSE(second.IsHeld());
    EXPECT_EQ(other.Acquire(), TInstanceLockResult::Acquired);  // another name, another lock
    first.Release();
    EXPECT_FALSE(first.IsHeld());
    EXPECT_EQ(second.Acquire(), TInstanceLockResult::Acquired);
}

TEST(ZyInstanceLock, AnotherProcessIsRefusedUntilTheHolderEnds) {
    TempDir runtime("rt");
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.str());
    TInstanceLock mine("Corvantis Generator");
    ASSERT_EQ(mine.Acquire(), TInstanceLockResult::Acquired);
    // flock is held per open file: a second process sees the lock as taken.
    const std::string path = mine.FilePath();
    auto probe = RunProcess({"flock", "-n", path, "true"});
    EXPECT_NE(probe.exitCode, 0);
    mine.Release();
    probe = RunProcess({"flock", "-n", path, "true"});
    EXPECT_EQ(probe.exitCode, 0);
    // A holder that ends without releasing leaves no lock behind.
    {
        TInstanceLock scoped("Corvantis Generator");
        ASSERT_EQ(scoped.Acquire(), TInstanceLockResult::Acquired);
    }
    EXPECT_EQ(RunProcess({"flock", "-n", path, "true"}).exitCode, 0);
}

TEST(ZyInstanceLock, PrivateFolderWithoutRuntimeFolder) {
    TempDir tmp("tmp");
    ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv tmpEnv("TMPDIR", tmp.str());
    TInstanceLock lock("Corvantis Generator");
    ASSERT_EQ(lock.Acquire(), TInstanceLockResult::Acquired);
    const std::string folder = TInstanceLock::RuntimeFolder();
    EXPECT_EQ(folder.rfind(tmp.str(), 0), 0u) << folder;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ZyInstanceLock, UnusableFolderIsReported) {
    ScopedEnv env("XDG_RUNTIME_DIR", "/nonexistent/runtime");
    ScopedEnv tmpEnv("TMPDIR", "/nonexistent/tmp");
    TInstanceLock lock("Corvantis Generator");
    EXPECT_EQ(lock.Acquire(), TInstanceLockResult::Unavailable);
    EXPECT_FALSE(lock.IsHeld());
}

}  // namespace

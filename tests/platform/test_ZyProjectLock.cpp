// The lock a run holds on its project file: one holder at a time, seen by other processes (also
// through a link to the file), never by the holder's own process, and gone with its holder.

#include "platform/ZyProjectLock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <cstdio>

#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::InChild;
using testsupport::TempDir;
using testsupport::WriteFileText;

TEST(ProjectLock, OneHolderAtATimeSeenByOtherProcessesOnly) {
    TempDir dir("projectlock");
    const std::string file = (dir / "Show.qrn").string();
    const std::string link = (dir / "Link.qrn").string();
    WriteFileText(file, "project");
    fs::create_symlink(file, link);

    EXPECT_FALSE(IsProjectLockedElsewhere(file));
    std::string why;
    auto lock = TProjectLock::TryTake(file, why);
    ASSERT_TRUE(lock) << why;
    EXPECT_FALSE(IsProjectLockedElsewhere(file)) << "this process's own lock";
    EXPECT_FALSE(TProjectLock::TryTake(link, why)) << "taken twice in one process";
    EXPECT_NE(why.find("in use"), std::string::npos) << why;

    for (const std::string& path : {file, link}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(InChild([&] { return IsProjectLockedElsewhere(path) ? 0 : 1; }), 0);
        EXPECT_EQ(InChild([&] {
                      std::string childWhy;
                      return !TProjectLock::TryTake(path, childWhy) &&
                                     childWhy == "the project is in use by another program"
                                 ? 0
                                 : 1;
                  }),
                  0);
    }

    lock.reset();
    EXPECT_EQ(InChild([&] { return IsProjectLockedElsewhere(file) ? 1 : 0; }), 0);
    EXPECT_EQ(InChild([&] {
                  std::string childWhy;
                  return TProjectLock::TryTake(file, childWhy) ? 0 : 1;
              }),
              0);
    // A lock of a process that ended is gone with it.
    EXPECT_FALSE(IsProjectLockedElsewhere(file));
    EXPECT_FALSE(TProjectLock::TryTake((dir / "missing.qrn").string(), why));
    EXPECT_NE(why.find("missing.qrn"), std::string::npos) << why;
}

// A file replaced by another renamed over it (a compaction): the lock moves to the new file
// without a gap; without the commit it stays where it was.
TEST(ProjectLock, TheLockMovesToTheFileThatReplacesIt) {
    TempDir dir("projectlock");
    const std::string file = (dir / "Show.qrn").string();
    const std::string copy = file + "-compact";
    WriteFileText(file, "project");
    std::string why;
    auto lock = TProjectLock::TryTake(file, why);
    ASSERT_TRUE(lock) << why;

    // Not committed: the new file is not locked.
    WriteFileText(copy, "compacted");
    {
        TProjectLockHandover handover(file, copy);
        EXPECT_EQ(InChild([&] { return IsProjectLockedElsewhere(copy) ? 0 : 1; }), 0) << "locked before the rename";
    }
    EXPECT_EQ(InChild([&] { return IsProjectLockedElsewhere(copy) ? 1 : 0; }), 0);

    {
        TProjectLockHandover handover(file, copy);
        ASSERT_EQ(::rename(copy.c_str(), file.c_str()), 0);
        handover.Commit();
    }
    EXPECT_EQ(InChild([&] { return IsProjectLockedElsewhere(file) ? 0 : 1; }), 0);
    EXPECT_FALSE(IsProjectLockedElsewhere(file));
    EXPECT_FALSE(TProjectLock::TryTake(file, why)) << "still this process's";
    lock.reset();
    EXPECT_EQ(InChild([&] { return IsProjectLockedElsewhere(file) ? 1 : 0; }), 0);

    // Without a lock of this process nothing is taken.
    WriteFileText(copy, "compacted again");
    TProjectLockHandover none(file, copy);
    EXPECT_EQ(InChild([&] { return IsProjectLockedElsewhere(copy) ? 1 : 0; }), 0);
}

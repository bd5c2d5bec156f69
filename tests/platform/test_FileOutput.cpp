/*
 * Exercises the file-output layer against real files in temporary folders: atomic replacement,
 * descriptor ownership, copying, folder creation and exchanging paths. The usual shape is to
 * prepare a folder, make one call, then check its result together with what is left on disk, since
 * a failed call must leave no stray entry and must not harm an old target. Failures are provoked
 * by a scoped write-failure helper, by a file size limit in a child process, or by links and
 * folders placed where the output goes. Checks on errno follow directly after the call that set
 * it, before another system call can overwrite it.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/FailingOutput.h"
#include "platform/FileOutput.h"
#include "tests/common/TestSupport.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The factor 131 is odd, so the pattern runs through all 256 byte values before repeating: 7, 138,
// 13 and so on. A piece written at a wrong offset therefore shows up, unless it is off by a
// multiple of 256. Shorter results are prefixes of longer ones.
std::string Bytes(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return s;
}

// Directory order is unspecified, so callers compare either a single expected name or just the
// count. Names beginning with a dot are listed too, which lets a leftover temporary file show up.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// The mask drops the file type bits, so a regular file's 0100640 becomes 0640. stat follows links,
// and if it fails the zeroed struct yields mode 0 beside the recorded failure.
mode_t ModeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mode & 07777;
}

}  // namespace

TEST(FileOutput, AtomicFileReplacesTheTargetWithItsModeAndLeavesNothingBeside) {
    TempDir dir("fo");
    const fs::path target = dir / "data.bin";
    WriteFileText(target, "old content");
    ::chmod(target.c_str(), 0640);

    const std::string content = Bytes(300000);
    {
        TAtomicFile file(target.string());
        // The temporary file has to share the target's folder, because a rename replaces
        // atomically only within one file system.
        EXPECT_EQ(fs::path(file.TempName()).parent_path(), dir.path());
        file.Write(content.substr(0, 1000));
        // The uneven split, 1000 bytes and then 299000, shows that successive writes append.
        file.Write(content.substr(1000));
        EXPECT_EQ(ReadFileText(target), "old content") << "the target changes only at Commit";
        file.Commit();
    }
    EXPECT_EQ(ReadFileText(target), content);
    EXPECT_EQ(ModeOf(target), 0640u) << "a replaced file keeps its mode";
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"data.bin"});

    // A new file gets the mode a created file gets under the umask; an explicit mode wins.
    const fs::path fresh = dir / "fresh.txt";
    std::string error;
    // With a umask of 022 the requested mode is 0666 & ~022 = 0644.
    ASSERT_TRUE(WriteFileAtomically(fresh.string(), "x", 0666 & ~CurrentUmask(), error)) << error;
    EXPECT_EQ(ModeOf(fresh), 0666 & ~CurrentUmask());
    // The file now exists with the mode from the first call, so this shows that an explicit mode
    // beats the one already on the target.
    ASSERT_TRUE(WriteFileAtomically(fresh.string(), "yz", 0600, error)) << error;
    EXPECT_EQ(ReadFileText(fresh), "yz");
    EXPECT_EQ(ModeOf(fresh), 0600u);
}

TEST(FileOutput, DiskFullInTheMiddleLeavesTheOldTargetAndNoTemporaryFile) {
    const std::string content = Bytes(100000);
    // The budgets fail the write at the first byte, just after it, part of the way through, and
    // one byte before the end (99999 of 100000).
    for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4096},
                                       std::uint64_t{content.size() - 1}}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        TempDir dir("fo");
        const fs::path target = dir / "data.bin";
        const fs::path missing = dir / "new.bin";
        WriteFileText(target, "old content");
        {
            // The old content is written before this scope opens and read back after it closes, so
            // only the writes under test meet the simulated full disk.
            ScopedFailingWrites full(budget);
            // Either Write or Commit may be the one that throws; the test accepts both.
            try {
                TAtomicFile file(target.string());
                file.Write(content);
                file.Commit();
                ADD_FAILURE() << "the write went through";
            } catch (const EOsError& e) {
                EXPECT_EQ(e.Code(), ENOSPC);
                // The message has to name the file the caller asked for, not the temporary one.
                EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
            }
            std::string error;
            EXPECT_FALSE(WriteFileAtomically(missing.string(), content, 0644, error));
            EXPECT_NE(error.find("cannot write \"" + missing.string() + "\""), std::string::npos) << error;
        }
        EXPECT_EQ(ReadFileText(target), "old content");
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"data.bin"});
    }
}

TEST(FileOutput, ShortWritesAreCarriedOnAtTheRightOffsets) {
    TempDir dir("fo");
    const fs::path target = dir / "data.bin";
    const std::string content = Bytes(10007);
    {
        // The budget is the largest 64-bit value, so only the limit of 97 bytes per write matters.
        // 10007 bytes then take 104 calls, 103 full ones and a last one of 16 bytes, which is why
        // more than 100 calls are expected below.
        ScopedFailingWrites shortWrites(~std::uint64_t{0}, 97);
        TAtomicFile file(target.string());
        file.Write(content);
        // Going back into what was written, as a writer patching a header does.
        ASSERT_TRUE(WriteAllAt(file.Fd(), 5000, "PATCHED", 7));
        file.Commit();
        EXPECT_GT(ScopedFailingWrites::Calls(), 100u);
    }
    std::string expected = content;
    // The patch replaces seven bytes with seven, so the length stays at 10007 and every byte after
    // offset 5007 must still match.
    expected.replace(5000, 7, "PATCHED");
    EXPECT_EQ(ReadFileText(target), expected);
}

TEST(FileOutput, FailuresNameTheActionThePathAndTheSystemText) {
    EXPECT_EQ(OsErrorMessage("cannot open", "/x/y", ENOENT), "cannot open \"/x/y\": " + OsErrorText(ENOENT));
    // An empty path drops the quoted part along with its space.
    EXPECT_EQ(OsErrorMessage("cannot lock", "", EAGAIN), "cannot lock: " + OsErrorText(EAGAIN));

    const std::string target = "/nonexistent-folder-for-corvantis/file.txt";
    try {
        TAtomicFile file(target);
        ADD_FAILURE() << "a temporary file was made in a missing folder";
    } catch (const EOsError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_EQ(std::string(e.what()), OsErrorMessage("cannot create a temporary file beside", target, ENOENT));
    }

    // The owner closes exactly once; a released descriptor stays open.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        // From here the two owners are responsible for the pipe ends; the raw numbers are kept
        // only to compare and to read after the scope.
        TFileDescriptor read(fds[0]);
        TFileDescriptor write(fds[1]);
        TFileDescriptor moved(std::move(write));
        EXPECT_FALSE(write.Valid());
        EXPECT_TRUE(WriteAll(moved.Get(), std::string("abc")));
        EXPECT_TRUE(moved.Close());
        // A second Close finds nothing left to close and still reports success. Closing the old
        // number again could hit an unrelated descriptor that has since been given it.
        EXPECT_TRUE(moved.Close());
        // After Release the destructor has nothing to close, so the caller must close the
        // descriptor itself, as the end of this test does.
        const int kept = read.Release();
        EXPECT_EQ(kept, fds[0]);
    }
    char c = 0;
    // The write end is already closed, but the three bytes stay buffered in the pipe. Had the
    // owner closed the read end too, this read would fail with EBADF.
    EXPECT_EQ(::read(fds[0], &c, 1), 1) << "the released end is still open";
    EXPECT_EQ(c, 'a');
    ::close(fds[0]);
}

TEST(FileOutput, CopyFileContentsKeepsBytesAndModeAndReplacesTheTarget) {
    TempDir dir("fo");
    const fs::path from = dir / "from.bin";
    const fs::path to = dir / "to.bin";
    // Beyond one chunk of the reading fallback, with an odd size.
    const std::string content = Bytes(3 * 65536 + 17);
    WriteFileText(from, content);
    ::chmod(from.c_str(), 0750);
    ASSERT_TRUE(CopyFileContents(from.string(), to.string()));
    EXPECT_EQ(ReadFileText(to), content);
    // The source's mode passes through the umask: 0750 stays 0750 under 022 but becomes 0700 under
    // 077.
    EXPECT_EQ(ModeOf(to), 0750u & ~CurrentUmask());

    // A longer file of that name is replaced entirely; an empty source gives an empty copy.
    WriteFileText(to, Bytes(500000));
    // The target holds 500000 bytes against 196625 in the source, so a copy that merely overwrote
    // the start would leave an old tail behind.
    ASSERT_TRUE(CopyFileContents(from.string(), to.string()));
    EXPECT_EQ(ReadFileText(to), content);
    const fs::path empty = dir / "empty.bin";
    WriteFileText(empty, "");
    ASSERT_TRUE(CopyFileContents(empty.string(), to.string()));
    EXPECT_EQ(ReadFileText(to), "");
}

TEST(FileOutput, AFailedCopyLeavesNoTarget) {
    TempDir dir("fo");
    const fs::path to = dir / "to.bin";
    fs::create_directory(dir / "folder");
    // Two different failures: a source that doesn't exist, and one that exists but has no file
    // contents to copy.
    for (const fs::path& from : {dir / "missing.bin", dir / "folder"}) {
        SCOPED_TRACE(from.string());
        EXPECT_FALSE(CopyFileContents(from.string(), to.string()));
        EXPECT_FALSE(fs::exists(to));
    }

    // A file size limit stops the copy in the middle: the part already written goes again.
    const fs::path from = dir / "large.bin";
    WriteFileText(from, Bytes(1 << 20));
    // The limit and the ignored signal belong to the whole process, and an unprivileged process
    // can't raise a hard limit again, so they are set in a child. Its return value tells the cases
    // apart: 2 for a limit that could not be set, 3 for a copy that wrongly succeeded, 0 for the
    // expected failure.
    const int rc = InChild([&] {
        // By default SIGXFSZ ends the process; ignored, it lets the write past 64 KiB fail with
        // EFBIG so that the copy can clean up.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        if (CopyFileContents(from.string(), to.string())) return 3;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(fs::exists(to));
}

// Links and hard links where the copy goes are replaced, never written through: what they
// point to keeps its bytes, and the copy holds the source's.
TEST(FileOutput, CopyFileContentsReplacesLinksInsteadOfWritingThroughThem) {
    TempDir dir("fo");
    const fs::path from = dir / "from.bin";
    WriteFileText(from, Bytes(70000));
    const fs::path outside = dir / "outside.txt";
    WriteFileText(outside, "outside");
    fs::create_symlink(outside, dir / "link.bin");
    // This link's target doesn't exist, so writing through it would create nowhere.txt, which is
    // checked for after the loop.
    fs::create_symlink(dir / "nowhere.txt", dir / "dangling.bin");
    // A hard link can't be told by is_symlink. Only the unchanged bytes of outside.txt show that
    // the name was replaced and not the shared file rewritten.
    fs::create_hard_link(outside, dir / "hard.bin");
    for (const char* name : {"link.bin", "dangling.bin", "hard.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(CopyFileContents(from.string(), (dir / name).string())) << OsErrorText(errno);
        EXPECT_FALSE(fs::is_symlink(dir / name));
        EXPECT_EQ(ReadFileText(dir / name), Bytes(70000));
    }
    EXPECT_EQ(ReadFileText(outside), "outside");
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
    // Nothing but the copies is left beside them.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 5u);

    // A folder of the name stays a folder.
    fs::create_directory(dir / "folder.bin");
    EXPECT_FALSE(CopyFileContents(from.string(), (dir / "folder.bin").string()));
    EXPECT_TRUE(fs::is_directory(dir / "folder.bin"));
    EXPECT_EQ(FolderEntries(dir.path()).size(), 6u);
}

// Threads making folders below one link at once (the data files of one folder written side by
// side): whichever replaces the link, every one of them finds the folder made.
TEST(FileOutput, MakeFoldersBelowOneLinkFromManyThreadsAtOnce) {
    TempDir dir("fo");
    const fs::path base = dir / "work";
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    constexpr int kThreads = 8;
    // The link is put back each round, since a race over replacing it may show up in only a few of
    // many tries.
    for (int round = 0; round < 200; ++round) {
        fs::remove_all(base);
        fs::create_directories(base);
        fs::create_directory_symlink(outside, base / "notes");
        std::atomic<int> ready{0};
        std::atomic<int> made{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Each thread announces itself and spins until all eight have started, so that the
                // calls overlap as closely as possible.
                ++ready;
                while (ready.load() < kThreads) {
                }
                // The parity of t gives four threads sub0 and four sub1, so they compete both for
                // the link and for making the same subfolder.
                if (MakeFoldersBelow(base.string(), "notes/sub" + std::to_string(t % 2))) ++made;
            });
        for (std::thread& thread : threads) thread.join();
        // All threads are joined before this can leave the test; destroying a joinable std::thread
        // would terminate the program.
        ASSERT_EQ(made.load(), kThreads) << "round " << round;
        // symlink_status doesn't follow the last name, so a link to a folder fails here where a
        // plain is_directory would accept it.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(base / "notes")));
    }
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST(FileOutput, MakeFoldersBelowReplacesLinkedFoldersAndStopsAtFiles) {
    TempDir dir("fo");
    const fs::path base = dir / "work";
    const fs::path outside = dir / "outside";
    fs::create_directories(base / "real");
    fs::create_directories(outside / "deep");
    fs::create_directory_symlink(outside, base / "real" / "linked");
    fs::create_directory_symlink(outside / "deep", base / "top");
    // outside already contains deep, so a version that followed the link would find the path
    // complete and succeed without making anything. The checks below therefore look at each level
    // for a real folder, and at deep for being empty.
    ASSERT_TRUE(MakeFoldersBelow(base.string(), "real/linked/deep")) << OsErrorText(errno);
    ASSERT_TRUE(MakeFoldersBelow(base.string(), "top")) << OsErrorText(errno);
    for (const fs::path& folder : {base / "real" / "linked", base / "real" / "linked" / "deep", base / "top"})
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder))) << folder;
    EXPECT_TRUE(fs::is_empty(base / "real" / "linked" / "deep"));
    EXPECT_TRUE(fs::is_empty(base / "top"));
    EXPECT_TRUE(fs::is_directory(outside / "deep"));

    WriteFileText(base / "file", "a file");
    EXPECT_FALSE(MakeFoldersBelow(base.string(), "file/sub"));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(ReadFileText(base / "file"), "a file");
    // A relative path may not climb out of the base; followed literally, this one would make
    // escape beside work.
    EXPECT_FALSE(MakeFoldersBelow(base.string(), "../escape"));
    EXPECT_FALSE(fs::exists(dir / "escape"));

    // A new file's name made free: a link goes, its target stays; a folder stays.
    WriteFileText(outside / "target.txt", "kept");
    fs::create_symlink(outside / "target.txt", base / "new.txt");
    EXPECT_TRUE(ClearForNewFile((base / "new.txt").string()));
    // fs::exists on the path itself would follow a link, so the entry's own status is asked
    // instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "new.txt")));
    EXPECT_EQ(ReadFileText(outside / "target.txt"), "kept");
    // The name is already free by now, and that counts as success.
    EXPECT_TRUE(ClearForNewFile((base / "new.txt").string()));
    EXPECT_FALSE(ClearForNewFile((base / "real").string()));
}

// A copy told its bytes piece by piece stops where its caller says: false with ECANCELED and no
// part of the target left; told to go on, it counts up to the whole size.
TEST(FileOutput, CopyFileContentsTellsItsBytesAndStopsWhenAsked) {
    TempDir dir("fo");
    const fs::path from = dir / "large.bin";
    const fs::path to = dir / "to.bin";
    // 20971525 bytes, more than two pieces of 8 MiB, so a copy made in full pieces reports
    // 8388608, 16777216 and then 20971525.
    const std::string content = Bytes((20 << 20) + 5);
    WriteFileText(from, content);

    std::vector<std::uint64_t> told;
    EXPECT_FALSE(CopyFileContents(from.string(), to.string(), [&](std::uint64_t done, std::uint64_t size) {
        EXPECT_EQ(size, content.size());
        told.push_back(done);
        return false;
    }));
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_FALSE(fs::exists(to));
    // Refusing the first report must end the copy, with no further call to the callback.
    ASSERT_EQ(told.size(), 1u);

    told.clear();
    ASSERT_TRUE(CopyFileContents(from.string(), to.string(), [&](std::uint64_t done, std::uint64_t) {
        told.push_back(done);
        return true;
    }));
    EXPECT_EQ(ReadFileText(to), content);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), content.size());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    // A clone is told once; a copy in pieces of at most 8 MiB.
    if (told.size() > 1) {
        EXPECT_LE(told.front(), 8u << 20);
    }
}

TEST(FileOutput, ExchangePathsSwapsTwoFolders) {
    TempDir dir("fo");
    const fs::path a = dir / "a";
    const fs::path b = dir / "b";
    fs::create_directories(a / "sub");
    fs::create_directory(b);
    WriteFileText(a / "sub" / "one.txt", "one");
    WriteFileText(b / "two.txt", "two");
    // Exchanging needs support from the kernel and the file system. EINVAL or ENOSYS skips the
    // test, while any other error fails it.
    if (!ExchangePaths(a.string(), b.string())) {
        ASSERT_TRUE(errno == EINVAL || errno == ENOSYS) << OsErrorText(errno);
        GTEST_SKIP() << "the file system cannot exchange entries";
    }
    EXPECT_EQ(ReadFileText(b / "sub" / "one.txt"), "one");
    EXPECT_EQ(ReadFileText(a / "two.txt"), "two");
    // Each old name must be gone from its former place, which tells a swap from a copy or a merge.
    EXPECT_FALSE(fs::exists(a / "sub"));
    EXPECT_FALSE(fs::exists(b / "two.txt"));

    // Both must exist: nothing moves when one is missing.
    EXPECT_FALSE(ExchangePaths(a.string(), (dir / "missing").string()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ReadFileText(a / "two.txt"), "two");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

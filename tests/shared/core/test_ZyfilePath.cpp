/*
 * Exercises the path and file helpers on temporary folders: path texts, stored names, well-known
 * folders, single-file operations, locks, folder walks, copying and deleting. Stored names use
 * backslashes and ignore case, so several tests map them onto the real spelling on a
 * case-sensitive file system. Test trees contain links back to their own root or parent, dot names
 * and read-only entries, because walks and copies treat these specially. One test starts this same
 * program again as another user, and the lock test forks a child that holds a lock over a pair of
 * pipes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "shared/core/Zyfile.h"

namespace fs = std::filesystem;
using testsupport::ReadFileText;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFileText;

namespace {

// Clears all three write bits, since a single one left over could make the file count as writable.
void MakeReadOnly(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Sets a file's modification time to a fixed instant (seconds after 2024-01-01 00:00 UTC).
void SetTime(const fs::path& p, int offsetSeconds) {
    // The file clock may count from another epoch than the system clock, so the instant has to be
    // converted and not merely cast.
    const auto sys = std::chrono::sys_seconds{std::chrono::seconds{1704067200 + offsetSeconds}};
    fs::last_write_time(p, std::chrono::file_clock::from_sys(sys));
}

std::string S(const fs::path& p) { return p.string(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Path texts

TEST(ZyfilePath, IncludeBackslashAndExcludeTrailingSlashTrimmingRules) {
    // The last character is judged before trimming. Text that gets a separator added or removed
    // keeps its leading blanks, while text left as it is comes back trimmed: " /tmp" includes to "
    // /tmp/" but excludes to "/tmp". Just one separator is removed, so "a//" becomes "a/".
    struct Case { const char* in; const char* include; const char* exclude; };
    const Case cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"/tmp", "/tmp/", "/tmp"},
        {"/tmp/", "/tmp/", "/tmp"},
        {"/tmp/ ", "/tmp/ /", "/tmp/"},  // a blank after the separator gets a second one
        {" /tmp", " /tmp/", "/tmp"},      // leading blanks stay when something is appended
        {" /tmp/", "/tmp/", " /tmp"},     // nothing appended: the trimmed text
        {"a//", "a//", "a/"},
        {"http://host/", "http://host/", "http://host"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IncludeBackslash(c.in), c.include) << "[" << c.in << "]";
        EXPECT_EQ(ExcludeTrailingSlash(c.in), c.exclude) << "[" << c.in << "]";
    }
}

TEST(ZyfilePath, ExtensionAndNameWithoutExtension) {
    struct Case { const char* in; const char* ext; const char* noExt; };
    // The last dot counts, and only behind the last separator of either kind. A leading dot is no
    // exception: ".profile" is all extension, with an empty name.
    const Case cases[] = {
        {"file.txt", "txt", "file"},
        {"a.tar.gz", "gz", "a.tar"},
        {"noext", "", "noext"},
        {"dir.d/noext", "", "noext"},   // the folder's dot does not count
        {"dir.d\\noext", "", "noext"},  // stored names too
        {"name.", "", "name"},
        {".profile", "profile", ""},
        {"/x/.profile", "profile", ""},
        {"/x/y/File.PDF", "PDF", "File"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFileExtNoDot(c.in), c.ext) << c.in;
        EXPECT_EQ(ExtractFileNameNoExt(c.in), c.noExt) << c.in;
    }
}

TEST(ZyfilePath, IsAbsolutePathAndPathDepth) {
    for (const char* abs : {"/", "/a", "/a/b", "\\\\server\\share", "C:\\x", "c:/x"})
        EXPECT_TRUE(IsAbsolutePath(abs)) << abs;
    // "C:" and "C:x" depend on the drive's current folder and "\\x" on the current drive, so they
    // do not count as absolute.
    for (const char* rel : {"", "a", "a/b", "C:", "C:x", "\\x", "./a", "../a"}) EXPECT_FALSE(IsAbsolutePath(rel)) << rel;

    struct Case { const char* in; int depth; };
    // Depth is the number of separators of both kinds, without one at the very start: "/a/b/c" has
    // three and gives 2, "//x" has two and gives 1. A trailing one counts, so "a\\" gives 1.
    const Case cases[] = {{"file", 0}, {"", 0},     {"\\folder\\file", 1}, {"/a/b/c", 2},
                          {"a\\", 1},  {"a/b\\c", 2}, {"//x", 1},            {"docs\\sub\\f.pdf", 2}};
    for (const auto& c : cases) EXPECT_EQ(PathDepth(c.in), c.depth) << c.in;
}

TEST(ZyfilePath, ClassLibraryPathParts) {
    EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(ExtractFilePath("c.txt"), "");
    EXPECT_EQ(ExtractFileDir("/a/b/c.txt"), "/a/b");
    // The root keeps its separator; without it the result would be empty and no longer name a
    // folder.
    EXPECT_EQ(ExtractFileDir("/c.txt"), "/");
    EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(ExtractFileName("docs\\c.txt"), "c.txt");
    EXPECT_EQ(ExtractFileName("/a/b/"), "");
    EXPECT_EQ(ExtractFileExt("/a.d/b.tar.gz"), ".gz");
    EXPECT_EQ(ExtractFileExt("/a.d/b"), "");
    EXPECT_EQ(ChangeFileExt("/a.d/b.qrn", ".qrf"), "/a.d/b.qrf");
    // The dot in "a.d" belongs to a folder, so the new extension is appended to the name and does
    // not replace ".d/b".
    EXPECT_EQ(ChangeFileExt("/a.d/b", ".qrf"), "/a.d/b.qrf");
    EXPECT_EQ(ChangeFileExt("/a/b.txt", ""), "/a/b");
    EXPECT_EQ(ExcludeTrailingBackslash("/a/b/"), "/a/b");
    EXPECT_EQ(ExcludeTrailingBackslash("/a/b"), "/a/b");
    EXPECT_EQ(ExcludeTrailingBackslash("/"), "/");
}

TEST(ZyfilePath, UncPathOfALocalPathIsTheSamePath) {
    TempDir dir;
    EXPECT_EQ(UncPathOf(dir.str()), dir.str());
    EXPECT_EQ(UncPathOf("relative/file"), "relative/file");
    EXPECT_EQ(UncPathOf(""), "");
}

// ---------------------------------------------------------------------------------------------
// Stored names

TEST(ZyfilePath, StoredNameGuard) {
    // Names are judged part by part: two dots are refused when they form a whole part, while
    // "a..b.pdf" and "...x" pass. "docs/../a" is refused although it would end inside the folder,
    // and so are empty parts from doubled or trailing separators.
    for (const char* ok : {"a.pdf", "docs\\a.pdf", "docs/sub/a.pdf", "a..b.pdf", "...x", ".hidden", "a b\\c d.txt"})
        EXPECT_TRUE(IsSafeStoredName(ok)) << ok;
    for (const char* bad : {"", "..", "..\\a", "docs\\..\\..\\a", "docs/../a", "\\a", "/etc/passwd", "\\\\srv\\x",
                            "c:\\x", "c:x", "docs\\", "docs\\\\a", ".\\a", "docs\\.\\a", "a\\.."})
        EXPECT_FALSE(IsSafeStoredName(bad)) << bad;
    // System calls stop at the zero byte and would open "a", a different name from the one that
    // was checked.
    EXPECT_FALSE(IsSafeStoredName(std::string("a\0b", 3)));
}

TEST(ZyfilePath, StoredNamesAndPathsConvertBothWays) {
    // Lower-casing has to go beyond ASCII: the two bytes C3 9C become C3 BC, as the bytes of one
    // letter.
    EXPECT_EQ(PathToStoredName("Docs/Sub/F\xC3\x9C.PDF"), "docs\\sub\\f\xC3\xBC.pdf");
    std::string rel = "unchanged";
    EXPECT_TRUE(StoredNameToPath("docs\\sub\\f.pdf", rel));
    EXPECT_EQ(rel, "docs/sub/f.pdf");
    // A refused name leaves the output variable as it was, so a caller must look at the result
    // before using the path.
    EXPECT_FALSE(StoredNameToPath("..\\f.pdf", rel));
    EXPECT_EQ(rel, "docs/sub/f.pdf");
}

TEST(ZyfilePath, ResolveStoredNameMatchesTheFileSystemIgnoringCase) {
    TempDir dir;
    WriteFileText(dir / "Docs" / "Sub" / "File.PDF", "x");
    std::string path;
    ASSERT_TRUE(ResolveStoredName(dir.str(), "docs\\sub\\file.pdf", path));
    EXPECT_EQ(path, S(dir / "Docs" / "Sub" / "File.PDF"));
    EXPECT_EQ(ReadFileText(path), "x");
    // "docs" is found as "Docs", but nothing matches "new", so from there on the parts are taken
    // over as given. A missing file is therefore no failure, and the path can serve for creating
    // it.
    ASSERT_TRUE(ResolveStoredName(dir.str() + "/", "docs\\new\\x.pdf", path));
    EXPECT_EQ(path, S(dir / "Docs" / "new" / "x.pdf"));  // missing parts keep their spelling
    // An exact match wins over one that differs in case.
    WriteFileText(dir / "Docs" / "sub" / "other.txt", "y");
    // "Sub" and "sub" now both exist, so this needs a case-sensitive file system. By name order
    // "Sub" would come first, which shows that the exact match is tried before the order decides.
    ASSERT_TRUE(ResolveStoredName(dir.str(), "docs\\sub\\other.txt", path));
    EXPECT_EQ(path, S(dir / "Docs" / "sub" / "other.txt"));
    path = "kept";
    EXPECT_FALSE(ResolveStoredName(dir.str(), "docs\\..\\..\\etc\\passwd", path));
    EXPECT_FALSE(ResolveStoredName(dir.str(), "\\etc\\passwd", path));
    EXPECT_EQ(path, "kept");
}

TEST(ZyfilePath, ResolverGivesTheAnswersOfResolveStoredNameForAWholeList) {
    TempDir dir;
    // Names that differ only in case: the first by name order (bytes) wins, whatever order the
    // file system lists them in.
    WriteFileText(dir / "Docs" / "REPORT.pdf", "upper");
    WriteFileText(dir / "Docs" / "Report.pdf", "mixed");
    WriteFileText(dir / "Docs" / "report.PDF", "other");
    WriteFileText(dir / "DOCS2" / "a.txt", "a");
    WriteFileText(dir / "Docs" / "exact.txt", "e");
    WriteFileText(dir / "Docs" / "EXACT.TXT", "E");
    const std::vector<std::string> names = {"docs\\report.pdf", "docs\\exact.txt", "docs2\\a.txt",
                                            "docs\\missing\\x.pdf", "nothing.txt", "DOCS\\Report.pdf"};
    // One resolver answers the whole list, so whatever it remembers between names must not change
    // an answer; each is compared with a separate ResolveStoredName call.
    TStoredNameResolver resolver(dir.str());
    for (const std::string& name : names) {
        std::string one, many;
        ASSERT_TRUE(ResolveStoredName(dir.str(), name, one)) << name;
        ASSERT_TRUE(resolver.Resolve(name, many)) << name;
        EXPECT_EQ(many, one) << name;
    }
    std::string path;
    ASSERT_TRUE(resolver.Resolve("docs\\report.pdf", path));
    // No file is spelled exactly "report.pdf". In byte order capitals come before small letters,
    // so REPORT.pdf precedes Report.pdf and report.PDF.
    EXPECT_EQ(path, S(dir / "Docs" / "REPORT.pdf"));
    ASSERT_TRUE(resolver.Resolve("docs\\exact.txt", path));
    EXPECT_EQ(path, S(dir / "Docs" / "exact.txt"));
    path = "kept";
    EXPECT_FALSE(resolver.Resolve("docs\\..\\..\\etc\\passwd", path));
    EXPECT_EQ(path, "kept");
}

// ---------------------------------------------------------------------------------------------
// Well-known folders

TEST(ZyfilePath, WellKnownFoldersFollowXdg) {
    {
        ScopedEnv data("XDG_DATA_HOME", "/x/data");
        // One value ends in a slash and the others do not; each result must end in exactly one.
        ScopedEnv config("XDG_CONFIG_HOME", "/x/config/");
        ScopedEnv tmp("TMPDIR", "/x/tmp");
        EXPECT_EQ(GetUserAppDataFolder(), "/x/data/");
        EXPECT_EQ(GetUserConfigFolder(), "/x/config/");
        EXPECT_EQ(GetTempFolder(), "/x/tmp/");
    }
    {
        ScopedEnv home("HOME", "/home/u");
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        // The XDG rules accept absolute paths only, so this relative value counts as not set and
        // the default below HOME applies.
        ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
        ScopedEnv tmp("TMPDIR", std::nullopt);
        EXPECT_EQ(GetUserAppDataFolder(), "/home/u/.local/share/");
        EXPECT_EQ(GetUserConfigFolder(), "/home/u/.config/");
        EXPECT_EQ(GetTempFolder(), "/tmp/");
    }
    const std::string program = GetProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    // Ties the folder to the running program: the test binary must be built under this name, which
    // the child test further down also uses to start it.
    EXPECT_TRUE(FileExists(program + "shared_core_test_ZyfilePath"));
}

// ---------------------------------------------------------------------------------------------
// File operations

TEST(ZyfilePath, DeleteFileNowAndTheReadOnlyAttribute) {
    TempDir dir;
    const fs::path f = dir / "a.txt";
    WriteFileText(f, "x");
    EXPECT_FALSE(IsReadOnlyFile(S(f)));
    MakeReadOnly(f);
    EXPECT_TRUE(IsReadOnlyFile(S(f)));
    // On POSIX systems deleting needs write permission for the folder, not for the file, so the
    // system itself would allow this. The refusal has to come from looking at the file's own mode
    // bits.
    EXPECT_FALSE(DeleteFileNow(S(f)));  // a read-only file resists deletion
    EXPECT_TRUE(fs::exists(f));
    EXPECT_TRUE(ClearReadOnly(S(f)));
    EXPECT_FALSE(IsReadOnlyFile(S(f)));
    EXPECT_TRUE(DeleteFileNow(S(f)));
    EXPECT_FALSE(fs::exists(f));
    EXPECT_FALSE(DeleteFileNow(S(f)));
    EXPECT_FALSE(DeleteFileNow(dir.str()));  // never a folder
    EXPECT_FALSE(DeleteFileNow(""));
    // A file whose attributes cannot be read counts as read-only, so false means that the file
    // exists and is writable by its bits.
    EXPECT_TRUE(IsReadOnlyFile(S(dir / "missing")));  // attributes cannot be read
    EXPECT_FALSE(ClearReadOnly(S(dir / "missing")));
}

// Runs as "nobody" in a child process (see ClearReadOnlyIsFalseWhenRefused).
TEST(ZyfilePathChild, ClearReadOnlyOfAFileOfAnotherUser) {
    // The variable is set only by the parent test. In a normal run it is absent and the test skips
    // itself.
    const char* file = std::getenv("ZYFILE_CHILD_FILE");
    if (!file) GTEST_SKIP() << "runs only as the child of ClearReadOnlyIsFalseWhenRefused";
    // Leaves the process at once with a code that the parent recognises as "cannot be tested here"
    // and turns into a skip.
    if (!FileExists(file)) std::exit(77);  // the file cannot be reached as this user
    EXPECT_TRUE(IsReadOnlyFile(file));
    // Changing the mode takes the file's owner or root, and the child is neither, so the change is
    // refused and the file stays read-only.
    EXPECT_FALSE(ClearReadOnly(file));
    EXPECT_TRUE(IsReadOnlyFile(file));
}

TEST(ZyfilePath, ClearReadOnlyIsFalseWhenRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
    TempDir dir;
    // Execute permission lets the other user pass through the folder to a known path without being
    // able to list it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path f = dir / "root-owned.txt";
    WriteFileText(f, "x");
    fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // setpriv gives up root's user, group and supplementary groups before it starts this program
    // again; the filter limits the child to its single test.
    const auto r = testsupport::RunProcess(
        {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", GetProgramFolder() + "shared_core_test_ZyfilePath",
         "--gtest_filter=ZyfilePathChild.*"},
        {}, {"ZYFILE_CHILD_FILE=" + S(f)});
    if (r.exitCode == 77) GTEST_SKIP() << "the temporary folder is not reachable for nobody";
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // A skipped test, or a filter that matches none, also ends with exit code 0. Only the OK line
    // proves that the child's checks ran.
    EXPECT_NE(r.out.find("[       OK ] ZyfilePathChild.ClearReadOnlyOfAFileOfAnotherUser"), std::string::npos) << r.out;
    EXPECT_TRUE(IsReadOnlyFile(S(f)));
}

TEST(ZyfilePath, CopyFileOverwrite) {
    TempDir dir;
    WriteFileText(dir / "src.txt", "new");
    WriteFileText(dir / "dst.txt", "old content");
    EXPECT_TRUE(CopyFileOverwrite(S(dir / "src.txt"), S(dir / "dst.txt")));
    EXPECT_EQ(ReadFileText(dir / "dst.txt"), "new");
    EXPECT_TRUE(CopyFileOverwrite(S(dir / "src.txt"), S(dir / "fresh.txt")));
    EXPECT_EQ(ReadFileText(dir / "fresh.txt"), "new");
    EXPECT_FALSE(CopyFileOverwrite(S(dir / "missing.txt"), S(dir / "x.txt")));
    // The missing source has to be noticed before the target is created, or an empty file would
    // stay behind.
    EXPECT_FALSE(fs::exists(dir / "x.txt"));
    EXPECT_FALSE(CopyFileOverwrite(S(dir / "src.txt"), dir.str()));
    MakeReadOnly(dir / "dst.txt");
    WriteFileText(dir / "src.txt", "newer");
    // Overwriting stops at a read-only target even for root, whom the mode bits alone would not
    // hold back. ShellCopyFiles behaves differently and replaces such a file.
    EXPECT_FALSE(CopyFileOverwrite(S(dir / "src.txt"), S(dir / "dst.txt")));  // read-only target stays
    EXPECT_EQ(ReadFileText(dir / "dst.txt"), "new");
}

TEST(ZyfilePath, DeleteFilesByMask) {
    TempDir dir;
    // The odd start value shows that the count is set afresh, even when the folder does not exist,
    // which counts as success with nothing to delete.
    int count = 99;
    EXPECT_TRUE(DeleteFilesByMask(S(dir / "missing"), "*.*", count));
    EXPECT_EQ(count, 0);

    for (const char* name : {"a.txt", "B.TXT", ".hidden.txt", "c.log", "sub/d.txt", "txt"}) WriteFileText(dir / name, "x");
    EXPECT_TRUE(DeleteFilesByMask(dir.str(), "*.txt", count));
    // a.txt, B.TXT and .hidden.txt: the mask ignores case and takes dot files. The file named
    // "txt" stays because "*.txt" asks for a dot.
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_FALSE(fs::exists(dir / "B.TXT"));
    EXPECT_FALSE(fs::exists(dir / ".hidden.txt"));
    EXPECT_TRUE(fs::exists(dir / "c.log"));
    EXPECT_TRUE(fs::exists(dir / "sub" / "d.txt"));  // subfolders are not entered
    EXPECT_TRUE(fs::exists(dir / "txt"));

    WriteFileText(dir / "e.log", "x");
    MakeReadOnly(dir / "c.log");
    // The read-only c.log makes the result false, but the run goes on and e.log is deleted and
    // counted. A false result therefore does not mean that nothing was removed.
    EXPECT_FALSE(DeleteFilesByMask(dir.str() + "/", "*.log", count));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(fs::exists(dir / "c.log"));
    EXPECT_FALSE(fs::exists(dir / "e.log"));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));  // "*.*" never takes folders
    ClearReadOnly(S(dir / "c.log"));
    EXPECT_TRUE(DeleteFilesByMask(dir.str(), "*.*", count));
    // "*.*" also takes names without a dot, as on Windows, which is why "txt" goes too.
    EXPECT_EQ(count, 2);  // c.log and txt
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

TEST(ZyfilePath, DeleteListedFilesKeepsTheLinesOfFilesThatStay) {
    TempDir dir;
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) WriteFileText(dir / name, "x");
    MakeReadOnly(dir / "2.txt");
    TStrings list{S(dir / "1.txt"), S(dir / "2.txt"), S(dir / "3.txt"), S(dir / "missing.txt")};
    // The result is the number of lines left, not of files deleted: 1.txt and 3.txt are removed,
    // missing.txt drops out because there is nothing to delete, and 2.txt remains.
    EXPECT_EQ(DeleteListedFiles(list), 1);
    EXPECT_EQ(list, (TStrings{S(dir / "2.txt")}));
    EXPECT_FALSE(fs::exists(dir / "1.txt"));
    EXPECT_TRUE(fs::exists(dir / "2.txt"));
    TStrings empty;
    EXPECT_EQ(DeleteListedFiles(empty), 0);
}

TEST(ZyfilePath, CanOpenExclusiveSeesLocksOfThisAndOtherProcesses) {
    TempDir dir;
    const fs::path f = dir / "project.qrn";
    // A missing file gives false, so false alone does not prove that somebody holds a lock.
    EXPECT_FALSE(CanOpenExclusive(S(f)));
    WriteFileText(f, "data");
    EXPECT_TRUE(CanOpenExclusive(S(f)));
    {
        const int fd = ::open(f.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // flock belongs to the open file description. The function opens the file anew, so it
        // meets this lock although the same process holds it.
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_FALSE(CanOpenExclusive(S(f)));
        ::close(fd);
    }
    EXPECT_TRUE(CanOpenExclusive(S(f)));
    {
        // A record lock, as the database engine takes it.
        const int fd = ::open(f.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // The braces set every field to zero, which matters because the open-file-description lock
        // calls require l_pid to be 0.
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        lk.l_start = 0;
        lk.l_len = 1;
        // An ordinary F_SETLK lock would not do here: such locks belong to the process and never
        // conflict within it. This kind belongs to the open file, so it is visible from the same
        // process.
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lk), 0);
        EXPECT_FALSE(CanOpenExclusive(S(f)));
        ::close(fd);
    }
    {
        // Another process holding a lock until the test lets it go.
        int ready[2], hold[2];
        // The child reports over "ready" that it has tried to lock and then waits on "hold" until
        // the parent closes its end. Both pipes are made before the fork so that both sides own
        // them.
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(hold), 0);
        const int pid = testsupport::ForkChild([&] {
            ::close(ready[0]);
            ::close(hold[1]);
            // The child has just closed its own write end of "hold". If it kept that end open, its
            // read below would wait forever, since end of file comes only when no writer is left.
            const int fd = ::open(f.c_str(), O_RDWR);
            struct flock lk {};
            lk.l_type = F_WRLCK;
            lk.l_whence = SEEK_SET;
            // l_len stays 0, which covers the file to its end. The lock is the child's own and
            // vanishes when the child exits.
            const bool locked = fd >= 0 && ::fcntl(fd, F_SETLK, &lk) == 0;
            const char c = locked ? '1' : '0';
            (void)!::write(ready[1], &c, 1);
            char x;
            (void)!::read(hold[0], &x, 1);
            return 0;
        });
        ASSERT_GE(pid, 0);
        ::close(ready[1]);
        ::close(hold[0]);
        char c = 0;
        // Waiting for this byte removes the race: without it the check could run before the child
        // has its lock.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, '1');
        EXPECT_FALSE(CanOpenExclusive(S(f)));
        ::close(hold[1]);
        ::close(ready[0]);
        // The child has to be gone before the next check, because its lock is released only when
        // it ends.
        EXPECT_EQ(testsupport::WaitChild(pid), 0);
    }
    EXPECT_TRUE(CanOpenExclusive(S(f)));
    MakeReadOnly(f);
    // No lock is held any more; clearing the write bits alone is enough for a false result.
    EXPECT_FALSE(CanOpenExclusive(S(f)));
}

TEST(ZyfilePath, FileTimeToDateTimeGivesLocalTime) {
    TempDir dir;
    WriteFileText(dir / "a", "x");
    SetTime(dir / "a", 3600);  // 2024-01-01 01:00:00 UTC
    // POSIX zone texts count westward, so -3 means three hours ahead of UTC and 01:00 UTC becomes
    // 04:00 local time.
    ScopedEnv tz("TZ", "XYZ-3");
    // The C library must read TZ again after each change, or conversions could go on using the
    // zone set before.
    tzset();
    const TDateTime local = FileTimeToDateTime(fs::last_write_time(dir / "a"));
    EXPECT_EQ(DateTimeToIsoText(local), "2024-01-01 04:00:00");
    unsetenv("TZ");
    tzset();
}

// ---------------------------------------------------------------------------------------------
// Folder walks

namespace {

// root/
//   b.txt  A.txt  c.log  .h.txt  link-to-file.txt -> A.txt
//   Sub/ x.txt  Deep/ y.txt
//   a-sub/ z.txt
//   .dot/ d.txt
//   loop -> root (a link to a folder)
void MakeTree(const fs::path& root) {
    // Each file holds its own relative path as text. The link "loop" leads back to the root, so a
    // walk that followed it would list the same files again and again.
    for (const char* name : {"b.txt", "A.txt", "c.log", ".h.txt", "Sub/x.txt", "Sub/Deep/y.txt", "a-sub/z.txt",
                             ".dot/d.txt"})
        WriteFileText(root / name, name);
    fs::create_symlink(root / "A.txt", root / "link-to-file.txt");
    fs::create_directory_symlink(root, root / "loop");
}

}  // namespace

TEST(ZyfilePath, FindFilesToListFilesFirstThenSubfoldersByName) {
    TempDir dir;
    MakeTree(dir.path());
    const std::string r = dir.str() + "/";
    TStrings list{"kept"};
    FindFilesToList(dir.str(), "*.txt", false, list);
    // Results are appended and the list is not cleared first, so "kept" stays in front. The link
    // to a file is listed like a file.
    EXPECT_EQ(list, (TStrings{"kept", r + ".h.txt", r + "A.txt", r + "b.txt", r + "link-to-file.txt"}));

    list.clear();
    FindFilesToList(r, "*.txt", true, list);
    // Names are ordered without regard to case: by bytes "Sub" would come before "a-sub". A
    // folder's own files come before its subfolders, so Sub/x.txt precedes Sub/Deep/y.txt.
    EXPECT_EQ(list, (TStrings{r + ".h.txt", r + "A.txt", r + "b.txt", r + "link-to-file.txt", r + ".dot/d.txt",
                              r + "a-sub/z.txt", r + "Sub/x.txt", r + "Sub/Deep/y.txt"}));

    list.clear();
    FindFilesToList(r + "missing", "*.*", true, list);
    EXPECT_TRUE(list.empty());
}

TEST(ZyfilePath, FindFilesByAttrHonoursTheAttributeMask) {
    TempDir dir;
    MakeTree(dir.path());
    const std::string r = dir.str() + "/";
    // The mask part of the path is applied in every folder of the walk, not only in the first.
    // This attribute mask lets dot names in but no folders, as the "*sub*" call with the same
    // value shows.
    EXPECT_EQ(FindFilesByAttr(r + "*.txt", 0x27),
              (TStrings{r + ".h.txt", r + "A.txt", r + "b.txt", r + "link-to-file.txt", r + ".dot/d.txt",
                        r + "a-sub/z.txt", r + "Sub/x.txt", r + "Sub/Deep/y.txt"}));
    // Without the hidden bit, dot names are left out (files and folders).
    EXPECT_EQ(FindFilesByAttr(r + "*.txt", faReadOnly | faArchive),
              (TStrings{r + "A.txt", r + "b.txt", r + "link-to-file.txt", r + "a-sub/z.txt", r + "Sub/x.txt",
                        r + "Sub/Deep/y.txt"}));
    // With the directory bit, folders that match come too.
    EXPECT_EQ(FindFilesByAttr(r + "*sub*", faAnyFile), (TStrings{r + "a-sub", r + "Sub"}));
    EXPECT_EQ(FindFilesByAttr(r + "*sub*", 0x27), (TStrings{}));
    EXPECT_TRUE(FindFilesByAttr(r + "missing/*.*", faAnyFile).empty());
}

TEST(ZyfilePath, FilesStampTextOfEqualFoldersIsEqualAndChangesWithTheFiles) {
    TempDir one, two;
    // The same files, made in a different order.
    const char* names[] = {"b.pdf", "A.pdf", "sub/c.pdf", "Sub2/d.pdf"};
    for (const char* n : names) WriteFileText(one / n, std::string("content of ") + n);
    // Writing in reverse order may make the file system list the names differently, so an equal
    // stamp shows that the walk sorts them.
    for (int i = 3; i >= 0; --i) WriteFileText(two / names[i], std::string("content of ") + names[i]);
    int t = 0;
    for (const char* n : names) {
        // The times are set explicitly, 10 seconds apart, because the moment of writing would
        // differ between the two folders.
        SetTime(one / n, t);
        SetTime(two / n, t);
        t += 10;
    }
    const std::string stamp = FilesStampText(one.str() + "/*.*");
    ASSERT_FALSE(stamp.empty());
    EXPECT_EQ(stamp, FilesStampText(two.str() + "/*.*"));
    // A.pdf comes first by name, with 16 bytes and the time offset 10. The stamp therefore starts
    // with 16, directly followed by 1704067210 and nine zeros, the time in nanoseconds.
    const std::string expectedStart = std::to_string(std::string("content of A.pdf").size()) + "1704067210000000000";
    EXPECT_EQ(stamp.substr(0, expectedStart.size()), expectedStart);

    SetTime(two / "sub/c.pdf", 1000);  // touched
    const std::string touched = FilesStampText(two.str() + "/*.*");
    EXPECT_NE(touched, stamp);
    WriteFileText(two / "sub/e.pdf", "new");
    EXPECT_NE(FilesStampText(two.str() + "/*.*"), touched);
    fs::remove(two / "sub/e.pdf");
    // Adding and removing a file changes the folder's own time, yet the old stamp returns, so only
    // the files count.
    EXPECT_EQ(FilesStampText(two.str() + "/*.*"), touched);
    WriteFileText(two / "A.pdf", "resized content");
    // The time is put back to 10, so the size alone, 15 bytes against 16, has to change the stamp.
    SetTime(two / "A.pdf", 10);
    EXPECT_NE(FilesStampText(two.str() + "/*.*"), touched);

    EXPECT_EQ(FilesStampText(one.str() + "/missing/*.*"), "");
}

TEST(ZyfilePath, FolderSize) {
    // An empty path gives -1, whereas a missing folder gives 0, the same as an empty one.
    EXPECT_EQ(FolderSize("", true), -1);
    TempDir dir;
    EXPECT_EQ(FolderSize(S(dir / "missing"), true), 0);
    WriteFileText(dir / "a", std::string(100, 'x'));
    WriteFileText(dir / ".b", std::string(20, 'x'));          // dot files count
    WriteFileText(dir / "sub" / "c", std::string(5, 'x'));
    WriteFileText(dir / ".git" / "d", std::string(1000, 'x'));  // dot folders are not entered
    fs::create_directory_symlink(dir / "sub", dir / "link");    // links to folders are not followed
    EXPECT_EQ(FolderSize(dir.str(), false), 120);
    // 100 + 20 + 5 = 125. Entering .git would add 1000, and following the link would count the 5
    // bytes of sub twice.
    EXPECT_EQ(FolderSize(dir.str() + "/", true), 125);

    // Sizes beyond 32 bits (sparse files take no room).
    const fs::path big = dir / "big";
    fs::create_directory(big);
    WriteFileText(big / "1", "");
    WriteFileText(big / "2", "");
    // 3 GiB is already too much for a signed 32-bit number, and the sum of 6 GiB for an unsigned
    // one.
    fs::resize_file(big / "1", 3LL << 30);
    fs::resize_file(big / "2", 3LL << 30);
    EXPECT_EQ(FolderSize(S(big), true), 6LL << 30);
}

TEST(ZyfilePath, ShellCopyFilesCopiesAFolderContentWithSubfolders) {
    TempDir dir;
    const fs::path src = dir / "Work";
    for (const char* n : {"a.exe", "b.qrf", "autorun.inf", "sub/c.pdf", "sub/deep/d.pdf"}) WriteFileText(src / n, n);
    // The link points to the folder that contains the source, so copying through it would take in
    // the source and the target again.
    fs::create_directory_symlink(dir.path(), src / "loop");
    const fs::path dst = dir / "Publish CD";
    WriteFileText(dst / "b.qrf", "old");
    MakeReadOnly(dst / "b.qrf");  // no question: the shell copy overwrites it
    EXPECT_TRUE(ShellCopyFiles(S(src) + "/*", S(dst)));
    for (const char* n : {"a.exe", "b.qrf", "autorun.inf", "sub/c.pdf", "sub/deep/d.pdf"})
        EXPECT_EQ(ReadFileText(dst / n), n) << n;
    // Links to folders are left out and not recreated, yet the copy as a whole still counts as
    // successful.
    EXPECT_FALSE(fs::exists(dst / "loop"));

    // A mask takes only what matches.
    EXPECT_TRUE(ShellCopyFiles(S(src) + "/*.pdf", S(dir / "none")));
    // The mask applies to the entries directly in the source. "sub" does not match "*.pdf", so the
    // PDF files in it are not reached; the call still succeeds and creates the target folder.
    EXPECT_TRUE(fs::is_directory(dir / "none"));
    EXPECT_TRUE(fs::is_empty(dir / "none"));
    EXPECT_TRUE(ShellCopyFiles(S(src) + "/*.EXE", S(dir / "exe")));
    EXPECT_EQ(ReadFileText(dir / "exe" / "a.exe"), "a.exe");
}

TEST(ZyfilePath, ShellCopyFilesOfOneFileOrFolder) {
    TempDir dir;
    WriteFileText(dir / "f.txt", "f");
    WriteFileText(dir / "folder" / "g.txt", "g");
    fs::create_directory(dir / "target");
    EXPECT_TRUE(ShellCopyFiles(S(dir / "f.txt"), S(dir / "target")));
    EXPECT_EQ(ReadFileText(dir / "target" / "f.txt"), "f");
    // What the target means depends on whether it exists. An existing folder receives the file
    // under its old name; a path that does not exist becomes the new name, with missing parent
    // folders created.
    EXPECT_TRUE(ShellCopyFiles(S(dir / "f.txt"), S(dir / "new" / "renamed.txt")));
    EXPECT_EQ(ReadFileText(dir / "new" / "renamed.txt"), "f");
    EXPECT_TRUE(ShellCopyFiles(S(dir / "folder"), S(dir / "target")));
    EXPECT_EQ(ReadFileText(dir / "target" / "folder" / "g.txt"), "g");
    // The same rule for folders: into the existing "target" it went as target/folder, while the
    // new "copy" takes the content directly.
    EXPECT_TRUE(ShellCopyFiles(S(dir / "folder"), S(dir / "copy")));
    EXPECT_EQ(ReadFileText(dir / "copy" / "g.txt"), "g");

    EXPECT_FALSE(ShellCopyFiles(S(dir / "missing"), S(dir / "target")));
    // A mask fails when its folder is missing, unlike the mask above that merely matched nothing.
    EXPECT_FALSE(ShellCopyFiles(S(dir / "missing") + "/*", S(dir / "target")));
    EXPECT_FALSE(ShellCopyFiles("", S(dir / "target")));
    EXPECT_FALSE(ShellCopyFiles(S(dir / "f.txt"), ""));
    // Never into itself.
    EXPECT_FALSE(ShellCopyFiles(S(dir / "folder"), S(dir / "folder" / "inner")));
    // The mask includes "folder", which contains the target, so the copy would meet its own
    // output. The check has to cover each matched entry, not only the text before the mask.
    EXPECT_FALSE(ShellCopyFiles(dir.str() + "/*", S(dir / "folder" / "inner")));
    EXPECT_FALSE(fs::exists(dir / "folder" / "inner" / "folder"));
}

TEST(ZyfilePath, ShellDeleteFolder) {
    TempDir dir;
    const fs::path f = dir / "Publish EXE";
    WriteFileText(f / "a.exe", "x");
    WriteFileText(f / "ro" / "b.txt", "x");
    MakeReadOnly(f / "a.exe");
    // Without write permission on the folder, an ordinary user cannot remove b.txt from it, so
    // deleting the tree has to lift that protection first.
    fs::permissions(f / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(ShellDeleteFolder(S(f) + "/", false, false));  // given with a trailing separator
    EXPECT_FALSE(fs::exists(f));
    EXPECT_FALSE(ShellDeleteFolder(S(f), false, false));  // no longer there

    // Refused: empty, relative, the root, and a file.
    EXPECT_FALSE(ShellDeleteFolder("", false, false));
    EXPECT_FALSE(ShellDeleteFolder("relative", false, false));
    EXPECT_FALSE(ShellDeleteFolder("/", false, false));
    // This path names the root only once its ".." is resolved, so comparing the text with "/"
    // would not be enough. "//" is refused in the same way.
    EXPECT_FALSE(ShellDeleteFolder("/tmp/..", false, false));
    EXPECT_FALSE(ShellDeleteFolder("//", false, false));
    WriteFileText(dir / "file", "x");
    EXPECT_FALSE(ShellDeleteFolder(S(dir / "file"), false, false));
    EXPECT_TRUE(fs::exists(dir / "file"));

    // A link to a folder: only the link goes.
    WriteFileText(dir / "real" / "keep.txt", "x");
    fs::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_TRUE(ShellDeleteFolder(S(dir / "link"), false, false));
    // symlink_status looks at the link itself; a plain exists would follow it and answer for its
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_TRUE(fs::exists(dir / "real" / "keep.txt"));
}

TEST(ZyfilePath, ShellDeleteFolderToTheRecycleBin) {
    TempDir dir;
    TempDir data;
    // The recycle bin lies below XDG_DATA_HOME, so pointing that at a temporary folder keeps the
    // test out of the user's own bin.
    ScopedEnv env("XDG_DATA_HOME", data.str());
    WriteFileText(dir / "old" / "a.txt", "x");
    EXPECT_TRUE(ShellDeleteFolder(S(dir / "old"), true, false));
    EXPECT_FALSE(fs::exists(dir / "old"));
    EXPECT_EQ(ReadFileText(data / "Trash/files/old/a.txt"), "x");
    const std::string info = ReadFileText(data / "Trash/info/old.trashinfo");
    // The folder moves to Trash/files while a text of the same name in Trash/info records where it
    // came from, as the freedesktop.org layout has it. The date itself is not compared because it
    // changes with each run.
    EXPECT_NE(info.find("[Trash Info]\nPath=" + S(dir / "old") + "\nDeletionDate="), std::string::npos) << info;
    // A second folder of the same name gets a name of its own.
    WriteFileText(dir / "old" / "b.txt", "y");
    EXPECT_TRUE(ShellDeleteFolder(S(dir / "old"), true, false));
    // The number is appended to the name, giving old.2, so the first deleted folder is neither
    // replaced nor merged with the second.
    EXPECT_EQ(ReadFileText(data / "Trash/files/old.2/b.txt"), "y");
}

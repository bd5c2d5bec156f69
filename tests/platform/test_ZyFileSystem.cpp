/*
 * Checks the file system helpers in two ways. The parsers for mount and lock tables get fixed
 * text, so their results do not depend on the machine's own mounts and locks. The helpers for
 * permissions, identity and file type work on real files in a temporary folder, with symbolic
 * links as the main edge case: some calls must follow them, one must not.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/common/TestSupport.h"
#include "platform/ZyFileSystem.h"

namespace {

// Sample in the format of /proc/self/mountinfo. The mount point is the fifth field; type and
// source follow the lone "-". The kernel writes a blank in a path as \040, so the parser has to
// decode it in both the mount point and the source.
const char* kMountInfo =
    "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 22 0:35 / /mnt/share rw,relatime shared:20 - cifs //fileserver/Projects rw,vers=3.1.1\n"
    "41 22 0:36 /export/sub /mnt/nfs rw - nfs4 nas:/export/sub rw\n"
    "42 40 0:37 / /mnt/share/local rw - tmpfs tmpfs rw\n"
    "43 22 0:38 / /mnt/with\\040blank rw - smb3 //srv/with\\040blank rw\n";

}  // namespace

TEST(ZyFileSystem, NetworkNameOfMountedShares) {
    struct Case { const char* path; bool network; const char* expected; };
    // Paths are normalized before the lookup, whole path components are compared, and the
    // innermost mount decides. For NFS the source nas:/export/sub becomes //nas/export/sub, and
    // the rest of the path follows it.
    const Case cases[] = {
        {"/mnt/share/Customer/a.qrn", true, "//fileserver/Projects/Customer/a.qrn"},
        {"/mnt/share", true, "//fileserver/Projects"},
        {"/mnt/share/../share/x", true, "//fileserver/Projects/x"},
        {"/mnt/sharex/a", false, ""},              // not below the mount point
        {"/mnt/share/local/a", false, ""},         // a local mount on top of the share
        {"/mnt/nfs/dir/f", true, "//nas/export/sub/dir/f"},
        {"/mnt/with blank/f", true, "//srv/with blank/f"},
        {"/home/user/a.qrn", false, ""},
    };
    for (const auto& c : cases) {
        // Preset so that the check below proves the output is left alone when the path is not on a
        // share.
        std::string out = "untouched";
        EXPECT_EQ(NetworkNameFromMountInfo(kMountInfo, c.path, out), c.network) << c.path;
        EXPECT_EQ(out, c.network ? c.expected : "untouched") << c.path;
    }
    std::string out;
    // A relative path cannot be matched to a mount point, and a line without the expected fields
    // is passed over; both give false.
    EXPECT_FALSE(NetworkNameFromMountInfo(kMountInfo, "relative/path", out));
    EXPECT_FALSE(NetworkNameFromMountInfo("garbage line\n", "/a", out));
}

TEST(ZyFileSystem, LocksTextNamesTheLockedInode) {
    // Device numbers in this text are hexadecimal, the inode is decimal: fe:00 is device 254, 0.
    // The "->" line is a waiting lock with one more field, which shifts the rest.
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 1234 08:01:123456 0 EOF\n"
        "1: -> POSIX  ADVISORY  WRITE 999 08:01:777 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 1479 fe:00:10953731 0 EOF\n"
        "3: OFDLCK ADVISORY  READ  -1 00:2e:42 1073741824 1073742335\n";
    EXPECT_TRUE(LocksTextHasInode(locks, 8, 1, 123456));
    EXPECT_TRUE(LocksTextHasInode(locks, 8, 1, 777));
    EXPECT_TRUE(LocksTextHasInode(locks, 254, 0, 10953731));
    EXPECT_TRUE(LocksTextHasInode(locks, 0, 0x2e, 42));
    EXPECT_FALSE(LocksTextHasInode(locks, 8, 2, 123456));  // same inode number, other device
    // 12345 is the beginning of 123456, so a plain text search would wrongly find it.
    EXPECT_FALSE(LocksTextHasInode(locks, 8, 1, 12345));
    EXPECT_FALSE(LocksTextHasInode("", 8, 1, 1));
}

TEST(ZyFileSystem, OwnerWriteBitIsTheReadOnlyAttribute) {
    testsupport::TempDir dir;
    const auto f = dir / "f";
    testsupport::WriteFileText(f, "x");
    bool writable = false;
    ASSERT_TRUE(GetOwnerWritable(f.string(), writable));
    EXPECT_TRUE(writable);
    EXPECT_TRUE(SetOwnerWritable(f.string(), false));
    ASSERT_TRUE(GetOwnerWritable(f.string(), writable));
    EXPECT_FALSE(writable);
    EXPECT_FALSE(GetOwnerWritable((dir / "missing").string(), writable));
    EXPECT_FALSE(SetOwnerWritable((dir / "missing").string(), true));
    // The file is read-only at this point, which does not stop root; for other users the right
    // side is already true and the result of the call is not judged.
    EXPECT_TRUE(HasReadWriteAccess(f.string()) || geteuid() != 0);
}

TEST(ZyFileSystem, ExecutableFileIsARegularFileWithTheRightToRun) {
    testsupport::TempDir dir("exec");
    const std::filesystem::path program = dir / "program";
    const std::filesystem::path document = dir / "document.txt";
    const std::filesystem::path link = dir / "link-to-program";
    testsupport::WriteFileText(program, "#!/bin/sh\n");
    testsupport::WriteFileText(document, "text");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec | std::filesystem::perms::others_exec);
    // Set explicitly, so that neither umask nor the way the file was written can leave an execute
    // bit.
    std::filesystem::permissions(document, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(program, link);
    EXPECT_TRUE(IsExecutableFile(program.string()));
    EXPECT_TRUE(IsExecutableFile(link.string()));                  // links are followed
    EXPECT_FALSE(IsExecutableFile(document.string()));             // no execute bit, even for root
    EXPECT_FALSE(IsExecutableFile(dir.str()));                     // a folder may be entered, not run
    EXPECT_FALSE(IsExecutableFile((dir / "missing").string()));
    EXPECT_FALSE(IsExecutableFile(""));
}

// Followed through links, the status is the target's: its identity and mode; a dangling link, a
// missing path fail, and a folder is no file.
TEST(ZyFileSystem, FollowedStatusIsTheLinkTargets) {
    testsupport::TempDir dir("followed");
    const std::string file = (dir / "file.txt").string(), link = (dir / "link.txt").string();
    testsupport::WriteFileText(file, "twelve bytes");
    // Fixes the mode independently of the umask, because 0640 is compared exactly below.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    TFileIdentity identity;
    ASSERT_TRUE(GetFileIdentity(file, identity));
    for (const std::string& path : {file, link}) {
        // A new object for each path, so the link cannot pass with values left over from the file.
        TFollowedStatus status;
        ASSERT_TRUE(GetFollowedStatus(path, status)) << path;
        EXPECT_TRUE(status.IsFile);
        EXPECT_TRUE(status.Identity == identity) << path;
        // The text has 12 characters; the link's own size would be the length of the path it
        // holds.
        EXPECT_EQ(status.Identity.Size, 12);
        // Just the permission bits, without the file type that st_mode also carries.
        EXPECT_EQ(status.Permissions, 0640u);
    }
    TFollowedStatus folder;
    // A folder is a successful query with IsFile false; failure is kept for paths that lead
    // nowhere.
    ASSERT_TRUE(GetFollowedStatus(dir.path().string(), folder));
    EXPECT_FALSE(folder.IsFile);
    TFollowedStatus none;
    EXPECT_FALSE(GetFollowedStatus((dir / "dangling").string(), none));
    EXPECT_FALSE(GetFollowedStatus((dir / "missing").string(), none));
}

TEST(ZyFileSystem, OwnFileTypeOfAListedEntryNeverFollowsALink) {
    testsupport::TempDir dir("own");
    testsupport::WriteFileText((dir / "file.txt").string(), "x");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(symlink((dir / "file.txt").c_str(), (dir / "to-file").c_str()), 0);
    ASSERT_EQ(symlink((dir / "folder").c_str(), (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    // A pipe shows that the type is found without opening the entry: opening a pipe for reading
    // would wait for a writer.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::map<std::string, std::filesystem::file_type> expected = {
        {"file.txt", std::filesystem::file_type::regular},  {"folder", std::filesystem::file_type::directory},
        {"to-file", std::filesystem::file_type::symlink},   {"to-folder", std::filesystem::file_type::symlink},
        {"dangling", std::filesystem::file_type::symlink},  {"pipe", std::filesystem::file_type::fifo},
    };
    std::map<std::string, std::filesystem::file_type> listed;
    // The listing comes in no fixed order; collecting it in a map makes the comparison independent
    // of that, and also catches missing or extra entries.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::error_code ec;
        listed[entry.path().filename().string()] = OwnFileType(entry, ec);
        // The dangling link must not give an error either, since its target is never looked up.
        EXPECT_FALSE(ec) << entry.path();
    }
    EXPECT_EQ(listed, expected);
    // An entry made without the listing's type is looked at.
    std::error_code ec;
    // Following the link would give directory here, so the result shows that the link itself was
    // examined.
    EXPECT_EQ(OwnFileType(std::filesystem::directory_entry(dir / "to-folder"), ec), std::filesystem::file_type::symlink);
}

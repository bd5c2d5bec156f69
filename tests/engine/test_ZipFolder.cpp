// The ZIP archive of a work folder (ZipFolder): read back with unzip.

#include "engine/ZipFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using LogCapture = testsupport::TLogCapture;

using testsupport::Pattern;

// Lists an archive through the external unzip program, which has to be installed; -Z1 prints one
// entry name per line.
std::vector<std::string> ZipListing(const fs::path& zip) {
    const ProcessResult r = RunProcess({"unzip", "-Z1", zip.string()});
    std::vector<std::string> names;
    std::string line;
    // A name is taken over at its newline, so "a.txt\n" gives one entry and text without a closing
    // newline is dropped.
    for (char c : r.out) {
        if (c == '\n') {
            names.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return names;
}

}  // namespace

// Only visible files directly in the folder are packed; the subfolder with its content and the dot
// file are left out.
TEST(ZipFolder, StoresTheFilesOfTheFolderOnly) {
    TempDir dir;
    const fs::path folder = dir / "Work";
    fs::create_directories(folder / "sub");
    WriteFileText(folder / "autorun.inf", "[autorun]\r\nopen=Demo.exe\r\n");
    WriteFileText(folder / "Demo.qrf", Pattern(2 * 1024 * 1024, 5));
    WriteFileText(folder / "Demo.exe", std::string(100000, 'x'));
    WriteFileText(folder / "name with blank.txt", "b");
    WriteFileText(folder / "sub" / "inner.txt", "not packed");
    WriteFileText(folder / ".hidden", "not packed");
    const fs::path zip = dir / "out" / "Work.zip";
    // The later failure test shows that ZipFolder does not create the target's folder, so it is
    // made here.
    fs::create_directories(zip.parent_path());

    ASSERT_TRUE(ZipFolder(folder.string(), zip.string()));
    // The order is part of the check: names are sorted by byte value, which puts upper-case "Demo"
    // before "autorun".
    EXPECT_EQ(ZipListing(zip), (std::vector<std::string>{"Demo.exe", "Demo.qrf", "autorun.inf", "name with blank.txt"}));
    EXPECT_EQ(RunProcess({"unzip", "-tq", zip.string()}).exitCode, 0);
    const ProcessResult verbose = RunProcess({"unzip", "-v", zip.string()});
    // Defl:N is how unzip shows deflate. Together with the next check it means that even the
    // one-byte file is deflated, not stored.
    EXPECT_NE(verbose.out.find("Defl:N"), std::string::npos) << verbose.out;
    EXPECT_EQ(verbose.out.find("Stored"), std::string::npos);

    TempDir unpacked;
    ASSERT_EQ(RunProcess({"unzip", "-q", zip.string(), "-d", unpacked.str()}).exitCode, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two megabytes of content.
    EXPECT_TRUE(ReadFileText(unpacked / "Demo.qrf") == ReadFileText(folder / "Demo.qrf"));
    EXPECT_EQ(ReadFileText(unpacked / "autorun.inf"), "[autorun]\r\nopen=Demo.exe\r\n");
}

// The target lies in the folder being packed, so the archive has to be kept out of its own
// listing.
TEST(ZipFolder, NeverPacksItself) {
    TempDir dir;
    WriteFileText(dir / "a.txt", "a");
    WriteFileText(dir / "Work.zip", "an old archive");  // replaced, and not packed either
    ASSERT_TRUE(ZipFolder(dir.str(), (dir / "Work.zip").string()));
    EXPECT_EQ(ZipListing(dir / "Work.zip"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(RunProcess({"unzip", "-tq", (dir / "Work.zip").string()}).exitCode, 0);

    // Again, now with the previous archive in the folder.
    ASSERT_TRUE(ZipFolder(dir.str() + "/", (dir / "Work.zip").string()));
    EXPECT_EQ(ZipListing(dir / "Work.zip"), std::vector<std::string>{"a.txt"});
}

TEST(ZipFolder, EmptyFolderGivesAnEmptyArchive) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    ASSERT_TRUE(ZipFolder((dir / "empty").string(), (dir / "e.zip").string()));
    const std::string bytes = ReadFileText(dir / "e.zip");
    // An archive without entries is just the end-of-central-directory record: a 4-byte signature
    // and 18 bytes that are all zero here, as there are no entries, no directory and no comment.
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x05\x06", 4));
    EXPECT_EQ(bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_NE(RunProcess({"unzip", "-Z1", (dir / "e.zip").string()}).out.find("Empty zipfile"), std::string::npos);
}

TEST(ZipFolder, FailuresAreLogged) {
    LogCapture log;
    TempDir dir;
    const std::string missing = (dir / "missing").string();
    // First failure: the source folder does not exist, and no archive may be left behind.
    EXPECT_FALSE(ZipFolder(missing, (dir / "x.zip").string()));
    EXPECT_TRUE(log.Has("Error zipping directory " + missing + " to file " + (dir / "x.zip").string() + "."));
    EXPECT_FALSE(fs::exists(dir / "x.zip"));

    WriteFileText(dir / "a.txt", "a");
    // Second failure: the source is readable, but the folder meant to hold the archive is missing.
    // The log line has the same form in both cases.
    const std::string badZip = (dir / "no-folder" / "x.zip").string();
    EXPECT_FALSE(ZipFolder(dir.str(), badZip));
    EXPECT_TRUE(log.Has("Error zipping directory " + dir.str() + " to file " + badZip + "."));
}

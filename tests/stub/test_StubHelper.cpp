/*
 * Checks how stored archive names become paths, how part file names are made and recognised, and
 * how archive entries are unpacked to disk. The name tests are tables whose rows go through
 * SafeEntryName, which returns whether it accepts a name and fills in the path. The unpacking
 * tests build an archive in memory, let a TZipArchiveReader read it through ReadString, and have
 * THelper write the entries below the current directory. The fixture therefore makes a temporary
 * folder the working directory of the whole process, and the tests judge the outcome by the files
 * found there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "stub/StubHelper.h"
#include "tests/stub/StubTestZip.h"
#include "tests/common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileText;
using testsupport::TempDir;
using testsupport::WriteFileText;
using stubtest::Stored;

// The name is a std::string rather than a C string so that a row can hold a zero byte, as the last
// row does with its three bytes.
struct SafeNameCase {
    std::string stored;
    const char* expected;  // nullptr: refused
};

void PrintTo(const SafeNameCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class SafeEntryNameTest : public ::testing::TestWithParam<SafeNameCase> {};

TEST_P(SafeEntryNameTest, KeepsEveryNameInsideTheTarget) {
    const SafeNameCase& c = GetParam();
    TStubText path;
    // The length goes in separately, so a zero byte inside the name reaches the check instead of
    // ending the name early.
    const bool ok = SafeEntryName(c.stored.data(), c.stored.size(), path);
    if (c.expected) {
        ASSERT_TRUE(ok) << c.stored;
        EXPECT_STREQ(path.c_str(), c.expected);
    } else {
        EXPECT_FALSE(ok) << c.stored;
    }
}

// Both kinds of slash separate components. Empty and "." components drop out, so "./docs//a.pdf"
// becomes "docs/a.pdf", and a name with nothing left, such as "./", is refused. A component that
// is exactly ".." is refused even where the path would stay inside, as in "docs/..", while
// "..name" and "x..y" are ordinary names.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeEntryNameTest,
    ::testing::Values(SafeNameCase{"player.exe", "player.exe"},
                      SafeNameCase{"docs/sub/a.pdf", "docs/sub/a.pdf"},
                      SafeNameCase{"docs\\sub\\a.pdf", "docs/sub/a.pdf"},
                      SafeNameCase{"./docs//a.pdf", "docs/a.pdf"},
                      SafeNameCase{"docs/", "docs"},
                      SafeNameCase{"Catalog 2024.exe", "Catalog 2024.exe"},
                      SafeNameCase{"..name/x..y", "..name/x..y"},
                      SafeNameCase{"../escape.txt", nullptr},
                      SafeNameCase{"docs/../../up.txt", nullptr},
                      SafeNameCase{"docs\\..\\..\\up.txt", nullptr},
                      SafeNameCase{"docs/..", nullptr},
                      SafeNameCase{"/etc/passwd", nullptr},
                      SafeNameCase{"\\windows\\win.ini", nullptr},
                      SafeNameCase{"C:/drive.txt", nullptr},
                      SafeNameCase{"c:evil.txt", nullptr},
                      SafeNameCase{"", nullptr},
                      SafeNameCase{"./", nullptr},
                      SafeNameCase{std::string("a\0b", 3), nullptr}));

struct WindowsNameCase {
    std::string stored;
    bool linuxKeeps;    // accepted under Linux rules (the name is harmless there)
    bool windowsKeeps;  // accepted under Windows rules
};

void PrintTo(const WindowsNameCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class WindowsEntryNameTest : public ::testing::TestWithParam<WindowsNameCase> {};

// Windows strips trailing dots and blanks, opens devices by name and reads ":" as a drive or a
// data stream, so the Windows stub refuses such names while the Linux stub keeps them.
TEST_P(WindowsEntryNameTest, WindowsRulesRefuseWhatWindowsReadsDifferently) {
    const WindowsNameCase& c = GetParam();
    TStubText path;
    // The last argument picks the rule set, so one run covers both systems. Only the verdict is
    // compared; the path object is simply reused by the second call.
    EXPECT_EQ(SafeEntryName(c.stored.data(), c.stored.size(), path, false), c.linuxKeeps) << c.stored;
    EXPECT_EQ(SafeEntryName(c.stored.data(), c.stored.size(), path, true), c.windowsKeeps) << c.stored;
}

// A device name counts in upper, lower or mixed case, inside a folder, with an extension
// ("docs/nul.txt") and with a blank before it ("Aux .log"). It has to be the whole part before the
// extension: "console.txt" is not CON, and COM9 is refused while COM10 is kept.
INSTANTIATE_TEST_SUITE_P(
    Names, WindowsEntryNameTest,
    ::testing::Values(WindowsNameCase{"docs/Katalog 2024.pdf", true, true},
                      WindowsNameCase{"docs/v1.2/notes.txt", true, true},
                      WindowsNameCase{"console.txt", true, true},
                      WindowsNameCase{"COM10.txt", true, true},
                      WindowsNameCase{"docs/.../x.txt", true, false},
                      WindowsNameCase{"docs/.. /x.txt", true, false},
                      WindowsNameCase{". /x.txt", true, false},
                      WindowsNameCase{"file.txt:stream", true, false},
                      WindowsNameCase{"sub/c:x.txt", true, false},
                      WindowsNameCase{"CON", true, false},
                      WindowsNameCase{"docs/nul.txt", true, false},
                      WindowsNameCase{"Aux .log", true, false},
                      WindowsNameCase{"lpt1", true, false},
                      WindowsNameCase{"COM9.dat", true, false},
                      WindowsNameCase{"conout$", true, false},
                      WindowsNameCase{"../x.txt", false, false}));

// The names of part files, which a later run removes when their run has ended: only the two
// forms the stub makes, with a process id of at most ten digits.
TEST(PartNameTest, OnlyTheStubsOwnPartNamesAreRecognised) {
    TStubText made;
    unsigned long pid = 0;
    MakePartName(4321, false, made);
    EXPECT_STREQ(made.c_str(), ".yarvstub-4321.part");
    EXPECT_TRUE(IsPartName(made.c_str(), pid));
    EXPECT_EQ(pid, 4321u);
    // The largest 32-bit value has exactly ten digits, the longest id accepted. As pid still holds
    // 4321 here, the comparison below passes only if IsPartName stores a new value.
    MakePartName(4294967295ul, true, made);
    EXPECT_STREQ(made.c_str(), ".yarvstub-4294967295.record.part");
    EXPECT_TRUE(IsPartName(made.c_str(), pid));
    EXPECT_EQ(pid, 4294967295ul);
    // Near misses: no digits, text after "part", no leading dot, a letter or a sign among the
    // digits, eleven digits, a missing ".part" and capitals.
    for (const char* name : {".yarvstub-.part", ".yarvstub-12.parts", ".yarvstub-12.part.txt", "yarvstub-12.part",
                             ".yarvstub-1x2.part", ".yarvstub--12.part", ".yarvstub-12345678901.part",
                             ".yarvstub-12.record", ".yarvstub.record", "notes.part", ".YARVSTUB-12.part"})
        EXPECT_FALSE(IsPartName(name, pid)) << name;
}

// Reads an in-memory archive.
bool ReadString(void* context, uint64_t offset, void* buffer, size_t size) {
    const auto* data = static_cast<const std::string*>(context);
    // The offset is checked first so that the subtraction cannot wrap below zero; adding offset
    // and size instead could overflow. With 100 bytes, a read of 20 at offset 90 fails because
    // only 10 remain.
    if (offset > data->size() || size > data->size() - offset) return false;
    memcpy(buffer, data->data() + offset, size);
    return true;
}

class ExtractEntryTest : public ::testing::Test {
protected:
    // The stored names are relative, so the working directory decides where ExtractEntry puts
    // them. It belongs to the whole process, and the old one is kept for TearDown.
    void SetUp() override {
        ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    // Runs before the fixture's members are destroyed, so the process has already left dir_ when
    // its destructor runs.
    void TearDown() override { ASSERT_EQ(chdir(oldCwd_), 0); }

    // Unpacks every entry of the archive under its stored name.
    void ExtractAll(const std::string& zip, std::vector<bool>* results = nullptr) {
        // The source holds a bare pointer to these bytes, so they live in the fixture and must not
        // change while the archive is being read.
        archiveBytes_ = zip;
        TZipSource source;
        source.context = &archiveBytes_;
        source.readAt = ReadString;
        source.size = archiveBytes_.size();
        TZipArchiveReader archive(source);
        // A fatal failure leaves only this helper. The calling test goes on, with its results list
        // still empty.
        ASSERT_EQ(archive.Open(), TZipResult::Ok);
        THelper helper;
        TZipEntry entry;
        // Any result other than Ok ends the loop, damage as well as the regular end, so callers
        // notice missing entries by the results or the files on disk.
        while (archive.Next(entry) == TZipResult::Ok) {
            const bool ok = helper.ExtractEntry(archive, entry, entry.name);
            if (results) results->push_back(ok);
        }
    }

    // Lists folders as well as files, including names with a leading dot, so a part file left
    // behind would show up. Sorting is needed because directory iteration has no fixed order.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
            names.push_back(fs::relative(e.path(), dir_.path()).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_{"helper"};
    char oldCwd_[4096] = {};
    std::string archiveBytes_;
};

TEST_F(ExtractEntryTest, WritesFilesAndFoldersAndOverwrites) {
    // The old text is longer than "new", so a file overwritten in place without being shortened
    // would keep a tail of it.
    WriteFileText(dir_ / "docs/a.txt", "old content that is longer than the new one");
    stubtest::ZipItem big = stubtest::Deflated("docs/big.txt", std::string(3 * 1024 * 1024, 'z'));
    // "docs/" already exists when its entry comes, and "empty/dir/" has no entry for its parent,
    // which must be created along the way.
    ExtractAll(stubtest::BuildZip({Stored("docs/", ""), Stored("docs/a.txt", "new"), big, Stored("empty/dir/", "")}));
    EXPECT_EQ(ReadFileText(dir_ / "docs/a.txt"), "new");
    EXPECT_EQ(ReadFileText(dir_ / "docs/big.txt"), big.data);
    EXPECT_TRUE(fs::is_directory(dir_ / "empty/dir"));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"docs", "docs/a.txt", "docs/big.txt", "empty", "empty/dir"}));
}

TEST_F(ExtractEntryTest, FailedEntryLeavesNoBrokenFileAndKeepsTheOldOne) {
    WriteFileText(dir_ / "kept.txt", "previous");
    stubtest::ZipItem badCrc = stubtest::Stored("kept.txt", "replacement");
    // The data itself is intact, so the mismatch shows only after the last byte. The old file must
    // still be there at that point.
    badCrc.crc = stubtest::Crc("something else");
    stubtest::ZipItem badNew = stubtest::Deflated("sub/new.txt", std::string(100000, 'q'));
    badNew.crc = 12345;
    stubtest::ZipItem shortSize = stubtest::Deflated("short.txt", "0123456789");
    // The stream holds ten bytes but the entry declares five.
    shortSize.uncompressedSize = 5;
    std::vector<bool> results;
    ExtractAll(stubtest::BuildZip({badCrc, badNew, shortSize, Stored("fine.txt", "fine")}), &results);
    // A failed entry does not stop the ones behind it. The folder made for "sub/new.txt" stays,
    // which is why "sub" is in the listing below.
    EXPECT_EQ(results, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(ReadFileText(dir_ / "kept.txt"), "previous");
    EXPECT_FALSE(fs::exists(dir_ / "sub/new.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "short.txt"));
    EXPECT_EQ(ReadFileText(dir_ / "fine.txt"), "fine");
    // No part files remain anywhere.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"fine.txt", "kept.txt", "sub"}));
}

TEST_F(ExtractEntryTest, FileOverAFolderOrBelowAFileIsPassedOver) {
    // "taken" is a folder where the archive has a file, and "plain" is a file where the archive
    // needs a folder. Neither may be replaced.
    fs::create_directories(dir_ / "taken/inner");
    WriteFileText(dir_ / "plain", "a file");
    std::vector<bool> results;
    ExtractAll(stubtest::BuildZip({Stored("taken", "x"), Stored("plain/child.txt", "y")}), &results);
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_TRUE(fs::is_directory(dir_ / "taken/inner"));
    EXPECT_EQ(ReadFileText(dir_ / "plain"), "a file");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"plain", "taken", "taken/inner"}));
}

}  // namespace

// TApplicationInfo: file date and the version words of the marked version record.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppVersion.h"
#include "shared/core/AppVersionRecord.h"
#include "tests/common/TestSupport.h"
#include "platform/iconmod/PeImage.h"
#include "shared/core/ZyFormatDateTime.h"
#include "shared/core/applicationinfo.h"

using namespace testsupport;

namespace {

// Returns the record as raw characters, so that it can be joined to made-up file contents.
std::string RecordText(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    const TVersionRecordBytes r = MakeVersionRecord(a, b, c, d);
    return std::string(r.begin(), r.end());
}

void SetModificationTime(const fs::path& file, TDateTime when) {
    struct timespec times[2] = {};
    // Sets both access time, at index 0, and modification time, at index 1, since utimensat takes
    // the pair.
    times[0].tv_sec = times[1].tv_sec = DateTimeToUnix(when);
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class ApplicationInfoTest : public ::testing::Test {
protected:
    // FileDate is text made with the shared format settings. The defaults give the year-month-day
    // form that the tests expect.
    void SetUp() override { SetFormatSettings(TFormatSettings{}); }
    TempDir dir_{"appinfo"};
};

TEST_F(ApplicationInfoTest, OwnProgramCarriesTheBuildVersion) {
    TApplicationInfo info;
    ASSERT_TRUE(info.ReadFileInfo("/proc/self/exe"));
    EXPECT_EQ(info.Major, CORVANTIS_VERSION_MAJOR);
    EXPECT_EQ(info.Minor, CORVANTIS_VERSION_MINOR);
    EXPECT_EQ(info.Release, CORVANTIS_VERSION_RELEASE);
    EXPECT_EQ(info.Build, CORVANTIS_VERSION_BUILD);
    EXPECT_FALSE(info.FileDate.empty());
    // The record linked into this program is the one found.
    std::uint16_t a = 0, b = 0, c = 0, d = 0;
    // Parsed straight from memory, independently of the file search, so both ways have to give the
    // same four words.
    ASSERT_TRUE(ParseVersionRecord(CorvantisVersionRecord.data(), a, b, c, d));
    EXPECT_EQ(info.VersionText(), std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
                                      std::to_string(d));
}

TEST_F(ApplicationInfoTest, RecordAnywhereInAFileGivesItsWordsAndTheDate) {
    // Once near the start, once across the border of the scanner's 1 MiB chunks.
    for (std::size_t offset : {std::size_t{100}, std::size_t{(1u << 20) - 10}}) {
        const fs::path file = dir_ / ("prog" + std::to_string(offset));
        // With offset 1048566, the first ten bytes of the record end the first chunk and the rest
        // starts the next one. A scan that looked at each chunk by itself would miss it.
        std::string bytes(offset, 'x');
        bytes += RecordText(3, 1, 2, 45);
        bytes += std::string(500, 'y');
        WriteFileText(file, bytes);
        SetModificationTime(file, EncodeDateTime(2024, 3, 5, 14, 7, 9));
        TApplicationInfo info;
        ASSERT_TRUE(info.ReadFileInfo(file.string())) << offset;
        EXPECT_EQ(info.Major, 3);
        EXPECT_EQ(info.Minor, 1);
        EXPECT_EQ(info.Release, 2);
        EXPECT_EQ(info.Build, 45);
        EXPECT_EQ(info.FileDate, "2024-03-05");  // date alone, the time cut off
        EXPECT_EQ(info.VersionText(), "3.1.2.45");
    }
}

TEST_F(ApplicationInfoTest, FileWithoutValidRecordGivesFalseWithTheDate) {
    std::string damaged = RecordText(7, 7, 7, 7);
    damaged[17] ^= 1;  // a word changed: the check no longer holds
    // Three ways to have no record: other text, an empty file, and a record that is found but
    // fails its check.
    for (const std::string& content : {std::string("no version here"), std::string(), damaged}) {
        const fs::path file = dir_ / "plain.txt";
        WriteFileText(file, content);
        SetModificationTime(file, EncodeDateTime(2021, 1, 3, 23, 59, 59));
        TApplicationInfo info;
        EXPECT_FALSE(info.ReadFileInfo(file.string()));
        // The date is set although the result is false. A time one second before midnight still
        // gives the same day.
        EXPECT_EQ(info.FileDate, "2021-01-03");
        EXPECT_EQ(info.Major + info.Minor + info.Release + info.Build, 0);
    }
}

TEST_F(ApplicationInfoTest, MissingFileChangesNothing) {
    TApplicationInfo info;
    info.FileDate = "before";
    // Values other than zero, so that a failed read which cleared the fields would show.
    info.Major = 9;
    info.Build = 8;
    EXPECT_FALSE(info.ReadFileInfo((dir_ / "missing.exe").string()));
    // An empty path is handled like a missing file.
    EXPECT_FALSE(info.ReadFileInfo(""));
    EXPECT_EQ(info.FileDate, "before");
    EXPECT_EQ(info.Major, 9);
    EXPECT_EQ(info.Build, 8);
}

TEST_F(ApplicationInfoTest, CopyOfTheProgramKeepsItsVersion) {
    // An ELF file is read through its record section; trailing data (an appended archive) does
    // not disturb it.
    const fs::path copy = dir_ / "copy";
    fs::copy_file("/proc/self/exe", copy);
    // Words other than the program's own, so the result shows which of the two records was used.
    std::string tail = RecordText(40, 41, 42, 43);
    {
        // Append mode leaves the copied program intact. The inner block closes the file, so the
        // record is on disk before ReadFileInfo opens it.
        std::FILE* f = std::fopen(copy.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }
    TApplicationInfo info;
    ASSERT_TRUE(info.ReadFileInfo(copy.string()));
    EXPECT_EQ(info.Major, CORVANTIS_VERSION_MAJOR);
    EXPECT_EQ(info.Build, CORVANTIS_VERSION_BUILD);
}

// ---------------------------------------------------------------------------------------------
// Windows programs

void Put16(std::string& s, std::uint32_t v) {
    // Low byte first, as Windows files store numbers: 0x8664 becomes the bytes 64 86.
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
    // The low half goes first as well, which keeps the four bytes in little-endian order.
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A VS_VERSIONINFO block whose root carries the fixed file information `a.b.c.d` (when
// `withFixedInfo`), followed by a child block as resource compilers write them.
std::string VersionBlock(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d, bool withFixedInfo) {
    std::string body;
    // Names in these blocks are UTF-16, so each ASCII character takes two bytes.
    for (char ch : std::string("VS_VERSION_INFO")) Put16(body, static_cast<unsigned char>(ch));
    // The 15 characters and this terminator make 32 bytes. The six header bytes added at the end
    // also count for alignment: 38 is padded to 40, so the body grows to 34.
    Put16(body, 0);
    while ((body.size() + 6) % 4 != 0) body += '\0';
    if (withFixedInfo) {
        Put32(body, 0xFEEF04BD);
        Put32(body, 0x00010000);
        Put32(body, static_cast<std::uint32_t>(a) << 16 | b);
        Put32(body, static_cast<std::uint32_t>(c) << 16 | d);
        Put32(body, static_cast<std::uint32_t>(a) << 16 | b);  // product version
        Put32(body, static_cast<std::uint32_t>(c) << 16 | d);
        // These seven zeros complete 13 numbers of four bytes, the 52 bytes given as the value
        // length below.
        for (int i = 0; i < 7; ++i) Put32(body, 0);
    }
    std::string child;  // an empty "VarFileInfo" block
    for (char ch : std::string("VarFileInfo")) Put16(child, static_cast<unsigned char>(ch));
    Put16(child, 0);
    std::string childBlock;
    // A block's length includes its own six header bytes, here and for the outer block.
    Put16(childBlock, static_cast<std::uint32_t>(6 + child.size()));
    Put16(childBlock, 0);
    Put16(childBlock, 1);
    body += childBlock + child;
    std::string block;
    Put16(block, static_cast<std::uint32_t>(6 + body.size()));
    // A value length of 0 tells a reader that the root block carries no fixed information.
    Put16(block, withFixedInfo ? 52 : 0);
    Put16(block, 0);
    return block + body;
}

// A small PE32+ program with one resource section holding `resources`.
std::string WindowsProgram(const std::vector<TResourceItem>& resources) {
    constexpr std::uint32_t kSectionRva = 0x1000, kHeaders = 0x200;
    std::string section, error;
    // The section is built for the address it will be loaded at, so the same kSectionRva must
    // appear in the directory and section entries below.
    EXPECT_TRUE(BuildResourceSection(resources, kSectionRva, TResourceDirectoryInfo{}, section, error)) << error;
    // Rounded up to the file alignment of 0x200: a size of 0x250 becomes 0x400.
    const std::uint32_t rawSize = (static_cast<std::uint32_t>(section.size()) + 0x1FF) & ~0x1FFu;
    std::string f(0x40, '\0');
    f[0] = 'M';
    f[1] = 'Z';
    // The number at 0x3C is the offset of the PE header, which follows directly after these 0x40
    // bytes.
    f[0x3C] = 0x40;
    // The length is given because the text contains zero bytes and would otherwise end at the
    // first one.
    f += std::string("PE\0\0", 4);
    Put16(f, 0x8664);  // machine
    Put16(f, 1);       // sections
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, 0);
    // 112 bytes of fixed fields plus 16 directories of 8 bytes each. The fields below have to fill
    // exactly this much, as the section table starts right after it.
    Put16(f, 240);  // optional header size
    Put16(f, 0x22);
    const std::size_t optional = f.size();
    Put16(f, 0x20B);
    // Jumps to the next field that matters by its offset in the optional header. Everything
    // skipped stays zero.
    f.resize(optional + 32, '\0');
    Put32(f, 0x1000);  // section alignment
    Put32(f, 0x200);   // file alignment
    f.resize(optional + 56, '\0');
    // The section's size is rounded up to the section alignment of 0x1000 and added to its start
    // address.
    Put32(f, kSectionRva + ((static_cast<std::uint32_t>(section.size()) + 0xFFF) & ~0xFFFu));  // image size
    Put32(f, kHeaders);
    f.resize(optional + 108, '\0');
    Put32(f, 16);  // data directories
    // Index 2 is the resource directory, and the other 15 stay empty.
    for (int i = 0; i < 16; ++i) {
        Put32(f, i == 2 ? kSectionRva : 0);
        Put32(f, i == 2 ? static_cast<std::uint32_t>(section.size()) : 0);
    }
    std::string entry(".rsrc\0\0\0", 8);
    Put32(entry, static_cast<std::uint32_t>(section.size()));
    Put32(entry, kSectionRva);
    Put32(entry, rawSize);
    Put32(entry, kHeaders);
    Put32(entry, 0);
    Put32(entry, 0);
    Put32(entry, 0);
    Put32(entry, 0x40000040);
    f += entry;
    // The headers end at 0x170, so they are filled up to 0x200, where the section entry says the
    // data begins.
    f.resize(kHeaders, '\0');
    // Padded last, because the size fields above need the length without padding.
    section.resize(rawSize, '\0');
    return f + section;
}

TResourceItem Resource(std::uint16_t type, std::string data) {
    TResourceItem item;
    item.Type = TResourceId::FromId(type);
    // Name and language are the same for each resource, so a test can tell them apart by type
    // alone.
    item.Name = TResourceId::FromId(1);
    item.Language = 0x409;
    item.Data = std::move(data);
    return item;
}

TEST_F(ApplicationInfoTest, WindowsProgramGivesItsFixedFileVersion) {
    // Type 24 is a manifest and type 16 a version resource.
    const std::string manifest = Resource(24, "<assembly/>").Data;
    struct Case {
        const char* what;
        std::vector<TResourceItem> resources;
        bool result;
        int major, minor, release, build;  // -1: the words stay as they were
    };
    // The case with 65535 and 40000 shows that words above 32767 do not turn negative. A version
    // resource without fixed information still gives true, but leaves the four words alone.
    const Case cases[] = {
        {"version resource", {Resource(24, manifest), Resource(16, VersionBlock(3, 1, 2, 45, true))}, true, 3, 1, 2, 45},
        {"high words", {Resource(16, VersionBlock(65535, 2, 40000, 7, true))}, true, 65535, 2, 40000, 7},
        {"no fixed information", {Resource(16, VersionBlock(1, 1, 1, 1, false))}, true, -1, -1, -1, -1},
        {"no version resource", {Resource(24, manifest)}, false, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        std::string program = WindowsProgram(c.resources);
        // Our own record inside a Windows program does not count: its version resource does.
        program += RecordText(9, 9, 9, 9);
        const fs::path file = dir_ / "player.exe";
        WriteFileText(file, program);
        SetModificationTime(file, EncodeDateTime(2023, 11, 30, 8, 0, 0));
        TApplicationInfo info;
        // 5 appears in none of the expected versions, so it shows whether a word was left as it
        // was.
        info.Major = info.Minor = info.Release = info.Build = 5;
        EXPECT_EQ(info.ReadFileInfo(file.string()), c.result) << c.what;
        EXPECT_EQ(info.FileDate, "2023-11-30") << c.what;
        // Turns the -1 of the table into the 5 set beforehand.
        auto expect = [&](int v) { return v < 0 ? 5 : v; };
        EXPECT_EQ(info.Major, expect(c.major)) << c.what;
        EXPECT_EQ(info.Minor, expect(c.minor)) << c.what;
        EXPECT_EQ(info.Release, expect(c.release)) << c.what;
        EXPECT_EQ(info.Build, expect(c.build)) << c.what;
    }
}

TEST_F(ApplicationInfoTest, DamagedWindowsProgramFallsBackToTheRecord) {
    // "MZ" and a header that is no valid program: the file is searched for our record as any
    // other file is.
    std::string bytes(200, '\0');
    // All other bytes are zero, so the offset at 0x3C is 0 and leads back to "MZ", where no PE
    // header is found.
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes += RecordText(4, 3, 2, 1);
    const fs::path file = dir_ / "damaged.exe";
    WriteFileText(file, bytes);
    TApplicationInfo info;
    ASSERT_TRUE(info.ReadFileInfo(file.string()));
    EXPECT_EQ(info.VersionText(), "4.3.2.1");
}

TEST_F(ApplicationInfoTest, VersionTexts) {
    const std::string self = "/proc/self/exe";
    TApplicationInfo info;
    ASSERT_TRUE(info.ReadFileInfo(self));
    // The text functions take a path and read the file themselves, so they are compared with an
    // object filled from the same file.
    EXPECT_EQ(GetFileVersionString(self), info.VersionText());
    EXPECT_EQ(GetShortVersionString(self), std::to_string(info.Major) + "." + std::to_string(info.Minor));

    WriteFileText(dir_ / "plain.exe", "no version record");
    EXPECT_EQ(GetFileVersionString((dir_ / "plain.exe").string()), "0.0.0.0");
    EXPECT_EQ(GetShortVersionString((dir_ / "plain.exe").string()), "0.0");
    // A missing file gives the same zeros as one without a record, so the text does not tell the
    // two apart.
    EXPECT_EQ(GetFileVersionString((dir_ / "missing.exe").string()), "0.0.0.0");
}

}  // namespace

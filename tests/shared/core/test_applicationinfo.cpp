// TApplicationInfo: file date and the version words of the marked version record.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppVersion.h"
#include "AppVersionRecord.h"
#include "TestSupport.h"
#include "ZyFormatDateTime.h"
#include "applicationinfo.h"

using namespace testsupport;

namespace {

std::string RecordText(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    const TVersionRecordBytes r = MakeVersionRecord(a, b, c, d);
    return std::string(r.begin(), r.end());
}

void SetModificationTime(const fs::path& file, TDateTime when) {
    struct timespec times[2] = {};
    times[0].tv_sec = times[1].tv_sec = DateTimeToUnix(when);
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class ApplicationInfoTest : public ::testing::Test {
protected:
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
    ASSERT_TRUE(ParseVersionRecord(CorvantisVersionRecord.data(), a, b, c, d));
    EXPECT_EQ(info.VersionText(), std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
                                      std::to_string(d));
}

TEST_F(ApplicationInfoTest, RecordAnywhereInAFileGivesItsWordsAndTheDate) {
    // Once near the start, once across the border of the scanner's 1 MiB chunks.
    for (std::size_t offset : {std::size_t{100}, std::size_t{(1u << 20) - 10}}) {
        const fs::path file = dir_ / ("prog" + std::to_string(offset));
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
    for (const std::string& content : {std::string("no version here"), std::string(), damaged}) {
        const fs::path file = dir_ / "plain.txt";
        WriteFileText(file, content);
        SetModificationTime(file, EncodeDateTime(2021, 1, 3, 23, 59, 59));
        TApplicationInfo info;
        EXPECT_FALSE(info.ReadFileInfo(file.string()));
        EXPECT_EQ(info.FileDate, "2021-01-03");
        EXPECT_EQ(info.Major + info.Minor + info.Release + info.Build, 0);
    }
}

TEST_F(ApplicationInfoTest, MissingFileChangesNothing) {
    TApplicationInfo info;
    info.FileDate = "before";
    info.Major = 9;
    info.Build = 8;
    EXPECT_FALSE(info.ReadFileInfo((dir_ / "missing.exe").string()));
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
    std::string tail = RecordText(40, 41, 42, 43);
    {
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

}  // namespace

// TFileReader: reads at offsets, refuses what is no regular file, reports short reads; and the
// modification time of a file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "tests/common/TestSupport.h"
#include "platform/ZyFileReader.h"

using namespace testsupport;

TEST(ZyFileReader, ReadsAtOffsetsAndRefusesShortReads) {
    TempDir dir("reader");
    const fs::path file = dir / "data.bin";
    WriteFileText(file, "0123456789");
    TFileReader reader;
    // The later reads depend on this open, hence ASSERT.
    ASSERT_TRUE(reader.Open(file.string()));
    EXPECT_EQ(reader.Size(), 10u);

    char buffer[8] = {};
    // The arguments are buffer, count and offset: four bytes from offset 3 are "3456".
    ASSERT_TRUE(reader.ReadAt(buffer, 4, 3));
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_TRUE(reader.ReadAt(buffer, 3, 7));           // up to the last byte
    EXPECT_EQ(std::string(buffer, 3), "789");
    // 8 + 4 = 12 exceeds the size of 10; ReadAt delivers everything or fails.
    EXPECT_FALSE(reader.ReadAt(buffer, 4, 8));          // two bytes are missing
    EXPECT_FALSE(reader.ReadAt(buffer, 1, 100));

    // Eight bytes are asked for, but only 10 - 6 = 4 remain, and that count is returned.
    EXPECT_EQ(reader.ReadSomeAt(buffer, 8, 6), 4);      // what is there
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(reader.ReadSomeAt(buffer, 8, 10), 0);     // the end
}

TEST(ZyFileReader, OpensOnlyReadableRegularFiles) {
    TempDir dir("reader");
    WriteFileText(dir / "empty", "");
    TFileReader reader;
    EXPECT_TRUE(reader.Open((dir / "empty").string()));
    EXPECT_EQ(reader.Size(), 0u);
    // The reader still has the empty file open at first, so a failed Open must also close what was
    // open before. /dev/null exists and can be read, but is a device.
    for (const std::string& path : {dir.str(), (dir / "missing").string(), std::string(), std::string("/dev/null")}) {
        EXPECT_FALSE(reader.Open(path)) << path;
        EXPECT_FALSE(reader.IsOpen()) << path;
        char c = 0;
        // -1 means an error and differs from 0, the end of a file.
        EXPECT_EQ(reader.ReadSomeAt(&c, 1, 0), -1) << path;
    }
}

TEST(ZyFileReader, ModificationSecondsOfAFile) {
    TempDir dir("reader");
    const fs::path file = dir / "dated";
    WriteFileText(file, "x");
    // The first entry is the access time, the second the modification time; they differ so that a
    // mix-up is noticed.
    const timespec times[2] = {{1700000000, 0}, {1709647629, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    long long seconds = 0;
    ASSERT_TRUE(FileModificationSeconds(file.string(), seconds));
    // The half second is cut off, not rounded up.
    EXPECT_EQ(seconds, 1709647629);
    EXPECT_FALSE(FileModificationSeconds((dir / "missing").string(), seconds));
    EXPECT_FALSE(FileModificationSeconds("", seconds));
}

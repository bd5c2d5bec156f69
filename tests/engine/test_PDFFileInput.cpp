// The PDF library's view of a file through TPdfFileInput: whatever the order and size of the
// reads (small ones after a jump, reading on, large ones that bypass the window, reads across the
// end), every byte comes back as the file holds it, and a cancel stops reading.

#include "engine/PDFFileInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

using testsupport::Pattern;
using testsupport::TempDir;
using testsupport::WriteFileText;

namespace {

struct TRead {
    long long offset;  // -1: read on from where the last read ended
    std::size_t length;
};

std::string ReadThrough(TPdfFileInput& input, const TRead& read) {
    if (read.offset >= 0) input.seek(read.offset, SEEK_SET);
    std::string bytes(read.length, '\0');
    bytes.resize(input.read(bytes.data(), bytes.size()));
    return bytes;
}

TEST(PDFFileInput, EveryReadGivesTheFilesBytes) {
    TempDir dir;
    const std::string content = Pattern(700 * 1024 + 123, 7);
    const std::string file = (dir / "doc.pdf").string();
    WriteFileText(file, content);
    const long long size = static_cast<long long>(content.size());
    const std::vector<TRead> reads = {
        {0, 128},           {-1, 128},          {-1, 5000},        // a jump, then reading on past a page
        {400000, 1},        {399999, 3},        {-1, 300 * 1024},  // a large read from inside a window
        {10, 64 * 1024},    {100, 70 * 1024},   {-1, 64 * 1024 - 1},
        {size - 50, 128},   {size - 1, 1},      {size, 16},        // across and at the end
        {size - 300000, 400000}, {123456, 128}, {-1, 256 * 1024 + 5},
    };
    TPdfFileInput input(file);
    for (const TRead& read : reads) {
        const long long from = read.offset >= 0 ? read.offset : input.tell();
        const std::string got = ReadThrough(input, read);
        const std::string want = from >= size ? std::string() : content.substr(static_cast<std::size_t>(from), read.length);
        ASSERT_EQ(got.size(), want.size()) << "read of " << read.length << " at " << from;
        EXPECT_TRUE(got == want) << "read of " << read.length << " at " << from;
        EXPECT_EQ(input.tell(), std::min(from + static_cast<long long>(read.length), size));
    }
}

TEST(PDFFileInput, FindsLineEndsAcrossWindows) {
    TempDir dir;
    // Line ends placed just before and after the first page a jump reads, and far beyond it.
    std::string content(600 * 1024, 'x');
    for (const std::size_t at : {4095u, 4096u, 300000u}) content[at] = '\n';
    content[300001] = '\r';
    const std::string file = (dir / "lines.pdf").string();
    WriteFileText(file, content);
    TPdfFileInput input(file);
    input.seek(0, SEEK_SET);
    EXPECT_EQ(input.findAndSkipNextEOL(), 4095);
    EXPECT_EQ(input.tell(), 4097);
    EXPECT_EQ(input.findAndSkipNextEOL(), 300000);
    EXPECT_EQ(input.tell(), 300002);
    EXPECT_EQ(input.findAndSkipNextEOL(), static_cast<long long>(content.size()));
}

TEST(PDFFileInput, CancelStopsSmallAndLargeReads) {
    TempDir dir;
    const std::string file = (dir / "doc.pdf").string();
    WriteFileText(file, Pattern(512 * 1024, 3));
    for (const std::size_t length : {std::size_t{128}, std::size_t{300 * 1024}}) {
        bool cancelled = false;
        TPdfFileInput input(file, [&cancelled] { return cancelled; });
        std::string bytes(length, '\0');
        EXPECT_EQ(input.read(bytes.data(), bytes.size()), length);
        cancelled = true;
        input.seek(400 * 1024 - static_cast<long long>(length) / 2, SEEK_SET);
        EXPECT_THROW(input.read(bytes.data(), bytes.size()), EPdfCancelled) << length;
        // Once cancelled, reading stays stopped.
        cancelled = false;
        EXPECT_THROW(input.read(bytes.data(), bytes.size()), EPdfCancelled) << length;
    }
}

}  // namespace

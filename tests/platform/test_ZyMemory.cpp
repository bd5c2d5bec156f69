// The process's resident memory as the viewer reads it, giving free heap memory back, and a new
// buffer's pages made present ahead of its filling.

#include "platform/ZyMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

TEST(ZyMemoryTest, ResidentMemoryFollowsWhatIsTouchedAndFreedHeapGoesBack) {
    const long long before = ResidentMemoryBytes();
    ASSERT_GT(before, 0);
    constexpr std::size_t kBlock = 64 * 1024;  // small blocks: on the heap, not mapped one by one
    constexpr std::size_t kBlocks = 1024;      // 64 MB
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        blocks.emplace_back(new char[kBlock]);
        std::memset(blocks.back().get(), 1, kBlock);
    }
    const long long grown = ResidentMemoryBytes();
    EXPECT_GT(grown - before, 48LL << 20);
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory for itself";
#endif
    // Every block but the last freed: the heap keeps them until they are given back.
    for (std::size_t i = 0; i + 1 < kBlocks; ++i) blocks[i].reset();
    ReleaseFreeHeapMemory();
    EXPECT_LT(ResidentMemoryBytes(), grown - (32LL << 20));
}

// Prefaulting is invisible to the buffer: what is in it stays, at any alignment and size, and
// the pages are there afterwards.
TEST(ZyMemoryTest, PrefaultingABufferKeepsItsBytesAndMakesItsPagesPresent) {
    constexpr std::size_t kSize = 8 * 1024 * 1024 + 123;
    std::unique_ptr<char[]> buffer(new char[kSize + 4096]);
    for (std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{37}}) {
        char* data = buffer.get() + offset;
        for (std::size_t i = 0; i < 1024; ++i) data[i] = static_cast<char>(i * 7 + offset);
        for (std::size_t i = kSize - 1024; i < kSize; ++i) data[i] = static_cast<char>(i * 3);
        PrefaultForWriting(data, kSize);
        for (std::size_t i = 0; i < 1024; ++i) ASSERT_EQ(data[i], static_cast<char>(i * 7 + offset)) << offset;
        for (std::size_t i = kSize - 1024; i < kSize; ++i) ASSERT_EQ(data[i], static_cast<char>(i * 3)) << offset;
    }
    PrefaultForWriting(buffer.get(), 0);
    PrefaultForWriting(buffer.get() + 5, 100);

    // A fresh mapping: its pages count as resident once prefaulted.
    std::vector<char> fresh;
    fresh.reserve(32 * 1024 * 1024);
    const long long before = ResidentMemoryBytes();
    if (!PrefaultForWriting(fresh.data(), fresh.capacity())) GTEST_SKIP() << "the system cannot prefault";
    EXPECT_GT(ResidentMemoryBytes() - before, 24LL << 20);
}

// The process's resident memory as the viewer reads it, and giving free heap memory back.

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

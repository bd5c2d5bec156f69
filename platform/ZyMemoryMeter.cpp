/*
 * Replaces the unaligned global operator new and delete with versions built on malloc and free,
 * and books each block's usable size on the meter active on the calling thread. A
 * TMemoryMeterScope puts its meter into a thread-local pointer and restores the previous one on
 * destruction, so scopes on a thread must end in reverse order of their making. Without an active
 * meter the bookkeeping is one pointer test.
 */
#include "platform/ZyMemoryMeter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

thread_local TMemoryMeter* tActiveMeter = nullptr;

void* Take(std::size_t size) {
    // malloc(0) may return null, which would pass for exhaustion here, while operator new owes
    // even a zero-size request a block.
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = std::malloc(size)) {
            if (TMemoryMeter* meter = tActiveMeter) meter->Add(static_cast<std::int64_t>(malloc_usable_size(block)));
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler) return nullptr;
        // The handler may free memory, so the allocation is tried again; it may also throw, which
        // is why the nothrow forms catch.
        handler();
    }
}

void* TakeOrThrow(std::size_t size) {
    if (void* block = Take(size)) return block;
    throw std::bad_alloc();
}

void Give(void* block) noexcept {
    if (!block) return;
    // The size has to be read before free, while the block is still valid.
    if (TMemoryMeter* meter = tActiveMeter) meter->Remove(static_cast<std::int64_t>(malloc_usable_size(block)));
    std::free(block);
}

}  // namespace

TMemoryMeterScope::TMemoryMeterScope(TMemoryMeter& meter) : previous_(tActiveMeter) { tActiveMeter = &meter; }

TMemoryMeterScope::~TMemoryMeterScope() { tActiveMeter = previous_; }

// The C++ heap of the process, counted for the active meter of the calling thread. The aligned
// forms stay the library's own (they pair among themselves).
void* operator new(std::size_t size) { return TakeOrThrow(size); }
void* operator new[](std::size_t size) { return TakeOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Take(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Take(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }

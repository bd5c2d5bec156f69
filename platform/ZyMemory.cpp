#include "platform/ZyMemory.h"

#include <cstddef>  // defines __GLIBC__ with the C library
#include <fstream>

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

// The C library's heap serves the allocations unless the address sanitizer brings its own; then
// the library's heap calls would only look at (and race to set up) a heap nobody uses.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZY_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZY_SANITIZER_HEAP 1
#endif
#if defined(__GLIBC__) && !defined(ZY_SANITIZER_HEAP)
#define ZY_GLIBC_HEAP 1
#include <malloc.h>
#endif

void ReleaseFreeHeapMemory() {
#if defined(ZY_GLIBC_HEAP)
    malloc_trim(0);
#endif
}

long long FreeHeapMemoryBytes() {
#if defined(ZY_GLIBC_HEAP)
    return static_cast<long long>(mallinfo2().fordblks);
#else
    return 0;
#endif
}

void LimitHeapPools() {
#if defined(ZY_GLIBC_HEAP)
    mallopt(M_ARENA_MAX, 2);
#endif
}

long long ResidentMemoryBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * static_cast<long long>(sysconf(_SC_PAGESIZE));
}

bool PrefaultForWriting(void* data, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    const auto start = reinterpret_cast<std::uintptr_t>(data);
#if defined(MADV_HUGEPAGE)
    // The 2 MB stretches inside the buffer may be huge pages: one fault for 512 pages, and far
    // fewer entries for the processor (a virtual machine maps each page for the guest once more).
    constexpr std::uintptr_t kHuge = 2u << 20;
    const auto hugeBegin = (start + kHuge - 1) & ~(kHuge - 1);
    const auto hugeEnd = (start + size) & ~(kHuge - 1);
    if (hugeEnd > hugeBegin) madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
#endif
    // The whole pages inside the buffer (the call wants a page-aligned start); the two at its
    // edges come at their first write.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (start + page - 1) & ~(page - 1);
    const auto end = (start + size) & ~(page - 1);
    return end <= begin || madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
    (void)data;
    (void)size;
    return false;
#endif
}

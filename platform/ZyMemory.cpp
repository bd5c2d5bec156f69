#include "platform/ZyMemory.h"

#include <cstddef>  // defines __GLIBC__ with the C library
#include <fstream>

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReleaseFreeHeapMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

long long FreeHeapMemoryBytes() {
#if defined(__GLIBC__)
    return static_cast<long long>(mallinfo2().fordblks);
#else
    return 0;
#endif
}

void LimitHeapPools() {
#if defined(__GLIBC__)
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

#include "ZyMemory.h"

#include <cstddef>  // defines __GLIBC__ with the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReleaseFreeHeapMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

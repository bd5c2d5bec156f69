#pragma once
// The process's heap.

#include <cstddef>

// Gives the free memory of the heap back to the system. The C library keeps freed memory for
// later allocations; after many large pictures were made and freed (a long document scrolled
// through), that would stay with the process. Takes a few milliseconds: call it when idle.
void ReleaseFreeHeapMemory();

// Resident memory of the process in bytes; 0 when it cannot be read.
long long ResidentMemoryBytes();

// Makes the pages of a new buffer present before it is filled. The system otherwise maps each
// page at its first write, one fault per 4 KB, which on a virtual machine costs more than the
// copy itself (a 5 MB document: about 1,200 faults); asked for in one go it is a fraction of
// that. Best effort: false where the system cannot (the pages then come at their first write).
bool PrefaultForWriting(void* data, std::size_t size);

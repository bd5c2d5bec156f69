#pragma once
// The process's heap.

#include <cstddef>

// Gives the free memory of the heap back to the system. The C library keeps freed memory for
// later allocations; after many large pictures were made and freed (a long document scrolled
// through), that would stay with the process. Takes a few milliseconds: call it when idle.
void ReleaseFreeHeapMemory();

// The bytes the heap holds free (given back by the program, kept from the system), all threads';
// 0 where the C library does not tell.
long long FreeHeapMemoryBytes();

// Keeps the heap in few pools: the C library gives each thread that allocates at the same time
// as another a pool of its own (up to eight per processor), and memory freed in one pool serves
// no other. A reader searching a long document beside its window held some 15 MB more that way.
// Call it at the start, before any thread.
void LimitHeapPools();

// Resident memory of the process in bytes; 0 when it cannot be read.
long long ResidentMemoryBytes();

// Makes the pages of a new buffer present before it is filled, as huge pages where the system
// offers them for the buffer's whole 2 MB stretches. The system otherwise maps each page at its
// first write, one fault per 4 KB, which on a virtual machine costs more than the copy itself
// (a 5 MB document: about 1,200 faults, 25-50 ms here; prefaulted 10-15 ms, with huge pages 2-7
// ms). Best effort: false where the system cannot (the pages then come at their first write).
bool PrefaultForWriting(void* data, std::size_t size);

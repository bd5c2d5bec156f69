#pragma once
// The process's heap.

// Gives the free memory of the heap back to the system. The C library keeps freed memory for
// later allocations; after many large pictures were made and freed (a long document scrolled
// through), that would stay with the process. Takes a few milliseconds: call it when idle.
void ReleaseFreeHeapMemory();

// Resident memory of the process in bytes; 0 when it cannot be read.
long long ResidentMemoryBytes();

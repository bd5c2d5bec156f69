#pragma once
// Stopping the securing of a PDF document part-way. The writers and the reading under them ask a
// caller's function between objects and between pieces of a stream; when it says stop they
// unwind with EPdfCancelled, leaving nothing written behind.

#include <functional>

// True when the work is to stop; empty: never.
using TPdfCancelCheck = std::function<bool()>;

// Deliberately no std::exception: the PDF library turns a std::exception raised while it reads an
// object into a warning and a null object and reads on, so a cancel of that kind would not stop
// it. This one passes through the library to the caller.
struct EPdfCancelled {};

inline void ThrowIfPdfCancelled(const TPdfCancelCheck& cancelled) {
    if (cancelled && cancelled()) throw EPdfCancelled{};
}

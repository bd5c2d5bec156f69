#pragma once
// What a piece of work holds on the heap, measured while it runs: a meter made active on a thread
// counts every block that thread takes from and gives back to the C++ heap (operator new and
// delete) until it is made inactive again. The securing of PDF documents uses it to learn what
// the PDF library holds for a document, so that the documents secured at once fit a budget.
//
// Blocks are counted by their usable size. A block taken while the meter was active and given
// back after it (or on another thread) is not subtracted; the work measured keeps its objects to
// itself and ends with them.

#include <atomic>
#include <cstdint>

class TMemoryMeter {
public:
    // Bytes held now and the most held at any moment while the meter was active.
    std::int64_t Held() const { return held_.load(std::memory_order_relaxed); }
    std::int64_t Peak() const { return peak_.load(std::memory_order_relaxed); }

    // Only the thread the meter is active on counts (one at a time), so a count is a plain load
    // and store: no locked instruction on every allocation. Other threads only read.
    void Add(std::int64_t bytes) {
        const std::int64_t now = held_.load(std::memory_order_relaxed) + bytes;
        held_.store(now, std::memory_order_relaxed);
        if (now > peak_.load(std::memory_order_relaxed)) peak_.store(now, std::memory_order_relaxed);
    }
    void Remove(std::int64_t bytes) {
        held_.store(held_.load(std::memory_order_relaxed) - bytes, std::memory_order_relaxed);
    }

private:
    std::atomic<std::int64_t> held_{0};
    std::atomic<std::int64_t> peak_{0};
};

// Makes the meter the calling thread's for the scope (meters do not nest: the inner one counts,
// the outer one resumes afterwards). A meter is active on one thread at a time.
class TMemoryMeterScope {
public:
    explicit TMemoryMeterScope(TMemoryMeter& meter);
    ~TMemoryMeterScope();
    TMemoryMeterScope(const TMemoryMeterScope&) = delete;
    TMemoryMeterScope& operator=(const TMemoryMeterScope&) = delete;

private:
    TMemoryMeter* previous_ = nullptr;
};


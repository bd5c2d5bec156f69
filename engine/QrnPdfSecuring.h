#pragma once
// The PDF documents of one save secured ahead of their turn on a few threads of their own, while
// the save stores the files before them. The rows are still stored one by one in list order;
// only the securing (read, encrypt, write a temporary copy) and the digest of the source run
// early. How many documents are secured at once is decided by a memory budget, counted by what
// the PDF library holds for each document (measured while it works, not guessed from the
// source's size); how far the threads run ahead of the save is bounded by the temporary copies
// waiting on disk, so the save keeps storing other files while documents are secured.

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/QrnStoreStamp.h"
#include "engine/QrnStoreTransform.h"
#include "platform/ZyMemoryMeter.h"

// What securing one document gave: the result code of TPDFMaker::EncryptPDF, the temporary
// copy, and the source's size, time and digest taken around the securing.
struct TQrnSecuredPdf {
    int Code = 0;
    std::string Copy;
    bool Stamped = false;
    TQrnStoreStamp Stamp;  // size, mtime and digest; the settings are the caller's
};

class TQrnPdfSecuring {
public:
    // One document to secure: the key the save takes it by, its source and its copy's name.
    struct TDocument {
        const void* Key = nullptr;
        std::string Source;
        std::string Copy;
    };
    // The documents in the order the save stores them, secured by the transform (which must
    // outlive this object).
    // budget: the memory the documents secured at once may hold (kMemoryBudget, or less when
    // other work of the save runs beside them).
    TQrnPdfSecuring(const TQrnPdfSecurityTransform& security, const std::vector<TDocument>& documents,
                    std::int64_t budget = kMemoryBudget);
    // Lets running documents finish and joins the threads; what was not taken is left to the
    // save's clean-up of temporary copies.
    ~TQrnPdfSecuring();
    TQrnPdfSecuring(const TQrnPdfSecuring&) = delete;
    TQrnPdfSecuring& operator=(const TQrnPdfSecuring&) = delete;

    // The result for the document of the key, waited for (or made here when no thread has
    // started it); false when the key is not one of the list. Documents before it that were
    // never taken are given up.
    bool Take(const void* key, TQrnSecuredPdf& result);

    // Threads used for a list of the given length on this machine.
    static unsigned ThreadsFor(std::size_t documents);
    // The memory the PDF library may hold for the documents secured at once; a document that
    // needs more alone is secured alone. With the rest of a save (database caches, the data-file
    // threads, the program itself: about 60 MB) the process stays below 150 MB.
    static constexpr std::int64_t kMemoryBudget = 80LL << 20;
    // What the per-file data files written beside the securing hold (two connections with their
    // page caches and pieces); taken off the budget while they run.
    static constexpr std::int64_t kEarlyDataFilesMemory = 20LL << 20;
    // The most memory the documents secured at once held or were expected to need.
    std::int64_t PeakHeld() const { return peakHeld_; }

private:
    std::int64_t budget_ = kMemoryBudget;
    struct TJob {
        std::string Source;
        std::int64_t Size = 0;
        std::int64_t Objects = 0;  // the objects it declares (0: unknown)
        TQrnSecuredPdf Result;
        bool Started = false;
        bool Done = false;
        std::int64_t Reserved = 0;   // memory set aside while it runs (under mutex_)
        TMemoryMeter Meter;          // what the library holds for it, while it runs
    };
    void Work();
    bool CanStart() const;  // under mutex_
    // Memory a job is expected to need, from its size, the objects it declares and what the
    // finished ones held.
    std::int64_t Estimate(const TJob& job) const;  // under mutex_
    // Memory the running jobs hold or are expected to (whichever is more).
    std::int64_t RunningMemory() const;  // under mutex_
    void Secure(TJob& job) const;
    void Finished(TJob& job);  // under mutex_

    // Holds its own copy of the settings: the threads never read the list.
    const TQrnPdfSecurityTransform& security_;

    std::deque<TJob> jobs_;  // stable: threads hold references
    std::unordered_map<const void*, std::size_t> index_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;        // the next job a thread may start
    std::size_t taken_ = 0;       // jobs before this one were taken or given up
    std::int64_t aheadBytes_ = 0;  // source bytes of the started jobs from taken_ on
    std::vector<TJob*> running_;
    std::int64_t peakHeld_ = 0;
    // What the documents finished last held per byte of their source, above the fixed part.
    std::deque<double> recentPerByte_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

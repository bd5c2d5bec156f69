#include "engine/QrnPdfSecuring.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/PDFMaker.h"
#include "platform/ZyMemory.h"
#include "shared/core/ZyLog.h"

namespace fs = std::filesystem;

namespace {

// Temporary copies secured and not yet stored: bounded on disk, not in memory.
constexpr std::size_t kMostAhead = 256;
constexpr std::int64_t kAheadBytes = 512LL << 20;
constexpr unsigned kMostThreads = 4;
// What securing a document is expected to hold: a part that does not grow with the document
// (the library, the cipher, the read window), and a part per byte of its source. Written object
// by object a manual holds 0.3 to 3 bytes per byte of its source above the fixed part; one the
// library writes whole (an encrypted source) 20 to 80. Before any document of some size has
// been measured the estimate takes a share in between.
constexpr std::int64_t kLeastEstimate = 4LL << 20;
constexpr double kFirstHeldPerByte = 8.0;
// What the library holds per object a document declares (its trailer's /Size): a manual of many
// small objects (link annotations, outline entries) holds several times its size, more than its
// bytes would give. A document declares at most one object per this many of its bytes (a sparse
// numbering declares more than it holds).
constexpr std::int64_t kHeldPerObject = 800;
constexpr std::int64_t kLeastBytesPerObject = 8;
// Documents smaller than this hold mostly the fixed part: they do not set the share per byte.
constexpr std::int64_t kMeasuredFrom = 1LL << 20;
// The share per byte is the most of this many documents measured last.
constexpr std::size_t kRecentMeasures = 8;
// Documents that held more than this give their memory back to the system at once; after the
// others, the heap gives back what it holds free once that is more than kMostKeptFree (the
// threads' heaps keep what their documents let go of, apart from each other).
constexpr std::int64_t kReturnFrom = 16LL << 20;
constexpr std::int64_t kMostKeptFree = 32LL << 20;

// The number after the last "/Size" in `bytes`; -1 when there is none.
std::int64_t SizeEntry(const std::string& bytes) {
    const std::size_t at = bytes.rfind("/Size");
    if (at == std::string::npos) return -1;
    std::size_t i = at + 5;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
    std::int64_t value = 0;
    for (int digits = 0; i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])) && digits < 12;
         ++i, ++digits)
        value = value * 10 + (bytes[i] - '0');
    return value;
}

std::string ReadAt(std::ifstream& in, std::int64_t offset, std::int64_t count) {
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), '\0');
    in.clear();
    if (!in.seekg(offset) || !in.read(bytes.data(), count)) return {};
    return bytes;
}

// The objects a document declares: the /Size of its trailer in its last few kilobytes, or of the
// cross-reference stream its startxref points to; at most one per kLeastBytesPerObject of its
// bytes; 0 when none is found.
std::int64_t DeclaredObjects(const std::string& file, std::int64_t size) {
    constexpr std::int64_t kTail = 4096;
    std::ifstream in(file, std::ios::binary);
    if (!in) return 0;
    const std::int64_t tail = std::min(size, kTail);
    const std::string end = ReadAt(in, size - tail, tail);
    std::int64_t objects = SizeEntry(end);
    const std::size_t startxref = end.rfind("startxref");
    if (objects < 0 && startxref != std::string::npos) {
        const std::int64_t at = std::atoll(end.c_str() + startxref + 9);
        if (at > 0 && at < size) objects = SizeEntry(ReadAt(in, at, std::min(size - at, kTail)));
    }
    return std::clamp<std::int64_t>(objects, 0, size / kLeastBytesPerObject);
}

}  // namespace

unsigned TQrnPdfSecuring::ThreadsFor(std::size_t documents) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // One core stays with the database writer.
    const unsigned threads = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMostThreads);
    return static_cast<unsigned>(std::min<std::size_t>(threads, documents));
}

TQrnPdfSecuring::TQrnPdfSecuring(const TQrnPdfSecurityTransform& security, const std::vector<TDocument>& documents,
                                 std::int64_t budget)
    : budget_(budget), security_(security) {
    for (const TDocument& document : documents) {
        if (!document.Key || index_.count(document.Key)) continue;
        TJob& job = jobs_.emplace_back();
        job.Source = document.Source;
        std::error_code ec;
        const auto size = fs::file_size(job.Source, ec);
        job.Size = ec ? 0 : static_cast<std::int64_t>(size);
        job.Objects = DeclaredObjects(job.Source, job.Size);
        job.Result.Copy = document.Copy;
        index_.emplace(document.Key, jobs_.size() - 1);
    }
    const unsigned threads = ThreadsFor(jobs_.size());
    try {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::exception& e) {
        // Without threads every document is secured at its turn by Take.
        GetLog().ErrorWithException("No thread for securing PDF documents ahead: ", e);
    }
}

TQrnPdfSecuring::~TQrnPdfSecuring() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    if (peakHeld_ > 0)
        GetLog().Debug("PDF securing: the documents secured at once needed at most " + std::to_string(peakHeld_ >> 20) +
                       " MB at once (budget " + std::to_string(budget_ >> 20) + " MB)");
}

std::int64_t TQrnPdfSecuring::Estimate(const TJob& job) const {
    double perByte = kFirstHeldPerByte;
    if (!recentPerByte_.empty()) perByte = *std::max_element(recentPerByte_.begin(), recentPerByte_.end());
    return kLeastEstimate +
           std::max(static_cast<std::int64_t>(perByte * static_cast<double>(job.Size)), kHeldPerObject * job.Objects);
}

std::int64_t TQrnPdfSecuring::RunningMemory() const {
    std::int64_t memory = 0;
    for (const TJob* job : running_) memory += std::max(job->Reserved, job->Meter.Peak());
    return memory;
}

bool TQrnPdfSecuring::CanStart() const {
    if (stop_ || next_ >= jobs_.size()) return false;
    // Alone it always may: a document larger than the budget is secured by itself.
    if (!running_.empty() && RunningMemory() + Estimate(jobs_[next_]) > budget_) return false;
    if (next_ == taken_) return true;  // the document the save waits for next
    if (next_ - taken_ >= kMostAhead) return false;
    return aheadBytes_ + jobs_[next_].Size <= kAheadBytes;
}

void TQrnPdfSecuring::Finished(TJob& job) {
    job.Done = true;
    running_.erase(std::remove(running_.begin(), running_.end(), &job), running_.end());
    const std::int64_t held = job.Meter.Peak();
    if (job.Size >= kMeasuredFrom) {
        recentPerByte_.push_back(static_cast<double>(std::max<std::int64_t>(0, held - kLeastEstimate)) /
                                 static_cast<double>(job.Size));
        if (recentPerByte_.size() > kRecentMeasures) recentPerByte_.pop_front();
    }
    changed_.notify_all();
}

void TQrnPdfSecuring::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || next_ >= jobs_.size() || CanStart(); });
        if (stop_ || next_ >= jobs_.size()) return;
        TJob& job = jobs_[next_++];
        job.Started = true;
        job.Reserved = Estimate(job);
        aheadBytes_ += job.Size;
        running_.push_back(&job);
        // What the documents running together hold, counted as it is measured.
        peakHeld_ = std::max(peakHeld_, RunningMemory());
        lock.unlock();
        Secure(job);
        lock.lock();
        peakHeld_ = std::max(peakHeld_, RunningMemory());
        Finished(job);
    }
}

void TQrnPdfSecuring::Secure(TJob& job) const {
    TQrnSecuredPdf& result = job.Result;
    try {
        {
            TMemoryMeterScope measured(job.Meter);
            // Taken before the file is read: a change while it is secured shows at the next refresh.
            result.Stamped = QrnSourceStamp(job.Source, result.Stamp);
            result.Code = security_.Secure(job.Source, result.Copy);
        }
        // What the library held is free again: a large amount is given back, so the process does
        // not keep it (small amounts stay for the next document instead of being faulted in again).
        if (job.Meter.Peak() > kReturnFrom || FreeHeapMemoryBytes() > kMostKeptFree) ReleaseFreeHeapMemory();
        if (result.Code == 0 && result.Stamped) result.Stamp.digest = QrnFileDigest(job.Source);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Securing " + job.Source + " failed: ", e);
        if (result.Code == 0) result.Code = kPDFMakerInitFailed;
    }
}

bool TQrnPdfSecuring::Take(const void* key, TQrnSecuredPdf& result) {
    const auto found = index_.find(key);
    if (found == index_.end()) return false;
    const std::size_t at = found->second;
    std::unique_lock<std::mutex> lock(mutex_);
    if (at < taken_) return false;  // given up, or taken before
    // The jobs before it are not wanted any more; their bytes no longer count as ahead.
    for (std::size_t i = taken_; i <= at; ++i)
        if (jobs_[i].Started) aheadBytes_ -= jobs_[i].Size;
    taken_ = at + 1;
    TJob& job = jobs_[at];
    bool here = false;
    if (!job.Started) {
        // No thread has come to it: the documents before it are passed over and this one is
        // secured here, within the budget like the others.
        next_ = std::max(next_, at + 1);
        job.Started = true;
        changed_.wait(lock, [this, &job] { return running_.empty() || RunningMemory() + Estimate(job) <= budget_; });
        job.Reserved = Estimate(job);
        running_.push_back(&job);
        here = true;
    }
    changed_.notify_all();
    if (here) {
        lock.unlock();
        Secure(job);
        lock.lock();
        peakHeld_ = std::max(peakHeld_, RunningMemory());
        Finished(job);
    } else {
        changed_.wait(lock, [&job] { return job.Done; });
    }
    result = job.Result;
    return true;
}

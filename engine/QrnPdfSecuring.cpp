#include "QrnPdfSecuring.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "PDFMaker.h"
#include "ZyLog.h"

namespace fs = std::filesystem;

namespace {

// At most this many documents, and this many source bytes (unless it is a single document),
// secured and not yet stored.
constexpr std::size_t kAheadPerThread = 2;
constexpr std::int64_t kAheadBytes = 64LL << 20;
constexpr unsigned kMostThreads = 4;

}  // namespace

unsigned TQrnPdfSecuring::ThreadsFor(std::size_t documents) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // One core stays with the database writer.
    const unsigned threads = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMostThreads);
    return static_cast<unsigned>(std::min<std::size_t>(threads, documents));
}

TQrnPdfSecuring::TQrnPdfSecuring(const TQrnPdfSecurityTransform& security, const std::vector<TDocument>& documents)
    : security_(security) {
    jobs_.reserve(documents.size());
    for (const TDocument& document : documents) {
        if (!document.Key || index_.count(document.Key)) continue;
        TJob job;
        job.Source = document.Source;
        std::error_code ec;
        const auto size = fs::file_size(job.Source, ec);
        job.Size = ec ? 0 : static_cast<std::int64_t>(size);
        job.Result.Copy = document.Copy;
        index_.emplace(document.Key, jobs_.size());
        jobs_.push_back(std::move(job));
    }
    // The look-ahead is set before the first thread starts: the threads never read threads_.
    ahead_ = kAheadPerThread * std::max(1u, ThreadsFor(jobs_.size()));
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
}

bool TQrnPdfSecuring::CanStart() const {
    if (stop_ || next_ >= jobs_.size()) return false;
    if (next_ == taken_) return true;  // the document the save waits for next
    if (next_ - taken_ >= ahead_) return false;
    return aheadBytes_ + jobs_[next_].Size <= kAheadBytes;
}

void TQrnPdfSecuring::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || next_ >= jobs_.size() || CanStart(); });
        if (stop_ || next_ >= jobs_.size()) return;
        TJob& job = jobs_[next_++];
        job.Started = true;
        aheadBytes_ += job.Size;
        lock.unlock();
        Secure(job);
        lock.lock();
        job.Done = true;
        changed_.notify_all();
    }
}

void TQrnPdfSecuring::Secure(TJob& job) const {
    TQrnSecuredPdf& result = job.Result;
    try {
        // Taken before the file is read: a change while it is secured shows at the next refresh.
        result.Stamped = QrnSourceStamp(job.Source, result.Stamp);
        result.Code = security_.Secure(job.Source, result.Copy);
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
        // secured here.
        next_ = std::max(next_, at + 1);
        job.Started = true;
        here = true;
    }
    changed_.notify_all();
    if (here) {
        lock.unlock();
        Secure(job);
        lock.lock();
        job.Done = true;
    } else {
        changed_.wait(lock, [&job] { return job.Done; });
    }
    result = job.Result;
    return true;
}

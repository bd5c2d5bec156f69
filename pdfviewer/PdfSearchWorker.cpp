#include "pdfviewer/PdfSearchWorker.h"
#include "pdfviewer/PdfDocumentBytes.h"
#include "platform/ZyMemory.h"

#include <poppler-qt6.h>

#include <QIODevice>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

std::atomic<int> g_pagesSearched{0};
std::atomic<int> g_documentsRead{0};
std::atomic<int> g_pagePause{0};

// The window gives free memory back only while no search runs; the search gives it back itself
// whenever it lets go of a document, once the process holds this much.
constexpr long long kGiveBackAboveBytes = 96LL << 20;

}  // namespace

struct TPdfSearchWorker::TJob {
    int Number = 0;
    QString Text;
    TPdfSearchOptions Options;
    std::atomic<bool> Cancel{false};

    // The pages still to search and the order they come in; the GUI thread aims, the worker
    // picks.
    std::mutex Lock;
    std::vector<bool> Searched;
    int Left = 0;
    int Next = 0;  // the walk from the start page on
    bool Aimed = false;
    int AimPage = 0;
    int AimDirection = 1;

    int Wrap(int page) const {
        const int count = static_cast<int>(Searched.size());
        return ((page % count) + count) % count;
    }
    // The next page to search, marked as taken; -1 when every page was.
    int Pick() {
        std::lock_guard<std::mutex> guard(Lock);
        if (Left == 0) return -1;
        if (Aimed) {
            const int page = AimPage;
            if (!Searched[page]) {
                Searched[page] = true;
                --Left;
                AimPage = Wrap(page + AimDirection);
                return page;
            }
            Aimed = false;
        }
        while (Searched[Next]) Next = Wrap(Next + 1);
        const int page = Next;
        Searched[page] = true;
        --Left;
        Next = Wrap(page + 1);
        return page;
    }
};

TPdfSearchWorker::TPdfSearchWorker(QObject* parent) : QObject(parent) {}

TPdfSearchWorker::~TPdfSearchWorker() { Stop(); }

int TPdfSearchWorker::PagesSearched() { return g_pagesSearched.load(); }

int TPdfSearchWorker::DocumentsRead() { return g_documentsRead.load(); }

void TPdfSearchWorker::SetPagePauseForTests(int milliseconds) { g_pagePause = milliseconds; }

void TPdfSearchWorker::Stop() {
    if (job_) job_->Cancel = true;
    if (thread_.joinable()) thread_.join();
    job_.reset();
}

void TPdfSearchWorker::SetDocument(const QByteArray& bytes, const QByteArray& password) {
    Cancel();
    bytes_ = bytes;
    password_ = password;
}

void TPdfSearchWorker::Cancel() {
    const bool wasRunning = running_;
    const int number = current_;
    Stop();
    running_ = false;
    // Whatever the stopped thread still posted belongs to no search any more.
    current_ = ++next_;
    if (wasRunning) emit Finished(number, true, -1);
}

int TPdfSearchWorker::Start(const QString& text, TPdfSearchOptions options, int startPage, std::vector<bool> searched) {
    Cancel();
    if (text.isEmpty() || bytes_.isEmpty()) return 0;
    auto job = std::make_shared<TJob>();
    job->Number = current_ = ++next_;
    job->Text = text;
    job->Options = options;
    job->Searched = std::move(searched);
    job->Next = std::max(0, startPage);
    job_ = job;
    running_ = true;
    thread_ = std::thread([this, job] { Run(job); });
    return job->Number;
}

void TPdfSearchWorker::Aim(int page, int direction) {
    if (!job_) return;
    std::lock_guard<std::mutex> guard(job_->Lock);
    if (job_->Searched.empty()) return;
    job_->Aimed = true;
    job_->AimPage = job_->Wrap(page);
    job_->AimDirection = direction < 0 ? -1 : 1;
}

void TPdfSearchWorker::Unaim() {
    if (!job_) return;
    std::lock_guard<std::mutex> guard(job_->Lock);
    job_->Aimed = false;
}

void TPdfSearchWorker::Run(std::shared_ptr<TJob> job) {
    using Clock = std::chrono::steady_clock;
    const int number = job->Number;
    // Hands results to the GUI thread; dropped there when the search is no longer current.
    // The worker object outlives the thread (it joins before it goes), so posting to it is safe.
    const auto post = [this, number](TPdfSearchBatch batch, bool finished, bool cancelled, int total) {
        QMetaObject::invokeMethod(
            this,
            [this, number, batch = std::move(batch), finished, cancelled, total] {
                if (number != current_) return;
                if (!batch.Pages.empty()) emit HitsFound(number, batch);
                if (finished) {
                    running_ = false;
                    emit Finished(number, cancelled, total);
                }
            },
            Qt::QueuedConnection);
    };

    std::unique_ptr<QIODevice> device;
    std::unique_ptr<Poppler::Document> document;
    int pagesOfDocument = 0;
    // Poppler's memory of the pages it has read goes with the document: read anew now and then.
    const auto open = [&] {
        const bool renewal = document != nullptr;
        document.reset();
        device.reset();
        if (renewal && ResidentMemoryBytes() > kGiveBackAboveBytes) ReleaseFreeHeapMemory();
        document = LoadPdfFromBytes(bytes_, password_, device);
        if (document && document->isLocked()) document.reset();
        ++g_documentsRead;
        pagesOfDocument = 0;
        return document != nullptr;
    };
    if (!open()) {
        post({}, true, false, 0);
        return;
    }
    const int count = document->numPages();
    {
        std::lock_guard<std::mutex> guard(job->Lock);
        job->Searched.resize(static_cast<std::size_t>(count), false);
        job->Left = static_cast<int>(std::count(job->Searched.begin(), job->Searched.end(), false));
        job->Next = count > 0 && job->Next < count ? job->Next : 0;
    }
    Poppler::Page::SearchFlags flags = Poppler::Page::NoSearchFlags;
    if (!job->Options.CaseSensitive) flags |= Poppler::Page::IgnoreCase;
    if (job->Options.WholeWords) flags |= Poppler::Page::WholeWords;

    TPdfSearchBatch batch;
    int total = 0;
    bool delivered = false;
    auto last = Clock::now();
    while (!job->Cancel) {
        const int page = job->Pick();
        if (page < 0) break;
        if (pagesOfDocument >= kPagesPerDocument && !open()) break;
        ++pagesOfDocument;
        const std::unique_ptr<Poppler::Page> p = document->page(page);
        ++g_pagesSearched;
        if (const int pause = g_pagePause.load()) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        int found = 0;
        if (p) {
            for (const QRectF& r : p->search(job->Text, flags)) {
                batch.Hits.push_back(TPdfHit::Of(page, r));
                ++found;
            }
        }
        batch.Pages.push_back(page);
        batch.Counts.push_back(found);
        total += found;
        const auto now = Clock::now();
        // The first hit at once; then a batch at most every tenth of a second.
        if ((!delivered && found > 0) || now - last >= std::chrono::milliseconds(100)) {
            delivered = delivered || found > 0;
            post(std::move(batch), false, false, total);
            batch = TPdfSearchBatch();
            last = now;
        }
    }
    const bool cancelled = job->Cancel.load();
    document.reset();
    device.reset();
    post(std::move(batch), true, cancelled, total);
}

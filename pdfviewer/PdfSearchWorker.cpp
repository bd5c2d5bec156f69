#include "pdfviewer/PdfSearchWorker.h"
#include "pdfviewer/PdfDocumentBytes.h"

#include <poppler-qt6.h>

#include <QMetaObject>
#include <algorithm>
#include <chrono>

namespace {

std::atomic<int> g_pagesSearched{0};
std::atomic<int> g_pagePause{0};

// The text of the line a hit lies on: the words whose middle is inside the hit's height.
QString LineContext(const std::vector<std::unique_ptr<Poppler::TextBox>>& boxes, const QRectF& hit) {
    QString line;
    for (const auto& box : boxes) {
        const double middle = box->boundingBox().center().y();
        if (middle < hit.top() || middle > hit.bottom()) continue;
        line += box->text();
        if (box->hasSpaceAfter()) line += QLatin1Char(' ');
    }
    return line.simplified().left(120);
}

}  // namespace

struct TPdfSearchWorker::TJob {
    int Number = 0;
    QString Text;
    TPdfSearchOptions Options;
    int StartPage = 0;
    std::atomic<bool> Cancel{false};
};

TPdfSearchWorker::TPdfSearchWorker(QObject* parent) : QObject(parent) {}

TPdfSearchWorker::~TPdfSearchWorker() { Stop(); }

int TPdfSearchWorker::PagesSearched() { return g_pagesSearched.load(); }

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

int TPdfSearchWorker::Start(const QString& text, TPdfSearchOptions options, int startPage) {
    Cancel();
    if (text.isEmpty() || bytes_.isEmpty()) return 0;
    auto job = std::make_shared<TJob>();
    job->Number = current_ = ++next_;
    job->Text = text;
    job->Options = options;
    job->StartPage = std::max(0, startPage);
    job_ = job;
    running_ = true;
    thread_ = std::thread([this, job] { Run(job); });
    return job->Number;
}

void TPdfSearchWorker::Run(std::shared_ptr<TJob> job) {
    using Clock = std::chrono::steady_clock;
    const int number = job->Number;
    // Hands results to the GUI thread; dropped there when the search is no longer current.
    // The worker object outlives the thread (it joins before it goes), so posting to it is safe.
    const auto post = [this, number](std::vector<TPdfSearchHit> hits, int done, int count, bool finished,
                                     bool cancelled, int total) {
        QMetaObject::invokeMethod(
            this,
            [this, number, hits = std::move(hits), done, count, finished, cancelled, total] {
                if (number != current_) return;
                if (!hits.empty()) emit HitsFound(number, hits);
                emit Progress(number, done, count);
                if (finished) {
                    running_ = false;
                    emit Finished(number, cancelled, total);
                }
            },
            Qt::QueuedConnection);
    };

    // Poppler keeps what it has read of every page: each search reads the document anew (that
    // takes little time) and lets it go at its end, rather than keeping a second copy of a long
    // manual in memory.
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<Poppler::Document> document = LoadPdfFromBytes(bytes_, password_, device);
    if (document && document->isLocked()) document.reset();
    if (!document) {
        post({}, 0, 0, true, false, 0);
        return;
    }
    const int count = document->numPages();
    Poppler::Page::SearchFlags flags = Poppler::Page::NoSearchFlags;
    if (!job->Options.CaseSensitive) flags |= Poppler::Page::IgnoreCase;
    if (job->Options.WholeWords) flags |= Poppler::Page::WholeWords;

    std::vector<TPdfSearchHit> batch;
    int total = 0;
    bool delivered = false;
    auto last = Clock::now();
    const int start = job->StartPage < count ? job->StartPage : 0;
    int done = 0;
    for (; done < count; ++done) {
        if (job->Cancel) break;
        const int page = (start + done) % count;
        const std::unique_ptr<Poppler::Page> p = document->page(page);
        ++g_pagesSearched;
        if (const int pause = g_pagePause.load()) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        if (!p) continue;
        const QList<QRectF> rects = p->search(job->Text, flags);
        if (!rects.isEmpty()) {
            const std::vector<std::unique_ptr<Poppler::TextBox>> boxes = p->textList();
            for (const QRectF& r : rects) batch.push_back({page, r, LineContext(boxes, r)});
            total += rects.size();
        }
        const auto now = Clock::now();
        // The first hit at once; then a batch at most every tenth of a second, and the
        // progress with it.
        if ((!delivered && !batch.empty()) || now - last >= std::chrono::milliseconds(100)) {
            delivered = delivered || !batch.empty();
            post(std::move(batch), done + 1, count, false, false, total);
            batch.clear();
            last = now;
        }
    }
    const bool cancelled = job->Cancel.load();
    document.reset();
    post(std::move(batch), done, count, true, cancelled, total);
}

#pragma once
// Searches the pages of a document in a thread of its own, so the window never waits for a
// long document. Poppler documents must not be used by two threads at once: the worker loads
// a second document from the same bytes and only its thread ever touches it.
//
// A search goes through the pages from a given page to the last one and wraps round to the
// pages before it, leaving out pages searched already (a search that goes on where a stopped one
// ended). While it runs it can be aimed: the pages from a given page on, forwards or backwards,
// come first, until one of them was searched already or the aim is taken back (find next and
// previous that must wait for a page). Results reach the GUI thread in batches (the first hit at
// once, then at most every tenth of a second): every page searched, with its hits. A new search
// or Cancel stops the running one before its next page. Every signal carries the number of its
// search, and signals of a search that is no longer the current one are never emitted.
//
// Poppler keeps what it read of every page it looked at (links, annotations) for as long as the
// document lives, some tens of KB a page: the worker's document is read anew every
// kPagesPerDocument pages, so a search of a 3,000-page manual holds no more than a few MB.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "pdfviewer/PdfSearchHits.h"

struct TPdfSearchOptions {
    bool CaseSensitive = false;
    bool WholeWords = false;
};

// Pages searched, in the order they were searched, with their hits (page after page).
struct TPdfSearchBatch {
    std::vector<std::int32_t> Pages;
    std::vector<std::int32_t> Counts;  // hits of each page
    std::vector<TPdfHit> Hits;
};

class TPdfSearchWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int kPagesPerDocument = 200;

    explicit TPdfSearchWorker(QObject* parent = nullptr);
    ~TPdfSearchWorker() override;

    // The document to search (its bytes and password); stops a running search. Empty bytes:
    // no document.
    void SetDocument(const QByteArray& bytes, const QByteArray& password);
    // Starts a search over every page from startPage on, wrapping round to the pages before it,
    // leaving out the pages marked in `searched` (none when empty); stops the running one first.
    // Returns its number (0 when there is nothing to search).
    int Start(const QString& text, TPdfSearchOptions options, int startPage = 0, std::vector<bool> searched = {});
    // The running search takes the pages from `page` on in `direction` (+1 or -1) first, until it
    // comes to one searched already or Unaim is called.
    void Aim(int page, int direction);
    void Unaim();
    // Stops the running search (waits for the page being searched); emits Finished with
    // cancelled set when a search was running.
    void Cancel();
    bool Running() const { return running_; }
    int CurrentSearch() const { return current_; }

    // Pages searched so far by all worker threads, documents read by them, and a pause after
    // every page, for tests that must see a search while it runs.
    static int PagesSearched();
    static int DocumentsRead();
    static void SetPagePauseForTests(int milliseconds);

signals:
    void HitsFound(int search, const TPdfSearchBatch& batch);
    void Finished(int search, bool cancelled, int hitCount);

private:
    struct TJob;
    void Stop();
    void Run(std::shared_ptr<TJob> job);

    QByteArray bytes_;
    QByteArray password_;
    std::thread thread_;
    std::shared_ptr<TJob> job_;
    int current_ = 0;
    int next_ = 0;
    bool running_ = false;
};

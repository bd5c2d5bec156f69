#pragma once
// Searches the pages of a document in a thread of its own, so the window never waits for a
// long document. Poppler documents must not be used by two threads at once: the worker loads
// a second document from the same bytes and only its thread ever touches it.
//
// The search starts at a given page, goes on to the last one and wraps round to the pages
// before it. Hits are handed to the GUI thread in that order, in batches (the first hit at once, then at
// most every tenth of a second), with the page reached; a new search or Cancel stops the
// running one before its next page. Every signal carries the number of its search, and signals
// of a search that is no longer the current one are never emitted.

#include <QByteArray>
#include <QObject>
#include <QRectF>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Poppler {
class Document;
}

struct TPdfSearchHit {
    int Page = 0;
    QRectF Rect;      // page points
    QString Context;  // the line the hit is on
};

struct TPdfSearchOptions {
    bool CaseSensitive = false;
    bool WholeWords = false;
};

class TPdfSearchWorker : public QObject {
    Q_OBJECT
public:
    explicit TPdfSearchWorker(QObject* parent = nullptr);
    ~TPdfSearchWorker() override;

    // The document to search (its bytes and password); stops a running search. Empty bytes:
    // no document.
    void SetDocument(const QByteArray& bytes, const QByteArray& password);
    // Starts a search over every page from startPage on, wrapping round to the pages before
    // it; stops the running one first. Returns its number (0 when there is nothing to search).
    int Start(const QString& text, TPdfSearchOptions options, int startPage = 0);
    // Stops the running search (waits for the page being searched); emits Finished with
    // cancelled set when a search was running.
    void Cancel();
    bool Running() const { return running_; }
    int CurrentSearch() const { return current_; }

    // Pages searched so far by all worker threads, and a pause after every page, for tests
    // that must see a search while it runs.
    static int PagesSearched();
    static void SetPagePauseForTests(int milliseconds);

signals:
    void HitsFound(int search, const std::vector<TPdfSearchHit>& hits);
    void Progress(int search, int pagesDone, int pageCount);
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

// The viewer control on long documents under the offscreen platform: a search with tens of
// thousands of hits fills the open search pane batch by batch without measuring the rows it
// has already, a search starts at the current page and wraps round, and rendered pages and
// thumbnails stay within their caches' byte budgets.

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pdfviewer/PdfLruCache.h"
#include "tests/common/PdfTestDocuments.h"
#include "pdfviewer/PdfViewerControl.h"
#include "pdfviewer/PdfViewerPanes.h"
#include "pdfviewer/PdfSearchWorker.h"

using namespace pdftest;

namespace {

// `pages` pages of `lines` lines with `words` times "hit" each (standard font, nothing
// embedded, so the file is small and quick to make).
std::string HitsPdf(int pages, int lines, int words) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        const int pageObject = static_cast<int>(objects.size()) + 1;
        std::string content = "BT /F1 9 Tf 11 TL 40 800 Td (Page " + std::to_string(p + 1) + ") Tj";
        for (int l = 0; l < lines; ++l) {
            std::string line;
            for (int w = 0; w < words; ++w) line += "hit ";
            content += " T* (" + line + ") Tj";
        }
        content += " ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " + std::to_string(pageObject + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        kids += std::to_string(pageObject) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return PdfOfObjects(objects);
}

// `pages` pages with their number on each, and the word "needle" on the pages given (0-based).
std::string NeedlePdf(int pages, const std::vector<int>& needles) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        const int pageObject = static_cast<int>(objects.size()) + 1;
        const bool needle = std::find(needles.begin(), needles.end(), p) != needles.end();
        const std::string content = "BT /F1 12 Tf 60 780 Td (Page " + std::to_string(p + 1) + (needle ? " needle" : " straw") +
                                    ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " + std::to_string(pageObject + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        kids += std::to_string(pageObject) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return PdfOfObjects(objects);
}

// Waits (events processed) until `done` or the time is over.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct PagePause {
    explicit PagePause(int ms) { TPdfSearchWorker::SetPagePauseForTests(ms); }
    ~PagePause() { TPdfSearchWorker::SetPagePauseForTests(0); }
};

class LongDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        control_ = std::make_unique<TPdfViewerControl>();
        control_->resize(900, 700);
        control_->show();
        QApplication::processEvents();
    }
    void TearDown() override { control_.reset(); }

    void ShowPane(const char* name) {
        const std::string prefix =
            std::string(name) == "Search" ? std::string() : "Documents[#" + std::to_string(control_->DocumentId()) + "].";
        control_->SetProperty(prefix + "View.Panes[\"" + name + "\"].Visible", TPdfValue::Byte(1), 0);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    std::unique_ptr<TPdfViewerControl> control_;
};

// Counts the events it is sent.
class EventCounter : public QObject {
public:
    int Count = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++Count;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(PdfLruCacheTest, EvictsTheLeastRecentlyShownUnderTheBudget) {
    TPdfLruCache<int> cache(100);
    std::vector<int> evicted;
    cache.SetEvictedHandler([&evicted](int key) { evicted.push_back(key); });
    cache.Insert(1, 10, 40);
    cache.Insert(2, 20, 40);
    EXPECT_EQ(cache.Bytes(), 80);
    ASSERT_NE(cache.Find(1), nullptr);  // 1 shown again: 2 is now the oldest
    cache.Insert(3, 30, 40);
    EXPECT_EQ(evicted, std::vector<int>({2}));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Bytes(), 80);
    EXPECT_EQ(*cache.Find(3), 30);
    // Replacing a value counts its new size only.
    cache.Insert(3, 31, 50);
    EXPECT_EQ(cache.Bytes(), 90);
    // A value over the whole budget still stays (it is the one on screen), alone.
    cache.Insert(4, 40, 500);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_TRUE(cache.Contains(4));
    EXPECT_EQ(cache.Evictions(), 3);
    // A smaller budget evicts at once; removing is no eviction.
    cache.SetBudget(1000);
    cache.Insert(5, 50, 100);
    cache.Remove(4);
    EXPECT_EQ(cache.Evictions(), 3);
    cache.SetBudget(10);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Bytes(), 100);
}

// 20,000 hits with the search pane open: the pane takes them in batches with events processed
// between two batches, and adding a batch measures no row that was there before it.
TEST_F(LongDocumentTest, TwentyThousandHitsFillTheOpenPaneBatchByBatch) {
    constexpr int kPages = 50, kLines = 40, kWords = 10;
    control_->OpenDocument(Bytes(HitsPdf(kPages, kLines, kWords)), QByteArray());
    ShowPane("Search");
    TPdfSearchPane* pane = control_->SearchPane();
    ASSERT_TRUE(pane->List()->isVisible());
    TPdfSearchResultsModel* results = pane->Results();

    // After each batch an event is posted; it must have arrived before the next batch comes.
    EventCounter counter;
    int posted = 0;
    int batches = 0;
    bool starved = false;
    std::vector<int> batchStarts;
    QObject::connect(results, &TPdfSearchResultsModel::BatchAdded, &counter, [&](int first, int count) {
        if (counter.Count != posted) starved = true;
        QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
        ++posted;
        ++batches;
        batchStarts.push_back(first);
        EXPECT_LE(count, TPdfSearchResultsModel::kRowsPerBatch);
    });
    const std::size_t measuredBefore = pane->ResultsDelegate()->Measured().size();

    control_->StartFind(QStringLiteral("hit"), false);
    while (control_->FindRunning() || results->Pending() > 0) QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    const int total = kPages * kLines * kWords;
    ASSERT_EQ(control_->Hits().Count(), total);
    EXPECT_EQ(results->rowCount(), total);
    EXPECT_GE(batches, total / TPdfSearchResultsModel::kRowsPerBatch);
    EXPECT_FALSE(starved) << "two batches came without the event loop turning between them";
    // A row or two measured per batch (the list lays its rows out a few thousand at a time, and
    // starts again when a batch comes in meanwhile), and always of the newest batch: the rows
    // before it are never measured again.
    const auto& measured = pane->ResultsDelegate()->Measured();
    ASSERT_GT(measured.size(), measuredBefore);
    EXPECT_LE(measured.size() - measuredBefore, 2 * static_cast<std::size_t>(batches) + 2);
    for (std::size_t i = measuredBefore; i < measured.size(); ++i) {
        const auto batch = std::upper_bound(batchStarts.begin(), batchStarts.end(), measured[i].Rows - 1);
        ASSERT_NE(batch, batchStarts.begin());
        EXPECT_GE(measured[i].Row, *(batch - 1))
            << "row " << measured[i].Row << " measured again with " << measured[i].Rows << " rows";
    }
    // The rows read as hits and take the user there.
    EXPECT_TRUE(results->index(total - 1).data().toString().contains(QStringLiteral("hit")));
    EXPECT_EQ(results->index(total - 1).data(TPdfSearchResultsModel::kPageRole).toInt(), kPages - 1);
}

// A search from page 30 of 50: the hits come from page 30 on, then from the first page up to
// page 29; find next goes round them in that order.
TEST_F(LongDocumentTest, SearchStartsAtTheCurrentPageAndWraps) {
    constexpr int kPages = 50;
    control_->OpenDocument(Bytes(HitsPdf(kPages, 1, 1)), QByteArray());
    control_->PageView()->GoToPage(30);
    ASSERT_EQ(control_->PageView()->CurrentPage(), 30);
    std::vector<int> firstBatch;
    auto* worker = control_->findChild<TPdfSearchWorker*>();
    ASSERT_NE(worker, nullptr);
    QObject::connect(worker, &TPdfSearchWorker::HitsFound, control_.get(), [&](int, const TPdfSearchBatch& batch) {
        if (firstBatch.empty())
            for (const auto& h : batch.Hits) firstBatch.push_back(h.Page);
    });
    ASSERT_EQ(control_->RunFind(QStringLiteral("hit"), false), kPages);
    ASSERT_FALSE(firstBatch.empty());
    EXPECT_EQ(firstBatch.front(), 30) << "the first hit delivered is on the current page";
    std::vector<int> pages;
    for (int i = 0; i < control_->Hits().Count(); ++i) pages.push_back(control_->Hits()[i].Page);
    std::vector<int> expected;
    for (int i = 0; i < kPages; ++i) expected.push_back((30 + i) % kPages);
    EXPECT_EQ(pages, expected);
    EXPECT_EQ(control_->CurrentHit(), 0);
    EXPECT_EQ(control_->PageView()->CurrentPage(), 30);
    // The pane lists them in the same order; a row takes the user to its hit.
    EXPECT_EQ(control_->SearchPane()->Results()->index(kPages - 1).data(TPdfSearchResultsModel::kPageRole).toInt(), 29);

    // From the last page the search wraps at once.
    control_->PageView()->GoToPage(kPages - 1);
    ASSERT_EQ(control_->RunFind(QStringLiteral("Page 3"), true), 1 + 10);  // 3 and 30 to 39
    EXPECT_EQ(control_->Hits()[0].Page, 2);
    EXPECT_EQ(control_->Hits()[1].Page, 29);
}

// Scrolling through a long document keeps the rendered pages within the page cache's budget
// (the least recently shown going first), and the thumbnails within theirs.
TEST_F(LongDocumentTest, RenderedPagesAndThumbnailsStayWithinTheirBudgets) {
    constexpr int kPages = 60;
    control_->OpenDocument(Bytes(HitsPdf(kPages, 5, 3)), QByteArray());
    TPdfPageView* view = control_->PageView();
    // The first paint shows the part in sight; the whole page follows.
    for (int i = 0; i < 100 && view->PageCache().Count() == 0; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GE(view->PageCache().Count(), 1);
    const std::int64_t pageBytes = view->PageCache().Bytes() / view->PageCache().Count();
    ASSERT_GT(pageBytes, 0);
    // Room for four pages (three is the least the view keeps).
    view->SetPageCacheBudget(4 * pageBytes);
    for (int page = 0; page < kPages; page += 2) {
        view->GoToPage(page);
        view->viewport()->repaint();
        EXPECT_LE(view->PageCache().Bytes(), 4 * pageBytes) << "page " << page;
    }
    EXPECT_GT(view->PageCache().Evictions(), kPages / 2 - 6);
    EXPECT_LE(view->PageCache().Count(), 4);
    // Back to a page shown a moment ago: from the cache, not rendered again.
    const long long rendered = view->PagesRendered();
    view->GoToPage(kPages - 4);
    view->viewport()->repaint();
    EXPECT_EQ(view->PagesRendered(), rendered);
    // Back to the start: rendered again, the budget kept.
    view->GoToPage(0);
    view->viewport()->repaint();
    EXPECT_GT(view->PagesRendered(), rendered);

    ShowPane("Thumbnails");
    auto* thumbnails = control_->findChild<TPdfThumbnailsPane*>();
    ASSERT_NE(thumbnails, nullptr);
    ASSERT_TRUE(thumbnails->isVisible());
    const auto settle = [&] {
        for (int i = 0; i < 200 && thumbnails->Rendering(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(thumbnails->Rendering());
    };
    settle();
    // Only the thumbnails in sight (and a few around them) are rendered.
    EXPECT_GT(thumbnails->Rendered(), 0);
    EXPECT_LT(thumbnails->Rendered(), kPages / 2);
    const std::int64_t thumbBytes = thumbnails->Cache().Bytes() / std::max(1, thumbnails->Cache().Count());
    thumbnails->SetCacheBudget(8 * thumbBytes);
    QScrollBar* bar = thumbnails->List()->verticalScrollBar();
    for (int value = bar->minimum(); value <= bar->maximum(); value += std::max(1, bar->pageStep() / 2)) {
        bar->setValue(value);
        settle();
        EXPECT_LE(thumbnails->Cache().Bytes(), 8 * thumbBytes) << thumbnails->List()->viewport()->size().width() << "x" << thumbnails->List()->viewport()->size().height();
    }
    bar->setValue(bar->maximum());
    settle();
    EXPECT_GT(thumbnails->Cache().Evictions(), 0);
    // Every page was seen once; an evicted one shows the blank picture again.
    EXPECT_GE(thumbnails->Rendered(), kPages);
    QListWidget* list = thumbnails->List();
    EXPECT_FALSE(thumbnails->Cache().Contains(0));
    EXPECT_EQ(list->item(0)->icon().pixmap(list->iconSize()).toImage().pixel(60, 80), QColor(Qt::white).rgb());
}

// Find next and previous go from where the user is, in the document's order: from the hit shown
// while it is in view, else from the page in view; a step over pages not searched yet makes the
// running search take them first, backwards for "previous"; the same text after a stop goes on
// where the search stopped.
TEST_F(LongDocumentTest, FindNextAndPreviousGoFromThePageInView) {
    constexpr int kPages = 120;
    const std::vector<int> needles = {10, 40, 55, 68, 100, 110};
    control_->OpenDocument(Bytes(NeedlePdf(kPages, needles)), QByteArray());
    control_->FindEdit()->setText(QStringLiteral("needle"));
    TPdfPageView* view = control_->PageView();
    QAction* next = control_->findChild<QAction*>(QStringLiteral("actFindNext"));
    QAction* previous = control_->findChild<QAction*>(QStringLiteral("actFindPrevious"));
    ASSERT_TRUE(next && previous);
    const auto hitPage = [&] { return control_->CurrentHit() >= 0 ? control_->Hits()[control_->CurrentHit()].Page : -1; };

    struct Row {
        const char* what;
        int startAt;          // the page the search starts on
        bool finished;        // the search ran to its end before the steps
        int moveTo;           // the page the user goes to before the steps (-1: stays)
        std::vector<int> steps;     // +1 next, -1 previous
        std::vector<int> expected;  // the page of the hit after each step
    };
    const std::vector<Row> rows = {
        {"after a finished search, next from a page further on", 0, true, 70, {1, 1, 1}, {100, 110, 10}},
        {"after a finished search, previous from a page further on", 0, true, 70, {-1, -1}, {68, 55}},
        {"previous from the first page wraps to the last hit", 30, true, 0, {-1}, {110}},
        {"next from a page with a hit goes to that hit", 0, true, 55, {1, 1}, {55, 68}},
        {"next and previous from the hit shown stay in the document's order", 60, true, -1, {1, -1, -1, -1}, {100, 68, 55, 40}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        view->GoToPage(row.startAt);
        if (row.finished) {
            ASSERT_EQ(control_->RunFind(QStringLiteral("needle"), false), static_cast<int>(needles.size()));
        }
        if (row.moveTo >= 0) view->GoToPage(row.moveTo);
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            (row.steps[i] > 0 ? next : previous)->trigger();
            ASSERT_TRUE(PumpUntil([&] { return !control_->FindStepWaiting(); }));
            EXPECT_EQ(hitPage(), row.expected[i]) << "step " << i;
            EXPECT_TRUE(view->PageInSight(row.expected[i]));
        }
        // The next row searches anew.
        control_->StartFind(QString(), false);
    }

    // While the search runs: it started at page 60 and shows 68 first; "previous" goes back to
    // 55, searching the pages before 60 first (it does not wait for the whole document), and
    // never forwards to the hits of the pages after 68.
    {
        PagePause pause(15);
        view->GoToPage(60);
        control_->StartFind(QStringLiteral("needle"), false);
        ASSERT_TRUE(PumpUntil([&] { return hitPage() == 68; }));
        ASSERT_TRUE(control_->FindRunning());
        // The progress counts the pages searched of all, not the page the search is on.
        const QString progress = control_->SearchPane()->ProgressLabel()->text();
        const QRegularExpressionMatch counted =
            QRegularExpression(QStringLiteral("^Searched (\\d+) of 120 pages$")).match(progress);
        ASSERT_TRUE(counted.hasMatch()) << progress.toStdString();
        EXPECT_LE(counted.captured(1).toInt(), control_->Hits().SearchedPages());
        EXPECT_LT(counted.captured(1).toInt(), 60);
        previous->trigger();
        ASSERT_TRUE(PumpUntil([&] { return !control_->FindStepWaiting(); }));
        EXPECT_EQ(hitPage(), 55);
        EXPECT_TRUE(control_->FindRunning()) << "the step waited for the whole search";
        EXPECT_LT(control_->Hits().SearchedPages(), kPages - 20);
        previous->trigger();
        ASSERT_TRUE(PumpUntil([&] { return !control_->FindStepWaiting(); }));
        EXPECT_EQ(hitPage(), 40);
        // From a page not searched yet, "next" has that page searched first.
        view->GoToPage(95);
        next->trigger();
        ASSERT_TRUE(PumpUntil([&] { return !control_->FindStepWaiting(); }));
        EXPECT_EQ(hitPage(), 100);
        ASSERT_TRUE(PumpUntil([&] { return !control_->FindRunning(); }));
        EXPECT_EQ(control_->Hits().Count(), static_cast<int>(needles.size()));
        EXPECT_TRUE(control_->Hits().Complete());
    }

    // Stopped, then the same text again: the search goes on where it stopped, the hits found
    // stay, and the pages searched are not searched again.
    {
        PagePause pause(15);
        control_->StartFind(QString(), false);
        view->GoToPage(0);
        control_->StartFind(QStringLiteral("needle"), false);
        ASSERT_TRUE(PumpUntil([&] { return control_->Hits().Count() >= 2; }));
        control_->CancelFind();
        ASSERT_FALSE(control_->FindRunning());
        const int searched = control_->Hits().SearchedPages();
        ASSERT_LT(searched, kPages);
        const int pagesBefore = TPdfSearchWorker::PagesSearched();
        next->trigger();  // the same text: goes on
        EXPECT_TRUE(control_->FindRunning());
        ASSERT_TRUE(PumpUntil([&] { return !control_->FindRunning(); }));
        EXPECT_EQ(control_->Hits().Count(), static_cast<int>(needles.size()));
        EXPECT_EQ(control_->Hits()[0].Page, 10);
        EXPECT_EQ(control_->Hits()[1].Page, 40);
        // Pages searched but not yet handed over when it stopped may be searched once more.
        EXPECT_LE(TPdfSearchWorker::PagesSearched() - pagesBefore, kPages - searched + 8);
        EXPECT_GE(control_->PageView()->CurrentPage(), 0);
    }
}

// The viewer reads its document anew once poppler has read many of its pages, and everything
// shown stays; a document with changes of the user's is never read anew (the changes would be
// lost).
TEST_F(LongDocumentTest, ALongReadDocumentIsReadAnewUnlessItHoldsChanges) {
    const int kPages = TPdfViewerControl::kPagesBeforeRenewal + 40;
    control_->OpenDocument(Bytes(NeedlePdf(kPages, {5, kPages - 2})), QByteArray());
    control_->FindEdit()->setText(QStringLiteral("needle"));
    ASSERT_EQ(control_->RunFind(QStringLiteral("needle"), false), 2);
    TPdfPageView* view = control_->PageView();
    const auto readAll = [&] {
        for (int page = 0; page < kPages; ++page) {
            view->GoToPage(page);
            view->viewport()->repaint();
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 400) QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    Poppler::Document* first = control_->Document();
    readAll();
    EXPECT_EQ(control_->Renewals(), 1);
    EXPECT_NE(control_->Document(), first);
    EXPECT_LT(control_->PagesReadSinceRenewal(), TPdfViewerControl::kPagesBeforeRenewal);
    // What was shown stays: the page, the hits, and the commands on the document.
    EXPECT_EQ(view->CurrentPage(), kPages - 1);
    EXPECT_EQ(control_->Hits().Count(), 2);
    control_->FindStep(-1);
    EXPECT_EQ(control_->Hits()[control_->CurrentHit()].Page, kPages - 2);
    EXPECT_EQ(view->LineText(kPages - 2, control_->Hits()[control_->CurrentHit()].Rect()),
              QStringLiteral("Page %1 needle").arg(kPages - 1));

    // A markup makes the document hold changes: however much is read, it stays.
    TPdfMarkup markup;
    markup.Kind = TPdfMarkupKind::Highlight;
    markup.Page = 1;
    markup.Rects = {{60, 50, 200, 70}};
    control_->AddMarkup(markup);
    Poppler::Document* changed = control_->Document();
    readAll();
    readAll();
    EXPECT_EQ(control_->Renewals(), 1);
    EXPECT_EQ(control_->Document(), changed);
    EXPECT_EQ(control_->Document()->page(1)->annotations().size(), 1u);
}

// The search's own document is read anew every few hundred pages.
TEST_F(LongDocumentTest, TheSearchReadsItsDocumentAnewEveryFewHundredPages) {
    constexpr int kPages = 2 * TPdfSearchWorker::kPagesPerDocument + 50;
    control_->OpenDocument(Bytes(NeedlePdf(kPages, {0, kPages - 1})), QByteArray());
    const int before = TPdfSearchWorker::DocumentsRead();
    EXPECT_EQ(control_->RunFind(QStringLiteral("needle"), false), 2);
    EXPECT_EQ(TPdfSearchWorker::DocumentsRead() - before, 3);
}

// Hits coming in while a search runs are drawn over the pictures the view has: at the page's
// width (whole pages kept) and at 400 % (the part in sight kept), no page is rendered again.
TEST_F(LongDocumentTest, HitsComingInRenderNoPageAgainAtAnyZoom) {
    constexpr int kPages = 40;
    std::vector<int> needles;
    for (int page = 0; page < kPages; ++page) needles.push_back(page);
    control_->OpenDocument(Bytes(NeedlePdf(kPages, needles)), QByteArray());
    TPdfPageView* view = control_->PageView();
    for (const double zoom : {0.0, 4.0}) {
        SCOPED_TRACE(zoom);
        if (zoom > 0)
            view->SetZoom(TPdfZoomMode::Fixed, zoom);
        else
            view->SetZoom(TPdfZoomMode::FitWidth, 1.0);
        // The top left of the first page, where its hit is.
        view->GoToPage(0);
        view->horizontalScrollBar()->setValue(0);
        view->viewport()->repaint();
        // The whole pages that follow a first paint of the part in sight are done with.
        QApplication::processEvents();
        ASSERT_TRUE(view->PageInSight(0));
        const long long rendered = view->PagesRendered();
        int batches = 0;
        auto* worker = control_->findChild<TPdfSearchWorker*>();
        const auto connection = QObject::connect(worker, &TPdfSearchWorker::HitsFound, control_.get(), [&] {
            ++batches;
            view->viewport()->repaint();
        });
        PagePause pause(5);
        ASSERT_EQ(control_->RunFind(QStringLiteral("needle"), false), kPages);
        QObject::disconnect(connection);
        view->viewport()->repaint();
        EXPECT_GT(batches, 1);
        EXPECT_EQ(control_->Hits()[control_->CurrentHit()].Page, 0);
        EXPECT_EQ(view->PagesRendered(), rendered);
        control_->StartFind(QString(), false);
    }
}

}  // namespace

// The viewer control on long documents under the offscreen platform: a search with tens of
// thousands of hits fills the open search pane batch by batch without measuring the rows it
// has already, a search starts at the current page and wraps round, and rendered pages and
// thumbnails stay within their caches' byte budgets.

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QApplication>
#include <QDockWidget>
#include <QListView>
#include <QListWidget>
#include <QScrollBar>
#include <algorithm>
#include <string>
#include <vector>

#include "pdfviewer/PdfLruCache.h"
#include "tests/common/PdfTestDocuments.h"
#include "pdfviewer/PdfViewerControl.h"
#include "pdfviewer/PdfViewerPanes.h"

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
    ASSERT_EQ(static_cast<int>(control_->Hits().size()), total);
    EXPECT_EQ(results->rowCount(), total);
    EXPECT_GE(batches, total / TPdfSearchResultsModel::kRowsPerBatch);
    EXPECT_FALSE(starved) << "two batches came without the event loop turning between them";
    // At most one row measured per batch, and always the newest row: the rows before the
    // newest batch are never measured again.
    const auto& measured = pane->ResultsDelegate()->Measured();
    ASSERT_GT(measured.size(), measuredBefore);
    EXPECT_LE(measured.size() - measuredBefore, static_cast<std::size_t>(batches) + 2);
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
    QObject::connect(worker, &TPdfSearchWorker::HitsFound, control_.get(), [&](int, const std::vector<TPdfSearchHit>& hits) {
        if (firstBatch.empty())
            for (const auto& h : hits) firstBatch.push_back(h.Page);
    });
    ASSERT_EQ(control_->RunFind(QStringLiteral("hit"), false), kPages);
    ASSERT_FALSE(firstBatch.empty());
    EXPECT_EQ(firstBatch.front(), 30) << "the first hit delivered is on the current page";
    std::vector<int> pages;
    for (const auto& hit : control_->Hits()) pages.push_back(hit.Page);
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
    EXPECT_EQ(control_->Hits().front().Page, 2);
    EXPECT_EQ(control_->Hits()[1].Page, 29);
}

// Scrolling through a long document keeps the rendered pages within the page cache's budget
// (the least recently shown going first), and the thumbnails within theirs.
TEST_F(LongDocumentTest, RenderedPagesAndThumbnailsStayWithinTheirBudgets) {
    constexpr int kPages = 60;
    control_->OpenDocument(Bytes(HitsPdf(kPages, 5, 3)), QByteArray());
    TPdfPageView* view = control_->PageView();
    QApplication::processEvents();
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

}  // namespace

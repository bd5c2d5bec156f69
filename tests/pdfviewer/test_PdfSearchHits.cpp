// The hits of a search: kept per page in the order the pages were searched, stepped through in
// the document's order, and a step that comes to a page not searched yet says so.

#include <gtest/gtest.h>

#include <vector>

#include "pdfviewer/PdfSearchHits.h"

namespace {

void AddPage(TPdfSearchHits& hits, int page, int count) {
    std::vector<TPdfHit> found;
    for (int i = 0; i < count; ++i) found.push_back(TPdfHit::Of(page, QRectF(10, 100 + 20 * i, 30, 12)));
    hits.AddPage(page, found.data(), count);
}

}  // namespace

TEST(PdfSearchHits, StepsGoInTheDocumentsOrderAndWaitForPagesNotSearched) {
    // Ten pages; hits on page 2 (two), 5 and 8. The search started at page 5: pages 5 to 9 are
    // searched, 0 to 4 not yet.
    TPdfSearchHits hits;
    hits.Reset(10);
    for (int page = 5; page < 10; ++page) AddPage(hits, page, page == 5 || page == 8 ? 1 : 0);
    const int onEight = 1;  // page 5's hit is the first
    ASSERT_EQ(hits.Count(), 2);
    EXPECT_EQ(hits.SearchedPages(), 5);
    EXPECT_FALSE(hits.Complete());

    struct Row {
        const char* what;
        int fromHit;  // -1: from the page
        int fromPage;
        int direction;
        int hitPage;  // -1: none
        int waitFor;  // -1: no wait
    };
    const std::vector<Row> running = {
        {"next from a page between two hits", -1, 6, 1, 8, -1},
        {"next from a page with a hit: that hit", -1, 8, 1, 8, -1},
        {"previous from a page: the last hit before it", -1, 6, -1, 5, -1},
        {"previous from the first page searched: waits for the page before", -1, 5, -1, -1, 4},
        {"next from the last page: waits for the first page", -1, 9, 1, -1, 0},
        {"next from the last hit: waits for the first page", onEight, -1, 1, -1, 0},
        {"previous from a hit, over searched pages", onEight, -1, -1, 5, -1},
    };
    const auto check = [&hits](const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            const TPdfSearchHits::TStep step = row.fromHit >= 0 ? hits.FromHit(row.fromHit, row.direction)
                                                                : hits.FromPage(row.fromPage, row.direction);
            EXPECT_EQ(step.WaitForPage, row.waitFor);
            if (row.hitPage < 0)
                EXPECT_EQ(step.Hit, -1);
            else if (step.Hit >= 0)
                EXPECT_EQ(hits[step.Hit].Page, row.hitPage);
            else
                ADD_FAILURE() << "no hit";
        }
    };
    check(running);

    // The rest, searched after the wrap: the hits of page 2 come last in the list, first in the
    // document.
    for (int page = 0; page < 5; ++page) AddPage(hits, page, page == 2 ? 2 : 0);
    ASSERT_TRUE(hits.Complete());
    const int firstOnTwo = 2;
    const int secondOnTwo = 3;
    EXPECT_EQ(hits.FirstOnPage(2), firstOnTwo);
    EXPECT_EQ(hits.CountOnPage(2), 2);
    EXPECT_EQ(hits.CountOnPage(3), 0);
    const std::vector<Row> finished = {
        {"next from the last page wraps to the document's first hit", -1, 9, 1, 2, -1},
        {"next from the last hit wraps round", onEight, -1, 1, 2, -1},
        {"previous from the first page wraps to the last hit", -1, 0, -1, 8, -1},
        {"previous from a page after two hits on one page: the lower one", -1, 3, -1, 2, -1},
        {"next from the first of two hits on a page: the second", firstOnTwo, -1, 1, 2, -1},
        {"next from the second: the next page's", secondOnTwo, -1, 1, 5, -1},
        {"previous from the first hit of the document wraps to the last", firstOnTwo, -1, -1, 8, -1},
    };
    check(finished);
    EXPECT_EQ(hits.FromHit(firstOnTwo, 1).Hit, secondOnTwo);
    EXPECT_EQ(hits.FromHit(secondOnTwo, -1).Hit, firstOnTwo);
    EXPECT_EQ(hits.FromPage(3, -1).Hit, secondOnTwo);

    // Which pages were searched, for a search that goes on where it stopped; a page comes once.
    TPdfSearchHits partial;
    partial.Reset(4);
    AddPage(partial, 2, 1);
    AddPage(partial, 2, 3);
    EXPECT_EQ(partial.Count(), 1);
    EXPECT_EQ(partial.SearchedMap(), std::vector<bool>({false, false, true, false}));
    // One hit in the whole document: next and previous stay on it.
    for (int page : {0, 1, 3}) AddPage(partial, page, 0);
    EXPECT_EQ(partial.FromHit(0, 1).Hit, 0);
    EXPECT_EQ(partial.FromHit(0, -1).Hit, 0);
    // No hit at all: no step, and no wait.
    TPdfSearchHits none;
    none.Reset(3);
    for (int page = 0; page < 3; ++page) AddPage(none, page, 0);
    EXPECT_EQ(none.FromPage(1, 1).Hit, -1);
    EXPECT_EQ(none.FromPage(1, 1).WaitForPage, -1);
}

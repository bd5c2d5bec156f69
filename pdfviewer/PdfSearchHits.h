#pragma once
// The hits of one search, kept compactly: a page and a rectangle each (20 bytes), in the order
// they were found, with per page the place of its hits and whether it was searched at all. A
// search of "the" in a 3,000-page manual finds some 60,000; the rows of the search pane and the
// marks on the pages are made from these when they are shown.
//
// A page's hits are added together (a page is searched as a whole), so they lie next to each
// other, in the page's reading order. Stepping from hit to hit goes in the document's order,
// whatever order the pages were searched in, and tells where a step must wait for a page that
// was not searched yet.

#include <QRectF>
#include <cstdint>
#include <vector>

struct TPdfHit {
    std::int32_t Page = 0;
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;

    static TPdfHit Of(int page, const QRectF& rect);
    QRectF Rect() const { return QRectF(QPointF(Left, Top), QPointF(Right, Bottom)); }
};

class TPdfSearchHits {
public:
    // No page searched, no hit; pages [0, pageCount).
    void Reset(int pageCount);
    int PageCount() const { return static_cast<int>(first_.size()); }

    // A page searched, with its hits (their Page is `page`). A page already searched, or one
    // outside the document, is ignored.
    void AddPage(int page, const TPdfHit* hits, int count);

    int Count() const { return static_cast<int>(hits_.size()); }
    const TPdfHit& operator[](int index) const { return hits_[static_cast<std::size_t>(index)]; }
    bool Searched(int page) const { return page >= 0 && page < PageCount() && first_[page] >= 0; }
    int SearchedPages() const { return searched_; }
    bool Complete() const { return searched_ == PageCount(); }
    // The hits of a page: [first, first + count); count 0 for a page without hits or not searched.
    int FirstOnPage(int page) const { return Searched(page) ? first_[page] : 0; }
    int CountOnPage(int page) const { return Searched(page) ? count_[page] : 0; }
    // Which pages were searched, one flag per page (to go on where a stopped search ended).
    std::vector<bool> SearchedMap() const;

    // The outcome of a step: the hit to go to, or the first page on the way that was not
    // searched yet (the step can be made once it is), or neither (no hit at all).
    struct TStep {
        int Hit = -1;
        int WaitForPage = -1;
    };
    // The hit after (direction > 0) or before (direction < 0) a hit, in the document's order,
    // wrapping round at its ends.
    TStep FromHit(int hit, int direction) const;
    // From a page: forwards the first hit on that page or after it; backwards the last hit
    // before that page. Wraps round at the document's ends.
    TStep FromPage(int page, int direction) const;

    // Bytes held (for tests and benchmarks).
    std::size_t Bytes() const;

private:
    // Walks the pages from `page` on in `direction` (including `page` itself), wrapping round,
    // at most once round the document: the first hit of the first page with hits going forwards,
    // the last one going backwards.
    TStep WalkPages(int page, int direction) const;

    std::vector<TPdfHit> hits_;
    std::vector<std::int32_t> first_;  // per page: the index of its first hit; -1 not searched
    std::vector<std::int32_t> count_;  // per page: its hits
    int searched_ = 0;
};

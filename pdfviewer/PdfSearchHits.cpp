/*
 * Keeps the hits of all searched pages in one flat array, with each page's start and count in two
 * arrays beside it. Reset must size these before AddPage can take anything. Pages may be added in
 * any order, since FromHit and FromPage find neighbours through WalkPages, which goes by page
 * number and stops at a page whose start is still -1.
 */
#include "pdfviewer/PdfSearchHits.h"

TPdfHit TPdfHit::Of(int page, const QRectF& rect) {
    const QRectF r = rect.normalized();
    return {static_cast<std::int32_t>(page), static_cast<float>(r.left()), static_cast<float>(r.top()),
            static_cast<float>(r.right()), static_cast<float>(r.bottom())};
}

void TPdfSearchHits::Reset(int pageCount) {
    hits_.clear();
    hits_.shrink_to_fit();
    first_.assign(static_cast<std::size_t>(std::max(0, pageCount)), -1);
    count_.assign(first_.size(), 0);
    searched_ = 0;
}

void TPdfSearchHits::AddPage(int page, const TPdfHit* hits, int count) {
    if (page < 0 || page >= PageCount() || first_[page] >= 0) return;
    // Set for a page without hits too, which marks it as searched. If page 5 comes first with 2
    // hits and then page 2 with 3, their starts are 0 and 2.
    first_[page] = static_cast<std::int32_t>(hits_.size());
    count_[page] = count;
    hits_.insert(hits_.end(), hits, hits + count);
    ++searched_;
}

std::vector<bool> TPdfSearchHits::SearchedMap() const {
    std::vector<bool> map(first_.size());
    for (std::size_t i = 0; i < first_.size(); ++i) map[i] = first_[i] >= 0;
    return map;
}

TPdfSearchHits::TStep TPdfSearchHits::WalkPages(int page, int direction) const {
    const int pages = PageCount();
    if (pages == 0) return {};
    const int step = direction < 0 ? -1 : 1;
    // The remainder of a negative number is negative in C++, hence the added page count: page -1
    // of 10 becomes 9.
    int p = ((page % pages) + pages) % pages;
    for (int walked = 0; walked < pages; ++walked, p = ((p + step) % pages + pages) % pages) {
        if (first_[p] < 0) return {-1, p};
        if (count_[p] > 0) return {step > 0 ? first_[p] : first_[p] + count_[p] - 1, -1};
    }
    return {};
}

// The walk ends on the hit's own page, so the only hit of a fully searched document leads back to
// itself.
TPdfSearchHits::TStep TPdfSearchHits::FromHit(int hit, int direction) const {
    if (hit < 0 || hit >= Count()) return {};
    const int page = hits_[static_cast<std::size_t>(hit)].Page;
    const int within = hit - first_[page];
    if (direction > 0 && within + 1 < count_[page]) return {hit + 1, -1};
    if (direction < 0 && within > 0) return {hit - 1, -1};
    // Round the rest of the document; back on the hit's own page, its other end.
    const TStep step = WalkPages(page + (direction > 0 ? 1 : -1), direction);
    return step;
}

TPdfSearchHits::TStep TPdfSearchHits::FromPage(int page, int direction) const {
    return WalkPages(direction > 0 ? page : page - 1, direction);
}

std::size_t TPdfSearchHits::Bytes() const {
    return hits_.capacity() * sizeof(TPdfHit) + (first_.capacity() + count_.capacity()) * sizeof(std::int32_t);
}

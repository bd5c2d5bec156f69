#include "pdfviewer/PdfPageView.h"
#include "pdfviewer/PdfPageAccess.h"

#include <poppler-qt6.h>

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kGap = 8;                              // pixels between pages and around them
constexpr long long kWholePagePixels = 12'000'000;   // larger pages are rendered piecewise
// Page sizes read before the first paint (at most; only those of the pages in sight), and then
// per turn of the event loop: as many as take a few milliseconds (a page of an encrypted manual
// takes a few tenths of one), so the window answers meanwhile.
constexpr int kSizesAtOnce = 8;
constexpr int kSizesPerStep = 10;
constexpr qint64 kSizesBatchNs = 4'000'000;

// The corners may come in either order, as from a drag upwards or to the left: (50, 40) and (10,
// 90) give a rectangle at (10, 40), 40 wide and 50 high.
QRectF NormalizedRect(const QPointF& a, const QPointF& b) {
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

}  // namespace

TPdfPageView::TPdfPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("PageView"));
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    viewport()->setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    sizeTimer_ = new QTimer(this);
    sizeTimer_->setObjectName(QStringLiteral("PageSizeTimer"));
    // An interval of 0 fires once per turn of the event loop. The timer is started by the first
    // paint, not here.
    sizeTimer_->setInterval(0);
    connect(sizeTimer_, &QTimer::timeout, this, [this] { ReadPageSizeBatch(); });
    // The cache calls this for evictions by its budget, not for Remove or Clear; Relayout and
    // DropPieces therefore emit the signal themselves.
    cache_.SetEvictedHandler([this](int) { emit PicturesFreed(); });
}

TPdfPageView::~TPdfPageView() = default;

// The document is used through a plain pointer and not deleted here, so it has to stay alive until
// another one, or null, is set. Whatever refers to pages by number (hits, selection, selected
// annotation, gesture) is reset, since the same numbers mean other pages now. Zoom mode, layout,
// rotation and tool are kept.
void TPdfPageView::SetDocument(Poppler::Document* document) {
    document_ = document;
    firstPainted_ = false;
    pages_.clear();
    // Relayout clears pictures only when zoom or rotation changed; a new document at the same zoom
    // would otherwise be painted with the old one's pages.
    cache_.Clear();
    DropPieces();
    textCache_.Clear();
    hits_ = nullptr;
    currentHit_ = -1;
    selection_.clear();
    selectionPage_ = -1;
    selectedAnnotPage_ = selectedAnnotIndex_ = -1;
    singlePage_ = 0;
    // Makes EmitCurrentPage report page 0 even when the previous document was on page 0 too.
    // Without pages CurrentPage is -1 as well, and no signal is sent.
    lastReportedPage_ = -1;
    CancelGesture();
    sizeTimer_->stop();
    sizesRead_ = 0;
    sizesDiffer_ = false;
    if (document_) {
        const int count = document_->numPages();
        pages_.resize(count);
        // A hidden view has time: it reads every size now. A shown one reads the first page's,
        // which stands in for the others, and then those of the pages in sight.
        ReadPageSizes(0, isVisible() ? 1 : count);
        for (int i = sizesRead_; i < count; ++i) pages_[i].Points = pages_[0].Points;
    }
    Relayout(TKeep::Nothing);
    ReadPageSizesInSight();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    EmitCurrentPage();
}

// Reads the sizes of pages `from` up to but not including `to`. Page 0 has to be read before the
// others, as they are compared with it. A page that cannot be loaded, or that has an empty size,
// counts as 612 by 792 points (8.5 by 11 inches), so later divisions by a page's width or height
// have a positive divisor.
void TPdfPageView::ReadPageSizes(int from, int to) {
    for (int i = from; i < to; ++i) {
        const std::unique_ptr<Poppler::Page> page = document_->page(i);
        QSizeF size = page ? page->pageSizeF() : QSizeF(612, 792);
        if (size.width() <= 0 || size.height() <= 0) size = QSizeF(612, 792);
        if (i > 0 && size != pages_[0].Points) sizesDiffer_ = true;
        pages_[i].Points = size;
    }
    sizesRead_ = std::max(sizesRead_, to);
}

void TPdfPageView::ReadPageSizesInSight() {
    // Each page costs poppler a walk of the page tree (a few milliseconds for some pages of an
    // encrypted manual): the first paint waits only for the pages it shows, at most a few.
    while (document_ && sizesRead_ < std::min(PageCount(), kSizesAtOnce)) {
        const int last = LastPageInSight();
        // Ends the loop once the last page in sight has its real size. Otherwise the round reads
        // at least one more page, so the loop cannot go on forever.
        if (last < sizesRead_) break;
        ReadPageSizes(sizesRead_, std::min({PageCount(), last + 1, kSizesAtOnce}));
        if (sizesDiffer_) Relayout(TKeep::Nothing);
    }
}

// Gives -1 when no page is in sight. Pages without a rectangle, as the others are in single page
// layout, are passed over.
int TPdfPageView::LastPageInSight() const {
    const QRect sight = viewport()->rect();
    int last = -1;
    for (int i = 0; i < PageCount(); ++i) {
        const QRect r = PageViewportRect(i);
        if (r.isNull()) continue;
        if (r.intersects(sight))
            last = i;
        else if (r.top() > sight.bottom())
            break;  // the pages go on downwards
    }
    return last;
}

void TPdfPageView::ReadPageSizeBatch() {
    if (!document_ || sizesRead_ >= PageCount()) {
        sizeTimer_->stop();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // The clock is looked at between steps of kSizesPerStep pages. A turn thus reads at least one
    // step, however slow the pages are, and may overrun its time by the last one.
    while (sizesRead_ < PageCount() && clock.nsecsElapsed() < kSizesBatchNs)
        ReadPageSizes(sizesRead_, std::min(PageCount(), sizesRead_ + kSizesPerStep));
    // The timer keeps firing until the last size is in; the layout then follows once instead of
    // shifting the pages after each batch.
    if (sizesRead_ < PageCount()) return;
    sizeTimer_->stop();
    // Pages of their own size: the layout (and a fitting zoom) follows them.
    if (sizesDiffer_) Relayout(TKeep::Top);
}

// Reads the remaining sizes at once, without going back to the event loop. It is for callers about
// to rely on page positions, such as SetLayout, SetRotation, GoToPage and ShowHit; when all sizes
// are known it costs nothing.
void TPdfPageView::CompletePageSizes() {
    if (!document_ || sizesRead_ >= PageCount()) return;
    sizeTimer_->stop();
    ReadPageSizes(sizesRead_, PageCount());
    if (sizesDiffer_) Relayout(TKeep::Top);
}

// ---------------------------------------------------------------------------------------------
// Geometry

double TPdfPageView::PixelsPerPoint() const { return zoom_ * logicalDpiX() / 72.0; }

// The page's size as it is shown: a 612 by 792 page becomes 792 by 612 after one or three quarter
// turns. pages_[page].Points itself stays unrotated, because text boxes, markups and annotation
// boundaries are given in unrotated points.
QSizeF TPdfPageView::RotatedPoints(int page) const {
    const QSizeF s = pages_[page].Points;
    return (rotation_ % 2) ? s.transposed() : s;
}

void TPdfPageView::SetZoom(TPdfZoomMode mode, double factor) {
    zoomMode_ = mode;
    // The factor counts in fixed mode alone, where 1.0 shows 72 points as one logical inch. The
    // fitting modes leave fixedZoom_ as it was and work out their own zoom in Relayout.
    if (mode == TPdfZoomMode::Fixed) fixedZoom_ = std::clamp(factor, 0.1, 64.0);
    Relayout(TKeep::Centre);
}

void TPdfPageView::SetLayout(TPdfPageLayout layout) {
    if (layout_ == layout) return;
    // The missing sizes may cause a layout of their own, so they are read before the current page
    // is asked for, and that in turn before layout_ changes the way it is found.
    CompletePageSizes();
    const int current = CurrentPage();
    layout_ = layout;
    // Has to be set before Relayout, which gives only this page a rectangle in single page layout.
    // Without pages the current page is -1, hence the lower bound.
    singlePage_ = std::max(0, current);
    Relayout(TKeep::Nothing);
    GoToPage(current);
}

void TPdfPageView::SetRotation(int quarterTurns) {
    // The remainder of a negative number is negative in C++, so 4 is added before the second one:
    // -1 becomes 3 and 5 becomes 1.
    const int r = ((quarterTurns % 4) + 4) % 4;
    if (r == rotation_) return;
    CompletePageSizes();
    const int current = CurrentPage();
    rotation_ = r;
    Relayout(TKeep::Nothing);
    GoToPage(current);
}

// Works in a fixed order: note the position from the old rectangles, find the zoom, place the
// pages, centre them, set the scroll ranges, restore the position, and drop pictures that no
// longer fit. `keep` says which position comes back; with Nothing the caller scrolls itself.
void TPdfPageView::Relayout(TKeep keep) {
    // Remember where we are as a fraction of the content (zooming keeps the middle), and the page
    // at the viewport's top edge with the place of that edge on it (resizing keeps the top).
    const bool atTop = verticalScrollBar()->value() <= 0;
    // With a content height of 2000, a scroll value of 500 and a viewport 600 high, the middle
    // lies at 800, or 0.4. After zooming to a height of 4000 the value becomes 0.4 * 4000 - 300 =
    // 1300, and the same place is in the middle.
    const double vFrac = contentSize_.height() > 0
                             ? (verticalScrollBar()->value() + viewport()->height() / 2.0) / contentSize_.height()
                             : 0;
    const double hFrac = contentSize_.width() > 0
                             ? (horizontalScrollBar()->value() + viewport()->width() / 2.0) / contentSize_.width()
                             : 0;
    int topPage = -1;
    double topFrac = 0;
    for (int i = 0; keep == TKeep::Top && i < PageCount(); ++i) {
        const QRect& r = pages_[i].Rect;
        // Takes the first page that does not end above the viewport's top edge; the gap below a
        // page still counts as part of it.
        if (r.isNull() || r.bottom() + kGap < verticalScrollBar()->value()) continue;
        topPage = i;
        // A page from 1008 on, 1000 high, with the edge at 1258 gives 0.25; if it later starts at
        // 1508 and is 500 high, the view goes to 1508 + 125 = 1633. The fraction is negative when
        // the edge lies in the gap above the first page, and above 1 in the gap below a page.
        topFrac = double(verticalScrollBar()->value() - r.top()) / std::max(1, r.height());
        break;
    }
    const int count = PageCount();
    // The zoom of the fitting modes follows the widest page (or pair) and the current page.
    if (zoomMode_ == TPdfZoomMode::Fixed || count == 0) {
        zoom_ = fixedZoom_;
    } else {
        double widest = 1;
        double tallest = 1;
        for (int i = 0; i < count; ++i) {
            QSizeF s = RotatedPoints(i);
            if (layout_ == TPdfPageLayout::Facing && i + 1 < count && i % 2 == 0)
                s = QSizeF(s.width() + RotatedPoints(i + 1).width(), std::max(s.height(), RotatedPoints(i + 1).height()));
            // The right page of a pair is also measured alone, which changes nothing, as its pair
            // is at least as wide and as tall.
            widest = std::max(widest, s.width());
            tallest = std::max(tallest, s.height());
        }
        const double dpiScale = logicalDpiX() / 72.0;
        // The gaps are fixed pixels that do not grow with the zoom, so they are taken off the
        // viewport and not added to the pages. The lower bound of 50 keeps the zoom positive while
        // the viewport is tiny.
        const double availW = std::max(50, viewport()->width() - 2 * kGap - (layout_ == TPdfPageLayout::Facing ? kGap : 0));
        const double availH = std::max(50, viewport()->height() - 2 * kGap);
        // A viewport 832 wide leaves 816 pixels; a page 612 points wide takes 816 pixels at 96
        // dpi, so the zoom is 1.0. Fitting the whole page takes the smaller of the zooms for width
        // and height.
        double z = availW / (widest * dpiScale);
        if (zoomMode_ == TPdfZoomMode::FitPage) z = std::min(z, availH / (tallest * dpiScale));
        zoom_ = std::clamp(z, 0.1, 64.0);
    }
    const double ppp = PixelsPerPoint();
    // A null rectangle marks a page that is not laid out, and the rest of the class tests for it.
    // In single page layout the page shown before would otherwise keep its place.
    for (TPageInfo& p : pages_) p.Rect = QRect();
    int width = 0;
    int y = kGap;
    auto pageSize = [&](int i) {
        const QSizeF s = RotatedPoints(i);
        // At least one pixel each way, so that even a tiny page has a rectangle that is not null.
        return QSize(std::max(1, int(std::lround(s.width() * ppp))), std::max(1, int(std::lround(s.height() * ppp))));
    };
    if (count > 0) {
        switch (layout_) {
            case TPdfPageLayout::Continuous:
                for (int i = 0; i < count; ++i) {
                    const QSize s = pageSize(i);
                    // Only the top and the size are final here; the left edge is set below, once
                    // the widest page is known.
                    pages_[i].Rect = QRect(QPoint(0, y), s);
                    y += s.height() + kGap;
                    width = std::max(width, s.width());
                }
                break;
            case TPdfPageLayout::SinglePage: {
                singlePage_ = std::clamp(singlePage_, 0, count - 1);
                const QSize s = pageSize(singlePage_);
                pages_[singlePage_].Rect = QRect(QPoint(0, y), s);
                y += s.height() + kGap;
                width = s.width();
                break;
            }
            case TPdfPageLayout::Facing:
                // Pairs are pages 0 and 1, 2 and 3 and so on. With an odd number of pages the last
                // one has a row to itself. The pages of a pair share their top edge, and the
                // taller one sets the height of the row.
                for (int i = 0; i < count; i += 2) {
                    const QSize a = pageSize(i);
                    const QSize b = i + 1 < count ? pageSize(i + 1) : QSize(0, 0);
                    pages_[i].Rect = QRect(QPoint(0, y), a);
                    if (i + 1 < count) pages_[i + 1].Rect = QRect(QPoint(a.width() + kGap, y), b);
                    y += std::max(a.height(), b.height()) + kGap;
                    width = std::max(width, a.width() + (i + 1 < count ? kGap + b.width() : 0));
                }
                break;
        }
    }
    width += 2 * kGap;
    // Centre each page (or pair) horizontally in the content.
    for (int i = 0; i < count; ++i) {
        QRect& r = pages_[i].Rect;
        if (r.isNull()) continue;
        if (layout_ == TPdfPageLayout::Facing) {
            // Both pages of a pair work out the same row width. In content 1000 wide, pages of 400
            // and 300 make a row of 708: the left page starts at 146 and the right one at 146 +
            // 400 + 8 = 554. Only widths are taken from the neighbour, so it does not matter that
            // the left page has been moved already.
            const int rowWidth = (i % 2 == 0)
                                     ? r.width() + (i + 1 < count ? kGap + pages_[i + 1].Rect.width() : 0)
                                     : pages_[i - 1].Rect.width() + kGap + r.width();
            const int left = (width - rowWidth) / 2;
            r.moveLeft(i % 2 == 0 ? left : left + pages_[i - 1].Rect.width() + kGap);
        } else {
            r.moveLeft((width - r.width()) / 2);
        }
    }
    contentSize_ = QSize(width, y);
    // The bars clamp their values to their range, so the new range has to be there before a
    // position is restored. A changed range can move a value and so call scrollContentsBy, which
    // is why the rectangles are complete by now.
    UpdateScrollBars();
    if (keep != TKeep::Nothing && contentSize_.height() > 0) {
        // A view at the very top stays there. Keeping its middle instead would scroll the start of
        // the document out of sight when zooming in.
        if (atTop)
            verticalScrollBar()->setValue(0);
        else if (keep == TKeep::Top && topPage >= 0 && !pages_[topPage].Rect.isNull())
            verticalScrollBar()->setValue(
                int(std::lround(pages_[topPage].Rect.top() + topFrac * pages_[topPage].Rect.height())));
        else
            verticalScrollBar()->setValue(int(vFrac * contentSize_.height() - viewport()->height() / 2.0));
        horizontalScrollBar()->setValue(int(hFrac * contentSize_.width() - viewport()->width() / 2.0));
    }
    // A picture depends on zoom and rotation but not on the place of its page, so a change of
    // layout or a resize that leaves both as they were keeps the pictures.
    if (cacheZoom_ != zoom_ || cacheRotation_ != rotation_) {
        if (cache_.Count() > 0) emit PicturesFreed();
        cache_.Clear();
        DropPieces();
        cacheZoom_ = zoom_;
        cacheRotation_ = rotation_;
    }
    viewport()->update();
    // Sent after each layout, even when the zoom is the same as before. A handler that answers by
    // calling SetZoom unconditionally would never come to an end.
    emit ZoomChanged(zoom_);
    EmitCurrentPage();
}

void TPdfPageView::UpdateScrollBars() {
    const QSize vp = viewport()->size();
    // The range is what does not fit: content 2000 wide in a viewport of 600 scrolls from 0 to
    // 1400, and content that fits does not scroll.
    horizontalScrollBar()->setRange(0, std::max(0, contentSize_.width() - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, std::max(0, contentSize_.height() - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
}

// The content point shown at the viewport's top left corner. Content narrower than the viewport is
// centred by a negative x: 800 in 1000 gives -100, so its left edge appears at 100. Content that
// is too short is not centred but stays at the top.
QPoint TPdfPageView::ContentOffset() const {
    const QSize vp = viewport()->size();
    const int x = contentSize_.width() < vp.width() ? -(vp.width() - contentSize_.width()) / 2
                                                    : horizontalScrollBar()->value();
    return QPoint(x, verticalScrollBar()->value());
}

// A null rectangle stands for a page number out of range as well as for a page not laid out, so
// callers can pass either and test the result once.
QRect TPdfPageView::PageViewportRect(int page) const {
    if (page < 0 || page >= PageCount() || pages_[page].Rect.isNull()) return QRect();
    return pages_[page].Rect.translated(-ContentOffset());
}

// Gives -1 for a point in a gap or beside the pages.
int TPdfPageView::PageAt(const QPointF& viewport) const {
    for (int i = 0; i < PageCount(); ++i)
        if (PageViewportRect(i).contains(viewport.toPoint())) return i;
    return -1;
}

// Turns an unrotated page point clockwise by rotation_ quarter turns, then scales and shifts it.
// With one turn the top left corner (0, 0) of a 612 by 792 page becomes (792, 0), the top right
// corner of what is shown. A page that is not laid out gives the point (0, 0), which cannot be
// told from a real one, so callers have to know that it is.
QPointF TPdfPageView::PageToViewport(int page, const QPointF& p) const {
    const QRect r = PageViewportRect(page);
    if (r.isNull()) return {};
    const double w = pages_[page].Points.width();
    const double h = pages_[page].Points.height();
    QPointF q;
    switch (rotation_) {
        case 1: q = QPointF(h - p.y(), p.x()); break;
        case 2: q = QPointF(w - p.x(), h - p.y()); break;
        case 3: q = QPointF(p.y(), w - p.x()); break;
        default: q = p; break;
    }
    return QPointF(r.left() + q.x() * PixelsPerPoint(), r.top() + q.y() * PixelsPerPoint());
}

// The reverse of PageToViewport. `page` goes in and out: a valid number pins the page, and a point
// outside it is clamped to its edge, which lets a drag run off the page; any other number, such as
// -1, has the page under the point looked up. False means there is no such page or it is not laid
// out.
bool TPdfPageView::ViewportToPage(const QPointF& viewport, int& page, QPointF& points) const {
    if (page < 0 || page >= PageCount()) page = PageAt(viewport);
    const QRect r = PageViewportRect(page);
    if (r.isNull()) return false;
    const double w = pages_[page].Points.width();
    const double h = pages_[page].Points.height();
    const double u = (viewport.x() - r.left()) / PixelsPerPoint();
    const double v = (viewport.y() - r.top()) / PixelsPerPoint();
    switch (rotation_) {
        case 1: points = QPointF(v, h - u); break;
        case 2: points = QPointF(w - u, h - v); break;
        case 3: points = QPointF(w - v, u); break;
        default: points = QPointF(u, v); break;
    }
    points.setX(std::clamp(points.x(), 0.0, w));
    points.setY(std::clamp(points.y(), 0.0, h));
    return true;
}

// The corners go through the rotation one by one, so the first corner need not be the top left one
// on screen; callers that need a plain rectangle take the bounding one.
QPolygonF TPdfPageView::PageRectToViewport(int page, const QRectF& rect) const {
    QPolygonF poly;
    poly << PageToViewport(page, rect.topLeft()) << PageToViewport(page, rect.topRight())
         << PageToViewport(page, rect.bottomRight()) << PageToViewport(page, rect.bottomLeft());
    return poly;
}

// ---------------------------------------------------------------------------------------------
// Navigation

bool TPdfPageView::PageInSight(int page) const {
    const QRect r = PageViewportRect(page);
    return !r.isNull() && r.intersects(viewport()->rect());
}

int TPdfPageView::CurrentPage() const {
    // -1 stands for "no page"; callers that use the result as an index have to allow for it.
    if (PageCount() == 0) return -1;
    if (layout_ == TPdfPageLayout::SinglePage) return singlePage_;
    // The page that covers the middle of the viewport, else the nearest one.
    const int mid = ContentOffset().y() + viewport()->height() / 2;
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < PageCount(); ++i) {
        const QRect& r = pages_[i].Rect;
        if (r.isNull()) continue;
        // The distance is 0 on the page itself. In a gap the nearer edge wins: with the middle at
        // 484, a page ending at 480 is 4 away and the next, from 489 on, is 5. On a tie the
        // earlier page stays, so of two facing pages that both cover the middle it is the left
        // one.
        const int d = mid < r.top() ? r.top() - mid : (mid > r.bottom() ? mid - r.bottom() : 0);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// `topPoints` is the height on the unrotated page that should come to the top, with a small gap
// above it; 0 or less means the page's own top edge.
void TPdfPageView::GoToPage(int page, double topPoints) {
    if (PageCount() == 0) return;
    if (page >= sizesRead_) CompletePageSizes();
    page = std::clamp(page, 0, PageCount() - 1);
    if (layout_ == TPdfPageLayout::SinglePage && page != singlePage_) {
        singlePage_ = page;
        Relayout(TKeep::Nothing);
    }
    const QRect r = pages_[page].Rect;
    int y = r.top() - kGap;
    if (topPoints > 0) {
        // PageToViewport takes the scroll offset off; adding it again gives a content position,
        // which is what the scroll bar counts in.
        const QPointF p = PageToViewport(page, QPointF(0, topPoints)) + ContentOffset();
        y = int(p.y()) - kGap;
    }
    verticalScrollBar()->setValue(y);
    viewport()->update();
    EmitCurrentPage();
}

// Sends the signal only when the page has changed, so it can be called after anything that might
// have moved the view.
void TPdfPageView::EmitCurrentPage() {
    const int current = CurrentPage();
    if (current != lastReportedPage_) {
        lastReportedPage_ = current;
        emit CurrentPageChanged(current);
    }
}

// The base class calls this when a scroll bar's value changes, by the user or by setValue, so the
// current page is followed here for both. The viewport is painted anew as a whole; the distances
// are not needed.
void TPdfPageView::scrollContentsBy(int, int) {
    viewport()->update();
    EmitCurrentPage();
}

void TPdfPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A fitting zoom depends on the viewport's size and needs a new layout. With a fixed zoom the
    // rectangles stay right, and ContentOffset does the centring.
    if (zoomMode_ != TPdfZoomMode::Fixed) {
        Relayout(TKeep::Top);
    } else {
        UpdateScrollBars();
    }
}

// ---------------------------------------------------------------------------------------------
// Tools, selection, hits

void TPdfPageView::SetTool(TPdfTool tool, TPdfMarkupKind markup) {
    // An unfinished gesture is dropped before tool_ changes, since moving, releasing and painting
    // read it by the current tool.
    CancelGesture();
    tool_ = tool;
    markupKind_ = markup;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (tool) {
        case TPdfTool::Hand: shape = Qt::OpenHandCursor; break;
        case TPdfTool::Select: shape = Qt::IBeamCursor; break;
        case TPdfTool::None: shape = Qt::ArrowCursor; break;
        default: shape = Qt::CrossCursor; break;
    }
    viewport()->setCursor(shape);
    viewport()->update();
}

// The words of a page in poppler's order, read once and then kept; selections are indexes into
// this list. The reference points into the cache and ends when the page is evicted, removed or
// cleared, so it should be used at once and not kept across a call for another page. A page that
// cannot be loaded is kept as an empty list.
const std::vector<TPdfPageView::TTextBox>& TPdfPageView::TextBoxes(int page) const {
    if (const std::vector<TTextBox>* cached = textCache_.Find(page)) return *cached;
    std::vector<TTextBox> boxes;
    std::int64_t bytes = 0;
    if (document_) {
        if (const std::unique_ptr<Poppler::Page> p = document_->page(page)) {
            NotePageRead(page);
            for (const auto& box : p->textList()) {
                TTextBox b;
                b.Rect = box->boundingBox();
                b.Text = box->text();
                b.SpaceAfter = box->hasSpaceAfter();
                // An estimate for the cache's budget: the struct, two bytes for each UTF-16 unit
                // of the text and a flat 32, so a word of five letters counts 42 on top of the
                // struct.
                bytes += static_cast<std::int64_t>(sizeof(TTextBox)) + 32 + b.Text.size() * 2;
                boxes.push_back(std::move(b));
            }
        }
    }
    return textCache_.Insert(page, std::move(boxes), bytes);
}

// Gives -1 only when the page has no text. A point inside a box has distance 0, and the first such
// box wins.
int TPdfPageView::NearestTextBox(int page, const QPointF& points) const {
    const auto& boxes = TextBoxes(page);
    int best = -1;
    double bestDistance = 1e300;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QRectF& r = boxes[i].Rect;
        const double dx = points.x() < r.left() ? r.left() - points.x() : (points.x() > r.right() ? points.x() - r.right() : 0);
        const double dy = points.y() < r.top() ? r.top() - points.y() : (points.y() > r.bottom() ? points.y() - r.bottom() : 0);
        // Lines weigh more than columns: a point beside a line selects within that line.
        const double d = dx + 4 * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Selects the boxes from one index to the other, both included and in either order, so a drag
// backwards works like one forwards. A negative index means no selection, and the page is then
// forgotten whatever was passed. The signal is sent in any case; ClearSelection avoids it when
// there was nothing to clear.
void TPdfPageView::UpdateSelection(int page, int from, int to) {
    selection_.clear();
    selectionPage_ = page;
    if (from < 0 || to < 0) {
        selectionPage_ = -1;
    } else {
        for (int i = std::min(from, to); i <= std::max(from, to); ++i) selection_.push_back(i);
    }
    viewport()->update();
    emit SelectionChanged();
}

void TPdfPageView::ClearSelection() {
    if (selection_.empty() && selectionPage_ < 0) return;
    UpdateSelection(-1, -1, -1);
}

void TPdfPageView::SelectAllOnPage(int page) {
    if (page < 0 || page >= PageCount()) return;
    const auto& boxes = TextBoxes(page);
    if (boxes.empty()) {
        ClearSelection();
        return;
    }
    UpdateSelection(page, 0, static_cast<int>(boxes.size()) - 1);
}

QString TPdfPageView::SelectedText() const {
    if (selection_.empty()) return {};
    const auto& boxes = TextBoxes(selectionPage_);
    QString text;
    for (std::size_t k = 0; k < selection_.size(); ++k) {
        const TTextBox& b = boxes[selection_[k]];
        text += b.Text;
        // Nothing follows the last box, so the text ends without a space or line break.
        if (k + 1 < selection_.size()) {
            const TTextBox& next = boxes[selection_[k + 1]];
            // A box that starts below the middle of this one begins a new line.
            if (next.Rect.top() > b.Rect.center().y() || next.Rect.bottom() < b.Rect.top())
                text += QLatin1Char('\n');
            else if (b.SpaceAfter)
                text += QLatin1Char(' ');
        }
    }
    return text;
}

// Joins neighbouring boxes into one rectangle per line, in page points; the text markups are made
// of these. A box belongs to the current line when its height covers the middle of what has been
// joined so far: for a line from 100 to 112 the middle is 106, so a box from 102 to 113 joins it
// and one from 114 on starts the next.
std::vector<TPdfRect> TPdfPageView::SelectionLineRects() const {
    std::vector<TPdfRect> lines;
    if (selection_.empty()) return lines;
    const auto& boxes = TextBoxes(selectionPage_);
    QRectF current;
    for (int index : selection_) {
        const QRectF& r = boxes[index].Rect;
        if (current.isNull()) {
            current = r;
        } else if (r.top() <= current.center().y() && r.bottom() >= current.center().y()) {
            current = current.united(r);
        } else {
            lines.push_back({current.left(), current.top(), current.right(), current.bottom()});
            current = r;
        }
    }
    if (!current.isNull()) lines.push_back({current.left(), current.top(), current.right(), current.bottom()});
    return lines;
}

// The list is not copied, so it has to outlive its use here or be replaced by null. The current
// hit is an index into the old list and is given up with it.
void TPdfPageView::SetHits(const TPdfSearchHits* hits) {
    hits_ = hits;
    currentHit_ = -1;
    viewport()->update();
}

void TPdfPageView::HitsAdded(const std::vector<std::int32_t>& pages) {
    // Only the pages in sight that got hits are drawn again; their pictures are kept.
    const QRect sight = viewport()->rect();
    for (const std::int32_t page : pages) {
        const QRect r = PageViewportRect(page);
        if (!r.isNull() && r.intersects(sight)) viewport()->update(r.intersected(sight));
    }
}

void TPdfPageView::ShowHit(int index) {
    if (!hits_ || index < 0 || index >= hits_->Count()) return;
    currentHit_ = index;
    const TPdfHit& hit = (*hits_)[index];
    if (hit.Page >= PageCount()) return;
    if (hit.Page >= sizesRead_) CompletePageSizes();
    if (layout_ == TPdfPageLayout::SinglePage && hit.Page != singlePage_) {
        singlePage_ = hit.Page;
        Relayout(TKeep::Nothing);
    }
    // Bring the hit into view, a little below the top.
    const QPolygonF poly = PageRectToViewport(hit.Page, hit.Rect());
    // Taken back to content coordinates, as the scroll bars are set in these. The bounding
    // rectangle is right for a rotated page too.
    const QRectF r = poly.boundingRect().translated(ContentOffset());
    // A hit in full view does not move the page. Otherwise, in a viewport 600 high, a hit at 1500
    // scrolls to 1300 and appears 200 pixels below the top.
    if (r.top() < ContentOffset().y() || r.bottom() > ContentOffset().y() + viewport()->height())
        verticalScrollBar()->setValue(int(r.top()) - viewport()->height() / 3);
    if (r.left() < ContentOffset().x() || r.right() > ContentOffset().x() + viewport()->width())
        horizontalScrollBar()->setValue(int(r.left()) - viewport()->width() / 3);
    viewport()->update();
    EmitCurrentPage();
}

// Collects the words whose vertical middle lies within the rectangle's height, wherever they stand
// across the page, so a small rectangle on one word gives its whole line. Runs of white space
// become one space, and the result is cut at 120 characters.
QString TPdfPageView::LineText(int page, const QRectF& rect) const {
    if (!document_ || page < 0 || page >= PageCount()) return {};
    QString line;
    for (const TTextBox& box : TextBoxes(page)) {
        const double middle = box.Rect.center().y();
        if (middle < rect.top() || middle > rect.bottom()) continue;
        line += box.Text;
        if (box.SpaceAfter) line += QLatin1Char(' ');
    }
    return line.simplified().left(120);
}

void TPdfPageView::SetSelectedAnnotation(int page, int index, const QRectF& normalizedBoundary) {
    selectedAnnotPage_ = page;
    selectedAnnotIndex_ = index;
    // Kept as fractions of the page's size, so it holds at any zoom; DrawOverlays turns it into
    // points.
    selectedAnnotRect_ = normalizedBoundary;
    viewport()->update();
}

// Drops the pictures and the words of one page, which are then made anew when next needed. Its
// size and place are not read again.
void TPdfPageView::InvalidatePage(int page) {
    cache_.Remove(page);
    pieces_.erase(std::remove_if(pieces_.begin(), pieces_.end(), [page](const TPiece& p) { return p.Page == page; }),
                  pieces_.end());
    textCache_.Remove(page);
    viewport()->update();
}

void TPdfPageView::InvalidateAll() {
    cache_.Clear();
    DropPieces();
    textCache_.Clear();
    viewport()->update();
}

void TPdfPageView::DropPieces() {
    if (!pieces_.empty()) emit PicturesFreed();
    pieces_.clear();
}

// Renders a part of the page, given in unrotated points, at a fixed 144 dpi whatever the zoom and
// rotation of the view: 100 by 50 points give 200 by 100 pixels. The image is null when there is
// no such page.
QImage TPdfPageView::RenderRegion(int page, const QRectF& rect) const {
    if (!document_ || page < 0 || page >= PageCount()) return {};
    const std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return {};
    NotePageRead(page);
    constexpr double dpi = 144.0;
    const double s = dpi / 72.0;
    return p->renderToImage(dpi, dpi, int(rect.left() * s), int(rect.top() * s), std::max(1, int(rect.width() * s)),
                            std::max(1, int(rect.height() * s)));
}

// ---------------------------------------------------------------------------------------------
// Painting

QImage TPdfPageView::PageImage(int page, const QRect& visibleInPage, QRect& area) {
    // Decides which picture serves the visible part and says in `area` which part of the page, in
    // page pixels, it covers. DrawPage needs that to find the right place in it.
    const QRect& r = pages_[page].Rect;
    const double dpr = devicePixelRatioF();
    // Counted in device pixels. A page of 816 by 1056 on a screen of ratio 2 has about 3.4 million
    // and is rendered whole; at four times that size on a screen of ratio 1 it has 13.8 million
    // and goes in pieces. The cast keeps the product from overflowing an int.
    const bool large = static_cast<long long>(r.width()) * r.height() * dpr * dpr > kWholePagePixels;
    // The first paint shows the part in sight only: a page as wide as a maximised window is
    // mostly below it, and the rest is rendered when it is scrolled to.
    const QRect withMargin = visibleInPage.adjusted(-kPieceMargin, -kPieceMargin, kPieceMargin, kPieceMargin);
    // True when the part with its margin is less than three quarters of the page's height: 1400 of
    // 2000 pixels gives 5600 < 6000.
    const bool firstPart = !firstPainted_ && 4LL * withMargin.height() < 3LL * r.height();
    if (const TPiece* piece = CoveringPiece(page, visibleInPage)) {
        area = piece->Area;
        return piece->Image;
    }
    // The margin around the visible part lets small scrolling steps be served by the same piece.
    if (large || firstPart) return PieceImage(page, withMargin.intersected(QRect(QPoint(0, 0), r.size())), area);
    return WholePageImage(page, area);
}

// The pointer leads into pieces_ and holds only until that list changes; PageImage copies the
// image from it straight away.
const TPdfPageView::TPiece* TPdfPageView::CoveringPiece(int page, const QRect& visibleInPage) {
    if (cache_.Find(page)) return nullptr;  // the whole page is there
    for (auto it = pieces_.begin(); it != pieces_.end(); ++it) {
        if (it->Page != page || !it->Area.contains(visibleInPage)) continue;
        // Moves the piece found to the front and the ones before it back by one, so PieceImage,
        // which drops the last, gives up the one unused for longest.
        std::rotate(pieces_.begin(), it, it + 1);  // the most recent first
        return &pieces_.front();
    }
    return nullptr;
}

QImage TPdfPageView::WholePageImage(int page, QRect& area) {
    area = QRect(QPoint(0, 0), pages_[page].Rect.size());
    // A QImage shares its pixels, so returning it by value copies none, and the caller's picture
    // lives on even if the cache evicts the page.
    if (const QImage* cached = cache_.Find(page)) return *cached;
    const std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return {};
    NotePageRead(page);
    const double dpr = devicePixelRatioF();
    // The resolution follows the zoom and the screen: zoom 1 at 96 dpi on a screen of ratio 2
    // gives 192.
    const double dpi = PixelsPerPoint() * 72.0 * dpr;
    QImage image = p->renderToImage(dpi, dpi, -1, -1, -1, -1, static_cast<Poppler::Page::Rotation>(rotation_));
    ++pagesRendered_;
    image.setDevicePixelRatio(dpr);
    // The pieces of the page are covered now.
    pieces_.erase(std::remove_if(pieces_.begin(), pieces_.end(), [page](const TPiece& piece) { return piece.Page == page; }),
                  pieces_.end());
    // Leaves room for three pictures of this size, so neighbouring pages at a high zoom do not
    // keep evicting each other. With a picture of 48 MB and a cacheBudget_ of 100 MB the budget
    // becomes 144 MB; a smaller picture later brings it down again.
    cache_.SetBudget(std::max<std::int64_t>(cacheBudget_, 3 * image.sizeInBytes()));
    return cache_.Insert(page, image, image.sizeInBytes());
}

// The part of the page in `part` (page pixels), kept as a piece; a piece that covers what is
// asked for later is drawn again as it is.
QImage TPdfPageView::PieceImage(int page, const QRect& part, QRect& area) {
    const std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return {};
    NotePageRead(page);
    const double dpr = devicePixelRatioF();
    const double dpi = PixelsPerPoint() * 72.0 * dpr;
    area = part;
    ++pagesRendered_;
    // Poppler takes the origin and the size in pixels of the rendered page, so the page pixels of
    // `area` are multiplied by the screen's ratio.
    QImage image = p->renderToImage(dpi, dpi, int(area.left() * dpr), int(area.top() * dpr),
                                    std::max(1, int(area.width() * dpr)), std::max(1, int(area.height() * dpr)),
                                    static_cast<Poppler::Page::Rotation>(rotation_));
    image.setDevicePixelRatio(dpr);
    if (pieces_.size() >= kPiecesKept) pieces_.pop_back();
    pieces_.insert(pieces_.begin(), TPiece{page, area, image});
    return image;
}

void TPdfPageView::DrawPage(QPainter& painter, int page, const QRect& target, const QRect& exposed) {
    const QRect visible = target.intersected(exposed);
    if (visible.isEmpty()) return;
    const QRect inPage = visible.translated(-target.topLeft());
    QRect area;
    const QImage image = PageImage(page, inPage, area);
    // A page that could not be rendered is shown as blank paper.
    if (image.isNull()) {
        painter.fillRect(visible, Qt::white);
        return;
    }
    // The part of the picture that covers what is in sight (the picture's pixels may be finer
    // than the screen's).
    const double scale = image.width() / std::max(1.0, double(area.width()));
    const QRectF source((inPage.left() - area.left()) * scale, (inPage.top() - area.top()) * scale,
                        inPage.width() * scale, inPage.height() * scale);
    painter.fillRect(visible, Qt::white);
    painter.drawImage(QRectF(visible), image, source);
}

void TPdfPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (!document_) return;
    const QRect exposed = event->rect();
    for (int i = 0; i < PageCount(); ++i) {
        const QRect r = PageViewportRect(i);
        if (r.isNull() || !r.intersects(exposed)) continue;
        painter.setPen(QColor(0x50, 0x50, 0x50));
        // The frame runs one pixel outside the page on all sides, so the page's picture does not
        // cover it.
        painter.drawRect(r.adjusted(-1, -1, 0, 0));
        DrawPage(painter, i, r, exposed);
    }
    DrawOverlays(painter);
    if (!firstPainted_) {
        // Set before the signal goes out, so that a repaint caused by a handler is not taken for
        // the first one again.
        firstPainted_ = true;
        if (sizesRead_ < PageCount()) sizeTimer_->start();
        // Noted before the signal, because a handler may change the layout and with it drop the
        // pieces.
        const bool showedPieces = !pieces_.empty();
        emit FirstPagePainted();
        // After what the first paint set going (the panes placed), which may change the layout.
        if (showedPieces) QTimer::singleShot(0, this, [this] { RenderWholePagesInSight(); });
    }
}

// Follows a first paint that showed only parts: it renders the pages in sight whole, so that
// scrolling finds them in the cache. WholePageImage stores each picture and drops the page's
// pieces, so its result is not needed here. As it is called later from the event loop, the
// document may be gone by then.
void TPdfPageView::RenderWholePagesInSight() {
    if (!document_) return;
    const double dpr = devicePixelRatioF();
    const QRect sight = viewport()->rect();
    for (int i = 0; i < PageCount(); ++i) {
        const QRect r = PageViewportRect(i);
        if (r.isNull() || !r.intersects(sight)) continue;
        // Pages too large to be rendered whole keep to their pieces; the limit is the one
        // PageImage uses.
        if (static_cast<long long>(r.width()) * r.height() * dpr * dpr > kWholePagePixels) continue;
        QRect area;
        WholePageImage(i, area);
    }
}

void TPdfPageView::DrawOverlays(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Find hits, of the pages in sight.
    const QRect visible = viewport()->rect();
    for (int page = 0; hits_ && hits_->Count() > 0 && page < PageCount(); ++page) {
        const QRect pageRect = PageViewportRect(page);
        if (pageRect.isNull() || !pageRect.intersects(visible)) continue;
        // Relies on the hits of a page standing next to each other in the list.
        const int first = hits_->FirstOnPage(page);
        for (int i = first; i < first + hits_->CountOnPage(page); ++i) {
            const QPolygonF poly = PageRectToViewport(page, (*hits_)[i].Rect());
            const bool current = i == currentHit_;
            painter.setPen(QPen(current ? QColor(255, 120, 0) : QColor(200, 160, 0), current ? 2 : 1));
            painter.setBrush(current ? QColor(255, 140, 0, 90) : QColor(255, 230, 0, 70));
            painter.drawPolygon(poly);
        }
    }
    // Text selection.
    if (!selection_.empty() && !PageViewportRect(selectionPage_).isNull()) {
        const auto& boxes = TextBoxes(selectionPage_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 90, 255, 70));
        for (int index : selection_) painter.drawPolygon(PageRectToViewport(selectionPage_, boxes[index].Rect));
    }
    // Selected comment.
    if (selectedAnnotPage_ >= 0 && !PageViewportRect(selectedAnnotPage_).isNull()) {
        const QSizeF s = pages_[selectedAnnotPage_].Points;
        // From fractions to points: a left edge of 0.5 on a page 612 wide is 306. The frame is
        // then drawn two points outside the boundary.
        const QRectF r(selectedAnnotRect_.left() * s.width(), selectedAnnotRect_.top() * s.height(),
                       selectedAnnotRect_.width() * s.width(), selectedAnnotRect_.height() * s.height());
        painter.setPen(QPen(QColor(0, 90, 255), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(PageRectToViewport(selectedAnnotPage_, r.adjusted(-2, -2, 2, 2)));
    }
    // The gesture in progress.
    if (gesturePage_ >= 0 && (pressed_ || polyActive_)) {
        painter.setPen(QPen(QColor(220, 0, 0), 1.5, tool_ == TPdfTool::Snapshot ? Qt::DashLine : Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        const bool rectGesture = tool_ == TPdfTool::Snapshot ||
                                 (tool_ == TPdfTool::Markup && (markupKind_ == TPdfMarkupKind::Rectangle ||
                                                                markupKind_ == TPdfMarkupKind::Oval ||
                                                                markupKind_ == TPdfMarkupKind::TextBox));
        // A box is shown between the press and the pointer; the other gestures show the points
        // collected so far.
        if (rectGesture && pressed_) {
            painter.drawRect(NormalizedRect(pressViewport_, lastViewport_));
        } else if (!gesturePoints_.isEmpty()) {
            QPolygonF line;
            for (const QPointF& p : gesturePoints_) line << PageToViewport(gesturePage_, p);
            // While a polygon is being clicked together, the line from its last corner follows the
            // pointer. The pointer's place is not one of the points until it is clicked.
            if (polyActive_) line << lastViewport_;
            painter.drawPolyline(line);
        }
    }
    if (tool_ == TPdfTool::Loupe && pressed_) DrawLoupe(painter);
}

void TPdfPageView::DrawLoupe(QPainter& painter) {
    int page = -1;
    QPointF at;
    if (!ViewportToPage(lastViewport_, page, at)) return;
    // A square of the page around the pointer at twice the current size.
    const double half = 60.0 / PixelsPerPoint();
    const QRectF region(at.x() - half, at.y() - half, 2 * half, 2 * half);
    const std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return;
    NotePageRead(page);
    const double dpi = PixelsPerPoint() * 72.0 * 2.0;
    const double s = dpi / 72.0;
    const QImage image = p->renderToImage(dpi, dpi, int(region.left() * s), int(region.top() * s), int(region.width() * s),
                                          int(region.height() * s));
    const QRectF box(lastViewport_.x() - 120, lastViewport_.y() - 120, 240, 240);
    painter.save();
    painter.setClipRect(box);
    painter.fillRect(box, Qt::white);
    painter.drawImage(box, image);
    painter.restore();
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

void TPdfPageView::CancelGesture() {
    // The text selection is not part of a gesture and stays; the Escape key clears it separately.
    pressed_ = false;
    polyActive_ = false;
    gesturePage_ = -1;
    gesturePoints_.clear();
    viewport()->update();
}

void TPdfPageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !document_) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    lastViewport_ = pos;
    // Once a polygon is begun its page is pinned, so a click beside the page adds a point on its
    // edge instead of one on another page.
    int page = polyActive_ ? gesturePage_ : -1;
    QPointF pts;
    const bool onPage = ViewportToPage(pos, page, pts);
    if (polyActive_) {
        if (onPage) gesturePoints_ << pts;
        viewport()->update();
        return;
    }
    pressed_ = true;
    pressViewport_ = pos;
    panOrigin_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    gesturePage_ = onPage ? page : -1;
    gesturePoints_.clear();
    if (onPage) gesturePoints_ << pts;
    switch (tool_) {
        case TPdfTool::Hand:
        case TPdfTool::PanAndZoom:
            viewport()->setCursor(Qt::ClosedHandCursor);
            break;
        case TPdfTool::Select:
            // The selection grows from this box as the pointer moves. -1, for a press beside the
            // pages or on a page without text, keeps a drag from selecting anything.
            selectAnchor_ = onPage ? NearestTextBox(page, pts) : -1;
            UpdateSelection(onPage ? page : -1, -1, -1);
            break;
        case TPdfTool::Markup:
            if (markupKind_ == TPdfMarkupKind::Highlight || markupKind_ == TPdfMarkupKind::Underline ||
                markupKind_ == TPdfMarkupKind::CrossOut) {
                selectAnchor_ = onPage ? NearestTextBox(page, pts) : -1;
                UpdateSelection(onPage ? page : -1, -1, -1);
            } else if (onPage && (markupKind_ == TPdfMarkupKind::Polygon || markupKind_ == TPdfMarkupKind::PolyLine ||
                                  markupKind_ == TPdfMarkupKind::Cloud)) {
                // A polygon lives on between clicks. With pressed_ off, releasing the button does
                // not end it; a double click, Enter or a context menu request finishes it, and
                // CancelGesture drops it.
                polyActive_ = true;
                pressed_ = false;
            }
            break;
        default:
            break;
    }
    viewport()->update();
}

void TPdfPageView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    lastViewport_ = pos;
    // Mouse tracking is on, so moves arrive without a button held down; that is how the loose end
    // of a polygon follows the pointer.
    if (polyActive_) {
        viewport()->update();
        return;
    }
    if (!pressed_) return;
    switch (tool_) {
        case TPdfTool::Hand:
        case TPdfTool::PanAndZoom: {
            // Measured from the press and applied to the scroll values of that moment, so rounding
            // does not add up over many small moves.
            const QPointF delta = pos - pressViewport_;
            horizontalScrollBar()->setValue(panOrigin_.x() - int(delta.x()));
            verticalScrollBar()->setValue(panOrigin_.y() - int(delta.y()));
            break;
        }
        case TPdfTool::Select:
        case TPdfTool::Markup: {
            int page = gesturePage_;
            QPointF pts;
            // With the page pinned, a pointer that leaves it counts as being on its edge, so a
            // drag selects or draws on the page it began on.
            if (gesturePage_ >= 0 && ViewportToPage(pos, page, pts)) {
                const bool textTool = tool_ == TPdfTool::Select || markupKind_ == TPdfMarkupKind::Highlight ||
                                      markupKind_ == TPdfMarkupKind::Underline || markupKind_ == TPdfMarkupKind::CrossOut;
                if (textTool) {
                    if (selectAnchor_ >= 0) UpdateSelection(gesturePage_, selectAnchor_, NearestTextBox(gesturePage_, pts));
                } else if (markupKind_ == TPdfMarkupKind::Pencil) {
                    gesturePoints_ << pts;
                }
            }
            break;
        }
        case TPdfTool::Eraser: {
            int page = gesturePage_;
            QPointF pts;
            if (gesturePage_ >= 0 && ViewportToPage(pos, page, pts)) gesturePoints_ << pts;
            break;
        }
        default:
            break;
    }
    viewport()->update();
}

void TPdfPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    const QPointF pos = event->position();
    lastViewport_ = pos;
    // A hand is seldom quite still: a shift by 2 and 1 pixels adds up to 3 and is a click, one by
    // 3 and 1 makes 4 and is a drag.
    const bool click = (pos - pressViewport_).manhattanLength() < 4;
    int page = gesturePage_;
    QPointF endPts;
    const bool onPage = gesturePage_ >= 0 && ViewportToPage(pos, page, endPts);
    const QPointF startPts = gesturePoints_.isEmpty() ? endPts : gesturePoints_.first();
    switch (tool_) {
        case TPdfTool::Hand:
            viewport()->setCursor(Qt::OpenHandCursor);
            if (click && gesturePage_ >= 0) HandClick(gesturePage_, startPts);
            break;
        case TPdfTool::PanAndZoom:
            viewport()->setCursor(Qt::CrossCursor);
            break;
        case TPdfTool::Select:
            break;
        case TPdfTool::Snapshot:
            if (onPage && !click) emit SnapshotGesture(gesturePage_, NormalizedRect(startPts, endPts));
            break;
        case TPdfTool::ZoomIn:
        case TPdfTool::ZoomOut:
            emit ZoomStep(tool_ == TPdfTool::ZoomIn ? 1 : -1, pos);
            break;
        case TPdfTool::Eraser:
            // A plain click erases too: the path then holds the press and the release at nearly
            // the same place.
            if (gesturePage_ >= 0) {
                gesturePoints_ << endPts;
                emit EraseGesture(gesturePage_, gesturePoints_);
            }
            break;
        case TPdfTool::Markup: {
            TPdfMarkup markup;
            if (gesturePage_ >= 0 && MarkupOfGesture(click, startPts, endPts, markup)) emit MarkupGesture(markup);
            break;
        }
        default:
            break;
    }
    if (!polyActive_) {
        gesturePage_ = -1;
        gesturePoints_.clear();
    }
    viewport()->update();
}

// Offers a click to the filter first, then to the links and last to the comments; the first to
// take it ends the matter. AnnotationClicked is also sent with -1 when no comment lies there.
void TPdfPageView::HandClick(int page, const QPointF& points) {
    if (clickFilter_ && clickFilter_(page, points)) return;
    const std::unique_ptr<Poppler::Page> p = document_->page(page);
    if (!p) return;
    NotePageRead(page);
    const QSizeF size = pages_[page].Points;
    // Links and annotations have their areas in fractions of the page: (306, 198) on a page of 612
    // by 792 is (0.5, 0.25).
    const QPointF normalized(points.x() / size.width(), points.y() / size.height());
    if (FollowLinkAt(*p, normalized, size.height())) return;
    emit AnnotationClicked(page, CommentAt(*p, normalized));
}

bool TPdfPageView::FollowLinkAt(const Poppler::Page& page, const QPointF& normalized, double pageHeight) {
    for (const auto& link : page.links()) {
        if (!link->linkArea().normalized().contains(normalized)) continue;
        // The first link at the place decides; only a jump inside the document is followed.
        if (link->linkType() != Poppler::Link::Goto) return false;
        const auto* go = static_cast<const Poppler::LinkGoto*>(link.get());
        if (go->isExternal()) return false;
        const Poppler::LinkDestination dest = go->destination();
        // Poppler counts pages from 1, the view from 0. A target without a height is passed on as
        // -1.
        emit LinkClicked(dest.pageNumber() - 1, dest.isChangeTop() ? dest.top() * pageHeight : -1);
        return true;
    }
    return false;
}

// Gives the position among all annotations of the page, with links and form fields counted though
// they cannot be the result, so it can be used as an index into what PdfPageAnnotations returns.
// The boundary is widened by half a percent of the page, about 3 points on a width of 612, which
// makes thin marks easier to hit.
int TPdfPageView::CommentAt(const Poppler::Page& page, const QPointF& normalized) const {
    // The last (topmost) one at the place; links and form fields are no comments.
    int index = -1;
    int i = 0;
    for (const auto& a : PdfPageAnnotations(page)) {
        const auto type = a->subType();
        if (type != Poppler::Annotation::ALink && type != Poppler::Annotation::AWidget &&
            a->boundary().normalized().adjusted(-0.005, -0.005, 0.005, 0.005).contains(normalized))
            index = i;
        ++i;
    }
    return index;
}

// Turns the finished gesture into a markup in page points; false means that it makes none. The
// caller has to make sure that gesturePage_ is a page, as its size is read at once.
bool TPdfPageView::MarkupOfGesture(bool click, const QPointF& startPts, const QPointF& endPts, TPdfMarkup& m) {
    m.Kind = markupKind_;
    m.Page = gesturePage_;
    const QSizeF s = pages_[gesturePage_].Points;
    // A box of the given size at a point, kept on the page.
    auto boxAt = [&](const QPointF& p, double w, double h) {
        // A box 150 wide asked for at x = 600 on a page 612 wide starts at 462. The inner bound of
        // 0 keeps the range valid when the box is larger than the page.
        const double left = std::clamp(p.x(), 0.0, std::max(0.0, s.width() - w));
        const double top = std::clamp(p.y(), 0.0, std::max(0.0, s.height() - h));
        return TPdfRect{left, top, left + w, top + h};
    };
    switch (markupKind_) {
        case TPdfMarkupKind::Highlight:
        case TPdfMarkupKind::Underline:
        case TPdfMarkupKind::CrossOut:
            // The rectangles come from the selection, so they are taken before it is cleared.
            // Without selected text there is nothing to mark.
            m.Rects = SelectionLineRects();
            ClearSelection();
            return !m.Rects.empty();
        case TPdfMarkupKind::StickyNote:
            m.Rects = {boxAt(endPts, 20, 20)};
            return true;
        case TPdfMarkupKind::Stamp:
            m.Rects = {boxAt(endPts, 150, 50)};
            return true;
        case TPdfMarkupKind::Typewriter:
            m.Rects = {boxAt(endPts, 200, 20)};
            return true;
        case TPdfMarkupKind::Callout:
            m.Points = {{startPts.x(), startPts.y()}};
            // The point is where the press was. A click puts the box 30 points to the right and 40
            // above, so that it does not lie on the point; a drag puts it where the button was
            // released.
            m.Rects = {boxAt(click ? endPts + QPointF(30, -40) : endPts, 150, 40)};
            return true;
        case TPdfMarkupKind::TextBox:
        case TPdfMarkupKind::Rectangle:
        case TPdfMarkupKind::Oval: {
            QRectF r = NormalizedRect(startPts, endPts);
            // A click gives no size, so the box gets a standard one: 200 by 50 points for text, 60
            // by 40 for the other shapes.
            if (click) {
                const bool textBox = markupKind_ == TPdfMarkupKind::TextBox;
                const TPdfRect b = boxAt(endPts, textBox ? 200 : 60, textBox ? 50 : 40);
                r = QRectF(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom));
            }
            m.Rects = {{r.left(), r.top(), r.right(), r.bottom()}};
            return true;
        }
        case TPdfMarkupKind::Line:
        case TPdfMarkupKind::Arrow:
            m.Points = {{startPts.x(), startPts.y()}, {endPts.x(), endPts.y()}};
            return !click;
        case TPdfMarkupKind::Pencil:
            // The place of the release may not have come with a move, so it is added as the last
            // point of the stroke.
            gesturePoints_ << endPts;
            for (const QPointF& p : gesturePoints_) m.Points.push_back({p.x(), p.y()});
            return gesturePoints_.size() >= 2 && !click;
        case TPdfMarkupKind::Polygon:
        case TPdfMarkupKind::PolyLine:
        case TPdfMarkupKind::Cloud:
            return false;  // finished by a double click
    }
    return false;
}

void TPdfPageView::FinishPolyGesture() {
    if (!polyActive_) return;
    TPdfMarkup m;
    m.Kind = markupKind_;
    m.Page = gesturePage_;
    // A double click adds its point twice; drop repeated points.
    QVector<QPointF> pts;
    // Points no more than 0.5 apart, across and down added together, count as one: (100, 100) and
    // (100.2, 100.1) are 0.3 apart, and the second is dropped.
    for (const QPointF& p : gesturePoints_)
        if (pts.isEmpty() || (p - pts.last()).manhattanLength() > 0.5) pts << p;
    for (const QPointF& p : pts) m.Points.push_back({p.x(), p.y()});
    // The gesture is over before the signal is sent, so a handler finds the view ready for the
    // next one.
    polyActive_ = false;
    gesturePage_ = -1;
    gesturePoints_.clear();
    std::string why;
    // A shape that is turned down is dropped without a message; the reason in `why` is not used.
    if (PdfMarkupIsWellFormed(m, why)) emit MarkupGesture(m);
    viewport()->update();
}

void TPdfPageView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers the second press of a double click here and not to mousePressEvent, so its point
    // is added here, before the shape is finished.
    if (polyActive_ && event->button() == Qt::LeftButton) {
        int page = gesturePage_;
        QPointF pts;
        if (ViewportToPage(event->position(), page, pts)) gesturePoints_ << pts;
        FinishPolyGesture();
        return;
    }
    if (tool_ == TPdfTool::Select && event->button() == Qt::LeftButton) {
        // A double click selects the word under the pointer.
        int page = -1;
        QPointF pts;
        if (ViewportToPage(event->position(), page, pts)) {
            const int box = NearestTextBox(page, pts);
            // On a page without text the box is -1, which clears the selection.
            UpdateSelection(page, box, box);
        }
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void TPdfPageView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if ((event->modifiers() & Qt::ControlModifier) || tool_ == TPdfTool::PanAndZoom) {
        // Only the direction is passed on; the zoom itself is not changed here. A purely sideways
        // turn has no vertical part and is taken without a step.
        if (delta != 0) emit ZoomStep(delta > 0 ? 1 : -1, event->position());
        event->accept();
        return;
    }
    if (layout_ == TPdfPageLayout::SinglePage) {
        // At the end of the page the wheel turns to the next one.
        QScrollBar* bar = verticalScrollBar();
        // A page that fits the viewport has a maximum of 0 and is at its top and its end at once,
        // so each turn of the wheel changes the page.
        if (delta < 0 && bar->value() >= bar->maximum() && singlePage_ + 1 < PageCount()) {
            GoToPage(singlePage_ + 1);
            event->accept();
            return;
        }
        if (delta > 0 && bar->value() <= bar->minimum() && singlePage_ > 0) {
            GoToPage(singlePage_ - 1);
            // Going back shows the end of the page before, so scrolling upwards continues where it
            // left off. The maximum is asked for after GoToPage, which has laid out that page by
            // then.
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TPdfPageView::keyPressEvent(QKeyEvent* event) {
    // Drops an unfinished gesture as well as the selected text.
    if (event->key() == Qt::Key_Escape) {
        CancelGesture();
        ClearSelection();
        return;
    }
    if (polyActive_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        FinishPolyGesture();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TPdfPageView::contextMenuEvent(QContextMenuEvent* event) {
    // While a polygon is being drawn, the request for a menu finishes it, and no menu is asked
    // for.
    if (polyActive_) {
        FinishPolyGesture();
        return;
    }
    emit ContextMenuWanted(event->globalPos());
}

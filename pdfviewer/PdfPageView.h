#pragma once
// The page area of the viewer control: pages laid out continuously, one at a time or facing,
// rendered by poppler at the current zoom and view rotation, with text selection, find hits,
// the selected comment and the gestures of the mouse tools drawn on top.
//
// The view decides nothing about commands: it reports what the user did with the current tool
// (a markup gesture, a snapshot, a zoom wish, ...) and the control checks the command before it
// acts. Geometry crosses the boundary in page points (1/72 inch, origin top left of the page as
// displayed with its own rotation).

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pdfviewer/PdfCommandModel.h"
#include "pdfviewer/PdfLruCache.h"
#include "pdfviewer/PdfSearchHits.h"

namespace Poppler {
class Document;
class Page;
}

// What the left mouse button does.
enum class TPdfTool {
    None,
    Hand,
    Select,
    Snapshot,
    ZoomIn,
    ZoomOut,
    Loupe,
    PanAndZoom,
    Eraser,
    Markup,
};

class QTimer;

class TPdfPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPdfPageView(QWidget* parent = nullptr);
    ~TPdfPageView() override;

    // The document to show (not owned; nullptr shows nothing). Resets selection and hits.
    void SetDocument(Poppler::Document* document);
    // The same document read anew (same bytes and password): everything shown stays as it is.
    void ReplaceDocument(Poppler::Document* document) { document_ = document; }
    // Called for each page the view has poppler read (render, text, links), so the owner can tell
    // how much poppler keeps of the document.
    void SetPageReadHandler(std::function<void(int page)> handler) { pageRead_ = std::move(handler); }
    Poppler::Document* Document() const { return document_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }

    // Zoom: a fixed factor (1.0 = actual size) or one of the fitting modes.
    void SetZoom(TPdfZoomMode mode, double factor);
    TPdfZoomMode ZoomMode() const { return zoomMode_; }
    // The factor in effect (also for the fitting modes).
    double ZoomFactor() const { return zoom_; }
    void SetLayout(TPdfPageLayout layout);
    TPdfPageLayout Layout() const { return layout_; }
    // View rotation in quarter turns clockwise (0 to 3).
    void SetRotation(int quarterTurns);
    int Rotation() const { return rotation_; }

    // Navigation.
    int CurrentPage() const;
    // Whether any of the page is in the viewport.
    bool PageInSight(int page) const;
    void GoToPage(int page, double topPoints = -1);

    // The mouse tool; with TPdfTool::Markup the kind says which markup.
    void SetTool(TPdfTool tool, TPdfMarkupKind markup = TPdfMarkupKind::Highlight);
    TPdfTool Tool() const { return tool_; }
    TPdfMarkupKind MarkupTool() const { return markupKind_; }

    // Asked first on a click with the hand tool (page points); true: the click was taken
    // (a form field), no link or comment is looked for.
    using TClickFilter = std::function<bool(int page, QPointF points)>;
    void SetClickFilter(TClickFilter filter) { clickFilter_ = std::move(filter); }
    // The place of a rectangle of a page (page points) in viewport pixels.
    QRectF PageRectInViewport(int page, const QRectF& rect) const { return PageRectToViewport(page, rect).boundingRect(); }

    // Text selection.
    bool HasSelection() const { return !selection_.empty(); }
    QString SelectedText() const;
    // One rectangle per line of the selection, in page points (for text markups).
    std::vector<TPdfRect> SelectionLineRects() const;
    int SelectionPage() const { return selectionPage_; }
    void SelectAllOnPage(int page);
    void ClearSelection();

    // Find hits (not owned; nullptr for none), drawn on the pages they are on; the current one is
    // drawn stronger. HitsAdded: the hits of these pages came in (a search still running), only
    // those of them in sight are drawn again, from the pictures the view has.
    void SetHits(const TPdfSearchHits* hits);
    void HitsAdded(const std::vector<std::int32_t>& pages);
    // Brings a hit into view and makes it the current one.
    void ShowHit(int index);
    int CurrentHit() const { return currentHit_; }
    // The text of the line a rectangle of a page (page points) lies on: the words whose middle is
    // within the rectangle's height.
    QString LineText(int page, const QRectF& rect) const;

    // The selected comment (page and index into the page's annotations), -1 for none.
    void SetSelectedAnnotation(int page, int index, const QRectF& normalizedBoundary);
    int SelectedAnnotationPage() const { return selectedAnnotPage_; }
    int SelectedAnnotationIndex() const { return selectedAnnotIndex_; }

    // Pages whose content changed (annotations, layers): rendered again.
    void InvalidatePage(int page);
    void InvalidateAll();

    // A picture of part of a page (page points) at twice the actual size.
    QImage RenderRegion(int page, const QRectF& rect) const;

    // Maps between page points and viewport pixels (tests and the control's menus).
    QPointF PageToViewport(int page, const QPointF& points) const;
    bool ViewportToPage(const QPointF& viewport, int& page, QPointF& points) const;

    bool FirstPagePaintedYet() const { return firstPainted_; }

    // Rendered pages are kept within a byte budget, the least recently shown going first (and
    // the words of pages within one of their own). The budget always holds three pages at the
    // current zoom, so scrolling over the pages on screen never renders them again.
    static constexpr std::int64_t kDefaultPageCacheBytes = 32LL << 20;
    static constexpr std::int64_t kDefaultTextCacheBytes = 6LL << 20;
    void SetPageCacheBudget(std::int64_t bytes) {
        cacheBudget_ = bytes;
        cache_.SetBudget(bytes);
    }
    const TPdfLruCache<QImage>& PageCache() const { return cache_; }
    // Pages rendered by poppler so far (whole pages and parts).
    long long PagesRendered() const { return pagesRendered_; }

signals:
    // The first paint of a document's pages is done (once per document).
    void FirstPagePainted();
    void CurrentPageChanged(int page);
    void ZoomChanged(double factor);
    void SelectionChanged();
    // A finished markup gesture; the control adds it when the tool's command allows.
    void MarkupGesture(TPdfMarkup markup);
    void SnapshotGesture(int page, QRectF rect);
    void EraseGesture(int page, QVector<QPointF> points);
    // Zoom wishes of the zoom tools and Ctrl+wheel: +1 in, -1 out, at a viewport position.
    void ZoomStep(int direction, QPointF at);
    // A click with the hand tool on a comment (index into the page's annotations) or on nothing.
    void AnnotationClicked(int page, int index);
    void LinkClicked(int page, double topPoints);
    void ContextMenuWanted(QPoint globalPos);
    // Rendered pictures were dropped (evicted, or no longer of use): memory may be given back.
    void PicturesFreed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct TPageInfo {
        QSizeF Points;      // page size in points, with the page's own rotation
        QRect Rect;         // place in the content, pixels
    };
    struct TTextBox {
        QRectF Rect;
        QString Text;
        bool SpaceAfter = false;
    };

    double PixelsPerPoint() const;
    QSizeF RotatedPoints(int page) const;
    // What stays in place when the layout changes: nothing (the scroll position as it is), the
    // middle of the viewport as a share of the content (zooming), or the place of the viewport's
    // top edge on its page (the view resized, page sizes read). A view at the top of the
    // document stays at the top whatever changes.
    enum class TKeep { Nothing, Centre, Top };
    void Relayout(TKeep keep);
    // Page sizes: a shown view reads the sizes of the pages in sight at once and takes the first
    // page's for the others, then reads the rest a batch at a time after the first paint (a long
    // manual has a thousand pages). Reading the rest at once: CompletePageSizes.
    void ReadPageSizes(int from, int to);
    // The sizes of the pages in sight (up to kSizesAtOnce), the layout following them.
    void ReadPageSizesInSight();
    // The last page in sight in the viewport; -1 for none.
    int LastPageInSight() const;
    void ReadPageSizeBatch();
    void CompletePageSizes();
    void UpdateScrollBars();
    QPoint ContentOffset() const;
    QRect PageViewportRect(int page) const;
    int PageAt(const QPointF& viewport) const;
    QPolygonF PageRectToViewport(int page, const QRectF& rect) const;
    const std::vector<TTextBox>& TextBoxes(int page) const;
    int NearestTextBox(int page, const QPointF& points) const;
    void UpdateSelection(int page, int from, int to);
    void EmitCurrentPage();
    void FinishPolyGesture();
    // The steps of a released mouse button: a click of the hand tool (a form field through the
    // click filter, else a link, else a comment or nothing), and the markup a markup tool's
    // gesture makes (false: none yet).
    void HandClick(int page, const QPointF& points);
    bool FollowLinkAt(const Poppler::Page& page, const QPointF& normalized, double pageHeight);
    int CommentAt(const Poppler::Page& page, const QPointF& normalized) const;
    bool MarkupOfGesture(bool click, const QPointF& startPts, const QPointF& endPts, TPdfMarkup& markup);
    void CancelGesture();
    void DrawPage(QPainter& painter, int page, const QRect& target, const QRect& exposed);
    void DrawOverlays(QPainter& painter);
    void DrawLoupe(QPainter& painter);
    // The picture of a page or of the part of it that covers `visibleInPage` (page pixels), and
    // the part of the page it shows.
    QImage PageImage(int page, const QRect& visibleInPage, QRect& area);
    QImage WholePageImage(int page, QRect& area);
    QImage PieceImage(int page, const QRect& part, QRect& area);
    // After the first paint, which showed pieces: the pages in sight whole into the cache, so that
    // scrolling on renders nothing.
    void RenderWholePagesInSight();
    void NotePageRead(int page) const {
        if (pageRead_) pageRead_(page);
    }
    void DropPieces();

    Poppler::Document* document_ = nullptr;
    bool firstPainted_ = false;
    TClickFilter clickFilter_;
    std::vector<TPageInfo> pages_;
    // Pages [0, sizesRead_) have their own size; the others have the first page's.
    int sizesRead_ = 0;
    bool sizesDiffer_ = false;
    QTimer* sizeTimer_ = nullptr;
    QSize contentSize_;
    TPdfZoomMode zoomMode_ = TPdfZoomMode::FitWidth;
    double zoom_ = 1.0;
    double fixedZoom_ = 1.0;
    TPdfPageLayout layout_ = TPdfPageLayout::Continuous;
    int rotation_ = 0;
    int singlePage_ = 0;         // the page shown in the single-page layout
    int lastReportedPage_ = -1;

    // Whole-page images at the current zoom and rotation (small pages only).
    TPdfLruCache<QImage> cache_{kDefaultPageCacheBytes};
    std::int64_t cacheBudget_ = kDefaultPageCacheBytes;
    double cacheZoom_ = 0;
    int cacheRotation_ = -1;
    mutable TPdfLruCache<std::vector<TTextBox>> textCache_{kDefaultTextCacheBytes};
    long long pagesRendered_ = 0;

    TPdfTool tool_ = TPdfTool::Hand;
    TPdfMarkupKind markupKind_ = TPdfMarkupKind::Highlight;

    // Selection: boxes [from, to] of one page.
    int selectionPage_ = -1;
    std::vector<int> selection_;
    int selectAnchor_ = -1;

    const TPdfSearchHits* hits_ = nullptr;
    int currentHit_ = -1;
    std::function<void(int page)> pageRead_;
    // At a large zoom a page is rendered in pieces, the part in sight and a little around it (the
    // first paint too shows such a piece); the last pieces are kept, so drawing them again (a find
    // hit, a selection) renders nothing.
    struct TPiece {
        int Page = -1;
        QRect Area;  // page pixels
        QImage Image;
    };
    static constexpr int kPiecesKept = 2;
    static constexpr int kPieceMargin = 64;
    std::vector<TPiece> pieces_;
    // The kept piece of the page that covers `visibleInPage`, unless the whole page is kept.
    const TPiece* CoveringPiece(int page, const QRect& visibleInPage);

    int selectedAnnotPage_ = -1;
    int selectedAnnotIndex_ = -1;
    QRectF selectedAnnotRect_;

    // The gesture in progress.
    bool pressed_ = false;
    int gesturePage_ = -1;
    QPointF pressViewport_;
    QPointF lastViewport_;
    QPoint panOrigin_;
    QVector<QPointF> gesturePoints_;   // page points
    bool polyActive_ = false;
};

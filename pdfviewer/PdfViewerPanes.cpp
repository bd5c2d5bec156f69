/*
 * Fills the viewer's side panes: bookmarks, thumbnails, search, comments, layers, form fields and
 * attachments. Lazy panes take a document through SetDocument but load it only once visible, with
 * loaded_ remembering that. Comments and form fields are gathered page by page by a zero-interval
 * timer, while thumbnails use a timer of their own to render rows in and near sight into a
 * budgeted cache. List rows keep their data under item roles, from which clicks become signals and
 * Relabel rebuilds the text. The search pane does no searching: it emits requests and shows the
 * results model.
 */
#include "pdfviewer/PdfViewerPanes.h"
#include "pdfviewer/PdfPageAccess.h"

#include <poppler-form.h>
#include <poppler-optcontent.h>
#include <poppler-qt6.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Counts from zero in the lists but from one in the bookmarks tree, where 0 means the entry leads
// to no page.
constexpr int kPageRole = Qt::UserRole;
constexpr int kTopRole = Qt::UserRole + 1;
constexpr int kIndexRole = Qt::UserRole + 2;
// What a row's text is made of, so the row can be put in another language later: the name of
// the text of its kind, the kind's English text, and the row's own detail (comment text, field
// name, file name).
constexpr int kKindRole = Qt::UserRole + 3;
constexpr int kKindEnglishRole = Qt::UserRole + 4;
constexpr int kDetailRole = Qt::UserRole + 5;
constexpr int kSizeRole = Qt::UserRole + 6;
constexpr int kDescriptionRole = Qt::UserRole + 7;
constexpr int kMaxOutlineDepth = 32;   // a damaged outline may nest without end

QVBoxLayout* TightLayout(QWidget* w) {
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    return layout;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void TPdfLazyPane::SetDocument(Poppler::Document* document) {
    // The old contents go at once: they may point into the old document.
    document_ = nullptr;
    loaded_ = false;
    Load(nullptr);
    document_ = document;
    // A hidden pane only keeps the pointer; showEvent does the loading when the pane is next seen.
    if (document_ && isVisible()) {
        loaded_ = true;
        Load(document_);
    }
}

void TPdfLazyPane::ReplaceDocument(Poppler::Document* document) {
    if (!document_) return;
    // Unlike SetDocument, this does not clear the contents. A pane already filled is told through
    // DocumentReplaced; one not yet filled just reads from the new document when it is first
    // shown.
    document_ = document;
    if (loaded_) DocumentReplaced(document);
}

void TPdfLazyPane::Reload() {
    // A hidden pane keeps its old rows for now and loads anew at the next showEvent, because
    // loaded_ is false again.
    loaded_ = false;
    if (document_ && isVisible()) {
        loaded_ = true;
        Load(document_);
    }
}

void TPdfLazyPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (document_ && !loaded_) {
        loaded_ = true;
        Load(document_);
    }
}

TPdfScanningPane::TPdfScanningPane(QWidget* parent) : TPdfLazyPane(parent) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("ScanTimer"));
    // An interval of zero fires once per turn of the event loop, so pages are read between the
    // user's own events.
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &TPdfScanningPane::ScanSome);
}

bool TPdfScanningPane::Scanning() const { return timer_->isActive(); }

// Also ends a scan still running for an earlier document: the timer is stopped before the rows go,
// and next_ starts from page 0 again. A null document leaves the pane empty and idle.
void TPdfScanningPane::Load(Poppler::Document* document) {
    timer_->stop();
    Clear();
    next_ = 0;
    if (document) timer_->start();
}

void TPdfScanningPane::ScanSome() {
    Poppler::Document* document = Document();
    if (!document || next_ >= document->numPages()) {
        timer_->stop();
        return;
    }
    // About a sixtieth of a second per turn, so the window stays fluid.
    QElapsedTimer clock;
    // The clock is looked at between pages only, so one slow page can take longer. next_ moves on
    // before the page is read, so a page that cannot be opened is passed over and not tried again.
    clock.start();
    while (next_ < document->numPages() && clock.elapsed() < 15) ScanPage(*document, next_++);
    if (next_ >= document->numPages()) timer_->stop();
}

// ---------------------------------------------------------------------------------------------

TPdfBookmarksPane::TPdfBookmarksPane(QWidget* parent) : TPdfLazyPane(parent) {
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("BookmarksTree"));
    tree_->setHeaderHidden(true);
    TightLayout(this)->addWidget(tree_);
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const int page = item->data(0, kPageRole).toInt();
        // An entry without a destination reads as page 0 and does nothing. A destination on page 5
        // is sent as 4, as PageRequested counts from zero.
        if (page > 0) emit PageRequested(page - 1, item->data(0, kTopRole).toDouble());
    });
    connect(tree_, &QTreeWidget::itemClicked, tree_, &QTreeWidget::itemActivated);
}

// A null parent stands for the top level of the tree. That level is depth 0, so 33 levels are
// shown and anything deeper is dropped.
void TPdfBookmarksPane::AddItems(QTreeWidgetItem* parent, const QVector<Poppler::OutlineItem>& items, int depth) {
    if (depth > kMaxOutlineDepth) return;
    for (const Poppler::OutlineItem& item : items) {
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        node->setText(0, item.name());
        if (const auto dest = item.destination()) {
            node->setData(0, kPageRole, dest->pageNumber());
            // -1 says that the destination names no height on the page, the same value the
            // thumbnails send.
            node->setData(0, kTopRole, dest->isChangeTop() ? dest->top() : -1.0);
        }
        if (item.hasChildren()) {
            AddItems(node, item.children(), depth + 1);
            node->setExpanded(item.isOpen());
        }
    }
}

void TPdfBookmarksPane::Load(Poppler::Document* document) {
    tree_->clear();
    if (document) AddItems(nullptr, document->outline(), 0);
}

// ---------------------------------------------------------------------------------------------

TPdfThumbnailsPane::TPdfThumbnailsPane(QWidget* parent) : TPdfLazyPane(parent) {
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ThumbnailsList"));
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::TopToBottom);
    // A single unwrapped column with a fixed grid is what RowsInSight counts on when it turns
    // pixels into rows.
    list_->setWrapping(false);
    list_->setMovement(QListView::Static);
    list_->setIconSize(QSize(120, 160));
    list_->setGridSize(QSize(140, 190));
    list_->setUniformItemSizes(true);
    TightLayout(this)->addWidget(list_);
    // A blank picture until the page is rendered, so the list has its final layout at once.
    QPixmap blank(list_->iconSize());
    blank.fill(Qt::white);
    placeholder_ = QIcon(blank);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("ThumbnailTimer"));
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &TPdfThumbnailsPane::RenderSome);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit PageRequested(item->data(kPageRole).toInt(), -1); });
    // RenderSome stops the timer once the rows in range have their pictures, so scrolling has to
    // start it again for the rows that come in.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (document_) timer_->start();
    });
    // An evicted picture gives its row the blank one back.
    cache_.SetEvictedHandler([this](int page) {
        // item() gives null for a row that is gone, as when Load has emptied the list before it
        // clears the cache.
        if (QListWidgetItem* item = list_->item(page)) item->setIcon(placeholder_);
        emit PicturesFreed();
    });
}

void TPdfThumbnailsPane::Load(Poppler::Document* document) {
    document_ = document;
    list_->clear();
    cache_.Clear();
    if (!document_) {
        timer_->stop();
        return;
    }
    const int count = document_->numPages();
    // One row per page in page order, so row number, page index and cache key are the same number;
    // only the label counts from one.
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(placeholder_, QString::number(i + 1), list_);
        item->setData(kPageRole, i);
        item->setTextAlignment(Qt::AlignHCenter);
    }
    // SetCurrentPage may have been called while the list was still empty, so the remembered page
    // is selected now that its row exists.
    ShowCurrentPage();
    if (isVisible()) timer_->start();
}

void TPdfThumbnailsPane::InvalidatePage(int page) {
    if (!document_ || page < 0 || page >= list_->count()) return;
    // The picture must leave the cache, or RenderSome would take the row as done. A row out of
    // sight stays blank until it is scrolled in.
    cache_.Remove(page);
    if (QListWidgetItem* item = list_->item(page)) item->setIcon(placeholder_);
    if (isVisible()) timer_->start();
}

void TPdfThumbnailsPane::SetCurrentPage(int page) {
    currentPage_ = std::max(0, page);
    ShowCurrentPage();
}

void TPdfThumbnailsPane::ShowCurrentPage() {
    if (currentPage_ >= list_->count()) return;
    QListWidgetItem* item = list_->item(currentPage_);
    // Without taking the focus or the key selection's anchor from the user.
    list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    list_->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

void TPdfThumbnailsPane::showEvent(QShowEvent* event) {
    // The base class comes first: it may load the document here, and ShowCurrentPage needs the
    // rows that this makes.
    TPdfLazyPane::showEvent(event);
    ShowCurrentPage();
    if (document_) timer_->start();
}

void TPdfThumbnailsPane::resizeEvent(QResizeEvent* event) {
    TPdfLazyPane::resizeEvent(event);
    if (document_ && isVisible()) timer_->start();
}

std::pair<int, int> TPdfThumbnailsPane::RowsInSight() const {
    const int count = list_->count();
    // An empty range, so the callers' loops from first to last do not run.
    if (count == 0) return {0, -1};
    // Every row has the grid's height, one below the other: the place of the first row says
    // which rows are in sight.
    const int rowHeight = std::max(1, list_->gridSize().height());
    const int top = list_->visualRect(list_->model()->index(0, 0)).top();
    const int height = list_->viewport()->height();
    // top is negative once the list is scrolled. Scrolled by 950 with rows of 190 and a viewport
    // 600 high, first is 5 and last is 1550 / 190 = 8; the margin then makes it 3 to 10, given
    // enough pages.
    const int first = std::max(0, -top / rowHeight);
    const int last = std::max(first, (height - top) / rowHeight);
    constexpr int kMargin = 2;
    return {std::max(0, first - kMargin), std::min(count - 1, last + kMargin)};
}

// Worked out from the cache and not from the timer, so it says whether pictures in range are
// missing at this moment. A hidden pane counts as finished, as it renders nothing.
bool TPdfThumbnailsPane::Rendering() const {
    if (!document_ || !isVisible()) return false;
    const auto [first, last] = RowsInSight();
    for (int i = first; i <= last; ++i)
        if (!cache_.Contains(i)) return true;
    return false;
}

void TPdfThumbnailsPane::RenderSome() {
    // A few pages per turn of the event loop, so a long document never blocks the window; only
    // the pages in sight.
    if (!document_ || !isVisible()) {
        timer_->stop();
        return;
    }
    const auto [first, last] = RowsInSight();
    int done = 0;
    QElapsedTimer clock;
    clock.start();
    // Rows with a picture cost nothing against the limit of three. When the count or the time runs
    // out, the timer keeps running and the next turn goes on with the rows still missing.
    for (int i = first; i <= last && done < 3 && clock.elapsed() < kRenderBudgetMs; ++i) {
        if (cache_.Find(i)) continue;  // in sight: shown just now
        ++done;
        NotePageRead(i);
        // The white picture stays when the page cannot be opened or rendered. It is cached like
        // any other, so the page is not tried again on each turn and the timer can come to rest.
        QPixmap picture = QPixmap(list_->iconSize());
        picture.fill(Qt::white);
        if (const std::unique_ptr<Poppler::Page> page = document_->page(i)) {
            const QSizeF size = page->pageSizeF();
            // The smaller factor makes the page fit both ways: 612 x 792 points gives min(0.196,
            // 0.202), so about 120 x 155 pixels. The floor of 1 avoids a division by zero for a
            // page without a size.
            const double scale = std::min(120.0 / std::max(1.0, size.width()), 160.0 / std::max(1.0, size.height()));
            const QImage image = page->renderToImage(72.0 * scale, 72.0 * scale);
            ++renderedCount_;
            if (!image.isNull()) picture = QPixmap::fromImage(image);
        }
        const std::int64_t bytes = static_cast<std::int64_t>(picture.width()) * picture.height() * 4;
        // The budget is raised, if need be, to hold every row in range at this picture's size.
        // Otherwise those rows would push each other out and be rendered again and again. Ten rows
        // of 120 x 160 pixels at 4 bytes need 768,000 bytes.
        cache_.SetBudget(std::max<std::int64_t>(cacheBudget_, (last - first + 1) * bytes));
        // The cache's handler puts the blank picture back into the rows it evicts.
        cache_.Insert(i, picture, bytes);
        if (QListWidgetItem* item = list_->item(i)) item->setIcon(QIcon(picture));
    }
    // A turn that rendered nothing ends the work; a scroll, a resize, a show or InvalidatePage
    // starts the timer again.
    if (done == 0) timer_->stop();
}

// ---------------------------------------------------------------------------------------------

TPdfSearchPane::TPdfSearchPane(QWidget* parent) : QWidget(parent) {
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("SearchEdit"));
    edit_->setPlaceholderText(tr("Search for"));
    button_ = new QPushButton(tr("Search"), this);
    button_->setObjectName(QStringLiteral("SearchButton"));
    caseBox_ = new QCheckBox(tr("Match case"), this);
    caseBox_->setObjectName(QStringLiteral("SearchCase"));
    wordsBox_ = new QCheckBox(tr("Whole words only"), this);
    wordsBox_->setObjectName(QStringLiteral("SearchWholeWords"));
    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("SearchProgress"));
    // Its text changes while a search runs: it takes the room the pane has and asks for none.
    progress_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress_->setMinimumWidth(0);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("SearchCancel"));
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("SearchResults"));
    results_ = new TPdfSearchResultsModel(this);
    results_->SetRowText([this](int page, const QString& context) {
        return PaneText("txtSearchResult", tr("Page %1: %2")).arg(QString::number(page), context);
    });
    delegate_ = new TPdfSearchResultsDelegate(list_);
    list_->setModel(results_);
    list_->setItemDelegate(delegate_);
    // Rows of one size: a batch of hits is laid out without measuring the rows before it; and
    // laid out a few thousand rows per turn of the event loop (the view lays out every row again
    // when rows come in, some 60,000 of them for "the" in a long manual).
    list_->setUniformItemSizes(true);
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(2000);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = TightLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(edit_);
    row->addWidget(button_);
    layout->addLayout(row);
    layout->addWidget(caseBox_);
    layout->addWidget(wordsBox_);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(cancel_);
    layout->addLayout(progressRow);
    layout->addWidget(list_);
    SetProgress(QString());
    // Shared by the button and the Enter key, so the check for a disabled button also holds for
    // Enter. A tick in a disabled box is kept but sent as off.
    const auto run = [this] {
        if (!edit_->text().isEmpty() && button_->isEnabled())
            emit SearchRequested(edit_->text(), caseBox_->isEnabled() && caseBox_->isChecked(),
                                 wordsBox_->isEnabled() && wordsBox_->isChecked());
    };
    connect(cancel_, &QPushButton::clicked, this, &TPdfSearchPane::CancelRequested);
    connect(button_, &QPushButton::clicked, this, run);
    connect(edit_, &QLineEdit::returnPressed, this, run);
    const auto activate = [this](const QModelIndex& index) {
        if (index.isValid()) emit ResultActivated(index.row());
    };
    connect(list_, &QListView::activated, this, activate);
    connect(list_, &QListView::clicked, this, activate);
}

void TPdfSearchPane::Clear() { results_->Clear(); }

void TPdfSearchPane::SetProgress(const QString& text) {
    progress_->setText(text);
    progress_->setVisible(!text.isEmpty());
    cancel_->setVisible(!text.isEmpty());
}

void TPdfSearchPane::SetWholeWordsEnabled(bool enabled) { wordsBox_->setEnabled(enabled); }

// The Cancel button is left as it is, so a search under way can still be called off.
void TPdfSearchPane::SetSearchEnabled(bool enabled) {
    edit_->setEnabled(enabled);
    button_->setEnabled(enabled);
    list_->setEnabled(enabled);
}

void TPdfSearchPane::SetCaseEnabled(bool enabled) { caseBox_->setEnabled(enabled); }

// ---------------------------------------------------------------------------------------------

TPdfCommentsPane::TPdfCommentsPane(QWidget* parent) : TPdfScanningPane(parent) {
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("CommentsList"));
    TightLayout(this)->addWidget(list_);
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Page and index together name the annotation: the index is its place among all
        // annotations of the page, as counted by ScanPage.
        emit AnnotationActivated(item->data(kPageRole).toInt(), item->data(kIndexRole).toInt());
    });
    connect(list_, &QListWidget::itemClicked, list_, &QListWidget::itemActivated);
}


namespace {

// The name of the text of a comment's kind, with its English text.
struct TKindText {
    const char* Name;
    const char* English;
};

// The subtype tells which class the annotation is, which is what makes the static casts valid. A
// text annotation is a note when linked and a text box otherwise; subtypes not listed become a
// plain comment.
TKindText AnnotationKind(const Poppler::Annotation& a) {
    switch (a.subType()) {
        case Poppler::Annotation::AText:
            return static_cast<const Poppler::TextAnnotation&>(a).textType() == Poppler::TextAnnotation::Linked
                       ? TKindText{"kindNote", "Note"}
                       : TKindText{"kindTextBox", "Text box"};
        case Poppler::Annotation::ALine: return {"kindLine", "Line"};
        case Poppler::Annotation::AGeom: return {"kindShape", "Shape"};
        case Poppler::Annotation::AHighlight:
            switch (static_cast<const Poppler::HighlightAnnotation&>(a).highlightType()) {
                case Poppler::HighlightAnnotation::Underline: return {"kindUnderline", "Underline"};
                case Poppler::HighlightAnnotation::StrikeOut: return {"kindCrossOut", "Cross-out"};
                case Poppler::HighlightAnnotation::Squiggly: return {"kindSquiggly", "Squiggly"};
                default: return {"kindHighlight", "Highlight"};
            }
        case Poppler::Annotation::AStamp: return {"kindStamp", "Stamp"};
        case Poppler::Annotation::AInk: return {"kindPencil", "Pencil"};
        case Poppler::Annotation::ACaret: return {"kindCaret", "Caret"};
        case Poppler::Annotation::AFileAttachment: return {"kindAttachment", "Attachment"};
        default: return {"kindComment", "Comment"};
    }
}

TKindText FieldKind(const Poppler::FormField& field) {
    switch (field.type()) {
        case Poppler::FormField::FormButton: return {"fieldButton", "Button"};
        case Poppler::FormField::FormText: return {"fieldText", "Text"};
        case Poppler::FormField::FormChoice: return {"fieldChoice", "Choice"};
        case Poppler::FormField::FormSignature: return {"fieldSignature", "Signature"};
    }
    return {"fieldText", "Text"};
}

void SetKind(QListWidgetItem* item, const TKindText& kind) {
    item->setData(kKindRole, QString::fromLatin1(kind.Name));
    item->setData(kKindEnglishRole, QString::fromLatin1(kind.English));
}

}  // namespace

void TPdfCommentsPane::Clear() { list_->clear(); }

QString TPdfCommentsPane::RowText(const QListWidgetItem* item) const {
    const QString kind = PaneText(item->data(kKindRole).toString().toLatin1().constData(),
                                  item->data(kKindEnglishRole).toString());
    // The stored page counts from zero, so a note on page index 2 with the contents "see below"
    // reads "Page 3 - Note: see below" in English.
    QString text = PaneText("txtCommentRow", tr("Page %1 - %2")).arg(QString::number(item->data(kPageRole).toInt() + 1), kind);
    const QString contents = item->data(kDetailRole).toString();
    if (!contents.isEmpty()) text += QStringLiteral(": ") + contents;
    return text;
}

void TPdfCommentsPane::Relabel() {
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setText(RowText(list_->item(i)));
}

void TPdfCommentsPane::ScanPage(Poppler::Document& document, int p) {
    const std::unique_ptr<Poppler::Page> page = document.page(p);
    if (!page) return;
    NotePageRead(p);
    int index = 0;
    for (const auto& a : PdfPageAnnotations(*page)) {
        const auto type = a->subType();
        if (type != Poppler::Annotation::ALink && type != Poppler::Annotation::AWidget &&
            type != Poppler::Annotation::AMovie && type != Poppler::Annotation::AScreen &&
            type != Poppler::Annotation::ASound && type != Poppler::Annotation::ARichMedia) {
            auto* item = new QListWidgetItem(list_);
            item->setData(kPageRole, p);
            item->setData(kIndexRole, index);
            SetKind(item, AnnotationKind(*a));
            // Line breaks and runs of spaces shrink to single spaces and at most 80 characters are
            // kept, so that a long comment stays a one-line row.
            item->setData(kDetailRole, a->contents().simplified().left(80));
            item->setText(RowText(item));
        }
        ++index;
    }
}

// ---------------------------------------------------------------------------------------------

TPdfLayersPane::TPdfLayersPane(QWidget* parent) : TPdfLazyPane(parent) {
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("LayersTree"));
    tree_->setHeaderHidden(true);
    TightLayout(this)->addWidget(tree_);
}

void TPdfLayersPane::Load(Poppler::Document* document) {
    // The view does not own the model, so replacing it there would not end this connection.
    // Without the disconnect, a second Load of the same model would send LayersChanged twice for
    // each change.
    if (QAbstractItemModel* old = tree_->model()) disconnect(old, nullptr, this, nullptr);
    tree_->setModel(nullptr);
    if (!document || !document->hasOptionalContent()) return;
    Poppler::OptContentModel* model = document->optionalContentModel();  // owned by the document
    if (!model) return;
    tree_->setModel(model);
    tree_->expandAll();
    connect(model, &QAbstractItemModel::dataChanged, this, &TPdfLayersPane::LayersChanged);
}

// ---------------------------------------------------------------------------------------------

TPdfFieldsPane::TPdfFieldsPane(QWidget* parent) : TPdfScanningPane(parent) {
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("FieldsList"));
    TightLayout(this)->addWidget(list_);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        emit PageRequested(item->data(kPageRole).toInt(), item->data(kTopRole).toDouble());
    });
}

void TPdfFieldsPane::Clear() { list_->clear(); }

void TPdfFieldsPane::ScanPage(Poppler::Document& document, int p) {
    // Names and kinds only: signature fields are never validated here (that would start the
    // certificate store).
    const std::unique_ptr<Poppler::Page> page = document.page(p);
    if (!page) return;
    NotePageRead(p);
    for (const auto& field : PdfPageFormFields(*page)) {
        QString name = field->uiName();
        // The name meant for users comes first; the fully qualified one stands in when the form
        // gives none.
        if (name.isEmpty()) name = field->fullyQualifiedName();
        auto* item = new QListWidgetItem(list_);
        item->setData(kPageRole, p);
        item->setData(kTopRole, field->rect().top());
        SetKind(item, FieldKind(*field));
        item->setData(kDetailRole, name);
        item->setText(RowText(item));
    }
}

QString TPdfFieldsPane::RowText(const QListWidgetItem* item) const {
    const QString kind = PaneText(item->data(kKindRole).toString().toLatin1().constData(),
                                  item->data(kKindEnglishRole).toString());
    // All three values go in at one pass, so a field name that itself holds "%1" stays as written.
    return PaneText("txtFieldRow", tr("Page %1 - %2: %3"))
        .arg(QString::number(item->data(kPageRole).toInt() + 1), kind, item->data(kDetailRole).toString());
}

void TPdfFieldsPane::Relabel() {
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setText(RowText(list_->item(i)));
}

// ---------------------------------------------------------------------------------------------

TPdfAttachmentsPane::TPdfAttachmentsPane(QWidget* parent) : TPdfLazyPane(parent) {
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("AttachmentsList"));
    TightLayout(this)->addWidget(list_);
}

void TPdfAttachmentsPane::Load(Poppler::Document* document) {
    list_->clear();
    if (!document || !document->hasEmbeddedFiles()) return;
    for (Poppler::EmbeddedFile* file : document->embeddedFiles()) {
        // Name, size and description are kept in the row, so RowText and Relabel need neither the
        // file object nor the document.
        auto* item = new QListWidgetItem(list_);
        item->setData(kDetailRole, file->name());
        item->setData(kSizeRole, static_cast<qlonglong>(file->size()));
        item->setData(kDescriptionRole, file->description());
        item->setText(RowText(item));
    }
}

QString TPdfAttachmentsPane::RowText(const QListWidgetItem* item) const {
    QString text = item->data(kDetailRole).toString();
    const qlonglong size = item->data(kSizeRole).toLongLong();
    // Poppler gives a negative size when the file states none, and the size is then left out. An
    // empty file still shows "(0 bytes)". A full row reads "plan.txt (120 bytes) - Draft" in
    // English.
    if (size >= 0) text += QLatin1Char(' ') + PaneText("txtAttachmentSize", tr("(%1 bytes)")).arg(size);
    const QString description = item->data(kDescriptionRole).toString();
    if (!description.isEmpty()) text += QStringLiteral(" - ") + description;
    return text;
}

void TPdfAttachmentsPane::Relabel() {
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setText(RowText(list_->item(i)));
}

#include "PdfViewerPanes.h"
#include "PdfPageAccess.h"

#include <poppler-form.h>
#include <poppler-optcontent.h>
#include <poppler-qt6.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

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
    if (document_ && isVisible()) {
        loaded_ = true;
        Load(document_);
    }
}

void TPdfLazyPane::Reload() {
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
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &TPdfScanningPane::ScanSome);
}

bool TPdfScanningPane::Scanning() const { return timer_->isActive(); }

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
        if (page > 0) emit PageRequested(page - 1, item->data(0, kTopRole).toDouble());
    });
    connect(tree_, &QTreeWidget::itemClicked, tree_, &QTreeWidget::itemActivated);
}

void TPdfBookmarksPane::AddItems(QTreeWidgetItem* parent, const QVector<Poppler::OutlineItem>& items, int depth) {
    if (depth > kMaxOutlineDepth) return;
    for (const Poppler::OutlineItem& item : items) {
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        node->setText(0, item.name());
        if (const auto dest = item.destination()) {
            node->setData(0, kPageRole, dest->pageNumber());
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
    list_->setWrapping(false);
    list_->setMovement(QListView::Static);
    list_->setIconSize(QSize(120, 160));
    list_->setGridSize(QSize(140, 190));
    list_->setUniformItemSizes(true);
    TightLayout(this)->addWidget(list_);
    timer_ = new QTimer(this);
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &TPdfThumbnailsPane::RenderSome);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit PageRequested(item->data(kPageRole).toInt(), -1); });
}

void TPdfThumbnailsPane::Load(Poppler::Document* document) {
    document_ = document;
    list_->clear();
    rendered_.clear();
    if (!document_) {
        timer_->stop();
        return;
    }
    const int count = document_->numPages();
    rendered_.assign(count, false);
    // A blank picture until the page is rendered, so the list has its final layout at once.
    QPixmap blank(list_->iconSize());
    blank.fill(Qt::white);
    const QIcon placeholder(blank);
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(placeholder, QString::number(i + 1), list_);
        item->setData(kPageRole, i);
        item->setTextAlignment(Qt::AlignHCenter);
    }
    if (isVisible()) timer_->start();
}

void TPdfThumbnailsPane::InvalidatePage(int page) {
    if (page < 0 || page >= static_cast<int>(rendered_.size())) return;
    rendered_[page] = false;
    if (isVisible()) timer_->start();
}

void TPdfThumbnailsPane::SetCurrentPage(int page) {
    if (page >= 0 && page < list_->count()) list_->setCurrentRow(page);
}

void TPdfThumbnailsPane::showEvent(QShowEvent* event) {
    TPdfLazyPane::showEvent(event);
    if (document_) timer_->start();
}

void TPdfThumbnailsPane::RenderSome() {
    // A few pages per turn of the event loop, so a long document never blocks the window.
    if (!document_ || !isVisible()) {
        timer_->stop();
        return;
    }
    int done = 0;
    for (std::size_t i = 0; i < rendered_.size() && done < 3; ++i) {
        if (rendered_[i]) continue;
        rendered_[i] = true;
        ++done;
        const std::unique_ptr<Poppler::Page> page = document_->page(static_cast<int>(i));
        if (!page) continue;
        const QSizeF size = page->pageSizeF();
        const double scale = std::min(120.0 / std::max(1.0, size.width()), 160.0 / std::max(1.0, size.height()));
        const QImage image = page->renderToImage(72.0 * scale, 72.0 * scale);
        if (QListWidgetItem* item = list_->item(static_cast<int>(i))) item->setIcon(QIcon(QPixmap::fromImage(image)));
    }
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
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("SearchCancel"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("SearchResults"));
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
    const auto run = [this] {
        if (!edit_->text().isEmpty() && button_->isEnabled())
            emit SearchRequested(edit_->text(), caseBox_->isEnabled() && caseBox_->isChecked(),
                                 wordsBox_->isEnabled() && wordsBox_->isChecked());
    };
    connect(cancel_, &QPushButton::clicked, this, &TPdfSearchPane::CancelRequested);
    connect(button_, &QPushButton::clicked, this, run);
    connect(edit_, &QLineEdit::returnPressed, this, run);
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit ResultActivated(item->data(kIndexRole).toInt()); });
    connect(list_, &QListWidget::itemClicked, list_, &QListWidget::itemActivated);
}

void TPdfSearchPane::SetResults(const std::vector<TResult>& results) {
    list_->clear();
    for (std::size_t i = 0; i < results.size(); ++i) {
        auto* item = new QListWidgetItem(ResultText(results[i]), list_);
        item->setData(kIndexRole, static_cast<int>(i));
    }
}

void TPdfSearchPane::AddResults(const std::vector<TResult>& results) {
    const int first = list_->count();
    // Many results at once: no repaint per item.
    list_->setUpdatesEnabled(false);
    for (std::size_t i = 0; i < results.size(); ++i) {
        auto* item = new QListWidgetItem(ResultText(results[i]), list_);
        item->setData(kIndexRole, first + static_cast<int>(i));
    }
    list_->setUpdatesEnabled(true);
}

void TPdfSearchPane::Clear() { list_->clear(); }

QString TPdfSearchPane::ResultText(const TResult& result) const {
    return PaneText("txtSearchResult", tr("Page %1: %2")).arg(QString::number(result.Page + 1), result.Context);
}

void TPdfSearchPane::SetProgress(const QString& text) {
    progress_->setText(text);
    progress_->setVisible(!text.isEmpty());
    cancel_->setVisible(!text.isEmpty());
}

void TPdfSearchPane::SetWholeWordsEnabled(bool enabled) { wordsBox_->setEnabled(enabled); }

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
    for (const auto& field : PdfPageFormFields(*page)) {
        QString name = field->uiName();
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
    if (size >= 0) text += QLatin1Char(' ') + PaneText("txtAttachmentSize", tr("(%1 bytes)")).arg(size);
    const QString description = item->data(kDescriptionRole).toString();
    if (!description.isEmpty()) text += QStringLiteral(" - ") + description;
    return text;
}

void TPdfAttachmentsPane::Relabel() {
    for (int i = 0; i < list_->count(); ++i) list_->item(i)->setText(RowText(list_->item(i)));
}

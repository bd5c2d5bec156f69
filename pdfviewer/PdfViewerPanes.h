#pragma once
// The panes of the viewer control: bookmarks, thumbnails, search, comments, layers, form fields
// and attachments. Each shows one aspect of the open document and asks the control to go
// somewhere; none of them changes the document or lets content leave it (attachments are listed,
// never opened or saved).
//
// A pane reads nothing of its document until it is first shown, and a pane that must look at
// every page (thumbnails, comments, form fields) does it a few pages per turn of the event loop,
// so opening a long document costs nothing for panes nobody looks at.

#include <QPointer>
#include <QString>
#include <QVector>
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "pdfviewer/PdfLruCache.h"
#include "pdfviewer/PdfSearchResultsModel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace Poppler {
class Document;
class OutlineItem;
}  // namespace Poppler

// The control's texts by name, in its language; the English text where it has none.
using TPdfTextLookup = std::function<QString(const QString& name, const QString& english)>;

// The texts a pane puts its rows together from.
class TPdfPaneTexts {
public:
    void SetTextLookup(TPdfTextLookup lookup) { lookup_ = std::move(lookup); }

protected:
    QString PaneText(const char* name, const QString& english) const {
        return lookup_ ? lookup_(QString::fromLatin1(name), english) : english;
    }

private:
    TPdfTextLookup lookup_;
};

// Reads its document when first shown after SetDocument (Load), not before.
class TPdfLazyPane : public QWidget, public TPdfPaneTexts {
    Q_OBJECT
public:
    explicit TPdfLazyPane(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetDocument(Poppler::Document* document);
    // The same document read anew (same bytes and password): what the pane shows stays.
    void ReplaceDocument(Poppler::Document* document);
    Poppler::Document* Document() const { return document_; }
    // True once the pane has read its document.
    bool Loaded() const { return loaded_; }
    // Called for each page the pane has poppler read (render, annotations, fields).
    void SetPageReadHandler(std::function<void(int page)> handler) { pageRead_ = std::move(handler); }

protected:
    void showEvent(QShowEvent* event) override;
    // Clears the pane; with a document, reads it (or starts reading it).
    virtual void Load(Poppler::Document* document) = 0;
    // After ReplaceDocument of a pane that has read its document.
    virtual void DocumentReplaced(Poppler::Document*) {}
    // Reads the document again when shown, now if visible.
    void Reload();
    void NotePageRead(int page) const {
        if (pageRead_) pageRead_(page);
    }

private:
    Poppler::Document* document_ = nullptr;
    bool loaded_ = false;
    std::function<void(int page)> pageRead_;
};

// Goes over every page a few at a time: Scan is called with page ranges until the end.
class TPdfScanningPane : public TPdfLazyPane {
    Q_OBJECT
public:
    explicit TPdfScanningPane(QWidget* parent = nullptr);
    bool Scanning() const;

protected:
    void Load(Poppler::Document* document) override;
    virtual void Clear() = 0;
    virtual void ScanPage(Poppler::Document& document, int page) = 0;

private:
    void ScanSome();
    QTimer* timer_ = nullptr;
    int next_ = 0;
};

class TPdfBookmarksPane : public TPdfLazyPane {
    Q_OBJECT
public:
    explicit TPdfBookmarksPane(QWidget* parent = nullptr);
    QTreeWidget* Tree() const { return tree_; }
signals:
    void PageRequested(int page, double topNormalized);

protected:
    void Load(Poppler::Document* document) override;

private:
    void AddItems(QTreeWidgetItem* parent, const QVector<Poppler::OutlineItem>& items, int depth);
    QTreeWidget* tree_ = nullptr;
};

// Renders the thumbnails of the pages in sight (and a few around them), a few per turn of the
// event loop; the pictures live in a cache with a byte budget, and a page whose picture was
// evicted shows the blank one until it comes into sight again.
class TPdfThumbnailsPane : public TPdfLazyPane {
    Q_OBJECT
public:
    explicit TPdfThumbnailsPane(QWidget* parent = nullptr);
    static constexpr std::int64_t kDefaultCacheBytes = 8LL << 20;
    // Thumbnails are rendered a few per turn of the event loop, as long as this time allows.
    static constexpr int kRenderBudgetMs = 25;
    // Renders the thumbnail of a page again (after a change).
    void InvalidatePage(int page);
    void SetCurrentPage(int page);
    QListWidget* List() const { return list_; }
    // The budget always holds the thumbnails in sight.
    void SetCacheBudget(std::int64_t bytes) {
        cacheBudget_ = bytes;
        cache_.SetBudget(bytes);
    }
    const TPdfLruCache<QPixmap>& Cache() const { return cache_; }
    // Thumbnails rendered so far.
    long long Rendered() const { return renderedCount_; }
    // True while pages in sight still wait for their thumbnail.
    bool Rendering() const;
signals:
    void PageRequested(int page, double topNormalized);
    // Thumbnails were evicted: memory may be given back.
    void PicturesFreed();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void Load(Poppler::Document* document) override;
    void DocumentReplaced(Poppler::Document* document) override {
        if (document_) document_ = document;
    }

private:
    void RenderSome();
    // Selects the current page's thumbnail and brings it into sight.
    void ShowCurrentPage();
    // The rows in sight, with a margin; empty (first > last) when none.
    std::pair<int, int> RowsInSight() const;
    Poppler::Document* document_ = nullptr;
    QListWidget* list_ = nullptr;
    QTimer* timer_ = nullptr;
    QIcon placeholder_;
    TPdfLruCache<QPixmap> cache_{kDefaultCacheBytes};
    std::int64_t cacheBudget_ = kDefaultCacheBytes;
    long long renderedCount_ = 0;
    int currentPage_ = 0;
};

class TPdfSearchPane : public QWidget, public TPdfPaneTexts {
    Q_OBJECT
public:
    explicit TPdfSearchPane(QWidget* parent = nullptr);
    // The hits listed (not owned); hits added later are listed batch by batch (HitsAdded).
    void SetHits(const TPdfSearchHits* hits) { results_->SetHits(hits); }
    void HitsAdded() { results_->HitsAdded(); }
    // No rows; before the hits are reset.
    void Clear();
    QLineEdit* Edit() const { return edit_; }
    // The result rows: row n is hit n.
    QListView* List() const { return list_; }
    TPdfSearchResultsModel* Results() const { return results_; }
    TPdfSearchResultsDelegate* ResultsDelegate() const { return delegate_; }
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* ProgressLabel() const { return progress_; }
    void SetSearchEnabled(bool enabled);
    void SetCaseEnabled(bool enabled);
    void SetWholeWordsEnabled(bool enabled);
    // While a search runs: how far it got and the Cancel button; an empty text hides both. The
    // text never makes the pane wider (that would narrow a page shown at the page's width).
    void SetProgress(const QString& text);
signals:
    void SearchRequested(QString text, bool caseSensitive, bool wholeWords);
    void CancelRequested();
    void ResultActivated(int index);

private:
    QLineEdit* edit_ = nullptr;
    QCheckBox* caseBox_ = nullptr;
    QCheckBox* wordsBox_ = nullptr;
    QPushButton* button_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* progress_ = nullptr;
    QListView* list_ = nullptr;
    TPdfSearchResultsModel* results_ = nullptr;
    TPdfSearchResultsDelegate* delegate_ = nullptr;
};

class TPdfCommentsPane : public TPdfScanningPane {
    Q_OBJECT
public:
    explicit TPdfCommentsPane(QWidget* parent = nullptr);
    // Lists the comments of every page again (when the pane is shown).
    void Refresh() { Reload(); }
    // Puts the rows listed so far in the current language.
    void Relabel();
    QListWidget* List() const { return list_; }
signals:
    void AnnotationActivated(int page, int index);

protected:
    void Clear() override;
    void ScanPage(Poppler::Document& document, int page) override;

private:
    QString RowText(const QListWidgetItem* item) const;
    QListWidget* list_ = nullptr;
};

class TPdfLayersPane : public TPdfLazyPane {
    Q_OBJECT
public:
    explicit TPdfLayersPane(QWidget* parent = nullptr);
    QTreeView* Tree() const { return tree_; }
signals:
    // A layer was switched on or off: the pages must be drawn again.
    void LayersChanged();

protected:
    void Load(Poppler::Document* document) override;

private:
    QTreeView* tree_ = nullptr;
};

class TPdfFieldsPane : public TPdfScanningPane {
    Q_OBJECT
public:
    explicit TPdfFieldsPane(QWidget* parent = nullptr);
    // Puts the rows listed so far in the current language.
    void Relabel();
    QListWidget* List() const { return list_; }
signals:
    void PageRequested(int page, double topNormalized);

protected:
    void Clear() override;
    void ScanPage(Poppler::Document& document, int page) override;

private:
    QString RowText(const QListWidgetItem* item) const;
    QListWidget* list_ = nullptr;
};

class TPdfAttachmentsPane : public TPdfLazyPane {
    Q_OBJECT
public:
    explicit TPdfAttachmentsPane(QWidget* parent = nullptr);
    // Puts the rows listed so far in the current language.
    void Relabel();
    QListWidget* List() const { return list_; }

protected:
    void Load(Poppler::Document* document) override;

private:
    QString RowText(const QListWidgetItem* item) const;
    QListWidget* list_ = nullptr;
};

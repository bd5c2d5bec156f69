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
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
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
    Poppler::Document* Document() const { return document_; }
    // True once the pane has read its document.
    bool Loaded() const { return loaded_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Clears the pane; with a document, reads it (or starts reading it).
    virtual void Load(Poppler::Document* document) = 0;
    // Reads the document again when shown, now if visible.
    void Reload();

private:
    Poppler::Document* document_ = nullptr;
    bool loaded_ = false;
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

class TPdfThumbnailsPane : public TPdfLazyPane {
    Q_OBJECT
public:
    explicit TPdfThumbnailsPane(QWidget* parent = nullptr);
    // Renders the thumbnail of a page again (after a change).
    void InvalidatePage(int page);
    void SetCurrentPage(int page);
    QListWidget* List() const { return list_; }
signals:
    void PageRequested(int page, double topNormalized);

protected:
    void showEvent(QShowEvent* event) override;
    void Load(Poppler::Document* document) override;

private:
    void RenderSome();
    Poppler::Document* document_ = nullptr;
    QListWidget* list_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<bool> rendered_;
};

class TPdfSearchPane : public QWidget, public TPdfPaneTexts {
    Q_OBJECT
public:
    explicit TPdfSearchPane(QWidget* parent = nullptr);
    struct TResult {
        int Page = 0;
        QString Context;
    };
    void SetResults(const std::vector<TResult>& results);
    // Results of a search still running, after the ones listed.
    void AddResults(const std::vector<TResult>& results);
    void Clear();
    QLineEdit* Edit() const { return edit_; }
    QListWidget* List() const { return list_; }
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* ProgressLabel() const { return progress_; }
    void SetSearchEnabled(bool enabled);
    void SetCaseEnabled(bool enabled);
    void SetWholeWordsEnabled(bool enabled);
    // While a search runs: "Page n of m" and the Cancel button; an empty text hides both.
    void SetProgress(const QString& text);
signals:
    void SearchRequested(QString text, bool caseSensitive, bool wholeWords);
    void CancelRequested();
    void ResultActivated(int index);

private:
    QLineEdit* edit_ = nullptr;
    QCheckBox* caseBox_ = nullptr;
    QCheckBox* wordsBox_ = nullptr;
    QString ResultText(const TResult& result) const;

    QPushButton* button_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* progress_ = nullptr;
    QListWidget* list_ = nullptr;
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

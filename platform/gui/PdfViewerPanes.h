#pragma once
// The panes of the viewer control: bookmarks, thumbnails, search, comments, layers, form fields
// and attachments. Each shows one aspect of the open document and asks the control to go
// somewhere; none of them changes the document or lets content leave it (attachments are listed,
// never opened or saved).

#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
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

class TPdfBookmarksPane : public QWidget {
    Q_OBJECT
public:
    explicit TPdfBookmarksPane(QWidget* parent = nullptr);
    void SetDocument(Poppler::Document* document);
    QTreeWidget* Tree() const { return tree_; }
signals:
    void PageRequested(int page, double topNormalized);

private:
    void AddItems(QTreeWidgetItem* parent, const QVector<Poppler::OutlineItem>& items, int depth);
    QTreeWidget* tree_ = nullptr;
};

class TPdfThumbnailsPane : public QWidget {
    Q_OBJECT
public:
    explicit TPdfThumbnailsPane(QWidget* parent = nullptr);
    void SetDocument(Poppler::Document* document);
    // Renders the thumbnail of a page again (after a change).
    void InvalidatePage(int page);
    void SetCurrentPage(int page);
    QListWidget* List() const { return list_; }
signals:
    void PageRequested(int page, double topNormalized);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RenderSome();
    Poppler::Document* document_ = nullptr;
    QListWidget* list_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<bool> rendered_;
};

class TPdfSearchPane : public QWidget {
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
    QPushButton* button_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* progress_ = nullptr;
    QListWidget* list_ = nullptr;
};

class TPdfCommentsPane : public QWidget {
    Q_OBJECT
public:
    explicit TPdfCommentsPane(QWidget* parent = nullptr);
    void SetDocument(Poppler::Document* document);
    // Lists the comments of every page again.
    void Refresh();
    QListWidget* List() const { return list_; }
signals:
    void AnnotationActivated(int page, int index);

private:
    Poppler::Document* document_ = nullptr;
    QListWidget* list_ = nullptr;
};

class TPdfLayersPane : public QWidget {
    Q_OBJECT
public:
    explicit TPdfLayersPane(QWidget* parent = nullptr);
    void SetDocument(Poppler::Document* document);
    QTreeView* Tree() const { return tree_; }
signals:
    // A layer was switched on or off: the pages must be drawn again.
    void LayersChanged();

private:
    QTreeView* tree_ = nullptr;
};

class TPdfFieldsPane : public QWidget {
    Q_OBJECT
public:
    explicit TPdfFieldsPane(QWidget* parent = nullptr);
    void SetDocument(Poppler::Document* document);
    QListWidget* List() const { return list_; }
signals:
    void PageRequested(int page, double topNormalized);

private:
    QListWidget* list_ = nullptr;
};

class TPdfAttachmentsPane : public QWidget {
    Q_OBJECT
public:
    explicit TPdfAttachmentsPane(QWidget* parent = nullptr);
    void SetDocument(Poppler::Document* document);
    QListWidget* List() const { return list_; }

private:
    QListWidget* list_ = nullptr;
};

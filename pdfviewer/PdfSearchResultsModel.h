#pragma once
// The rows of the search pane: row n is hit n of the search's hits (TPdfSearchHits, not owned).
// A long manual gives tens of thousands of hits, so a row's text ("Page 12: the line the hit is
// on") is made only when the row is shown: the line is read from the page then and kept for the
// rows shown last. Reading a page's text takes milliseconds; when showing the rows in sight would
// take the window's thread too long, a row shows its page first and its line a moment later.
//
// Hits are listed in batches of at most kRowsPerBatch, one batch per turn of the event loop, and
// the view has uniform row sizes, so adding a batch never measures the earlier rows again.

#include <QAbstractListModel>
#include <QCache>
#include <QElapsedTimer>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

#include "pdfviewer/PdfSearchHits.h"

class QTimer;

class TPdfSearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kRowsPerBatch = 1000;
    // Fewer hits than a batch wait this long for more.
    static constexpr int kTrickleMs = 300;
    // The page of a row (0-based) for the role below; the row number is the hit's index.
    static constexpr int kPageRole = Qt::UserRole;
    // Lines kept for rows shown, and the time the rows shown in one turn of the event loop may
    // take to read their lines before the rest wait for the next turns.
    static constexpr int kKeptLines = 600;
    static constexpr int kLineBudgetMs = 30;

    explicit TPdfSearchResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The hits to list (nullptr: none). Lists nothing until HitsAdded.
    void SetHits(const TPdfSearchHits* hits);
    // Hits were added to the store: they show batch by batch from the next turn of the event
    // loop on.
    void HitsAdded();
    // No rows; call before the store is reset.
    void Clear();
    // Hits still waiting for their batch.
    int Pending() const;
    // Batches listed since the model was made.
    long long Batches() const { return batches_; }

    // How a row reads: page number (1-based) and line into text.
    using TRowText = std::function<QString(int page, const QString& context)>;
    void SetRowText(TRowText rowText);
    // The line a hit is on (read from its page).
    using TLineOf = std::function<QString(const TPdfHit& hit)>;
    void SetLineOf(TLineOf lineOf);
    // Lines read so far (for tests).
    long long LinesRead() const { return linesRead_; }

signals:
    // A batch is in: rows [first, first + count).
    void BatchAdded(int first, int count);

private:
    void AddBatch();
    void ReadWaitingLines();
    // The line of a row when it is known or may be read now; nullptr when it waits.
    const QString* Line(int row) const;

    const TPdfSearchHits* hits_ = nullptr;
    int shown_ = 0;
    QTimer* timer_ = nullptr;
    TRowText rowText_;
    TLineOf lineOf_;
    long long batches_ = 0;
    // Lines of rows shown, and the rows still waiting for theirs.
    mutable QCache<int, QString> lines_{kKeptLines};
    mutable std::vector<int> waiting_;
    mutable QElapsedTimer turn_;
    mutable qint64 spentMs_ = 0;
    mutable long long linesRead_ = 0;
    QTimer* lineTimer_ = nullptr;
};

// Draws the rows of the search pane one line high, as wide as the pane (longer lines are
// elided; the tool tip has them whole). Counts the rows it is asked to measure, for tests.
class TPdfSearchResultsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Every row measured so far, in order, with the number of rows the list had then.
    struct TMeasure {
        int Row = 0;
        int Rows = 0;
    };
    const std::vector<TMeasure>& Measured() const { return measured_; }

private:
    mutable std::vector<TMeasure> measured_;
};

#pragma once
// The rows of the search pane. A long manual gives tens of thousands of hits, so the list holds
// plain values (page and line) and puts a row's text together only when the row is painted;
// hits are appended in batches of at most kRowsPerBatch, one batch per turn of the event loop,
// and the view has uniform row sizes, so adding a batch never measures the earlier rows again.

#include <QAbstractListModel>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

class QTimer;

class TPdfSearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct TRow {
        int Page = 0;      // 0-based
        QString Context;   // the line the hit is on
    };
    static constexpr int kRowsPerBatch = 1000;
    // The page of a row (0-based) for the role below; the row number is the hit's index.
    static constexpr int kPageRole = Qt::UserRole;

    explicit TPdfSearchResultsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // How a row reads: page number (1-based) and line into text.
    using TRowText = std::function<QString(int page, const QString& context)>;
    void SetRowText(TRowText rowText);

    // Rows to append; they show batch by batch from the next turn of the event loop on.
    void Append(std::vector<TRow> rows);
    // Everything in at once (a finished list).
    void SetRows(std::vector<TRow> rows);
    void Clear();
    // Rows still waiting for their batch.
    int Pending() const { return static_cast<int>(pending_.size() - pendingFirst_); }
    // Batches appended since the model was made.
    long long Batches() const { return batches_; }

signals:
    // A batch is in: rows [first, first + count).
    void BatchAdded(int first, int count);

private:
    void AddBatch();

    std::vector<TRow> rows_;
    std::vector<TRow> pending_;
    std::size_t pendingFirst_ = 0;
    QTimer* timer_ = nullptr;
    TRowText rowText_;
    long long batches_ = 0;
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

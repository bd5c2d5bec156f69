/*
 * Feeds search hits to a list view in timed batches and reads a row's line of text only when the
 * view asks for it. HitsAdded starts the batch timer, and AddBatch raises shown_, the number of
 * rows the view knows of, until it reaches the hit count. Line caches what it reads and starts no
 * more reads once this turn's time is spent; such rows show an ellipsis until ReadWaitingLines
 * gets to them and emits dataChanged.
 */
#include "pdfviewer/PdfSearchResultsModel.h"

#include <QTimer>
#include <algorithm>

TPdfSearchResultsModel::TPdfSearchResultsModel(QObject* parent) : QAbstractListModel(parent) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("ResultsBatchTimer"));
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &TPdfSearchResultsModel::AddBatch);
    lineTimer_ = new QTimer(this);
    lineTimer_->setObjectName(QStringLiteral("ResultsLineTimer"));
    lineTimer_->setSingleShot(true);
    lineTimer_->setInterval(0);
    connect(lineTimer_, &QTimer::timeout, this, &TPdfSearchResultsModel::ReadWaitingLines);
    rowText_ = [](int page, const QString& context) { return tr("Page %1: %2").arg(page).arg(context); };
}

int TPdfSearchResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

const QString* TPdfSearchResultsModel::Line(int row) const {
    if (const QString* line = lines_.object(row)) return line;
    if (!lineOf_ || !hits_) return nullptr;
    if (spentMs_ >= kLineBudgetMs) {
        // A view may ask for the same row several times before its line is read, so a row is
        // queued only once.
        if (std::find(waiting_.begin(), waiting_.end(), row) == waiting_.end()) waiting_.push_back(row);
        lineTimer_->start();
        return nullptr;
    }
    // The time spent in this turn of the event loop starts to count; the next turn starts afresh.
    if (spentMs_ == 0) lineTimer_->start();
    QElapsedTimer clock;
    clock.start();
    auto* line = new QString(lineOf_((*hits_)[row]));
    ++linesRead_;
    // A read counts as at least 1 ms, so many quick reads also use up the budget, and spentMs_ no
    // longer has the 0 that marks an untouched turn.
    spentMs_ += std::max<qint64>(1, clock.elapsed());
    lines_.insert(row, line);
    // The cache owns the string after the insertion and may drop it, so the pointer is looked up
    // again.
    return lines_.object(row);
}

QVariant TPdfSearchResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !hits_ || index.row() < 0 || index.row() >= shown_) return {};
    const TPdfHit& hit = (*hits_)[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            const QString* line = Line(index.row());
            return rowText_(hit.Page + 1, line ? *line : QStringLiteral("\u2026"));
        }
        case kPageRole:
            return hit.Page;
        default:
            return {};
    }
}

void TPdfSearchResultsModel::ReadWaitingLines() {
    // Must come before the reads below, or Line would only queue the rows again.
    spentMs_ = 0;
    if (waiting_.empty()) return;
    std::vector<int> rows;
    // Line may add to waiting_ while the loop runs, so the loop works on a list of its own.
    rows.swap(waiting_);
    // This start leaves last below first when no line was read, and then no change is reported.
    int first = shown_;
    int last = -1;
    std::size_t done = 0;
    for (; done < rows.size() && spentMs_ < kLineBudgetMs; ++done) {
        if (rows[done] >= shown_) continue;
        if (Line(rows[done])) {
            first = std::min(first, rows[done]);
            last = std::max(last, rows[done]);
        }
    }
    // Rows the budget did not reach wait for the next turn.
    waiting_.insert(waiting_.end(), rows.begin() + static_cast<std::ptrdiff_t>(done), rows.end());
    if (!waiting_.empty()) lineTimer_->start();
    // One range covers all the rows read: for rows 4 and 9 it reports 4 to 9.
    if (last >= first) emit dataChanged(index(first), index(last), {Qt::DisplayRole, Qt::ToolTipRole});
}

// Keeps only the pointer, so the hits must live until another call replaces it. No row appears
// before HitsAdded is called.
void TPdfSearchResultsModel::SetHits(const TPdfSearchHits* hits) {
    Clear();
    hits_ = hits;
}

void TPdfSearchResultsModel::HitsAdded() {
    // A list view lays out all its rows again for every batch: while hits trickle in, they are
    // listed a few times a second; a full batch goes in at the next turn.
    if (!hits_ || Pending() == 0) return;
    const int wait = Pending() >= kRowsPerBatch || shown_ == 0 ? 0 : kTrickleMs;
    // A running timer is only ever brought forward; restarting it for each new hit would put the
    // batch off as long as hits keep coming.
    if (!timer_->isActive() || timer_->remainingTime() > wait) timer_->start(wait);
}

int TPdfSearchResultsModel::Pending() const { return hits_ ? hits_->Count() - shown_ : 0; }

void TPdfSearchResultsModel::SetRowText(TRowText rowText) {
    rowText_ = std::move(rowText);
    if (shown_ > 0) emit dataChanged(index(0), index(shown_ - 1), {Qt::DisplayRole});
}

void TPdfSearchResultsModel::SetLineOf(TLineOf lineOf) {
    lineOf_ = std::move(lineOf);
    // The cached lines came from the previous function.
    lines_.clear();
}

void TPdfSearchResultsModel::Clear() {
    timer_->stop();
    lines_.clear();
    waiting_.clear();
    // With no rows listed the view needs no reset, but the timer, cache and queue above are
    // cleared in any case.
    if (shown_ == 0) return;
    beginResetModel();
    shown_ = 0;
    endResetModel();
}

void TPdfSearchResultsModel::AddBatch() {
    const int left = Pending();
    if (left <= 0) {
        timer_->stop();
        return;
    }
    const int take = std::min(left, kRowsPerBatch);
    const int first = shown_;
    // The last row is inclusive: 50 rows after 200 are 200 to 249. The row count may change only
    // between the begin and end calls, or the view and the model disagree.
    beginInsertRows(QModelIndex(), first, first + take - 1);
    shown_ += take;
    endInsertRows();
    if (Pending() == 0)
        timer_->stop();
    else
        timer_->start(Pending() >= kRowsPerBatch ? 0 : kTrickleMs);
    ++batches_;
    emit BatchAdded(first, take);
}

QSize TPdfSearchResultsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    measured_.push_back({index.row(), index.model() ? index.model()->rowCount() : 0});
    // One line; the view makes every row as wide as itself.
    return QSize(1, QStyledItemDelegate::sizeHint(option, index).height());
}

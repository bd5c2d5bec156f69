#include "pdfviewer/PdfSearchResultsModel.h"

#include <QTimer>
#include <algorithm>

TPdfSearchResultsModel::TPdfSearchResultsModel(QObject* parent) : QAbstractListModel(parent) {
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("ResultsBatchTimer"));
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &TPdfSearchResultsModel::AddBatch);
    rowText_ = [](int page, const QString& context) {
        return tr("Page %1: %2").arg(page).arg(context);
    };
}

int TPdfSearchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TPdfSearchResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return {};
    const TRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return rowText_(row.Page + 1, row.Context);
        case kPageRole:
            return row.Page;
        default:
            return {};
    }
}

void TPdfSearchResultsModel::SetRowText(TRowText rowText) {
    rowText_ = std::move(rowText);
    if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1), {Qt::DisplayRole});
}

void TPdfSearchResultsModel::Append(std::vector<TRow> rows) {
    if (rows.empty()) return;
    if (pendingFirst_ == pending_.size()) {
        pending_ = std::move(rows);
        pendingFirst_ = 0;
    } else {
        pending_.insert(pending_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    timer_->start();
}

void TPdfSearchResultsModel::SetRows(std::vector<TRow> rows) {
    Clear();
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void TPdfSearchResultsModel::Clear() {
    timer_->stop();
    pending_.clear();
    pendingFirst_ = 0;
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    endResetModel();
}

void TPdfSearchResultsModel::AddBatch() {
    const std::size_t left = pending_.size() - pendingFirst_;
    if (left == 0) {
        timer_->stop();
        return;
    }
    const std::size_t take = std::min<std::size_t>(left, kRowsPerBatch);
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(take) - 1);
    const auto from = pending_.begin() + static_cast<std::ptrdiff_t>(pendingFirst_);
    rows_.insert(rows_.end(), std::make_move_iterator(from), std::make_move_iterator(from + static_cast<std::ptrdiff_t>(take)));
    pendingFirst_ += take;
    endInsertRows();
    if (pendingFirst_ == pending_.size()) {
        pending_.clear();
        pendingFirst_ = 0;
        timer_->stop();
    }
    ++batches_;
    emit BatchAdded(first, static_cast<int>(take));
}

QSize TPdfSearchResultsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    measured_.push_back({index.row(), index.model() ? index.model()->rowCount() : 0});
    // One line; the view makes every row as wide as itself.
    return QSize(1, QStyledItemDelegate::sizeHint(option, index).height());
}

#include "generator/YarvRecentProjectList.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The two lines of a recent entry: the project's name over its file.
QWidget* RecentEntryWidget(const TRecentProject& entry) {
    auto* widget = new QWidget();
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(6, 2, 6, 2);
    column->setSpacing(0);
    auto* caption = new QLabel(QString::fromStdString(entry.Name), widget);
    caption->setObjectName("Caption");
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto* description = new QLabel(QString::fromStdString(entry.Path), widget);
    description->setObjectName("Description");
    // A project whose file is gone is shown in red.
    caption->setStyleSheet(entry.Exists ? QString() : QStringLiteral("color: rgb(255, 0, 0);"));
    description->setStyleSheet(entry.Exists ? QStringLiteral("color: rgb(128, 128, 128);")
                                            : QStringLiteral("color: rgb(255, 81, 81);"));
    column->addWidget(caption);
    column->addWidget(description);
    return widget;
}

}  // namespace

void FillRecentProjectList(QListWidget* list, int keep, const std::vector<TRecentProject>& entries) {
    if (list == nullptr) return;
    // The first item (the heading) and the last keep - 1 items stay.
    while (list->count() > keep && list->count() > 1) delete list->takeItem(1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TRecentProject& entry = entries[i];
        auto* item = new QListWidgetItem();
        item->setData(Qt::UserRole, QString::fromStdString(entry.Path));
        item->setToolTip(QString::fromStdString(entry.Path));
        item->setSizeHint(QSize(10, 40));
        list->insertItem(static_cast<int>(i) + 1, item);
        list->setItemWidget(item, RecentEntryWidget(entry));
    }
}


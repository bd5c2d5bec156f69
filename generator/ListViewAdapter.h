#pragma once
// The data page's list view (a QTreeWidget with the caption in column 0 and the sub-items in
// the columns after it) as the engine's file and video lists see a list: entries with a
// caption, a picture, sub-item texts and a pointer back to the engine's item.

#include <QStyle>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "engine/ListItemView.h"

// Item data role of the engine object an entry stands for.
constexpr int kListItemDataRole = Qt::UserRole + 1;

// The picture of an entry's image index: 0 the start file, 1 any other file, 2 a start video.
// Every entry has a picture of the same size, so the captions line up.
inline QIcon ListImage(const QWidget* view, int index) {
    switch (index) {
        case 0:
        case 2:
            return QIcon::fromTheme(QStringLiteral("media-playback-start"),
                                    view->style()->standardIcon(QStyle::SP_MediaPlay));
        default:
            return QIcon::fromTheme(QStringLiteral("text-x-generic"), view->style()->standardIcon(QStyle::SP_FileIcon));
    }
}

template <typename ItemInterface>
class TTreeListItem final : public ItemInterface {
public:
    TTreeListItem(QTreeWidgetItem* item, const QWidget* view) : item_(item), view_(view) {}
    const void* Data() const override {
        return reinterpret_cast<const void*>(item_->data(0, kListItemDataRole).value<quintptr>());
    }
    void SetData(const void* data) override {
        item_->setData(0, kListItemDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    }
    void SetCaption(const std::string& caption) override { item_->setText(0, QString::fromStdString(caption)); }
    void SetImageIndex(int index) override { item_->setIcon(0, ListImage(view_, index)); }
    int SubItemCount() const override { return subItems_; }
    void AddSubItem(const std::string& text) override {
        ++subItems_;
        item_->setText(subItems_, QString::fromStdString(text));
    }
    void SetSubItem(int index, const std::string& text) override {
        if (index >= 0 && index < subItems_) item_->setText(index + 1, QString::fromStdString(text));
    }
    QTreeWidgetItem* Item() const { return item_; }
    void CountSubItems() {
        subItems_ = 0;
        for (int c = 1; c < item_->columnCount(); ++c) {
            if (item_->text(c).isEmpty()) break;
            subItems_ = c;
        }
    }

private:
    QTreeWidgetItem* item_;
    const QWidget* view_;
    int subItems_ = 0;
};

template <typename ItemsInterface, typename ItemInterface>
class TTreeListItems final : public ItemsInterface {
public:
    explicit TTreeListItems(QTreeWidget* tree) : tree_(tree) {
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) Wrap(tree_->topLevelItem(i));
    }
    int Count() const override { return static_cast<int>(items_.size()); }
    ItemInterface& Item(int index) override { return *items_.at(static_cast<std::size_t>(index)); }
    void Delete(int index) override {
        delete tree_->takeTopLevelItem(index);
        items_.erase(items_.begin() + index);
    }
    ItemInterface& Add() override { return Wrap(new QTreeWidgetItem(tree_)); }

private:
    ItemInterface& Wrap(QTreeWidgetItem* item) {
        auto wrapper = std::make_unique<TTreeListItem<ItemInterface>>(item, tree_);
        wrapper->CountSubItems();
        items_.push_back(std::move(wrapper));
        return *items_.back();
    }

    QTreeWidget* tree_;
    std::vector<std::unique_ptr<TTreeListItem<ItemInterface>>> items_;
};

// The list view as the file list and the video list fill it.
using TListViewItems = TTreeListItems<IListItems, IListItem>;

/*
 * Lets tests run the engine's list-view code without a window: the engine works through the
 * IListItem and IListItems interfaces, while tests look at the plain public fields behind them.
 */
#pragma once
// A list view in memory for the engine's list-view routines.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/ListItemView.h"

struct FakeListItem : IListItem {
    const void* data = nullptr;
    std::string caption;
    int image = -1;
    std::vector<std::string> subItems;

    const void* Data() const override { return data; }
    void SetData(const void* d) override { data = d; }
    void SetCaption(const std::string& c) override { caption = c; }
    void SetImageIndex(int i) override { image = i; }
    int SubItemCount() const override { return static_cast<int>(subItems.size()); }
    void AddSubItem(const std::string& text) override { subItems.push_back(text); }
    void SetSubItem(int index, const std::string& text) override {
        subItems.at(static_cast<std::size_t>(index)) = text;
    }
};

struct FakeListItems : IListItems {
    // Items are held by pointer, so a reference from Add or Item stays valid while the vector
    // grows, until that item is deleted.
    std::vector<std::unique_ptr<FakeListItem>> entries;

    int Count() const override { return static_cast<int>(entries.size()); }
    IListItem& Item(int index) override { return *entries.at(static_cast<std::size_t>(index)); }
    // The index must lie between 0 and Count() - 1; unlike Item, this does no range check.
    void Delete(int index) override { entries.erase(entries.begin() + index); }
    IListItem& Add() override {
        entries.push_back(std::make_unique<FakeListItem>());
        return *entries.back();
    }
    FakeListItem& At(int index) { return *entries.at(static_cast<std::size_t>(index)); }
};

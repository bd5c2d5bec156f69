#pragma once
// The file list of the main window as the engine sees it: entries with a caption, a picture
// index, sub-item texts and a data pointer back to the engine's item. The window supplies an
// adapter over its list widget, so the engine links no widgets; tests use a plain one.

#include <string>

class IListItem {
public:
    virtual ~IListItem() = default;
    // The engine object the entry shows (nullptr for none).
    virtual const void* Data() const = 0;
    virtual void SetData(const void* data) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetImageIndex(int index) = 0;
    virtual int SubItemCount() const = 0;
    virtual void AddSubItem(const std::string& text) = 0;
    // index below SubItemCount().
    virtual void SetSubItem(int index, const std::string& text) = 0;
};

class IListItems {
public:
    virtual ~IListItems() = default;
    virtual int Count() const = 0;
    virtual IListItem& Item(int index) = 0;
    // Removes the entry; the entries after it move up by one.
    virtual void Delete(int index) = 0;
    // A new empty entry at the end.
    virtual IListItem& Add() = 0;
};

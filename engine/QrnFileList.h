#pragma once
// The two lists of a project's files behind one interface: the file list (TQrnFiles, clQrnfile)
// and the video list of a video project (TQrnVideoFiles, clQrnVideoFile). Both keep one item
// per file below the base folder, read the folder, choose a start file and fill the window's
// list; what they store and how differs. A project works with one of them, its active list.

#include <string>

#include "engine/ListItemView.h"
#include "engine/QrnItemState.h"


// What every item of either list has. Items are made by their list only.
class TQrnListItem {
public:
    virtual ~TQrnListItem() = default;
    TQrnListItem(const TQrnListItem&) = delete;
    TQrnListItem& operator=(const TQrnListItem&) = delete;

    std::string FullPath;  // native path of the file on disk
    std::string Filename;  // stored name: relative to the base folder, lower case, "\" between folders
    std::string Filetype;  // logged only; nothing sets it
    bool IsStart = false;
    TQrnState State = TQrnState::New;
    bool Found = false;  // scratch flag of the synchronisation passes

    // Neither removed nor dropped.
    bool IsLive() const { return QrnIsLive(State); }

    // The publisher removes the file from the project.
    virtual void MarkDeleted() = 0;
    // Data = this item, caption = Filename, the picture and the state column of its list.
    virtual void ShowInListItem(IListItem& listItem) const = 0;
    virtual void LogContent(int index) const = 0;

protected:
    TQrnListItem() = default;
};

class IQrnFileList {
public:
    virtual ~IQrnFileList() = default;

    virtual int Count() const = 0;
    // The item at a position; std::out_of_range outside 0 to Count() - 1.
    virtual TQrnListItem& GetItem(int index) const = 0;
    // True when the object is one of the items (identity).
    virtual bool Contains(const void* object) const = 0;
    // The item a list entry's data points to when it is one of this list's, else nullptr.
    virtual TQrnListItem* ItemOf(const void* data) const = 0;
    // The first item whose Filename equals the name ignoring case, or nullptr.
    virtual TQrnListItem* FindByFilename(const std::string& filename) const = 0;

    // Brings the list in line with the files below the base folder (new files are added only
    // with addNew); files of the project itself are left out. True when a start file is set
    // afterwards.
    virtual bool ReadFolder(const std::string& baseFolder, bool addNew, const std::string& projectName,
                            const std::string& projectFile) = 0;
    // MarkDeleted on every item (last to first), then RemoveDeletedItems.
    virtual void MarkAllDeleted() = 0;
    // Dropped items leave the list (last to first).
    virtual void RemoveDeletedItems() = 0;

    // Makes the candidate the start file (or, without a live one, the list's own choice); true
    // when a start file is set.
    virtual bool SetStartFile(TQrnListItem* candidate) = 0;
    // The first item whose Filename equals the name exactly goes to SetStartFile.
    virtual void SetStartFileByName(const std::string& name) = 0;
    // Filename of the start file, else empty.
    virtual std::string GetStartFileName() const = 0;

    // Drops entries of objects that are no items, shows the live items again and appends those
    // without an entry; entries of removed or dropped items stay as they are.
    virtual void UpdateListView(IListItems& listItems) = 0;
    virtual void LogAll() const = 0;
};

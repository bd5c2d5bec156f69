#pragma once
// The video list of a video project (unit clQrnVideoFile): TQrnVideoFiles holds one
// TQrnVideoFile per video or audio file below the base folder. The files stay in the base
// folder; only the list is stored, as a small XML document in the tblSetting row "videoFiles".
//
// Stored names (Filename) are relative to the base folder, lower case, with "\" as separator.
// Full paths are rebuilt from them by resolving each part against the folder ignoring case.

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "ListItemView.h"
#include "QrnItemState.h"

class TQrnVideoFiles;

class TQrnVideoFile {
public:
    // Items are made by their list (TQrnVideoFiles::Add).
    explicit TQrnVideoFile(TQrnVideoFiles* collection);
    ~TQrnVideoFile();
    TQrnVideoFile(const TQrnVideoFile&) = delete;
    TQrnVideoFile& operator=(const TQrnVideoFile&) = delete;

    std::string FullPath;   // native absolute path
    std::string Filename;   // stored name, e.g. "clips\intro.mp4"
    std::string Filetype;   // logged only
    bool IsStart = false;
    // Stored: listed and present; New; ToDelete: removed by the publisher; Dropped.
    TQrnState State = TQrnState::New;
    bool Found = false;     // scratch flag of the folder read and the list view update

    TQrnVideoFiles* Collection() const { return collection_; }
    // Not removed and not dropped.
    bool IsLive() const { return QrnIsLive(State); }

    // The publisher removes the file: stored or failed becomes to-delete, new becomes dropped.
    void MarkDeleted();
    // Data = this item, caption = Filename, picture 2 for the start video and 1 otherwise, and
    // sub-item 0 "ok" or "not found" by whether FullPath exists.
    void ShowInListItem(IListItem& listItem) const;
    void LogContent(int index) const;

private:
    TQrnVideoFiles* collection_ = nullptr;
};

class TQrnVideoFiles {
public:
    // Starts the media-encryption library for the process (InitVideoEncryption).
    TQrnVideoFiles();
    ~TQrnVideoFiles();
    TQrnVideoFiles(const TQrnVideoFiles&) = delete;
    TQrnVideoFiles& operator=(const TQrnVideoFiles&) = delete;

    // The first 11 paths the last folder read refused, each followed by CR, then "..." and CR
    // when there were more.
    std::string UnsupportedFiles;
    // False while the stored video list has not been read (the open thread did not start, or
    // failed before it read the list): SaveVideoFileList then leaves the stored list as it is.
    bool Loaded = true;

    int Count() const { return static_cast<int>(items_.size()); }
    // nullptr for an index out of range.
    TQrnVideoFile* GetItem(int index) const;
    TQrnVideoFile* Add();
    void Delete(int index);
    void Clear();
    // True when the object is one of the items (identity).
    bool Contains(const void* object) const;
    // The first item whose Filename equals the name ignoring case, or nullptr.
    TQrnVideoFile* FindByFilename(const std::string& name) const;

    // Brings the list in line with the media files below the base folder; true when a start
    // video is set afterwards. Files of the project itself (project file, its Work and Publish
    // folders) are ignored; files the library does not accept are listed in UnsupportedFiles.
    bool ReadFolder(const std::string& baseFolder, bool addNew, const std::string& projectName,
                    const std::string& projectFile);
    // Drops entries of objects that are no items, shows the live items again (appending those
    // without an entry); entries of removed or dropped items stay as they are.
    void UpdateListView(IListItems& listItems);
    // Items in State 3 leave the list (last to first).
    void RemoveDeletedItems();
    // MarkDeleted on every item (last to first), then RemoveDeletedItems.
    void MarkAllDeleted();

    // With a live candidate it alone becomes the start video (true). Otherwise the first live
    // item becomes it (true), or false without live items.
    bool SetStartFile(TQrnVideoFile* candidate);
    // The first item whose Filename equals the name exactly goes to SetStartFile.
    void SetStartFileByName(const std::string& name);
    // Filename of the first live item marked as start video, else empty.
    std::string GetStartFileName() const;
    // list = CR, then the FullPath and CR of every item in State 0 or 1 whose file is missing;
    // true when none is missing.
    bool CheckFilesExist(std::string& list) const;
    std::string GetUnsupportedFiles() const { return UnsupportedFiles; }
    void LogAll() const;

    // The list XML ("VideoFiles" with one "File"/"Filename" per item in State 0 or 1).
    bool SaveToStream(std::ostream& stream) const;
    // Replaces the items by those of the XML (State 0); full paths resolved below baseFolder.
    bool LoadFromStream(std::istream& stream, const std::string& baseFolder);

private:
    // FindByFilename's index (lower-cased Filename -> items in collection order); items added
    // since the last lookup are indexed then, once their names are set.
    void IndexPending() const;

    std::vector<std::unique_ptr<TQrnVideoFile>> items_;
    mutable std::unordered_map<std::string, std::vector<TQrnVideoFile*>> nameIndex_;
    mutable std::vector<TQrnVideoFile*> pendingIndex_;
};

// Stores the list XML as the row "videoFiles" of the open project database.
bool SaveVideoFileList(const TQrnVideoFiles* videoFiles);
// Fills the list from the row "videoFiles" of the open project database (the open thread's
// ReadVideoFileList).
bool ReadVideoFileList(TQrnVideoFiles& videoFiles, const std::string& baseFolder);

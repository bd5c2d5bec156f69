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

#include "engine/ListItemView.h"
#include "engine/QrnFileList.h"
#include "engine/QrnItemState.h"
#include "platform/ZyTypes.h"

class TProjectStore;

class TQrnVideoFiles;

// FullPath, Filename (e.g. "clips\intro.mp4"), Filetype, IsStart, State (stored: listed and
// present; new; to delete: removed by the publisher; dropped) and Found are those of every list
// item (TQrnListItem).
class TQrnVideoFile final : public TQrnListItem {
public:
    // Items are made by their list (TQrnVideoFiles::Add).
    explicit TQrnVideoFile(TQrnVideoFiles* collection);
    ~TQrnVideoFile() override;

    TQrnVideoFiles* Collection() const { return collection_; }

    // The publisher removes the file: stored or failed becomes to-delete, new becomes dropped.
    void MarkDeleted() override;
    // Data = this item, caption = Filename, picture 2 for the start video and 1 otherwise, and
    // sub-item 0 "ok" or "not found" by whether FullPath exists.
    void ShowInListItem(IListItem& listItem) const override;
    void LogContent(int index) const override;

private:
    TQrnVideoFiles* collection_ = nullptr;
};

class TQrnVideoFiles final : public IQrnFileList {
public:
    // Starts the media-encryption library for the process (InitVideoEncryption).
    TQrnVideoFiles();
    ~TQrnVideoFiles() override;
    TQrnVideoFiles(const TQrnVideoFiles&) = delete;
    TQrnVideoFiles& operator=(const TQrnVideoFiles&) = delete;

    // Every file the last folder read refused.
    std::vector<std::string> UnsupportedPaths;
    // False while the stored video list has not been read (the open thread did not start, or
    // failed before it read the list): SaveVideoFileList then leaves the stored list as it is.
    bool Loaded = true;

    int Count() const override { return static_cast<int>(items_.size()); }
    // std::out_of_range for an index out of range, as in the file list.
    TQrnVideoFile& GetItem(int index) const override;
    TQrnVideoFile& operator[](int index) const { return GetItem(index); }
    TQrnVideoFile& Add();
    void Delete(int index);
    void Clear();
    // True when the object is one of the items (identity).
    bool Contains(const void* object) const override;
    TQrnVideoFile* ItemOf(const void* data) const override;
    // The first item whose Filename equals the name ignoring case, or nullptr.
    TQrnVideoFile* FindByFilename(const std::string& name) const override;

    // Brings the list in line with the media files below the base folder; true when a start
    // video is set afterwards. Files of the project itself (project file, its Work and Publish
    // folders) are ignored; files the library does not accept are listed in UnsupportedPaths.
    bool ReadFolder(const std::string& baseFolder, bool addNew, const std::string& projectName,
                    const std::string& projectFile) override;
    void UpdateListView(IListItems& listItems) override;
    void RemoveDeletedItems() override;
    void MarkAllDeleted() override;

    // With a live candidate (one of the items) it alone becomes the start video (true).
    // Otherwise the first live item becomes it (true), or false without live items.
    bool SetStartFile(TQrnListItem* candidate) override;
    void SetStartFileByName(const std::string& name) override;
    // Filename of the first live item marked as start video, else empty.
    std::string GetStartFileName() const override;
    // The FullPath of every item in State 0 or 1 whose file is missing, in list order.
    TStrings MissingFiles() const;
    void LogAll() const override;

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

// Stores the list XML as the row "videoFiles" of the project open in the store.
bool SaveVideoFileList(TProjectStore& store, const TQrnVideoFiles* videoFiles);
// Fills the list from the row "videoFiles" of the project open in the store (the open thread's
// ReadVideoFileList).
bool ReadVideoFileList(TProjectStore& store, TQrnVideoFiles& videoFiles, const std::string& baseFolder);

class TQrnConfig;

// Every video in State 0 or 1 into <workFolder>/<stored name>.moskvideo (folders created);
// dataFile is the publication's data file, whose name the OEM text carries. A failing video
// is logged and makes the result false; the others are still encrypted.
bool EncryptVideoFiles(const TQrnVideoFiles& videoFiles, const TQrnConfig& config, const std::string& workFolder,
                       const std::string& dataFile);

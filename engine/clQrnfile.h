#pragma once
// The files to publish of a project (unit clQrnfile): TQrnFiles, the list of every file below the
// project's base folder, one TQrnFile per file. The list is kept in step with the folder
// (ReadFolder); the save (SaveFilesIntoTable, QrnFilesSave.h) keeps tblData of the project
// database in step with it, where each file is one row under its stored name. State and
// BlobState of an item say what its row needs at the next save.
//
// Paths (FullPath) are native; stored names (Filename) are relative to the base folder, with "\"
// between folders and the letters A-Z in lower case ("sub\deck.pptx"). A stored name becomes a
// path only through the stored-name guard, resolved against the folder ignoring case, because
// the file system here tells case apart while stored names do not.
//
// The collection has no lock: the main thread and the open and save workers use it one at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/ListItemView.h"
#include "engine/QrnFileList.h"
#include "engine/QrnItemState.h"
#include "engine/QrnStoreStamp.h"
#include "platform/ZyTypes.h"

class TProjectFilesFilter;
class TProjectStore;
class TQrnFiles;
class TQrnFilesSave;
class TPrivateTempFolder;

// Case of stored names and of the comparisons of the file list: only the letters A-Z change.
std::string QrnLowerCase(const std::string& text);
std::string QrnUpperCase(const std::string& text);
bool QrnSameText(const std::string& a, const std::string& b);
// Native path below the base folder -> stored name ("Sub/Deck.pptx" -> "sub\deck.pptx").
std::string QrnStoredName(const std::string& relativePath);

// Why a file or folder of the base folder was left out of a read.
enum class TImportProblem {
    FolderUnreadable,  // a subfolder whose files could not be listed (Error says why)
    FileUnreadable,    // a file this process may not read (Error says why)
    InUse,             // another program holds a lock on the file
    NameNotStorable,   // a name a project cannot keep (a "\" in it, or a name the guard refuses)
    NameClash,         // differs from another file's name only in upper and lower case
};
struct TImportProblemEntry {
    std::string Path;  // a folder ends with "/"
    TImportProblem Problem = TImportProblem::FileUnreadable;
    int Error = 0;     // the system's error number, where there is one
};
// The English cause, for the log and unattended runs: "the folder cannot be read (Permission
// denied)", "the file cannot be read (Permission denied)", "another program holds it open", ...
std::string ImportProblemText(const TImportProblemEntry& entry);

// Whether the base folder can be read; the file list is left as it is when it cannot.
enum class TBaseFolderState { Readable, NotGiven, Missing, NotAFolder, Unreadable };
struct TBaseFolderCheck {
    TBaseFolderState State = TBaseFolderState::Readable;
    int Error = 0;  // with Unreadable: the system's error number
    bool Readable() const { return State == TBaseFolderState::Readable; }
};
TBaseFolderCheck CheckBaseFolder(const std::string& folder);
// The English cause: "no base folder is given", "it does not exist", "it is not a folder", "it
// cannot be read (Permission denied)".
std::string BaseFolderProblemText(const TBaseFolderCheck& check);

// FullPath, Filename (the row key ID in tblData), Filetype, IsStart, State and Found are those
// of every list item (TQrnListItem).
class TQrnFile final : public TQrnListItem {
public:
    TQrnBlobState BlobState = TQrnBlobState::Current;
    std::int32_t CopyNumber = 1;  // counter of the names of temporary copies

    TQrnFiles& Collection() const { return *collection_; }
    // Position in the collection, -1 when it is no longer in it.
    int Index() const;

    // Stored or failed becomes to-delete, new becomes dropped; BlobState becomes current.
    void MarkDeleted() override;
    // Picture 0 for the start file, 2 for a start file "flv", 1 otherwise; the state column is
    // the text of BlobState.
    void ShowInListItem(IListItem& listItem) const override;
    void LogContent(int index) const override;

private:
    friend class TQrnFiles;
    friend class TQrnFilesSave;
    explicit TQrnFile(TQrnFiles& collection) : collection_(&collection) {}

    // A fresh name for a temporary copy of the file; appended to TempFiles at once.
    std::string MakeTempCopyName();

    TQrnFiles* collection_ = nullptr;
    // Set by MarkTypeForRefresh: the next save stores the file again even when nothing changed.
    bool forceStore_ = false;
    // Set by a folder read that found the file's size and time as its row was made from: the
    // list shows it as current, and the next save still compares its content with the row's.
    bool verifyAtSave_ = false;
    // Size and modification time of the file its row was made from (SetStoredStamps); size -1
    // when that is not known.
    std::int64_t storedSize_ = -1;
    std::int64_t storedMtime_ = 0;
};

class TQrnFiles final : public IQrnFileList {
public:
    TQrnFiles();
    ~TQrnFiles() override;
    TQrnFiles(const TQrnFiles&) = delete;
    TQrnFiles& operator=(const TQrnFiles&) = delete;

    // Every file and folder the last ReadFolder left out, with why.
    std::vector<TImportProblemEntry> ImportProblems;
    // The last ReadFolder's view of its base folder; not Readable: the list was left as it was.
    TBaseFolderCheck BaseFolderCheck;
    TStrings TempFiles;  // temporary copies made while storing files
    // False while the list of a project's stored files has not been read whole (the open thread
    // did not start, or failed): the save then refuses to store anything, since an item missing
    // from the list would delete its stored row.
    bool Loaded = true;

    // --- The collection
    int Count() const override { return static_cast<int>(items_.size()); }
    TQrnFile& Add();
    TQrnFile& GetItem(int index) const override;
    TQrnFile& operator[](int index) const { return GetItem(index); }
    bool Contains(const TQrnFile* item) const;
    bool Contains(const void* object) const override;
    TQrnFile* ItemOf(const void* data) const override;
    // The first item whose Filename equals the text ignoring case (A-Z); nullptr when none.
    // Looked up through an index kept in step with the collection: an item is indexed under its
    // Filename when it is first looked up after Add, so Filename is set once, right after Add.
    TQrnFile* FindByFilename(const std::string& filename) const override;
    int IndexOf(const TQrnFile* item) const;
    void Delete(int index);
    void Clear();

    // --- Synchronisation
    // One item (State 0, BlobState 0) per stored name, in list order.
    void LoadFromIDList(const TStrings& ids, const std::string& baseFolder);
    // What the stored rows were made from (the project's stamps row), for ReadFolder's refresh
    // marks: each item keeps the size and time of its own (by its exact Filename); the save
    // keeps them up to date.
    void SetStoredStamps(const TQrnStoreStamps& stamps);
    // Brings the collection in line with the files below the base folder; true when a start
    // file is set afterwards. Project files and the folders of projects (TProjectFilesFilter)
    // are never taken in; a file that cannot be read, one another program holds and a subfolder
    // that cannot be read are left out and listed in ImportProblems. A base folder that is given
    // but cannot be read (BaseFolderCheck) leaves the list as it is. With addNew a stored file is
    // marked for refresh only when its size or time differs from what its row was made from (or
    // that is not known); the others stay current, and the next save compares their content with
    // their rows all the same (a change that kept size and time is stored then).
    bool ReadFolder(const std::string& baseFolder, bool addNew, const std::string& projectName,
                    const std::string& projectFile) override;
    void MarkAllDeleted() override;
    void RemoveDeletedItems() override;
    void MarkTypeForRefresh(const std::string& extension);
    // The file name alone, trimmed and in lower case, is "thumbs.db" or ".ds_store".
    static bool IsIgnoredFile(const std::string& path);
    // Deletes the temporary copies of the last stores; a copy that cannot be deleted stays listed.
    void DeleteTempFiles();

    // --- Start file
    // With a candidate (one of the items), it alone becomes the start file when it is live;
    // otherwise the first live SWF, FLV, PDF, EXE, XLSX or (without the PowerPoint viewer
    // program) PowerPoint file becomes it.
    bool SetStartFile(TQrnListItem* candidate) override;
    void SetStartFileByName(const std::string& name) override;
    // Filename of the first item marked as start file, else empty.
    std::string GetStartFileName() const override;
    // The start file is the PowerPoint viewer: its file name, in whatever folder of the base
    // folder, is "pptview.exe" (any case). The one test of every place that forces the
    // compatibility mode for it.
    bool StartFileIsPowerPointViewer() const;

    // --- Queries
    bool HasSwf() const;
    bool HasExe() const;
    bool HasPdf() const;
    bool HasPowerPoint() const;
    bool HasPowerPointViewer() const;
    bool HasXlsx() const;
    // An item in State 0 or 1 has the extension (without dot), compared in lower case.
    bool HasFileWithExtension(const std::string& ext) const;
    bool IsSinglePdf() const;

    // --- Display and log
    void UpdateListView(IListItems& listItems) override;
    void LogAll() const override;

private:
    friend class TQrnFile;
    friend class TQrnFilesSave;

    // The folder of this save's temporary copies, made when the first copy is named.
    std::string TempCopyFolder();
    void AddUnreadable(const std::string& path, TImportProblem problem, int error = 0);
    // ReadFolder's steps: the files of the listing a project may take in (neither ignored nor a
    // project's own), each with its stored name; each of them taken into the list or left out
    // with its problem; a found stored item brought up to date; a new file added when it can be
    // read; the items not found marked gone (giving the start file candidate).
    struct TFolderFile;
    static std::vector<TFolderFile> FolderFiles(const TStrings& paths, const TProjectFilesFilter& projectFiles,
                                                const std::string& baseFolder);
    void TakeFolderFiles(const std::vector<TFolderFile>& files, bool addNew);
    void RefreshFoundItem(TQrnFile& item, const std::string& path, bool addNew);
    TQrnFile* AddReadableFile(const std::string& path, const std::string& rel);
    TQrnListItem* MarkItemsNotFound();
    bool HasLiveExtension(const char* upperExt) const;

    // FindByFilename's index: lower-cased Filename -> the items of that name in collection
    // order. Items added since the last lookup wait in pendingIndex_ (their names are set after
    // Add).
    void IndexPending() const;
    void Unindex(const TQrnFile* item);
    // MakeTempCopyName's view of TempFiles, rebuilt whenever the list changed size behind it.
    bool IsListedTempFile(const std::string& path);

    std::vector<std::unique_ptr<TQrnFile>> items_;
    std::unique_ptr<TPrivateTempFolder> tempFolder_;
    mutable std::unordered_map<std::string, std::vector<TQrnFile*>> nameIndex_;
    mutable std::vector<TQrnFile*> pendingIndex_;
    std::unordered_set<std::string> tempFileSet_;
    std::size_t tempFileSetSize_ = 0;
};

#pragma once
// The files to publish of a project (unit clQrnfile): TQrnFiles, the list of every file below the
// project's base folder, one TQrnFile per file. The list is kept in step with the folder
// (ReadFolder) and with the table tblData of the project database (SaveIntoTable), where each
// file is one row under its stored name. State and BlobState of an item say what its row needs
// at the next save.
//
// Paths (FullPath) are native; stored names (Filename) are relative to the base folder, with "\"
// between folders and the letters A-Z in lower case ("sub\deck.pptx"). A stored name becomes a
// path only through the stored-name guard, resolved against the folder ignoring case, because
// the file system here tells case apart while stored names do not.
//
// The collection has no lock: the main thread and the open and save workers use it one at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ListItemView.h"
#include "ZyTypes.h"

class TDbDatabase;
class TDbTable;
class TQrnConfig;
class TQrnFiles;
class TQrnPdfSecuring;
class TPrivateTempFolder;
class TWorkProgress;

// TQrnFile::State
constexpr std::int32_t kQrnStateStored = 0;    // has a row and is in the folder
constexpr std::int32_t kQrnStateNew = 1;       // found in the folder, not stored yet
constexpr std::int32_t kQrnStateToDelete = 2;  // has a row, but is gone or removed by the publisher
constexpr std::int32_t kQrnStateDropped = 3;   // no row (any more); dead, removed later
constexpr std::int32_t kQrnStateFailed = 4;    // storing it failed at the last save

// TQrnFile::BlobState
constexpr std::int32_t kQrnBlobCurrent = 0;  // "ok"
constexpr std::int32_t kQrnBlobRefresh = 1;  // "refresh"
constexpr std::int32_t kQrnBlobNew = 2;      // "new"
constexpr std::int32_t kQrnBlobGone = 3;     // "can not be refreshed"

// The file list's text for a BlobState ("???" for values outside 0 to 3).
std::string QrnBlobStateText(std::int32_t blobState);

// Case of stored names and of the comparisons of the file list: only the letters A-Z change.
std::string QrnLowerCase(const std::string& text);
std::string QrnUpperCase(const std::string& text);
bool QrnSameText(const std::string& a, const std::string& b);
// Native path below the base folder -> stored name ("Sub/Deck.pptx" -> "sub\deck.pptx").
std::string QrnStoredName(const std::string& relativePath);

// The tblSetting row that keeps, for every stored row of tblData, what the row was made from
// (TQrnStoreStamp), so that a refresh stores again only what changed.
extern const char* const kStoredFileStampsRow;

// What a stored row was made from: size, modification time (ns) and SHA-256 of the source file,
// and a digest of the settings that shaped the stored bytes (PDF security, Office ribbon).
struct TQrnStoreStamp {
    std::int64_t size = -1;
    std::int64_t mtime = 0;
    std::string digest;
    std::string settings;
    bool operator==(const TQrnStoreStamp&) const = default;
};
using TQrnStoreStamps = std::unordered_map<std::string, TQrnStoreStamp>;
// The row's text form: one line per stored name; names holding a line break or a tab are left
// out (such a file is stored again at each refresh). Unreadable lines are passed over.
std::string FormatStoreStamps(const TQrnStoreStamps& stamps);
TQrnStoreStamps ParseStoreStamps(const std::string& text);
// SHA-256 of a file's bytes in hexadecimal; empty when it cannot be read.
std::string QrnFileDigest(const std::string& path);
// Size and modification time (ns since the file clock's epoch) of a file (digest and settings
// stay empty); false when it cannot be examined.
bool SourceStamp(const std::string& path, TQrnStoreStamp& stamp);
// The stamps kept in the open project database (empty when there are none or they cannot be
// read).
TQrnStoreStamps ReadStoreStamps(TDbDatabase& db);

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

class TQrnFile {
public:
    TQrnFile(const TQrnFile&) = delete;
    TQrnFile& operator=(const TQrnFile&) = delete;

    std::string FullPath;  // native path of the file on disk
    std::string Filename;  // stored name: the row key ID in tblData
    std::string Filetype;  // logged only; nothing sets it
    bool IsStart = false;
    std::int32_t State = kQrnStateNew;
    std::int32_t BlobState = kQrnBlobCurrent;
    bool Found = false;          // scratch flag of the synchronisation passes
    std::int32_t CopyNumber = 1;  // counter of the names of temporary copies

    TQrnFiles& Collection() const { return *collection_; }
    // Position in the collection, -1 when it is no longer in it.
    int Index() const;
    // State 0, 1 or 4.
    bool IsLive() const;

    // Called for an item whose row exists: true when the row has to go (or be replaced).
    bool CheckTableEntry();
    // Stores the item as a new row of tblData when it needs storing; a PDF document gets the
    // project's PDF security (encryptPdf), a "pptx" or "xlsx" file the custom ribbon, both on a
    // temporary copy. True when nothing was needed or the row was stored; false (State 4, row
    // not added) when storing failed.
    bool AddToTable(TDbTable& table, bool encryptPdf);
    // The publisher removes the file from the project.
    void MarkDeleted();
    void ShowInListItem(IListItem& listItem) const;
    void LogContent(int index) const;

private:
    friend class TQrnFiles;
    friend class TQrnPdfSecuring;
    explicit TQrnFile(TQrnFiles& collection) : collection_(&collection) {}

    // AddToTable would store the item (its state and blob state ask for a new row).
    bool WantsStoring() const;

    // A fresh name for a temporary copy of the file; appended to TempFiles at once.
    std::string MakeTempCopyName();
    void StoreOfficeCopy(const std::string& copyName, const char* template2007, const char* template2010,
                         bool allowCopyCut, bool allowPrinting, bool allowSave);

    TQrnFiles* collection_ = nullptr;
    // Rows found for the item that SaveIntoTable replaces when it stores the item.
    TStrings rowsToReplace_;
    // Set by MarkTypeForRefresh: the next save stores the file again even when nothing changed.
    bool forceStore_ = false;
    // Set by a folder read that found the file's size and time as its row was made from: the
    // list shows it as current, and the next save still compares its content with the row's.
    bool verifyAtSave_ = false;
    // What the row stored by the last AddToTable was made from; taken over by SaveIntoTable once
    // the row is committed.
    std::optional<TQrnStoreStamp> newStamp_;
    bool inserted_ = false;  // the last AddToTable inserted a row
};

class TQrnFiles {
public:
    TQrnFiles();
    ~TQrnFiles();
    TQrnFiles(const TQrnFiles&) = delete;
    TQrnFiles& operator=(const TQrnFiles&) = delete;

    std::int32_t UnreadableCount = 0;
    std::string UnreadableFiles;  // first 11 paths, each followed by CR, then "..." and CR
    // Every file and folder the last ReadFolder left out, with why.
    std::vector<TImportProblemEntry> ImportProblems;
    // The last ReadFolder's view of its base folder; not Readable: the list was left as it was.
    TBaseFolderCheck BaseFolderCheck;
    std::string SourcePassword;   // tried on a PDF source that asks for a password
    std::string PDFOwnerPassword;
    std::string PDFUserPassword;
    bool PDFAllowPrinting = false;
    bool PDFSelect = false;  // allows copying content
    bool PDFAllowFormFilling = false;
    bool ExcelAllowCopyCut = false;
    bool ExcelAllowPrinting = false;
    bool ExcelAllowSave = false;
    bool PPTAllowCopyCut = false;
    bool PPTAllowPrinting = false;
    bool PPTAllowSave = false;
    TStrings TempFiles;  // temporary copies made while storing files
    // Told each file SaveIntoTable stores; its cancel flag stops the save between files (not
    // owned; empty: none).
    TWorkProgress* Progress = nullptr;
    // The last SaveIntoTable was stopped by the cancel flag: the file and the items are as they
    // were before it.
    bool LastSaveCancelled = false;

    // Copies the project settings that storing uses (passwords and permissions of PDF, Excel and
    // PowerPoint files); done before each save. SourcePassword is not among them.
    void CopySettings(const TQrnConfig& config);

    // --- The collection
    int Count() const { return static_cast<int>(items_.size()); }
    TQrnFile& Add();
    TQrnFile& GetItem(int index) const;
    TQrnFile& operator[](int index) const { return GetItem(index); }
    bool Contains(const TQrnFile* item) const;
    bool Contains(const void* object) const;
    // The first item whose Filename equals the text ignoring case (A-Z); nullptr when none.
    // Looked up through an index kept in step with the collection: an item is indexed under its
    // Filename when it is first looked up after Add, so Filename is set once, right after Add.
    TQrnFile* FindByFilename(const std::string& filename) const;
    int IndexOf(const TQrnFile* item) const;
    void Delete(int index);
    void Clear();

    // --- Synchronisation
    // One item (State 0, BlobState 0) per stored name, in list order.
    void LoadFromIDList(const TStrings& ids, const std::string& baseFolder);
    // What the stored rows were made from (the project's stamps row), for ReadFolder's refresh
    // marks; SaveIntoTable keeps them up to date.
    void SetStoredStamps(TQrnStoreStamps stamps) { storedStamps_ = std::move(stamps); }
    // Brings the collection in line with the files below the base folder; true when a start
    // file is set afterwards. Project files and the folders of projects (TProjectFilesFilter)
    // are never taken in; a file that cannot be read, one another program holds and a subfolder
    // that cannot be read are left out and listed in ImportProblems. A base folder that is given
    // but cannot be read (BaseFolderCheck) leaves the list as it is. With addNew a stored file is
    // marked for refresh only when its size or time differs from what its row was made from (or
    // that is not known); the others stay current, and the next save compares their content with
    // their rows all the same (a change that kept size and time is stored then).
    bool ReadFolder(const std::string& baseFolder, bool addNew, const std::string& projectName,
                    const std::string& projectFile);
    // Brings tblData in line with the collection, all in one transaction of the database (one
    // commit at the end). Each stored item replaces its row in a savepoint of its own inside it,
    // so an item that fails, and every item after it, keeps its old row, while the rows stored
    // before it stay stored; a failure of the database itself (or of the commit) leaves the file
    // and the items as they were before the save. deleteCount counts the rows deleted or
    // replaced.
    // A stored file marked for refresh whose source (size, modification time, content) and
    // storing settings are those its row was made from keeps its row and becomes current; a
    // stored PDF, PowerPoint or Excel file whose storing settings changed since its row was made
    // is stored again even when it was not marked. MarkTypeForRefresh always stores again.
    // With Progress, each file to be stored is counted, and a cancel before a file undoes the
    // whole save (LastSaveCancelled).
    bool SaveIntoTable(TDbTable& table, int& deleteCount, bool useReader, bool doNotEncrypt);
    void MarkAllDeleted();
    void RemoveDeletedItems();
    void MarkTypeForRefresh(const std::string& extension);
    // The file name alone, trimmed and in lower case, is "thumbs.db" or ".ds_store".
    static bool IsIgnoredFile(const std::string& path);
    // Deletes the temporary copies of the last stores; a copy that cannot be deleted stays listed.
    void DeleteTempFiles();

    // --- Start file
    bool SetStartFile(TQrnFile* candidate);
    void SetStartFileByName(const std::string& name);
    std::string GetStartFileName() const;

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
    std::string GetUnreadableFiles() const { return UnreadableFiles; }

    // --- Display and log
    void UpdateListView(IListItems& listItems);
    void LogAll() const;

private:
    friend class TQrnFile;
    friend class TQrnPdfSecuring;

    // The folder of this save's temporary copies, made when the first copy is named.
    std::string TempCopyFolder();
    // Digest of the settings that shape the stored bytes of a file with this extension (lower
    // case); cached per save.
    std::string SettingsKeyFor(const std::string& ext, bool encryptPdf);
    // True when the row of the item was made from the file as it is now, with today's settings.
    bool UnchangedSinceStored(const TQrnFile& item, const TQrnStoreStamp& stamp, bool encryptPdf);
    // Reads ahead, on a few threads, the digests UnchangedSinceStored will ask for: those of the
    // items to be refreshed whose settings, size and time still match their stamps.
    void DigestRefreshCandidates(const TQrnStoreStamps& stamps, bool encryptPdf);
    // True when the row of a PDF or Office file was made with other settings than today's (or
    // nothing is known of how it was made).
    bool StoredWithOtherSettings(const TQrnFile& item, const TQrnStoreStamp* stamp, bool encryptPdf);
    void AddUnreadable(const std::string& path, TImportProblem problem, int error = 0);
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
    std::unordered_map<std::string, std::string> settingsKeys_;
    // The stamps of the stored rows as last read or written (ReadFolder's refresh marks).
    TQrnStoreStamps storedStamps_;
    // During a save: the digests read ahead by DigestRefreshCandidates.
    std::unordered_map<const TQrnFile*, std::string> digestsAhead_;
    // During a save: the PDF documents secured ahead of their turn, on threads of their own.
    TQrnPdfSecuring* securing_ = nullptr;
};

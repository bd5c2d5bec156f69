// TQrnFiles / TQrnFile: the collection, its synchronisation with the folder, the temporary copies
// of its files, the start file, the queries and the list view. The save is in QrnFilesSave.cpp.

#include "engine/clQrnfile.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <map>
#include <unordered_set>
#include <system_error>

#include "platform/FileOutput.h"
#include "engine/ProjectStore.h"
#include "platform/ZyFileSystem.h"
#include "shared/core/ZyLog.h"
#include "platform/ZyTempFolder.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "shared/core/ZyDateTime.h"
#include "engine/ProjectFolders.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Extension of a name (after the last ".", folders of either separator ignored).
std::string ExtOf(const std::string& name) { return ExtractFileExtNoDot(name); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts

std::string QrnLowerCase(const std::string& text) {
    // Works on ASCII bytes alone, independent of the locale: the bytes of a UTF-8 letter such as
    // "Ä" pass unchanged, so the text keeps its length and stays valid UTF-8.
    std::string s = text;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string QrnUpperCase(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool QrnSameText(const std::string& a, const std::string& b) {
    // Lowering never changes the length, so texts of different size are told apart without making
    // two copies.
    return a.size() == b.size() && QrnLowerCase(a) == QrnLowerCase(b);
}

std::string QrnStoredName(const std::string& relativePath) {
    // "Clips/Intro.PDF" gives "clips\intro.pdf". The separator is replaced first, but neither step
    // affects the other.
    std::string s = relativePath;
    std::replace(s.begin(), s.end(), '/', '\\');
    return QrnLowerCase(s);
}

// ---------------------------------------------------------------------------------------------
// TQrnFile

int TQrnFile::Index() const { return collection_->IndexOf(this); }

void TQrnFile::MarkDeleted() {
    // A stored or failed item stays listed as to-delete, while a new one becomes dropped and goes
    // with the next RemoveDeletedItems. Other states are left alone, so a second call changes
    // nothing. BlobState goes back to Current, which cancels a pending store or refresh.
    if (State == TQrnState::Stored || State == TQrnState::Failed) {
        State = TQrnState::ToDelete;
        BlobState = TQrnBlobState::Current;
    } else if (State == TQrnState::New) {
        State = TQrnState::Dropped;
        BlobState = TQrnBlobState::Current;
    }
}

void TQrnFile::ShowInListItem(IListItem& listItem) const {
    // UpdateListView later recognises the row by this pointer.
    listItem.SetData(this);
    listItem.SetCaption(Filename);
    int image = 1;
    // Picture 1 is an ordinary file, 2 a start file of type flv, 0 a start file of another type.
    if (IsStart) image = QrnLowerCase(ExtOf(Filename)) == "flv" ? 2 : 0;
    listItem.SetImageIndex(image);
    // A row that is shown again already has its sub-item; adding one each time would pile up
    // columns.
    if (listItem.SubItemCount() == 0) listItem.AddSubItem(std::string());
    listItem.SetSubItem(0, QrnBlobStateListText(BlobState));
}

void TQrnFile::LogContent(int index) const {
    TLog& log = GetLog();
    log.Debug("ffffff  content of File " + std::to_string(index) + ":");
    log.Debug("  FullPath   = " + FullPath);
    log.Debug("  Filename   = " + Filename);
    log.Debug("  Filetype   = " + Filetype);
    log.Debug("  IsStart    = " + LogBoolToStr(IsStart));
    log.Debug("  State      = " + std::to_string(QrnStateNumber(State)));
    log.Debug("  BlobState  = " + std::to_string(QrnStateNumber(BlobState)));
}

// ---------------------------------------------------------------------------------------------
// TQrnFiles: the collection

TQrnFiles::TQrnFiles() = default;

TQrnFiles::~TQrnFiles() {
    // The private folder goes with everything in it; nothing may escape a destructor.
    try {
        tempFolder_.reset();
    } catch (...) {
    }
}

TQrnFile& TQrnFiles::Add() {
    // The list holds pointers, so the returned reference stays valid when later calls make the
    // vector grow. The item waits in pendingIndex_ because its Filename is still empty here.
    items_.push_back(std::unique_ptr<TQrnFile>(new TQrnFile(*this)));
    pendingIndex_.push_back(items_.back().get());
    return *items_.back();
}

TQrnFile& TQrnFiles::GetItem(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return *items_[static_cast<std::size_t>(index)];
}

int TQrnFiles::IndexOf(const TQrnFile* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

bool TQrnFiles::Contains(const TQrnFile* item) const { return item != nullptr && IndexOf(item) >= 0; }

bool TQrnFiles::Contains(const void* object) const {
    // Only addresses are compared and the object is never dereferenced, so a pointer to an item
    // deleted long ago may be passed in. Null gives false.
    for (const auto& item : items_)
        if (static_cast<const void*>(item.get()) == object) return object != nullptr;
    return false;
}

TQrnFile* TQrnFiles::ItemOf(const void* data) const {
    // The cast is made only after the pointer has been found among the items.
    return Contains(data) ? static_cast<TQrnFile*>(const_cast<void*>(data)) : nullptr;
}

void TQrnFiles::IndexPending() const {
    // Items are only ever appended, so appending keeps every name's list in collection order.
    for (TQrnFile* item : pendingIndex_) nameIndex_[QrnLowerCase(item->Filename)].push_back(item);
    pendingIndex_.clear();
}

void TQrnFiles::Unindex(const TQrnFile* item) {
    // Must run while the item still exists and before it leaves items_, since both indexes hold
    // bare pointers. An item is either pending or indexed, not both, because IndexPending empties
    // the pending list; a hit here therefore ends the search.
    const auto pending = std::find(pendingIndex_.begin(), pendingIndex_.end(), item);
    if (pending != pendingIndex_.end()) {
        pendingIndex_.erase(pending);
        return;
    }
    // The usual case: the item is still filed under its present name. A name's entry that becomes
    // empty is removed with it.
    const auto slot = nameIndex_.find(QrnLowerCase(item->Filename));
    if (slot != nameIndex_.end()) {
        auto& list = slot->second;
        const auto end = std::remove(list.begin(), list.end(), item);
        const bool removed = end != list.end();
        list.erase(end, list.end());
        if (list.empty()) nameIndex_.erase(slot);
        if (removed) return;
    }
    // Renamed after it was indexed: find it wherever it is.
    for (auto it = nameIndex_.begin(); it != nameIndex_.end();) {
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
        it = list.empty() ? nameIndex_.erase(it) : std::next(it);
    }
}

TQrnFile* TQrnFiles::FindByFilename(const std::string& filename) const {
    // Names have to be set before this point: the lookup files every pending item under the
    // Filename it has now.
    IndexPending();
    const auto slot = nameIndex_.find(QrnLowerCase(filename));
    if (slot == nameIndex_.end()) return nullptr;
    // An item renamed after it was indexed is still filed under its old name; comparing again
    // keeps it from being returned for that name.
    for (TQrnFile* item : slot->second)
        if (QrnSameText(item->Filename, filename)) return item;
    return nullptr;
}

void TQrnFiles::Delete(int index) {
    TQrnFile* item = &GetItem(index);  // range check
    // Unindex reads the item's Filename, so it has to come before the erase that destroys the
    // item.
    Unindex(item);
    items_.erase(items_.begin() + index);
}

void TQrnFiles::Clear() {
    // The indexes point into items_ and have to be emptied together with it. TempFiles is not
    // touched.
    items_.clear();
    nameIndex_.clear();
    pendingIndex_.clear();
}

// ---------------------------------------------------------------------------------------------
// Synchronisation

void TQrnFiles::SetStoredStamps(const TQrnStoreStamps& stamps) {
    // Applies to the items listed at this moment, so it belongs after LoadFromIDList, which
    // replaces them all. Size -1 stands for "no stamp known" and makes RefreshFoundItem treat the
    // file as changed.
    for (const auto& item : items_) {
        const auto stamp = stamps.find(item->Filename);
        item->storedSize_ = stamp == stamps.end() ? -1 : stamp->second.size;
        item->storedMtime_ = stamp == stamps.end() ? 0 : stamp->second.mtime;
    }
}

void TQrnFiles::LoadFromIDList(const TStrings& ids, const std::string& baseFolder) {
    Clear();
    // Each folder is listed once for the whole list.
    TStoredNameResolver resolver(baseFolder);
    for (const std::string& id : ids) {
        TQrnFile& item = Add();
        // The stored name is lower case; the file on disk may not be.
        std::string path;
        // An id that cannot be resolved still gets its item, so the stored row remains known to
        // the list; only FullPath is not set.
        if (resolver.Resolve(id, path)) {
            item.FullPath = path;
        } else {
            GetLog().Warn("Stored file name " + Quoted(id) + " is no safe relative name; it has no path.");
        }
        // The id is taken over as it is, without lowering or changing separators, so it has to be
        // in stored form already.
        item.Filename = id;
        item.State = TQrnState::Stored;
        item.BlobState = TQrnBlobState::Current;
        item.IsStart = false;
    }
}

std::string ImportProblemText(const TImportProblemEntry& entry) {
    switch (entry.Problem) {
        case TImportProblem::FolderUnreadable:
            return "the folder cannot be read (" + OsErrorText(entry.Error) + ")";
        case TImportProblem::FileUnreadable:
            return "the file cannot be read (" + OsErrorText(entry.Error) + ")";
        case TImportProblem::InUse:
            return "another program holds it open";
        case TImportProblem::NameNotStorable:
            return "its name cannot be kept in a project";
        case TImportProblem::NameClash:
            return "its name differs from another file's only in upper and lower case";
    }
    // Reached for a value that has no case above.
    return "it cannot be read";
}

TBaseFolderCheck CheckBaseFolder(const std::string& folder) {
    TBaseFolderCheck check;
    // The tests go from cheap to conclusive: text given, path exists, is a folder, can be opened.
    // The first one that fails decides the state.
    if (TrimText(folder).empty()) {
        check.State = TBaseFolderState::NotGiven;
        return check;
    }
    // With an error code the calls report failure through ec instead of throwing.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (!std::filesystem::exists(status)) {
        // A folder on the way that cannot be searched hides what lies below it.
        const bool hidden = ec && ec.value() != ENOENT && ec.value() != ENOTDIR;
        // With EACCES on a parent folder the result is Unreadable and carries that code; with
        // ENOENT it is Missing with error 0.
        check.State = hidden ? TBaseFolderState::Unreadable : TBaseFolderState::Missing;
        check.Error = hidden ? ec.value() : 0;
        return check;
    }
    if (!std::filesystem::is_directory(status)) {
        check.State = TBaseFolderState::NotAFolder;
        return check;
    }
    // Opening the folder is the real test: status needs only search rights on the way to it, while
    // listing needs read rights on the folder itself.
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        check.State = TBaseFolderState::Unreadable;
        check.Error = ec.value() != 0 ? ec.value() : EIO;
    }
    return check;
}

std::string BaseFolderProblemText(const TBaseFolderCheck& check) {
    switch (check.State) {
        case TBaseFolderState::Readable: return {};
        case TBaseFolderState::NotGiven: return "no base folder is given";
        case TBaseFolderState::Missing: return "it does not exist";
        case TBaseFolderState::NotAFolder: return "it is not a folder";
        case TBaseFolderState::Unreadable: return "it cannot be read (" + OsErrorText(check.Error) + ")";
    }
    return {};
}

void TQrnFiles::AddUnreadable(const std::string& path, TImportProblem problem, int error) {
    ImportProblems.push_back({path, problem, error});
}

bool TQrnFiles::IsIgnoredFile(const std::string& path) {
    // Only the last part of the path counts, so "Thumbs.db" is skipped in subfolders too.
    const std::string name = QrnLowerCase(TrimText(ExtractFileName(path)));
    return name == "thumbs.db" || name == ".ds_store";
}

// A file of the base folder to look at, with its stored name; not usable: a stored name cannot
// hold it.
struct TQrnFiles::TFolderFile {
    std::string path;
    // Stored form: relative to the base folder, lower case, with "\" as separator.
    std::string rel;
    bool usable = true;
};

std::vector<TQrnFiles::TFolderFile> TQrnFiles::FolderFiles(const TStrings& paths,
                                                          const TProjectFilesFilter& projectFiles,
                                                          const std::string& baseFolder) {
    // Ignored files and files of the project are left out altogether. Files with an unusable name
    // stay in the result, marked, so that TakeFolderFiles can report them as import problems.
    std::vector<TFolderFile> files;
    for (const std::string& path : paths) {
        if (IsIgnoredFile(path)) {
            GetLog().Debug("Filename " + Quoted(path) + " is in ignore list.");
            continue;
        }
        if (projectFiles.Excludes(path)) {
            GetLog().Debug("File " + Quoted(path) + " is ignored.");
            continue;
        }
        // The backslash test needs the path before QrnStoredName: afterwards a file named
        // "a\b.pdf" and a file "b.pdf" in folder "a" would both read "a\b.pdf".
        const std::string below = GetPathBelowFolder(path, baseFolder);
        TFolderFile file{path, QrnStoredName(below)};
        if (below.find('\\') != std::string::npos) {
            GetLog().Warn("File name " + Quoted(path) + " contains a backslash and cannot be stored.");
            file.usable = false;
        } else if (!IsSafeStoredName(file.rel)) {
            GetLog().Warn("File name " + Quoted(path) + " cannot be stored under its name.");
            file.usable = false;
        }
        files.push_back(std::move(file));
    }
    return files;
}

bool TQrnFiles::ReadFolder(const std::string& baseFolder, bool addNew, const std::string& projectName,
                           const std::string& projectFile) {
    // Cleared before the early return below, so both results describe this run and not the one
    // before.
    ImportProblems.clear();
    BaseFolderCheck = {};
    // An empty base folder skips the check and the listing. No file is found then, so stored items
    // end up to-delete and new ones dropped.
    if (!baseFolder.empty()) {
        // A folder that is gone or cannot be read says nothing about the files: they stay.
        BaseFolderCheck = CheckBaseFolder(baseFolder);
        if (!BaseFolderCheck.Readable()) {
            GetLog().Warn("Base folder " + Quoted(baseFolder) + ": " + BaseFolderProblemText(BaseFolderCheck) +
                          "; the file list stays as it is.");
            // Nothing was changed, so the answer comes from the start mark as it stands.
            return !GetStartFileName().empty();
        }
    }
    // TakeFolderFiles sets the mark and MarkItemsNotFound evaluates it. UpdateListView uses the
    // same field for its own purpose, so old values mean nothing here.
    for (auto& item : items_) item->Found = false;

    TStrings paths;
    std::vector<TUnlistedFolder> unlisted;
    if (!baseFolder.empty()) {
        // With the trailing separator: every path listed is this text followed by the path below.
        FindFilesToListReporting((fs::path(baseFolder) / "").native(), "*.*", true, paths, unlisted);
        // New items are added in this order, and SetStartFile picks the first suitable item.
        // Sorting keeps both independent of the order in which the file system lists its entries.
        SortList(paths, TDuplicates::dupAccept);
    }
    const TProjectFilesFilter projectFiles(paths, projectFile, projectName);
    // The filter judges file paths, so an invented file "x" inside the folder stands in for the
    // folder's contents.
    for (const TUnlistedFolder& folder : unlisted) {
        // A folder of a project is never read anyway.
        if (projectFiles.Excludes(fs::path(folder.Folder) / "x")) continue;
        GetLog().Warn("Folder " + Quoted(folder.Folder) + " cannot be read: " + OsErrorText(folder.Error));
        AddUnreadable((fs::path(folder.Folder) / "").native(), TImportProblem::FolderUnreadable, folder.Error);
    }
    TakeFolderFiles(FolderFiles(paths, projectFiles, baseFolder), addNew);
    // The old start file is kept if it is still live; otherwise SetStartFile looks for another.
    return SetStartFile(MarkItemsNotFound());
}

// Names that a stored name cannot tell apart (case only) or cannot hold ("\", ":") are counted
// first, so that none of them is merged into another file's row. Case is compared as Windows
// file systems compare it (any letter, not only A to Z): names that one file of a published
// folder would bear there clash.
void TQrnFiles::TakeFolderFiles(const std::vector<TFolderFile>& files, bool addNew) {
    // "Über.pdf" and "über.pdf" have different stored names, as only A to Z are lowered there, but
    // fold to one key and count 2. "A.pdf" and "a.pdf" count 2 as well.
    std::map<std::string, int> nameCount;
    for (const auto& file : files)
        if (file.usable) ++nameCount[FoldCaseText(file.rel)];
    for (const auto& file : files) {
        if (!file.usable) {
            AddUnreadable(file.path, TImportProblem::NameNotStorable);
            continue;
        }
        // Looked up before the clash test, because a clashing name may belong to a stored item
        // that has to be marked as found.
        TQrnFile* item = FindByFilename(file.rel);
        if (nameCount[FoldCaseText(file.rel)] > 1) {
            GetLog().Warn("File " + Quoted(file.path) + " differs from another file only in case and is left out.");
            AddUnreadable(file.path, TImportProblem::NameClash);
            // A stored file of that name keeps its row and state until the names are told apart.
            if (item) item->Found = true;
            continue;
        }
        if (item) {
            item->Found = true;
            // A new item has no stored content to compare with, so it keeps its states and only
            // gets its path renewed.
            if (item->State != TQrnState::New) RefreshFoundItem(*item, file.path, addNew);
        } else if (addNew) {
            // Null when the file cannot be read or is in use; without addNew an unlisted file is
            // passed over.
            item = AddReadableFile(file.path, file.rel);
        }
        // Renewed for known items as well, since the spelling on disk may have changed:
        // "Intro.pdf" renamed to "intro.pdf" still matches the same item.
        if (item) item->FullPath = file.path;
    }
}

void TQrnFiles::RefreshFoundItem(TQrnFile& item, const std::string& path, bool addNew) {
    // An item that was to-delete or failed becomes stored again once its file is there. Without
    // addNew the content state is not examined.
    item.State = TQrnState::Stored;
    if (!addNew) return;
    // Only a file that changed since its row was made needs storing again.
    TQrnStoreStamp now;
    // A negative stored size ends the test before the file is looked at. With a stored size of
    // 1200, a file of 1200 bytes but another time counts as changed.
    const bool unchanged = item.storedSize_ >= 0 && QrnSourceStamp(path, now) && now.size == item.storedSize_ &&
                           now.mtime == item.storedMtime_;
    if (!unchanged) {
        item.BlobState = TQrnBlobState::Refresh;
    } else {
        // Only Gone is reset. An item already set to Refresh, for example by MarkTypeForRefresh,
        // must keep that even though its stamp matches.
        if (item.BlobState == TQrnBlobState::Gone) item.BlobState = TQrnBlobState::Current;
        // Equal size and time do not prove equal content; the flag records that the match rests on
        // the stamp alone.
        item.verifyAtSave_ = true;
    }
}

TQrnFile* TQrnFiles::AddReadableFile(const std::string& path, const std::string& rel) {
    // Readable is enough: the file is only read, whatever its write bits say.
    const int error = ReadAccessError(path);
    if (error != 0) {
        AddUnreadable(path, TImportProblem::FileUnreadable, error);
        GetLog().Debug("file " + Quoted(path) + " cannot be opened: " + OsErrorText(error));
        return nullptr;
    }
    if (IsFileLockedByAnyProcess(path)) {
        AddUnreadable(path, TImportProblem::InUse);
        GetLog().Debug("file " + Quoted(path) + " is held by another program");
        return nullptr;
    }
    // Added only after both tests, so a refused file leaves no half-filled item behind. FullPath
    // is set by the caller.
    TQrnFile* item = &Add();
    item->State = TQrnState::New;
    item->BlobState = TQrnBlobState::New;
    // Has to be set before the next FindByFilename, which indexes the item under this name.
    item->Filename = rel;
    item->Found = true;
    return item;
}

TQrnListItem* TQrnFiles::MarkItemsNotFound() {
    TQrnFile* candidate = nullptr;
    for (auto& item : items_) {
        // Taken before the Found test, so a start file that has vanished is returned too;
        // SetStartFile then rejects it because it is not live. If several items are marked, the
        // last one counts.
        if (item->IsStart) candidate = item.get();
        if (item->Found) continue;
        if (item->State == TQrnState::Stored || item->State == TQrnState::Failed) {
            item->State = TQrnState::ToDelete;
        } else if (item->State == TQrnState::New) {
            item->State = TQrnState::Dropped;
        }
        // Applies to every item not found, also to one that was already to-delete or dropped.
        item->BlobState = TQrnBlobState::Gone;
    }
    return candidate;
}

namespace {

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The time part of a copy name: month (no leading zero), hour, year, day, month, minutes and
// seconds (no leading zero): 5 March 2024 14:07:09 gives "31420240503079".
std::string CopyTimeText(TDateTime now) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(now, year, month, day, hour, minute, second, msec);
    return std::to_string(month) + TwoDigits(hour) + std::to_string(year) + TwoDigits(day) + TwoDigits(month) +
           TwoDigits(minute) + std::to_string(second);
}

}  // namespace

bool TQrnFiles::IsListedTempFile(const std::string& path) {
    // The set is a copy of TempFiles for quick lookups and is rebuilt when the sizes no longer
    // agree. A change that leaves the number of entries the same goes unnoticed, so code that
    // makes one has to reset tempFileSetSize_, as DeleteTempFiles does.
    if (tempFileSetSize_ != TempFiles.size() || tempFileSet_.size() > TempFiles.size()) {
        tempFileSet_ = std::unordered_set<std::string>(TempFiles.begin(), TempFiles.end());
        tempFileSetSize_ = TempFiles.size();
    }
    return tempFileSet_.count(path) != 0;
}

std::string TQrnFile::MakeTempCopyName() {
    TQrnFiles& files = Collection();
    const std::filesystem::path folder(files.TempCopyFolder());
    const std::string name = std::filesystem::path(FullPath).filename().native();
    // Two files of one name stored in the same second would get the same name; the counter
    // moves on until the name is free, so neither copy fails on the other.
    for (;;) {
        // At the time of the example above, with CopyNumber 4 and the file "intro.pdf", the name
        // is "314202405030794intro.pdf". The original name comes last, so the extension is kept.
        std::string path = (folder / (CopyTimeText(Now()) + std::to_string(CopyNumber) + name)).native();
        ++CopyNumber;
        if (files.IsListedTempFile(path) || FileExists(path)) continue;
        // Listed before anything is written to it, so DeleteTempFiles also covers a copy that
        // fails halfway.
        files.TempFiles.push_back(path);
        files.tempFileSet_.insert(path);
        // Keeping set and size in step here saves IsListedTempFile from rebuilding the whole set
        // for each copy.
        files.tempFileSetSize_ = files.TempFiles.size();
        return path;
    }
}

void TQrnFiles::DeleteTempFiles() {
    // The largest possible value matches no real list size, so the next lookup rebuilds the set
    // even if the list has grown back to its old length.
    tempFileSetSize_ = static_cast<std::size_t>(-1);  // the list changes below
    DeleteListedFiles(TempFiles);
    // The copies live in this save's private folder, which goes with whatever is left in it; a
    // listed path that still exists afterwards stays for the next save.
    if (tempFolder_) {
        tempFolder_.reset();
        // The second pass takes out the entries whose files went with the folder.
        DeleteListedFiles(TempFiles);
    }
}

std::string TQrnFiles::TempCopyFolder() {
    // Made on first use and shared by all copies until DeleteTempFiles removes it; the next
    // request then makes a fresh one.
    if (!tempFolder_) tempFolder_ = std::make_unique<TPrivateTempFolder>("qrnsave");
    return tempFolder_->Path();
}

void TQrnFiles::MarkAllDeleted() {
    // With three stored and two new items, three remain as to-delete and the two new ones leave
    // the list at once.
    for (int i = Count() - 1; i >= 0; --i) items_[static_cast<std::size_t>(i)]->MarkDeleted();
    RemoveDeletedItems();
}

void TQrnFiles::RemoveDeletedItems() {
    // One pass, then the index afresh: deleting one by one would move the list once per item.
    const auto dropped = [](const std::unique_ptr<TQrnFile>& item) { return item->State == TQrnState::Dropped; };
    // Without a dropped item the index stays as it is and need not be rebuilt.
    if (std::none_of(items_.begin(), items_.end(), dropped)) return;
    // Empties the pending list, which might otherwise keep pointers to items destroyed below and
    // would take the remaining ones a second time.
    IndexPending();
    items_.erase(std::remove_if(items_.begin(), items_.end(), dropped), items_.end());
    // Everything left is filed again at the next lookup, still in collection order, because
    // remove_if keeps the order.
    nameIndex_.clear();
    for (const auto& item : items_) pendingIndex_.push_back(item.get());
}

void TQrnFiles::MarkTypeForRefresh(const std::string& extension) {
    // The extension is given without its dot and has to match as a whole: "ppt" does not cover
    // "pptx".
    const std::string ext = QrnUpperCase(extension);
    for (auto& item : items_)
        if (item->State == TQrnState::Stored && QrnUpperCase(ExtOf(item->Filename)) == ext) {
            item->BlobState = TQrnBlobState::Refresh;
            item->forceStore_ = true;
        }
}

// ---------------------------------------------------------------------------------------------
// Start file

bool TQrnFiles::SetStartFile(TQrnListItem* candidate) {
    if (candidate) {
        // Clears every other mark in the same pass. A candidate that is not live loses its mark
        // too, and the search below takes over.
        for (auto& item : items_) item->IsStart = item.get() == candidate && item->IsLive();
        if (candidate->IsStart) return true;
    }
    // Asked once, as it goes through the whole list itself.
    const bool viewer = HasPowerPointViewer();
    for (auto& item : items_) {
        if (!item->IsLive()) continue;
        const std::string ext = QrnLowerCase(ExtOf(item->Filename));
        // List order decides, not the type. With "a.ppt" and a live "pptview.exe" the presentation
        // is skipped and the viewer becomes the start file; without the viewer it is "a.ppt".
        if (ext == "swf" || ext == "flv" || ext == "pdf" || ext == "exe" || ext == "xlsx" ||
            (!viewer && (ext == "ppt" || ext == "pptx"))) {
            item->IsStart = true;
            return true;
        }
    }
    // Also the result when live files exist but none has a type that can start.
    return false;
}

void TQrnFiles::SetStartFileByName(const std::string& name) {
    for (auto& item : items_) {
        // Compared exactly, so the name must be in stored form: "Intro.pdf" does not find
        // "intro.pdf". An unknown name leaves the present start file in place.
        if (item->Filename == name) {
            SetStartFile(item.get());
            return;
        }
    }
}

std::string TQrnFiles::GetStartFileName() const {
    for (const auto& item : items_)
        if (item->IsStart) return item->Filename;
    return std::string();
}

bool TQrnFiles::StartFileIsPowerPointViewer() const {
    return QrnLowerCase(ExtractFileName(GetStartFileName())) == "pptview.exe";
}

// ---------------------------------------------------------------------------------------------
// Queries

bool TQrnFiles::HasLiveExtension(const char* upperExt) const {
    // The wanted extension must be in upper case and without a dot, since only the item's side is
    // converted.
    for (const auto& item : items_)
        if (item->IsLive() && QrnUpperCase(ExtOf(item->Filename)) == upperExt) return true;
    return false;
}

bool TQrnFiles::HasSwf() const { return HasLiveExtension("SWF"); }
bool TQrnFiles::HasExe() const { return HasLiveExtension("EXE"); }
bool TQrnFiles::HasPdf() const { return HasLiveExtension("PDF"); }
bool TQrnFiles::HasPowerPoint() const { return HasLiveExtension("PPT") || HasLiveExtension("PPTX"); }
bool TQrnFiles::HasXlsx() const { return HasLiveExtension("XLSX"); }

bool TQrnFiles::HasPowerPointViewer() const {
    for (const auto& item : items_)
        if (item->IsLive() && QrnUpperCase(ExtractFileNameNoExt(item->Filename)) == "PPTVIEW" &&
            QrnUpperCase(ExtOf(item->Filename)) == "EXE")
            return true;
    return false;
}

bool TQrnFiles::HasFileWithExtension(const std::string& ext) const {
    // Unlike HasLiveExtension this accepts either case and tests the states Stored and New
    // directly.
    const std::string wanted = QrnLowerCase(ext);
    for (const auto& item : items_)
        if ((item->State == TQrnState::Stored || item->State == TQrnState::New) &&
            QrnLowerCase(ExtOf(item->Filename)) == wanted)
            return true;
    return false;
}

bool TQrnFiles::IsSinglePdf() const {
    const TQrnFile* live = nullptr;
    for (const auto& item : items_) {
        if (!item->IsLive()) continue;
        // A second live file settles it, whatever its type. Without live files the result is false
        // as well.
        if (live) return false;
        live = item.get();
    }
    return live && QrnUpperCase(ExtOf(live->Filename)) == "PDF";
}

// ---------------------------------------------------------------------------------------------
// Display and log

void TQrnFiles::UpdateListView(IListItems& listItems) {
    // A row may still point to an item that has been deleted. Its pointer is therefore looked up
    // among the present items before it is used; the set spares a search of the list for each row.
    std::unordered_set<const void*> members;
    members.reserve(items_.size());
    for (auto& item : items_) {
        item->Found = false;
        members.insert(item.get());
    }
    for (int i = 0; i < listItems.Count();) {
        IListItem& entry = listItems.Item(i);
        const void* data = entry.Data();
        if (data == nullptr || members.count(data) == 0) {
            listItems.Delete(i);
            // The next row has moved to index i, so i is not advanced.
            continue;
        }
        TQrnFile* item = static_cast<TQrnFile*>(const_cast<void*>(data));
        // An item that is no longer live keeps its row with the old contents until it leaves the
        // collection.
        if (item->IsLive()) item->ShowInListItem(entry);
        // Found means "has a row" in this method and keeps the loop below from adding a second
        // one.
        item->Found = true;
        ++i;
    }
    for (auto& item : items_)
        if (item->IsLive() && !item->Found) item->ShowInListItem(listItems.Add());
}

void TQrnFiles::LogAll() const {
    GetLog().Debug("FFFFF All " + std::to_string(Count()) + " Files:");
    for (int i = 0; i < Count(); ++i) items_[static_cast<std::size_t>(i)]->LogContent(i);
}

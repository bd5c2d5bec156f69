// TQrnFiles / TQrnFile: the collection, its synchronisation with the folder and with tblData, the
// start file, the queries and the list view. Storing one item is in clQrnfileStore.cpp.

#include "engine/clQrnfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

#include "platform/DbEngine.h"
#include "platform/FileOutput.h"
#include "engine/ProjectStore.h"
#include "platform/ZyFileSystem.h"
#include "shared/core/ZyLog.h"
#include "shared/core/language.h"
#include "platform/ZyTempFolder.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "engine/QrnPdfSecuring.h"
#include "engine/QrnSavePlan.h"
#include "engine/WorkProgress.h"
#include "engine/acrdbUtilsSplit.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Thrown when the publisher cancelled a save (between files, or between the blocks of one): it is
// undone like a failure of the database, without being one.
using TSaveCancelled = TWorkCancelled;

// Extension of a name (after the last ".", folders of either separator ignored).
std::string ExtOf(const std::string& name) { return ExtractFileExtNoDot(name); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts

std::string QrnBlobStateText(TQrnBlobState blobState) {
    switch (blobState) {
        case TQrnBlobState::Current: return "ok";
        case TQrnBlobState::Refresh: return "refresh";
        case TQrnBlobState::New: return "new";
        case TQrnBlobState::Gone: return "can not be refreshed";
    }
    return "???";
}

int QrnBlobStateTextId(TQrnBlobState blobState) {
    // Texts of the generator's table (the reader shows no file list).
    switch (blobState) {
        case TQrnBlobState::Current: return 600;
        case TQrnBlobState::Refresh: return 601;
        case TQrnBlobState::New: return 602;
        case TQrnBlobState::Gone: return 603;
    }
    return 0;
}

std::string QrnBlobStateListText(TQrnBlobState blobState) {
    const int id = QrnBlobStateTextId(blobState);
    const std::string text = id > 0 ? GetLang().GetText(id) : std::string();
    return text.empty() ? QrnBlobStateText(blobState) : text;
}

std::string QrnLowerCase(const std::string& text) {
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
    return a.size() == b.size() && QrnLowerCase(a) == QrnLowerCase(b);
}

std::string QrnStoredName(const std::string& relativePath) {
    std::string s = relativePath;
    std::replace(s.begin(), s.end(), '/', '\\');
    return QrnLowerCase(s);
}

// ---------------------------------------------------------------------------------------------
// TQrnFile

int TQrnFile::Index() const { return collection_->IndexOf(this); }

void TQrnFile::MarkDeleted() {
    if (State == TQrnState::Stored || State == TQrnState::Failed) {
        State = TQrnState::ToDelete;
        BlobState = TQrnBlobState::Current;
    } else if (State == TQrnState::New) {
        State = TQrnState::Dropped;
        BlobState = TQrnBlobState::Current;
    }
}

void TQrnFile::ShowInListItem(IListItem& listItem) const {
    listItem.SetData(this);
    listItem.SetCaption(Filename);
    int image = 1;
    if (IsStart) image = QrnLowerCase(ExtOf(Filename)) == "flv" ? 2 : 0;
    listItem.SetImageIndex(image);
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
    for (const auto& item : items_)
        if (static_cast<const void*>(item.get()) == object) return object != nullptr;
    return false;
}

TQrnFile* TQrnFiles::ItemOf(const void* data) const {
    return Contains(data) ? static_cast<TQrnFile*>(const_cast<void*>(data)) : nullptr;
}

void TQrnFiles::IndexPending() const {
    // Items are only ever appended, so appending keeps every name's list in collection order.
    for (TQrnFile* item : pendingIndex_) nameIndex_[QrnLowerCase(item->Filename)].push_back(item);
    pendingIndex_.clear();
}

void TQrnFiles::Unindex(const TQrnFile* item) {
    const auto pending = std::find(pendingIndex_.begin(), pendingIndex_.end(), item);
    if (pending != pendingIndex_.end()) {
        pendingIndex_.erase(pending);
        return;
    }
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
    IndexPending();
    const auto slot = nameIndex_.find(QrnLowerCase(filename));
    if (slot == nameIndex_.end()) return nullptr;
    for (TQrnFile* item : slot->second)
        if (QrnSameText(item->Filename, filename)) return item;
    return nullptr;
}

void TQrnFiles::Delete(int index) {
    TQrnFile* item = &GetItem(index);  // range check
    Unindex(item);
    items_.erase(items_.begin() + index);
}

void TQrnFiles::Clear() {
    items_.clear();
    nameIndex_.clear();
    pendingIndex_.clear();
}

// ---------------------------------------------------------------------------------------------
// Synchronisation

void TQrnFiles::LoadFromIDList(const TStrings& ids, const std::string& baseFolder) {
    Clear();
    // Each folder is listed once for the whole list.
    TStoredNameResolver resolver(baseFolder);
    for (const std::string& id : ids) {
        TQrnFile& item = Add();
        // The stored name is lower case; the file on disk may not be.
        std::string path;
        if (resolver.Resolve(id, path)) {
            item.FullPath = path;
        } else {
            GetLog().Warn("Stored file name " + Quoted(id) + " is no safe relative name; it has no path.");
        }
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
    return "it cannot be read";
}

TBaseFolderCheck CheckBaseFolder(const std::string& folder) {
    TBaseFolderCheck check;
    if (TrimText(folder).empty()) {
        check.State = TBaseFolderState::NotGiven;
        return check;
    }
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (!std::filesystem::exists(status)) {
        // A folder on the way that cannot be searched hides what lies below it.
        const bool hidden = ec && ec.value() != ENOENT && ec.value() != ENOTDIR;
        check.State = hidden ? TBaseFolderState::Unreadable : TBaseFolderState::Missing;
        check.Error = hidden ? ec.value() : 0;
        return check;
    }
    if (!std::filesystem::is_directory(status)) {
        check.State = TBaseFolderState::NotAFolder;
        return check;
    }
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
    if (UnreadableCount <= 10) {
        UnreadableFiles += path + "\r";
    } else if (UnreadableCount == 11) {
        UnreadableFiles += "...\r";
    }
    ++UnreadableCount;
}

bool TQrnFiles::IsIgnoredFile(const std::string& path) {
    const std::string name = QrnLowerCase(TrimText(ExtractFileName(path)));
    return name == "thumbs.db" || name == ".ds_store";
}

bool TQrnFiles::ReadFolder(const std::string& baseFolder, bool addNew, const std::string& projectName,
                           const std::string& projectFile) {
    UnreadableFiles.clear();
    UnreadableCount = 0;
    ImportProblems.clear();
    BaseFolderCheck = {};
    if (!baseFolder.empty()) {
        // A folder that is gone or cannot be read says nothing about the files: they stay.
        BaseFolderCheck = CheckBaseFolder(baseFolder);
        if (!BaseFolderCheck.Readable()) {
            GetLog().Warn("Base folder " + Quoted(baseFolder) + ": " + BaseFolderProblemText(BaseFolderCheck) +
                          "; the file list stays as it is.");
            return !GetStartFileName().empty();
        }
    }
    for (auto& item : items_) item->Found = false;
    TQrnFile* candidate = nullptr;

    TStrings paths;
    std::vector<TUnlistedFolder> unlisted;
    if (!baseFolder.empty()) {
        // With the trailing separator: every path listed is this text followed by the path below.
        FindFilesToListReporting((fs::path(baseFolder) / "").native(), "*.*", true, paths, unlisted);
        SortList(paths, TDuplicates::dupAccept);
    }
    const TProjectFilesFilter projectFiles(paths, projectFile, projectName);
    for (const TUnlistedFolder& folder : unlisted) {
        // A folder of a project is never read anyway.
        if (projectFiles.Excludes(fs::path(folder.Folder) / "x")) continue;
        GetLog().Warn("Folder " + Quoted(folder.Folder) + " cannot be read: " + OsErrorText(folder.Error));
        AddUnreadable((fs::path(folder.Folder) / "").native(), TImportProblem::FolderUnreadable, folder.Error);
    }

    // The files to look at, with their stored names. Names that a stored name cannot tell apart
    // (case only) or cannot hold ("\", ":") are counted first, so that none of them is merged
    // into another file's row. Case is compared as Windows file systems compare it (any letter,
    // not only A to Z): names that one file of a published folder would bear there clash.
    struct TCandidate {
        std::string path;
        std::string rel;
        bool usable = true;
    };
    std::vector<TCandidate> files;
    std::map<std::string, int> nameCount;
    for (const std::string& path : paths) {
        if (IsIgnoredFile(path)) {
            GetLog().Debug("Filename " + Quoted(path) + " is in ignore list.");
            continue;
        }
        if (projectFiles.Excludes(path)) {
            GetLog().Debug("File " + Quoted(path) + " is ignored.");
            continue;
        }
        const std::string below = GetPathBelowFolder(path, baseFolder);
        TCandidate c{path, QrnStoredName(below)};
        if (below.find('\\') != std::string::npos) {
            GetLog().Warn("File name " + Quoted(path) + " contains a backslash and cannot be stored.");
            c.usable = false;
        } else if (!IsSafeStoredName(c.rel)) {
            GetLog().Warn("File name " + Quoted(path) + " cannot be stored under its name.");
            c.usable = false;
        }
        if (c.usable) ++nameCount[FoldCaseText(c.rel)];
        files.push_back(std::move(c));
    }

    for (const TCandidate& file : files) {
        if (!file.usable) {
            AddUnreadable(file.path, TImportProblem::NameNotStorable);
            continue;
        }
        TQrnFile* item = FindByFilename(file.rel);
        if (nameCount[FoldCaseText(file.rel)] > 1) {
            GetLog().Warn("File " + Quoted(file.path) + " differs from another file only in case and is left out.");
            AddUnreadable(file.path, TImportProblem::NameClash);
            // A stored file of that name keeps its row and state until the names are told apart.
            if (item) {
                item->Found = true;
                if (item->IsStart) candidate = item;
            }
            continue;
        }
        if (item) {
            item->Found = true;
            if (item->IsStart) candidate = item;
            if (item->State != TQrnState::New) {
                item->State = TQrnState::Stored;
                if (addNew) {
                    // Only a file that changed since its row was made needs storing again.
                    const auto stamp = storedStamps_.find(item->Filename);
                    TQrnStoreStamp now;
                    const bool unchanged = stamp != storedStamps_.end() && QrnSourceStamp(file.path, now) &&
                                           now.size == stamp->second.size && now.mtime == stamp->second.mtime;
                    if (!unchanged) {
                        item->BlobState = TQrnBlobState::Refresh;
                    } else {
                        if (item->BlobState == TQrnBlobState::Gone) item->BlobState = TQrnBlobState::Current;
                        item->verifyAtSave_ = true;
                    }
                }
            }
        } else if (addNew) {
            // Readable is enough: the file is only read, whatever its write bits say.
            const int error = ReadAccessError(file.path);
            if (error != 0) {
                AddUnreadable(file.path, TImportProblem::FileUnreadable, error);
                GetLog().Debug("file " + Quoted(file.path) + " cannot be opened: " + OsErrorText(error));
            } else if (IsFileLockedByAnyProcess(file.path)) {
                AddUnreadable(file.path, TImportProblem::InUse);
                GetLog().Debug("file " + Quoted(file.path) + " is held by another program");
            } else {
                item = &Add();
                item->State = TQrnState::New;
                item->BlobState = TQrnBlobState::New;
                item->Filename = file.rel;
                item->Found = true;
            }
        }
        if (item) item->FullPath = file.path;
    }

    for (auto& item : items_) {
        if (item->IsStart) candidate = item.get();
        if (item->Found) continue;
        if (item->State == TQrnState::Stored || item->State == TQrnState::Failed) {
            item->State = TQrnState::ToDelete;
        } else if (item->State == TQrnState::New) {
            item->State = TQrnState::Dropped;
        }
        item->BlobState = TQrnBlobState::Gone;
    }
    return SetStartFile(candidate);
}

TQrnStoreStamps ReadStoreStamps(TProjectStore& store) {
    std::string text;
    try {
        store.Settings().ReadBlob(kStoredFileStampsRow,
                                  [&text](const char* data, std::size_t size) { text.append(data, size); });
    } catch (const std::exception& e) {
        // Without them every file counts as changed: stored again, never wrongly kept.
        GetLog().ErrorWithException("The stamps of the stored files cannot be read: ", e);
        return {};
    }
    return ParseStoreStamps(text);
}

namespace {

const TQrnStoreStamp* StampOf(const TQrnStoreStamps& stamps, const std::string& id) {
    const auto found = stamps.find(id);
    return found == stamps.end() ? nullptr : &found->second;
}

// The digests of the files, on a few threads when there are several.
std::vector<std::string> ReadDigests(const std::vector<std::string>& paths) {
    std::vector<std::string> digests(paths.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < paths.size(); i = next++) digests[i] = QrnFileDigest(paths[i]);
    };
    std::vector<std::thread> helpers;
    try {
        for (unsigned i = 1; i < TQrnPdfSecuring::ThreadsFor(paths.size()); ++i) helpers.emplace_back(work);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("No thread for reading digests ahead: ", e);
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    return digests;
}

}  // namespace

std::vector<TQrnPlanItem> TQrnFiles::PlanItems(const TQrnStoreStamps& stamps,
                                               const TQrnStoreTransforms& transforms) const {
    std::vector<TQrnPlanItem> planned(items_.size());
    std::vector<std::size_t> wantDigest;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const TQrnFile& item = *items_[i];
        TQrnPlanItem& p = planned[i];
        p.Filename = item.Filename;
        p.State = item.State;
        p.BlobState = item.BlobState;
        p.ForceStore = item.forceStore_;
        const std::string ext = QrnLowerCase(ExtOf(item.FullPath));
        p.SettingsShaped = TQrnStoreTransforms::Shapes(ext);
        p.SettingsKey = transforms.SettingsKey(ext);
        const TQrnStoreStamp* stamp = StampOf(stamps, item.Filename);
        if (!QrnSourceWanted(p, stamp)) continue;
        p.Exists = FileExists(item.FullPath);
        TQrnStoreStamp now;
        if (QrnSourceStamp(item.FullPath, now)) p.Source = now;
        if (QrnDigestWanted(p, stamp)) wantDigest.push_back(i);
    }
    std::vector<std::string> paths;
    paths.reserve(wantDigest.size());
    for (std::size_t i : wantDigest) paths.push_back(items_[i]->FullPath);
    const std::vector<std::string> digests = ReadDigests(paths);
    for (std::size_t k = 0; k < wantDigest.size(); ++k) planned[wantDigest[k]].Source->digest = digests[k];
    return planned;
}

void TQrnFiles::ApplyRowSteps(TProjectStore& store, const TQrnSavePlan& plan, TQrnStoreStamps& stamps,
                              int& deleteCount) {
    TLog& log = GetLog();
    for (const TQrnRowStep& row : plan.Rows) {
        switch (row.Reason) {
            case TQrnRowReason::NoItem:
                log.Error("Table Entry " + Quoted(row.Id) + " can not be found in collection. Deleting...");
                break;
            case TQrnRowReason::Removed:
                log.Debug("Deleting file " + Quoted(row.Id) + "...");
                break;
            case TQrnRowReason::Unchanged:
                log.Debug("File " + Quoted(row.Id) + " is unchanged since it was stored; its row is kept.");
                break;
            case TQrnRowReason::OtherSettingsGone:
                log.Warn("File " + Quoted(row.Id) + " was stored with other settings but cannot be found; its row is kept.");
                break;
            case TQrnRowReason::New:
                log.Error("File is marked as NEW but found in table.");
                break;
            case TQrnRowReason::OtherSettings:
                log.Debug("File " + Quoted(row.Id) + " was stored with other settings; it is stored again.");
                log.Debug("Attachment has to be modified.");
                break;
            case TQrnRowReason::Modified:
                log.Debug("Attachment has to be modified.");
                break;
            case TQrnRowReason::Current:
                break;
        }
        if (row.Action == TQrnRowAction::Delete) {
            store.Files().Delete(row.Id);
            stamps.erase(row.Id);
            ++deleteCount;
        }
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const TQrnItemStep& step = plan.Items[i];
        items_[i]->State = step.State;
        items_[i]->BlobState = step.BlobState;
        items_[i]->Found = step.Found;
    }
}

bool TQrnFiles::StoreItems(TProjectStore& store, const TQrnSavePlan& plan, const TQrnStoreTransforms& transforms,
                           TQrnStoreStamps& stamps, int& deleteCount) {
    TDbDatabase& db = store.Database();
    // The PDF documents to be secured start on threads of their own and are secured while the
    // files before them are stored.
    std::unique_ptr<TQrnPdfSecuring> securing;
    if (const TQrnPdfSecurityTransform* security = transforms.PdfSecurity()) {
        std::vector<TQrnFile*> documents;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (plan.Items[i].Store && QrnLowerCase(ExtOf(items_[i]->FullPath)) == "pdf")
                documents.push_back(items_[i].get());
        if (documents.size() > 1 && TQrnPdfSecuring::ThreadsFor(documents.size()) > 1) {
            std::vector<TQrnPdfSecuring::TDocument> jobs;
            jobs.reserve(documents.size());
            for (TQrnFile* item : documents) jobs.push_back({item, item->FullPath, item->MakeTempCopyName()});
            securing = std::make_unique<TQrnPdfSecuring>(
                *security, jobs,
                TQrnPdfSecuring::kMemoryBudget - (EarlyDataFiles ? TQrnPdfSecuring::kEarlyDataFilesMemory : 0));
        }
    }
    if (Progress) {
        int toStore = 0;
        for (const TQrnItemStep& step : plan.Items) toStore += step.Store ? 1 : 0;
        Progress->Begin(TWorkStep::StoringFiles, toStore);
    }
    // Each item in a savepoint of its own: its old rows are deleted and the new one inserted
    // together, or neither.
    bool earlyStarted = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        TQrnFile& item = *items_[i];
        const TQrnItemStep& step = plan.Items[i];
        if (Progress && step.Store) {
            // Between files: the whole save is undone, as if it never ran.
            if (Progress->Cancelled()) throw TSaveCancelled();
            Progress->Next(item.Filename);
        }
        if (step.DroppedWithoutRow) {
            GetLog().Warn("File has to be deleted but was not found in table. File is now removed.");
            item.State = TQrnState::Dropped;
        }
        if (step.Replace.empty() && !step.Store) continue;
        TDbSavepoint savepoint(db);
        const TQrnBlobState blobBefore = item.BlobState;
        for (const std::string& id : step.Replace) {
            GetLog().Debug("Deleting file " + Quoted(id) + "...");
            store.Files().Delete(id);
        }
        if (!step.Replace.empty()) item.State = TQrnState::Dropped;
        std::optional<TQrnStoreStamp> stamp;
        std::string storedFrom;
        if (step.Store && EarlyDataFiles && !earlyStarted) {
            earlyStarted = true;
            EarlyDataFiles->Start(store);
        }
        if (step.Store && !item.StoreRow(store, transforms, securing.get(), stamp, &storedFrom)) {
            savepoint.Rollback();  // the old rows stay
            return false;
        }
        try {
            savepoint.Commit();
        } catch (...) {
            item.State = TQrnState::Failed;
            item.BlobState = blobBefore;
            throw;
        }
        deleteCount += static_cast<int>(step.Replace.size());
        for (const std::string& id : step.Replace) stamps.erase(id);
        if (step.Store) {
            if (stamp)
                stamps[item.Filename] = *stamp;
            else
                stamps.erase(item.Filename);
            // Its per-file data file from the same bytes: a private copy as it is, the file itself
            // only with the digest its row was stored with.
            if (EarlyDataFiles && !storedFrom.empty() && (storedFrom != item.FullPath || (stamp && !stamp->digest.empty())))
                EarlyDataFiles->Add(item.Filename, storedFrom, storedFrom == item.FullPath ? stamp->digest : std::string());
        }
    }
    return true;
}

bool TQrnFiles::SaveIntoTable(TProjectStore& store, int& deleteCount, bool useReader, bool doNotEncrypt) {
    deleteCount = 0;
    if (!Loaded) {
        GetLog().Error("The list of stored files was not read from the project; nothing is stored.");
        return false;
    }
    bool result = false;
    // States before the save: when the one commit at the end fails, nothing of the save is in
    // the file, and the items go back to what they were, so the next save does it all again.
    struct TBefore {
        TQrnState state;
        TQrnBlobState blobState;
        bool force;
        bool verify;
    };
    std::vector<TBefore> before;
    before.reserve(items_.size());
    for (auto& item : items_) {
        item->Found = false;
        before.push_back({item->State, item->BlobState, item->forceStore_, item->verifyAtSave_});
        // A file a folder read found with its size and time unchanged is compared with its row
        // now, as a refresh is: a change that kept both is stored, an unchanged file keeps its row.
        if (item->verifyAtSave_ && item->State == TQrnState::Stored && item->BlobState == TQrnBlobState::Current)
            item->BlobState = TQrnBlobState::Refresh;
        item->verifyAtSave_ = false;
    }
    std::unique_ptr<TDbSavepoint> transaction;
    bool databaseFailed = false;
    bool cancelled = false;
    LastSaveCancelled = false;
    TQrnStoreStamps writtenStamps;
    try {
        // Read now: the settings may have changed since the last save.
        const TQrnStoreTransforms transforms(StoreSettings(useReader && !doNotEncrypt),
                                             [this] { return Progress && Progress->Cancelled(); });
        transaction = std::make_unique<TDbSavepoint>(store.Database());
        TQrnStoreStamps stamps = ReadStoreStamps(store);

        std::unordered_map<const TQrnFile*, int> positions;
        positions.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) positions.emplace(items_[i].get(), static_cast<int>(i));
        std::vector<TQrnPlanRow> rows;
        for (const std::string& id : store.Files().Ids()) {
            const TQrnFile* item = FindByFilename(id);
            rows.push_back({id, item ? positions.at(item) : -1});
        }
        const TQrnSavePlan plan = PlanSave(PlanItems(stamps, transforms), rows, stamps);

        ApplyRowSteps(store, plan, stamps, deleteCount);
        result = StoreItems(store, plan, transforms, stamps, deleteCount);

        // Only rows that exist keep a stamp (the others are taken out in place: no second copy
        // of every stamp).
        TStrings ids = store.Files().Ids();
        std::sort(ids.begin(), ids.end());
        for (auto stamp = stamps.begin(); stamp != stamps.end();)
            stamp = std::binary_search(ids.begin(), ids.end(), stamp->first) ? std::next(stamp) : stamps.erase(stamp);
        TStrings().swap(ids);
        TQrnStoreStamps kept = std::move(stamps);
        const std::string text = FormatStoreStamps(kept);
        store.Settings().WriteBlob(kStoredFileStampsRow, DbSourceFromBytes(text.data(), text.size()));
        writtenStamps = std::move(kept);
    } catch (const TSaveCancelled&) {
        cancelled = true;
        GetLog().Info("Saving the files cancelled; the project file stays as it was.");
        result = false;
        databaseFailed = true;
    } catch (const EPdfCancelled&) {  // while a PDF document was being secured
        cancelled = true;
        GetLog().Info("Saving the files cancelled; the project file stays as it was.");
        result = false;
        databaseFailed = true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Saving failed: ", e);
        result = false;
        databaseFailed = true;
    }
    LastSaveCancelled = cancelled;
    // One commit for the whole save. A file that could not be stored leaves the rows stored
    // before it committed (its own row as it was); a failure of the database itself leaves the
    // file as it was before the save, and the items with it.
    const auto restoreItems = [&] {
        for (std::size_t i = 0; i < items_.size() && i < before.size(); ++i) {
            items_[i]->State = before[i].state;
            items_[i]->BlobState = before[i].blobState;
            items_[i]->forceStore_ = before[i].force;
            items_[i]->verifyAtSave_ = before[i].verify;
        }
    };
    bool committed = false;
    if (transaction) {
        try {
            if (databaseFailed) {
                transaction->Rollback();
                restoreItems();
            } else {
                transaction->Commit();
                committed = true;
                storedStamps_ = std::move(writtenStamps);
            }
        } catch (const std::exception& e) {
            GetLog().ErrorWithException("Saving failed: ", e);
            result = false;
            restoreItems();
        }
    }
    // The copies the early data files are made from go only once those are written.
    if (EarlyDataFiles) EarlyDataFiles->Finish(committed && result);
    DeleteTempFiles();
    return result;
}

void TQrnFiles::DeleteTempFiles() {
    tempFileSetSize_ = static_cast<std::size_t>(-1);  // the list changes below
    DeleteListedFiles(TempFiles);
    // The copies live in this save's private folder, which goes with whatever is left in it; a
    // listed path that still exists afterwards stays for the next save.
    if (tempFolder_) {
        tempFolder_.reset();
        DeleteListedFiles(TempFiles);
    }
}

std::string TQrnFiles::TempCopyFolder() {
    if (!tempFolder_) tempFolder_ = std::make_unique<TPrivateTempFolder>("qrnsave");
    return tempFolder_->Path();
}

void TQrnFiles::MarkAllDeleted() {
    for (int i = Count() - 1; i >= 0; --i) items_[static_cast<std::size_t>(i)]->MarkDeleted();
    RemoveDeletedItems();
}

void TQrnFiles::RemoveDeletedItems() {
    // One pass, then the index afresh: deleting one by one would move the list once per item.
    const auto dropped = [](const std::unique_ptr<TQrnFile>& item) { return item->State == TQrnState::Dropped; };
    if (std::none_of(items_.begin(), items_.end(), dropped)) return;
    IndexPending();
    items_.erase(std::remove_if(items_.begin(), items_.end(), dropped), items_.end());
    nameIndex_.clear();
    for (const auto& item : items_) pendingIndex_.push_back(item.get());
}

void TQrnFiles::MarkTypeForRefresh(const std::string& extension) {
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
        for (auto& item : items_) item->IsStart = item.get() == candidate && item->IsLive();
        if (candidate->IsStart) return true;
    }
    const bool viewer = HasPowerPointViewer();
    for (auto& item : items_) {
        if (!item->IsLive()) continue;
        const std::string ext = QrnLowerCase(ExtOf(item->Filename));
        if (ext == "swf" || ext == "flv" || ext == "pdf" || ext == "exe" || ext == "xlsx" ||
            (!viewer && (ext == "ppt" || ext == "pptx"))) {
            item->IsStart = true;
            return true;
        }
    }
    return false;
}

void TQrnFiles::SetStartFileByName(const std::string& name) {
    for (auto& item : items_) {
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
        if (live) return false;
        live = item.get();
    }
    return live && QrnUpperCase(ExtOf(live->Filename)) == "PDF";
}

// ---------------------------------------------------------------------------------------------
// Display and log

void TQrnFiles::UpdateListView(IListItems& listItems) {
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
            continue;
        }
        TQrnFile* item = static_cast<TQrnFile*>(const_cast<void*>(data));
        if (item->IsLive()) item->ShowInListItem(entry);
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

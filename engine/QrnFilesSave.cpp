// One save of the file list into tblData (TQrnFilesSave, a friend of the list and its items):
// plan, row steps, the items stored in list order with the PDF documents secured ahead, the
// stamps of what each row was made from, one commit.

#include "engine/QrnFilesSave.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/ProjectStore.h"
#include "engine/QrnPdfSecuring.h"
#include "engine/QrnSavePlan.h"
#include "engine/ResultCodes.h"
#include "engine/WorkProgress.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"
#include "platform/DbEngine.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Thrown when the publisher cancelled a save (between files, or between the blocks of one): it is
// undone like a failure of the database, without being one.
using TSaveCancelled = TWorkCancelled;

std::string LowerExtOf(const std::string& name) { return QrnLowerCase(ExtractFileExtNoDot(name)); }

// Why storing failed, for the log: the failure's own text, and for a failure of the database
// engine (disk full, no permission, read-only medium) the file it was writing.
std::string StoreFailureCause(const std::exception& e, const TProjectStore& store) {
    std::string cause = e.what();
    if (const auto* db = dynamic_cast<const EDBEngineError*>(&e); db && DbErrorCode(*db) != 0) {
        if (store.IsOpen()) cause += ": " + Quoted(store.Path().string());
    }
    return cause;
}

const TQrnStoreStamp* StampOf(const TQrnStoreStamps& stamps, const std::string& id) {
    const auto found = stamps.find(id);
    return found == stamps.end() ? nullptr : &found->second;
}

// read(0) to read(count - 1), the digests of as many files, on a few threads when there are
// several; each call is made once, on one of the threads.
void ReadDigests(std::size_t count, const std::function<void(std::size_t)>& read) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) read(i);
    };
    std::vector<std::thread> helpers;
    try {
        for (unsigned i = 1; i < TQrnPdfSecuring::ThreadsFor(count); ++i) helpers.emplace_back(work);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("No thread for reading digests ahead: ", e);
    }
    work();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace

TQrnStoreSettings StoreSettingsFrom(const TQrnConfig& config) {
    TQrnStoreSettings settings;
    settings.PDFOwnerPassword = config.PDFOwnerPassword;
    settings.PDFUserPassword = config.PDFUserPassword;
    settings.PDFAllowPrinting = config.PDFAllowPrinting;
    settings.PDFSelect = config.PDFSelect;
    settings.PDFAllowFormFilling = config.PDFAllowFormFilling;
    settings.ExcelAllowCopyCut = config.ExcelAllowCopyCut;
    settings.ExcelAllowPrinting = config.ExcelAllowPrinting;
    settings.ExcelAllowSave = config.ExcelAllowSave;
    settings.PPTAllowCopyCut = config.PPTAllowCopyCut;
    settings.PPTAllowPrinting = config.PPTAllowPrinting;
    settings.PPTAllowSave = config.PPTAllowSave;
    settings.EncryptPdf = config.UseMoskPDFViewer && !config.DoNotEncryptPDFs;
    return settings;
}

class TQrnFilesSave {
public:
    TQrnFilesSave(TQrnFiles& files, TProjectStore& store, const TQrnSaveInputs& inputs)
        : files_(files), items_(files.items_), store_(store), inputs_(inputs) {}

    TQrnSaveResult Run();

    // Stores the item as a new row (its state asks for one), its bytes made by the transform for
    // its kind; a PDF document may have been secured ahead by securing. True when the row was
    // inserted, with the stamp of what it was made from when that is known; false (State 4,
    // logged) when storing failed. progress (may be empty) counts the bytes and may cancel.
    static bool StoreRow(TQrnFile& item, TProjectStore& store, const TQrnStoreTransforms& transforms,
                         TQrnPdfSecuring* securing, TWorkProgress* progress, std::optional<TQrnStoreStamp>& newStamp,
                         std::string* storedFrom = nullptr);

private:
    // Inserts the row from source; with a stamp, fills in the digest of the item's own file.
    static void InsertRow(const TQrnFile& item, TProjectStore& store, const std::string& source,
                          TWorkProgress* progress, TQrnStoreStamp* stamp);
    // The items' states before the save: when the one commit at the end fails, nothing of the
    // save is in the file, and the items go back to what they were, so the next save does it
    // all again.
    struct TBefore {
        TQrnState state;
        TQrnBlobState blobState;
        bool force;
        bool verify;
    };
    void RememberItems();
    void RestoreItems();
    // The plan's inputs: the items as the planner sees them (states, settings keys, and what it
    // needs to know of the source files, the digests read on a few threads), and the stored rows.
    std::vector<TQrnPlanItem> PlanItems(const TQrnStoreStamps& stamps, const TQrnStoreTransforms& transforms) const;
    std::vector<TQrnPlanRow> PlanRows() const;
    // Carries out the plan's rows (deletes, log lines) and sets the items' states.
    void ApplyRowSteps(const TQrnSavePlan& plan, TQrnStoreStamps& stamps);
    // Each stored item with the rows it replaces in a savepoint of its own, keeping the stamps in
    // step; false when an item could not be stored (the items after it are not tried).
    bool StoreItems(const TQrnSavePlan& plan, const TQrnStoreTransforms& transforms, TQrnStoreStamps& stamps);
    bool StoreItem(TQrnFile& item, const TQrnItemStep& step, const TQrnStoreTransforms& transforms,
                   TQrnPdfSecuring* securing, TQrnStoreStamps& stamps);
    // The PDF documents to be secured start on threads of their own and are secured while the
    // files before them are stored.
    std::unique_ptr<TQrnPdfSecuring> SecureAhead(const TQrnSavePlan& plan, const TQrnStoreTransforms& transforms);
    // Only rows that exist keep a stamp.
    void WriteStamps(TQrnStoreStamps& stamps);
    // One commit for the whole save, or its rollback when the database failed.
    bool Finish(bool databaseFailed);

    TQrnFiles& files_;
    std::vector<std::unique_ptr<TQrnFile>>& items_;
    TProjectStore& store_;
    const TQrnSaveInputs& inputs_;
    TQrnSaveResult result_;
    std::vector<TBefore> before_;
    std::unique_ptr<TDbSavepoint> transaction_;
    TQrnStoreStamps writtenStamps_;
    bool earlyStarted_ = false;
};

TQrnSaveResult SaveFilesIntoTable(TQrnFiles& files, TProjectStore& store, const TQrnSaveInputs& inputs) {
    return TQrnFilesSave(files, store, inputs).Run();
}

bool StoreFileIntoTable(TQrnFile& item, TProjectStore& store, const TQrnStoreSettings& settings) {
    if (item.State == TQrnState::ToDelete) {
        GetLog().Warn("File has to be deleted but was not found in table. File is now removed.");
        item.State = TQrnState::Dropped;
    }
    if (!QrnWantsStoring(item.State, item.BlobState)) return true;
    const TQrnStoreTransforms transforms(settings);
    std::optional<TQrnStoreStamp> stamp;
    return TQrnFilesSave::StoreRow(item, store, transforms, nullptr, nullptr, stamp);
}

TQrnSaveResult TQrnFilesSave::Run() {
    if (!files_.Loaded) {
        GetLog().Error("The list of stored files was not read from the project; nothing is stored.");
        return result_;
    }
    RememberItems();
    bool databaseFailed = false;
    try {
        // Read now: the settings may have changed since the last save.
        TWorkProgress* progress = inputs_.Progress;
        const TQrnStoreTransforms transforms(inputs_.Settings, [progress] { return progress && progress->Cancelled(); });
        transaction_ = std::make_unique<TDbSavepoint>(store_.Database());
        TQrnStoreStamps stamps = ReadStoreStamps(store_);
        const TQrnSavePlan plan = PlanSave(PlanItems(stamps, transforms), PlanRows(), stamps);
        ApplyRowSteps(plan, stamps);
        result_.Saved = StoreItems(plan, transforms, stamps);
        WriteStamps(stamps);
    } catch (const TSaveCancelled&) {
        result_.Cancelled = true;
    } catch (const EPdfCancelled&) {  // while a PDF document was being secured
        result_.Cancelled = true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Saving failed: ", e);
        result_.Saved = false;
        databaseFailed = true;
    }
    if (result_.Cancelled) {
        GetLog().Info("Saving the files cancelled; the project file stays as it was.");
        result_.Saved = false;
        databaseFailed = true;
    }
    const bool committed = Finish(databaseFailed);
    // The copies the early data files are made from go only once those are written.
    if (inputs_.EarlyDataFiles) inputs_.EarlyDataFiles->Finish(committed && result_.Saved);
    files_.DeleteTempFiles();
    return result_;
}

void TQrnFilesSave::RememberItems() {
    before_.reserve(items_.size());
    for (auto& item : items_) {
        item->Found = false;
        before_.push_back({item->State, item->BlobState, item->forceStore_, item->verifyAtSave_});
        // A file a folder read found with its size and time unchanged is compared with its row
        // now, as a refresh is: a change that kept both is stored, an unchanged file keeps its row.
        if (item->verifyAtSave_ && item->State == TQrnState::Stored && item->BlobState == TQrnBlobState::Current)
            item->BlobState = TQrnBlobState::Refresh;
        item->verifyAtSave_ = false;
    }
}

void TQrnFilesSave::RestoreItems() {
    for (std::size_t i = 0; i < items_.size() && i < before_.size(); ++i) {
        items_[i]->State = before_[i].state;
        items_[i]->BlobState = before_[i].blobState;
        items_[i]->forceStore_ = before_[i].force;
        items_[i]->verifyAtSave_ = before_[i].verify;
    }
}

// A file that could not be stored leaves the rows stored before it committed (its own row as it
// was); a failure of the database itself leaves the file as it was before the save, and the
// items with it.
bool TQrnFilesSave::Finish(bool databaseFailed) {
    if (!transaction_) return false;
    try {
        if (databaseFailed) {
            transaction_->Rollback();
            RestoreItems();
            return false;
        }
        transaction_->Commit();
        // The items keep what they need of them; the stamps themselves go now.
        files_.SetStoredStamps(writtenStamps_);
        TQrnStoreStamps().swap(writtenStamps_);
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Saving failed: ", e);
        result_.Saved = false;
        RestoreItems();
        return false;
    }
}

std::vector<TQrnPlanItem> TQrnFilesSave::PlanItems(const TQrnStoreStamps& stamps,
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
        const std::string ext = LowerExtOf(item.FullPath);
        p.SettingsShaped = TQrnStoreTransforms::Shapes(ext);
        p.SettingsKey = transforms.SettingsKey(ext);
        const TQrnStoreStamp* stamp = StampOf(stamps, item.Filename);
        if (!QrnSourceWanted(p, stamp)) continue;
        p.Exists = FileExists(item.FullPath);
        TQrnStoreStamp now;
        if (QrnSourceStamp(item.FullPath, now)) p.Source = now;
        if (QrnDigestWanted(p, stamp)) wantDigest.push_back(i);
    }
    // Each digest goes straight into its item's plan: no list of the paths or the digests beside it.
    ReadDigests(wantDigest.size(), [&](std::size_t k) {
        planned[wantDigest[k]].Source->digest = QrnFileDigest(items_[wantDigest[k]]->FullPath);
    });
    return planned;
}

std::vector<TQrnPlanRow> TQrnFilesSave::PlanRows() const {
    std::unordered_map<const TQrnFile*, int> positions;
    positions.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) positions.emplace(items_[i].get(), static_cast<int>(i));
    std::vector<TQrnPlanRow> rows;
    rows.reserve(items_.size());
    for (std::string& id : store_.Files().Ids()) {
        const TQrnFile* item = files_.FindByFilename(id);
        rows.push_back({std::move(id), item ? positions.at(item) : -1});
    }
    return rows;
}

void TQrnFilesSave::ApplyRowSteps(const TQrnSavePlan& plan, TQrnStoreStamps& stamps) {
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
            store_.Files().Delete(row.Id);
            stamps.erase(row.Id);
            ++result_.DeleteCount;
        }
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const TQrnItemStep& step = plan.Items[i];
        items_[i]->State = step.State;
        items_[i]->BlobState = step.BlobState;
        items_[i]->Found = step.Found;
    }
}

std::unique_ptr<TQrnPdfSecuring> TQrnFilesSave::SecureAhead(const TQrnSavePlan& plan,
                                                            const TQrnStoreTransforms& transforms) {
    const TQrnPdfSecurityTransform* security = transforms.PdfSecurity();
    if (!security) return nullptr;
    std::vector<TQrnFile*> documents;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (plan.Items[i].Store && LowerExtOf(items_[i]->FullPath) == "pdf") documents.push_back(items_[i].get());
    if (documents.size() <= 1 || TQrnPdfSecuring::ThreadsFor(documents.size()) <= 1) return nullptr;
    std::vector<TQrnPdfSecuring::TDocument> jobs;
    jobs.reserve(documents.size());
    for (TQrnFile* item : documents) jobs.push_back({item, item->FullPath, item->MakeTempCopyName()});
    return std::make_unique<TQrnPdfSecuring>(
        *security, jobs,
        TQrnPdfSecuring::kMemoryBudget - (inputs_.EarlyDataFiles ? TQrnPdfSecuring::kEarlyDataFilesMemory : 0));
}

bool TQrnFilesSave::StoreItems(const TQrnSavePlan& plan, const TQrnStoreTransforms& transforms,
                               TQrnStoreStamps& stamps) {
    const std::unique_ptr<TQrnPdfSecuring> securing = SecureAhead(plan, transforms);
    TWorkProgress* progress = inputs_.Progress;
    if (progress) {
        int toStore = 0;
        for (const TQrnItemStep& step : plan.Items) toStore += step.Store ? 1 : 0;
        progress->Begin(TWorkStep::StoringFiles, toStore);
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        TQrnFile& item = *items_[i];
        const TQrnItemStep& step = plan.Items[i];
        if (progress && step.Store) {
            // Between files: the whole save is undone, as if it never ran.
            if (progress->Cancelled()) throw TSaveCancelled();
            progress->Next(item.Filename);
        }
        if (step.DroppedWithoutRow) {
            GetLog().Warn("File has to be deleted but was not found in table. File is now removed.");
            item.State = TQrnState::Dropped;
        }
        if (step.Replace.empty() && !step.Store) continue;
        if (!StoreItem(item, step, transforms, securing.get(), stamps)) return false;
    }
    return true;
}

// Its old rows are deleted and the new one inserted together in a savepoint, or neither.
bool TQrnFilesSave::StoreItem(TQrnFile& item, const TQrnItemStep& step, const TQrnStoreTransforms& transforms,
                              TQrnPdfSecuring* securing, TQrnStoreStamps& stamps) {
    TDbSavepoint savepoint(store_.Database());
    const TQrnBlobState blobBefore = item.BlobState;
    for (const std::string& id : step.Replace) {
        GetLog().Debug("Deleting file " + Quoted(id) + "...");
        store_.Files().Delete(id);
    }
    if (!step.Replace.empty()) item.State = TQrnState::Dropped;
    std::optional<TQrnStoreStamp> stamp;
    std::string storedFrom;
    IQrnStoredFileSink* early = inputs_.EarlyDataFiles;
    if (step.Store && early && !earlyStarted_) {
        earlyStarted_ = true;
        early->Start(store_);
    }
    if (step.Store &&
        !StoreRow(item, store_, transforms, securing, inputs_.Progress, stamp, &storedFrom)) {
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
    result_.DeleteCount += static_cast<int>(step.Replace.size());
    for (const std::string& id : step.Replace) stamps.erase(id);
    if (!step.Store) return true;
    if (stamp)
        stamps[item.Filename] = *stamp;
    else
        stamps.erase(item.Filename);
    // Its per-file data file from the same bytes: a private copy as it is, the file itself only
    // with the digest its row was stored with.
    if (early && !storedFrom.empty() && (storedFrom != item.FullPath || (stamp && !stamp->digest.empty())))
        early->Add(item.Filename, storedFrom, storedFrom == item.FullPath ? stamp->digest.str() : std::string());
    return true;
}

void TQrnFilesSave::WriteStamps(TQrnStoreStamps& stamps) {
    // The stamps of rows that are gone are taken out in place: no second copy of every stamp.
    TStrings ids = store_.Files().Ids();
    std::sort(ids.begin(), ids.end());
    for (auto stamp = stamps.begin(); stamp != stamps.end();)
        stamp = std::binary_search(ids.begin(), ids.end(), stamp->first) ? std::next(stamp) : stamps.erase(stamp);
    TStrings().swap(ids);
    store_.Settings().WriteBlob(kStoredFileStampsRow, StoreStampsSource(stamps));
    writtenStamps_ = std::move(stamps);
}

bool TQrnFilesSave::StoreRow(TQrnFile& item, TProjectStore& store, const TQrnStoreTransforms& transforms,
                             TQrnPdfSecuring* securing, TWorkProgress* progress,
                             std::optional<TQrnStoreStamp>& newStamp, std::string* storedFrom) {
    TLog& log = GetLog();
    newStamp.reset();
    try {
        log.Debug("Adding file " + Quoted(item.Filename));
        std::string source = item.FullPath;
        const std::string ext = LowerExtOf(item.FullPath);
        const IQrnStoreTransform* transform = transforms.For(ext);
        // Taken before the file is read: a change while it is stored shows at the next refresh.
        TQrnStoreStamp stamp;
        bool stamped = false;
        // A PDF document secured ahead of its turn had its stamp taken there, around the securing.
        TQrnSecuredPdf secured;
        const bool early =
            transform && transform == transforms.PdfSecurity() && securing && securing->Take(&item, secured);
        if (early) {
            stamped = secured.Stamped;
            if (stamped) stamp = secured.Stamp;
        } else {
            stamped = QrnSourceStamp(item.FullPath, stamp);
        }
        if (stamped) stamp.settings = transforms.SettingsKey(ext);
        if (early) {
            log.Debug("Encrypted " + Quoted(item.FullPath) + " into " + Quoted(secured.Copy) + ".");
            TQrnPdfSecurityTransform::ThrowIfFailed(secured.Code);
            log.Debug("PDF Encryption succeeded.");
            source = secured.Copy;
        } else if (transform) {
            source = item.MakeTempCopyName();
            transform->Apply(item.FullPath, source);
        }
        InsertRow(item, store, source, progress, stamped ? &stamp : nullptr);
        if (stamped && !stamp.digest.empty()) newStamp = stamp;
        if (storedFrom) *storedFrom = source;
        item.State = TQrnState::Stored;
        item.BlobState = TQrnBlobState::Current;
        item.forceStore_ = false;
        return true;
    } catch (const std::exception& e) {
        item.State = TQrnState::Failed;
        const std::string cause = StoreFailureCause(e, store);
        log.Error("Adding Attachment " + Quoted(item.Filename) + " to table failed:  Error: " + cause);
        RecordFailureCause(cause);
        return false;
    }
}

void TQrnFilesSave::InsertRow(const TQrnFile& item, TProjectStore& store, const std::string& source,
                              TWorkProgress* progress, TQrnStoreStamp* stamp) {
    // Streamed in pieces; the row appears only when complete. A file stored as it is gets its
    // digest on the way; a changed copy's source is read once more for it.
    TDbSource bytes = DbSourceFromFile(source);
    auto sha = std::make_shared<TQrnSha256>();
    if (stamp && source == item.FullPath) {
        bytes.read = [read = bytes.read, sha](char* buffer, std::size_t want) {
            const std::size_t got = read(buffer, want);
            sha->Add(buffer, got);
            return got;
        };
    }
    // A cancel is looked at between the blocks of the file, and its bytes are counted.
    if (progress) {
        progress->Bytes(0, bytes.size);
        bytes.read = [read = bytes.read, progress](char* buffer, std::size_t want) {
            progress->ThrowIfCancelled();
            const std::size_t got = read(buffer, want);
            progress->AddBytes(static_cast<std::int64_t>(got));
            return got;
        };
    }
    store.Files().Insert(item.Filename, bytes);
    if (!stamp) return;
    if (source == item.FullPath)
        stamp->digest = sha->HexDigest();
    else if (stamp->digest.empty())
        stamp->digest = QrnFileDigest(item.FullPath);
}

// Storing one file of the list as a row of tblData (TQrnFile::AddToTable), its bytes made by the
// store transform for its kind (PDF security, Office ribbon) on a temporary copy: nothing in the
// base folder is ever changed.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/DbEngine.h"
#include "engine/ProjectStore.h"
#include "engine/QrnPdfSecuring.h"
#include "engine/QrnSavePlan.h"
#include "engine/ResultCodes.h"
#include "engine/WorkProgress.h"
#include "shared/core/ZyDateTime.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The time part of a copy name: month (no leading zero), hour, year, day, month, minutes and
// seconds (no leading zero): 5 March 2024 14:07:09 gives "31420240503079".
std::string CopyTimeText(TDateTime now) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(now, year, month, day, hour, minute, second, msec);
    return std::to_string(month) + TwoDigits(hour) + std::to_string(year) + TwoDigits(day) + TwoDigits(month) +
           TwoDigits(minute) + std::to_string(second);
}

// Why storing failed, for the log: the failure's own text, and for a failure of the database
// engine (disk full, no permission, read-only medium) the file it was writing.
std::string StoreFailureCause(const std::exception& e, const TProjectStore& store) {
    std::string cause = e.what();
    if (const auto* db = dynamic_cast<const EDBEngineError*>(&e); db && DbErrorCode(*db) != 0) {
        if (store.IsOpen()) cause += ": " + Quoted(store.Path().string());
    }
    return cause;
}

}  // namespace

void TQrnFiles::CopySettings(const TQrnConfig& config) {
    Permissions.PDFOwnerPassword = config.PDFOwnerPassword;
    Permissions.PDFUserPassword = config.PDFUserPassword;
    Permissions.PDFAllowPrinting = config.PDFAllowPrinting;
    Permissions.PDFSelect = config.PDFSelect;
    Permissions.PDFAllowFormFilling = config.PDFAllowFormFilling;
    Permissions.ExcelAllowCopyCut = config.ExcelAllowCopyCut;
    Permissions.ExcelAllowPrinting = config.ExcelAllowPrinting;
    Permissions.ExcelAllowSave = config.ExcelAllowSave;
    Permissions.PPTAllowCopyCut = config.PPTAllowCopyCut;
    Permissions.PPTAllowPrinting = config.PPTAllowPrinting;
    Permissions.PPTAllowSave = config.PPTAllowSave;
}

TQrnStoreSettings TQrnFiles::StoreSettings(bool encryptPdf) const {
    return TQrnStoreSettings{Permissions, SourcePassword, encryptPdf};
}

bool TQrnFiles::IsListedTempFile(const std::string& path) {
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
        std::string path = (folder / (CopyTimeText(Now()) + std::to_string(CopyNumber) + name)).native();
        ++CopyNumber;
        if (files.IsListedTempFile(path) || FileExists(path)) continue;
        files.TempFiles.push_back(path);
        files.tempFileSet_.insert(path);
        files.tempFileSetSize_ = files.TempFiles.size();
        return path;
    }
}

bool TQrnFile::AddToTable(TProjectStore& store, bool encryptPdf) {
    if (State == TQrnState::ToDelete) {
        GetLog().Warn("File has to be deleted but was not found in table. File is now removed.");
        State = TQrnState::Dropped;
    }
    if (!QrnWantsStoring(State, BlobState)) return true;
    const TQrnStoreTransforms transforms(Collection().StoreSettings(encryptPdf));
    std::optional<TQrnStoreStamp> stamp;
    return StoreRow(store, transforms, nullptr, stamp);
}

bool TQrnFile::StoreRow(TProjectStore& store, const TQrnStoreTransforms& transforms, TQrnPdfSecuring* securing,
                        std::optional<TQrnStoreStamp>& newStamp, std::string* storedFrom) {
    TLog& log = GetLog();
    newStamp.reset();
    try {
        log.Debug("Adding file " + Quoted(Filename));
        std::string source = FullPath;
        const std::string ext = QrnLowerCase(ExtractFileExtNoDot(FullPath));
        const IQrnStoreTransform* transform = transforms.For(ext);
        // Taken before the file is read: a change while it is stored shows at the next refresh.
        TQrnStoreStamp stamp;
        bool stamped = false;
        // A PDF document secured ahead of its turn had its stamp taken there, around the securing.
        TQrnSecuredPdf secured;
        const bool early = transform && transform == transforms.PdfSecurity() && securing && securing->Take(this, secured);
        if (early) {
            stamped = secured.Stamped;
            if (stamped) stamp = secured.Stamp;
        } else {
            stamped = QrnSourceStamp(FullPath, stamp);
        }
        if (stamped) stamp.settings = transforms.SettingsKey(ext);
        if (early) {
            log.Debug("Encrypted " + Quoted(FullPath) + " into " + Quoted(secured.Copy) + ".");
            TQrnPdfSecurityTransform::ThrowIfFailed(secured.Code);
            log.Debug("PDF Encryption succeeded.");
            source = secured.Copy;
        } else if (transform) {
            source = MakeTempCopyName();
            transform->Apply(FullPath, source);
        }
        // Streamed in pieces; the row appears only when complete. A file stored as it is gets
        // its digest on the way; a changed copy's source is read once more for it.
        TDbSource bytes = DbSourceFromFile(source);
        auto sha = std::make_shared<TQrnSha256>();
        if (stamped && source == FullPath) {
            bytes.read = [read = bytes.read, sha](char* buffer, std::size_t want) {
                const std::size_t got = read(buffer, want);
                sha->Add(buffer, got);
                return got;
            };
        }
        // A cancel is looked at between the blocks of the file, and its bytes are counted.
        if (TWorkProgress* progress = Collection().Progress) {
            progress->Bytes(0, bytes.size);
            bytes.read = [read = bytes.read, progress](char* buffer, std::size_t want) {
                progress->ThrowIfCancelled();
                const std::size_t got = read(buffer, want);
                progress->AddBytes(static_cast<std::int64_t>(got));
                return got;
            };
        }
        store.Files().Insert(Filename, bytes);
        if (stamped) {
            if (source == FullPath)
                stamp.digest = sha->HexDigest();
            else if (stamp.digest.empty())
                stamp.digest = QrnFileDigest(FullPath);
            if (!stamp.digest.empty()) newStamp = stamp;
        }
        if (storedFrom) *storedFrom = source;
        State = TQrnState::Stored;
        BlobState = TQrnBlobState::Current;
        forceStore_ = false;
        return true;
    } catch (const std::exception& e) {
        State = TQrnState::Failed;
        const std::string cause = StoreFailureCause(e, store);
        log.Error("Adding Attachment " + Quoted(Filename) + " to table failed:  Error: " + cause);
        RecordFailureCause(cause);
        return false;
    }
}

// Storing one file of the list as a row of tblData (TQrnFile::AddToTable), with the PDF security
// and the Office ribbon applied on temporary copies: nothing in the base folder is ever changed.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <map>
#include <system_error>
#include <vector>
#include <atomic>
#include <chrono>
#include <thread>

#include <openssl/evp.h>

#include "DbEngine.h"
#include "OpenSslError.h"
#include "PDFMaker.h"
#include "QrnPdfSecuring.h"
#include "ResultCodes.h"
#include "UnitOfficeHelper.h"
#include "ZyDateTime.h"
#include "ZyLog.h"
#include "ZyfilePath.h"
#include "ZyfileShell.h"
#include "ZyfileText.h"
#include "clQrnConfig.h"
#include "clQrnfile.h"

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

const char* BoolText(bool value) { return value ? "true" : "false"; }

// Why storing failed, for the log: the failure's own text, and for a failure of the database
// engine (disk full, no permission, read-only medium) the file it was writing.
std::string StoreFailureCause(const std::exception& e, const TDbTable& table) {
    std::string cause = e.what();
    if (const auto* db = dynamic_cast<const EDBEngineError*>(&e); db && DbErrorCode(*db) != 0) {
        try {
            cause += ": " + Quoted(table.Database().Path());
        } catch (const std::exception&) {
        }
    }
    return cause;
}

// SHA-256 fed in pieces.
class TSha256 {
public:
    TSha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error(OpenSslFailure("SHA-256 is not available"));
    }
    void Add(const char* data, std::size_t size) {
        if (size > 0 && EVP_DigestUpdate(ctx_.get(), data, size) != 1) throw std::runtime_error(OpenSslFailure("SHA-256 failed"));
    }
    std::string HexDigest() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1) throw std::runtime_error(OpenSslFailure("SHA-256 failed"));
        static const char* const hex = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            text += hex[digest[i] >> 4];
            text += hex[digest[i] & 15];
        }
        return text;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

std::string TextDigest(const std::string& text) {
    TSha256 sha;
    sha.Add(text.data(), text.size());
    return sha.HexDigest();
}

}  // namespace

bool SourceStamp(const std::string& path, TQrnStoreStamp& stamp) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return false;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return false;
    stamp.size = static_cast<std::int64_t>(size);
    stamp.mtime = static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
    return true;
}

const char* const kStoredFileStampsRow = "StoredFileStamps";

std::string QrnFileDigest(const std::string& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::string();
        TSha256 sha;
        std::vector<char> buffer(1 << 20);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::streamsize got = in.gcount();
            if (got > 0) sha.Add(buffer.data(), static_cast<std::size_t>(got));
        }
        if (in.bad()) return std::string();
        return sha.HexDigest();
    } catch (const std::exception&) {
        return std::string();
    }
}

std::string FormatStoreStamps(const TQrnStoreStamps& stamps) {
    // Sorted, so that the same stamps always give the same row.
    std::map<std::string, const TQrnStoreStamp*> sorted;
    for (const auto& [name, stamp] : stamps)
        if (name.find_first_of("\r\n\t") == std::string::npos) sorted.emplace(name, &stamp);
    std::string text = "stamps 1\n";
    for (const auto& [name, stamp] : sorted)
        text += std::to_string(stamp->size) + "\t" + std::to_string(stamp->mtime) + "\t" + stamp->digest + "\t" +
                stamp->settings + "\t" + name + "\n";
    return text;
}

TQrnStoreStamps ParseStoreStamps(const std::string& text) {
    TQrnStoreStamps stamps;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "stamps 1") return stamps;
    while (std::getline(in, line)) {
        std::string fields[5];
        std::size_t from = 0;
        int count = 0;
        for (; count < 4; ++count) {
            const std::size_t tab = line.find('\t', from);
            if (tab == std::string::npos) break;
            fields[count] = line.substr(from, tab - from);
            from = tab + 1;
        }
        if (count != 4 || from >= line.size()) continue;
        fields[4] = line.substr(from);
        try {
            TQrnStoreStamp stamp;
            std::size_t used = 0;
            stamp.size = std::stoll(fields[0], &used);
            if (used != fields[0].size()) continue;
            stamp.mtime = std::stoll(fields[1], &used);
            if (used != fields[1].size()) continue;
            stamp.digest = fields[2];
            stamp.settings = fields[3];
            stamps[fields[4]] = stamp;
        } catch (const std::exception&) {
            // not a line of ours
        }
    }
    return stamps;
}

std::string TQrnFiles::SettingsKeyFor(const std::string& ext, bool encryptPdf) {
    const std::string cacheKey = ext + (encryptPdf ? "|secured" : "|plain");
    const auto cached = settingsKeys_.find(cacheKey);
    if (cached != settingsKeys_.end()) return cached->second;
    // Everything AddToTable reads besides the file itself, with a version for the way it is used.
    std::string text = "1\n";
    const auto flags = [](bool a, bool b, bool c) {
        return std::string(BoolText(a)) + "," + BoolText(b) + "," + BoolText(c) + "\n";
    };
    if (ext == "pdf" && encryptPdf) {
        text += "pdf secured\n" + std::to_string(SourcePassword.size()) + ":" + SourcePassword + "\n" +
                std::to_string(PDFOwnerPassword.size()) + ":" + PDFOwnerPassword + "\n" +
                std::to_string(PDFUserPassword.size()) + ":" + PDFUserPassword + "\n" +
                flags(PDFAllowPrinting, PDFSelect, PDFAllowFormFilling);
    } else if (ext == "pdf") {
        text += "pdf plain\n";
    } else if (ext == "pptx") {
        text += "pptx\n" + flags(PPTAllowCopyCut, PPTAllowPrinting, PPTAllowSave) +
                GetTextFromResource(kRibbonPowerPoint2007, kRibbonResourceType) + "\n" +
                GetTextFromResource(kRibbonPowerPoint2010, kRibbonResourceType);
    } else if (ext == "xlsx") {
        text += "xlsx\n" + flags(ExcelAllowCopyCut, ExcelAllowPrinting, ExcelAllowSave) +
                GetTextFromResource(kRibbonExcel2007, kRibbonResourceType) + "\n" +
                GetTextFromResource(kRibbonExcel2010, kRibbonResourceType);
    } else {
        text += "as is\n";
    }
    const std::string key = TextDigest(text);
    settingsKeys_.emplace(cacheKey, key);
    return key;
}

bool TQrnFiles::UnchangedSinceStored(const TQrnFile& item, const TQrnStoreStamp& stamp, bool encryptPdf) {
    const std::string ext = QrnLowerCase(ExtractFileExtNoDot(item.FullPath));
    if (stamp.settings != SettingsKeyFor(ext, encryptPdf)) return false;
    TQrnStoreStamp now;
    if (!SourceStamp(item.FullPath, now) || now.size != stamp.size || now.mtime != stamp.mtime) return false;
    const auto ahead = digestsAhead_.find(&item);
    const std::string digest = ahead != digestsAhead_.end() ? ahead->second : QrnFileDigest(item.FullPath);
    return !digest.empty() && digest == stamp.digest;
}

void TQrnFiles::DigestRefreshCandidates(const TQrnStoreStamps& stamps, bool encryptPdf) {
    digestsAhead_.clear();
    std::vector<const TQrnFile*> candidates;
    for (const auto& item : items_) {
        if (item->State != kQrnStateStored || item->forceStore_ || item->BlobState != kQrnBlobRefresh) continue;
        const auto stamp = stamps.find(item->Filename);
        if (stamp == stamps.end()) continue;
        const std::string ext = QrnLowerCase(ExtractFileExtNoDot(item->FullPath));
        if (stamp->second.settings != SettingsKeyFor(ext, encryptPdf)) continue;
        TQrnStoreStamp now;
        if (!SourceStamp(item->FullPath, now) || now.size != stamp->second.size || now.mtime != stamp->second.mtime)
            continue;
        candidates.push_back(item.get());
    }
    const unsigned threads = TQrnPdfSecuring::ThreadsFor(candidates.size());
    if (threads < 2) return;  // read one by one when asked
    std::vector<std::string> digests(candidates.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < candidates.size(); i = next++) digests[i] = QrnFileDigest(candidates[i]->FullPath);
    };
    std::vector<std::thread> helpers;
    try {
        for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("No thread for reading digests ahead: ", e);
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (!digests[i].empty()) digestsAhead_.emplace(candidates[i], std::move(digests[i]));
}

bool TQrnFiles::StoredWithOtherSettings(const TQrnFile& item, const TQrnStoreStamp* stamp, bool encryptPdf) {
    const std::string ext = QrnLowerCase(ExtractFileExtNoDot(item.FullPath));
    if (ext != "pdf" && ext != "pptx" && ext != "xlsx") return false;
    return stamp == nullptr || stamp->settings != SettingsKeyFor(ext, encryptPdf);
}

void TQrnFiles::CopySettings(const TQrnConfig& config) {
    PDFOwnerPassword = config.PDFOwnerPassword;
    PDFUserPassword = config.PDFUserPassword;
    PDFAllowPrinting = config.PDFAllowPrinting;
    PDFSelect = config.PDFSelect;
    PDFAllowFormFilling = config.PDFAllowFormFilling;
    ExcelAllowCopyCut = config.ExcelAllowCopyCut;
    ExcelAllowPrinting = config.ExcelAllowPrinting;
    ExcelAllowSave = config.ExcelAllowSave;
    PPTAllowCopyCut = config.PPTAllowCopyCut;
    PPTAllowPrinting = config.PPTAllowPrinting;
    PPTAllowSave = config.PPTAllowSave;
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
    const std::string folder = files.TempCopyFolder();
    const std::string name = ExtractFileName(FullPath);
    // Two files of one name stored in the same second would get the same name; the counter
    // moves on until the name is free, so neither copy fails on the other.
    for (;;) {
        std::string path = folder + CopyTimeText(Now()) + std::to_string(CopyNumber) + name;
        ++CopyNumber;
        if (files.IsListedTempFile(path) || FileExists(path)) continue;
        files.TempFiles.push_back(path);
        files.tempFileSet_.insert(path);
        files.tempFileSetSize_ = files.TempFiles.size();
        return path;
    }
}

void TQrnFile::StoreOfficeCopy(const std::string& copyName, const char* template2007, const char* template2010,
                               bool allowCopyCut, bool allowPrinting, bool allowSave) {
    std::error_code ec;
    // copy_file without overwrite fails when the name exists already.
    if (!fs::copy_file(FullPath, copyName, fs::copy_options::none, ec) || ec)
        throw std::runtime_error("Failed to create copy of file " + Quoted(FullPath) + " at " + Quoted(copyName) +
                                 ": " + (ec ? ec.message() : std::string("unknown cause")));
    // The copy is ours: writable whatever the source's mode, so it can be changed and deleted.
    fs::permissions(copyName, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);

    std::string ribbon2007 = GetTextFromResource(template2007, kRibbonResourceType);
    std::string ribbon2010 = GetTextFromResource(template2010, kRibbonResourceType);
    for (std::string* text : {&ribbon2007, &ribbon2010}) {
        *text = ReplaceAll(*text, "$ALLOWCOPYCUT", BoolText(allowCopyCut));
        *text = ReplaceAll(*text, "$ALLOWPRINT", BoolText(allowPrinting));
        *text = ReplaceAll(*text, "$ALLOWSAVE", BoolText(allowSave));
    }
    if (!AddCustomUIToOfficeFile(copyName, ribbon2007, ribbon2010))
        throw std::runtime_error("Failed to add customUI file to " + Quoted(copyName));
}

bool TQrnFile::WantsStoring() const {
    const std::int32_t state = State == kQrnStateToDelete ? kQrnStateDropped : State;
    return state == kQrnStateNew || ((state == kQrnStateStored || state == kQrnStateDropped) &&
                                     (BlobState == kQrnBlobRefresh || BlobState == kQrnBlobNew));
}

bool TQrnFile::AddToTable(TDbTable& table, bool encryptPdf) {
    TLog& log = GetLog();
    inserted_ = false;
    if (State == kQrnStateToDelete) {
        log.Warn("File has to be deleted but was not found in table. File is now removed.");
        State = kQrnStateDropped;
    }
    if (!WantsStoring()) return true;

    newStamp_.reset();
    inserted_ = false;
    try {
        log.Debug("Adding file " + Quoted(Filename));
        TQrnFiles& files = Collection();
        std::string source = FullPath;
        const std::string ext = QrnLowerCase(ExtractFileExtNoDot(FullPath));
        // Taken before the file is read: a change while it is stored shows at the next refresh.
        TQrnStoreStamp stamp;
        bool stamped = false;
        // A PDF document secured ahead of its turn had its stamp taken there, around the securing.
        TQrnSecuredPdf secured;
        const bool early = ext == "pdf" && encryptPdf && files.securing_ && files.securing_->Take(this, secured);
        if (early) {
            stamped = secured.Stamped;
            if (stamped) stamp = secured.Stamp;
        } else {
            stamped = SourceStamp(FullPath, stamp);
        }
        if (stamped) stamp.settings = files.SettingsKeyFor(ext, encryptPdf);
        if (early) {
            log.Debug("Encrypted " + Quoted(FullPath) + " into " + Quoted(secured.Copy) + ".");
            if (secured.Code != 0)
                throw std::runtime_error("PDF Encrypting failed with Error " + std::to_string(secured.Code));
            log.Debug("PDF Encryption succeeded.");
            source = secured.Copy;
        } else if (ext == "pdf" && encryptPdf) {
            const std::string copyName = MakeTempCopyName();
            log.Debug("Encrypting " + Quoted(FullPath) + " into " + Quoted(copyName) + "...");
            TPDFMaker maker(FullPath);
            maker.TargetFile = copyName;
            maker.OpenPassword = files.SourcePassword;
            maker.OwnerPassword = files.PDFOwnerPassword;
            maker.UserPassword = files.PDFUserPassword;
            maker.AllowPrinting = files.PDFAllowPrinting;
            maker.AllowCopy = files.PDFSelect;
            maker.AllowFormFilling = files.PDFAllowFormFilling;
            maker.AllowAnnotations = false;
            const int code = maker.EncryptPDF();
            if (code != 0) throw std::runtime_error("PDF Encrypting failed with Error " + std::to_string(code));
            log.Debug("PDF Encryption succeeded.");
            source = copyName;
        } else if (ext == "pptx") {
            log.Debug("Adding customUI.xml/customUI14.xml  to " + Quoted(FullPath));
            const std::string copyName = MakeTempCopyName();
            StoreOfficeCopy(copyName, kRibbonPowerPoint2007, kRibbonPowerPoint2010, files.PPTAllowCopyCut,
                            files.PPTAllowPrinting, files.PPTAllowSave);
            source = copyName;
        } else if (ext == "xlsx") {
            log.Debug("Adding customUI.xml/customUI14.xml  to " + Quoted(FullPath));
            const std::string copyName = MakeTempCopyName();
            StoreOfficeCopy(copyName, kRibbonExcel2007, kRibbonExcel2010, files.ExcelAllowCopyCut,
                            files.ExcelAllowPrinting, files.ExcelAllowSave);
            source = copyName;
        }
        // Streamed in pieces; the row appears only when complete. A file stored as it is gets
        // its digest on the way; a changed copy's source is read once more for it.
        TDbSource bytes = DbSourceFromFile(source);
        auto sha = std::make_shared<TSha256>();
        if (stamped && source == FullPath) {
            bytes.read = [read = bytes.read, sha](char* buffer, std::size_t want) {
                const std::size_t got = read(buffer, want);
                sha->Add(buffer, got);
                return got;
            };
        }
        table.Insert(Filename, bytes);
        inserted_ = true;
        if (stamped) {
            if (source == FullPath)
                stamp.digest = sha->HexDigest();
            else if (stamp.digest.empty())
                stamp.digest = QrnFileDigest(FullPath);
            if (!stamp.digest.empty()) newStamp_ = stamp;
        }
        State = kQrnStateStored;
        BlobState = kQrnBlobCurrent;
        forceStore_ = false;
        return true;
    } catch (const std::exception& e) {
        State = kQrnStateFailed;
        const std::string cause = StoreFailureCause(e, table);
        log.Error("Adding Attachment " + Quoted(Filename) + " to table failed:  Error: " + cause);
        RecordFailureCause(cause);
        return false;
    }
}

// Storing one file of the list as a row of tblData (TQrnFile::AddToTable), with the PDF security
// and the Office ribbon applied on temporary copies: nothing in the base folder is ever changed.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "DbEngine.h"
#include "PDFMaker.h"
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

}  // namespace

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
        throw std::runtime_error("Failed to create copy of file " + Quoted(FullPath) + " at " + Quoted(copyName));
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

bool TQrnFile::AddToTable(TDbTable& table, bool encryptPdf) {
    TLog& log = GetLog();
    if (State == kQrnStateToDelete) {
        log.Warn("File has to be deleted but was not found in table. File is now removed.");
        State = kQrnStateDropped;
    }
    const bool wanted = State == kQrnStateNew ||
                        ((State == kQrnStateStored || State == kQrnStateDropped) &&
                         (BlobState == kQrnBlobRefresh || BlobState == kQrnBlobNew));
    if (!wanted) return true;

    try {
        log.Debug("Adding file " + Quoted(Filename));
        TQrnFiles& files = Collection();
        std::string source = FullPath;
        const std::string ext = QrnLowerCase(ExtractFileExtNoDot(FullPath));
        if (ext == "pdf" && encryptPdf) {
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
        // Streamed in pieces; the row appears only when complete.
        table.Insert(Filename, DbSourceFromFile(source));
        State = kQrnStateStored;
        BlobState = kQrnBlobCurrent;
        return true;
    } catch (const std::exception& e) {
        State = kQrnStateFailed;
        log.ErrorWithException("Adding Attachment " + Quoted(Filename) + " to table failed: ", e);
        return false;
    }
}

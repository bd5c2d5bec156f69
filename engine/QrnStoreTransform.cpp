/*
 * Turns the bytes of a file to be stored into a changed temporary copy, and gives the settings
 * behind that change as text so that they can be compared by digest. TQrnStoreTransforms builds
 * the transforms from one set of settings, and For picks one by extension or gives nullptr for a
 * file stored as it is. Apply then writes the copy and throws on failure, leaving the source
 * alone. SettingsKey hashes the SettingsText of the same transform, so whatever Apply takes from
 * the settings has to appear in SettingsText too, or a change to it would go unnoticed.
 */
#include "engine/QrnStoreTransform.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/PDFMaker.h"
#include "engine/QrnStoreStamp.h"
#include "engine/OfficeHelper.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfileShell.h"
#include "shared/core/ZyfileText.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

const char* BoolText(bool value) { return value ? "true" : "false"; }

// The order of the arguments is part of the settings key: true, false, true gives
// "true,false,true" and a line break, and swapping two of them at a call would change stored keys.
std::string FlagsText(bool a, bool b, bool c) {
    return std::string(BoolText(a)) + "," + BoolText(b) + "," + BoolText(c) + "\n";
}

// The length in bytes goes first so that neighbouring texts cannot run together: "ab" and "c" give
// "2:ab", "1:c", while "a" and "bc" give "1:a", "2:bc".
std::string Counted(const std::string& text) { return std::to_string(text.size()) + ":" + text + "\n"; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// PDF security

std::string TQrnPdfSecurityTransform::SettingsText() const {
    // "0:" stands where keys have always held an empty source password, so that stored keys
    // stay valid.
    return "pdf secured\n" + Counted(std::string()) + Counted(settings_.PDFOwnerPassword) +
           Counted(settings_.PDFUserPassword) +
           FlagsText(settings_.PDFAllowPrinting, settings_.PDFSelect, settings_.PDFAllowFormFilling);
}

// Each call works on a maker of its own and only reads the members. The result code is returned
// unjudged; Apply passes it to ThrowIfFailed.
int TQrnPdfSecurityTransform::Secure(const std::string& source, const std::string& copy) const {
    TPDFMaker maker(source);
    maker.TargetFile = copy;
    maker.OwnerPassword = settings_.PDFOwnerPassword;
    maker.UserPassword = settings_.PDFUserPassword;
    maker.AllowPrinting = settings_.PDFAllowPrinting;
    maker.AllowCopy = settings_.PDFSelect;
    maker.AllowFormFilling = settings_.PDFAllowFormFilling;
    // A fixed choice, so SettingsText does not carry it. Changing it calls for a new version in
    // SettingsKey, otherwise rows made the old way keep a matching key.
    maker.AllowAnnotations = false;
    // The copy is stored and deleted within the save: written whole or not at all, not flushed.
    maker.TemporaryTarget = true;
    maker.CancelRequested = cancelled_;
    return maker.EncryptPDF();
}

std::string TQrnPdfSecurityTransform::FailureText(int code) {
    return "PDF Encrypting failed with Error " + std::to_string(code);
}

// The cancel code is tested first, so that a cancel reaches the caller as its own exception type
// and not as an encryption error.
void TQrnPdfSecurityTransform::ThrowIfFailed(int code) {
    if (code == kPDFMakerCancelled) throw EPdfCancelled{};
    if (code != 0) throw std::runtime_error(FailureText(code));
}

void TQrnPdfSecurityTransform::Apply(const std::string& source, const std::string& copy) const {
    GetLog().Debug("Encrypting " + Quoted(source) + " into " + Quoted(copy) + "...");
    ThrowIfFailed(Secure(source, copy));
    GetLog().Debug("PDF Encryption succeeded.");
}

// ---------------------------------------------------------------------------------------------
// Office ribbon

TQrnOfficeRibbonTransform::TQrnOfficeRibbonTransform(std::string kind, const char* template2007,
                                                     const char* template2010, bool allowCopyCut, bool allowPrinting,
                                                     bool allowSave)
    : kind_(std::move(kind)),
      template2007_(template2007),
      template2010_(template2010),
      allowCopyCut_(allowCopyCut),
      allowPrinting_(allowPrinting),
      allowSave_(allowSave) {}

// The templates go in as they are in the resources, placeholders unfilled, with the three choices
// beside them. An edited template therefore changes the key just as a changed choice does.
std::string TQrnOfficeRibbonTransform::SettingsText() const {
    return kind_ + "\n" + FlagsText(allowCopyCut_, allowPrinting_, allowSave_) +
           GetTextFromResource(template2007_, kRibbonResourceType) + "\n" +
           GetTextFromResource(template2010_, kRibbonResourceType);
}

void TQrnOfficeRibbonTransform::Apply(const std::string& source, const std::string& copy) const {
    GetLog().Debug("Adding customUI.xml/customUI14.xml  to " + Quoted(source));
    std::error_code ec;
    // copy_file without overwrite fails when the name exists already.
    if (!fs::copy_file(source, copy, fs::copy_options::none, ec) || ec)
        throw std::runtime_error("Failed to create copy of file " + Quoted(source) + " at " + Quoted(copy) + ": " +
                                 (ec ? ec.message() : std::string("unknown cause")));
    // The copy is ours: writable whatever the source's mode, so it can be changed and deleted.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);

    std::string ribbon2007 = GetTextFromResource(template2007_, kRibbonResourceType);
    std::string ribbon2010 = GetTextFromResource(template2010_, kRibbonResourceType);
    // Both forms get the same choices: with printing not allowed, $ALLOWPRINT becomes "false" in
    // each.
    for (std::string* text : {&ribbon2007, &ribbon2010}) {
        *text = ReplaceAll(*text, "$ALLOWCOPYCUT", BoolText(allowCopyCut_));
        *text = ReplaceAll(*text, "$ALLOWPRINT", BoolText(allowPrinting_));
        *text = ReplaceAll(*text, "$ALLOWSAVE", BoolText(allowSave_));
    }
    if (!AddCustomUIToOfficeFile(copy, ribbon2007, ribbon2010))
        throw std::runtime_error("Failed to add customUI file to " + Quoted(copy));
}

// ---------------------------------------------------------------------------------------------
// The transforms of one save

TQrnStoreTransforms::TQrnStoreTransforms(const TQrnStoreSettings& settings, TPdfCancelCheck cancelled)
    : settings_(settings),
      pdf_(std::make_unique<TQrnPdfSecurityTransform>(settings, std::move(cancelled))),
      powerPoint_(std::make_unique<TQrnOfficeRibbonTransform>("pptx", kRibbonPowerPoint2007, kRibbonPowerPoint2010,
                                                              settings.PPTAllowCopyCut, settings.PPTAllowPrinting,
                                                              settings.PPTAllowSave)),
      excel_(std::make_unique<TQrnOfficeRibbonTransform>("xlsx", kRibbonExcel2007, kRibbonExcel2010,
                                                         settings.ExcelAllowCopyCut, settings.ExcelAllowPrinting,
                                                         settings.ExcelAllowSave)) {}

// The extension is compared exactly, so "PDF" finds nothing. The transform stays owned by this
// object and must not be used after it is gone.
const IQrnStoreTransform* TQrnStoreTransforms::For(const std::string& ext) const {
    if (ext == "pdf") return PdfSecurity();
    if (ext == "pptx") return powerPoint_.get();
    if (ext == "xlsx") return excel_.get();
    return nullptr;
}

// Asks about the extension alone: "pdf" is true here even when EncryptPdf is off and For gives
// nullptr. A new extension in For belongs here as well.
bool TQrnStoreTransforms::Shapes(const std::string& ext) { return ext == "pdf" || ext == "pptx" || ext == "xlsx"; }

// The cached digest cannot go stale, as no method changes the settings after construction.
// References stay valid while further extensions are added, because a std::map does not move its
// entries.
const std::string& TQrnStoreTransforms::SettingsKey(const std::string& ext) const {
    const auto cached = keys_.find(ext);
    if (cached != keys_.end()) return cached->second;
    // Everything storing reads besides the file itself, with a version for the way it is used.
    std::string text = "1\n";
    // With EncryptPdf off, "pdf" hashes "1", "pdf plain"; switching it on hashes the "pdf secured"
    // text instead, so the key differs and the row is stored again.
    if (const IQrnStoreTransform* transform = For(ext))
        text += transform->SettingsText();
    else if (ext == "pdf")
        text += "pdf plain\n";
    else
        text += "as is\n";
    // Kept for the transforms' life: plans refer to it.
    return keys_.emplace(ext, QrnTextDigest(text)).first->second;
}

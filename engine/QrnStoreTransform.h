#pragma once
// What storing a file does to its bytes on the way into tblData: a PDF document is given the
// project's PDF security, a "pptx" or "xlsx" package the custom ribbon with the publisher's
// choices. Each is a store transform: it writes the bytes to store into a temporary copy, so
// nothing in the base folder is ever changed. Other files are stored as they are.
//
// TQrnStoreTransforms picks the transform for a file by its extension and names the settings
// that shape a file's stored bytes (its settings key), so that a row made with other settings is
// stored again.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/PDFCancel.h"

// The passwords and permissions a project gives the PDF, Excel and PowerPoint files it stores.
struct TQrnFilePermissions {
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
};

// The project settings that storing uses, made from the record for each save
// (StoreSettingsFrom, QrnFilesSave.h).
struct TQrnStoreSettings : TQrnFilePermissions {
    // PDF documents are secured (the reader shows them and the project does not ask otherwise).
    bool EncryptPdf = false;
};

class IQrnStoreTransform {
public:
    virtual ~IQrnStoreTransform() = default;
    // The settings that shape the stored bytes, as text; its digest is the settings key.
    virtual std::string SettingsText() const = 0;
    // Writes the bytes to store of source into copy, a free name in a private folder. Logs its
    // steps; throws with the message for the log when it fails.
    virtual void Apply(const std::string& source, const std::string& copy) const = 0;
};

// The project's PDF security on a copy of the document.
class TQrnPdfSecurityTransform final : public IQrnStoreTransform {
public:
    // `cancelled` (may be empty) stops a securing part-way: Secure gives kPDFMakerCancelled.
    explicit TQrnPdfSecurityTransform(const TQrnStoreSettings& settings, TPdfCancelCheck cancelled = {})
        : settings_(settings), cancelled_(std::move(cancelled)) {}
    std::string SettingsText() const override;
    // Throws EPdfCancelled when the securing was cancelled.
    void Apply(const std::string& source, const std::string& copy) const override;
    // The securing alone, without log lines: the result code of TPDFMaker::EncryptPDF. Safe to
    // run on several threads at once.
    int Secure(const std::string& source, const std::string& copy) const;
    // The failure Apply raises for a result code other than 0.
    static std::string FailureText(int code);
    // Raises what Apply raises for the code: nothing for 0, EPdfCancelled for a cancel, else
    // std::runtime_error with FailureText.
    static void ThrowIfFailed(int code);

private:
    TQrnStoreSettings settings_;
    TPdfCancelCheck cancelled_;
};

// The custom ribbon (two templates, the 2007 and the 2010 form) with the publisher's three
// choices, added to a copy of an Office package.
class TQrnOfficeRibbonTransform final : public IQrnStoreTransform {
public:
    TQrnOfficeRibbonTransform(std::string kind, const char* template2007, const char* template2010, bool allowCopyCut,
                              bool allowPrinting, bool allowSave);
    std::string SettingsText() const override;
    void Apply(const std::string& source, const std::string& copy) const override;

private:
    std::string kind_;  // "pptx" or "xlsx"
    const char* template2007_;
    const char* template2010_;
    bool allowCopyCut_;
    bool allowPrinting_;
    bool allowSave_;
};

class TQrnStoreTransforms {
public:
    // `cancelled` (may be empty) stops the securing of a PDF document part-way.
    explicit TQrnStoreTransforms(const TQrnStoreSettings& settings, TPdfCancelCheck cancelled = {});

    const TQrnStoreSettings& Settings() const { return settings_; }
    // The transform for a file with this extension (lower case, without dot); nullptr when the
    // file is stored as it is.
    const IQrnStoreTransform* For(const std::string& ext) const;
    const TQrnPdfSecurityTransform* PdfSecurity() const { return settings_.EncryptPdf ? pdf_.get() : nullptr; }
    // Settings can change how files of this extension are stored ("pdf", "pptx", "xlsx").
    static bool Shapes(const std::string& ext);
    // Digest of the settings that shape the stored bytes of a file with this extension; cached.
    const std::string& SettingsKey(const std::string& ext) const;

private:
    TQrnStoreSettings settings_;
    std::unique_ptr<TQrnPdfSecurityTransform> pdf_;
    std::unique_ptr<TQrnOfficeRibbonTransform> powerPoint_;
    std::unique_ptr<TQrnOfficeRibbonTransform> excel_;
    mutable std::map<std::string, std::string> keys_;
};

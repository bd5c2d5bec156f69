#pragma once
// TPDFMaker: gives one PDF document the project's PDF security (owner password, user password
// and the standard permission bits), reading the source and writing a secured copy. Built on
// libqpdf; the copy is always encrypted with AES-256 (security handler revision 6).
//
// A document that is not encrypted is written object by object (PDFStreamedCopy.h) and the copy
// checked against its source by the library (PDFCopyCheck.h); whatever that writer refuses, fails
// on or gets wrong is written again by the library's writer, which also writes every encrypted
// source.
//
// The copy is written to a temporary file in the target's folder and renamed into place only when
// complete, so the target may be the source itself, and a failed run leaves the source untouched
// and no partial target behind. The library's warnings go to the process log, never to stderr.

#include <cstdint>
#include <string>

#include "engine/PDFCancel.h"

// Result codes of TPDFMaker::EncryptPDF: 0, or the step that failed.
constexpr int kPDFMakerOk = 0;
constexpr int kPDFMakerInitFailed = 1;             // the library could not be set up
constexpr int kPDFMakerReadFailed = 2;             // source missing, damaged, or password not accepted
constexpr int kPDFMakerGetPermissionsFailed = 11;  // the permissions of an encrypted source
constexpr int kPDFMakerSetPermissionsFailed = 12;  // (the library sets permissions with the passwords: see 13)
constexpr int kPDFMakerEnableSecurityFailed = 13;  // passwords and permissions of the copy
constexpr int kPDFMakerWriteFailed = 20;           // writing the copy or moving it into place
constexpr int kPDFMakerCancelled = 90;             // the caller's cancel check said stop; nothing written

// Permission value of the standard security handler: the reserved bits 7, 8 and 13-32 set and no
// permission granted (signed: -3904).
constexpr std::uint32_t kPDFPermissionNone = 0xFFFFF0C0u;
constexpr std::uint32_t kPDFPermissionPrint = 0x804u;        // bits 3 (print) and 12 (high quality)
constexpr std::uint32_t kPDFPermissionCopy = 0x210u;         // bits 5 (copy) and 10 (accessibility)
constexpr std::uint32_t kPDFPermissionFormFilling = 0x100u;  // bit 9
constexpr std::uint32_t kPDFPermissionAnnotations = 0x20u;   // bit 6
// Bits 4 (change the document) and 11 (assemble) are never granted by PDFPermissionValue.
constexpr std::uint32_t kPDFPermissionModify = 0x8u;
constexpr std::uint32_t kPDFPermissionAssemble = 0x400u;

// The permission value for the four choices, as a signed 32-bit number (the form the PDF's /P
// entry holds): nothing -3904, printing only -1852, print + copy + forms 0xFFFFFBD4.
std::int32_t PDFPermissionValue(bool allowPrinting, bool allowCopy, bool allowFormFilling, bool allowAnnotations);

class TPDFMaker {
public:
    // Source and target are the file; passwords empty, no permission, LastError 0.
    explicit TPDFMaker(const std::string& fileName);

    std::string SourceFile;
    std::string TargetFile;
    std::string OpenPassword;   // tried when the source cannot be opened without a password
    std::string OwnerPassword;  // of the copy
    std::string UserPassword;   // of the copy
    bool AllowPrinting = false;
    bool AllowCopy = false;
    bool AllowFormFilling = false;
    bool AllowAnnotations = false;
    // The target is a temporary copy, stored and deleted within the save: written whole or not at
    // all, but not flushed to disk.
    bool TemporaryTarget = false;
    // Asked between objects and pieces of streams, while reading, writing and checking; when it
    // says stop, EncryptPDF ends within a moment with kPDFMakerCancelled and leaves no target.
    TPdfCancelCheck CancelRequested;
    // The library's error code (qpdf_error_code_e) of the failing step, 0 when none failed: 2 for
    // file-system failures, 4 for a password not accepted, 5 for a damaged document.
    int LastError = 0;

    // Writes the secured copy of SourceFile to TargetFile. An encrypted source keeps its own
    // permission value (the four flags have no effect then); the passwords are replaced in every
    // case, also when both are empty. 0 on success, else the code of the failing step (above),
    // or kPDFMakerCancelled. Never throws.
    int EncryptPDF();
};

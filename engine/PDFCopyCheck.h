#pragma once
// The check of a secured copy against its source, made by the PDF library alone and sharing
// nothing with the writer that made the copy but the library's reading of the source: the copy
// is opened afresh with its password and walked from its trailer beside the source's.
//
//   - Every object the source's latest revision uses (reached from the catalog, the document
//     information and the trailer's other entries) is compared with the object at the same
//     place in the copy by value: resolved, recursively, a reference standing for null equal to
//     null, a dictionary entry whose value is null equal to none. A reference of the source must
//     be a reference in the copy, one object for one object.
//   - A stream by its dictionary (without /Length) and by its bytes as the file holds them,
//     decrypted (equal bytes under equal filters decode alike), digested in pieces.
//   - The catalog may differ in its extension entry of the encryption, and only there.
//   - The copy holds nothing else: every object of its cross-reference table is used, or is
//     an object stream, its Encrypt dictionary or its cross-reference stream.
//   - The pages are compared as part of that walk (the page tree and every page by value); the
//     copy is encrypted with AES-256 (revision 6) and the expected permissions; the library
//     reads it without a warning.
// The source's side is recorded (TPdfSourceRecord) from the library's reading of it, while the
// writer walks it or by a walk of its own, as a digest of each object's value in one fixed form
// and the objects it refers to; the copy's side is written out in the same form and its digest
// compared. The source is read a second time only to name a difference once one is found.
// Objects are let go of once recorded or compared, so the check holds less than the writer did.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/PDFCancel.h"

class QPDF;
class QPDFObjGen;
class QPDFObjectHandle;

struct TPdfCopyCheckResult {
    // Empty when the copy holds the same document as the source; else the first difference
    // found, in words (where it lies, the source's value and the copy's).
    std::string Difference;
    int Objects = 0;  // objects compared
    int Pages = 0;    // pages the source's page tree declares (-1: none)
};

// What the check keeps of the source, so that it need not read the source a second time: for
// each object, a digest of its value written out in one fixed form (streams with the digest of
// their bytes, references as places) and the objects it refers to, in order. Taken from the
// library's reading of the source while a writer walks it (Record, from the writer's hook, before
// the writer lets go of each object), or by a walk of its own (RecordAll). The trailer and the
// catalog are taken at once, before a writer changes them.
class TPdfSourceRecord {
public:
    explicit TPdfSourceRecord(QPDF& source, TPdfCancelCheck cancelled = {});
    ~TPdfSourceRecord();
    TPdfSourceRecord(const TPdfSourceRecord&) = delete;
    TPdfSourceRecord& operator=(const TPdfSourceRecord&) = delete;

    // Takes one object (once; later calls for it are ignored). Throws std::runtime_error for an
    // object it cannot take (its stream data cannot be read, a type no file holds).
    void Record(const QPDFObjGen& og, QPDFObjectHandle& object);
    // Takes every object the trailer reaches, letting go of each once taken.
    void RecordAll(QPDF& source);

    struct TData;
    const TData& Data() const { return *data_; }

private:
    std::unique_ptr<TData> data_;
};

// Compares `copy` (opened with `password`) with the recorded source, reading only the copy. On a
// difference `source` (not encrypted) is read again to name it.
TPdfCopyCheckResult CheckSecuredCopy(const TPdfSourceRecord& record, const std::string& source,
                                     const std::string& copy, const std::string& password,
                                     std::optional<std::int32_t> permissions, const TPdfCancelCheck& cancelled = {});

// Compares `copy` (opened with `password`) with `source` (not encrypted): records the source by a
// walk of its own, then compares as above. `permissions`, when
// given, is the /P value the copy must carry. Reading failures of either file are differences;
// only a cancel (EPdfCancelled) is thrown.
TPdfCopyCheckResult CheckSecuredCopy(const std::string& source, const std::string& copy, const std::string& password,
                                     std::optional<std::int32_t> permissions, const TPdfCancelCheck& cancelled = {});

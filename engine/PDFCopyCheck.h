#pragma once
// The check of a secured copy against its source, made by the PDF library alone and sharing
// nothing with the writer that made the copy: both files are opened afresh, the copy with its
// password, and walked side by side from their trailers.
//
//   - Every object the source's latest revision uses (reached from the catalog, the document
//     information and the trailer's other entries) is compared with the object at the same
//     place in the copy by value: resolved, recursively, a reference standing for null equal to
//     null, a dictionary entry whose value is null equal to none. A reference of the source must
//     be a reference in the copy, one object for one object.
//   - A stream by its dictionary (without /Length) and by a digest of its bytes as the file
//     holds them, decrypted (equal bytes under equal filters decode alike), taken in pieces.
//   - The catalog may differ in its extension entry of the encryption, and only there.
//   - The copy holds nothing else: every object of its cross-reference table is used, or is
//     an object stream, its Encrypt dictionary or its cross-reference stream.
//   - The pages are compared as part of that walk (the page tree and every page by value); the
//     copy is encrypted with AES-256 (revision 6) and the expected permissions; the library
//     reads it without a warning.
// Objects are let go of once compared, so the check holds about as much as the writer did.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/PDFCancel.h"

struct TPdfCopyCheckResult {
    // Empty when the copy holds the same document as the source; else the first difference
    // found, in words (where it lies, the source's value and the copy's).
    std::string Difference;
    int Objects = 0;  // objects compared
    int Pages = 0;    // pages the source's page tree declares (-1: none)
};

// Compares `copy` (opened with `password`) with `source` (not encrypted). `permissions`, when
// given, is the /P value the copy must carry. Reading failures of either file are differences;
// only a cancel (EPdfCancelled) is thrown.
TPdfCopyCheckResult CheckSecuredCopy(const std::string& source, const std::string& copy, const std::string& password,
                                     std::optional<std::int32_t> permissions, const TPdfCancelCheck& cancelled = {});

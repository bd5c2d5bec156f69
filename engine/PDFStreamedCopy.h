#pragma once
// The secured copy of a PDF document that is not encrypted, written one object at a time.
//
// The library's own writer reads every object of the document into memory before it writes the
// first byte; for a manual with a hundred thousand small objects (link annotations) that is
// 300 MB and more. This writer walks the document from its trailer instead and lets go of each
// object once it is written:
//   - only objects the latest revision uses are written: those reached from the catalog, the
//     document information and the other entries of the trailer. What an incremental update
//     replaced or deleted, and objects nothing refers to, stay behind;
//   - objects are numbered afresh in the order they are reached (1, 2, 3, ...), so the copy's
//     tables do not grow with the source's highest object number;
//   - objects the source kept in object streams go into new object streams of up to a hundred
//     objects, compressed and encrypted as one stream; every other object is written on its own
//     with its strings encrypted;
//   - a stream's bytes pass from the source to the copy in pieces, encrypted as they go, with
//     its filters kept;
//   - the catalog gets the extension entry of AES-256 encryption, the trailer a new second ID;
//   - a cross-reference stream ends the file.
// The Encrypt dictionary and the file key are those the library makes for the passwords and
// permissions (made on an empty document), so the copy opens with the same passwords and grants
// the same permissions as one the library writes.
//
// The copy is not trusted on its own word: the caller reads it back with the library and compares
// it with the source (PDFCopyCheck.h), and has the library write whatever this writer refuses,
// fails on or gets wrong.

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/PDFCancel.h"

class Pipeline;
class QPDF;
class QPDFObjGen;
class QPDFObjectHandle;
class QPDFWriter;

// Thrown before anything is written when the document holds something this writer leaves to
// the library's writer (an encrypted source, a catalog that is no indirect dictionary).
class EPdfNotStreamed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the secured copy of `pdf` (opened, not encrypted) to `out`. `encryption` sets the
// passwords and permissions on a writer (the same call the library's writer gets), of which
// `userPassword` is the user password. `cacheKey` (a digest of the passwords and permissions;
// empty: none) lets the documents of one process secured alike share the Encrypt dictionary and
// file key (each string and stream still gets its own random IV). `cancelled` is asked between
// objects and between pieces of a stream (EPdfCancelled). Objects that are written are dropped
// from `pdf`: it is of no further use afterwards. `reading`, when given, is shown each object of
// the source (resolved) just before it is written, while it still holds its value. Throws
// EPdfNotStreamed, or whatever reading the document (or `reading`) throws.
using TPdfObjectReading = std::function<void(const QPDFObjGen&, QPDFObjectHandle&)>;
void WriteStreamedSecuredCopy(QPDF& pdf, const std::function<void(QPDFWriter&)>& encryption,
                               const std::string& userPassword, const std::string& cacheKey, Pipeline& out,
                               const TPdfCancelCheck& cancelled = {}, const TPdfObjectReading& reading = {});

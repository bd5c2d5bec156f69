#pragma once
// The secured copy of a PDF document that is not encrypted, written one object at a time.
//
// The library's own writer reads every object of the document into memory before it writes the
// first byte; for a manual with a hundred thousand small objects (link annotations) that is
// 300 MB and more. This writer goes through the cross-reference table instead and lets go of each
// object once it is written:
//   - an object stream is copied as it is (its objects are not parsed at all), compressed again
//     and encrypted as one stream, so its objects keep their places;
//   - every other object is read, its strings and stream data encrypted, and written;
//   - the catalog gets the extension entry of AES-256 encryption, the trailer a new second ID;
//   - a cross-reference stream ends the file.
// Objects keep their numbers. The Encrypt dictionary and the file key are those the library
// makes for the passwords and permissions (made on an empty document), so the copy opens with
// the same passwords and grants the same permissions as one the library writes.

#include <functional>
#include <stdexcept>
#include <string>

class Pipeline;
class QPDF;
class QPDFWriter;

// Thrown before anything is written when the document holds something this writer leaves to
// the library's writer (an encrypted source, a trailer it cannot keep).
class EPdfNotStreamed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the secured copy of `pdf` (opened, not encrypted) to `out`. `encryption` sets the
// passwords and permissions on a writer (the same call the library's writer gets), of which
// `userPassword` is the user password. `cacheKey` (a digest of the passwords and permissions;
// empty: none) lets the documents of one process secured alike share the Encrypt dictionary and
// file key (each string and stream still gets its own random IV). Objects
// that are written are dropped from `pdf`: it is of no further use afterwards. Throws
// EPdfNotStreamed (nothing written), or whatever reading the document throws.
void WriteStreamedSecuredCopy(QPDF& pdf, const std::function<void(QPDFWriter&)>& encryption,
                               const std::string& userPassword, const std::string& cacheKey, Pipeline& out);

#pragma once
// Poppler documents read from bytes the viewer keeps, without a copy of their own. Poppler's
// loadFromData copies bytes that are shared with anyone else; the viewer shares them with the
// search (and the reader with its document stream), so a 30 MB score would be held two or
// three times. A read-only device over the shared bytes copies nothing.

#include <QByteArray>
#include <QIODevice>
#include <memory>

#include "pdfviewer/PdfPopplerLog.h"

namespace Poppler {
class Document;
}

// The document of `bytes`, opened with `password` as owner and as user password; nullptr when
// poppler cannot read it. `device` is the device poppler reads from: it must outlive the
// document.
std::unique_ptr<Poppler::Document> LoadPdfFromBytes(const QByteArray& bytes, const QByteArray& password,
                                                    std::unique_ptr<QIODevice>& device);

// A document opened ahead of the viewer, on any thread (the reader opens it beside the building
// of its window): poppler's document over `Bytes` opened with `Password`, the device it reads
// from (belonging to the application's main thread), and the password's mask in poppler's
// messages. The viewer takes it over when it opens the same bytes with the same password.
struct TPdfPreparedDocument {
    TPdfPreparedDocument();
    ~TPdfPreparedDocument();
    TPdfPreparedDocument(const TPdfPreparedDocument&) = delete;
    TPdfPreparedDocument& operator=(const TPdfPreparedDocument&) = delete;

    // Whether this is the document of these very bytes (not a copy) and this password.
    bool Matches(const QByteArray& bytes, const QByteArray& password) const;

    QByteArray Bytes;
    QByteArray Password;
    TPopplerLogSecret Secret;
    std::unique_ptr<QIODevice> Device;
    std::unique_ptr<Poppler::Document> Document;  // goes before its device
};

// The prepared document of `bytes`; nullptr when poppler cannot read them, the password does not
// open them or they hold no page (the viewer then finds the same when it opens them itself, and
// reports it).
std::unique_ptr<TPdfPreparedDocument> PreparePdfDocument(const QByteArray& bytes, const QByteArray& password);

#pragma once
// Poppler documents read from bytes the viewer keeps, without a copy of their own. Poppler's
// loadFromData copies bytes that are shared with anyone else; the viewer shares them with the
// search (and the reader with its document stream), so a 30 MB score would be held two or
// three times. A read-only device over the shared bytes copies nothing.

#include <QByteArray>
#include <QIODevice>
#include <memory>

namespace Poppler {
class Document;
}

// The document of `bytes`, opened with `password` as owner and as user password; nullptr when
// poppler cannot read it. `device` is the device poppler reads from: it must outlive the
// document.
std::unique_ptr<Poppler::Document> LoadPdfFromBytes(const QByteArray& bytes, const QByteArray& password,
                                                    std::unique_ptr<QIODevice>& device);

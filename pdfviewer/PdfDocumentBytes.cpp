#include "pdfviewer/PdfDocumentBytes.h"

#include <poppler-qt6.h>

#include <QBuffer>

std::unique_ptr<Poppler::Document> LoadPdfFromBytes(const QByteArray& bytes, const QByteArray& password,
                                                    std::unique_ptr<QIODevice>& device) {
    // A buffer reads its bytes through constData(): the shared bytes are never detached.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    // Unbuffered: poppler reads in small pieces after seeking, and a buffer of the device would
    // be filled anew for each.
    if (!buffer->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return nullptr;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(buffer.get(), password, password);
    if (document) device = std::move(buffer);
    return document;
}

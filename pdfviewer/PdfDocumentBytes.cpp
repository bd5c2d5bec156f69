#include "pdfviewer/PdfDocumentBytes.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QThread>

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

TPdfPreparedDocument::TPdfPreparedDocument() = default;

TPdfPreparedDocument::~TPdfPreparedDocument() {
    Document.reset();
    Device.reset();
}

bool TPdfPreparedDocument::Matches(const QByteArray& bytes, const QByteArray& password) const {
    return Document && bytes.constData() == Bytes.constData() && bytes.size() == Bytes.size() && password == Password;
}

std::unique_ptr<TPdfPreparedDocument> PreparePdfDocument(const QByteArray& bytes, const QByteArray& password) {
    if (bytes.isEmpty()) return nullptr;
    // Poppler's messages go to the log from the first one on, whichever thread opens first.
    InstallPopplerLogBridge();
    auto prepared = std::make_unique<TPdfPreparedDocument>();
    prepared->Bytes = bytes;
    prepared->Password = password;
    // Masked while poppler may talk about it, here and for the life of the document.
    prepared->Secret = TPopplerLogSecret(password);
    prepared->Document = LoadPdfFromBytes(prepared->Bytes, password, prepared->Device);
    if (!prepared->Document || prepared->Document->isLocked() || prepared->Document->numPages() <= 0) return nullptr;
    // The viewer uses the device on the main thread; a device made on another thread is handed
    // over to it (only the thread that has an object can give it away).
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (prepared->Device->thread() != app->thread()) prepared->Device->moveToThread(app->thread());
    }
    return prepared;
}

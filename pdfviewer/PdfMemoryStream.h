#pragma once
// TPdfMemoryStream: a stream over bytes in memory, kept as one QByteArray. The control's
// "OpenDocument" takes such a stream's bytes as they are (shared, not copied), so a document read
// from the data file lies in memory once. Reading, writing (the stream grows) and seeking work as
// on a string stream; a write after the bytes were handed out copies them first, so what was
// handed out never changes.

#include <QByteArray>

#include <istream>
#include <memory>
#include <streambuf>

struct TPdfPreparedDocument;

class TPdfMemoryBuffer final : public std::streambuf {
public:
    explicit TPdfMemoryBuffer(QByteArray bytes = {});
    const QByteArray& Bytes() const { return bytes_; }
    // Both positions at the end (as after writing all bytes).
    void MoveToEnd();

protected:
    int_type underflow() override;
    std::streamsize showmanyc() override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int_type overflow(int_type c) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    // Points the read area at the bytes, the read position at `readAt`.
    void SetReadArea(qsizetype readAt);

    QByteArray bytes_;
    qsizetype writeAt_ = 0;
};

class TPdfMemoryStream final : public std::iostream {
public:
    // The stream on the bytes, both positions at the beginning.
    explicit TPdfMemoryStream(QByteArray bytes = {});
    ~TPdfMemoryStream() override;
    // The stream's bytes (shared, not copied).
    const QByteArray& Bytes() const { return buffer_.Bytes(); }
    void MoveToEnd() { buffer_.MoveToEnd(); }

    // The document of the stream's bytes opened ahead (PdfDocumentBytes.h), set before the stream
    // is handed on. "OpenDocument" takes it when it opens the stream with the same password and
    // the bytes are still the same; otherwise it is dropped and the bytes are opened anew.
    void SetPreparedDocument(std::unique_ptr<TPdfPreparedDocument> prepared);
    std::unique_ptr<TPdfPreparedDocument> TakePreparedDocument();
    bool HasPreparedDocument() const { return prepared_ != nullptr; }

private:
    TPdfMemoryBuffer buffer_;
    std::unique_ptr<TPdfPreparedDocument> prepared_;
};

/*
 * Gives a QByteArray the face of a standard stream. The read area of the buffer points straight
 * into the array, while the write position is a plain index, so reading and writing move apart
 * from each other. Whatever may move or resize the array has to be followed by SetReadArea, or the
 * read pointers would point into freed memory.
 */
#include "pdfviewer/PdfMemoryStream.h"

#include "pdfviewer/PdfDocumentBytes.h"

#include <algorithm>
#include <cstring>

TPdfMemoryBuffer::TPdfMemoryBuffer(QByteArray bytes) : bytes_(std::move(bytes)) { SetReadArea(0); }

void TPdfMemoryBuffer::SetReadArea(qsizetype readAt) {
    // constData() keeps shared bytes shared; the read area never writes through it.
    char* begin = const_cast<char*>(bytes_.constData());
    setg(begin, begin + readAt, begin + bytes_.size());
}

void TPdfMemoryBuffer::MoveToEnd() {
    writeAt_ = bytes_.size();
    SetReadArea(bytes_.size());
}

TPdfMemoryBuffer::int_type TPdfMemoryBuffer::underflow() {
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

// -1 tells the stream that nothing more can be read, where 0 would mean "not known".
std::streamsize TPdfMemoryBuffer::showmanyc() { return gptr() < egptr() ? egptr() - gptr() : -1; }

std::streamsize TPdfMemoryBuffer::xsputn(const char* data, std::streamsize size) {
    if (size <= 0) return 0;
    // Kept as an offset, since resize() and data() may move the bytes.
    const qsizetype readAt = gptr() - eback();
    // With 10 bytes and writeAt_ at 8, writing 5 gives an end of 13: two bytes are overwritten and
    // three added.
    const qsizetype end = writeAt_ + static_cast<qsizetype>(size);
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + writeAt_, data, static_cast<std::size_t>(size));  // data() copies shared bytes
    writeAt_ = end;
    SetReadArea(readAt);
    return size;
}

TPdfMemoryBuffer::int_type TPdfMemoryBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    xsputn(&one, 1);
    return c;
}

TPdfMemoryBuffer::pos_type TPdfMemoryBuffer::seekoff(off_type offset, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which) {
    const bool in = (which & std::ios_base::in) != 0;
    const bool out = (which & std::ios_base::out) != 0;
    if (!in && !out) return pos_type(off_type(-1));
    // With both positions asked for, "cur" has no single meaning.
    if (in && out && dir == std::ios_base::cur) return pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur) base = in ? off_type(gptr() - eback()) : off_type(writeAt_);
    else if (dir == std::ios_base::end) base = off_type(bytes_.size());
    // The end itself is a valid target; beyond it the seek fails and both positions stay.
    const off_type target = base + offset;
    if (target < 0 || target > off_type(bytes_.size())) return pos_type(off_type(-1));
    if (in) SetReadArea(static_cast<qsizetype>(target));
    if (out) writeAt_ = static_cast<qsizetype>(target);
    return pos_type(target);
}

TPdfMemoryBuffer::pos_type TPdfMemoryBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

// The base is built before buffer_, so it starts without a buffer; rdbuf() then sets it and clears
// the error state.
TPdfMemoryStream::TPdfMemoryStream(QByteArray bytes) : std::iostream(nullptr), buffer_(std::move(bytes)) {
    rdbuf(&buffer_);
}

TPdfMemoryStream::~TPdfMemoryStream() = default;

void TPdfMemoryStream::SetPreparedDocument(std::unique_ptr<TPdfPreparedDocument> prepared) {
    prepared_ = std::move(prepared);
}

std::unique_ptr<TPdfPreparedDocument> TPdfMemoryStream::TakePreparedDocument() { return std::move(prepared_); }

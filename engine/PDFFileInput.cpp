/*
 * Serves the PDF library's reads of one file from a single position that seek, read and the
 * line-end search share. Small reads and the search go through Fill, which moves the window to the
 * position; large remainders go through ReadDirect, which leaves the window as it is. Reads are
 * positional, so position_ alone decides which bytes come next. A cancel is remembered in
 * stopped_, and a failed read is thrown as a QPDFExc.
 */
#include "engine/PDFFileInput.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Also the largest piece ReadDirect reads between two cancel checks.
constexpr std::size_t kWindow = 256u << 10;
// A fill after a jump asks for one page (the library reads an object there, 128 bytes at a
// time); reading on doubles it up to kWindow.
constexpr std::size_t kFirstSpan = 4u << 10;
// What is left of a read from this size on bypasses the window.
constexpr std::size_t kDirectFrom = 64u << 10;

}  // namespace

TPdfFileInput::TPdfFileInput(const std::string& file, TPdfCancelCheck cancelled)
    : name_(file), cancelled_(std::move(cancelled)), window_(kWindow) {
    // A failed open that leaves no error number is reported as EISDIR, so the exception still
    // carries a code.
    if (!file_.Open(file)) throw QPDFSystemError("open " + file, file_.OpenError() ? file_.OpenError() : EISDIR);
    size_ = static_cast<qpdf_offset_t>(file_.Size());
}

bool TPdfFileInput::Fill() {
    // Tested before the window, so that after a cancel even bytes already in memory are refused.
    if (stopped_) throw EPdfCancelled{};
    if (position_ >= windowStart_ && position_ < windowStart_ + windowLength_) return true;
    if (cancelled_ && cancelled_()) {
        stopped_ = true;
        throw EPdfCancelled{};
    }
    if (position_ >= size_) return false;
    // Only a position exactly at the window's end counts as reading on: spans then go 4096, 8192,
    // 16384 and so on up to 262144, and a jump starts again at 4096.
    const bool onward = windowLength_ > 0 && position_ == windowStart_ + windowLength_;
    span_ = onward ? std::min(span_ * 2, window_.size()) : kFirstSpan;
    windowStart_ = position_;
    // Emptied before the read, so that if it fails the old bytes are not taken for those at the
    // new start.
    windowLength_ = 0;
    const long long got = file_.ReadSomeAt(window_.data(), span_, static_cast<std::uint64_t>(windowStart_));
    if (got < 0) throw QPDFExc(qpdf_e_system, name_, "", position_, std::string("read: ") + std::strerror(errno));
    if (got == 0) return false;  // the file became shorter
    windowLength_ = static_cast<qpdf_offset_t>(got);
    return true;
}

std::size_t TPdfFileInput::ReadDirect(char* out, std::size_t length) {
    std::size_t done = 0;
    while (done < length && position_ < size_) {
        if (stopped_ || (cancelled_ && cancelled_())) {
            stopped_ = true;
            throw EPdfCancelled{};
        }
        const std::size_t piece = std::min(length - done, kWindow);
        const long long got = file_.ReadSomeAt(out + done, piece, static_cast<std::uint64_t>(position_));
        if (got < 0) throw QPDFExc(qpdf_e_system, name_, "", position_, std::string("read: ") + std::strerror(errno));
        if (got == 0) break;  // the file became shorter
        done += static_cast<std::size_t>(got);
        position_ += static_cast<qpdf_offset_t>(got);
    }
    return done;
}

void TPdfFileInput::seek(qpdf_offset_t offset, int whence) {
    qpdf_offset_t target = offset;
    if (whence == SEEK_CUR) target += position_;
    else if (whence == SEEK_END) target += size_;
    // Thrown before position_ changes; a target past the end is accepted, and a read there returns
    // 0.
    if (target < 0) throw QPDFSystemError("seek to " + name_ + ", offset " + std::to_string(offset), EINVAL);
    position_ = target;
}

size_t TPdfFileInput::read(char* out, size_t length) {
    last_offset = position_;
    size_t done = 0;
    while (done < length) {
        const bool inWindow = position_ >= windowStart_ && position_ < windowStart_ + windowLength_;
        // With 1000 bytes left in the window, a read of 100000 copies those first, then takes the
        // other 99000 directly.
        if (!inWindow && length - done >= kDirectFrom) {
            const std::size_t got = ReadDirect(out + done, length - done);
            done += got;
            if (got == 0 || done < length) break;
            continue;
        }
        if (!Fill()) break;
        const qpdf_offset_t at = position_ - windowStart_;
        const std::size_t piece = std::min<std::size_t>(length - done, static_cast<std::size_t>(windowLength_ - at));
        std::memcpy(out + done, window_.data() + at, piece);
        done += piece;
        position_ += static_cast<qpdf_offset_t>(piece);
    }
    if (done == 0 && length > 0) {
        // Nothing left: like a file read at its end, the position and last offset go to the end.
        position_ = std::max(position_, size_);
        last_offset = position_;
    }
    return done;
}

// The character is not needed: the file still holds it, so stepping back is enough.
void TPdfFileInput::unreadCh(char) {
    if (position_ > 0) --position_;
}

qpdf_offset_t TPdfFileInput::findAndSkipNextEOL() {
    for (;;) {
        if (!Fill()) return position_ = std::max(position_, size_);
        const char* begin = window_.data() + (position_ - windowStart_);
        const char* end = window_.data() + windowLength_;
        const char* eol = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
        position_ += eol - begin;
        if (eol == end) continue;
        // Kept because position_ moves on: for "ab\r\n\ncd" read from 0 the result is 2 and
        // position_ ends at 5. The run may cross into a new window, hence the Fill for each
        // character.
        const qpdf_offset_t result = position_;
        // Past every \r and \n that follow.
        while (Fill()) {
            const char c = window_[static_cast<std::size_t>(position_ - windowStart_)];
            if (c != '\r' && c != '\n') break;
            ++position_;
        }
        return result;
    }
}

#pragma once
// A PDF document's file as the PDF library reads it, through a window of the file held in memory.
// The library seeks before nearly every read; its own file input turns each seek and each read
// into system calls (lseek, then read), which cost more than the parsing of a document with many
// small objects. Here a seek only moves a position, and reads are served from the window, which
// is filled with one pread when they leave it. A jump to another place fills a small window (the
// library reads one object there), reading on from its end a larger one each time, and a large
// read (stream data) goes straight into the library's buffer: each byte of the file is copied
// about once, not a whole window's worth for every object. Each fill asks the caller's cancel
// check, so the library's reading stops within a window's worth of bytes once the work is cancelled.

#include <qpdf/InputSource.hh>

#include <string>
#include <vector>

#include "engine/PDFCancel.h"
#include "platform/ZyFileReader.h"

class TPdfFileInput final : public InputSource {
public:
    // Opens the file; throws QPDFSystemError (as the library's own file input) when it cannot.
    explicit TPdfFileInput(const std::string& file, TPdfCancelCheck cancelled = {});
    ~TPdfFileInput() override = default;
    TPdfFileInput(const TPdfFileInput&) = delete;
    TPdfFileInput& operator=(const TPdfFileInput&) = delete;

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return position_; }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { position_ = 0; }
    size_t read(char* out, size_t length) override;
    void unreadCh(char ch) override;

private:
    // Makes the window hold the byte at position_ when there is one; false at the end of the file.
    bool Fill();
    // Reads the rest of a large request at position_ straight into out; the bytes read.
    std::size_t ReadDirect(char* out, std::size_t length);

    std::string name_;
    TPdfCancelCheck cancelled_;
    bool stopped_ = false;  // cancelled once: every later read stops as well
    TFileReader file_;
    qpdf_offset_t size_ = 0;
    qpdf_offset_t position_ = 0;
    std::vector<char> window_;
    qpdf_offset_t windowStart_ = 0;
    qpdf_offset_t windowLength_ = 0;
    std::size_t span_ = 0;  // bytes the last fill asked for
};

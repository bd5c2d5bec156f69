// PDF securing (TPDFMaker::EncryptPDF) on arbitrary bytes. A document that is not encrypted is
// written by the streamed writer and checked against its source; what the writer refuses, fails
// on or gets wrong goes to the library's writer. Whatever the input: no crash, no exception, and
// a copy reported as written opens with its user password, encrypted with AES-256, with the
// source's pages (where the library can count them); on a failure no copy is left.

#include <qpdf/QPDF.hh>

#include <filesystem>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "engine/PDFMaker.h"

namespace {

const char kUser[] = "user";
const char kOwner[] = "owner";

// A document as the library reads it: whether it opens, whether it is encrypted with AES-256,
// its page count (-1 when its page tree cannot be walked, as in a damaged source).
struct TRead {
    bool opened = false;
    bool aes256 = false;
    int pages = -1;
};

TRead Read(const std::string& file, const char* password) {
    TRead read;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processFile(file.c_str(), password);
    } catch (...) {
        return read;
    }
    read.opened = true;
    int revision = 0, permissions = 0;
    read.aes256 = pdf.isEncrypted(revision, permissions) && revision == 6;
    try {
        read.pages = static_cast<int>(pdf.getAllPages().size());
    } catch (...) {
    }
    return read;
}

}  // namespace

// Every securing reads three documents and hashes the passwords a few times, all through the
// (uninstrumented) PDF library's many small allocations: a smaller quarantine of freed memory
// keeps the sanitizer's page faults from taking most of the time.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path folder = fuzzsupport::PrivateFolder();
    const std::string source = (folder / "source.pdf").string();
    const std::string copy = (folder / "copy.pdf").string();
    std::filesystem::remove(copy);
    fuzzsupport::WriteFile(source, data, size);

    TPDFMaker maker(source);
    maker.TargetFile = copy;
    maker.UserPassword = kUser;
    maker.OwnerPassword = kOwner;
    maker.AllowPrinting = true;
    maker.TemporaryTarget = true;
    const int result = maker.EncryptPDF();
    if (result != kPDFMakerOk) {
        if (std::filesystem::exists(copy)) fuzzsupport::Fail("a failed securing left a copy");
        return 0;
    }
    const TRead after = Read(copy, kUser);
    if (!after.opened || !after.aes256) fuzzsupport::Fail("the copy does not open as AES-256 with its user password");
    const TRead before = Read(source, nullptr);
    // A source whose page tree the library cannot walk (a loop, a catalog whose /Pages is null)
    // has no page count to keep.
    if (before.pages >= 0 && after.pages != before.pages) fuzzsupport::Fail("the copy has other pages than its source");
    return 0;
}

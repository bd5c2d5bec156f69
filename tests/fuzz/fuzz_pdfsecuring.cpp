// PDF securing (TPDFMaker::EncryptPDF) on arbitrary bytes. A document that is not encrypted is
// written by the streamed writer and checked against its source; what the writer refuses, fails
// on or gets wrong goes to the library's writer. Whatever the input: no crash, no exception, and
// a copy reported as written opens with its user password, encrypted with AES-256, with the
// source's pages; on a failure no copy is left.

#include <qpdf/QPDF.hh>

#include <filesystem>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "engine/PDFMaker.h"

namespace {

const char kUser[] = "user";
const char kOwner[] = "owner";

// The library's page count of a file, -1 when it cannot read it (or, with `aes256`, when it is
// not encrypted with AES-256).
int Pages(const std::string& file, const char* password, bool aes256) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(file.c_str(), password);
        int revision = 0, permissions = 0;
        if (aes256 && !(pdf.isEncrypted(revision, permissions) && revision == 6)) return -1;
        return static_cast<int>(pdf.getAllPages().size());
    } catch (...) {
        return -1;
    }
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
    const int after = Pages(copy, kUser, true);
    if (after < 0) fuzzsupport::Fail("the copy does not open as AES-256 with its user password");
    const int before = Pages(source, nullptr, false);
    if (before >= 0 && after != before) fuzzsupport::Fail("the copy has other pages than its source");
    return 0;
}

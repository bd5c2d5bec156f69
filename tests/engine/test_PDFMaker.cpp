/*
 * Runs TPDFMaker against small PDFs built on the spot and reads the results back with qpdf, so
 * success is judged on the written file and not just the return code. The fixture writes a plain
 * one-page source into one temporary folder and sends output to another; a leftover temporary file
 * therefore shows up as an extra name in the output folder. A typical test sets passwords and
 * Allow flags on a maker, calls EncryptPDF, checks the code and LastError, then opens the copy
 * through OpenPdf. The captured log is a second witness: it tells whether the copy was written
 * object by object or by the library's writer. Permission values are pinned first as plain numbers
 * and then compared with what lands in real files.
 */
#include "engine/PDFMaker.h"

#include <gtest/gtest.h>

#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/FailingOutput.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/PdfCompare.h"
#include "shared/core/ZyLog.h"

using testsupport::ReadFileText;
using testsupport::TempDir;
using testsupport::WriteFileText;
namespace fs = std::filesystem;

namespace {

// The library always grants bit 10 (accessibility) when it writes AES-256.
constexpr std::uint32_t kAccessibilityBit = 0x200u;

using LogCapture = testsupport::TLogCapture;

// Everything the process writes to its standard error while the object lives.
class StderrCapture {
public:
    // Redirects at descriptor level, so output is caught whether it comes through C stdio, C++
    // streams or a direct write. The flush comes first, because text still buffered at this point
    // belongs to the old destination. The duplicate in saved_ is the way back; the file's own
    // descriptor can be closed once descriptor 2 refers to the same open file.
    explicit StderrCapture(const fs::path& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Puts the descriptor back even when a test leaves the scope early; after Text() this does
    // nothing.
    ~StderrCapture() { Restore(); }
    // Ends the capture as well as reading it: the restore flushes pending output into the file
    // first, so the text is complete. Anything written to standard error afterwards is no longer
    // caught.
    std::string Text() {
        Restore();
        return ReadFileText(file_);
    }

private:
    void Restore() {
        // A negative saved_ means the descriptor is already back. Without this check, the
        // destructor after Text() would duplicate a closed descriptor.
        if (saved_ < 0) return;
        // Must run while descriptor 2 still points at the file, or the buffered tail of the output
        // would go to the real standard error.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    fs::path file_;
    int saved_ = -1;
};

// Spliced unescaped into PDF literal strings and searched for in page contents, so it must hold no
// parentheses or backslashes.
const std::string kPageText = "Quarterly figures 2024";

// A one-page document with a line of text, made with the library itself.
void WritePlainPdf(const fs::path& file) {
    QPDF pdf;
    pdf.emptyPDF();
    // Made an indirect object so that the page holds a reference to it instead of a copy of the
    // dictionary.
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /Name /F1 /BaseFont /Helvetica >>"));
    QPDFObjectHandle contents = pdf.newStream("BT /F1 24 Tf 72 720 Td (" + kPageText + ") Tj ET\n");
    QPDFObjectHandle page = QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << >> >> >>");
    // Object handles share the underlying dictionary, so replacing a key in the nested /Font
    // dictionary changes the page itself.
    page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/Contents", contents);
    // The false argument appends the page at the end instead of putting it in front.
    QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(page), false);
    QPDFWriter writer(pdf, file.c_str());
    // A fixed /ID instead of a generated one keeps the output the same from run to run. It has to
    // be set before write().
    writer.setStaticID(true);
    writer.write();
}

// An already secured document (AES-256) with the given passwords and switches.
void WriteEncryptedPdf(const fs::path& plain, const fs::path& file, const std::string& user, const std::string& owner,
                       bool extract, bool annotate, qpdf_r3_print_e print) {
    QPDF pdf;
    pdf.processFile(plain.c_str());
    QPDFWriter writer(pdf, file.c_str());
    // The fixed arguments grant accessibility, refuse assembly, separate form filling and other
    // changes, and encrypt the metadata. Extraction, annotation and printing are the caller's
    // choice.
    writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, extract, false, annotate, false, false, print,
                                     true);
    writer.write();
}

// What a secured document reveals when opened with a password.
struct Opened {
    // Set as the last step of OpenPdf, so true means the document was opened, its pages counted
    // and its first page decoded. When it is false, the other fields may be only partly filled.
    bool ok = false;
    int errorCode = 0;  // qpdf_error_code_e when not ok
    bool encrypted = false;
    int R = 0;
    // Signed, as the library reports it. Tests cast it to unsigned to compare bits: -1852 is
    // 0xFFFFF8C4.
    int P = 0;
    bool aes256 = false;
    bool owner = false;  // opened with the owner password
    int pages = 0;
    std::string firstPageContent;
};

// Turns a library exception into an error code, so a refused password is an ordinary result a test
// can check. Exceptions of other types are not caught and fail the calling test.
Opened OpenPdf(const fs::path& file, const std::string& password) {
    Opened result;
    try {
        QPDF pdf;
        // Keeps the checking side from printing warnings of its own to standard error.
        pdf.setSuppressWarnings(true);
        pdf.processFile(file.c_str(), password.c_str());
        int V = 0;
        QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, embedded = QPDF::e_none;
        result.encrypted = pdf.isEncrypted(result.R, result.P, V, stream, string, embedded);
        // Encryption version 5 alone is not enough: both streams and strings must use the AESv3
        // method. The method for embedded files is fetched because the call demands it, but it is
        // not judged.
        result.aes256 = V == 5 && stream == QPDF::e_aesv3 && string == QPDF::e_aesv3;
        result.owner = pdf.ownerPasswordMatched();
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        result.pages = static_cast<int>(pages.size());
        if (!pages.empty()) {
            // Yields the decrypted and decompressed bytes. This expects /Contents to be a single
            // stream, as in the documents built here, and not an array of streams.
            auto data = pages.front().getObjectHandle().getKey("/Contents").getStreamData();
            // Copied with an explicit length, because the buffer is not zero-terminated and goes
            // away with its owner.
            result.firstPageContent.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        result.ok = true;
    } catch (const QPDFExc& e) {
        result.errorCode = e.getErrorCode();
    }
    return result;
}

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so sorting is what makes comparison with a fixed
    // list possible.
    std::sort(names.begin(), names.end());
    return names;
}

// Source and output folders are separate, so a check on out_ sees just what EncryptPDF left there.
// Member order matters: plain_ is built from src_ and must be declared after it. GoogleTest makes
// a new fixture per test, so files and log lines do not carry over.
class PDFMakerTest : public ::testing::Test {
protected:
    void SetUp() override { WritePlainPdf(plain_); }

    // Passwords are set but the Allow flags keep their defaults, so a test grants exactly what it
    // names.
    TPDFMaker Maker(const fs::path& target) {
        TPDFMaker maker(plain_.string());
        maker.TargetFile = target.string();
        maker.UserPassword = "reader pass";
        maker.OwnerPassword = "publisher pass";
        return maker;
    }

    LogCapture log_;
    TempDir src_{"pdfsrc"};
    TempDir out_{"pdfout"};
    fs::path plain_ = src_ / "Report.pdf";
};

// A document like a manual: many pages, each with link annotations whose strings (a URI, a
// title) must come out encrypted, a document information dictionary, a stream whose length is
// an object of its own, a signature whose /Contents stays plain, and (when `packed`) its objects
// in object streams, the catalog among them.
void WriteManualLikePdf(const fs::path& file, int pages, bool packed) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    // With 60 pages, the 20 links on each page give 1200 annotation objects besides the pages and
    // their contents.
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << >> >> /Annots [] >>");
        page.getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
        // Page text counts from 1: the first page reads "Quarterly figures 2024 page 1".
        page.replaceKey("/Contents", pdf.newStream("BT /F1 12 Tf 72 720 Td (" + kPageText + " page " +
                                                   std::to_string(i + 1) + ") Tj ET\n"));
        // Each link gets its own rectangle, 15 units high and 20 apart: link 0 spans 100 to 115,
        // link 19 spans 480 to 495. The page and link numbers in the URI make every annotation
        // different, so a mix-up between two objects changes a value.
        for (int link = 0; link < 20; ++link) {
            QPDFObjectHandle annotation = QPDFObjectHandle::parse(
                "<< /Type /Annot /Subtype /Link /Rect [72 " + std::to_string(100 + link * 20) + " 200 " +
                std::to_string(115 + link * 20) + "] /Border [0 0 0] /A << /S /URI /URI (https://example.org/plain-uri-" +
                std::to_string(i) + "-" + std::to_string(link) + ") >> /T (Plain#20title \\(" + std::to_string(link) +
                "\\)) >>");
            // Stored as a reference, so each annotation is an object with its own number. A direct
            // dictionary would become part of the page object.
            page.getKey("/Annots").appendItem(pdf.makeIndirectObject(annotation));
        }
        QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(page), false);
    }
    pdf.getTrailer().replaceKey(
        "/Info", pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Plain document title) /Author <feff00e4> >>")));
    pdf.getRoot().replaceKey("/Sig", pdf.makeIndirectObject(QPDFObjectHandle::parse(
                                         "<< /Type /Sig /ByteRange [0 10 20 30] /Contents <0badc0ffee0badc0ffee> >>")));
    // A name with an escaped character and an entry whose value is null, two forms that a writer
    // handling names and dictionaries by itself has to carry over.
    pdf.getRoot().replaceKey("/Names", QPDFObjectHandle::parse("<< /Odd#20Name (x) /Empty null >>"));
    QPDFWriter writer(pdf, file.c_str());
    writer.setStaticID(true);
    // Generating object streams packs the eligible objects into them, while disabling them leaves
    // each object at an offset of its own.
    writer.setObjectStreamMode(packed ? qpdf_o_generate : qpdf_o_disable);
    writer.write();
    if (!packed) {
        // The first page's contents with a length that is an object of its own, at the end.
        std::string bytes = ReadFileText(file);
        // The writer numbers objects afresh, so the number of the contents stream has to be read
        // from the written file; the number it had in `pdf` may differ.
        QPDF written;
        written.processFile(file.c_str());
        const QPDFObjGen contents =
            QPDFPageDocumentHelper(written).getAllPages().front().getObjectHandle().getKey("/Contents").getObjGen();
        // Relies on the writer putting /Length first in the stream's dictionary. The assertion
        // below stops here if that layout ever changes.
        const std::string head = std::to_string(contents.getObj()) + " 0 obj\n<< /Length ";
        const auto at = bytes.find(head);
        // A fatal assertion in a helper returns from the helper alone, so the calling test goes on
        // with the file as it was. It also requires the helper to return void.
        ASSERT_NE(at, std::string::npos);
        const auto end = bytes.find_first_of(" />\n", at + head.size());
        bytes.replace(at + head.size(), end - at - head.size(), "9999 0 R");
        const auto xref = bytes.rfind("xref\n");
        bytes.insert(xref, "9999 0 obj\n" + bytes.substr(at + head.size(), end - at - head.size()) + "\nendobj\n");
        WriteFileText(file, bytes);
    }
}

// The source and the secured copy as the library reads them (strings and streams decrypted):
// the same objects reached from the trailer with the same resolved values, streams with the same
// decoded bytes, whatever their numbers. Empty when they agree, else the first difference.
std::string CompareObjects(const fs::path& source, const fs::path& copy, const std::string& password) {
    return pdfcompare::FirstDifference(source.string(), copy.string(), password);
}

// Each flag adds fixed bits to the base value 0xFFFFF0C0: printing 0x804, copying 0x210, form
// filling 0x100 and annotations 0x20. All four together add 0xB34, giving 0xFFFFFBF4. Testing
// flags alone and combined shows that they do not disturb each other.
TEST(PDFPermissionValueTest, DocumentedValues) {
    struct Case {
        bool print, copy, forms, annotations;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {false, false, false, false, 0xFFFFF0C0u},  // -3904
        {true, false, false, false, 0xFFFFF8C4u},   // -1852
        {true, true, true, false, 0xFFFFFBD4u},     // everything the storing step can grant
        {false, true, false, false, 0xFFFFF2D0u},
        {false, false, true, false, 0xFFFFF1C0u},
        {false, false, false, true, 0xFFFFF0E0u},
        {true, true, true, true, 0xFFFFFBF4u},
    };
    for (const Case& c : cases) {
        const std::int32_t value = PDFPermissionValue(c.print, c.copy, c.forms, c.annotations);
        // Compared as unsigned, so that a failure can be read against the hexadecimal table.
        EXPECT_EQ(static_cast<std::uint32_t>(value), c.expected)
            << c.print << c.copy << c.forms << c.annotations;
        // Changing the document (bit 4) and assembling it (bit 11) are never granted.
        EXPECT_EQ(static_cast<std::uint32_t>(value) & (kPDFPermissionModify | kPDFPermissionAssemble), 0u);
    }
    // The same two values in signed form, since the /P entry of a PDF is a signed 32-bit number.
    EXPECT_EQ(PDFPermissionValue(false, false, false, false), -3904);
    EXPECT_EQ(PDFPermissionValue(true, false, false, false), -1852);
}

TEST_F(PDFMakerTest, ConstructorDefaults) {
    TPDFMaker maker("/some/where/a.pdf");
    EXPECT_EQ(maker.SourceFile, "/some/where/a.pdf");
    // The target starts out equal to the source, so a caller who sets no TargetFile gets the
    // document secured in place.
    EXPECT_EQ(maker.TargetFile, "/some/where/a.pdf");
    EXPECT_TRUE(maker.OpenPassword.empty() && maker.OwnerPassword.empty() && maker.UserPassword.empty());
    EXPECT_FALSE(maker.AllowPrinting || maker.AllowCopy || maker.AllowFormFilling || maker.AllowAnnotations);
    EXPECT_EQ(maker.LastError, 0);
}

TEST_F(PDFMakerTest, SecuredCopyOpensWithUserAndOwnerPasswordOnly) {
    const fs::path target = out_ / "secured.pdf";
    TPDFMaker maker = Maker(target);
    maker.AllowPrinting = true;
    // Taken before the call, so the later comparison covers the whole run byte by byte.
    const std::string sourceBytes = ReadFileText(plain_);

    ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk);
    EXPECT_EQ(maker.LastError, 0);
    EXPECT_EQ(ReadFileText(plain_), sourceBytes) << "the source is never changed";
    // The exact list proves two things at once: the copy exists, and any working file beside it is
    // gone.
    EXPECT_EQ(FolderNames(out_.path()), std::vector<std::string>{"secured.pdf"}) << "no temporary file left";

    const Opened asUser = OpenPdf(target, "reader pass");
    ASSERT_TRUE(asUser.ok);
    EXPECT_TRUE(asUser.encrypted);
    EXPECT_EQ(asUser.R, 6);
    EXPECT_TRUE(asUser.aes256);
    // Shows that the user password was accepted as the user password; a copy with swapped
    // passwords would open too, but fail here.
    EXPECT_FALSE(asUser.owner);
    EXPECT_EQ(asUser.pages, 1);
    EXPECT_NE(asUser.firstPageContent.find(kPageText), std::string::npos);
    // The written value is the documented one plus the accessibility bit the library always sets.
    EXPECT_EQ(static_cast<std::uint32_t>(asUser.P), static_cast<std::uint32_t>(-1852) | kAccessibilityBit);

    const Opened asOwner = OpenPdf(target, "publisher pass");
    ASSERT_TRUE(asOwner.ok);
    EXPECT_TRUE(asOwner.owner);
    EXPECT_NE(asOwner.firstPageContent.find(kPageText), std::string::npos);

    // An empty password, the beginning of the user password and the owner password in different
    // case must all fail. The error code has to be the password one, so a copy that is merely
    // unreadable does not pass as protected.
    for (const std::string& wrong : {std::string(), std::string("reader"), std::string("Publisher pass")}) {
        const Opened denied = OpenPdf(target, wrong);
        EXPECT_FALSE(denied.ok) << wrong;
        EXPECT_EQ(denied.errorCode, qpdf_e_password) << wrong;
    }
}

TEST_F(PDFMakerTest, WrittenPermissionsFollowTheFlags) {
    struct Case {
        bool print, copy, forms, annotations;
    };
    std::vector<Case> cases;
    // Bits 0 to 3 stand for printing, copying, forms and annotations, so 0 to 15 covers every
    // combination. For example, 5 grants printing and forms.
    for (int bits = 0; bits < 16; ++bits) cases.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0});
    int n = 0;
    for (const Case& c : cases) {
        // A separate file per combination, so a result left by an earlier round cannot be read by
        // mistake.
        const fs::path target = out_ / ("p" + std::to_string(n++) + ".pdf");
        TPDFMaker maker = Maker(target);
        maker.AllowPrinting = c.print;
        maker.AllowCopy = c.copy;
        maker.AllowFormFilling = c.forms;
        maker.AllowAnnotations = c.annotations;
        ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk);
        const Opened opened = OpenPdf(target, "reader pass");
        ASSERT_TRUE(opened.ok);
        // The expected value comes from the function under test elsewhere; its results are pinned
        // to literal numbers in DocumentedValues, so this test is about whether they reach the
        // file.
        const auto documented = static_cast<std::uint32_t>(PDFPermissionValue(c.print, c.copy, c.forms, c.annotations));
        // The extra bit matters only when copying is refused, because the copying flag already
        // includes bit 10.
        EXPECT_EQ(static_cast<std::uint32_t>(opened.P), documented | kAccessibilityBit)
            << c.print << c.copy << c.forms << c.annotations;
    }
    // Written object by object each time: the check found the permissions it expected.
    EXPECT_FALSE(log_.Has("library's writer")) << log_.Text();
}

// An empty user password lets anyone open the copy, yet it is still encrypted and its permissions
// still apply. No flag is set, so the base value 0xFFFFF0C0 is expected, plus the accessibility
// bit.
TEST_F(PDFMakerTest, EmptyPasswordsStillSecureTheDocument) {
    const fs::path target = out_ / "open.pdf";
    TPDFMaker maker(plain_.string());
    maker.TargetFile = target.string();
    ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk);
    const Opened opened = OpenPdf(target, "");
    ASSERT_TRUE(opened.ok);
    EXPECT_TRUE(opened.encrypted);
    EXPECT_EQ(opened.R, 6);
    EXPECT_EQ(static_cast<std::uint32_t>(opened.P), 0xFFFFF0C0u | kAccessibilityBit);
}

TEST_F(PDFMakerTest, TargetMayBeTheSource) {
    const fs::path file = out_ / "inplace.pdf";
    fs::copy_file(plain_, file);
    // Mode 0640 differs from the 0600 and 0644 commonly given to new files, so a replacement that
    // did not take over the old mode would be noticed.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TPDFMaker maker(file.string());
    maker.UserPassword = "u";
    maker.OwnerPassword = "o";
    ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk);
    // In place, a working file would have to sit in this folder or elsewhere; the list shows that
    // none remained here.
    EXPECT_EQ(FolderNames(out_.path()), std::vector<std::string>{"inplace.pdf"});
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the replaced file keeps its mode";
    const Opened opened = OpenPdf(file, "u");
    ASSERT_TRUE(opened.ok);
    EXPECT_TRUE(opened.encrypted);
    EXPECT_NE(opened.firstPageContent.find(kPageText), std::string::npos);
}

TEST_F(PDFMakerTest, EncryptedSourceKeepsItsPermissions) {
    // The source allows copying and annotations but no printing; the flags ask for the opposite.
    const fs::path source = src_ / "locked.pdf";
    // The two true arguments allow extraction and annotations. Both passwords are non-empty, so
    // the maker cannot open this file without OpenPassword.
    WriteEncryptedPdf(plain_, source, "old user", "old owner", true, true, qpdf_r3p_none);
    const Opened before = OpenPdf(source, "old user");
    ASSERT_TRUE(before.ok);

    struct Case {
        std::string name;
        std::string openPassword;
    };
    // Opening with the owner password gives full rights to the document, but must not loosen the
    // permissions written to the copy, so both ways in are tried.
    for (const Case& c : {Case{"by user password", "old user"}, Case{"by owner password", "old owner"}}) {
        const fs::path target = out_ / ("kept " + c.name + ".pdf");
        TPDFMaker maker(source.string());
        maker.TargetFile = target.string();
        maker.OpenPassword = c.openPassword;
        maker.UserPassword = "new user";
        maker.OwnerPassword = "new owner";
        // These flags would apply to an unencrypted source. Here they must have no effect, which
        // the comparison with before.P and the print bit below confirm.
        maker.AllowPrinting = true;
        maker.AllowFormFilling = true;
        ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk) << c.name;
        const Opened after = OpenPdf(target, "new user");
        ASSERT_TRUE(after.ok) << c.name;
        // No accessibility bit is added to the expectation, because the source was written by the
        // same library and already carries it.
        EXPECT_EQ(after.P, before.P) << c.name;
        EXPECT_EQ(static_cast<std::uint32_t>(after.P) & kPDFPermissionPrint, 0u) << c.name;
        EXPECT_TRUE(OpenPdf(target, "new owner").owner) << c.name;
        // The project's passwords replace the source's.
        EXPECT_FALSE(OpenPdf(target, "old user").ok) << c.name;
        EXPECT_FALSE(OpenPdf(target, "old owner").ok) << c.name;
    }
}

// With an empty user password the source opens although OpenPassword is left unset. Being readable
// without a password does not make it an unprotected source: its permissions still carry over.
TEST_F(PDFMakerTest, EncryptedSourceWithoutUserPasswordNeedsNoOpenPassword) {
    const fs::path source = src_ / "restricted.pdf";
    WriteEncryptedPdf(plain_, source, "", "old owner", false, false, qpdf_r3p_low);
    const fs::path target = out_ / "restricted.pdf";
    TPDFMaker maker(source.string());
    maker.TargetFile = target.string();
    maker.UserPassword = "new user";
    maker.OwnerPassword = "new owner";
    ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk);
    const Opened after = OpenPdf(target, "new user");
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.P, OpenPdf(source, "").P);
}

TEST_F(PDFMakerTest, ReadFailuresGiveCodeTwoAndNoTarget) {
    const fs::path locked = src_ / "locked.pdf";
    WriteEncryptedPdf(plain_, locked, "secret", "owner", true, true, qpdf_r3p_full);
    const fs::path text = src_ / "notes.pdf";
    WriteFileText(text, "These are not the bytes of a PDF document.\n");

    struct Case {
        std::string name;
        fs::path source;
        std::string openPassword;
        int lastError;
    };
    // Each cause must keep its own library code in LastError, so a caller can tell a password
    // problem from a missing or damaged file. The wrong password differs from the right one only
    // in the case of its first letter.
    const Case cases[] = {
        {"missing source", src_ / "missing.pdf", "", qpdf_e_system},
        {"password needed, none given", locked, "", qpdf_e_password},
        {"password needed, wrong one given", locked, "Secret", qpdf_e_password},
        {"not a PDF", text, "", qpdf_e_damaged_pdf},
    };
    for (const Case& c : cases) {
        // One name serves all cases, since none of them may create it.
        const fs::path target = out_ / "never.pdf";
        TPDFMaker maker(c.source.string());
        maker.TargetFile = target.string();
        maker.OpenPassword = c.openPassword;
        maker.UserPassword = "u";
        maker.OwnerPassword = "o";
        EXPECT_EQ(maker.EncryptPDF(), kPDFMakerReadFailed) << c.name;
        EXPECT_EQ(maker.LastError, c.lastError) << c.name;
        EXPECT_TRUE(fs::is_empty(out_.path())) << c.name << ": no target and no temporary file";
    }
    // The log is not cleared between cases, so these two checks after the loop cover the messages
    // of all of them.
    EXPECT_TRUE(log_.Has("PDF security: cannot read \"" + (src_ / "missing.pdf").string() + "\""));
    EXPECT_FALSE(log_.Has("Secret")) << "passwords never reach the log";
}

TEST_F(PDFMakerTest, WriteFailureLeavesSourceAndTargetAlone) {
    // The folder of the target does not exist.
    {
        TPDFMaker maker = Maker(out_ / "no such folder" / "x.pdf");
        EXPECT_EQ(maker.EncryptPDF(), kPDFMakerWriteFailed);
        EXPECT_EQ(maker.LastError, qpdf_e_system);
    }
    // The target is a folder: the finished copy cannot be moved there, and is removed.
    {
        const fs::path folder = out_ / "taken.pdf";
        fs::create_directory(folder);
        // The file inside shows that the folder was neither replaced nor emptied on the way to the
        // failure.
        WriteFileText(folder / "inside.txt", "keep");
        TPDFMaker maker = Maker(folder);
        EXPECT_EQ(maker.EncryptPDF(), kPDFMakerWriteFailed);
        EXPECT_EQ(FolderNames(out_.path()), std::vector<std::string>{"taken.pdf"});
        EXPECT_EQ(ReadFileText(folder / "inside.txt"), "keep");
    }
    // In place, with a folder the copy cannot be written to: the source stays as it was.
    {
        const fs::path source = src_ / "inplace.pdf";
        fs::copy_file(plain_, source);
        const std::string before = ReadFileText(source);
        TPDFMaker maker(source.string());
        maker.TargetFile = (src_ / "gone" / "inplace.pdf").string();
        EXPECT_EQ(maker.EncryptPDF(), kPDFMakerWriteFailed);
        EXPECT_EQ(ReadFileText(source), before);
    }
    // The disk fills up while the secured copy is written, in place: the source stays as it
    // was and nothing is left beside it.
    {
        // A folder of its own, because out_ already holds taken.pdf from the block above and the
        // final list must name just the source.
        const fs::path folder = out_ / "full";
        fs::create_directory(folder);
        const fs::path source = folder / "inplace.pdf";
        fs::copy_file(plain_, source);
        const std::string before = ReadFileText(source);
        TPDFMaker maker(source.string());
        maker.UserPassword = "reader pass";
        // Created after the source has been copied and its bytes read, so the limit of half the
        // source's size affects only what follows. It lasts to the end of the block; the checks
        // below only read.
        testsupport::ScopedFailingWrites full(before.size() / 2);
        EXPECT_EQ(maker.EncryptPDF(), kPDFMakerWriteFailed);
        EXPECT_EQ(maker.LastError, qpdf_e_system);
        EXPECT_EQ(ReadFileText(source), before);
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"inplace.pdf"});
    }
    EXPECT_TRUE(log_.Has("PDF security: cannot write"));
}

TEST_F(PDFMakerTest, LibraryWarningsGoToTheLogNotToStandardError) {
    // A document whose cross-reference offset is wrong: readable only after repair, with warnings.
    std::string bytes = ReadFileText(plain_);
    // Searched from the end, because the last startxref is the one a reader uses.
    const auto at = bytes.rfind("startxref\n");
    ASSERT_NE(at, std::string::npos);
    const auto numberStart = at + std::string("startxref\n").size();
    const auto numberEnd = bytes.find('\n', numberStart);
    // Only the digits between the two line ends are exchanged. The new offset 7 falls inside the
    // header line, where no cross-reference section can start, so the library has to rebuild the
    // table.
    bytes.replace(numberStart, numberEnd - numberStart, "7");
    const fs::path damaged = src_ / "damaged.pdf";
    WriteFileText(damaged, bytes);

    const fs::path target = out_ / "repaired.pdf";
    TPDFMaker maker(damaged.string());
    maker.TargetFile = target.string();
    maker.UserPassword = "u";
    maker.OwnerPassword = "o";
    // Starts at a value that is not the success code, so the check below depends on the call
    // having run.
    int code = -1;
    std::string err;
    {
        // Code and text are collected inside this block and checked after it, so the messages of
        // failing assertions go to the real standard error and not into the captured file.
        StderrCapture capture(out_.path().parent_path() / "pdfmaker-stderr.txt");
        code = maker.EncryptPDF();
        // Must come before the removal, since the text is read from that file.
        err = capture.Text();
        fs::remove(out_.path().parent_path() / "pdfmaker-stderr.txt");
    }
    EXPECT_EQ(code, kPDFMakerOk);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(log_.Has("qpdf warning: ")) << log_.Text();
    EXPECT_TRUE(OpenPdf(target, "u").ok);
}

TEST_F(PDFMakerTest, ManualsKeepEveryObjectAndShowNoPlainString) {
    // The two layouts make the maker read objects in different ways: out of object streams, and
    // one by one from the body of the file.
    for (const bool packed : {true, false}) {
        SCOPED_TRACE(packed ? "object streams" : "objects at offsets");
        const fs::path source = src_ / (packed ? "packed.pdf" : "loose.pdf");
        WriteManualLikePdf(source, 60, packed);
        const fs::path target = out_ / ("secured-" + source.filename().string());
        TPDFMaker maker(source.string());
        maker.TargetFile = target.string();
        maker.UserPassword = "reader pass";
        maker.OwnerPassword = "publisher pass";
        ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk);
        EXPECT_FALSE(log_.Has("library's writer")) << "written object by object";

        // Compares by value and not by number, since the copy may number its objects differently.
        EXPECT_EQ(CompareObjects(source, target, "reader pass"), "");
        const Opened opened = OpenPdf(target, "reader pass");
        ASSERT_TRUE(opened.ok);
        EXPECT_TRUE(opened.aes256);
        EXPECT_EQ(opened.R, 6);
        EXPECT_EQ(static_cast<std::uint32_t>(opened.P), 0xFFFFF0C0u | kAccessibilityBit);
        EXPECT_EQ(opened.pages, 60);
        EXPECT_NE(opened.firstPageContent.find(kPageText + " page "), std::string::npos) << opened.firstPageContent;

        // The raw file is searched here, not the decrypted objects, so a string that was written
        // in the clear would be found.
        const std::string bytes = ReadFileText(target);
        for (const char* plain : {"plain-uri", "Plain document title", "Plain title", "page 1)"})
            EXPECT_EQ(bytes.find(plain), std::string::npos) << plain << " is readable without the password";
        if (!packed) {
            EXPECT_NE(bytes.find("<0badc0ffee0badc0ffee>"), std::string::npos) << "a signature stays as signed";
        }
        EXPECT_NE(bytes.find("/ExtensionLevel 8"), std::string::npos);
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // test for the header as a prefix.
        EXPECT_EQ(bytes.rfind("%PDF-1.7\n", 0), 0u);
        EXPECT_FALSE(OpenPdf(target, "wrong").ok);
        EXPECT_TRUE(OpenPdf(target, "publisher pass").owner);
    }
}

// A document with one stream of `megabytes` of random bytes (nothing to compress) on its page.
void WriteLargePdf(const fs::path& file, int megabytes) {
    QPDF pdf;
    pdf.emptyPDF();
    // The cast comes before the shift, so the size is computed in size_t: 24 becomes 25,165,824
    // bytes.
    std::string data(static_cast<std::size_t>(megabytes) << 20, '\0');
    // A fixed, nonzero start value gives the same bytes on every run. Zero would not work, because
    // the xorshift steps below turn zero into zero.
    std::uint64_t x = 88172645463325252ull;
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Contents", pdf.newStream("BT ET\n"));
    // Hung on the page so that it is reachable and gets written, but kept out of /Contents, which
    // stays a tiny valid stream.
    page.replaceKey("/PieceInfo", pdf.newStream(data));
    QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(page), false);
    QPDFWriter writer(pdf, file.c_str());
    // Skips compression work that could not shrink random data.
    writer.setCompressStreams(false);
    writer.write();
}

TEST_F(PDFMakerTest, CancelStopsAtTheFirstAnswerAndLeavesNothing) {
    const fs::path plain = src_ / "large.pdf";
    WriteLargePdf(plain, 24);
    const fs::path locked = src_ / "large-locked.pdf";
    WriteEncryptedPdf(plain, locked, "", "old owner", true, true, qpdf_r3p_full);
    // Written object by object (and checked), and written by the library's writer.
    for (const fs::path& source : {plain, locked}) {
        SCOPED_TRACE(source.filename().string());
        TPDFMaker maker(source.string());
        maker.TargetFile = (out_ / "copy.pdf").string();
        maker.UserPassword = "u";
        int asked = 0;
        // The first run never cancels and merely counts the questions, which gives the later runs
        // their stopping points.
        maker.CancelRequested = [&asked] {
            ++asked;
            return false;
        };
        ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk);
        const int whole = asked;
        ASSERT_GT(whole, 20) << "asked between objects and pieces of the stream";
        // Removed so that an empty folder in the loop below means that the cancelled run left
        // nothing.
        fs::remove(out_ / "copy.pdf");

        // Stops at the first question, at about a quarter, half and three quarters, and just
        // before the last one. With 100 questions these are 1, 25, 50, 75 and 99. The check above
        // that there are more than 20 keeps the five points apart.
        for (const int at : {1, whole / 4, whole / 2, whole * 3 / 4, whole - 1}) {
            SCOPED_TRACE(at);
            int answeredStop = 0;
            asked = 0;
            maker.CancelRequested = [&] {
                // Says no until question number `at` and yes from then on. If the maker asked
                // again after a yes, answeredStop would reach 2 and the check below would fail.
                if (++asked < at) return false;
                ++answeredStop;
                return true;
            };
            // Each round needs its own cancellation message, not one left by the round before.
            log_.Clear();
            EXPECT_EQ(maker.EncryptPDF(), kPDFMakerCancelled);
            EXPECT_EQ(answeredStop, 1) << "nothing goes on after the first stop";
            // A cancellation is not a library failure, so no error code may be reported, and the
            // log must not call it an error either.
            EXPECT_EQ(maker.LastError, 0);
            EXPECT_TRUE(fs::is_empty(out_.path())) << "no copy and no temporary file";
            EXPECT_TRUE(log_.Has("PDF security: securing \"" + source.string() + "\" was cancelled"));
            EXPECT_FALSE(log_.Has("Error")) << log_.Text();
        }
    }
}

TEST_F(PDFMakerTest, WhatTheStreamedWriterRefusesTheLibraryWrites) {
    // A catalog written into the trailer itself: the streamed writer keeps catalogs that are
    // objects of their own; this one goes to the library's writer.
    const std::string pdf =
        "%PDF-1.4\n1 0 obj\n<< /Type /Pages /Kids [2 0 R] /Count 1 >>\nendobj\n"
        "2 0 obj\n<< /Type /Page /Parent 1 0 R /MediaBox [0 0 200 200] /Contents 3 0 R >>\nendobj\n"
        "3 0 obj\n<< /Length 5 >>\nstream\nBT ET\nendstream\nendobj\n"
        "trailer\n<< /Root << /Type /Catalog /Pages 1 0 R >> >>\n%%EOF\n";
    // The text above has no cross-reference table and no startxref, so no byte offsets need to be
    // kept right when editing it; the library finds the objects by scanning.
    const fs::path source = src_ / "direct-catalog.pdf";
    WriteFileText(source, pdf);
    TPDFMaker maker(source.string());
    maker.TargetFile = (out_ / "copy.pdf").string();
    maker.UserPassword = "u";
    ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk);
    // The reason in brackets is part of the check: falling back for some other cause would not
    // satisfy it.
    EXPECT_TRUE(log_.Has("is written by the library's writer (the catalog is no indirect dictionary)")) << log_.Text();
    const Opened opened = OpenPdf(out_ / "copy.pdf", "u");
    ASSERT_TRUE(opened.ok);
    EXPECT_TRUE(opened.aes256);
    // The page tree hangs on the catalog in the trailer, so a page count of 1 shows that this
    // catalog survived.
    EXPECT_EQ(opened.pages, 1);
}

}  // namespace

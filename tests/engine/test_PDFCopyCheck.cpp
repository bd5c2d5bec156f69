// The library's check of a secured copy against its source: it passes the copies the engine and
// the library itself write, and names the difference in copies that differ from their source in
// one thing each (made by editing the source and having the library encrypt the result).

#include "engine/PDFCopyCheck.h"

#include <gtest/gtest.h>

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/PDFMaker.h"
#include "engine/PDFStreamedCopy.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/PdfHandMade.h"

using handmade::TPdfFile;
using handmade::TXRef;
using testsupport::TempDir;
using testsupport::WriteFileText;
namespace fs = std::filesystem;

namespace {

const std::string kUser = "user-pw";
const std::string kOwner = "owner-pw";
// What the library writes for no permission (bit 10 is always set with AES-256).
constexpr std::int32_t kWrittenNone = static_cast<std::int32_t>(0xFFFFF0C0u | 0x200u);

struct TParts {
    std::string count = "9 0 R";
    std::string nine = "1";
    std::string kids = "[3 0 R]";
    std::string title = "(Report title)";
    std::string content = "BT /F1 24 Tf 72 700 Td (Quarterly figures) Tj ET";
    std::string extra;  // more objects, written as they are
};

std::string Document(const TParts& p) {
    TPdfFile f;
    f.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.Object(2, "<< /Type /Pages /Kids " + p.kids + " /Count " + p.count + " >>");
    f.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
                "/Contents 5 0 R >>");
    f.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    f.Stream(5, "", p.content);
    f.Object(6, "<< /Title " + p.title + " >>");
    f.Object(9, p.nine);
    if (!p.extra.empty()) f.Object(10, p.extra);
    f.EndRevision(TXRef::Table, "/Root 1 0 R /Info 6 0 R");
    return f.Bytes();
}

// The document encrypted by the library's writer with the test passwords and no permission, its
// streams as they are (the library compresses them otherwise, and the check compares streams as
// stored).
void LibraryCopy(const fs::path& plain, const fs::path& copy, bool keepUnused = false) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(plain.c_str());
    QPDFWriter writer(pdf, copy.c_str());
    writer.setPreserveUnreferencedObjects(keepUnused);
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setR6EncryptionParameters(kUser.c_str(), kOwner.c_str(), false, false, false, false, false, false,
                                     qpdf_r3p_none, true);
    writer.write();
}

class PDFCopyCheckTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFileText(source_, Document(TParts())); }
    std::string Check(const fs::path& copy, std::optional<std::int32_t> permissions = kWrittenNone) {
        return CheckSecuredCopy(source_.string(), copy.string(), kUser, permissions).Difference;
    }
    testsupport::TLogCapture log_;
    TempDir dir_{"pdfcheck"};
    fs::path source_ = dir_ / "source.pdf";
};

TEST_F(PDFCopyCheckTest, PassesTheEnginesAndTheLibrarysCopies) {
    const fs::path ours = dir_ / "ours.pdf";
    TPDFMaker maker(source_.string());
    maker.TargetFile = ours.string();
    maker.UserPassword = kUser;
    maker.OwnerPassword = kOwner;
    ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk);
    const TPdfCopyCheckResult result = CheckSecuredCopy(source_.string(), ours.string(), kUser, kWrittenNone);
    EXPECT_EQ(result.Difference, "");
    EXPECT_EQ(result.Pages, 1);
    EXPECT_EQ(result.Objects, 7);  // catalog, pages, page, font, contents, information, the count

    const fs::path library = dir_ / "library.pdf";
    LibraryCopy(source_, library);
    EXPECT_EQ(Check(library), "");
}

TEST_F(PDFCopyCheckTest, NamesWhatDiffers) {
    struct TCase {
        std::string name;
        std::function<void(TParts&)> change;
        std::string expected;  // a piece of the difference
        bool keepUnused = false;
    };
    const std::vector<TCase> cases = {
        {"a number that refers to itself", [](TParts& p) { p.nine = "9 0 R"; }, "object 9 0"},
        {"a number changed", [](TParts& p) { p.nine = "2"; }, "object 9 0 (copy"},
        {"a number written in place of its reference", [](TParts& p) { p.count = "1"; }, "became"},
        {"a string changed", [](TParts& p) { p.title = "(Report titlE)"; }, "string"},
        {"stream data changed", [](TParts& p) { p.content[30] = 'q'; }, "stream data changed"},
        {"a page missing", [](TParts& p) { p.kids = "[]"; }, "/Kids"},
        {"an entry added", [](TParts& p) { p.title = "(Report title) /Subject (Added)"; }, "/Subject was added"},
        {"an object nothing uses", [](TParts& p) { p.extra = "(Superseded text)"; }, "not used", true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TParts parts;
        c.change(parts);
        const fs::path edited = dir_ / ("edited" + std::to_string(n) + ".pdf");
        const fs::path copy = dir_ / ("copy" + std::to_string(n) + ".pdf");
        ++n;
        WriteFileText(edited, Document(parts));
        LibraryCopy(edited, copy, c.keepUnused);
        const std::string difference = Check(copy);
        EXPECT_NE(difference.find(c.expected), std::string::npos) << difference;
    }
}

// The engine's own copy, its source recorded by the check as the writer reads it, then damaged
// in one place of its bytes (the same length, so the file's table still holds): the check with
// that record, and the check that reads the source afresh, both catch it and name it.
TEST_F(PDFCopyCheckTest, CatchesADamagedCopy) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(source_.c_str());
    std::unique_ptr<TPdfSourceRecord> record = std::make_unique<TPdfSourceRecord>(pdf);
    std::string written;
    Pl_String out("copy", nullptr, written);
    const auto encryption = [](QPDFWriter& writer) {
        writer.setR6EncryptionParameters(kUser.c_str(), kOwner.c_str(), false, false, false, false, false, false,
                                         qpdf_r3p_none, true);
    };
    WriteStreamedSecuredCopy(pdf, encryption, kUser, "", out, {},
                             [&record](const QPDFObjGen& og, QPDFObjectHandle& object) { record->Record(og, object); });
    const fs::path copy = dir_ / "copy.pdf";
    WriteFileText(copy, written);
    ASSERT_EQ(CheckSecuredCopy(*record, source_.string(), copy.string(), kUser, kWrittenNone).Difference, "");

    // Where the content stream's bytes begin: the stream that is neither the table nor an
    // object stream (the copy's objects are loose, as the source's are).
    std::size_t content = std::string::npos;
    for (std::size_t at = written.find(">>\nstream\n"); at != std::string::npos;
         at = written.find(">>\nstream\n", at + 1)) {
        const std::string dict = written.substr(written.rfind(" obj\n", at), at - written.rfind(" obj\n", at));
        if (dict.find("/XRef") == std::string::npos && dict.find("/ObjStm") == std::string::npos)
            content = at + 10;
    }
    ASSERT_NE(content, std::string::npos);

    struct TCase {
        std::string name;
        std::function<void(std::string&)> damage;
        std::string expected;  // a piece of the difference
    };
    const auto replace = [](const std::string& from, const std::string& to) {
        return [from, to](std::string& bytes) {
            const std::size_t at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            bytes.replace(at, from.size(), to);
        };
    };
    const std::vector<TCase> cases = {
        {"a number changed", replace("612", "613"), "/MediaBox [2]"},
        {"a name changed", replace("/Helvetica", "/Helveticb"), "/BaseFont"},
        {"a reference moved to another object",
         [](std::string& bytes) {
             const std::size_t at = bytes.find("/Parent ") + 8;
             bytes[at] = bytes[at] == '1' ? '2' : '1';
         },
         "/Parent"},
        // A bit of the stream's IV: the first byte of the decrypted stream changes, nothing else.
        {"one byte of a stream changed", [content](std::string& bytes) { bytes[content + 3] ^= 1; },
         "stream data changed"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = written;
        c.damage(damaged);
        const fs::path path = dir_ / ("damaged" + std::to_string(n++) + ".pdf");
        WriteFileText(path, damaged);
        const std::string recorded =
            CheckSecuredCopy(*record, source_.string(), path.string(), kUser, kWrittenNone).Difference;
        EXPECT_NE(recorded.find(c.expected), std::string::npos) << recorded;
        const std::string afresh = Check(path);
        EXPECT_NE(afresh.find(c.expected), std::string::npos) << afresh;
    }
}

TEST_F(PDFCopyCheckTest, NamesAWrongEncryptionOrAnUnreadableCopy) {
    const fs::path library = dir_ / "library.pdf";
    LibraryCopy(source_, library);
    EXPECT_NE(Check(library, -4).find("permissions"), std::string::npos);
    EXPECT_NE(CheckSecuredCopy(source_.string(), library.string(), "wrong", std::nullopt).Difference.find("password"),
              std::string::npos);
    EXPECT_NE(Check(source_).find("not encrypted"), std::string::npos);
    const fs::path missing = dir_ / "missing.pdf";
    EXPECT_NE(Check(missing).find("cannot be read"), std::string::npos);
}

TEST_F(PDFCopyCheckTest, StopsWhenCancelled) {
    const fs::path library = dir_ / "library.pdf";
    LibraryCopy(source_, library);
    EXPECT_THROW(CheckSecuredCopy(source_.string(), library.string(), kUser, kWrittenNone, [] { return true; }),
                 EPdfCancelled);
}

}  // namespace

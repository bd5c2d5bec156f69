// PDF securing on hand-made documents, one structure each: every one goes through the engine's
// TPDFMaker (which writes it object by object and has the library check the copy), and the copy
// is compared with its source by the PDF library (resolved values, decoded streams) and by
// poppler's tools (page count, text, the first page's pixels).

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/PDFMaker.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/PdfCompare.h"
#include "tests/engine/PdfHandMade.h"

using handmade::TPdfFile;
using handmade::TXRef;
using testsupport::ReadFileText;
using testsupport::RunProcess;
using testsupport::TempDir;
using testsupport::WriteFileText;
namespace fs = std::filesystem;

namespace {

// The two passwords differ, and the checks below open each copy with the user password, so they
// see what an ordinary reader sees.
const std::string kUser = "user-pw";
const std::string kOwner = "owner-pw";
// Goes unescaped into a PDF string and is searched for in the extracted text, so it must hold no
// parentheses or backslashes.
const std::string kText = "Marker text 4711";

std::string Content() { return "BT /F1 24 Tf 72 700 Td (" + kText + ") Tj ET"; }

// The parts of a one-page document that a case may change.
struct TParts {
    // Appended directly after the previous entry, so a value must begin with a space, as in "
    // /Lang 19 0 R". The same holds for `page`.
    std::string catalog;                  // more catalog entries
    std::string count = "1";              // the page tree's /Count
    std::string page;                     // more page entries
    std::string mediaBox = "[0 0 612 792]";
    // May name another object or generation, such as "4 2 R". The case then has to write that
    // object itself and usually turns writeFont off.
    std::string font = "4 0 R";           // the page's font
    // Turned off when object 4 comes from elsewhere, for example from an object stream. Otherwise
    // the same number would be defined twice in one revision.
    bool writeFont = true;                // object 4 is the font
    std::string baseFont = "/Helvetica";
    bool writeContent = true;             // object 5 is the contents
};

// The object numbers are fixed across these helpers: 1 catalog, 2 page tree, 3 page, 4 font, 5
// contents. Cases must use other numbers for what they add.
std::string Catalog(const TParts& p) { return "<< /Type /Catalog /Pages 2 0 R" + p.catalog + " >>"; }
std::string Pages(const TParts& p) { return "<< /Type /Pages /Kids [3 0 R] /Count " + p.count + " >>"; }
std::string Page(const TParts& p) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox " + p.mediaBox + " /Resources << /Font << /F1 " + p.font +
           " >> >> /Contents 5 0 R" + p.page + " >>";
}
std::string Font(const std::string& baseFont = "/Helvetica") {
    return "<< /Type /Font /Subtype /Type1 /BaseFont " + baseFont + " >>";
}
// The text is placed between parentheses without escaping, so callers pass plain words.
std::string Annotation(const std::string& text) {
    return "<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Contents (" + text + ") >>";
}

// Leaves the revision open, so that callers can add objects before the cross-reference section is
// written.
void WriteBasic(TPdfFile& f, const TParts& p) {
    f.Object(1, Catalog(p));
    f.Object(2, Pages(p));
    f.Object(3, Page(p));
    if (p.writeFont) f.Object(4, Font(p.baseFont));
    if (p.writeContent) f.Stream(5, "", Content());
}

std::string Basic(const TParts& p, const std::function<void(TPdfFile&)>& more = {}, TXRef kind = TXRef::Table,
                  const std::string& version = "1.7") {
    TPdfFile f(version);
    WriteBasic(f, p);
    // Runs after the basic objects and before the revision ends, so what it adds or changes
    // belongs to the same cross-reference section. An empty function is skipped; calling it would
    // throw.
    if (more) more(f);
    f.EndRevision(kind, "/Root 1 0 R");
    return f.Bytes();
}

// A document whose annotation (and the title it shares with the document information) lie in an
// object stream, then an update in the given form that replaces them or deletes them.
std::string UpdatedObjectStream(TXRef update, bool deleteThem) {
    TPdfFile f;
    TParts p;
    p.page = " /Annots [6 0 R]";
    // The font is written below as a member of object stream 10 instead.
    p.writeFont = false;
    WriteBasic(f, p);
    f.ObjectStream(10, {{4, Font()}, {6, Annotation("Secret revision one note")}, {7, "(Secret revision one title)"}});
    f.Object(8, "<< /Title 7 0 R >>");
    // The first revision needs a cross-reference stream whatever form the update takes, because a
    // classic table has no entry type for objects inside object streams.
    f.EndRevision(TXRef::Stream, "/Root 1 0 R /Info 8 0 R");
    if (deleteThem) {
        // A page without /Annots and an information dictionary without /Title, so nothing refers
        // to objects 6 and 7 once they are freed.
        TParts without;
        f.Object(3, Page(without));
        f.Object(8, "<< /Producer (Revision two) >>");
        f.Free(6);
        f.Free(7);
    } else {
        // Written as ordinary objects under the old numbers. The newer entries take precedence
        // over the members of stream 10, whose bytes stay in the file.
        f.Object(6, Annotation("Public revision two note"));
        f.Object(7, "(Public revision two title)");
    }
    f.EndRevision(update, "/Root 1 0 R /Info 8 0 R");
    return f.Bytes();
}

struct TCase {
    TCase(std::string caseName, std::function<std::string()> maker, std::vector<std::string> goneTexts = {},
          bool readsSource = true)
        : name(std::move(caseName)), make(std::move(maker)), gone(std::move(goneTexts)), popplerReadsSource(readsSource) {}
    std::string name;
    // A function and not finished bytes, so each document is built only when its case runs.
    std::function<std::string()> make;
    std::vector<std::string> gone;  // in the source's bytes, never in the copy
    // Poppler refuses a cross-reference table of two thousand million entries; the copy, numbered
    // densely, it reads.
    bool popplerReadsSource = true;
};

std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    // Object 9 is nothing but the number 1, so the page count has to be looked up through a
    // reference.
    cases.emplace_back(TCase{"indirect /Count", [] {
                         TParts p;
                         p.count = "9 0 R";
                         return Basic(p, [](TPdfFile& f) { f.Object(9, "1"); });
                     }});
    // A lost rotation would turn the rendered page upright, which the pixel comparison notices.
    cases.emplace_back(TCase{"indirect /Rotate", [] {
                         TParts p;
                         p.page = " /Rotate 11 0 R";
                         return Basic(p, [](TPdfFile& f) { f.Object(11, "90"); });
                     }});
    // One member of the array is a reference, here to a real number and not an integer.
    cases.emplace_back(TCase{"a /MediaBox member", [] {
                         TParts p;
                         p.mediaBox = "[0 0 12 0 R 792]";
                         return Basic(p, [](TPdfFile& f) { f.Object(12, "612.0"); });
                     }});
    cases.emplace_back(TCase{"indirect /BaseFont", [] {
                         TParts p;
                         p.baseFont = "13 0 R";
                         return Basic(p, [](TPdfFile& f) { f.Object(13, "/Courier"); });
                     }});
    cases.emplace_back(TCase{"indirect /Length", [] {
                         TParts p;
                         // The stream helper called next writes object 5 itself, with its length
                         // in object 14.
                         p.writeContent = false;
                         return Basic(p, [](TPdfFile& f) { f.StreamWithIndirectLength(5, "", Content(), 14); });
                     }});
    cases.emplace_back(TCase{"indirect boolean, string, null, array and dictionary", [] {
                         TParts p;
                         p.catalog = " /MarkInfo << /Marked 15 0 R >> /PageLabels 16 0 R /Lang 19 0 R";
                         // Built without Basic, because the trailer needs an /Info entry that
                         // Basic does not offer.
                         TPdfFile f;
                         WriteBasic(f, p);
                         f.Object(15, "true");
                         f.Object(16, "<< /Nums 20 0 R >>");
                         f.Object(17, "<< /Title 18 0 R /Subject 19 0 R /Keywords 21 0 R >>");
                         // After C++ unescaping, the PDF string holds escaped parentheses, an
                         // escaped backslash and the escape for a carriage return, so the value
                         // survives only if it is decoded and written again correctly.
                         f.Object(18, "(Indirect title \\(with parentheses\\) and \\\\ backslash\\r)");
                         // Referenced from both the catalog and the information dictionary, so one
                         // null object is reached twice.
                         f.Object(19, "null");
                         f.Object(20, "[0 << /S /D /P <feff0041> >>]");
                         f.EndRevision(TXRef::Table, "/Root 1 0 R /Info 17 0 R");  // 21 does not exist
                         return f.Bytes();
                     }});
    // The four update cases combine both section forms with replacing and deleting. The text to be
    // gone is the common beginning of the old note and the old title, so either one surviving is
    // enough to fail.
    cases.emplace_back(TCase{"update with a table replacing object stream members",
                     [] { return UpdatedObjectStream(TXRef::Table, false); }, {"Secret revision one"}});
    cases.emplace_back(TCase{"update with a table deleting object stream members",
                     [] { return UpdatedObjectStream(TXRef::Table, true); }, {"Secret revision one"}});
    cases.emplace_back(TCase{"update with a stream replacing object stream members",
                     [] { return UpdatedObjectStream(TXRef::Stream, false); }, {"Secret revision one"}});
    cases.emplace_back(TCase{"update with a stream deleting object stream members",
                     [] { return UpdatedObjectStream(TXRef::Stream, true); }, {"Secret revision one"}});
    // Here the classic table covers the ordinary objects, while the members of stream 10 can be
    // found only through the additional cross-reference stream.
    cases.emplace_back(TCase{"hybrid-reference file", [] {
                         TPdfFile f;
                         TParts p;
                         p.writeFont = false;
                         p.page = " /Annots [6 0 R]";
                         WriteBasic(f, p);
                         f.ObjectStream(10, {{4, Font()}, {6, Annotation("Packed note")}});
                         f.EndRevision(TXRef::Hybrid, "/Root 1 0 R");
                         return f.Bytes();
                     }});
    // The section is present but its offsets are off, so objects have to be found by repair and
    // not by position.
    cases.emplace_back(TCase{"wrong offsets", [] {
                         return Basic(TParts(), [](TPdfFile& f) { f.ShiftOffsets(7); });
                     }});
    cases.emplace_back(TCase{"no cross-reference section", [] { return Basic(TParts(), {}, TXRef::None); }});
    // The page refers to "4 2 R", so the lookup has to respect the generation and not just the
    // number.
    cases.emplace_back(TCase{"generation above 0", [] {
                         TParts p;
                         p.writeFont = false;
                         p.font = "4 2 R";
                         return Basic(p, [](TPdfFile& f) { f.Object(4, Font("/Times-Roman"), 2); });
                     }});
    cases.emplace_back(TCase{"free list and a number used again", [] {
                         TPdfFile f;
                         TParts p;
                         p.page = " /Annots [20 0 R]";
                         WriteBasic(f, p);
                         f.Object(20, Annotation("Junk one"));
                         f.Object(21, "(Junk two)");
                         f.EndRevision(TXRef::Table, "/Root 1 0 R /Info 22 0 R");
                         TParts q;
                         q.font = "21 1 R";
                         f.Object(3, Page(q));
                         f.Free(20);
                         // Number 21 held a string in the first revision and returns as a font
                         // with generation 1, the generation a freed number takes on reuse. The
                         // page refers to "21 1 R", so confusing the two would put a string where
                         // the font belongs.
                         f.Object(21, Font("/Courier"), 1);
                         f.Free(22);
                         f.EndRevision(TXRef::Table, "/Root 1 0 R");
                         return f.Bytes();
                     },
                     {"Junk one", "Junk two"}});
    // PDF reserves number 0 for the head of the free list. Nothing refers to this object, so its
    // text must not reach the copy.
    cases.emplace_back(TCase{"object 0 in use", [] {
                         return Basic(TParts(), [](TPdfFile& f) { f.Object(0, "(Object zero in use)"); });
                     },
                     {"Object zero in use"}});
    // Also unreferenced, so it must vanish. Keeping the source's numbers would force a table of
    // five million entries.
    cases.emplace_back(TCase{"object 5,000,000", [] {
                         return Basic(TParts(), [](TPdfFile& f) { f.Object(5000000, "(Far away)"); });
                     },
                     {"Far away"}});
    cases.emplace_back(TCase{"object 1,999,999,999 in use", [] {
                         TParts p;
                         p.writeFont = false;
                         // Unlike the two cases before, this far object is in use as the page's
                         // font, so it has to be kept under a small new number.
                         p.font = "1999999999 0 R";
                         return Basic(p, [](TPdfFile& f) { f.Object(1999999999, Font("/Courier")); });
                     },
                     {}, false});
    cases.emplace_back(TCase{"object stream with /Extends", [] {
                         TPdfFile f;
                         // The objects are written one by one, since WriteBasic would also write
                         // the page tree as a plain object 2, and here it belongs in stream 11.
                         f.Object(1, Catalog(TParts()));
                         TParts p;
                         p.page = " /Annots [6 0 R]";
                         f.Object(3, Page(p));
                         f.Stream(5, "", Content());
                         f.ObjectStream(10, {{4, Font()}});
                         f.ObjectStream(11, {{2, Pages(p)}, {6, Annotation("Extended note")}}, "/Extends 10 0 R");
                         f.EndRevision(TXRef::Stream, "/Root 1 0 R");
                         return f.Bytes();
                     }});
    cases.emplace_back(TCase{"PDF 2.0 header", [] { return Basic(TParts(), {}, TXRef::Table, "2.0"); }});
    return cases;
}

// What poppler sees of a document: its page count, its text and its first page in grey.
struct TPopplerView {
    // The whole line from pdfinfo, label and padding included, so it is compared as text.
    std::string pages;
    std::string text;
    std::string pixels;
};

TPopplerView Poppler(const fs::path& file, const std::string& password) {
    std::vector<std::string> pw;
    if (!password.empty()) pw = {"-upw", password};
    // Builds one command line per tool: the password options go right after the program name and
    // the file comes last. For pdftotext a final dash sends the text to standard output, as in
    // "pdftotext -upw user-pw -layout copy0.pdf -". Taking argv by value allows it to be extended
    // here.
    const auto run = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin() + 1, pw.begin(), pw.end());
        argv.push_back(file.string());
        if (argv[0] == "pdftotext") argv.push_back("-");
        return RunProcess(argv);
    };
    TPopplerView view;
    const auto info = run({"pdfinfo"});
    const auto at = info.out.find("Pages:");
    // Stays empty when pdfinfo printed no such line, for example because it could not open the
    // file.
    if (at != std::string::npos) view.pages = info.out.substr(at, info.out.find('\n', at) - at);
    view.text = run({"pdftotext", "-layout"}).out;
    // Without an output name, pdftoppm writes the image to standard output. At 30 dots per inch a
    // 612 by 792 point page gives 255 by 330 pixels, enough to notice missing text or a turned
    // page at little cost.
    view.pixels = run({"pdftoppm", "-r", "30", "-f", "1", "-l", "1", "-gray"}).out;
    return view;
}

class PDFStructuresTest : public ::testing::Test {
protected:
    testsupport::TLogCapture log_;
    TempDir dir_{"pdfstruct"};
};

TEST_F(PDFStructuresTest, EveryStructureIsSecuredObjectByObjectAndReadsAsItsSource) {
    int n = 0;
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir_ / ("source" + std::to_string(n) + ".pdf");
        const fs::path copy = dir_ / ("copy" + std::to_string(n) + ".pdf");
        ++n;
        WriteFileText(source, c.make());
        // The log checks below must speak of this case alone.
        log_.Clear();

        TPDFMaker maker(source.string());
        maker.TargetFile = copy.string();
        maker.UserPassword = kUser;
        maker.OwnerPassword = kOwner;
        maker.AllowPrinting = true;
        // A failure here ends the whole test, so later structures are not tried; the trace names
        // the case that stopped it.
        ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk) << log_.Text();
        EXPECT_FALSE(log_.Has("library's writer")) << log_.Text();

        // The library: the same objects with the same values, nothing it warns about.
        EXPECT_EQ(pdfcompare::FirstDifference(source.string(), copy.string(), kUser), "");
        // Exit code 0 means neither errors nor warnings. The tool returns 3 for warnings alone,
        // which would fail here as well.
        const auto check = RunProcess({"qpdf", "--password=" + kUser, "--check", copy.string()});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;

        // Densely numbered from 1: object 0 stays the head of the free list, and far numbers
        // of the source do not make the copy's table long.
        QPDF read;
        read.processFile(copy.string().c_str(), kUser.c_str());
        for (const auto& [og, entry] : read.getXRefTable()) EXPECT_NE(og.getObj(), 0) << "object 0 written";
        // /Size is one more than the highest object number. A copy that kept number 5,000,000 or
        // 1,999,999,999 would go far past this bound.
        EXPECT_LT(read.getTrailer().getKey("/Size").getIntValue(), 40);

        // Nothing a later revision replaced or deleted, nothing unused.
        if (!c.gone.empty()) {
            const fs::path plain = dir_ / ("plain" + std::to_string(n) + ".pdf");
            // Encrypted or compressed bytes would hide the text from a plain search, so the copy
            // is first rewritten decrypted, with streams expanded and no object streams.
            const auto decrypted = RunProcess({"qpdf", "--password=" + kUser, "--decrypt", "--qdf",
                                               "--object-streams=disable", copy.string(), plain.string()});
            // Code 3 means the rewritten file was produced with warnings, which is good enough for
            // a search.
            ASSERT_TRUE(decrypted.exitCode == 0 || decrypted.exitCode == 3) << decrypted.err;
            const std::string bytes = ReadFileText(plain);
            for (const std::string& text : c.gone) {
                // Guards the next check: if the source itself lacked the text, its absence from
                // the copy would prove nothing.
                EXPECT_NE(ReadFileText(source).find(text), std::string::npos) << "the source holds " << text;
                EXPECT_EQ(bytes.find(text), std::string::npos) << text << " reached the copy";
            }
        }

        // Poppler: the same pages, text and pixels.
        const TPopplerView after = Poppler(copy, kUser);
        EXPECT_NE(after.text.find(kText), std::string::npos) << after.text;
        // There is no source view to compare with in this case, so the page count is checked
        // against the literal line that pdfinfo prints.
        if (!c.popplerReadsSource) {
            EXPECT_EQ(after.pages, "Pages:           1");
            continue;
        }
        const TPopplerView before = Poppler(source, "");
        EXPECT_EQ(after.pages, before.pages);
        EXPECT_EQ(after.text, before.text);
        // Two failed renderings would both be empty and compare as equal, so the image must exist
        // first.
        EXPECT_FALSE(after.pixels.empty());
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary images on a
        // mismatch.
        EXPECT_TRUE(after.pixels == before.pixels) << "the first page looks different";
    }
}

}  // namespace

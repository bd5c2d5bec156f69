// Storing the file list into a real project database: the outcome of one save for every state of
// an item and its row, a failing item that leaves its own and every later row as it was, the
// bytes that are stored (unchanged, PDF secured, Office package with the ribbon), and the
// temporary copies.

#include "engine/clQrnfile.h"
#include "engine/QrnFilesSave.h"

#include <gtest/gtest.h>

// libzip's header (never minizip's in the same unit).
#include <zip.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "engine/PDFMaker.h"
#include "tests/engine/QrnfileTestSupport.h"
#include "tests/common/TestSupport.h"
#include "engine/OfficeHelper.h"
#include "shared/core/ZyDateTime.h"
#include "platform/ZyResources.h"
#include "shared/core/ZyfilePath.h"
#include "engine/clQrnConfig.h"

using namespace qrntest;
using testsupport::ReadFileText;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// The four ribbon templates from the source tree, registered as the program's text resources.
class RibbonResources {
public:
    // Reads the templates into texts_, builds one entry per template whose range points into that
    // string, then registers the whole table. A test that stores PowerPoint or Excel packages
    // creates this object first and keeps it alive until its last save.
    RibbonResources() {
        const std::array<const char*, 4> names = {kRibbonPowerPoint2007, kRibbonPowerPoint2010, kRibbonExcel2007,
                                                  kRibbonExcel2010};
        for (std::size_t i = 0; i < names.size(); ++i) {
            texts_[i] = ReadFileText(fs::path(CORVANTIS_SOURCE_DIR) / "resources" / "ribbons" /
                                     (std::string(names[i]) + ".xml"));
            // The entry keeps raw pointers into texts_[i], so that string must not be changed or
            // reassigned afterwards. The end pointer stops before the terminating NUL, which keeps
            // the NUL out of the resource's length.
            const auto* begin = reinterpret_cast<const unsigned char*>(texts_[i].c_str());
            entries_[i] = TResourceEntry{names[i], kRibbonResourceType, begin, begin + texts_[i].size()};
        }
        registration_ = std::make_unique<TResourceTableRegistration>(entries_.data(), entries_.size());
    }

private:
    std::array<std::string, 4> texts_;
    std::array<TResourceEntry, 4> entries_{};
    // Declared last so that it is destroyed first, while the strings and entries it was given
    // still exist.
    std::unique_ptr<TResourceTableRegistration> registration_;
};

// A minimal Office package: content types, package relationships and one part.
void WriteOfficePackage(const fs::path& file) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"doc/main.xml\"/></Relationships>"},
        {"doc/main.xml", "<?xml version=\"1.0\"?><main/>"},
    };
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // An ASSERT inside a helper returns from the helper alone. The calling test records the
    // failure but runs on, so its later checks can fail as a consequence.
    ASSERT_NE(za, nullptr);
    for (const auto& [name, content] : entries) {
        // The last argument 0 means libzip neither copies nor frees the buffer. The bytes are read
        // when zip_close writes the archive, so entries must outlive that call.
        zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// The entries of a ZIP package held in memory, by name.
std::map<std::string, std::string> ReadPackage(const std::string& bytes) {
    // Bytes that are no readable package give an empty map, so callers check count() before at(),
    // which would throw on a missing part.
    std::map<std::string, std::string> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!za) {
        // zip_open_from_source takes over the source only when it succeeds. After a failure the
        // source still belongs to this function and has to be freed here, while after a success
        // zip_close releases it.
        if (src) zip_source_free(src);
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        // st.size is the uncompressed size, so one read into a buffer of that length takes the
        // whole entry.
        std::string content(static_cast<std::size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, content.data(), st.size);
        zip_fclose(f);
        entries[st.name] = content;
    }
    zip_close(za);
    zip_error_fini(&error);
    return entries;
}

// Writes a one-page document with an empty text block, for tests that care about the file as a
// whole and not about what the page shows. The page dictionary is parsed on its own and becomes
// part of the document through makeIndirectObject.
void WritePdf(const fs::path& file) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Contents", pdf.newStream("BT ET\n"));
    QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(page), false);
    QPDFWriter writer(pdf, file.c_str());
    // A fixed document ID replaces the one qpdf would otherwise derive from such things as the
    // current time, so the ID does not vary between runs.
    writer.setStaticID(true);
    writer.write();
}

// What one attempt to open a document gave: whether the password was accepted, whether it was the
// owner's, and the permission bits. P stays 0 when the document could not be opened or is not
// encrypted.
struct PdfOpen {
    bool ok = false;
    bool owner = false;
    int P = 0;
};

// Opens the document with the password and reports the result instead of throwing. A wrong
// password and a damaged file both arrive as QPDFExc and look alike to the caller. ok is set last,
// so an exception on the way leaves it false.
PdfOpen OpenPdf(const fs::path& file, const std::string& password) {
    PdfOpen result;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(file.c_str(), password.c_str());
        int R = 0, V = 0;
        QPDF::encryption_method_e s = QPDF::e_none, t = QPDF::e_none, e = QPDF::e_none;
        pdf.isEncrypted(R, result.P, V, s, t, e);
        result.owner = pdf.ownerPasswordMatched();
        result.ok = true;
    } catch (const QPDFExc&) {
    }
    return result;
}

// Folders this test's saves left in the temporary folder (the private folders lie in a folder
// of the process there).
std::vector<std::string> SaveFolders() {
    // Searches below the temporary folder as well, and matches on the start of the name: rfind
    // with position 0 can find the prefix at the beginning and nowhere else.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(GetTempFolder()))
        if (entry.path().filename().string().rfind("qrnsave-", 0) == 0) found.push_back(entry.path().string());
    return found;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own folder, database
// and empty list. Tests fill files by hand through Item or from disk through ReadFolder, then call
// Save for a whole save or StoreOne for a single item.
class QrnFilesSaveTest : public ::testing::Test {
protected:
    TempDir dir{"qrnstore"};
    LogCapture log;
    ProjectDatabase db;
    TQrnFiles files;
    // What the project's record gives storing (StoreSettingsFrom); Save decides on PDF security.
    TQrnStoreSettings settings;
    // Built from dir, so dir has to be declared before it.
    std::string base = (dir / "base").string();

    // A fatal failure here keeps the test body from running, so the tests can rely on an open
    // database and an existing base folder.
    void SetUp() override {
        ASSERT_TRUE(db.Ok());
        fs::create_directories(base);
    }

    std::string Make(const std::string& relative, const std::string& content) {
        return MakeFile(base, relative, content);
    }
    // An item of the list with its file, as a read of the folder would have left it.
    TQrnFile& Item(const std::string& name, std::int32_t state, std::int32_t blobState, bool withFile = true) {
        // One test holds the returned reference while it adds more items, so it depends on Add
        // leaving the existing items where they are.
        TQrnFile& item = files.Add();
        item.Filename = name;
        item.FullPath = base + "/" + name;
        // States and blob states are given as numbers. The checks below show state 0 as Stored, 1
        // as New and 4 as Failed, and blob state 0 as Current, 1 as Refresh and 2 as New.
        item.State = AsState(state);
        item.BlobState = AsBlob(blobState);
        // The file says "current" and the rows put in by the tests say "old", so the first word of
        // a stored row tells whether it was rewritten.
        if (withFile) Make(name, "current " + name);
        return item;
    }
    // Encryption needs the reader on and no request to leave PDFs alone: (true, false) encrypts,
    // while (true, true) and (false, false) do not.
    bool Save(int& deleteCount, bool useReader = false, bool doNotEncrypt = false) {
        return SaveInto(db.store, deleteCount, useReader && !doNotEncrypt);
    }
    // Runs a whole save on a copy of the settings, so the EncryptPdf choice of one call does not
    // carry over to the next. The store is a parameter so that a test can pass one that was never
    // opened.
    bool SaveInto(TProjectStore& store, int& deleteCount, bool encryptPdf) {
        TQrnSaveInputs inputs;
        inputs.Settings = settings;
        inputs.Settings.EncryptPdf = encryptPdf;
        const TQrnSaveResult saved = SaveFilesIntoTable(files, store, inputs);
        // Handed out even when the save failed, because tests check how many rows were removed
        // before the failure. A replaced row counts as a deletion too.
        deleteCount = saved.DeleteCount;
        return saved.Saved;
    }
    // Stores one item without the save around it. The temporary copy stays listed in
    // files.TempFiles until DeleteTempFiles is called, and no record is kept of the settings used,
    // so the next save makes the row again.
    bool StoreOne(TQrnFile& item, bool encryptPdf) {
        TQrnStoreSettings one = settings;
        one.EncryptPdf = encryptPdf;
        return StoreFileIntoTable(item, db.store, one);
    }
};

}  // namespace

// Each case pairs an item's state and blob state with the presence of a row, and names the
// expected row and states. A row is rewritten for blob state 1 or 2, removed for state 2 or 3, and
// otherwise kept. A failed item marked for refresh that has no row stays failed and gets none, as
// failed-norow.txt shows.
TEST_F(QrnFilesSaveTest, OneSaveBringsEveryRowInLineWithItsItem) {
    struct Case {
        const char* name;
        std::int32_t state, blob;
        bool row;
        const char* rowAfter;  // nullptr: no row
        std::int32_t stateAfter, blobAfter;
    };
    const std::vector<Case> cases = {
        {"new.txt", 1, 2, false, "current", 0, 0},
        {"newwithrow.txt", 1, 2, true, "current", 0, 0},
        {"stored.txt", 0, 0, true, "old", 0, 0},
        {"refresh.txt", 0, 1, true, "current", 0, 0},
        {"gone.txt", 0, 3, true, "old", 0, 3},
        {"todelete.txt", 2, 0, true, nullptr, 3, 0},
        {"todelete-norow.txt", 2, 3, false, nullptr, 3, 3},
        {"dropped.txt", 3, 3, true, nullptr, 3, 3},
        {"failed-refresh.txt", 4, 1, true, "current", 0, 0},
        {"failed-new.txt", 4, 2, true, "current", 0, 0},
        {"failed-kept.txt", 4, 0, true, "old", 4, 0},
        {"failed-norow.txt", 4, 1, false, nullptr, 4, 1},
    };
    for (const Case& c : cases) {
        Item(c.name, c.state, c.blob);
        // Cases without a row test adding, or deleting what is not there. The others start from
        // "old" content, so a row that was kept can be told from one that was replaced.
        if (c.row) db.PutRow(c.name, std::string("old ") + c.name);
    }
    db.PutRow("orphan.txt", "old orphan.txt");

    int deleteCount = -1;
    ASSERT_TRUE(Save(deleteCount));
    // Replaced: newwithrow, refresh, failed-refresh, failed-new; deleted: todelete, dropped, orphan.
    EXPECT_EQ(deleteCount, 7);

    // Reopening first means the rows are read back from the database file and not from the
    // connection that wrote them.
    ASSERT_TRUE(db.Reopen());
    const auto rows = db.Rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TQrnFile* item = files.FindByFilename(c.name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->State, AsState(c.stateAfter));
        EXPECT_EQ(item->BlobState, AsBlob(c.blobAfter));
        auto row = rows.find(c.name);
        if (!c.rowAfter) {
            EXPECT_EQ(row, rows.end());
        } else {
            ASSERT_NE(row, rows.end());
            EXPECT_EQ(row->second, std::string(c.rowAfter) + " " + c.name);
        }
    }
    EXPECT_EQ(rows.count("orphan.txt"), 0u);
    // Eight of the twelve cases end with a row. The total catches a stray row that the checks by
    // name would miss.
    EXPECT_EQ(rows.size(), 8u);
    EXPECT_TRUE(log.Has(kError + "Table Entry \"orphan.txt\" can not be found in collection. Deleting..."));
    EXPECT_TRUE(log.Has(kError + "File is marked as NEW but found in table."));
    EXPECT_TRUE(log.Has(kDebug + "Attachment has to be modified."));
    EXPECT_TRUE(log.Has(kDebug + "Deleting file \"refresh.txt\"..."));
    EXPECT_TRUE(log.Has(kDebug + "Deleting file \"todelete.txt\"..."));
    EXPECT_TRUE(log.Has(kDebug + "Adding file \"new.txt\""));
    // Just one case, todelete-norow.txt, is marked for deletion without having a row, so the line
    // must appear once.
    EXPECT_EQ(log.CountOf("File has to be deleted but was not found in table. File is now removed."), 1);

    // Nothing changed since: a second save deletes nothing.
    files.RemoveDeletedItems();
    // The first save logged "Adding file" for new.txt, so without clearing the log the last check
    // of this test would fail.
    log.Clear();
    ASSERT_TRUE(Save(deleteCount));
    EXPECT_EQ(deleteCount, 0);
    EXPECT_EQ(db.Rows(), rows);
    EXPECT_FALSE(log.Has("Adding file"));
}

// Shows that a failing item ends the save but does not undo it. The rows handled before it stay
// replaced, unlike after a failure of the database itself, which takes the whole save back.
TEST_F(QrnFilesSaveTest, AFailingItemKeepsItsRowAndEveryLaterItemsRow) {
    Item("a.txt", 0, 1);
    TQrnFile& b = Item("b.txt", 0, 1);
    Item("c.txt", 0, 1);
    Item("d.txt", 1, 2);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) db.PutRow(name, std::string("old ") + name);
    // The file is gone between the read of the folder and the save.
    fs::remove(b.FullPath);

    int deleteCount = -1;
    // a.txt is replaced, which gives the count of 1. b.txt then fails because its file cannot be
    // read, and its old row survives. c.txt and d.txt are not reached.
    EXPECT_FALSE(Save(deleteCount));
    EXPECT_EQ(deleteCount, 1) << "only a's row was replaced";
    EXPECT_TRUE(log.Has(kError + "Adding Attachment \"b.txt\" to table failed:  Error: "));

    ASSERT_TRUE(db.Reopen());
    const std::map<std::string, std::string> expected = {
        {"a.txt", "current a.txt"}, {"b.txt", "old b.txt"}, {"c.txt", "old c.txt"}};
    EXPECT_EQ(db.Rows(), expected);
    EXPECT_EQ(files[0].State, TQrnState::Stored);
    EXPECT_EQ(files[0].BlobState, TQrnBlobState::Current);
    EXPECT_EQ(b.State, TQrnState::Failed);
    EXPECT_EQ(b.BlobState, TQrnBlobState::Refresh) << "kept, so the next save tries again";
    EXPECT_EQ(files[2].State, TQrnState::Stored) << "never reached: as before the save";
    EXPECT_EQ(files[2].BlobState, TQrnBlobState::Refresh);
    EXPECT_EQ(files[3].State, TQrnState::New);

    // The file is back: the next read and save store everything.
    Make("b.txt", "back b.txt");
    files.ReadFolder(base, true, "proj", "");
    // b.txt and c.txt replace their old rows, which makes two deletions, while d.txt is added
    // without one. a.txt is recognised as unchanged, so the failed save must have recorded how it
    // was stored.
    ASSERT_TRUE(Save(deleteCount));
    EXPECT_EQ(deleteCount, 2) << "a is unchanged since the last save: its row is kept";
    ASSERT_TRUE(db.Reopen());
    const std::map<std::string, std::string> after = {{"a.txt", "current a.txt"},
                                                      {"b.txt", "back b.txt"},
                                                      {"c.txt", "current c.txt"},
                                                      {"d.txt", "current d.txt"}};
    EXPECT_EQ(db.Rows(), after);
}

TEST_F(QrnFilesSaveTest, FilesAreStoredByteForByteUnlessSecuredOrGivenTheRibbon) {
    std::string binary(70000, '\0');
    // Since 31 is odd, i * 31 + 7 runs through all 256 byte values in every block of 256, starting
    // 7, 38, 69. Zero bytes and line ends are therefore included, and a store that treated content
    // as text would be noticed.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 31 + 7);
    WritePdf(fs::path(base) / "doc.pdf");
    const std::string pdf = ReadFileText(fs::path(base) / "doc.pdf");
    Make("old.ppt", binary);
    // These bytes are no ZIP package although the name ends in .docx. Being stored unchanged shows
    // that the ribbon step, which fails on a damaged .xlsx, does not touch this type.
    Make("letter.docx", binary + "docx");
    Make("sheet.xls", "xls");
    for (const char* name : {"doc.pdf", "old.ppt", "letter.docx", "sheet.xls"}) {
        TQrnFile& item = files.Add();
        item.Filename = name;
        item.FullPath = base + "/" + name;
        item.BlobState = TQrnBlobState::New;
    }
    int deleteCount = 0;
    // The reader is on, but the project asks not to encrypt: the PDF goes in as it is.
    ASSERT_TRUE(Save(deleteCount, true, true));
    // A missing row reads as an empty string through operator[], which matches none of the
    // expected contents, so absence fails the comparison too.
    auto rows = db.Rows();
    EXPECT_EQ(rows["doc.pdf"], pdf);
    EXPECT_EQ(rows["old.ppt"], binary);
    EXPECT_EQ(rows["letter.docx"], binary + "docx");
    EXPECT_EQ(rows["sheet.xls"], "xls");
    EXPECT_FALSE(log.Has("Encrypting"));
}

// Takes the passwords and permissions from a project configuration through StoreSettingsFrom to
// the stored bytes, then opens those bytes with each password. SaveInto sets EncryptPdf
// afterwards, so the configuration does not decide that here.
TEST_F(QrnFilesSaveTest, PdfDocumentsGetTheProjectsSecurityWhenTheReaderShowsThem) {
    WritePdf(fs::path(base) / "Guide.PDF");
    const std::string original = ReadFileText(fs::path(base) / "Guide.PDF");
    TQrnConfig config;
    config.PDFOwnerPassword = "owner-pw";
    config.PDFUserPassword = "user-pw";
    config.PDFAllowPrinting = true;
    config.PDFSelect = false;
    config.PDFAllowFormFilling = false;
    settings = StoreSettingsFrom(config);
    files.ReadFolder(base, true, "proj", "");
    ASSERT_EQ(files.Count(), 1);

    int deleteCount = 0;
    ASSERT_TRUE(Save(deleteCount, true, false));
    const fs::path stored = dir / "stored.pdf";
    // The row is found under the lower-case name although the file is Guide.PDF: reading the
    // folder lowers the name used as key, while the path keeps its case.
    testsupport::WriteFileText(stored, db.Rows()["guide.pdf"]);
    const PdfOpen user = OpenPdf(stored, "user-pw");
    ASSERT_TRUE(user.ok);
    // The document opens with the user password but without owner rights, so the permission bits
    // checked next are the ones that bind a reader.
    EXPECT_FALSE(user.owner);
    // The library adds the accessibility bit whenever it writes AES.
    EXPECT_EQ(user.P & ~0x200, PDFPermissionValue(true, false, false, false) & ~0x200);
    EXPECT_TRUE(OpenPdf(stored, "owner-pw").owner);
    EXPECT_FALSE(OpenPdf(stored, "wrong").ok);
    EXPECT_EQ(ReadFileText(fs::path(base) / "Guide.PDF"), original) << "the base folder is never changed";
    EXPECT_TRUE(log.Has(kDebug + "PDF Encryption succeeded."));
    // The log is checked for both passwords because securing a document writes log lines, and none
    // may carry them.
    EXPECT_FALSE(log.Has("user-pw"));
    EXPECT_FALSE(log.Has("owner-pw"));
    EXPECT_TRUE(files.TempFiles.empty());
    EXPECT_TRUE(SaveFolders().empty());
}

// A one-page document whose page shows the text.
void WritePdfShowing(const fs::path& file, const std::string& text) {
    // The text goes into a PDF string literal without escaping, so callers must pass none with
    // unbalanced parentheses or backslashes.
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Contents", pdf.newStream("BT (" + text + ") Tj ET\n"));
    QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(page), false);
    QPDFWriter writer(pdf, file.c_str());
    writer.write();
}

// The page content of a stored secured document opened with the password; empty when it
// cannot be opened.
std::string SecuredPageContent(const std::string& bytes, const std::string& password) {
    // The document reads from the caller's bytes without copying them, so bytes must outlive pdf.
    // The generalized decode level undoes the usual compression, which lets callers compare the
    // plain content. Any exception, including at(0) on a document without pages, ends in the empty
    // result.
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("stored", bytes.data(), bytes.size(), password.c_str());
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        const auto data = page.getKey("/Contents").getStreamData(qpdf_dl_generalized);
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::exception&) {
        return {};
    }
}

// Checks that securing documents ahead changes neither the order of storing nor which content goes
// under which name. Every page shows its own number, so a mix-up between two documents would be
// seen in the stored text.
TEST_F(QrnFilesSaveTest, DocumentsSecuredAheadAreStoredInListOrderEachUnderItsOwnName) {
    // Enough documents that several are secured at once ahead of their turn; one in the middle
    // is no PDF document, with plain files between them.
    constexpr int kCount = 16;
    // 9 is not a multiple of 4, so the broken document has no note beside it. The notes are 0, 4,
    // 8 and 12.
    constexpr int kBroken = 9;
    settings.PDFOwnerPassword = "owner ahead";
    settings.PDFUserPassword = "user ahead";
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "doc" + std::to_string(i) + ".pdf";
        if (i == kBroken)
            Make(name, "this is no PDF document");
        else
            WritePdfShowing(fs::path(base) / name, "Document " + std::to_string(i));
        if (i % 4 == 0) Make("note" + std::to_string(i) + ".txt", "note " + std::to_string(i));
    }
    files.ReadFolder(base, true, "proj", "");
    int deleteCount = -1;
    EXPECT_FALSE(Save(deleteCount, true));
    EXPECT_TRUE(log.Has("Adding Attachment \"doc" + std::to_string(kBroken) +
                        ".pdf\" to table failed:  Error: PDF Encrypting failed with Error " +
                        std::to_string(kPDFMakerReadFailed)));
    // Everything before the broken document is stored, nothing after it; no copy is left.
    ASSERT_TRUE(db.Reopen());
    auto rows = db.Rows();
    for (int i = 0; i < files.Count(); ++i) {
        const TQrnFile& item = files[i];
        SCOPED_TRACE(item.Filename);
        // Compares positions in the list and not the numbers in the names, because the list need
        // not be in numeric order: sorted as text, doc10 comes before doc9.
        const bool before = i < files.IndexOf(files.FindByFilename("doc" + std::to_string(kBroken) + ".pdf"));
        EXPECT_EQ(rows.count(item.Filename), before ? 1u : 0u);
    }
    // Documents behind the broken one may already have been secured when the save stops, so their
    // copies must go as well although they were not stored.
    EXPECT_TRUE(files.TempFiles.empty());
    EXPECT_TRUE(SaveFolders().empty());

    // Mended, the next save stores the rest; every document opens with the user password and
    // shows its own page.
    WritePdfShowing(fs::path(base) / ("doc" + std::to_string(kBroken) + ".pdf"), "Document " + std::to_string(kBroken));
    files.ReadFolder(base, true, "proj", "");
    ASSERT_TRUE(Save(deleteCount, true));
    ASSERT_TRUE(db.Reopen());
    rows = db.Rows();
    // 16 documents and 16 / 4 = 4 notes give 20 rows.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kCount + kCount / 4));
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "doc" + std::to_string(i) + ".pdf";
        SCOPED_TRACE(name);
        ASSERT_EQ(rows.count(name), 1u);
        // An empty result means the document could not be opened. This makes sure it really is
        // protected before the next check reads it with the password.
        EXPECT_TRUE(SecuredPageContent(rows[name], "").empty()) << "opens without the password";
        EXPECT_EQ(SecuredPageContent(rows[name], "user ahead"), "BT (Document " + std::to_string(i) + ") Tj ET\n");
    }
    for (int i = 0; i < kCount; i += 4) EXPECT_EQ(rows["note" + std::to_string(i) + ".txt"], "note " + std::to_string(i));
    EXPECT_TRUE(files.TempFiles.empty());
    EXPECT_TRUE(SaveFolders().empty());
}

// Calls the single-item step directly to look at the state between the failure and the clean-up,
// which a whole save would hide by deleting the copies itself. The blob state stays New, so the
// file still counts as waiting to be stored.
TEST_F(QrnFilesSaveTest, AFailedSecurityStepLeavesTheItemFailed) {
    Make("broken.pdf", "this is no PDF document");
    TQrnFile& item = files.Add();
    item.Filename = "broken.pdf";
    item.FullPath = base + "/broken.pdf";
    item.BlobState = TQrnBlobState::New;
    EXPECT_FALSE(StoreOne(item, true));
    EXPECT_EQ(item.State, TQrnState::Failed);
    EXPECT_EQ(item.BlobState, TQrnBlobState::New);
    EXPECT_TRUE(log.Has("Adding Attachment \"broken.pdf\" to table failed:  Error: PDF Encrypting failed with Error " +
                        std::to_string(kPDFMakerReadFailed)));
    EXPECT_TRUE(db.Rows().empty());
    ASSERT_EQ(files.TempFiles.size(), 1u) << "the named copy is deleted with the others";
    files.DeleteTempFiles();
    EXPECT_TRUE(files.TempFiles.empty());
    EXPECT_TRUE(SaveFolders().empty());
}

// PowerPoint and Excel get opposite choices, so a setting taken from the wrong program would show
// in the ribbon of at least one package.
TEST_F(QrnFilesSaveTest, OfficePackagesGetTheRibbonWithThePublishersChoices) {
    RibbonResources resources;
    WriteOfficePackage(fs::path(base) / "Deck.PPTX");
    WriteOfficePackage(fs::path(base) / "book.xlsx");
    const std::string deckBefore = ReadFileText(fs::path(base) / "Deck.PPTX");
    TQrnConfig config;
    config.PPTAllowCopyCut = true;
    config.PPTAllowPrinting = false;
    config.PPTAllowSave = true;
    config.ExcelAllowCopyCut = false;
    config.ExcelAllowPrinting = true;
    config.ExcelAllowSave = false;
    settings = StoreSettingsFrom(config);
    files.ReadFolder(base, true, "proj", "");

    int deleteCount = 0;
    ASSERT_TRUE(Save(deleteCount));
    auto rows = db.Rows();
    const auto deck = ReadPackage(rows["deck.pptx"]);
    const auto book = ReadPackage(rows["book.xlsx"]);
    // Checked with ASSERT because the lines below use at(), which throws when a part is missing.
    ASSERT_TRUE(deck.count("customUI/customUI.xml"));
    ASSERT_TRUE(deck.count("customUI/customUI14.xml"));
    ASSERT_TRUE(book.count("customUI/customUI.xml"));
    EXPECT_EQ(deck.at("doc/main.xml"), "<?xml version=\"1.0\"?><main/>");
    EXPECT_NE(deck.at("_rels/.rels").find(kRibbonTarget2007), std::string::npos);
    EXPECT_NE(deck.at("_rels/.rels").find(kRibbonTarget2010), std::string::npos);
    // The templates hold placeholders that begin with $ALLOW. One left over in any of the four
    // parts would mean a choice was not filled in.
    for (const auto* package : {&deck, &book})
        for (const char* part : {"customUI/customUI.xml", "customUI/customUI14.xml"})
            EXPECT_EQ(package->at(part).find("$ALLOW"), std::string::npos) << part;
    EXPECT_NE(deck.at("customUI/customUI.xml").find("idMso=\"Cut\" enabled=\"true\""), std::string::npos);
    EXPECT_NE(book.at("customUI/customUI.xml").find("idMso=\"Cut\" enabled=\"false\""), std::string::npos);
    EXPECT_EQ(ReadFileText(fs::path(base) / "Deck.PPTX"), deckBefore) << "the base folder is never changed";
    EXPECT_TRUE(log.Has(kDebug + "Adding customUI.xml/customUI14.xml  to \"" + base + "/Deck.PPTX\""));
    EXPECT_TRUE(files.TempFiles.empty());
    EXPECT_TRUE(SaveFolders().empty());
}

// Freezes the clock, so two files with the same name get the same time digits and just the counter
// can keep their copies apart.
TEST_F(QrnFilesSaveTest, CopyNamesCarryTheTimeAndTheCounter) {
    RibbonResources resources;
    TFixedClock clock(EncodeDateTime(2024, 3, 5, 14, 7, 9));
    SetClock(&clock);
    fs::create_directories(fs::path(base) / "a");
    fs::create_directories(fs::path(base) / "b");
    WriteOfficePackage(fs::path(base) / "a" / "Deck.pptx");
    WriteOfficePackage(fs::path(base) / "b" / "Deck.pptx");
    files.ReadFolder(base, true, "proj", "");
    ASSERT_EQ(files.Count(), 2);
    TQrnFile& first = files[0];

    ASSERT_TRUE(StoreOne(first, false));
    ASSERT_EQ(files.TempFiles.size(), 1u);
    const std::string copy = files.TempFiles[0];
    EXPECT_EQ(fs::path(copy).filename().string(), "31420240503079" + std::string("1") + "Deck.pptx");
    // The first copy used number 1 and left the item's counter at 2, ready for its next copy.
    EXPECT_EQ(first.CopyNumber, 2);
    // The copies live in a folder of their own that nobody else can read.
    struct stat st {};
    ASSERT_EQ(stat(fs::path(copy).parent_path().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The second file of the same name in the same second gets the next free name.
    ASSERT_TRUE(StoreOne(files[1], false));
    ASSERT_EQ(files.TempFiles.size(), 2u);
    EXPECT_EQ(fs::path(files.TempFiles[1]).filename().string(), "31420240503079" + std::string("2") + "Deck.pptx");
    EXPECT_EQ(db.Rows().size(), 2u);

    files.DeleteTempFiles();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(SaveFolders().empty());

    // A refresh makes the next copy, and the save removes it again.
    first.BlobState = TQrnBlobState::Refresh;
    int deleteCount = 0;
    ASSERT_TRUE(Save(deleteCount));
    // Both rows were stored outside a save, so nothing is known of the settings they were made
    // with: the second one is made again too.
    EXPECT_EQ(deleteCount, 2);
    // The item's counter goes on from 2 although the earlier copies were deleted, so a new copy
    // moves it to 3.
    EXPECT_EQ(first.CopyNumber, 3);
    EXPECT_TRUE(files.TempFiles.empty());
    EXPECT_TRUE(SaveFolders().empty());
    // The clock is local to this test, so the pointer to it has to be withdrawn before it goes out
    // of scope.
    SetClock(nullptr);
}

// The ribbon cannot be added to a file that is no ZIP package. The item fails and the save ends
// there, instead of storing the file without the ribbon.
TEST_F(QrnFilesSaveTest, ADamagedOfficePackageFailsItsItemAndStopsTheSave) {
    RibbonResources resources;
    Make("bad.xlsx", "not a package");
    Make("later.txt", "later");
    files.ReadFolder(base, true, "proj", "");
    ASSERT_EQ(files.Count(), 2);
    int deleteCount = 0;
    EXPECT_FALSE(Save(deleteCount));
    EXPECT_EQ(files[0].State, TQrnState::Failed);
    EXPECT_EQ(files[1].State, TQrnState::New) << "not tried after the failure";
    EXPECT_TRUE(log.Has("Adding Attachment \"bad.xlsx\" to table failed:  Error: Failed to add customUI file to \""));
    EXPECT_TRUE(db.Rows().empty());
    EXPECT_TRUE(files.TempFiles.empty());
    EXPECT_TRUE(SaveFolders().empty());
}

// Here the save fails before it reaches an item. The log line therefore names no attachment, the
// item keeps its state, and the count is still set, from -1 to 0.
TEST_F(QrnFilesSaveTest, ATableThatIsGoneFailsTheSaveWithItsLogLine) {
    Item("a.txt", 1, 2);
    TProjectStore closed;  // never opened
    int deleteCount = -1;
    EXPECT_FALSE(SaveInto(closed, deleteCount, false));
    EXPECT_EQ(deleteCount, 0);
    EXPECT_TRUE(log.Has(kError + "Saving failed:  Error: "));
    EXPECT_EQ(files[0].State, TQrnState::New);
    EXPECT_TRUE(db.Rows().empty());
}

// Walks one project through a chain of saves, each building on the rows of the one before.
// deleteCount tells how many rows were made again, and comparing rows tells which.
TEST_F(QrnFilesSaveTest, ARefreshStoresAgainOnlyWhatChangedOrWhatItsSettingsShape) {
    RibbonResources resources;
    Make("a.txt", "first a");
    const std::string b = Make("sub/b.txt", "first b");
    WritePdf(fs::path(base) / "doc.pdf");
    WriteOfficePackage(fs::path(base) / "deck.pptx");
    settings.PDFOwnerPassword = "owner one";
    settings.PDFUserPassword = "user one";
    const auto read = [&] { files.ReadFolder(base, true, "proj", ""); };
    // Reads the table anew on each call, and at() throws for a missing row, so a lost row cannot
    // pass as empty content.
    const auto stored = [&](const std::string& id) { return db.Rows().at(id); };
    int deleteCount = -1;
    read();
    ASSERT_EQ(files.Count(), 4);
    ASSERT_TRUE(Save(deleteCount, true));
    ASSERT_TRUE(db.Reopen());
    const auto first = db.Rows();

    // A read of the unchanged folder marks nothing "refresh"; the save still compares every file
    // with its row, and nothing changed, so every row stays (the secured PDF would differ byte
    // for byte if it had been made again).
    read();
    for (int i = 0; i < files.Count(); ++i) EXPECT_EQ(files[i].BlobState, TQrnBlobState::Current);
    ASSERT_TRUE(Save(deleteCount, true));
    EXPECT_EQ(deleteCount, 0);
    for (int i = 0; i < files.Count(); ++i) {
        EXPECT_EQ(files[i].State, TQrnState::Stored);
        EXPECT_EQ(files[i].BlobState, TQrnBlobState::Current);
    }
    EXPECT_TRUE(log.Has(kDebug + "File \"doc.pdf\" is unchanged since it was stored; its row is kept."));
    ASSERT_TRUE(db.Reopen());
    EXPECT_EQ(db.Rows(), first);

    // Same size, same modification time, other content: the digest tells.
    const auto time = fs::last_write_time(b);
    testsupport::WriteFileText(b, "other b");
    // "first b" and "other b" are both seven bytes long. With the old modification time put back,
    // neither size nor time gives the change away.
    fs::last_write_time(b, time);
    read();
    ASSERT_TRUE(Save(deleteCount, true));
    EXPECT_EQ(deleteCount, 1);
    ASSERT_TRUE(db.Reopen());
    // The key uses a backslash between folder and file, although the path on disk has a slash.
    EXPECT_EQ(stored("sub\\b.txt"), "other b");
    EXPECT_EQ(stored("doc.pdf"), first.at("doc.pdf"));

    // The PowerPoint permissions changed: every PowerPoint file is made again, changed or not.
    files.MarkTypeForRefresh("PPTX");
    // The file itself is unchanged here, so the mark alone has to force it. One PowerPoint file in
    // the list gives one replaced row.
    ASSERT_TRUE(Save(deleteCount, true));
    EXPECT_EQ(deleteCount, 1);
    EXPECT_EQ(files.FindByFilename("deck.pptx")->BlobState, TQrnBlobState::Current);

    // New PDF passwords without a read of the folder: the stored PDF is made again with them, so
    // the settings open it; nothing else is touched.
    const auto before = db.Rows();
    settings.PDFOwnerPassword = "owner two";
    settings.PDFUserPassword = "user two";
    ASSERT_TRUE(Save(deleteCount, true));
    EXPECT_EQ(deleteCount, 1);
    ASSERT_TRUE(db.Reopen());
    const fs::path out = dir / "stored.pdf";
    testsupport::WriteFileText(out, stored("doc.pdf"));
    EXPECT_TRUE(OpenPdf(out, "owner two").owner);
    EXPECT_TRUE(OpenPdf(out, "user two").ok);
    // The old owner password must stop working, which shows that the document was secured anew and
    // the old row is gone.
    EXPECT_FALSE(OpenPdf(out, "owner one").ok);
    for (const char* id : {"a.txt", "sub\\b.txt", "deck.pptx"}) EXPECT_EQ(stored(id), before.at(id)) << id;

    // Turning the PDF security off changes how PDFs are stored too.
    ASSERT_TRUE(Save(deleteCount, true, true));
    EXPECT_EQ(deleteCount, 1);
    ASSERT_TRUE(db.Reopen());
    EXPECT_EQ(stored("doc.pdf"), ReadFileText(fs::path(base) / "doc.pdf"));

    // A project that knows nothing of how its rows were made stores everything again.
    ASSERT_TRUE(db.store.Settings().Delete(kStoredFileStampsRow));
    // Without the recorded stamps no row can be recognised as up to date, so all four files are
    // stored again although their content and settings are the same.
    read();
    ASSERT_TRUE(Save(deleteCount, true, true));
    EXPECT_EQ(deleteCount, 4);
    ASSERT_TRUE(db.Reopen());
    EXPECT_EQ(stored("a.txt"), "first a");
}

// The text starts with a heading line, followed by one line per file with five fields separated by
// tabs. The name comes last.
TEST(StoreStamps, TextFormRoundTripsAndPassesOverForeignLines) {
    TQrnStoreStamps stamps;
    stamps["a.txt"] = {12, 1700000000123456789LL, "ab12", "cd34"};
    stamps["sub\\b c.pdf"] = {0, -5, "", "ef"};
    // A line break in the name would split its line in two, so such an entry is left out of the
    // text. It is erased from the expected stamps below for the same reason.
    stamps["bad\nname"] = {1, 1, "x", "y"};
    const std::string text = FormatStoreStamps(stamps);
    TQrnStoreStamps back = ParseStoreStamps(text);
    stamps.erase("bad\nname");
    EXPECT_EQ(back, stamps);
    // Without the heading "stamps 1" nothing is read, even when a line has the right number of
    // fields.
    EXPECT_TRUE(ParseStoreStamps("something else\n1\t2\t3\t4\tx\n").empty());
    // The first line has too few fields and the second starts with 12x, which is no number. Both
    // are passed over and just "ok" remains.
    EXPECT_EQ(ParseStoreStamps("stamps 1\n1\t2\t3\n12x\t2\t3\t4\tx\n5\t6\t7\t8\tok\n").size(), 1u);
}

// Digests are held as their bytes; whatever a row holds is written back as it was, byte for
// byte, whether a lowercase digest, an uppercase one, a short text or nothing.
TEST(StoreStamps, ARowIsWrittenBackByteForByteAndReadInAnyPieces) {
    const std::string lower = QrnTextDigest("x");
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The four lines cover a digest in lower case, one in upper case beside a text one character
    // short, a short text beside an empty field, and an empty field beside a text one character
    // too long.
    const std::string text = "stamps 1\n"
                             "1\t2\t" + lower + "\t" + lower + "\ta.txt\n"
                             "3\t4\t" + upper + "\t" + lower.substr(1) + "\tb.txt\n"
                             "5\t6\tab12\t\tc d.txt\n"
                             "7\t8\t\t" + lower + "g\td.txt\n";
    const TQrnStoreStamps stamps = ParseStoreStamps(text);
    ASSERT_EQ(stamps.size(), 4u);
    EXPECT_EQ(stamps.at("a.txt").digest.str(), lower);
    EXPECT_EQ(stamps.at("b.txt").digest.str(), upper);
    // Both stand for the same digest bytes but differ in case, and they must count as different or
    // the original spelling would be lost.
    EXPECT_NE(stamps.at("b.txt").digest, stamps.at("a.txt").digest);
    EXPECT_TRUE(stamps.at("c d.txt").settings.empty());
    EXPECT_TRUE(stamps.at("d.txt").digest.empty());
    EXPECT_EQ(FormatStoreStamps(stamps), text);
    // The row as the database reads it, in pieces that cut lines anywhere.
    for (std::size_t piece : {1u, 7u, 100u, 1u << 20}) {
        // Reading uses the source up, so each piece size gets a new one.
        TDbSource source = StoreStampsSource(stamps);
        // The size is announced before any byte is read, so it must match exactly what the source
        // then delivers.
        ASSERT_EQ(source.size, static_cast<std::int64_t>(text.size()));
        std::string read;
        std::vector<char> buffer(piece);
        // The source returns 0 at the end. A piece of 1 cuts the text at every position, while 1
        // << 20 is larger than the text and takes it in one call.
        for (std::size_t got; (got = source.read(buffer.data(), piece)) > 0;) read.append(buffer.data(), got);
        EXPECT_EQ(read, text) << piece;
    }
}

// A failure of the database undoes the whole save, rows and item states alike, even though both
// files had already been stored when the last write was refused. Items must not claim to be stored
// when their rows were taken back.
TEST_F(QrnFilesSaveTest, AFailureOfTheDatabaseLeavesTheFileAndTheItemsAsBeforeTheSave) {
    Item("a.txt", 1, 2);
    Item("b.txt", 0, 1);
    db.PutRow("b.txt", "old b.txt");
    // The database refuses the last write of the save, after both files were stored.
    db.store.Database().Exec(
        "CREATE TRIGGER refuse_stamps BEFORE UPDATE ON tblSetting WHEN NEW.SettingName = 'StoredFileStamps' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    db.store.Database().Exec(
        "CREATE TRIGGER refuse_new_stamps BEFORE INSERT ON tblSetting WHEN NEW.SettingName = 'StoredFileStamps' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    // Both triggers are in place because the stamps row may be written by an update or by an
    // insert, depending on whether it exists yet.
    int deleteCount = -1;
    EXPECT_FALSE(Save(deleteCount));
    EXPECT_TRUE(log.Has("Saving failed: "));
    EXPECT_EQ(files[0].State, TQrnState::New);
    EXPECT_EQ(files[0].BlobState, TQrnBlobState::New);
    EXPECT_EQ(files[1].State, TQrnState::Stored);
    EXPECT_EQ(files[1].BlobState, TQrnBlobState::Refresh);
    ASSERT_TRUE(db.Reopen());
    EXPECT_EQ(db.Rows(), (std::map<std::string, std::string>{{"b.txt", "old b.txt"}}));

    db.store.Database().Exec("DROP TRIGGER refuse_stamps");
    db.store.Database().Exec("DROP TRIGGER refuse_new_stamps");
    // Saving again with the same items and no new read of the folder works because their states
    // were put back. Otherwise the new file would pass as stored.
    ASSERT_TRUE(Save(deleteCount));
    ASSERT_TRUE(db.Reopen());
    EXPECT_EQ(db.Rows(), (std::map<std::string, std::string>{{"a.txt", "current a.txt"}, {"b.txt", "current b.txt"}}));
}

// The stamps row of a large catalog arrives in many pieces: lines cut between pieces are read
// whole, and each row's entry key comes from its own stamp.
TEST(StoreStamps, ALargeStampsRowIsReadAsWrittenAndGivesEachStampedRowItsKey) {
    ProjectDatabase db;
    ASSERT_TRUE(db.Ok());
    TQrnStoreStamps stamps;
    // The number in each name keeps all 6000 keys distinct, and every third stamp has empty
    // settings, so empty fields are spread through the text.
    for (int i = 0; i < 6000; ++i)
        stamps["folder" + std::to_string(i % 7) + "\\file " + std::to_string(i) + ".txt"] = {
            i, 1700000000000000000LL + i, QrnTextDigest(std::to_string(i)), i % 3 ? "plain" : ""};
    const std::string text = FormatStoreStamps(stamps);
    // More than 512 KiB, so that the row is long enough to be read in several pieces.
    ASSERT_GT(text.size(), 512u << 10);
    db.store.Settings().WriteBlob(kStoredFileStampsRow, DbSourceFromBytes(text.data(), text.size()));
    EXPECT_EQ(ReadStoreStamps(db.store), stamps);

    // The names follow the pattern above: 1 % 7 is 1 and 5999 % 7 is 0, so these two rows have
    // stamps near the start and at the end of the numbering.
    db.PutRow("folder1\\file 1.txt", "one");
    db.PutRow("folder0\\file 5999.txt", "last");
    db.PutRow("unstamped.txt", "none");
    const std::map<std::string, std::string> keys = StoredEntryKeys(db.store);
    // A key needs both a row and a stamp. unstamped.txt has no stamp, and the other 5998 stamps
    // have no row, which leaves two.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.count("folder1\\file 1.txt"), 1u);
    EXPECT_EQ(keys.count("folder0\\file 5999.txt"), 1u);
    // A key follows the row's stamp: another stamp, another key.
    stamps["folder1\\file 1.txt"].mtime += 1;
    const std::string changed = FormatStoreStamps(stamps);
    db.store.Settings().WriteBlob(kStoredFileStampsRow, DbSourceFromBytes(changed.data(), changed.size()));
    const std::map<std::string, std::string> after = StoredEntryKeys(db.store);
    EXPECT_NE(after.at("folder1\\file 1.txt"), keys.at("folder1\\file 1.txt"));
    // The stamp of this row did not change, so its key must not change either, although the whole
    // stamps row was written again.
    EXPECT_EQ(after.at("folder0\\file 5999.txt"), keys.at("folder0\\file 5999.txt"));
}

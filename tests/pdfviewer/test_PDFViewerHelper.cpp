// TPDFViewerHelper: view paths, locale ids, and every operation against our viewer control and
// against a control that fails every call (each failure logged with its own text, nothing
// thrown except where the reader expects it).

#include "pdfviewer/PDFViewerHelper.h"

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "pdfviewer/PdfDocumentBytes.h"
#include "pdfviewer/PdfMemoryStream.h"
#include "tests/common/PdfTestDocuments.h"
#include "pdfviewer/PdfViewerControl.h"
#include "platform/RegistryStore.h"

using namespace pdftest;
using testsupport::TempDir;

namespace {

// A control whose every call fails the way the real one fails on a bad path.
class FailingControl : public IPdfViewerControl {
public:
    // The value-returning overrides below need no return statement, because Fail() is declared
    // [[noreturn]] and leaves by exception. An override added here should go through Fail() too,
    // so that its failure carries the same text.
    void DoVerb(const std::string&, const std::string&, const TPdfValue&, TPdfValue&, int) override { Fail(); }
    void SetProperty(const std::string&, const TPdfValue&, int) override { Fail(); }
    TPdfValue GetProperty(const std::string&, int) override { Fail(); }
    TPdfValue GetDocumentProperty(int, const std::string&, int) override { Fail(); }
    void SetDocumentProperty(int, const std::string&, const TPdfValue&, int) override { Fail(); }
    int GetActiveDocument() override { Fail(); }
    void LoadSettings(const std::string&) override { Fail(); }
    void SaveSettings(const std::string&) override { Fail(); }
    void CloseDocument(int) override { Fail(); }
    // The two accelerator calls do not throw: setting does nothing and reading gives false.
    void SetAllowAccelerators(bool) override {}
    bool GetAllowAccelerators() const override { return false; }

private:
    // The text thrown here is looked for in the log by the last test of the file, so the two must
    // be changed together.
    [[noreturn]] static void Fail() { throw EPdfControlError("control says no"); }
};

// ActiveDocumentId is static and outlives a test, so the fixture sets it to -1, meaning no
// document, both before and after each one. The log capture and the folder are members, made anew
// with the fixture object for each test.
class HelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        TPDFViewerHelper::ActiveDocumentId = -1;
    }
    // Tests leave real or made-up ids behind (one sets 4). Without this reset a later test outside
    // the fixture would start with them.
    void TearDown() override { TPDFViewerHelper::ActiveDocumentId = -1; }

    LogCapture log_;
    TempDir dir_{"helper"};
};

}  // namespace

TEST(PDFViewerHelperPaths, ViewPathsByTheTableOfBarsAndPanes) {
    struct Case {
        const char* name;
        int id;
        const char* path;
    };
    // A per-document item gets the "Documents[#id]." prefix and has no path at -1, as Layers
    // shows. Other items, such as Menu, give the same path with or without an id. PagesLayout with
    // 0 shows that zero counts as a document id. Unknown and empty names give an empty path.
    const std::vector<Case> cases = {
        {"Bookmarks", 3, "Documents[#3].View.Panes[\"Bookmarks\"].Visible"},
        {"Menu", 3, "View.Bars[\"Menu\"].Visible"},
        {"Menu", -1, "View.Bars[\"Menu\"].Visible"},
        {"Layers", -1, ""},
        {"Search", -1, "View.Panes[\"Search\"].Visible"},
        {"PagesLayout", 0, "Documents[#0].View.Bars[\"PagesLayout\"].Visible"},
        {"Launch", 12, "Documents[#12].View.Bars[\"Launch\"].Visible"},
        {"CommentAndMarkup", 5, "View.Bars[\"CommentAndMarkup\"].Visible"},
        {"Thumbnails", 1, "Documents[#1].View.Panes[\"Thumbnails\"].Visible"},
        {"NoSuchBar", 1, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TPDFViewerHelper::GetViewPath(c.name, c.id), c.path) << c.name;
}

TEST(PDFViewerHelperPaths, LocaleIdsOfTheLanguageIndexes) {
    // Index 2 gives -1, a different answer from the 0 given for the negative and the very large
    // indexes. Those must be caught before any table is read, or the lookup would run outside it.
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 1031}, {2, -1}, {3, 1036}, {4, 0},
                                                    {9, 3082}, {-1, 0}, {1000000, 0}, {214749, 0}};
    for (const auto& [index, id] : cases) EXPECT_EQ(TPDFViewerHelper::LocaleIdOf(index), id) << index;
}

TEST_F(HelperTest, CommandStatesBarsAndPanesOnTheControl) {
    TPdfViewerControl control;
    // The document is opened on the control itself, not through the helper, so the test has to put
    // the id into ActiveDocumentId. The view calls further down build their per-document paths
    // from it.
    const int id = control.OpenDocument(Bytes(MakeSecuredPdf(dir_, 2)), kOwnerPassword);
    TPDFViewerHelper::ActiveDocumentId = id;

    EXPECT_TRUE(TPDFViewerHelper::SetCommandState(&control, false, "Print"));
    EXPECT_FALSE(control.Model().IsOnline("Print"));
    // The command is set as "TextboxTool" and read back as "TextBoxTool": both spellings have to
    // reach the same command.
    EXPECT_TRUE(TPDFViewerHelper::SetCommandState(&control, false, "TextboxTool"));
    EXPECT_FALSE(control.Model().IsOnline("TextBoxTool"));
    // A command can also be addressed by number through its full property path. Reading the state
    // back by name shows that number and name lead to one command.
    EXPECT_TRUE(TPDFViewerHelper::SetProperty(&control, "Offline", "Commands[#33412].State"));
    EXPECT_FALSE(control.Model().IsOnline("SnapshotToClipboard"));

    // An unknown command is reported by false and a log line, not by an exception. The raw
    // property call below does the same, and its line also holds the text that was to be set.
    EXPECT_FALSE(TPDFViewerHelper::SetCommandState(&control, true, "NoSuchCommand"));
    EXPECT_TRUE(log_.Has("Error setting Command property NoSuchCommand"));
    EXPECT_FALSE(TPDFViewerHelper::SetProperty(&control, "Offline", "Commands[#1].State"));
    EXPECT_TRUE(log_.Has("Error setting PDF property Commands[#1].State Text: Offline"));

    // These four calls are checked through the control's model, with one item switched the
    // opposite way to the next, so a mix-up of names or of the flag would show.
    TPDFViewerHelper::SetBookmarksVisible(&control, true);
    TPDFViewerHelper::SetMenuVisible(&control, false);
    TPDFViewerHelper::SetSearchVisible(&control, true);
    TPDFViewerHelper::SetPagesNavigationVisible(&control, false);
    EXPECT_TRUE(control.Model().IsVisible("Bookmarks", id));
    EXPECT_FALSE(control.Model().IsVisible("Menu", id));
    EXPECT_TRUE(control.Model().IsVisible("Search", id));
    EXPECT_FALSE(control.Model().IsVisible("PagesNavigation", id));
    TPDFViewerHelper::SetBookmarksVisible(nullptr, true);  // no control: nothing

    // A per-document pane without a document id has no path.
    TPDFViewerHelper::ActiveDocumentId = -1;
    // The path of Thumbnails is empty at -1, so the call fails and the log names the item instead
    // of a path. The File item further down still works without an id.
    EXPECT_FALSE(TPDFViewerHelper::SetViewItemVisible(&control, true, "Thumbnails"));
    EXPECT_TRUE(log_.Has("Error setting PDF property Thumbnails"));
    EXPECT_TRUE(TPDFViewerHelper::SetViewItemVisible(&control, false, "File"));

    TPDFViewerHelper::SetLocale(&control, 0);
    EXPECT_EQ(control.Model().LocaleId(), 0);
    // The argument is the language index, not the locale id: index 3 becomes 1036, as in the table
    // test above.
    TPDFViewerHelper::SetLocale(&control, 3);
    EXPECT_EQ(control.Model().LocaleId(), 1036);
}

TEST_F(HelperTest, ModifiedMarkAndSavingThroughTheHelper) {
    TPdfViewerControl control;
    // With no document open the answer is false, the same as for an unmodified document. Only the
    // log line tells the two cases apart.
    EXPECT_FALSE(TPDFViewerHelper::IsModified(&control));
    EXPECT_TRUE(log_.Has("Error getting Modify property"));
    auto empty = std::make_shared<std::stringstream>();
    // One failed save leaves two log lines, the first for the missing active document and the
    // second for the save itself. The target stream stays empty.
    EXPECT_FALSE(TPDFViewerHelper::SaveDocumentToStream(&control, empty));
    EXPECT_TRUE(log_.Has("Error getting active document"));
    EXPECT_TRUE(log_.Has("Error saving document to stream"));
    EXPECT_TRUE(empty->str().empty());

    const std::string secured = MakeSecuredPdf(dir_, 2);
    auto input = std::make_shared<std::stringstream>(secured);
    const int id = TPDFViewerHelper::OpenFromStream(&control, input, kOwnerPassword);
    EXPECT_EQ(id, control.DocumentId());
    EXPECT_FALSE(TPDFViewerHelper::IsModified(&control));
    TPdfMarkup m;
    m.Kind = TPdfMarkupKind::Underline;
    m.Rects = {{72, 76, 250, 104}};
    // The markup is added to the control directly; the helper must notice the change although it
    // took no part in it.
    control.AddMarkup(m);
    EXPECT_TRUE(TPDFViewerHelper::IsModified(&control));

    auto output = std::make_shared<std::stringstream>();
    EXPECT_TRUE(TPDFViewerHelper::SaveDocumentToStream(&control, output));
    const std::string saved = output->str();
    // The saved bytes hold the underline on top of the original content, so they must be longer
    // than the input.
    EXPECT_GT(saved.size(), secured.size());
    // The mark is cleared by an explicit call after saving; the test does not rely on the save to
    // clear it.
    EXPECT_TRUE(TPDFViewerHelper::SetModified(&control, false));
    EXPECT_FALSE(TPDFViewerHelper::IsModified(&control));

    // The saved stream opens again through the helper.
    TPdfViewerControl next;
    auto back = std::make_shared<std::stringstream>(saved);
    TPDFViewerHelper::OpenFromStream(&next, back, kOwnerPassword);
    // The one annotation is the underline added above, and the document is still encrypted, so
    // saving neither lost the edit nor removed the protection.
    EXPECT_EQ(next.Document()->page(0)->annotations().size(), 1u);
    EXPECT_TRUE(next.Document()->isEncrypted());
    EXPECT_FALSE(log_.Has(kOwnerPassword));
}

TEST_F(HelperTest, OpeningFromStreamsAndFiles) {
    TPdfViewerControl control;
    // A null stream is an exception for the caller, while a missing file, next, gives -1 and
    // leaves the stream pointer null. Callers have to handle both ways of failing.
    EXPECT_THROW(TPDFViewerHelper::OpenFromStream(&control, nullptr, kOwnerPassword), EPdfControlError);
    EXPECT_TRUE(log_.Has("stream is nil!"));
    EXPECT_TRUE(log_.Has("load pdf directly from stream"));

    TPdfStream stream;
    EXPECT_EQ(TPDFViewerHelper::OpenFromFile(&control, (dir_ / "missing.pdf").string(), kOwnerPassword, stream), -1);
    EXPECT_EQ(stream, nullptr);
    EXPECT_TRUE(log_.Has("creating stream failed"));

    const auto file = dir_ / "document.pdf";
    testsupport::WriteFileText(file, MakeSecuredPdf(dir_, 2));
    // On success the last parameter hands the stream that was made for the file back to the
    // caller.
    const int id = TPDFViewerHelper::OpenFromFile(&control, file.string(), kOwnerPassword, stream);
    EXPECT_EQ(id, control.DocumentId());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(log_.Has("load \"" + file.string() + "\" from stream"));
    EXPECT_TRUE(log_.Has("stream created..."));

    // The control's own failure inside an open operation reaches the caller.
    auto garbage = std::make_shared<std::stringstream>(std::string("garbage"));
    EXPECT_THROW(TPDFViewerHelper::OpenFromStream(&control, garbage, kOwnerPassword), EPdfControlError);
    // The file exists and its stream can be made, so this failure comes from the password and is
    // thrown, unlike the -1 for a missing file.
    EXPECT_THROW(TPDFViewerHelper::OpenFromFile(&control, file.string(), "wrong", stream), EPdfControlError);
    EXPECT_FALSE(log_.Has(kOwnerPassword));
}

// The memory stream the reader reads its entry into behaves like a string stream for its other
// users, and what it handed out stays as it was when the stream is written afterwards.
TEST(PdfMemoryStream, ReadsWritesAndSeeksLikeAStringStream) {
    TPdfMemoryStream stream(QByteArray("abcdef"));
    std::string word;
    // Reading the word runs to the end of the bytes and sets the eof bit. Without the clear()
    // below, the later write would be refused, since output needs a stream in good state.
    stream >> word;
    EXPECT_EQ(word, "abcdef");
    EXPECT_TRUE(stream.eof());
    stream.clear();

    const QByteArray handedOut = stream.Bytes();
    // Writing at 2 turns "abcdef" into "abXYef", replacing two bytes without inserting. Appending
    // "gh" at the end then makes 8 bytes, which is the position checked.
    stream.seekp(2);
    stream.write("XY", 2);
    stream.seekp(0, std::ios::end);
    stream << "gh";
    EXPECT_EQ(stream.tellp(), std::streampos(8));
    EXPECT_EQ(stream.Bytes(), QByteArray("abXYefgh"));
    EXPECT_EQ(handedOut, QByteArray("abcdef"));

    // Three back from the end of 8 bytes is position 5, where "fgh" starts.
    stream.seekg(-3, std::ios::end);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), "fgh");
    stream.clear();
    stream.seekg(0);
    char two[2] = {};
    stream.read(two, 2);
    // The buffer has no terminating zero, so the length has to be given.
    EXPECT_EQ(std::string(two, 2), "ab");
    EXPECT_EQ(stream.tellg(), std::streampos(2));
    // Outside the bytes there is no position.
    EXPECT_TRUE(stream.seekg(9).fail());
    stream.clear();

    TPdfMemoryStream atEnd(QByteArray("xyz"));
    // MoveToEnd moves the read and the write position together, so an ordinary read from here
    // would find nothing.
    atEnd.MoveToEnd();
    EXPECT_EQ(atEnd.tellp(), std::streampos(3));
    EXPECT_EQ(atEnd.tellg(), std::streampos(3));
}

TEST_F(HelperTest, OpeningFromAMemoryStreamTakesItsBytes) {
    TPdfViewerControl control;
    const std::string secured = MakeSecuredPdf(dir_, 2);
    auto stream = std::make_shared<TPdfMemoryStream>(QByteArray::fromStdString(secured));
    stream->MoveToEnd();  // as the reader hands it over: read from its beginning all the same
    const int id = TPDFViewerHelper::OpenFromStream(&control, stream, kOwnerPassword);
    EXPECT_EQ(id, control.DocumentId());
    EXPECT_EQ(control.Document()->numPages(), 2);
    EXPECT_TRUE(control.Document()->isEncrypted());

    auto empty = std::make_shared<TPdfMemoryStream>();
    // An empty stream is refused before the control gives up the document it shows, which is why
    // the earlier id is still there afterwards.
    EXPECT_THROW(TPDFViewerHelper::OpenFromStream(&control, empty, kOwnerPassword), EPdfControlError);
    EXPECT_EQ(control.DocumentId(), id);  // the open document stays
}

// A document opened ahead on another thread is what the control shows when the stream is opened
// with the same password; with another password, or after the stream's bytes changed, the
// control opens the bytes itself (and reports what it finds).
TEST_F(HelperTest, ADocumentPreparedOnAnotherThreadIsTakenOnlyForItsBytesAndPassword) {
    const std::string secured = MakeSecuredPdf(dir_, 3);
    const auto prepare = [](const std::shared_ptr<TPdfMemoryStream>& stream, const char* password) {
        // The thread is joined at once, so the stream is never used by two threads together and
        // the captured references stay valid. What matters is that the document is made on a
        // thread that has ended by the time it is used.
        std::thread([&] {
            stream->SetPreparedDocument(PreparePdfDocument(stream->Bytes(), QByteArray(password)));
        }).join();
    };
    {
        TPdfViewerControl control;
        auto stream = std::make_shared<TPdfMemoryStream>(QByteArray::fromStdString(secured));
        stream->MoveToEnd();
        prepare(stream, kOwnerPassword);
        ASSERT_TRUE(stream->HasPreparedDocument());
        Poppler::Document* ahead = nullptr;
        {
            // What the stream holds (the document is taken once).
            auto taken = stream->TakePreparedDocument();
            // The raw pointer is kept just to compare identity later; ownership stays with the
            // prepared object, which goes back into the stream below.
            ahead = taken->Document.get();
            // A Qt object belongs to the thread it was made on unless it is moved, and that thread
            // is gone by now. The preparation therefore has to hand the device over before it
            // ends.
            EXPECT_EQ(taken->Device->thread(), control.thread()) << "the device belongs to the window's thread";
            stream->SetPreparedDocument(std::move(taken));
        }
        const int id = TPDFViewerHelper::OpenFromStream(&control, stream, kOwnerPassword);
        // The same pointer proves that the control took over the prepared document and did not
        // parse the bytes a second time.
        EXPECT_EQ(control.Document(), ahead);
        EXPECT_FALSE(stream->HasPreparedDocument());
        EXPECT_EQ(control.Document()->numPages(), 3);
        EXPECT_EQ(id, control.DocumentId());
        // It shows like any other.
        control.resize(600, 800);
        control.show();
        EXPECT_FALSE(control.PageView()->grab().isNull());
        control.CloseDocument(0);
    }
    {
        // Prepared with the user password, opened with the owner password: opened anew.
        TPdfViewerControl control;
        auto stream = std::make_shared<TPdfMemoryStream>(QByteArray::fromStdString(secured));
        prepare(stream, kUserPassword);
        // The preparation itself succeeded with the user password, so what the open has to notice
        // is the different password, not a missing document.
        ASSERT_TRUE(stream->HasPreparedDocument());
        TPDFViewerHelper::OpenFromStream(&control, stream, kOwnerPassword);
        ASSERT_NE(control.Document(), nullptr);
        EXPECT_EQ(control.Document()->numPages(), 3);
    }
    {
        // The stream written after the preparation: its bytes are other bytes now.
        TPdfViewerControl control;
        auto stream = std::make_shared<TPdfMemoryStream>(QByteArray::fromStdString(secured));
        prepare(stream, kOwnerPassword);
        stream->seekp(0);
        stream->write("%PDF-1.", 7);  // the same bytes, written: a copy of its own
        Poppler::Document* ahead = nullptr;
        {
            // The write leaves the prepared document in the stream; it is turned down later, when
            // the stream is opened.
            auto taken = stream->TakePreparedDocument();
            ahead = taken->Document.get();
            stream->SetPreparedDocument(std::move(taken));
        }
        TPDFViewerHelper::OpenFromStream(&control, stream, kOwnerPassword);
        ASSERT_NE(control.Document(), nullptr);
        // The content is equal byte for byte and still the prepared document is not used. Any
        // write counts as a change, even one that alters nothing.
        EXPECT_NE(control.Document(), ahead);
    }
    // Bytes that are no document, and a wrong password: nothing is prepared.
    EXPECT_EQ(PreparePdfDocument(QByteArray("no document"), QByteArray(kOwnerPassword)), nullptr);
    EXPECT_EQ(PreparePdfDocument(QByteArray::fromStdString(secured), QByteArray("wrong")), nullptr);
    EXPECT_EQ(PreparePdfDocument(QByteArray(), QByteArray(kOwnerPassword)), nullptr);
    EXPECT_FALSE(log_.Has(kOwnerPassword));
}

TEST_F(HelperTest, SettingsGoUnderTheControlsKey) {
    TPdfViewerControl control;
    control.Model().SetSettings({TPdfZoomMode::Fixed, 300, TPdfPageLayout::SinglePage, 250});
    // The model's 300 percent and the view's factor 3.0 are the same zoom. The test expects 300 in
    // the registry and 3.0 in the control that loads it.
    control.PageView()->SetZoom(TPdfZoomMode::Fixed, 3.0);
    control.PageView()->SetLayout(TPdfPageLayout::SinglePage);
    TPDFViewerHelper::SaveSettings(&control);
    // The value is read straight from the registry, because a save and load that agreed on a wrong
    // key would still pass the round trip below.
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Corvantis_PDF_Viewer\\CtrlSettings"));
    std::int32_t zoom = 0;
    ASSERT_TRUE(reg.ReadInteger("ZoomPercent", zoom));
    EXPECT_EQ(zoom, 300);

    TPdfViewerControl other;
    TPDFViewerHelper::LoadSettings(&other);
    EXPECT_EQ(other.PageView()->Layout(), TPdfPageLayout::SinglePage);
    EXPECT_DOUBLE_EQ(other.PageView()->ZoomFactor(), 3.0);
}

TEST_F(HelperTest, EveryFailureIsLoggedWithItsTextAndNothingEscapes) {
    FailingControl control;
    // With an id set, Bookmarks has a path, so the call gets as far as the control and fails there
    // instead of on an empty path.
    TPDFViewerHelper::ActiveDocumentId = 4;
    EXPECT_FALSE(TPDFViewerHelper::SetViewItemVisible(&control, true, "Bookmarks"));
    TPDFViewerHelper::SetZoomVisible(&control, false);
    EXPECT_FALSE(TPDFViewerHelper::SetProperty(&control, "Online", "Commands[\"Print\"].State"));
    EXPECT_FALSE(TPDFViewerHelper::SetCommandState(&control, true, "Print"));
    EXPECT_FALSE(TPDFViewerHelper::SetModified(&control, true));
    EXPECT_FALSE(TPDFViewerHelper::IsModified(&control));
    EXPECT_FALSE(TPDFViewerHelper::SaveDocumentToStream(&control, std::make_shared<std::stringstream>()));
    // The log names the language index 2, not the locale id -1 that belongs to it.
    TPDFViewerHelper::SetLocale(&control, 2);
    TPDFViewerHelper::LoadSettings(&control);
    TPDFViewerHelper::SaveSettings(&control);

    const std::string text = log_.Text();
    // Each entry is searched for as part of the whole log, so order does not matter. The first one
    // also checks that the text of the control's exception is passed on.
    for (const char* line : {
             "Error setting PDF property Bookmarks Error: control says no",
             "Error setting PDF property Zoom",
             "Error setting PDF property Commands[\"Print\"].State Text: Online",
             "Error setting Command property Print",
             "Error setting Modify property",
             "Error getting Modify property",
             "Error getting active document",
             "Error saving document to stream",
             "Error setting language to 2",
             "Error loading settings from HKCU\\Software\\Corvantis_PDF_Viewer\\CtrlSettings",
             "Error saving settings to HKCU\\Software\\Corvantis_PDF_Viewer\\CtrlSettings",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// The viewer window under the offscreen platform with the recording message presenter, on data
// files made by the engine with a PDF secured by TPDFMaker: read-only and write starts, the
// permission flags as command states, bars and panes, the window set-up, a markup written back
// and read again by a fresh start, the failures the user is told about, and the window's texts
// in German and English.

#include "reader/moskPDFviewerFrm.h"

#include <gtest/gtest.h>
#include <poppler-annotation.h>
#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QThread>

#include <atomic>
#include <functional>

#include "tests/common/PdfTestDocuments.h"
#include "tests/common/PumpUntil.h"
#include <QPrinter>
#include "pdfviewer/PDFViewerHelper.h"
#include "pdfviewer/PdfViewerControl.h"
#include "tests/reader/ReaderTestSupport.h"
#include "shared/core/Zymsg.h"
#include "reader/clSavePDFThread.h"
#include "shared/core/inidrell.h"

using readertest::DataFileView;
using testsupport::PumpUntil;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// The key used throughout: MakeData stores the PDF under it, Args passes it to the window, and the
// checks read it back. The backslash is part of the stored name.
const std::string kEntry = "docs\\handbook.pdf";

// Remembers which windows were shown (by objectName).
class ShownWindows : public QObject {
public:
    // The filter sits on the application object, so it sees the events of windows created later.
    // The application must exist before this object is built, which the fixture's SetUp ensures.
    ShownWindows() { QApplication::instance()->installEventFilter(this); }
    ~ShownWindows() override { QApplication::instance()->removeEventFilter(this); }
    // Names stay after their window is gone, so a window that opens and closes during a wait can
    // still be proved afterwards.
    QSet<QString> Names;

protected:
    // Takes the Show events of top-level windows; child widgets are shown too but fail isWindow().
    // Returning false lets each event go on to its receiver, so watching changes nothing.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            Names.insert(watched->objectName());
        return false;
    }
};

// Settings with every viewer flag set to `on`.
TQrnConfig ConfigWithFlags(bool on) {
    // Flags not assigned here, such as SavePDFChanges, SnapShotTool and EnableOtherPanes, keep the
    // value of ReaderConfig(). A test that needs one of them sets it on the returned copy.
    TQrnConfig config = readertest::ReaderConfig();
    config.PDFRotateView = config.PDFZoom = config.PDFFind = config.PDFAllowPrinting = on;
    config.PDFPageLayout = config.PDFPageNavigation = config.PDFBookmarks = config.PDFBookmarksOnOpen = on;
    config.PDFThumbnails = config.PDFThumbnailsOnOpen = config.PDFMenubar = config.PDFSearchPane = on;
    config.PDFSelect = config.PDFAllowFormFilling = on;
    return config;
}

// One highlight on page index 0, the page HighlightsOnFirstPage counts on. Adding it is the tests'
// usual way to make the document modified, so that closing has something to save.
TPdfMarkup Highlight() {
    TPdfMarkup markup;
    markup.Kind = TPdfMarkupKind::Highlight;
    markup.Page = 0;
    markup.Rects = {{70, 70, 330, 110}};
    return markup;
}

// Gives -1 without a document, so that a failed load is not taken for a page with 0 highlights.
int HighlightsOnFirstPage(Poppler::Document* document) {
    if (document == nullptr) return -1;
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    int count = 0;
    for (const auto& annotation : page->annotations())
        count += annotation->subType() == Poppler::Annotation::AHighlight ? 1 : 0;
    return count;
}

// Fixture for one window at a time. MakeData writes the data file, Start opens a window on it, the
// test acts, CloseAndWait or the Save button ends it, and viewer_.reset() frees it before the next
// start. What is on disk is compared with pdf_, the document as first stored.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdftest::App();
        // A document of two pages, the count the read-only test expects. Only the path of the data
        // file is set here; nothing exists there until a test calls MakeData.
        pdf_ = pdftest::MakeSecuredPdf(pdfDir_, 2);
        file_ = dir_ / "Handbook.qrf";
    }
    void TearDown() override {
        // The window goes first and the queued events are handled next, while the message
        // presenter and the directories still exist.
        viewer_.reset();
        QApplication::processEvents();
    }

    // Stores whatever pdf_ holds at the moment of the call, so a test with a document of its own
    // must replace pdf_ first. The config is a copy, and the passwords put into it do not reach
    // the caller's. Two rows result, the PDF and a text that is no PDF; later row counts of 2 mean
    // that no entry was added.
    void MakeData(TQrnConfig config, const TPictureBytes& icon = {}) {
        config.PDFOwnerPassword = pdftest::kOwnerPassword;
        config.PDFUserPassword = pdftest::kUserPassword;
        readertest::MakeDataFile(file_, config, {{kEntry, pdf_}, {"readme.txt", "read me"}}, icon);
    }

    // The command line of a start in extract mode, with the program name first as in argv. Without
    // "-allowwrite" the window gets no write permission, whatever the settings say.
    TStrings Args(bool allowWrite, const std::string& entry = kEntry) const {
        TStrings args = {"MoskPDFViewer", entry, "-DB", file_.string(), "-extract"};
        if (allowWrite) args.push_back("-allowwrite");
        return args;
    }

    // Creates and shows the window.
    TFormMoskPDFViewer& Start(const TStrings& args) {
        // The new window is built before the assignment destroys the old one. Tests therefore
        // reset viewer_ between two starts, or two windows would exist at once, and a write start
        // wants the data file for itself.
        viewer_ = std::make_unique<TFormMoskPDFViewer>(args);
        // A window whose start failed is not shown; the caller still gets the object and can ask
        // it for StartFailed() and Failed().
        if (!viewer_->StartFailed()) {
            viewer_->show();
            QApplication::processEvents();
        }
        return *viewer_;
    }

    // Asks the window to close and waits until it has (the write-back included).
    bool CloseAndWait() {
        // close() may return before the window has closed, because a write-back runs in a thread
        // and its messages need the event loop. Polling Closed() while events are pumped covers
        // both the direct and the delayed close.
        viewer_->close();
        return PumpUntil([&] { return viewer_->Closed(); });
    }

    // Asks the control's model and not a widget, so a command can be checked whether or not a
    // button for it is on screen.
    bool Online(const char* command) { return viewer_->CoPDFXCview->Model().IsOnline(command); }
    bool Visible(const char* item) {
        // The document id goes along because some bars belong to a document and not to the window.
        return viewer_->CoPDFXCview->Model().IsVisible(item, viewer_->CoPDFXCview->DocumentId());
    }

    pdftest::LogCapture log_;
    // Stands in for real message boxes: it records each box in Shown and takes the reply from
    // Answers, or DefaultAnswer when none is queued. It lives as long as the test, so Shown grows
    // over several windows unless it is cleared.
    TRecordingMessageBoxPresenter boxes_;
    // Holds the address of boxes_ and must stay declared after it, so that it is destroyed first.
    TScopedMessageBoxPresenter scopedBoxes_{&boxes_};
    TempDir pdfDir_{"pdf"};
    TempDir dir_{"viewer"};
    // The exact bytes MakeData stores. An equal entry afterwards means nothing was written; a
    // different one means a write-back took place.
    std::string pdf_;
    fs::path file_;
    // Declared last and so destroyed first, before the presenter and the directories the window
    // uses.
    std::unique_ptr<TFormMoskPDFViewer> viewer_;
};

TEST_F(ViewerTest, ReadOnlyStartShowsTheDocumentAndSavesNothing) {
    TQrnConfig config = readertest::ReaderConfig();
    // Saving is wanted by the settings, but the start below has no "-allowwrite". The two are
    // separate: the setting brings the Save button, the argument brings the right to write.
    config.SavePDFChanges = true;
    MakeData(config);
    TFormMoskPDFViewer& viewer = Start(Args(false));
    ASSERT_FALSE(viewer.Failed());
    EXPECT_TRUE(viewer.DocumentLoaded());
    EXPECT_FALSE(viewer.Session().WritePermission);
    EXPECT_EQ(viewer.CoPDFXCview->Document()->numPages(), 2);
    // The helper keeps the active document id in a static member, so it has to follow the window's
    // control.
    EXPECT_EQ(TPDFViewerHelper::ActiveDocumentId, viewer.CoPDFXCview->DocumentId());
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Handbook.pdf"));
    // Changes are not allowed without write permission, but the Save button is there.
    EXPECT_FALSE(Online("HighlightTextTool"));
    EXPECT_TRUE(viewer.BitBtnSave->isVisible());
    EXPECT_TRUE(log_.Has("NOT Allow PDF changes..."));
    // Another reader may open the file meanwhile.
    EXPECT_NO_THROW(DataFileView other(file_));

    // Without write permission the button acts as a plain exit: the window closes, no box appears,
    // the database is closed and the entry stays byte for byte.
    viewer.BitBtnSave->click();
    ASSERT_TRUE(PumpUntil([&] { return viewer.Closed(); }));
    EXPECT_TRUE(log_.Has("PDF cannot be saved because of missing write rights..."));
    EXPECT_TRUE(boxes_.Shown.empty());
    EXPECT_FALSE(viewer.Session().Store.IsOpen());
    EXPECT_EQ(readertest::EntryOf(file_, kEntry), pdf_);
}

TEST_F(ViewerTest, WriteStartHoldsTheFileAndWritesBackAMarkup) {
    TQrnConfig config = readertest::ReaderConfig();
    config.SavePDFChanges = true;
    MakeData(config);
    // Counted before the start, because a write start holds the file and no second connection can
    // read it then.
    const long long deployed = readertest::DeployedRowsOf(file_);
    // Must exist before the save begins: the progress window is already gone when CloseAndWait
    // returns, and only the recorded name shows that it was there.
    ShownWindows shown;
    {
        TFormMoskPDFViewer& viewer = Start(Args(true));
        ASSERT_TRUE(viewer.DocumentLoaded());
        EXPECT_TRUE(viewer.Session().WritePermission);
        EXPECT_TRUE(viewer.ChangesAllowed());
        // The counterpart of the read-only start, where a second reader is let in: the write start
        // opens the data file exclusively, so opening it again throws.
        EXPECT_THROW(DataFileView other(file_), EDBEngineError);

        EXPECT_TRUE(Online("HighlightTextTool"));
        ASSERT_NO_THROW(viewer.CoPDFXCview->AddMarkup(Highlight()));
        ASSERT_TRUE(TPDFViewerHelper::IsModified(viewer.CoPDFXCview));

        // The answer is queued before the close, because the question comes up while the close is
        // being handled.
        boxes_.Answers.push_back(MsgBox::IdYes);
        ASSERT_TRUE(CloseAndWait());
        ASSERT_EQ(boxes_.Shown.size(), 1u);
        EXPECT_EQ(boxes_.Shown[0].Text, "Save changes to the PDF document?");
        EXPECT_EQ(boxes_.Shown[0].Caption, "Save changes?");
        EXPECT_TRUE(shown.Names.contains(QStringLiteral("FormProgressSaveGif")));
        EXPECT_EQ(viewer.ProgressWindow(), nullptr);
        EXPECT_TRUE(log_.Has("Saving finished. Sending WM_CLOSE..."));
    }
    {
        // Readable again although the window object still exists, since the data file is closed by
        // now. The block ends this connection before the next start.
        DataFileView view(file_);
        // One write-back adds one deployed row. No free pages remain because the file is compacted
        // after the entry is replaced.
        EXPECT_EQ(view.DeployedRows(), deployed + 1);
        EXPECT_EQ(view.FreePages(), 0);
        EXPECT_EQ(view.Count("SELECT count(*) FROM tblData"), 2);
        // The saved bytes cannot be foretold, so this shows only that the entry changed. That the
        // right content arrived is proved by the fresh start below.
        EXPECT_NE(view.Entry(kEntry), pdf_);
    }
    viewer_.reset();

    // A fresh reader start shows the edited document with its markup, still encrypted.
    TFormMoskPDFViewer& again = Start(Args(false));
    ASSERT_TRUE(again.DocumentLoaded());
    EXPECT_TRUE(again.CoPDFXCview->Document()->isEncrypted());
    EXPECT_EQ(HighlightsOnFirstPage(again.CoPDFXCview->Document()), 1);
}

// Three windows in a row on one data file: closing with the answer "No", saving by the button, and
// closing without a change. Each one starts from what the one before left in the file.
TEST_F(ViewerTest, SaveButtonSavesWithoutAskingAndNoKeepsTheOld) {
    TQrnConfig config = readertest::ReaderConfig();
    config.SavePDFChanges = true;
    MakeData(config);
    {
        TFormMoskPDFViewer& viewer = Start(Args(true));
        EXPECT_TRUE(viewer.BitBtnSave->isVisible());
        EXPECT_FALSE(viewer.BitBtnSave->icon().isNull()) << "the shown button has its picture";
        viewer.CoPDFXCview->AddMarkup(Highlight());
        boxes_.DefaultAnswer = MsgBox::IdYes;  // would save, but the answer "No" comes first
        boxes_.Answers.push_back(MsgBox::IdNo);
        ASSERT_TRUE(CloseAndWait());
        EXPECT_EQ(boxes_.Shown.size(), 1u);
        EXPECT_TRUE(log_.Has("User does not want to save"));
    }
    viewer_.reset();
    EXPECT_EQ(readertest::EntryOf(file_, kEntry), pdf_);

    // The question of the first window is still recorded; without clearing, the check for no box
    // after the button would fail.
    boxes_.Shown.clear();
    {
        TFormMoskPDFViewer& viewer = Start(Args(true));
        viewer.CoPDFXCview->AddMarkup(Highlight());
        viewer.BitBtnSave->click();
        ASSERT_TRUE(PumpUntil([&] { return viewer.Closed(); }));
        EXPECT_TRUE(boxes_.Shown.empty());
    }
    viewer_.reset();
    EXPECT_NE(readertest::EntryOf(file_, kEntry), pdf_);

    // Closing an unchanged document asks nothing and writes nothing.
    const auto stored = readertest::EntryOf(file_, kEntry);
    // The save above has changed both the entry and the row count, so the baseline for the
    // unchanged close is taken anew here and not from pdf_.
    const long long deployed = readertest::DeployedRowsOf(file_);
    Start(Args(true));
    ASSERT_TRUE(CloseAndWait());
    EXPECT_TRUE(boxes_.Shown.empty());
    EXPECT_TRUE(log_.Has("no changes on pdf..."));
    viewer_.reset();
    EXPECT_EQ(readertest::EntryOf(file_, kEntry), stored);
    EXPECT_EQ(readertest::DeployedRowsOf(file_), deployed);
}

TEST_F(ViewerTest, FailedWriteBackTellsTheUserAndKeepsTheOldDocument) {
    TQrnConfig config = readertest::ReaderConfig();
    config.SavePDFChanges = true;
    MakeData(config);
    // The trigger is added after MakeData has inserted its rows and before the window takes the
    // file. The write-back then fails at its insert, when the old entry is already deleted, so
    // only a rollback can bring that entry back.
    readertest::ExecOnDataFile(file_, readertest::kFailingInsertTrigger);
    const long long deployed = readertest::DeployedRowsOf(file_);
    {
        TFormMoskPDFViewer& viewer = Start(Args(true));
        viewer.CoPDFXCview->AddMarkup(Highlight());
        viewer.BitBtnSave->click();
        ASSERT_TRUE(PumpUntil([&] { return viewer.Closed(); }));
        // The single box is the error, as the Save button asks no question first.
        ASSERT_EQ(boxes_.Shown.size(), 1u);
        EXPECT_EQ(boxes_.Shown[0].Text, "The document could not be saved. The document may be corrupt!");
        EXPECT_EQ(boxes_.Shown[0].Caption, "Error while saving the document");
        // Flags holds more than the icon, so the mask cuts out the icon bits before the
        // comparison.
        EXPECT_EQ(boxes_.Shown[0].Flags & MsgBox::IconMask, MsgBox::IconError);
    }
    viewer_.reset();
    EXPECT_EQ(readertest::EntryOf(file_, kEntry), pdf_);
    EXPECT_EQ(readertest::DeployedRowsOf(file_), deployed);
}

TEST_F(ViewerTest, EntryNameIsCleanedOnceForReadingAndWriting) {
    // Outside extract mode the document is a file extracted already, and "-name" names the
    // entry; a trailing "/" and blanks must not create a second entry.
    TQrnConfig config = readertest::ReaderConfig();
    config.SavePDFChanges = true;
    MakeData(config);
    const fs::path extracted = dir_ / "handbook.pdf";
    // The extracted file has the same secured bytes as the entry, so any difference in the entry
    // at the end comes from the markup.
    testsupport::WriteFileText(extracted, pdf_);
    {
        TFormMoskPDFViewer& viewer =
            Start({"MoskPDFViewer", extracted.string(), "-DB", file_.string(), "-name", " docs\\handbook.pdf/ ",
                   "-allowwrite"});
        ASSERT_TRUE(viewer.DocumentLoaded());
        EXPECT_FALSE(viewer.ExtractMode());
        EXPECT_EQ(viewer.EntryName(), kEntry);
        // The name given was " docs\handbook.pdf/ ". Trimming leaves "docs\handbook.pdf/" and
        // removing one slash leaves kEntry. Written back uncleaned, it would have become a third
        // row beside the untouched old entry.
        viewer.CoPDFXCview->AddMarkup(Highlight());
        viewer.BitBtnSave->click();
        ASSERT_TRUE(PumpUntil([&] { return viewer.Closed(); }));
    }
    viewer_.reset();
    DataFileView view(file_);
    EXPECT_EQ(view.Count("SELECT count(*) FROM tblData"), 2);
    EXPECT_NE(view.Entry(kEntry), pdf_);
}

// There are two kinds of failure. Either the start itself fails and the window is never shown, or
// the window opens, reports the missing document and closes itself. Both must set Failed() and
// show exactly one box with the same text.
TEST_F(ViewerTest, DocumentsThatCannotBeShown) {
    MakeData(readertest::ReaderConfig());
    struct Case {
        const char* what;
        TStrings args;
        bool startFails;
    };
    const fs::path damaged = dir_ / "damaged.qrf";
    testsupport::WriteFileText(damaged, std::string(10000, 'D'));
    // No document argument is a failed start, but an empty one is not: that window opens and then
    // finds nothing to show. Likewise a data file that cannot be opened fails the start, while a
    // missing entry in a good data file does not.
    const std::vector<Case> cases = {
        {"entry that does not exist", Args(false, "docs\\missing.pdf"), false},
        {"entry that is no PDF", Args(false, "readme.txt"), false},
        {"no document argument", {"MoskPDFViewer"}, true},
        {"empty document argument", {"MoskPDFViewer", "", "-DB", file_.string(), "-extract"}, false},
        {"damaged data file", {"MoskPDFViewer", kEntry, "-DB", damaged.string(), "-extract"}, true},
        {"missing data file", {"MoskPDFViewer", kEntry, "-DB", (dir_ / "none.qrf").string(), "-extract"}, true},
        {"missing extracted file", {"MoskPDFViewer", (dir_ / "none.pdf").string(), "-DB", file_.string()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that the count of 1 below belongs to this window alone.
        boxes_.Shown.clear();
        TFormMoskPDFViewer& viewer = Start(c.args);
        EXPECT_EQ(viewer.StartFailed(), c.startFails);
        if (!c.startFails) {
            // The window closes itself after the message.
            EXPECT_TRUE(PumpUntil([&] { return viewer.Closed(); }, 5000));
        }
        EXPECT_TRUE(viewer.Failed());
        ASSERT_EQ(boxes_.Shown.size(), 1u);
        EXPECT_EQ(boxes_.Shown[0].Text, "Failed to open the PDF document.");
        EXPECT_EQ(boxes_.Shown[0].Caption, "Pellorin");
        viewer_.reset();
    }
    // Looked up after the loop because the log gathers all cases, and each of these lines needs
    // just one case to write it.
    EXPECT_TRUE(log_.Has("Fatal error, PDF Document can not be opened."));
    EXPECT_TRUE(log_.Has("extracting file failed!"));
    EXPECT_TRUE(log_.Has("No file to open"));
    // Nothing of the data file was changed.
    EXPECT_EQ(readertest::EntryOf(file_, kEntry), pdf_);
}

TEST_F(ViewerTest, PermissionFlagsBecomeCommandStatesBarsAndPanes) {
    struct Row {
        const char* what;
        TQrnConfig config;
        bool allowWrite;
        // The two maps list only the names a row is about; names left out are not checked for that
        // row.
        std::map<std::string, bool> online;
        std::map<std::string, bool> visible;
        // Follows SavePDFChanges and not the write permission: the last row is read-only and still
        // expects the panel.
        bool savePanel;
        // The settings line the window logs. A capital letter is a flag that is on, a small one a
        // flag that is off: printing alone turns "rzfplnb" into "rzfPlnb". The sign after B and T
        // tells whether that pane opens with the document: "B+T+" with everything on, "b-T-" when
        // neither opens.
        std::string line;
    };
    TQrnConfig printOnly = ConfigWithFlags(false);
    printOnly.PDFAllowPrinting = true;
    // ConfigWithFlags(true) is not everything; these three settings are outside it and are needed
    // for markups, the snapshot tool and the comments pane.
    TQrnConfig allOn = ConfigWithFlags(true);
    allOn.SavePDFChanges = true;
    allOn.SnapShotTool = true;
    allOn.EnableOtherPanes = true;
    TQrnConfig panesWithoutOpen = ConfigWithFlags(true);
    // Separates "allowed" from "open at the start": thumbnails stay allowed, so their toggle
    // command is online while the pane is hidden. Bookmarks are not allowed at all, so their
    // toggle is offline too.
    panesWithoutOpen.PDFBookmarksOnOpen = panesWithoutOpen.PDFThumbnailsOnOpen = false;
    panesWithoutOpen.PDFBookmarks = false;
    TQrnConfig saveReadOnly = ConfigWithFlags(false);
    saveReadOnly.SavePDFChanges = true;

    // Some states do not follow the flags. With everything on, Open, SaveAs, Close and
    // FileAttachmentTool are still offline, and the Search pane is hidden although its toggle is
    // online. The first row starts with write permission and gets no markup tool, so the argument
    // alone does not allow changes.
    const std::vector<Row> rows = {
        {"everything off", ConfigWithFlags(false), true,
         {{"Print", false}, {"RotateCW", false}, {"ZoomIn", false}, {"Find", false}, {"NextPage", false},
          {"ToggleBookmarksPane", false}, {"ToggleThumbnailsPane", false}, {"SelectTool", false}, {"Copy", false},
          {"HighlightTextTool", false}, {"SnapshotTool", false}, {"ToggleCommentsPane", false}, {"Open", false},
          {"SaveAs", false}, {"AnnotProperties", false}, {"ToggleSearchPane", false}, {"FindWholeWords", false},
          {"FillForms", false}},
         {{"File", false}, {"Menu", false}, {"RotateView", false}, {"Zoom", false}, {"Standard", false},
          {"Find", false}, {"PagesLayout", false}, {"PagesNavigation", false}, {"Bookmarks", false},
          {"Thumbnails", false}, {"Search", false}, {"CommentAndMarkup", false}},
         false, "Settings rzfplnb-t-mssK-Lang 2"},
        {"printing only", printOnly, false,
         {{"Print", true}, {"ZoomIn", false}, {"HighlightTextTool", false}},
         {{"File", true}, {"Menu", false}, {"Zoom", false}},
         false, "Settings rzfPlnb-t-mssK-Lang 2"},
        {"everything on, changes allowed", allOn, true,
         {{"Print", true}, {"RotateCW", true}, {"ZoomIn", true}, {"Find", true}, {"NextPage", true},
          {"ToggleBookmarksPane", true}, {"ToggleThumbnailsPane", true}, {"SelectTool", true}, {"Copy", true},
          {"HighlightTextTool", true}, {"StickyNoteTool", true}, {"Delete", true}, {"SnapshotTool", true},
          {"ToggleCommentsPane", true}, {"FileAttachmentTool", false}, {"AnnotProperties", true},
          {"Open", false}, {"SaveAs", false}, {"Close", false}, {"EraserTool", true}, {"ToggleSearchPane", true},
          {"FindWholeWords", true}, {"FillForms", true}},
         {{"File", true}, {"Menu", true}, {"RotateView", true}, {"Zoom", true}, {"Standard", true},
          {"Find", true}, {"PagesLayout", true}, {"PagesNavigation", true}, {"Bookmarks", true},
          {"Thumbnails", true}, {"Search", false}, {"CommentAndMarkup", true}},
         true, "Settings RZFPLNB+T+MSSK-Lang 2"},
        {"panes not opened, bookmarks not allowed", panesWithoutOpen, false,
         {{"ToggleBookmarksPane", false}, {"ToggleThumbnailsPane", true}},
         {{"Bookmarks", false}, {"Thumbnails", false}},
         false, "Settings RZFPLNb-T-MSSK-Lang 2"},
        {"changes wanted, opened read-only", saveReadOnly, false,
         {{"HighlightTextTool", false}, {"AnnotProperties", false}},
         {{"CommentAndMarkup", false}},
         true, "Settings rzfplnb-t-mssK-Lang 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets a fresh data file with its own settings. The window of the row before is
        // already reset, so nothing holds the old file.
        fs::remove(file_);
        MakeData(row.config);
        TFormMoskPDFViewer& viewer = Start(Args(row.allowWrite));
        ASSERT_TRUE(viewer.DocumentLoaded());
        for (const auto& [command, online] : row.online) EXPECT_EQ(Online(command.c_str()), online) << command;
        for (const auto& [item, visible] : row.visible) EXPECT_EQ(Visible(item.c_str()), visible) << item;
        EXPECT_EQ(viewer.AdvPanelPrint->isVisible(), row.savePanel);
        EXPECT_EQ(viewer.BitBtnSave->isEnabled(), row.savePanel);
        // A hidden panel must also have no width, or it would leave a gap in the layout.
        if (!row.savePanel) {
            EXPECT_EQ(viewer.AdvPanelPrint->width(), 0);
        }
        EXPECT_TRUE(viewer.CoPDFXCview->GetAllowAccelerators());
        EXPECT_TRUE(log_.Has(row.line)) << row.line;
        // No answer is queued: the documents are unchanged, so the close asks nothing even in the
        // rows with write permission.
        ASSERT_TRUE(CloseAndWait());
        viewer_.reset();
    }
    // Checked over the log of all rows, so one wrong name in any combination of settings is enough
    // to fail the test.
    EXPECT_FALSE(log_.Has("Error setting Command property")) << "a command name the control does not know";
    EXPECT_FALSE(log_.Has("Error setting PDF property"));
}

// The ordinary read-only CD: select and copy on, markups and saving off, every other flag as a
// new project has it. The per-document bars (page layout, page navigation) are shown from the
// opening on, not only after some later change of a bar.
TEST_F(ViewerTest, ReadOnlyCdShowsThePageLayoutAndNavigationBarsOnOpen) {
    TQrnConfig config = readertest::ReaderConfig();
    config.PDFSelect = true;
    config.SavePDFChanges = false;
    // The test relies on ReaderConfig() having both flags on. If that default changes, it stops
    // here and does not blame the window.
    ASSERT_TRUE(config.PDFPageLayout);
    ASSERT_TRUE(config.PDFPageNavigation);
    MakeData(config);
    TFormMoskPDFViewer& viewer = Start(Args(false));
    ASSERT_TRUE(viewer.DocumentLoaded());
    for (const char* bar : {"PagesLayout", "PagesNavigation"}) {
        SCOPED_TRACE(bar);
        EXPECT_TRUE(Visible(bar));
        // The model can call a bar visible while its widget is not on screen, so the widget is
        // checked as well.
        QWidget* widget = viewer.CoPDFXCview->ViewItemWidget(QString::fromLatin1(bar));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
    }
    EXPECT_TRUE(log_.Has("LN")) << "the settings line has L and N";
}

TEST_F(ViewerTest, WindowSizeCaptionAndIcon) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray ico;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes ICO through an image format plugin that may not be installed. Without it the
    // window tests still run, and only the icon checks are left out.
    const bool icoWritten = image.save(&buffer, "ICO");

    struct Case {
        int sizeType;
        Qt::WindowStates state;
        QSize size;  // empty: not checked
        bool frameless;
    };
    // Type 0 is maximized without a frame and 1 maximized with one. Type 2 has the fixed size 850
    // x 598, and 3 takes PlayerWidth and PlayerHeight. The unknown value 9 behaves like 2.
    const std::vector<Case> cases = {
        {0, Qt::WindowMaximized, {}, true},
        {1, Qt::WindowMaximized, {}, false},
        {2, Qt::WindowNoState, {850, 598}, false},
        {3, Qt::WindowNoState, {640, 480}, false},
        {9, Qt::WindowNoState, {850, 598}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeType);
        TQrnConfig config = readertest::ReaderConfig();
        config.PlayerSizeType = c.sizeType;
        // Set for every case, so the 850 x 598 of types 2 and 9 also shows that these two values
        // are ignored there.
        config.PlayerWidth = 640;
        config.PlayerHeight = 480;
        config.StartFile = "Manual " + std::to_string(c.sizeType);
        config.UseCustomIcon = icoWritten;
        fs::remove(file_);
        TPictureBytes icon(ico.begin(), ico.end());
        MakeData(config, icoWritten ? icon : TPictureBytes());
        TFormMoskPDFViewer& viewer = Start(Args(false));
        ASSERT_TRUE(viewer.DocumentLoaded());
        // The mask drops other state bits, such as the one for the active window, which depend on
        // the platform and not on the settings.
        EXPECT_EQ(viewer.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), c.state);
        if (!c.size.isEmpty()) {
            EXPECT_EQ(viewer.size(), c.size);
        }
        EXPECT_EQ(viewer.windowFlags().testFlag(Qt::FramelessWindowHint), c.frameless);
        EXPECT_EQ(viewer.windowTitle().toStdString(), config.StartFile);
        if (icoWritten) {
            EXPECT_FALSE(viewer.windowIcon().isNull());
        }
        ASSERT_TRUE(CloseAndWait());
        viewer_.reset();
    }
    if (icoWritten) {
        EXPECT_TRUE(log_.Has("setting icon..."));
        EXPECT_FALSE(log_.Has("Error while setting icon"));
    }
}

TEST_F(ViewerTest, WindowTextsInGermanAndEnglish) {
    TQrnConfig config = readertest::ReaderConfig();
    config.SavePDFChanges = true;
    MakeData(config);
    struct Case {
        int language;
        const char* saveHint;
        const char* progress;
        const char* question;
        const char* viewMenu;  // the viewer control's own texts
        const char* zoomInTip;
    };
    // 10000 is German and 20000 English; 0 gives English as well. As the last case it also leaves
    // the setting at 0 for the tests that compare English texts without choosing a language.
    const std::vector<Case> cases = {
        {10000, "Speichern und beenden", "Datei wird gespeichert. Bitte warten...", "Änderungen am PDF-Dokument speichern?",
         "&Ansicht", "Vergrößern"},
        {20000, "Save and exit", "Saving file. Please wait...", "Save changes to the PDF document?", "&View", "Zoom In"},
        {0, "Save and exit", "Saving file. Please wait...", "Save changes to the PDF document?", "&View", "Zoom In"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        {
            // The scope ends the ini object before the window starts and takes its language from
            // the setting.
            TDrellIni ini(TDrellIniKind::Reader);
            ini.SetLanguage(c.language);
        }
        boxes_.Shown.clear();
        TFormMoskPDFViewer& viewer = Start(Args(true));
        ASSERT_TRUE(viewer.DocumentLoaded());
        EXPECT_EQ(viewer.BitBtnSave->toolTip().toStdString(), c.saveHint);
        TPdfViewerControl* control = viewer.CoPDFXCview;
        // Found by object name, because the title is the very thing that changes with the
        // language.
        QMenu* viewMenu = control->findChild<QMenu*>(QStringLiteral("mnuView"));
        ASSERT_NE(viewMenu, nullptr);
        EXPECT_EQ(viewMenu->title().toStdString(), c.viewMenu);
        EXPECT_EQ(control->Action("ZoomIn")->toolTip().toStdString(), c.zoomInTip);
        // A menu text's tool tip: without its accelerator mark and the dots of a dialog command.
        EXPECT_EQ(control->Action("Print")->toolTip(), c.language == 10000 ? QStringLiteral("Drucken") : QStringLiteral("Print"));
        // Other locale ids of the control: 2 gives English, 1 German, 0 the reader's language.
        TPDFViewerHelper::SetLocale(control, 2);
        EXPECT_EQ(viewMenu->title(), QStringLiteral("&View"));
        TPDFViewerHelper::SetLocale(control, 1);
        EXPECT_EQ(viewMenu->title(), QStringLiteral("&Ansicht"));
        EXPECT_EQ(control->findChild<QMenu*>(QStringLiteral("mnuFile"))->title(), QStringLiteral("&Datei"));
        TPDFViewerHelper::SetLocale(control, 0);
        EXPECT_EQ(viewMenu->title().toStdString(), c.viewMenu);
        // Called directly, without a save, so the progress window stays open for as long as it is
        // examined.
        viewer.StartProgress();
        ASSERT_NE(viewer.ProgressWindow(), nullptr);
        EXPECT_EQ(viewer.ProgressWindow()->LabelSave->text().toStdString(), c.progress);
        EXPECT_TRUE(viewer.ProgressWindow()->AnimationActive());
        EXPECT_TRUE(viewer.ProgressWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(viewer.ProgressWindow()->size(), QSize(212, 47));
        viewer.StopProgress();
        EXPECT_EQ(viewer.ProgressWindow(), nullptr);

        viewer.CoPDFXCview->AddMarkup(Highlight());
        // "No" keeps the data file as it is, so every language starts from the same document.
        boxes_.Answers.push_back(MsgBox::IdNo);
        ASSERT_TRUE(CloseAndWait());
        ASSERT_EQ(boxes_.Shown.size(), 1u);
        EXPECT_EQ(boxes_.Shown[0].Text, c.question);
        viewer_.reset();
    }
}

}  // namespace

namespace {

// A device that refuses every byte written to it.
class RefusingBuffer : public std::streambuf {
protected:
    // A stream buffer is written by single characters and by blocks. Both ways are refused here,
    // so the stream goes bad however the document is written into it.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(ViewerTest, DocumentThatCannotBeSavedIsReportedBeforeClosing) {
    TQrnConfig config = readertest::ReaderConfig();
    config.SavePDFChanges = true;
    MakeData(config);
    const long long deployed = readertest::DeployedRowsOf(file_);
    {
        TFormMoskPDFViewer& viewer = Start(Args(true));
        viewer.SetSaveStreamFactory([] {
            // A std::iostream does not own its buffer. The deleter therefore captures the shared
            // pointer, which keeps the buffer alive until the stream has been deleted.
            auto buffer = std::make_shared<RefusingBuffer>();
            return TPdfStream(new std::iostream(buffer.get()), [buffer](std::iostream* s) { delete s; });
        });
        viewer.CoPDFXCview->AddMarkup(Highlight());
        viewer.BitBtnSave->click();
        ASSERT_TRUE(PumpUntil([&] { return viewer.Closed(); }));
        // The document is first saved into the stream, and that step fails here. No thread is
        // started, so the database is not touched and the row count stays the same.
        EXPECT_EQ(viewer.SaveThread(), nullptr);
        ASSERT_EQ(boxes_.Shown.size(), 1u);
        EXPECT_EQ(boxes_.Shown[0].Text, "The document could not be saved. The document may be corrupt!");
        EXPECT_EQ(boxes_.Shown[0].Caption, "Error while saving the document");
        EXPECT_TRUE(log_.Has("Failed to save PDF into stream."));
    }
    viewer_.reset();
    EXPECT_EQ(readertest::EntryOf(file_, kEntry), pdf_);
    EXPECT_EQ(readertest::DeployedRowsOf(file_), deployed);
}

}  // namespace

namespace {

// A memory stream whose reads wait until the gate opens: holds the save thread in the middle
// of its work.
class GatedBuffer : public std::stringbuf {
public:
    // Open for writing as well, since the window first saves the document into it. Writing does
    // not wait; the gate stops reading only.
    explicit GatedBuffer(std::shared_ptr<std::atomic<bool>> gate)
        : std::stringbuf(std::ios::in | std::ios::out | std::ios::binary), gate_(std::move(gate)) {}

protected:
    int_type underflow() override {
        // Waits in both ways of reading, character by character here and in blocks in xsgetn, so
        // the first read is held whichever one is used.
        Wait();
        return std::stringbuf::underflow();
    }
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        Wait();
        return std::stringbuf::xsgetn(s, n);
    }

private:
    void Wait() {
        // Sleeps at most 3000 times 10 ms, about 30 seconds, and then lets the read go on, so a
        // test that ends early does not hang the thread for good. With the gate open it returns at
        // once.
        for (int i = 0; i < 3000 && !gate_->load(); ++i) QThread::msleep(10);
    }
    // Atomic because the test's thread sets it while the save thread reads it, and shared so that
    // it outlives whichever side finishes first.
    std::shared_ptr<std::atomic<bool>> gate_;
};

TEST_F(ViewerTest, CloseRequestWhileTheThreadRunsIsRefused) {
    TQrnConfig config = readertest::ReaderConfig();
    config.SavePDFChanges = true;
    MakeData(config);
    auto gate = std::make_shared<std::atomic<bool>>(false);
    {
        TFormMoskPDFViewer& viewer = Start(Args(true));
        viewer.SetSaveStreamFactory([gate] {
            auto buffer = std::make_shared<GatedBuffer>(gate);
            return TPdfStream(new std::iostream(buffer.get()), [buffer](std::iostream* s) { delete s; });
        });
        viewer.CoPDFXCview->AddMarkup(Highlight());
        viewer.BitBtnSave->click();
        // The progress window appears through a message of the thread, so events must be pumped
        // until it is there. The closed gate then keeps the thread at its first read during the
        // checks that follow.
        ASSERT_TRUE(PumpUntil([&] { return viewer.ProgressWindow() != nullptr; }, 10000));
        ASSERT_NE(viewer.SaveThread(), nullptr);
        EXPECT_FALSE(viewer.SaveThread()->GetFinished());
        EXPECT_FALSE(viewer.CoPDFXCview->isEnabled());
        EXPECT_FALSE(viewer.BitBtnSave->isEnabled());

        // The window must refuse to close while the thread still uses its database. The refusal
        // goes to the log and not into a message box.
        viewer.close();
        QApplication::processEvents();
        EXPECT_FALSE(viewer.Closed());
        EXPECT_TRUE(viewer.isVisible());
        EXPECT_TRUE(log_.Has("Save thread is running already..."));
        EXPECT_TRUE(log_.Has("CanClose: false"));

        // Opened only after all checks on the running save. The thread then finishes, and the
        // window closes without a second request.
        gate->store(true);
        ASSERT_TRUE(PumpUntil([&] { return viewer.Closed(); }));
        EXPECT_TRUE(boxes_.Shown.empty());
        EXPECT_EQ(viewer.ProgressWindow(), nullptr);
    }
    viewer_.reset();
    EXPECT_NE(readertest::EntryOf(file_, kEntry), pdf_);
}

}  // namespace

TEST_F(ViewerTest, PrintWithoutAPrinterSaysSoInAMessageBox) {
    TQrnConfig config = readertest::ReaderConfig();
    config.PDFAllowPrinting = true;
    MakeData(config);
    TFormMoskPDFViewer& viewer = Start(Args(false));
    ASSERT_TRUE(viewer.DocumentLoaded());
    // Claims to have no printer and counts the calls to ChoosePrinter. The count must stay 0,
    // which shows that the check for a printer comes before any choice is offered.
    struct NoPrinter : IPdfPrintTarget {
        bool HasPrinter(const TPdfPrintRequest&) override { return false; }
        std::unique_ptr<QPrinter> ChoosePrinter(const TPdfPrintRequest&) override {
            ++Asked;
            return nullptr;
        }
        int Asked = 0;
    };
    auto target = std::make_shared<NoPrinter>();
    viewer.CoPDFXCview->SetPrintTarget(target);
    viewer.CoPDFXCview->Action("Print")->trigger();
    // trigger() runs its handlers before it returns, so the box is already recorded and no waiting
    // is needed.
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "No printer is installed. The document cannot be printed.");
    EXPECT_EQ(target->Asked, 0);
    ASSERT_TRUE(CloseAndWait());
}

// A form filled in the reader goes back into the data file with the write-back and is there at
// the next start; the value still in its editor when the window closes is part of it.
TEST_F(ViewerTest, FilledFormIsWrittenBackAndThereAtTheNextStart) {
    const fs::path plain = pdfDir_ / "form.pdf";
    const fs::path secured = pdfDir_ / "form-secured.pdf";
    testsupport::WriteFileText(plain, pdftest::FormPdf());
    TPDFMaker maker(plain.string());
    maker.TargetFile = secured.string();
    maker.OwnerPassword = pdftest::kOwnerPassword;
    maker.UserPassword = pdftest::kUserPassword;
    // Form filling is allowed in the secured PDF itself here and in the reader's settings below.
    maker.AllowFormFilling = true;
    ASSERT_EQ(maker.EncryptPDF(), kPDFMakerOk);
    // Replaces the fixture's document before MakeData, which stores the current pdf_.
    pdf_ = testsupport::ReadFileText(secured);
    TQrnConfig config = readertest::ReaderConfig();
    config.SavePDFChanges = true;
    config.PDFAllowFormFilling = true;
    MakeData(config);
    {
        TFormMoskPDFViewer& viewer = Start(Args(true));
        ASSERT_TRUE(viewer.DocumentLoaded());
        TPdfViewerControl* control = viewer.CoPDFXCview;
        ASSERT_TRUE(control->CanFillForms());
        // Page index and a point on that page; each point must lie inside its field in FormPdf(),
        // so moving a field there means changing the numbers here.
        ASSERT_TRUE(control->ClickFormField(0, QPointF(110, 182)));  // the check box
        ASSERT_TRUE(control->ClickFormField(0, QPointF(250, 127)));  // the text field
        ASSERT_NE(control->FormFieldEditor(), nullptr);
        // The text is typed but not confirmed. The close has to take it over from the editor
        // before the document is saved, or the stored form would lack the name.
        control->FormFieldEditor()->setText(QStringLiteral("Jürgen Muster"));
        boxes_.Answers.push_back(MsgBox::IdYes);
        ASSERT_TRUE(CloseAndWait());
        ASSERT_EQ(boxes_.Shown.size(), 1u);
        EXPECT_EQ(boxes_.Shown[0].Text, "Save changes to the PDF document?");
    }
    viewer_.reset();

    TFormMoskPDFViewer& again = Start(Args(false));
    ASSERT_TRUE(again.DocumentLoaded());
    EXPECT_TRUE(again.CoPDFXCview->Document()->isEncrypted());
    // The start values differ from what is expected, so a field that is missing after the
    // write-back fails the checks below.
    QString name;
    bool agree = false;
    for (const auto& field : again.CoPDFXCview->Document()->page(0)->formFields()) {
        // The cast is not checked at run time and relies on the name: in this form "Name" is a
        // text field and "Agree" a button field.
        if (field->name() == QLatin1String("Name")) name = static_cast<Poppler::FormFieldText*>(field.get())->text();
        if (field->name() == QLatin1String("Agree")) agree = static_cast<Poppler::FormFieldButton*>(field.get())->state();
    }
    EXPECT_EQ(name, QStringLiteral("Jürgen Muster"));
    EXPECT_TRUE(agree);
}

// The viewer control under the offscreen platform: opening a secured document, commands that
// are Offline cannot be reached by key, menu or tool, markups mark the document modified and
// survive the write-back with the encryption kept, printing, find, bars and panes, settings,
// poppler's diagnostics in the log without the password, and no SQLite library in the process.

#include "pdfviewer/PdfViewerControl.h"

#include <gtest/gtest.h>
#include <poppler-annotation.h>
#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QAction>
#include <QClipboard>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPageSize>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/common/PdfTestDocuments.h"
#include "pdfviewer/PdfPrinting.h"
#include <QPrinter>

namespace pdftest {

// Prints into a PDF file; counts how often a printer was asked for. With Cancel set it
// answers as a user who closes the dialog.
class FilePrintTarget : public IPdfPrintTarget {
public:
    explicit FilePrintTarget(std::filesystem::path file) : file_(std::move(file)) {}

    std::unique_ptr<QPrinter> ChoosePrinter(const TPdfPrintRequest& request) override {
        ++Calls;
        LastRequest = request;
        if (Cancel) return nullptr;
        auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(file_.string()));
        printer->setResolution(Resolution);
        printer->setPrintRange(Range);
        if (Range == QPrinter::PageRange) printer->setFromTo(From, To);
        printer->setPageOrientation(QPageLayout::Portrait);
        return printer;
    }

    int Calls = 0;
    bool Cancel = false;
    int Resolution = 72;
    QPrinter::PrintRange Range = QPrinter::AllPages;
    int From = 0;
    int To = 0;
    TPdfPrintRequest LastRequest;

private:
    std::filesystem::path file_;
};

}  // namespace pdftest
#include "pdfviewer/PdfPageAccess.h"
#include "pdfviewer/PdfViewerPanes.h"
#include "platform/RegistryStore.h"
#include "shared/core/drellLanguage.h"
#include "shared/core/language.h"

using namespace pdftest;
using testsupport::TempDir;

namespace {

// Presses a key combination on a widget the way the keyboard would (shortcuts first).
void PressKeys(QWidget* target, const QKeySequence& keys) {
    const QKeyCombination combo = keys[0];
    QKeyEvent press(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, combo.key(), combo.keyboardModifiers());
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

void Drag(QWidget* target, QPointF from, QPointF to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, target->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, target->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

std::string Path(const std::string& command) { return "Commands[\"" + command + "\"].State"; }

class PdfViewerControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        secured_ = MakeSecuredPdf(dir_, 3);
        control_ = std::make_unique<TPdfViewerControl>();
        control_->resize(900, 700);
        control_->show();
        control_->activateWindow();
        QApplication::setActiveWindow(control_.get());
        QApplication::processEvents();
    }
    void TearDown() override { control_.reset(); }

    int Open() { return control_->OpenDocument(Bytes(secured_), kOwnerPassword); }

    // The rows of the search pane, once it has taken every hit.
    int ResultRows() {
        while (control_->FindRunning() || control_->SearchPane()->Results()->Pending() > 0)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return control_->SearchPane()->Results()->rowCount();
    }

    void SetState(const std::string& command, bool online) {
        control_->SetProperty(Path(command), TPdfValue::Text(online ? "Online" : "Offline"), 0);
    }

    TPdfMarkup Highlight(int page = 0) {
        TPdfMarkup m;
        m.Kind = TPdfMarkupKind::Highlight;
        m.Page = page;
        m.Rects = {{72, 76, 250, 104}};
        m.Text = "checked by the test";
        return m;
    }

    TempDir dir_{"viewer"};
    std::string secured_;
    std::unique_ptr<TPdfViewerControl> control_;
};

}  // namespace

TEST_F(PdfViewerControlTest, SecuredDocumentOpensWithTheOwnerPasswordOnly) {
    EXPECT_THROW(control_->OpenDocument(Bytes(secured_), "wrong"), EPdfControlError);
    EXPECT_THROW(control_->OpenDocument(QByteArray(), kOwnerPassword), EPdfControlError);
    EXPECT_THROW(control_->OpenDocument("not a pdf at all", kOwnerPassword), EPdfControlError);
    EXPECT_EQ(control_->Document(), nullptr);
    EXPECT_THROW(control_->GetActiveDocument(), EPdfControlError);
    EXPECT_FALSE(control_->Action("Print")->isEnabled());  // nothing to print yet

    const int id = Open();
    EXPECT_EQ(control_->GetActiveDocument(), id);
    ASSERT_NE(control_->Document(), nullptr);
    EXPECT_TRUE(control_->Document()->isEncrypted());
    EXPECT_EQ(control_->PageView()->PageCount(), 3);
    EXPECT_TRUE(control_->Action("Print")->isEnabled());
    EXPECT_FALSE(control_->Model().IsModified(id));

    // Through the verb, from a stream, as the reader does it.
    auto stream = std::make_shared<std::stringstream>(secured_);
    stream->seekg(0, std::ios::end);  // the reader hands the stream over at its end
    TPdfValue out;
    control_->DoVerb("", "OpenDocument",
                     TPdfValue::Array({TPdfValue::Stream(stream), TPdfValue::Text(kOwnerPassword)}), out, 0);
    EXPECT_GT(out.AsInt(), id);
    EXPECT_EQ(control_->GetActiveDocument(), out.AsInt());
    EXPECT_FALSE(control_->Model().HasDocument(id));  // one document at a time
}

TEST_F(PdfViewerControlTest, OfflinePrintAndCopyCannotBeReachedByTheirKeys) {
    Open();
    auto target = std::make_shared<FilePrintTarget>(dir_ / "printed.pdf");
    target->Cancel = true;
    control_->SetPrintTarget(target);
    QWidget* focus = control_->PageView()->viewport();
    focus->setFocus();

    SetState("Print", false);
    EXPECT_FALSE(control_->Action("Print")->isEnabled());
    PressKeys(focus, QKeySequence::Print);
    control_->Action("Print")->trigger();  // the menu and the bar button use the same action
    EXPECT_FALSE(control_->Print());
    EXPECT_EQ(target->Calls, 0);
    SetState("Print", true);
    PressKeys(focus, QKeySequence::Print);
    EXPECT_EQ(target->Calls, 1);  // the key does reach an Online command

    control_->PageView()->SelectAllOnPage(0);
    ASSERT_TRUE(control_->PageView()->HasSelection());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    SetState("Copy", false);
    PressKeys(focus, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    SetState("Copy", true);
    PressKeys(focus, QKeySequence::Copy);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Findme")));

    // Without accelerators no key reaches even an Online command.
    control_->SetAllowAccelerators(false);
    PressKeys(focus, QKeySequence::Print);
    EXPECT_EQ(target->Calls, 1);
    control_->SetAllowAccelerators(true);
    PressKeys(focus, QKeySequence::Print);
    EXPECT_EQ(target->Calls, 2);
}

TEST_F(PdfViewerControlTest, AMarkupToolThatGoesOfflineCannotMarkByMouseOrPath) {
    const int id = Open();
    QAction* rectangle = control_->Action("RectangleTool");
    ASSERT_NE(rectangle, nullptr);
    rectangle->trigger();
    EXPECT_EQ(control_->PageView()->Tool(), TPdfTool::Markup);
    EXPECT_EQ(control_->PageView()->MarkupTool(), TPdfMarkupKind::Rectangle);

    // A drag on the first page draws a rectangle comment through the markup path.
    TPdfPageView* view = control_->PageView();
    const QPointF a = view->PageToViewport(0, QPointF(100, 300));
    const QPointF b = view->PageToViewport(0, QPointF(200, 380));
    Drag(view->viewport(), a, b);
    auto annotations = control_->Document()->page(0)->annotations();
    ASSERT_EQ(annotations.size(), 1u);
    EXPECT_EQ(annotations[0]->subType(), Poppler::Annotation::AGeom);
    EXPECT_TRUE(control_->Model().IsModified(id));

    SetState("RectangleTool", false);
    EXPECT_FALSE(rectangle->isEnabled());
    EXPECT_EQ(view->Tool(), TPdfTool::Hand);  // the tool went with its command
    Drag(view->viewport(), a, b);
    EXPECT_EQ(control_->Document()->page(0)->annotations().size(), 1u);
    TPdfMarkup m;
    m.Kind = TPdfMarkupKind::Rectangle;
    m.Rects = {{100, 300, 200, 380}};
    EXPECT_THROW(control_->AddMarkup(m), EPdfControlError);

    // Every markup tool is refused while Offline and works while Online.
    const std::vector<TPdfMarkupKind> kinds = {
        TPdfMarkupKind::Highlight, TPdfMarkupKind::Underline, TPdfMarkupKind::CrossOut, TPdfMarkupKind::StickyNote,
        TPdfMarkupKind::Typewriter, TPdfMarkupKind::TextBox, TPdfMarkupKind::Callout, TPdfMarkupKind::Line,
        TPdfMarkupKind::Arrow, TPdfMarkupKind::Oval, TPdfMarkupKind::Polygon, TPdfMarkupKind::PolyLine,
        TPdfMarkupKind::Cloud, TPdfMarkupKind::Pencil, TPdfMarkupKind::Stamp};
    for (TPdfMarkupKind kind : kinds) {
        SCOPED_TRACE(PdfMarkupCommand(kind));
        TPdfMarkup k;
        k.Kind = kind;
        k.Page = 1;
        k.Rects = {{100, 300, 200, 340}};
        k.Points = {{100, 400}, {150, 450}, {120, 480}};
        if (kind == TPdfMarkupKind::Line || kind == TPdfMarkupKind::Arrow) k.Points.resize(2);
        if (kind == TPdfMarkupKind::Callout) k.Points.resize(1);
        k.Text = "text";
        SetState(PdfMarkupCommand(kind), false);
        EXPECT_THROW(control_->AddMarkup(k), EPdfControlError);
        SetState(PdfMarkupCommand(kind), true);
        EXPECT_NO_THROW(control_->AddMarkup(k));
    }
    EXPECT_EQ(control_->Document()->page(1)->annotations().size(), kinds.size());
    TPdfMarkup outside = Highlight(0);
    outside.Rects = {{-50, 10, 20, 20}};
    EXPECT_THROW(control_->AddMarkup(outside), EPdfControlError);
    EXPECT_THROW(control_->AddMarkup(Highlight(7)), EPdfControlError);
}

TEST_F(PdfViewerControlTest, HighlightMarksModifiedAndTheSavedBytesKeepEncryptionAndAnnotation) {
    const int id = Open();
    bool signalled = false;
    QObject::connect(control_.get(), &TPdfViewerControl::ModifiedChanged, [&](bool m) { signalled = m; });
    EXPECT_EQ(control_->GetDocumentProperty(id, "Modified", 0).AsByte(), 0);
    control_->AddMarkup(Highlight(1));
    EXPECT_TRUE(signalled);
    EXPECT_EQ(control_->GetDocumentProperty(id, "Modified", 0).AsByte(), 1);

    auto stream = std::make_shared<std::stringstream>();
    TPdfValue out;
    control_->DoVerb("", "SaveDocument", TPdfValue::Array({TPdfValue::Int(id), TPdfValue::Stream(stream)}), out, 0);
    const std::string saved = stream->str();
    ASSERT_GT(saved.size(), secured_.size());
    EXPECT_EQ(saved.compare(0, secured_.size(), secured_), 0);  // an update after the original bytes

    // Still secured: nothing opens it without a password; the user password still does.
    const auto locked = Poppler::Document::loadFromData(Bytes(saved));
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->isLocked());
    const auto reopened = Poppler::Document::loadFromData(Bytes(saved), QByteArray(), kUserPassword);
    ASSERT_NE(reopened, nullptr);
    ASSERT_FALSE(reopened->isLocked());
    EXPECT_TRUE(reopened->isEncrypted());
    EXPECT_FALSE(reopened->okToAddNotes());  // the user's permissions are those of the original
    const auto annotations = reopened->page(1)->annotations();
    ASSERT_EQ(annotations.size(), 1u);
    ASSERT_EQ(annotations[0]->subType(), Poppler::Annotation::AHighlight);
    EXPECT_EQ(annotations[0]->contents(), QStringLiteral("checked by the test"));
    EXPECT_EQ(static_cast<Poppler::HighlightAnnotation*>(annotations[0].get())->highlightType(),
              Poppler::HighlightAnnotation::Highlight);
    // The highlight shows where it was put: the middle of its box is yellowish on the page.
    const QImage image = reopened->page(1)->renderToImage(72, 72);
    const QColor middle = image.pixelColor(200, 80);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.blue(), 120);

    // The saved bytes open in the control again (the next reader start) with the same password.
    control_->CloseDocument(0);
    const int again = control_->OpenDocument(Bytes(saved), kOwnerPassword);
    EXPECT_FALSE(control_->Model().IsModified(again));
    EXPECT_EQ(control_->Document()->page(1)->annotations().size(), 1u);

    // A wrong id or no stream fails without writing.
    auto other = std::make_shared<std::stringstream>();
    EXPECT_THROW(control_->DoVerb("", "SaveDocument", TPdfValue::Array({TPdfValue::Int(again + 5), TPdfValue::Stream(other)}),
                                  out, 0),
                 EPdfControlError);
    EXPECT_TRUE(other->str().empty());
    EXPECT_THROW(control_->DoVerb("", "SaveAs", TPdfValue(), out, 0), EPdfControlError);
}

TEST_F(PdfViewerControlTest, DeleteAndUndoTakeCommentsAwayOnlyWhileOnline) {
    const int id = Open();
    control_->AddMarkup(Highlight(0));
    TPdfMarkup note;
    note.Kind = TPdfMarkupKind::StickyNote;
    note.Rects = {{300, 300, 320, 320}};
    control_->AddMarkup(note);
    ASSERT_EQ(control_->Document()->page(0)->annotations().size(), 2u);
    control_->SetDocumentProperty(id, "Modified", TPdfValue::Byte(0), 0);

    SetState("Delete", false);
    EXPECT_FALSE(control_->DeleteAnnotation(0, 0));
    SetState("Delete", true);
    EXPECT_TRUE(control_->DeleteAnnotation(0, 0));
    EXPECT_TRUE(control_->Model().IsModified(id));
    EXPECT_EQ(control_->Document()->page(0)->annotations().size(), 1u);

    SetState("Undo", false);
    PressKeys(control_->PageView()->viewport(), QKeySequence::Undo);
    EXPECT_EQ(control_->Document()->page(0)->annotations().size(), 1u);
    control_->SetProperty("Commands[#33314].State", TPdfValue::Text("Online"), 0);
    PressKeys(control_->PageView()->viewport(), QKeySequence::Undo);
    EXPECT_EQ(control_->Document()->page(0)->annotations().size(), 0u);
}

TEST_F(PdfViewerControlTest, PrintingRendersTheChosenPagesIntoThePrintTarget) {
    Open();
    control_->AddMarkup(Highlight(0));
    const auto printed = dir_ / "printed.pdf";
    auto target = std::make_shared<FilePrintTarget>(printed);
    control_->SetPrintTarget(target);

    struct Case {
        QPrinter::PrintRange range;
        int from;
        int to;
        int pages;
    };
    for (const Case& c : {Case{QPrinter::AllPages, 0, 0, 3}, Case{QPrinter::PageRange, 2, 3, 2},
                          Case{QPrinter::CurrentPage, 0, 0, 1}}) {
        std::filesystem::remove(printed);
        target->Range = c.range;
        target->From = c.from;
        target->To = c.to;
        ASSERT_TRUE(control_->Print());
        const auto result = Poppler::Document::load(QString::fromStdString(printed.string()));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->numPages(), c.pages);
    }
    EXPECT_EQ(target->LastRequest.PageCount, 3);
    // Printing into a file is offered only while "PrintToFile" (#33350) is Online.
    control_->SetProperty("Commands[#33350].State", TPdfValue::Text("Offline"), 0);
    ASSERT_TRUE(control_->Print());
    EXPECT_FALSE(target->LastRequest.AllowPrintToFile);
    control_->SetProperty("Commands[#33350].State", TPdfValue::Text("Online"), 0);
    ASSERT_TRUE(control_->Print());
    EXPECT_TRUE(target->LastRequest.AllowPrintToFile);

    // Pages are pictures: the printed page has no text, but the highlight's colour is there.
    target->Range = QPrinter::AllPages;
    ASSERT_TRUE(control_->Print());
    const auto result = Poppler::Document::load(QString::fromStdString(printed.string()));
    EXPECT_TRUE(result->page(0)->text(QRectF()).trimmed().isEmpty());
    const QImage first = result->page(0)->renderToImage(72, 72);
    bool yellow = false;
    for (int y = 70; y < 110 && !yellow; ++y)
        for (int x = 80; x < 240 && !yellow; ++x) {
            const QColor c = first.pixelColor(x, y);
            yellow = c.red() > 200 && c.green() > 180 && c.blue() < 120;
        }
    EXPECT_TRUE(yellow);

    // No printer chosen: nothing printed, and that is no failure.
    std::filesystem::remove(printed);
    target->Cancel = true;
    EXPECT_TRUE(control_->Print());
    EXPECT_FALSE(std::filesystem::exists(printed));

    // No printer at all: no dialog, nothing printed, the window is told once.
    struct NoPrinterTarget : FilePrintTarget {
        using FilePrintTarget::FilePrintTarget;
        bool HasPrinter(const TPdfPrintRequest&) override { return false; }
    };
    auto none = std::make_shared<NoPrinterTarget>(printed);
    control_->SetPrintTarget(none);
    int told = 0;
    QObject::connect(control_.get(), &TPdfViewerControl::NoPrinter, control_.get(), [&told] { ++told; });
    EXPECT_FALSE(control_->Print());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(none->Calls, 0);
    EXPECT_FALSE(std::filesystem::exists(printed));
}

TEST_F(PdfViewerControlTest, FindHighlightsHitsAndFollowsItsCommands) {
    Open();
    EXPECT_EQ(control_->RunFind(QStringLiteral("findme"), false), 3);
    EXPECT_EQ(control_->RunFind(QStringLiteral("findme"), true), 0);
    EXPECT_EQ(control_->RunFind(QStringLiteral("Findme"), true), 3);
    EXPECT_EQ(ResultRows(), 3);

    control_->FindEdit()->setText(QStringLiteral("Second line"));
    PressKeys(control_->PageView()->viewport(), QKeySequence::FindNext);
    while (control_->FindRunning()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(ResultRows(), 3);
    // Whole words: "Find" is part of "Findme" only.
    EXPECT_EQ(control_->RunFind(QStringLiteral("Find"), false, false), 3);
    EXPECT_EQ(control_->RunFind(QStringLiteral("Find"), false, true), 0);

    SetState("FindEdit", false);
    EXPECT_FALSE(control_->FindEdit()->isEnabled());
    SetState("Find", false);
    for (QAction* a : control_->Actions("Find")) EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(control_->SearchPane()->Edit()->isEnabled());
}

// Opening a document and painting its first page makes no pane: each is made when first shown
// or asked for, and takes then what was set before: the commands' states, the pane width, the
// texts in the control's language and the open document.
TEST_F(PdfViewerControlTest, PanesAreMadeWhenFirstNeededWithWhatWasSetBefore) {
    const QString germanTitle = QStringLiteral("Suche");
    const QString germanButton = QStringLiteral("Suchen");
    GetLang().SetText(kLanguageGerman, 592, germanTitle.toStdString());
    GetLang().SetText(kLanguageGerman, 599, germanButton.toStdString());
    control_->SetTextIds({{QStringLiteral("Search"), 592}, {QStringLiteral("SearchButton"), 599}});
    control_->SetProperty("International.LocaleID", TPdfValue::Int(1031), 0);
    const int id = Open();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_TRUE(control_->findChildren<QDockWidget*>().isEmpty());
    EXPECT_EQ(control_->findChild<TPdfLazyPane*>(), nullptr);
    EXPECT_EQ(control_->findChild<TPdfSearchPane*>(), nullptr);

    SetState("Find", false);
    SetState("FindCaseSensitive", false);
    TPdfCosmeticSettings settings = control_->Model().Settings();
    settings.PaneWidth = 300;
    control_->Model().SetSettings(settings);

    control_->SetProperty("View.Panes[\"Search\"].Visible", TPdfValue::Byte(1), 0);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto* search = control_->findChild<TPdfSearchPane*>();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    EXPECT_FALSE(search->Edit()->isEnabled());
    EXPECT_FALSE(search->findChild<QCheckBox*>(QStringLiteral("SearchCase"))->isEnabled());
    EXPECT_TRUE(search->findChild<QCheckBox*>(QStringLiteral("SearchWholeWords"))->isEnabled());
    EXPECT_EQ(search->findChild<QPushButton*>(QStringLiteral("SearchButton"))->text(), germanButton);
    QWidget* dock = control_->ViewItemWidget(QStringLiteral("Search"));
    EXPECT_EQ(dock->windowTitle(), germanTitle);
    EXPECT_EQ(dock->width(), 300);
    // Only the pane shown was made.
    EXPECT_EQ(control_->findChild<TPdfLazyPane*>(), nullptr);
    EXPECT_FALSE(control_->PaneBuilt(QStringLiteral("Comments")));

    // Made after the first page, a pane reads the open document.
    control_->SetProperty("Documents[#" + std::to_string(id) + "].View.Panes[\"Thumbnails\"].Visible",
                          TPdfValue::Byte(1), 0);
    auto* thumbnails = control_->findChild<TPdfThumbnailsPane*>();
    ASSERT_NE(thumbnails, nullptr);
    EXPECT_EQ(thumbnails->List()->count(), 3);
    // Asked for, a pane is made hidden: it reads its document when shown.
    TPdfCommentsPane* comments = control_->CommentsPane();
    ASSERT_NE(comments, nullptr);
    EXPECT_TRUE(control_->PaneBuilt(QStringLiteral("Comments")));
    EXPECT_FALSE(comments->isVisible());
    EXPECT_EQ(comments->Document(), control_->Document());
    EXPECT_FALSE(comments->Loaded());
}

TEST_F(PdfViewerControlTest, BarsAndPanesFollowTheObjectModel) {
    const int id = Open();
    const std::string doc = "Documents[#" + std::to_string(id) + "].";
    struct Case {
        std::string path;
        QString widget;
    };
    const std::vector<Case> cases = {
        {"View.Bars[\"File\"].Visible", "File"},
        {"View.Bars[\"Menu\"].Visible", "Menu"},
        {"View.Bars[\"Status\"].Visible", "Status"},
        {"View.Bars[\"CommentAndMarkup\"].Visible", "CommentAndMarkup"},
        {doc + "View.Bars[\"PagesNavigation\"].Visible", "PagesNavigation"},
        {doc + "View.Panes[\"Bookmarks\"].Visible", "Bookmarks"},
        {doc + "View.Panes[\"Thumbnails\"].Visible", "Thumbnails"},
        {doc + "View.Panes[\"Comments\"].Visible", "Comments"},
        {"View.Panes[\"Search\"].Visible", "Search"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QWidget* w = control_->ViewItemWidget(c.widget);
        ASSERT_NE(w, nullptr);
        control_->SetProperty(c.path, TPdfValue::Byte(1), 0);
        EXPECT_TRUE(w->isVisible());
        control_->SetProperty(c.path, TPdfValue::Byte(0), 0);
        EXPECT_FALSE(w->isVisible());
    }
    // Without its command the search pane has no menu entry, closes, and Find does not open it.
    control_->SetProperty("View.Panes[\"Search\"].Visible", TPdfValue::Byte(1), 0);
    SetState("ToggleSearchPane", false);
    EXPECT_FALSE(control_->Action("ToggleSearchPane")->isVisible());
    EXPECT_FALSE(control_->ViewItemWidget("Search")->isVisible());
    control_->SetProperty("View.Bars[\"Find\"].Visible", TPdfValue::Byte(0), 0);
    control_->Action("Find")->trigger();
    EXPECT_FALSE(control_->ViewItemWidget("Search")->isVisible());
    SetState("ToggleSearchPane", true);
    EXPECT_TRUE(control_->Action("ToggleSearchPane")->isVisible());

    // A pane switch is a command: Offline, it is gone from menu and keys.
    SetState("ToggleBookmarksPane", false);
    EXPECT_FALSE(control_->Action("ToggleBookmarksPane")->isEnabled());
    control_->SetProperty("Commands[#33292].State", TPdfValue::Text("Offline"), 0);
    EXPECT_FALSE(control_->Actions("OtherPanes").first()->isEnabled());

    // No way out for the document other than printing and the write-back.
    for (const char* command : {"Save", "SaveAs", "SaveCopyAs", "ExportToImage", "ExtractPages", "SendMail",
                                "SendMailZip", "SendMailGroup", "Open", "Cut", "ExportAnnots"}) {
        SCOPED_TRACE(command);
        SetState(command, true);
        EXPECT_TRUE(control_->Actions(command).isEmpty());
    }
}

TEST_F(PdfViewerControlTest, CosmeticSettingsAreStoredAndApplied) {
    testsupport::ScopedRegistry registry;
    const std::string location = std::string("HKCU\\") + kPdfCtrlSettingsKey;
    Open();
    control_->Action("Zoom200")->trigger();
    control_->Action("LayoutFacing")->trigger();
    SetState("Print", false);
    control_->SaveSettings(location);

    TPdfViewerControl other;
    other.LoadSettings(location);
    EXPECT_EQ(other.PageView()->ZoomMode(), TPdfZoomMode::Fixed);
    EXPECT_DOUBLE_EQ(other.PageView()->ZoomFactor(), 2.0);
    EXPECT_EQ(other.PageView()->Layout(), TPdfPageLayout::Facing);
    EXPECT_TRUE(other.Model().IsOnline("Print"));  // never stored
    EXPECT_THROW(other.LoadSettings("NoHive\\x"), EPdfControlError);
}

TEST_F(PdfViewerControlTest, PopplerTalksToTheLogNeverToStandardErrorAndNeverWithThePassword) {
    LogCapture log;
    // Catch whatever reaches standard error meanwhile.
    const auto errFile = dir_ / "stderr.txt";
    fflush(stderr);
    const int saved = dup(2);
    const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);

    std::string damaged = secured_;
    damaged.replace(damaged.size() / 2, 200, std::string(200, 'x'));
    damaged.resize(damaged.size() - 30);  // no trailer either
    try {
        control_->OpenDocument(Bytes(damaged), kOwnerPassword);
    } catch (const EPdfControlError&) {
    }
    EXPECT_THROW(control_->OpenDocument(Bytes(secured_), "Wrong-Password-1"), EPdfControlError);
    Open();

    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    const std::string text = log.Text();
    EXPECT_NE(text.find("PDF engine:"), std::string::npos) << text;
    EXPECT_EQ(text.find(kOwnerPassword), std::string::npos);
    EXPECT_EQ(text.find("Wrong-Password-1"), std::string::npos);
    const std::string err = testsupport::ReadFileText(errFile);
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
    EXPECT_EQ(MaskPopplerSecrets(QStringLiteral("x owner-Pw-4711 y")), QStringLiteral("x *** y"));
}

namespace {

// A one-page document with a signed signature field (the signature itself is rubbish).
std::string SignedFieldPdf() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [10 10 100 50] /P 3 0 R /V 5 0 R /F 4 >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 30] "
        "/Contents <30820000> /Name (Test) >>",
    };
    return pdftest::PdfOfObjects(objects);
}

}  // namespace

TEST_F(PdfViewerControlTest, NoSqliteLibraryIsLoadedByTheViewer) {
    // The reader shares its process with SQLCipher: poppler's certificate store (NSS) would pull
    // in the system SQLite. Opening, showing every pane and printing must not start it, not even
    // for a document with a signed field.
    control_->OpenDocument(Bytes(SignedFieldPdf()), QByteArray());
    control_->SetProperty("Documents[#" + std::to_string(control_->DocumentId()) + "].View.Panes[\"Fields\"].Visible",
                          TPdfValue::Byte(1), 0);
    // The pane gets the document after the first paint and reads it in the background.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    while (control_->findChild<TPdfFieldsPane*>()->Scanning()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(control_->findChild<QListWidget*>(QStringLiteral("FieldsList"))->count(), 1);
    Open();
    for (const char* pane : {"Bookmarks", "Thumbnails", "Comments", "Layers", "Fields"})
        control_->SetProperty("Documents[#" + std::to_string(control_->DocumentId()) + "].View.Panes[\"" + pane +
                                  "\"].Visible",
                              TPdfValue::Byte(1), 0);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    auto target = std::make_shared<FilePrintTarget>(dir_ / "printed.pdf");
    control_->SetPrintTarget(target);
    control_->Print();
    const std::string maps = testsupport::ReadFileText("/proc/self/maps");
    EXPECT_EQ(maps.find("libsqlite3"), std::string::npos);
    EXPECT_EQ(maps.find("libsoftokn3"), std::string::npos);
}

TEST_F(PdfViewerControlTest, MouseToolsMarkTextDrawAndErase) {
    const int id = Open();
    TPdfPageView* view = control_->PageView();
    QWidget* vp = view->viewport();
    QString answer = QStringLiteral("typed note");
    bool cancel = false;
    control_->SetTextPrompt([&](QWidget*, const QString&, QString& text) {
        text = answer;
        return !cancel;
    });

    // Selecting text with the select tool, then copying it.
    control_->Action("SelectTool")->trigger();
    Drag(vp, view->PageToViewport(0, QPointF(70, 90)), view->PageToViewport(0, QPointF(400, 90)));
    EXPECT_TRUE(view->SelectedText().contains(QStringLiteral("Page 1 Findme"))) << view->SelectedText().toStdString();

    // A highlight drag over the first line marks that text.
    control_->Action("HighlightTextTool")->trigger();
    Drag(vp, view->PageToViewport(0, QPointF(70, 90)), view->PageToViewport(0, QPointF(400, 90)));
    auto annotations = control_->Document()->page(0)->annotations();
    ASSERT_EQ(annotations.size(), 1u);
    ASSERT_EQ(annotations[0]->subType(), Poppler::Annotation::AHighlight);
    const QRectF box = annotations[0]->boundary().normalized();
    const QSizeF size = control_->Document()->page(0)->pageSizeF();
    EXPECT_LT(box.top() * size.height(), 100);
    EXPECT_GT(box.bottom() * size.height(), 80);
    EXPECT_TRUE(control_->Model().IsModified(id));

    // A sticky note takes the text the user typed; a cancelled prompt adds nothing.
    control_->Action("StickyNoteTool")->trigger();
    Drag(vp, view->PageToViewport(0, QPointF(300, 300)), view->PageToViewport(0, QPointF(300, 300)));
    annotations = control_->Document()->page(0)->annotations();
    ASSERT_EQ(annotations.size(), 2u);
    EXPECT_EQ(annotations[1]->contents(), answer);
    cancel = true;
    Drag(vp, view->PageToViewport(0, QPointF(350, 300)), view->PageToViewport(0, QPointF(350, 300)));
    EXPECT_EQ(control_->Document()->page(0)->annotations().size(), 2u);

    // Pencil strokes go, stroke by stroke, under the eraser.
    control_->Action("PencilTool")->trigger();
    Drag(vp, view->PageToViewport(0, QPointF(100, 500)), view->PageToViewport(0, QPointF(300, 520)));
    ASSERT_EQ(control_->Document()->page(0)->annotations().size(), 3u);
    EXPECT_EQ(control_->Document()->page(0)->annotations()[2]->subType(), Poppler::Annotation::AInk);
    control_->Action("EraserTool")->trigger();
    Drag(vp, view->PageToViewport(0, QPointF(100, 600)), view->PageToViewport(0, QPointF(300, 620)));
    EXPECT_EQ(control_->Document()->page(0)->annotations().size(), 3u);  // missed
    Drag(vp, view->PageToViewport(0, QPointF(100, 500)), view->PageToViewport(0, QPointF(102, 501)));
    EXPECT_EQ(control_->Document()->page(0)->annotations().size(), 2u);
}

TEST_F(PdfViewerControlTest, RotatedAndZoomedViewsPutMarkupsWhereThePointerWas) {
    Open();
    TPdfPageView* view = control_->PageView();
    control_->Action("RectangleTool")->trigger();
    const QSizeF size = control_->Document()->page(2)->pageSizeF();
    int expected = 0;
    for (int turns = 0; turns < 4; ++turns) {
        for (double zoom : {0.5, 1.5}) {
            SCOPED_TRACE(turns * 10 + zoom);
            view->SetRotation(turns);
            view->SetZoom(TPdfZoomMode::Fixed, zoom);
            view->GoToPage(2);
            QApplication::processEvents();
            const QRectF wanted(120, 150, 90, 60);
            Drag(view->viewport(), view->PageToViewport(2, wanted.topLeft()), view->PageToViewport(2, wanted.bottomRight()));
            const auto annotations = control_->Document()->page(2)->annotations();
            ASSERT_EQ(static_cast<int>(annotations.size()), ++expected);
            const QRectF got = annotations.back()->boundary().normalized();
            EXPECT_NEAR(got.left() * size.width(), wanted.left(), 2.0);
            EXPECT_NEAR(got.top() * size.height(), wanted.top(), 2.0);
            EXPECT_NEAR(got.right() * size.width(), wanted.right(), 2.0);
            EXPECT_NEAR(got.bottom() * size.height(), wanted.bottom(), 2.0);
        }
    }
}

// A search over many pages runs beside the window: events keep being processed, hits arrive in
// page order with the first one in view before the search ends, Esc and a new search stop it.
TEST_F(PdfViewerControlTest, SearchRunsBesideTheWindowAndCanBeStopped) {
    constexpr int kPages = 240;
    const auto many = dir_ / "many.pdf";
    WriteTextPdf(many, kPages);
    control_->OpenDocument(Bytes(testsupport::ReadFileText(many)), QByteArray());
    TPdfSearchWorker::SetPagePauseForTests(3);
    struct Reset {
        ~Reset() { TPdfSearchWorker::SetPagePauseForTests(0); }
    } reset;

    std::vector<int> pages;
    auto* worker = control_->findChild<TPdfSearchWorker*>();
    ASSERT_NE(worker, nullptr);
    QObject::connect(worker, &TPdfSearchWorker::HitsFound, control_.get(),
                     [&pages](int, const TPdfSearchBatch& batch) {
                         for (const auto& h : batch.Hits) pages.push_back(h.Page);
                     });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(5);
    bool shownWhileRunning = false;
    bool progressWhileRunning = false;

    control_->StartFind(QStringLiteral("findme"), false);
    EXPECT_TRUE(control_->FindRunning());  // returned at once
    while (control_->FindRunning()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (control_->CurrentHit() >= 0) shownWhileRunning = true;
        if (control_->FindProgress()->isVisible()) progressWhileRunning = true;
    }
    ticker.stop();
    EXPECT_GT(ticks, 20) << "the window did not process events while the search ran";
    EXPECT_TRUE(shownWhileRunning);
    EXPECT_TRUE(progressWhileRunning);
    EXPECT_FALSE(control_->FindProgress()->isVisible());
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(kPages));
    EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
    EXPECT_EQ(pages.front(), 0);
    EXPECT_EQ(control_->Hits().Count(), kPages);
    EXPECT_EQ(ResultRows(), kPages);

    // Esc stops it: no page is searched after that, and the hits found so far stay.
    bool cancelled = false;
    QObject::connect(control_.get(), &TPdfViewerControl::FindFinished, control_.get(),
                     [&cancelled](int, bool c) { cancelled = c; });
    control_->StartFind(QStringLiteral("findme"), false);
    while (control_->Hits().Count() < 5) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    PressKeys(control_->PageView()->viewport(), QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(control_->FindRunning());
    EXPECT_TRUE(cancelled);
    const int searched = TPdfSearchWorker::PagesSearched();
    const int kept = control_->Hits().Count();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
         std::chrono::steady_clock::now() < until;)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(TPdfSearchWorker::PagesSearched(), searched);
    EXPECT_EQ(control_->Hits().Count(), kept);
    EXPECT_GE(kept, 5);
    EXPECT_LT(kept, kPages);

    // A new search stops the running one; only its own hits are shown.
    control_->StartFind(QStringLiteral("findme"), false);
    while (control_->Hits().Count() == 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(control_->RunFind(QStringLiteral("Page 240 Findme"), true), 1);
    EXPECT_EQ(control_->Hits()[0].Page, 239);
    EXPECT_EQ(ResultRows(), 1);

    // The hit shown first is the first one from the page the user is on.
    TPdfSearchWorker::SetPagePauseForTests(0);
    control_->PageView()->GoToPage(200);
    EXPECT_EQ(control_->RunFind(QStringLiteral("findme"), false), kPages);
    ASSERT_GE(control_->CurrentHit(), 0);
    EXPECT_EQ(control_->Hits()[control_->CurrentHit()].Page, 200);
    EXPECT_EQ(control_->PageView()->CurrentPage(), 200);
}

// A long document opens with the sizes of its first pages only; a page further on has its own
// size when it is jumped to, and every page has it soon after the first paint.
TEST_F(PdfViewerControlTest, PageSizesOfALongDocumentFollowTheFirstPaint) {
    constexpr int kPages = 120;
    constexpr int kWide = 100;  // pages from here on are landscape
    const auto mixed = dir_ / "mixed.pdf";
    {
        QPdfWriter writer(QString::fromStdString(mixed.string()));
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int i = 0; i < kPages; ++i) {
            if (i == kWide) writer.setPageOrientation(QPageLayout::Landscape);
            if (i > 0) writer.newPage();
            painter.drawText(72, 100, QStringLiteral("Page %1").arg(i + 1));
        }
    }
    // The height the view has for a page, in points: the pages are stacked with a fixed gap
    // after the first one (whose size is always its own).
    const auto heightInLayout = [this](int page) {
        const TPdfPageView* view = control_->PageView();
        const auto at = [view](int p, double y) { return view->PageToViewport(p, QPointF(0, y)).y(); };
        const double scale = (at(0, 100) - at(0, 0)) / 100;
        const double gap = at(1, 0) - at(0, 0) - 842 * scale;
        return (at(page + 1, 0) - at(page, 0) - gap) / scale;
    };
    const QByteArray bytes = Bytes(testsupport::ReadFileText(mixed));

    control_->OpenDocument(bytes, QByteArray());
    control_->PageView()->GoToPage(kWide + 5);
    EXPECT_NEAR(heightInLayout(kWide + 5), 595, 2);
    EXPECT_NEAR(heightInLayout(3), 842, 2);
    EXPECT_EQ(control_->PageView()->CurrentPage(), kWide + 5);

    control_->OpenDocument(bytes, QByteArray());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    EXPECT_NEAR(heightInLayout(kPages - 2), 842, 2);  // not read yet: the first page's size
    while (std::abs(heightInLayout(kPages - 2) - 595) > 2 && std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(control_->PageView()->FirstPagePaintedYet());
    EXPECT_NEAR(heightInLayout(kPages - 2), 595, 2);
    EXPECT_NEAR(heightInLayout(kWide - 1), 842, 2);
}

// Before the first paint the view reads the sizes of the pages in sight, and no others: short
// pages put several in sight, each with its own size at once; pages out of sight have the first
// page's size until the batches after the first paint reach them.
TEST_F(PdfViewerControlTest, TheFirstPaintWaitsForTheSizesOfThePagesInSightOnly) {
    const auto strips = dir_ / "strips.pdf";
    const double heights[] = {80, 80, 120, 80, 80, 80, 200, 80, 80, 300};
    {
        QPdfWriter writer(QString::fromStdString(strips.string()));
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QSizeF(400, heights[0]), QPageSize::Point));
        QPainter painter(&writer);
        for (int i = 0; i < 10; ++i) {
            if (i > 0) {
                writer.setPageSize(QPageSize(QSizeF(400, heights[i]), QPageSize::Point));
                writer.newPage();
            }
            painter.drawText(20, 40, QStringLiteral("Strip %1").arg(i + 1));
        }
    }
    const TPdfPageView* view = control_->PageView();
    // A page's height in the layout, in points: pages are stacked with a fixed gap, and the first
    // one always has its own size.
    const auto top = [view](int page) { return view->PageToViewport(page, QPointF(0, 0)).y(); };
    const auto heightInLayout = [&](int page) {
        const double scale = (view->PageToViewport(0, QPointF(0, 100)).y() - top(0)) / 100;
        const double gap = top(1) - top(0) - heights[0] * scale;
        return (top(page + 1) - top(page) - gap) / scale;
    };
    control_->OpenDocument(Bytes(testsupport::ReadFileText(strips)), QByteArray());
    // No event has run yet: this is the layout of the first paint.
    ASSERT_LT(top(2), view->viewport()->height()) << "the third page is in sight";
    ASSERT_GT(top(6), view->viewport()->height()) << "the seventh is not";
    EXPECT_NEAR(heightInLayout(2), 120, 1);
    EXPECT_NEAR(heightInLayout(6), 80, 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::abs(heightInLayout(6) - 200) > 1 && std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NEAR(heightInLayout(6), 200, 1);
    EXPECT_NEAR(heightInLayout(2), 120, 1);
}

// Opening reads no page's comments or form fields; the comments pane reads them when it is
// first shown, page by page in the background, and then lists the comment.
TEST_F(PdfViewerControlTest, OpeningReadsNoCommentsUntilTheirPaneIsShown) {
    constexpr int kPages = 12;
    const auto plain = dir_ / "twelve.pdf";
    WriteTextPdf(plain, kPages);
    QByteArray withComment;
    {
        TPdfViewerControl maker;
        maker.OpenDocument(Bytes(testsupport::ReadFileText(plain)), QByteArray());
        maker.AddMarkup(Highlight(9));
        withComment = maker.SaveDocument(maker.GetActiveDocument());
    }
    // Every pane a publisher may open is switched on, except the comments pane.
    control_->SetProperty("View.Panes[\"Search\"].Visible", TPdfValue::Byte(1), 0);
    ResetPdfAnnotationReads();
    const int id = control_->OpenDocument(withComment, QByteArray());
    for (const char* pane : {"Bookmarks", "Thumbnails"})
        control_->SetProperty("Documents[#" + std::to_string(id) + "].View.Panes[\"" + pane + "\"].Visible",
                              TPdfValue::Byte(1), 0);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_TRUE(control_->PageView()->FirstPagePaintedYet());
    control_->PageView()->GoToPage(9);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    for (int page = 0; page < kPages; ++page) EXPECT_EQ(PdfAnnotationReads(page), 0) << "page " << page + 1;
    EXPECT_EQ(control_->CommentsPane()->List()->count(), 0);

    control_->SetProperty("Documents[#" + std::to_string(id) + "].View.Panes[\"Comments\"].Visible",
                          TPdfValue::Byte(1), 0);
    while (control_->CommentsPane()->Scanning()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(PdfAnnotationReads(9), 1);
    ASSERT_EQ(control_->CommentsPane()->List()->count(), 1);
    EXPECT_TRUE(control_->CommentsPane()->List()->item(0)->text().startsWith(QStringLiteral("Page 10")));
}

namespace {

struct TFormValues {
    QString Name;
    bool Agree = false;
    QList<int> Colour;
};

TFormValues ReadForm(const QByteArray& bytes, const QByteArray& password = QByteArray()) {
    TFormValues values;
    const auto document = Poppler::Document::loadFromData(bytes, password, password);
    if (!document) return values;
    for (const auto& field : document->page(0)->formFields()) {
        if (field->name() == QLatin1String("Name"))
            values.Name = static_cast<Poppler::FormFieldText*>(field.get())->text();
        if (field->name() == QLatin1String("Agree"))
            values.Agree = static_cast<Poppler::FormFieldButton*>(field.get())->state();
        if (field->name() == QLatin1String("Colour"))
            values.Colour = static_cast<Poppler::FormFieldChoice*>(field.get())->currentChoices();
    }
    return values;
}

}  // namespace

class PdfFormTest : public PdfViewerControlTest {
protected:
    void Click(double x, double y) {
        const QPointF at = control_->PageView()->PageToViewport(0, QPointF(x, y));
        Drag(control_->PageView()->viewport(), at, at);
    }
    void Type(QWidget* target, const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QApplication::processEvents();
    }
};

TEST_F(PdfFormTest, FilledFieldsAreWrittenWithTheDocumentAndThereAtTheNextOpen) {
    const int id = control_->OpenDocument(Bytes(FormPdf()), QByteArray());
    control_->PageView()->GoToPage(0);
    ASSERT_TRUE(control_->CanFillForms());
    control_->SetChoicePicker([](QMenu& menu) { return menu.actions().value(1); });  // "Green"

    Click(250, 127);  // the text field
    QLineEdit* editor = control_->FormFieldEditor();
    ASSERT_NE(editor, nullptr);
    Type(editor, QStringLiteral("Erika Mustermann"));
    EXPECT_EQ(control_->FormFieldEditor(), nullptr);
    EXPECT_TRUE(control_->Model().IsModified(id));
    Click(110, 182);  // the check box
    Click(170, 232);  // the combo box
    // A push button that would reset the form is left alone.
    Click(150, 282);
    const QByteArray saved = control_->SaveDocument(id);
    const TFormValues values = ReadForm(saved);
    EXPECT_EQ(values.Name, QStringLiteral("Erika Mustermann"));
    EXPECT_TRUE(values.Agree);
    EXPECT_EQ(values.Colour, QList<int>{1});

    // Reopened in the control: the values are there, and a second click takes the tick away.
    control_->OpenDocument(saved, QByteArray());
    control_->PageView()->GoToPage(0);
    Click(250, 127);
    ASSERT_NE(control_->FormFieldEditor(), nullptr);
    EXPECT_EQ(control_->FormFieldEditor()->text(), QStringLiteral("Erika Mustermann"));
    // Esc drops the editor without a change.
    PressKeys(control_->FormFieldEditor(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(control_->FormFieldEditor(), nullptr);
    EXPECT_FALSE(control_->Model().IsModified(control_->DocumentId()));
    Click(110, 182);
    EXPECT_FALSE(ReadForm(control_->SaveDocument(control_->DocumentId())).Agree);
}

TEST_F(PdfFormTest, WithoutThePermissionOfProjectOrDocumentTheFormStaysAsItIs) {
    // The project's permission: the command Offline.
    const int id = control_->OpenDocument(Bytes(FormPdf()), QByteArray());
    SetState("FillForms", false);
    EXPECT_FALSE(control_->CanFillForms());
    Click(250, 127);
    Click(110, 182);
    EXPECT_EQ(control_->FormFieldEditor(), nullptr);
    EXPECT_FALSE(control_->Model().IsModified(id));
    SetState("FillForms", true);

    // The document's own permission, where a reader opens it with the user password: a form
    // secured without form filling stays as it is.
    TQrnConfig noForms = SecuredTestProject();
    const QByteArray bytes = Bytes(SecureLikeTheProject(dir_, FormPdf(), noForms));
    const int securedId = control_->OpenDocument(bytes, kUserPassword);
    control_->PageView()->GoToPage(0);
    EXPECT_FALSE(control_->CanFillForms());
    Click(250, 127);
    Click(110, 182);
    EXPECT_EQ(control_->FormFieldEditor(), nullptr);
    EXPECT_FALSE(control_->Model().IsModified(securedId));
    EXPECT_FALSE(ReadForm(control_->SaveDocument(securedId), kUserPassword).Agree);
}

// The reader's own path: the form secured by the project's save and opened with the project's
// owner password, as the reader opens it. The permission bits the document carries for other
// readers do not hold the reader back; the project's form flag, as the FillForms command, decides.
TEST_F(PdfFormTest, OnTheProjectsSecuredFormTheProjectsFlagDecides) {
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "form filling allowed" : "form filling not allowed");
        TQrnConfig project = SecuredTestProject();
        project.PDFAllowFormFilling = allowed;
        const QByteArray bytes = Bytes(SecureLikeTheProject(dir_, FormPdf(), project));
        {
            // What a reader with the user password may do is what the project allows.
            const auto other = Poppler::Document::loadFromData(bytes, QByteArray(), kUserPassword);
            ASSERT_TRUE(other && !other->isLocked());
            EXPECT_EQ(other->okToFillForm(), allowed);
            EXPECT_FALSE(other->okToAddNotes());
        }
        const int id = control_->OpenDocument(bytes, QByteArray::fromStdString(project.PDFOwnerPassword));
        SetState("FillForms", project.PDFAllowFormFilling);
        control_->PageView()->GoToPage(0);
        EXPECT_EQ(control_->CanFillForms(), allowed);
        Click(110, 182);  // the check box
        EXPECT_EQ(control_->Model().IsModified(id), allowed);
        EXPECT_EQ(ReadForm(control_->SaveDocument(id), kUserPassword).Agree, allowed);

        // Markups: the document allows none to other readers, the project's command decides.
        SetState("HighlightTextTool", false);
        EXPECT_THROW(control_->AddMarkup(Highlight()), EPdfControlError);
        SetState("HighlightTextTool", true);
        EXPECT_NO_THROW(control_->AddMarkup(Highlight()));
        EXPECT_TRUE(control_->Model().IsModified(id));
    }
}

// At the reader's design size (850 x 598 less the 34 pixels of the save panel) every bar shown
// at once fits without its overflow button, every bar button has an icon, and the find box
// keeps room for a word.
TEST_F(PdfViewerControlTest, AllBarsFitAtTheDesignSizeWithIcons) {
    const int id = Open();
    for (const char* bar : {"File", "Standard", "RotateView", "Zoom", "Find", "CommentAndMarkup", "Menu", "Status"})
        control_->SetProperty(std::string("View.Bars[\"") + bar + "\"].Visible", TPdfValue::Byte(1), 0);
    for (const char* bar : {"PagesLayout", "PagesNavigation"})
        control_->SetProperty("Documents[#" + std::to_string(id) + "].View.Bars[\"" + bar + "\"].Visible",
                              TPdfValue::Byte(1), 0);
    control_->resize(850 - 34, 598);
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    for (QToolBar* bar : control_->findChildren<QToolBar*>()) {
        SCOPED_TRACE(bar->objectName().toStdString());
        EXPECT_TRUE(bar->isVisible());
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            if (button->objectName() == QLatin1String("qt_toolbar_ext_button")) {
                EXPECT_FALSE(button->isVisible()) << "the bar overflows";
            } else if (button->defaultAction()) {
                EXPECT_FALSE(button->icon().isNull()) << button->defaultAction()->objectName().toStdString();
                EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            }
        }
    }
    EXPECT_GE(control_->FindEdit()->width(), 100);
    EXPECT_FALSE(control_->Action("Print")->toolTip().isEmpty());
}

// Where the user is shows wherever the page is named: the Thumbnails pane opened on page 9 marks
// page 9 and follows the view; the page box follows the view while it keeps the focus once a
// typed number was taken (F3 and the page keys move the view with the focus left there); a
// number being typed is not overwritten.
TEST_F(PdfViewerControlTest, ThePageInViewShowsInThePageBoxAndTheThumbnails) {
    secured_ = MakeSecuredPdf(dir_, 12);
    const int id = Open();
    TPdfPageView* view = control_->PageView();
    view->GoToPage(8);
    QApplication::processEvents();
    control_->SetProperty("Documents[#" + std::to_string(id) + "].View.Panes[\"Thumbnails\"].Visible",
                          TPdfValue::Byte(1), 0);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto* thumbnails = control_->findChild<TPdfThumbnailsPane*>();
    ASSERT_NE(thumbnails, nullptr);
    EXPECT_EQ(thumbnails->List()->currentRow(), 8);
    view->GoToPage(2);
    QApplication::processEvents();
    EXPECT_EQ(thumbnails->List()->currentRow(), 2);

    auto* box = control_->findChild<QLineEdit*>(QStringLiteral("PageEdit"));
    ASSERT_NE(box, nullptr);
    box->setFocus();
    box->selectAll();
    const auto type = [&](Qt::Key key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(box, &release);
        QApplication::processEvents();
    };
    type(Qt::Key_1, QStringLiteral("1"));
    type(Qt::Key_1, QStringLiteral("1"));
    view->GoToPage(5);
    QApplication::processEvents();
    EXPECT_EQ(box->text(), QStringLiteral("11")) << "a number being typed was overwritten";
    type(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(view->CurrentPage(), 10);
    ASSERT_TRUE(box->hasFocus());
    control_->Action(QStringLiteral("PrevPage"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(view->CurrentPage(), 9);
    EXPECT_EQ(box->text(), QStringLiteral("10"));
    view->GoToPage(3);
    QApplication::processEvents();
    EXPECT_EQ(box->text(), QStringLiteral("4"));
    EXPECT_EQ(thumbnails->List()->currentRow(), 3);
}

// The search pane keeps its width whatever its progress line says, so a page shown at the
// page's width is not zoomed anew while a search runs.
TEST_F(PdfViewerControlTest, TheSearchPaneDoesNotWidenWithItsProgress) {
    Open();
    control_->SetProperty("View.Panes[\"Search\"].Visible", TPdfValue::Byte(1), 0);
    control_->Action(QStringLiteral("FitWidth"))->trigger();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QWidget* dock = control_->ViewItemWidget(QStringLiteral("Search"));
    const int width = dock->width();
    const double zoom = control_->PageView()->ZoomFactor();
    for (const char* progress : {"Searched 1 of 3015 pages", "Searched 3014 of 3015 pages of a very long reference"}) {
        control_->SearchPane()->SetProgress(QString::fromUtf8(progress));
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_EQ(dock->width(), width) << progress;
        EXPECT_EQ(control_->PageView()->ZoomFactor(), zoom) << progress;
    }
}

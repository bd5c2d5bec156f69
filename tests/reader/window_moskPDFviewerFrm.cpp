// The viewer window in a real X session with a window manager (tests/with-window-manager.sh),
// at the sizes a user gets: the default size is maximised, which the window manager does after
// the window was made at its design size. The document opens at the top of its first page in
// every size, and a resize keeps the top of what the user reads in place. A form whose entries
// cannot be kept says so in a bar above the page before the user types. Keys come from the X
// server's own keyboard (US layout) through xdotool, as a user types them.

#include "reader/moskPDFviewerFrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <functional>

#include "pdfviewer/PDFViewerHelper.h"
#include "pdfviewer/PdfViewerControl.h"
#include "shared/core/Zymsg.h"
#include "tests/common/PdfTestDocuments.h"
#include "tests/common/PumpUntil.h"
#include "tests/reader/ReaderTestSupport.h"

using testsupport::PumpUntil;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kEntry = "docs\\handbook.pdf";

// Events run until the window's size has not changed for a while (the window manager is done).
// With `beyond`, it waits (up to the same limit) until the window has grown past that size: the
// window manager of a busy machine may maximise a window well after it was shown.
QSize SettledSize(QWidget& window, QSize beyond = QSize()) {
    QSize size = window.size();
    QElapsedTimer still;
    still.start();
    QElapsedTimer total;
    total.start();
    const auto grown = [&] {
        return !beyond.isValid() || (size.width() > beyond.width() && size.height() > beyond.height());
    };
    while ((still.elapsed() < 500 || !grown()) && total.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
        if (window.size() != size) {
            size = window.size();
            still.restart();
        }
    }
    return size;
}

// Presses keys on the X server's keyboard (xdotool, to the window with the focus) while this
// process goes on handling its events.
bool PressOnKeyboard(const QString& keys) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    if (!PumpUntil([&] { return xdotool.state() == QProcess::NotRunning; })) return false;
    // The keys' events arrive after the tool has ended.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        pdftest::App();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under tests/with-window-manager.sh";
        pdf_ = pdftest::MakeSecuredPdf(pdfDir_, 8);
    }
    void TearDown() override {
        if (viewer_) {
            viewer_->close();
            PumpUntil([&] { return viewer_->Closed(); });
            viewer_.reset();
        }
        QApplication::processEvents();
    }

    TFormMoskPDFViewer& Start(int playerSizeType) {
        TQrnConfig config = readertest::ReaderConfig();
        config.PlayerSizeType = playerSizeType;
        config.PDFOwnerPassword = pdftest::kOwnerPassword;
        config.PDFUserPassword = pdftest::kUserPassword;
        config.PDFPageNavigation = config.PDFZoom = config.PDFFind = true;
        return StartWith(config, pdf_);
    }

    TFormMoskPDFViewer& StartWith(const TQrnConfig& config, const std::string& pdf, bool allowWrite = false) {
        fs::remove(file_);
        readertest::MakeDataFile(file_, config, {{kEntry, pdf}});
        TStrings arguments{"MoskPDFViewer", kEntry, "-DB", file_.string(), "-extract"};
        if (allowWrite) arguments.push_back("-allowwrite");
        viewer_ = std::make_unique<TFormMoskPDFViewer>(arguments);
        EXPECT_FALSE(viewer_->StartFailed());
        viewer_->show();
        EXPECT_TRUE(PumpUntil([&] { return viewer_->CoPDFXCview->PageView()->FirstPagePaintedYet(); }));
        return *viewer_;
    }

    // Where the top of a page is in the page view (viewport pixels).
    static double PageTop(TFormMoskPDFViewer& viewer, int page) {
        return viewer.CoPDFXCview->PageView()->PageToViewport(page, QPointF(0, 0)).y();
    }

    TRecordingMessageBoxPresenter boxes_;
    TScopedMessageBoxPresenter scopedBoxes_{&boxes_};
    TempDir pdfDir_{"pdf"};
    TempDir dir_{"window"};
    fs::path file_ = dir_ / "Handbook.qrf";
    std::string pdf_;
    std::unique_ptr<TFormMoskPDFViewer> viewer_;
};

}  // namespace

// The project's default: maximised. The window is made at its design size and the window manager
// maximises it; the first page is shown from its top, not scrolled down by the growth.
TEST_F(WindowTest, AMaximisedReaderOpensAtTheTopOfTheFirstPage) {
    TFormMoskPDFViewer& viewer = Start(1);
    const QSize size = SettledSize(viewer, QSize(kViewerDesignWidth, kViewerDesignHeight));
    const QSize screen = viewer.screen()->availableGeometry().size();
    ASSERT_TRUE(viewer.windowState() & Qt::WindowMaximized);
    ASSERT_GT(size.width(), kViewerDesignWidth);
    ASSERT_GT(size.height(), kViewerDesignHeight);
    EXPECT_GE(size.width(), screen.width() - 20);
    TPdfPageView* view = viewer.CoPDFXCview->PageView();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view->CurrentPage(), 0);
    const double top = PageTop(viewer, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(top, 16) << "the top of page 1 is cut off";
}

// A normal window at its design size, then resized by the user: at the top of the document it
// stays at the top; further on, the top of the page being read stays where it was.
TEST_F(WindowTest, AResizeKeepsTheTopOfWhatIsRead) {
    TFormMoskPDFViewer& viewer = Start(2);
    EXPECT_EQ(SettledSize(viewer), QSize(kViewerDesignWidth, kViewerDesignHeight));
    TPdfPageView* view = viewer.CoPDFXCview->PageView();
    ASSERT_EQ(view->verticalScrollBar()->value(), 0);
    for (const QSize size : {QSize(1200, 700), QSize(700, 500), QSize(kViewerDesignWidth, kViewerDesignHeight)}) {
        viewer.resize(size);
        SettledSize(viewer);
        EXPECT_EQ(view->verticalScrollBar()->value(), 0) << size.width() << "x" << size.height();
        EXPECT_LE(PageTop(viewer, 0), 16);
    }
    view->GoToPage(3);
    QApplication::processEvents();
    const double before = PageTop(viewer, 3);
    ASSERT_LE(std::abs(before), 16);
    for (const QSize size : {QSize(1200, 720), QSize(760, 540)}) {
        viewer.resize(size);
        SettledSize(viewer);
        EXPECT_NEAR(PageTop(viewer, 3), before, 3) << size.width() << "x" << size.height();
        EXPECT_EQ(view->CurrentPage(), 3);
    }
}

// Forms in the project's default window (maximised), used with the mouse and the keyboard. The
// default settings let the user fill a form in but keep nothing: a bar above the page says so
// before the first key, and typing works. A project that keeps changes, started where the data
// file cannot be written, tells why its form takes no entries. No bar where the entries are kept,
// where filling in is not allowed, or where the document has no form.
TEST_F(WindowTest, AFormTellsAboveThePageWhenItsEntriesAreNotKept) {
    struct Row {
        const char* what;
        bool formFilling;
        bool savePdfChanges;
        bool allowWrite;
        bool hasForm;
        const char* note;  // a piece of the bar's text; nullptr: no bar
        bool typing;       // a click into the text field and keys fill it in
    };
    const std::vector<Row> rows = {
        {"default settings: filled in, not kept", true, false, false, true, "your entries are not kept", true},
        {"kept, but the data file is read-only", true, true, false, true, "cannot be written to", false},
        {"kept, the data file writable", true, true, true, true, nullptr, true},
        {"filling in not allowed", false, false, false, true, nullptr, false},
        {"a document without a form", true, false, false, false, nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TQrnConfig config = readertest::ReaderConfig();
        config.PlayerSizeType = 1;
        config.PDFAllowFormFilling = row.formFilling;
        config.SavePDFChanges = row.savePdfChanges;
        config.PDFOwnerPassword = pdftest::kOwnerPassword;
        config.PDFUserPassword = pdftest::kUserPassword;
        TFormMoskPDFViewer& viewer = StartWith(config, row.hasForm ? pdftest::FormPdf() : pdf_, row.allowWrite);
        SettledSize(viewer);
        TPdfViewerControl* control = viewer.CoPDFXCview;
        QWidget* bar = control->DocumentMessageBar();
        TPdfPageView* view = control->PageView();
        EXPECT_EQ(bar && bar->isVisible(), row.note != nullptr);
        if (row.note && bar) {
            const auto* text = bar->findChild<QLabel*>(QStringLiteral("DocumentMessageText"));
            EXPECT_TRUE(text->text().contains(QString::fromUtf8(row.note))) << text->text().toStdString();
            // Above the page, across the page's width, every line of it in sight.
            const QRect barRect(bar->mapTo(&viewer, QPoint(0, 0)), bar->size());
            const QRect viewRect(view->mapTo(&viewer, QPoint(0, 0)), view->size());
            EXPECT_LE(barRect.bottom(), viewRect.top());
            EXPECT_GE(barRect.width(), viewRect.width());
            EXPECT_GE(bar->height(), text->heightForWidth(text->width()));
        }
        if (row.hasForm) {
            // The text field "Name" (page points 100..400 across, 112..142 down).
            const QPoint field = view->PageToViewport(0, QPointF(250, 127)).toPoint();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, field);
            QApplication::processEvents();
            QLineEdit* editor = control->FormFieldEditor();
            EXPECT_EQ(editor != nullptr, row.typing);
            if (editor) {
                QTest::keyClicks(editor, QStringLiteral("Ilse"));
                QTest::keyClick(editor, Qt::Key_Return);
                QApplication::processEvents();
                EXPECT_TRUE(TPDFViewerHelper::IsModified(control));
            }
        }
        boxes_.Answers.push_back(MsgBox::IdNo);
        viewer.close();
        ASSERT_TRUE(PumpUntil([&] { return viewer.Closed(); }));
        viewer_.reset();
        boxes_.Answers.clear();
    }
}

// On a US keyboard "+" is Shift and "=": Ctrl+Shift+"+" turns the page clockwise and does not
// zoom; Ctrl with "=" (as "+" without Shift) zooms in; Ctrl+Shift+"-" turns it back.
TEST_F(WindowTest, RotateClockwiseHasItsKeysOnAUsKeyboard) {
    TQrnConfig config = readertest::ReaderConfig();
    config.PlayerSizeType = 1;
    config.PDFOwnerPassword = pdftest::kOwnerPassword;
    config.PDFUserPassword = pdftest::kUserPassword;
    config.PDFRotateView = config.PDFZoom = true;
    TFormMoskPDFViewer& viewer = StartWith(config, pdf_);
    SettledSize(viewer);
    viewer.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return viewer.isActiveWindow(); }));
    TPdfPageView* view = viewer.CoPDFXCview->PageView();
    view->setFocus();
    // A fixed zoom: the page's width would change with the turn.
    view->SetZoom(TPdfZoomMode::Fixed, 1.0);
    QApplication::processEvents();
    const double zoom = view->ZoomFactor();

    ASSERT_TRUE(PressOnKeyboard(QStringLiteral("ctrl+shift+equal")));
    EXPECT_EQ(view->Rotation(), 1);
    EXPECT_EQ(view->ZoomFactor(), zoom) << "Ctrl+Shift++ zoomed";
    ASSERT_TRUE(PressOnKeyboard(QStringLiteral("ctrl+equal")));
    EXPECT_EQ(view->Rotation(), 1);
    EXPECT_GT(view->ZoomFactor(), zoom);
    ASSERT_TRUE(PressOnKeyboard(QStringLiteral("ctrl+shift+minus")));
    EXPECT_EQ(view->Rotation(), 0);
}

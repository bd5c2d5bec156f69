// TFormErrorShow and the Qt error presenter: the form's controls, what a report puts into them,
// and showing it from the GUI thread and from a worker through the log.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "tests/common/TestSupport.h"
#include "platform/ZyExceptions.h"
#include "shared/core/ZyLog.h"
#include "shared/gui/Zyerrfrm.h"

using namespace testsupport;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_Zyerrfrm";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Calls onForm with the error window once it is up, then presses OK.
void WhenFormShows(std::function<void(TFormErrorShow*)> onForm) {
    // On the heap because this function returns at once, while the window opens only later in the
    // caller. The timer frees itself after the first form it finds.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // onForm is copied into the lambda, since the parameter is gone when the timer fires. Whatever
    // the callback itself captures by reference must still be alive then.
    QObject::connect(timer, &QTimer::timeout, [timer, onForm] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TFormErrorShow*>(w);
            if (!form || !form->isVisible()) continue;
            timer->stop();
            // A plain delete would destroy the sender, and this running lambda with it, in the
            // middle of its own signal.
            timer->deleteLater();
            onForm(form);
            // Comes after onForm, because the click ends the window's modal loop and the form may
            // not outlive it.
            form->ButtonOK->click();
            return;
        }
    });
    timer->start();
}

TErrorReport ReportWithException() {
    const EConvertError e("'abc' is not a valid integer value");
    TErrorReport r;
    r.Kind = kErrorKindInternal;
    r.KindName = ErrorKindName(r.Kind);
    r.ErrorId = "#zyfile004";
    r.Message = "Wrong digit.";
    r.HasException = true;
    // The exception ends with this function, so the texts about it are built here while it still
    // exists.
    r.ClassText = ExceptionClassText(&e);
    r.ErrorList = BuildErrorList(&e);
    return r;
}

class ZyerrfrmTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    // Takes away the presenter a test has installed, so that it does not receive the reports of a
    // later one.
    void TearDown() override { SetErrorPresenter(nullptr); }
};

TEST_F(ZyerrfrmTest, FormHasTheDesignedControls) {
    TFormErrorShow form;
    EXPECT_EQ(form.size(), QSize(380, 156));
    // Equal limits mean that the form cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));

    auto* code = form.findChild<QLabel*>("LabelCode");
    // ASSERT rather than EXPECT, as the next lines dereference the pointer.
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), "Code:");
    EXPECT_EQ(code->pos(), QPoint(8, 4));
    auto* nr = form.findChild<QLabel*>("LabelErrornr");
    ASSERT_NE(nr, nullptr);
    EXPECT_EQ(nr->pos(), QPoint(40, 4));
    auto* image = form.findChild<QLabel*>("ImageError");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->geometry(), QRect(296, 12, 81, 81));
    EXPECT_TRUE(image->hasScaledContents());
    auto* memo = form.findChild<QPlainTextEdit*>("MemoError");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->geometry(), QRect(4, 28, 269, 121));
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->focusPolicy(), Qt::NoFocus);
    auto* ok = form.findChild<QPushButton*>("ButtonOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->geometry(), QRect(300, 124, 75, 25));
    EXPECT_TRUE(ok->isDefault());

    // Stops the test before the loop can index past the end of a shorter list.
    ASSERT_EQ(form.ImageListError.size(), 7);
    for (int kind = 0; kind < 7; ++kind) {
        EXPECT_EQ(form.ImageListError[kind].size(), QSize(81, 81));
        // Each picture is compared with the one before it, six comparisons for seven kinds, which
        // catches a picture loaded twice in a row.
        if (kind > 0) {
            EXPECT_NE(form.ImageListError[kind].toImage(), form.ImageListError[kind - 1].toImage());
        }
    }
}

TEST_F(ZyerrfrmTest, ReportFillsIdMemoCaptionAndPicture) {
    TFormErrorShow form;
    form.ShowReport(ReportWithException());
    EXPECT_EQ(form.windowTitle(), "Interner Fehler");
    EXPECT_EQ(form.LabelErrornr->text(), "#zyfile004");
    // The message, an empty line, then the exception's class text and its own text, each closed by
    // a line break.
    EXPECT_EQ(form.MemoError->toPlainText(),
              "Wrong digit.\n\nConvert Fehler\n'abc' is not a valid integer value\n");
    const QImage picture = form.ImageError->pixmap().toImage();
    EXPECT_EQ(picture.size(), QSize(81, 81));
    // The corner keeps the button face; the middle is the kind's picture.
    EXPECT_EQ(picture.pixelColor(0, 0), form.palette().color(QPalette::Button));
    EXPECT_NE(picture.pixelColor(40, 20), form.palette().color(QPalette::Button));

    // Has no exception texts, so neither the empty line nor a list may follow the message. The
    // same form is used again to show that the earlier report is replaced, not added to.
    TErrorReport plain;
    plain.Kind = kErrorKindBad;
    plain.KindName = "Error";
    plain.ErrorId = "#x";
    plain.Message = "Only this line.";
    form.ShowReport(plain);
    EXPECT_EQ(form.MemoError->toPlainText(), "Only this line.");
    EXPECT_EQ(form.windowTitle(), "Error");
}

TEST_F(ZyerrfrmTest, PresenterShowsModallyOnTheGuiThread) {
    TQtErrorPresenter presenter;
    QString caption;
    bool modal = false;
    // Prepared before ShowError, which blocks; the timer ticks inside the window's modal loop.
    WhenFormShows([&](TFormErrorShow* form) {
        caption = form->windowTitle();
        modal = form->isModal();
    });
    presenter.ShowError(ReportWithException());  // returns once OK was pressed
    EXPECT_EQ(caption, "Interner Fehler");
    EXPECT_TRUE(modal);
}

TEST_F(ZyerrfrmTest, WorkerReportWaitsForTheWindowOnTheGuiThread) {
    ScopedRegistry registry;
    TempDir logs("logs");
    TLog log("HKEY_CURRENT_USER", "\\Software\\Test\\ErrForm", "Test", "");
    log.SetLogPath(logs.str());
    log.SetEnabled(true);
    SetErrorPresenter(std::make_shared<TQtErrorPresenter>());

    // Atomic because the worker and the GUI thread share these three flags.
    std::atomic<bool> closed{false};
    std::atomic<bool> returnedAfterClose{false};
    std::atomic<bool> done{false};
    // Plain variables are enough here: the timer callback writes them on this thread, and they are
    // read on it after the loop.
    QThread* formThread = nullptr;
    QString caption, memo;
    WhenFormShows([&](TFormErrorShow* form) {
        formThread = form->thread();
        caption = form->windowTitle();
        memo = form->MemoError->toPlainText();
        // Set before WhenFormShows clicks OK, so a worker that has waited for the window finds it
        // true. Had ReportError returned early, it could still read false.
        closed = true;
    });
    std::thread worker([&] {
        // Lives on the worker's stack and is passed by address, so it must last until ReportError
        // returns.
        const EDivByZero e("Division by zero");
        log.ReportError(true, kErrorKindCritical, "Division failed.", "#w1", &e);
        returnedAfterClose = closed.load();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joined only after the loop above has seen `done`. Joining first would block the thread that
    // has to show the window, while the worker waits for that window: neither would go on.
    worker.join();

    EXPECT_TRUE(returnedAfterClose);
    EXPECT_EQ(formThread, App().thread());
    EXPECT_EQ(caption, "Kritischer Fehler");
    EXPECT_EQ(memo, "Division failed.\n\nDivison By Zero Fehler\nDivision by zero\n");
    // The block went into the log as well.
    bool found = false;
    // The log's file name is not assumed, so each file in the folder is searched until one
    // contains the heading line.
    for (const auto& entry : fs::directory_iterator(logs.path()))
        found = found || ReadFileText(entry.path()).find("  Kritischer Fehler #w1\n") != std::string::npos;
    EXPECT_TRUE(found);
}

}  // namespace

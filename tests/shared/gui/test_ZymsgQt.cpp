/*
 * Shows real message boxes through the Qt presenter and reads them while they are up. Each test
 * installs the presenter for a scope and arms a timer helper, then calls a box function that
 * blocks; the helper inspects the box from inside that wait and presses a button. The values it
 * collects are compared once the call has returned. Besides text and icon, the tests follow the
 * stay-on-top flag of other windows, which an error box takes away for its duration and an
 * information box does not touch.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "shared/gui/ZymsgQt.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_ZymsgQt";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs `onBox` with the box as soon as it is up, then closes it with the given button.
void WhenBoxShows(std::function<void(QMessageBox*)> onBox, QMessageBox::StandardButton press) {
    // Outlives this function, which returns before the box exists. It serves one box and then
    // frees itself, so each box needs a call of its own.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, onBox, press] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            onBox(box);
            // `press` must be a button the box has: button() gives null for others, nothing is
            // clicked, and the timer has already stopped.
            if (QAbstractButton* b = box->button(press)) b->click();
            return;
        }
    });
    timer->start();
}

class ZymsgQtTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

TEST_F(ZymsgQtTest, ErrorBoxLowersStayOnTopWindowsAndRestoresThem) {
    QWidget mainWindow;
    mainWindow.show();
    QWidget progress(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    progress.show();

    TQtMessageBoxPresenter presenter(&mainWindow);
    TScopedMessageBoxPresenter scope(&presenter);

    // Both flags start as the opposite of what is expected, so a callback that never ran cannot
    // pass.
    bool progressOnTopDuringBox = true;
    bool boxOnTop = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenBoxShows(
        [&](QMessageBox* box) {
            progressOnTopDuringBox = progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            boxOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
        },
        QMessageBox::Ok);
    ShowErrorBoxCaption("Die Datei C:\\neu kann nicht ge\u00f6ffnet werden", "Corvantis");

    EXPECT_FALSE(progressOnTopDuringBox);
    EXPECT_TRUE(boxOnTop);
    EXPECT_EQ(caption, QStringLiteral("Corvantis"));
    EXPECT_EQ(text, QString::fromUtf8("Die Datei C:\\neu kann nicht ge\u00f6ffnet werden"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a widget when its window flags are changed, so giving the flag back is not enough:
    // the window has to be shown again too.
    EXPECT_TRUE(progress.isVisible());
}

TEST_F(ZymsgQtTest, InfoBoxLeavesStayOnTopWindowsAlone) {
    QWidget progress(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    progress.show();
    TQtMessageBoxPresenter presenter;
    TScopedMessageBoxPresenter scope(&presenter);
    // Starts as false, since here the flag is expected to stay set while the box is up.
    bool progressOnTopDuringBox = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenBoxShows(
        [&](QMessageBox* box) {
            progressOnTopDuringBox = progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            icon = box->icon();
        },
        QMessageBox::Ok);
    ShowInfoBoxCaption("Info", "Corvantis");
    EXPECT_TRUE(progressOnTopDuringBox);
    EXPECT_EQ(icon, QMessageBox::Information);
}

TEST_F(ZymsgQtTest, QuestionAnswersYesAndNo) {
    QWidget mainWindow;
    mainWindow.show();
    TQtMessageBoxPresenter presenter(&mainWindow);
    TScopedMessageBoxPresenter scope(&presenter);

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenBoxShows([&](QMessageBox* box) { icon = box->icon(); }, QMessageBox::No);
    EXPECT_EQ(AskQuestionBoxCaption("Save?", "Corvantis"), MsgBox::IdNo);
    EXPECT_EQ(icon, QMessageBox::Question);

    // The helper for the previous box is used up, so the next two questions each arm a new one.
    WhenBoxShows([](QMessageBox*) {}, QMessageBox::Yes);
    EXPECT_TRUE(AskYesNo("Save?"));
    WhenBoxShows([](QMessageBox*) {}, QMessageBox::No);
    EXPECT_FALSE(AskYesNo("Save?"));
}

}  // namespace

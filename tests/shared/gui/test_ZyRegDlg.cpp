/*
 * Drives the remembered-answer dialog from its registry value up to the real window. Most tests
 * queue a button number and a tick in a recording presenter, install it for a scope, call Execute
 * and compare the returned answer with what a new registry reader finds. The window tests install
 * the Qt presenter instead; Execute then blocks until the form closes, so a timer-driven watcher
 * must be set up beforehand to inspect the form and close it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "shared/gui/ZydlgFrm.h"
#include "shared/core/ZyregDlg.h"

using namespace testsupport;

namespace {

// Shared by the tests here; they stay apart through the value name given to each dialog.
const std::string kKey = "\\Software\\Tarnwick\\Brinmoor\\Corvantis\\Dialogs";

QApplication& App() {
    // QApplication keeps a reference to argc and goes on using argv, so both must live as long as
    // it does; locals would be gone after this call.
    static int argc = 1;
    static char name[] = "test_ZyRegDlg";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The integer stored under the dialog's name, read past any object's cache; -1 when missing.
int Stored(const std::string& name) {
    TZyReg raw(kKey, name, -1);
    return raw.GetInteger();
}

class ZyRegDlgTest : public ::testing::Test {
protected:
    // Built before the test body's dialogs and destroyed after them, since the fixture object
    // encloses the body.
    ScopedRegistry registry_;
};

// Runs `onForm` as soon as the dialog window is up (it is expected to close it). Watches for as
// long as the object lives, so a window that never comes leaves nothing behind.
class TFormWatcher {
public:
    // Must exist before the call that opens the window, because that call does not return while
    // the window is up. The timer then ticks inside the dialog's own event loop.
    explicit TFormWatcher(std::function<void(TFormZyDialog*)> onForm) : onForm_(std::move(onForm)) {
        timer_.setInterval(10);
        // The lambda holds `this`, but the sender is the member timer: destroying the watcher
        // destroys the timer and with it the connection, so no tick can reach a dead watcher.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* form = qobject_cast<TFormZyDialog*>(w);
                // The list of top-level widgets includes hidden ones. A form that is not up yet is
                // left for the next tick, 10 ms later.
                if (!form || !form->isVisible()) continue;
                // Stopped before the callback runs, otherwise an event loop entered inside it
                // could tick again and handle the same form twice. One watcher therefore serves
                // one window; a second window needs a second watcher.
                timer_.stop();
                seen_ = true;
                onForm_(form);
                return;
            }
        });
        timer_.start();
    }
    bool Seen() const { return seen_; }

private:
    std::function<void(TFormZyDialog*)> onForm_;
    QTimer timer_;
    bool seen_ = false;
};

void PressKey(QWidget* target, int key) {
    // The event may live on the stack because sendEvent delivers it before returning and takes no
    // ownership. It goes straight to the target, so the test does not depend on which window the
    // desktop has activated.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

}  // namespace

TEST_F(ZyRegDlgTest, DefaultsOfANewDialog) {
    TZyRegDlg dlg(kKey, "Defaults");
    EXPECT_EQ(dlg.GetValueType(), kZyRegInteger);
    EXPECT_EQ(dlg.DefaultInteger(), 0);
    EXPECT_EQ(dlg.Buttons, 0);
    EXPECT_EQ(dlg.Icon, 0);
    EXPECT_EQ(dlg.TextOk, "Ok");
    EXPECT_EQ(dlg.TextCancel, "Abbruch");
    EXPECT_EQ(dlg.TextYes, "Ja");
    EXPECT_EQ(dlg.TextNo, "Nein");
    EXPECT_EQ(dlg.DialogCaption, "Hestrel");
    EXPECT_EQ(dlg.Prompt, "Are you sure?");
    EXPECT_EQ(dlg.CheckBoxText, "Antwort merken und nicht mehr anzeigen");
    EXPECT_EQ(dlg.DefaultButton, 1);
    EXPECT_TRUE(dlg.ShowCheckBox);
    // -2 equals none of the answers 1 to 4, nor the -1 of a button that is not shown, so by
    // default neither rule restricts what is remembered.
    EXPECT_EQ(dlg.OnlyRememberAnswer, -2);
    EXPECT_EQ(dlg.NeverRememberAnswer, -2);

    dlg.Prompt = "x";
    dlg.Buttons = 3;
    // Resets more than the texts: the button set goes back to 0 as well, so a caller has to choose
    // its buttons after this call.
    dlg.InitTexts();
    EXPECT_EQ(dlg.Prompt, "Are you sure?");
    EXPECT_EQ(dlg.Buttons, 0);
}

TEST_F(ZyRegDlgTest, RememberedAnswerComesBackWithoutShowingAnything) {
    TZyRegDlg dlg(kKey, "Overwrite");
    dlg.Buttons = kZyButtonsYesNo;
    ASSERT_TRUE(dlg.SetInteger(kZyAnswerYes));

    TRecordingZyDialogPresenter presenter;
    TScopedZyDialogPresenter scope(&presenter);
    // A second object with the same key and name has no members in common with the first, so the
    // answer has to come through the registry.
    TZyRegDlg again(kKey, "Overwrite");
    again.Buttons = kZyButtonsYesNo;
    EXPECT_EQ(again.Execute(true), kZyAnswerYes);
    EXPECT_TRUE(presenter.Shown.empty());

    // The same with the real window installed: nothing is shown either.
    App();
    TQtZyDialogPresenter qtPresenter;
    // Lies over the recorder's scope. Locals are destroyed in reverse order, so this scope ends
    // before its presenter and before the outer scope.
    TScopedZyDialogPresenter qtScope(&qtPresenter);
    // Closes the form should it appear after all; the test then fails instead of hanging in
    // Execute.
    TFormWatcher watcher([](TFormZyDialog* form) { form->reject(); });
    EXPECT_EQ(again.Execute(true), kZyAnswerYes);
    EXPECT_FALSE(watcher.Seen());
}

TEST_F(ZyRegDlgTest, WithoutRememberingTheDialogIsShownWithoutCheckBoxAndNothingIsStored) {
    TZyRegDlg dlg(kKey, "Delete");
    dlg.Buttons = kZyButtonsYesNo;
    ASSERT_TRUE(dlg.SetInteger(kZyAnswerYes));

    TRecordingZyDialogPresenter presenter;
    presenter.Choices.push_back({2, true});    // No, box ticked (but not shown)
    TScopedZyDialogPresenter scope(&presenter);
    EXPECT_EQ(dlg.Execute(false), kZyAnswerNo);
    ASSERT_EQ(presenter.Shown.size(), 1u);
    EXPECT_FALSE(presenter.Shown[0].ShowCheckBox);
    EXPECT_FALSE(presenter.Shown[0].Layout.CheckBoxVisible);
    EXPECT_EQ(presenter.Shown[0].Layout.WindowHeight, 155);
    // The Yes stored beforehand survives: with false passed, Execute neither answers from the
    // stored value nor replaces it with the No just given.
    EXPECT_EQ(Stored("Delete"), kZyAnswerYes);

    // A stored 0 (or nothing) is no remembered answer: the dialog is asked.
    TZyRegDlg fresh(kKey, "Fresh");
    presenter.Choices.push_back({1, false});
    EXPECT_EQ(fresh.Execute(true), kZyAnswerOk);
    ASSERT_EQ(presenter.Shown.size(), 2u);
    EXPECT_TRUE(presenter.Shown[1].ShowCheckBox);
    // 32 more than the 155 of the dialog without a check box.
    EXPECT_EQ(presenter.Shown[1].Layout.WindowHeight, 187);
    // The check box was offered but not ticked, so the Ok is returned and not written.
    EXPECT_EQ(Stored("Fresh"), -1);
}

TEST_F(ZyRegDlgTest, RememberingRules) {
    // A row gives the button set, the two remembering rules, the pressed button with its tick, the
    // expected answer and the value stored afterwards. First row: set 3 shows Yes, No, Cancel, so
    // button 3 answers 2; `never` is 2 too, so nothing is stored despite the tick.
    struct Case {
        const char* what;
        int buttons;
        int only;
        int never;
        int button;
        bool ticked;
        int answer;
        int stored;     // -1: nothing written
    };
    const Case cases[] = {
        {"Yes/No/Cancel, never Cancel: Cancel ticked", 3, -2, 2, 3, true, 2, -1},
        {"Yes/No/Cancel, never Cancel: Yes ticked", 3, -2, 2, 1, true, 3, 3},
        {"Yes/No, only No: Yes ticked", 1, 4, -2, 1, true, 3, -1},
        {"Yes/No, only No: No ticked", 1, 4, -2, 2, true, 4, 4},
        {"Yes/No: No not ticked", 1, -2, -2, 2, false, 4, -1},
        {"Ok/Cancel: Cancel ticked", 2, -2, -2, 2, true, 2, 2},
        {"Ok: Ok ticked", 0, -2, -2, 1, true, 1, 1},
        {"Ok: hidden button 2", 0, -2, -2, 2, true, -1, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a value name of its own; otherwise an answer remembered by one row would
        // answer the next without a dialog.
        const std::string name = "Rule" + std::to_string(n++);
        TZyRegDlg dlg(kKey, name);
        dlg.Buttons = c.buttons;
        dlg.OnlyRememberAnswer = c.only;
        dlg.NeverRememberAnswer = c.never;
        TRecordingZyDialogPresenter presenter;
        presenter.Choices.push_back({c.button, c.ticked});
        TScopedZyDialogPresenter scope(&presenter);
        EXPECT_EQ(dlg.Execute(true), c.answer);
        EXPECT_EQ(Stored(name), c.stored);
        if (c.stored > 0) {
            // Asked again: the remembered answer, no window.
            EXPECT_EQ(dlg.Execute(true), c.stored);
            EXPECT_EQ(presenter.Shown.size(), 1u);
        }
    }
}

TEST_F(ZyRegDlgTest, LayoutOfTheButtonSets) {
    struct Case {
        int buttons;
        const char* captions[3];
        int answers[3];
        // The buttons are aligned to the right in steps of 84: one stands at 230, two at 146 and
        // 230, three at 62, 146 and 230. Being 75 wide, the last ends at 305 in a form 310 wide.
        // Hidden buttons keep 0.
        int lefts[3];
        // Counted from 1. It is the last button shown in each set, so No takes this part in Yes/No
        // and Ok when it stands alone.
        int cancel;
    };
    const Case cases[] = {
        {0, {"Ok", "", ""}, {1, -1, -1}, {230, 0, 0}, 1},
        {1, {"Ja", "Nein", ""}, {3, 4, -1}, {146, 230, 0}, 2},
        {2, {"Ok", "Abbruch", ""}, {1, 2, -1}, {146, 230, 0}, 2},
        {3, {"Ja", "Nein", "Abbruch"}, {3, 4, 2}, {62, 146, 230}, 3},
        {7, {"Ok", "", ""}, {1, -1, -1}, {230, 0, 0}, 1},   // unknown set: the Ok set
    };
    TZyRegDlg dlg(kKey, "Layout");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        dlg.Buttons = c.buttons;
        const TZyDialogLayout layout = dlg.Layout();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(layout.Buttons[i].Visible, c.answers[i] != -1) << i;
            EXPECT_EQ(layout.Buttons[i].Caption, c.captions[i]) << i;
            EXPECT_EQ(layout.Buttons[i].Answer, c.answers[i]) << i;
            EXPECT_EQ(layout.Buttons[i].Left, c.lefts[i]) << i;
            // AnswerOfButton counts the buttons from 1, the layout's array from 0.
            EXPECT_EQ(dlg.AnswerOfButton(i + 1), c.answers[i]) << i;
        }
        EXPECT_EQ(layout.CancelButton, c.cancel);
    }
    // The focus goes to the default button, or to Button1 when that one is not shown.
    dlg.Buttons = kZyButtonsYesNoCancel;
    dlg.DefaultButton = 3;
    EXPECT_EQ(dlg.Layout().FocusButton, 3);
    dlg.Buttons = kZyButtonsYesNo;
    EXPECT_EQ(dlg.Layout().FocusButton, 1);
    dlg.DefaultButton = 2;
    EXPECT_EQ(dlg.Layout().FocusButton, 2);
    dlg.Icon = 9;
    // 9 is no known icon, so the layout carries -1 instead of the number.
    EXPECT_EQ(dlg.Layout().Icon, -1);
    dlg.Icon = kZyIconError;
    EXPECT_EQ(dlg.Layout().Icon, kZyIconError);
}

TEST_F(ZyRegDlgTest, ExecuteMsgAsksAnInformationWithOk) {
    TZyRegDlg dlg(kKey, "Msg");
    // Set to something else on purpose: ExecuteMsg has to put its own button set and icon in place
    // of these, and the presenter must see 0 for both.
    dlg.Buttons = kZyButtonsYesNoCancel;
    dlg.Icon = kZyIconError;
    TRecordingZyDialogPresenter presenter;
    presenter.Choices.push_back({1, true});
    TScopedZyDialogPresenter scope(&presenter);
    EXPECT_EQ(dlg.ExecuteMsg("Corvantis", "Saved.", true), kZyAnswerOk);
    ASSERT_EQ(presenter.Shown.size(), 1u);
    EXPECT_EQ(presenter.Shown[0].Caption, "Corvantis");
    EXPECT_EQ(presenter.Shown[0].Prompt, "Saved.");
    EXPECT_EQ(presenter.Shown[0].Buttons, 0);
    EXPECT_EQ(presenter.Shown[0].Icon, 0);
    EXPECT_EQ(Stored("Msg"), kZyAnswerOk);
    // No choice is queued for this second call; the Ok stored by the first one answers it, so the
    // recorder still holds one entry.
    EXPECT_EQ(dlg.ExecuteMsg("Corvantis", "Saved.", true), kZyAnswerOk);
    EXPECT_EQ(presenter.Shown.size(), 1u);
}

TEST_F(ZyRegDlgTest, WithoutAPresenterTheQuestionIsLoggedAndAnsweredLikeEsc) {
    testsupport::TLogCapture log;
    TZyRegDlg dlg(kKey, "Unattended");
    dlg.Buttons = kZyButtonsYesNoCancel;
    dlg.DialogCaption = "Corvantis";
    dlg.Prompt = "Replace the file?";
    // Cancel is the third button of this set, and its answer comes back. Although remembering is
    // allowed here, an answer nobody gave must not be stored, or later runs would never ask.
    EXPECT_EQ(dlg.Execute(true), kZyAnswerCancel);
    EXPECT_EQ(Stored("Unattended"), -1);
    EXPECT_TRUE(log.Contains("Dialog without a window (Corvantis): Replace the file? -> answered Abbruch"));
}

TEST_F(ZyRegDlgTest, WindowShowsTheDialogAndTakesTheAnswer) {
    App();
    QWidget mainWindow;
    mainWindow.resize(800, 600);
    mainWindow.show();
    TQtZyDialogPresenter presenter(&mainWindow);
    TScopedZyDialogPresenter scope(&presenter);

    TZyRegDlg dlg(kKey, "Window");
    dlg.Buttons = kZyButtonsYesNoCancel;
    dlg.Icon = kZyIconWarning;
    dlg.DefaultButton = 2;
    dlg.DialogCaption = "Corvantis";
    dlg.Prompt = "Delete the project folder?";
    dlg.NeverRememberAnswer = kZyAnswerCancel;

    bool checked = false;
    TFormWatcher first([&](TFormZyDialog* form) {
        checked = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Corvantis"));
        EXPECT_EQ(form->LabelPrompt->text(), QStringLiteral("Delete the project folder?"));
        EXPECT_TRUE(form->LabelPrompt->wordWrap());
        // The client area: window height 187 with the check box, less the same 34 that turn 155
        // into 121 without it.
        EXPECT_EQ(form->size(), QSize(310, 153));
        EXPECT_TRUE(form->CheckBoxAskNeverAgain->isVisible());
        EXPECT_TRUE(form->BevelPart->isVisible());
        EXPECT_EQ(form->CheckBoxAskNeverAgain->text(), QStringLiteral("Antwort merken und nicht mehr anzeigen"));
        EXPECT_TRUE(form->ImageWarn->isVisible());
        EXPECT_FALSE(form->ImageInfo->isVisible());
        EXPECT_EQ(form->ImageWarn->pos(), QPoint(12, 10));
        EXPECT_EQ(form->Button1->text(), QStringLiteral("Ja"));
        EXPECT_EQ(form->Button2->text(), QStringLiteral("Nein"));
        EXPECT_EQ(form->Button3->text(), QStringLiteral("Abbruch"));
        EXPECT_EQ(form->Button1->geometry(), QRect(62, 96, 75, 25));
        EXPECT_EQ(form->Button3->geometry(), QRect(230, 96, 75, 25));
        // The form's own focus widget is asked, not the application's, so the check holds even
        // when the window is not the active one.
        EXPECT_EQ(form->focusWidget(), form->Button2);
        // Esc is Cancel, which is never remembered even when ticked.
        form->CheckBoxAskNeverAgain->setChecked(true);
        PressKey(form, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.Execute(true), kZyAnswerCancel);
    // Without this, a callback that never ran would take all its expectations with it unnoticed.
    EXPECT_TRUE(checked);
    EXPECT_EQ(Stored("Window"), -1);

    // Ticked and Yes: remembered.
    TFormWatcher second([](TFormZyDialog* form) {
        form->CheckBoxAskNeverAgain->setChecked(true);
        form->Button1->click();
    });
    EXPECT_EQ(dlg.Execute(true), kZyAnswerYes);
    EXPECT_EQ(Stored("Window"), kZyAnswerYes);
    // Both watchers are used up by now, so this answer must come from the registry; a window would
    // stay open.
    EXPECT_EQ(dlg.Execute(true), kZyAnswerYes);
}

TEST_F(ZyRegDlgTest, WindowWithoutCheckBoxAndTheEscAnswers) {
    App();
    TQtZyDialogPresenter presenter;
    TScopedZyDialogPresenter scope(&presenter);

    TZyRegDlg dlg(kKey, "Esc");
    dlg.Buttons = kZyButtonsYesNo;
    QSize size;
    // The start values are the opposite of what is expected, so the checks below fail if the
    // callback never ran.
    bool checkBoxShown = true;
    bool button3Shown = true;
    TFormWatcher first([&](TFormZyDialog* form) {
        size = form->size();
        checkBoxShown = form->CheckBoxAskNeverAgain->isVisible();
        button3Shown = form->Button3->isVisible();
        PressKey(form, Qt::Key_Escape);
    });
    // Esc presses the set's cancel button, which is button 2 in Yes/No, hence No.
    EXPECT_EQ(dlg.Execute(false), kZyAnswerNo);
    EXPECT_EQ(size, QSize(310, 121));    // window height 155 less the frame
    EXPECT_FALSE(checkBoxShown);
    EXPECT_FALSE(button3Shown);

    dlg.Buttons = kZyButtonsOk;
    TFormWatcher second([](TFormZyDialog* form) { PressKey(form, Qt::Key_Escape); });
    // With Ok as the only button, Esc can give nothing but Ok.
    EXPECT_EQ(dlg.Execute(false), kZyAnswerOk);

    // Enter takes the button with the focus: Button1 here.
    dlg.Buttons = kZyButtonsOkCancel;
    TFormWatcher third([](TFormZyDialog* form) { PressKey(form, Qt::Key_Return); });
    EXPECT_EQ(dlg.Execute(false), kZyAnswerOk);
    // All three calls passed false, so none of their answers reached the registry.
    EXPECT_EQ(Stored("Esc"), -1);
}

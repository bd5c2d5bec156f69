/*
 * Asks the user a question through buttons and can remember the answer as an integer in the
 * registry, so that the question is not asked again. Execute returns a remembered answer or passes
 * the dialog to the installed presenter. The presenter takes buttons and sizes from Layout and
 * reports the pressed button to AnswerChosen, which turns it into an answer and stores it if
 * ShouldRemember agrees. Execute sets ShowCheckBox before showing, since both Layout and
 * ShouldRemember depend on it.
 */
#include "shared/core/ZyregDlg.h"

#include <atomic>

#include "shared/core/ZyLog.h"

namespace {

// Null means that the unattended presenter answers. The pointer is not owned, so a presenter must
// stay alive while installed.
std::atomic<IZyDialogPresenter*> gPresenter{nullptr};

TUnattendedZyDialogPresenter& UnattendedPresenter() {
    static TUnattendedZyDialogPresenter presenter;
    return presenter;
}

// Button columns, 84 apart and filled from the right: one button stands at 230, two at 146 and
// 230, three use all of them.
constexpr int kLeft1 = 62;
constexpr int kLeft2 = 146;
constexpr int kLeft3 = 230;

void SetButton(TZyDialogButton& b, const std::string& caption, int answer, int left) {
    b.Visible = true;
    b.Caption = caption;
    b.Answer = answer;
    b.Left = left;
}

}  // namespace

TZyRegDlg::TZyRegDlg(const std::string& key, const std::string& name, RegRoot root)
    : TZyReg(key, name, 0, root, 0) {
    InitTexts();
}

void TZyRegDlg::InitTexts() {
    Buttons = kZyButtonsOk;
    Icon = kZyIconInformation;
    TextOk = "Ok";
    TextCancel = "Abbruch";
    TextYes = "Ja";
    TextNo = "Nein";
    DialogCaption = "Hestrel";
    Prompt = "Are you sure?";
    CheckBoxText = "Antwort merken und nicht mehr anzeigen";
    DefaultButton = 1;
    ShowCheckBox = true;
    OnlyRememberAnswer = kZyRememberAny;
    NeverRememberAnswer = kZyRememberAny;
}

int TZyRegDlg::Execute(bool allowRemember) {
    // With allowRemember false the question is asked despite a remembered answer, and hiding the
    // check box keeps the new answer from replacing it.
    const int stored = GetInteger();
    if (stored > 0 && allowRemember) return stored;
    ShowCheckBox = allowRemember;
    return GetZyDialogPresenter().ShowDialog(*this);
}

int TZyRegDlg::ExecuteMsg(const std::string& caption, const std::string& prompt, bool allowRemember) {
    // These fields stay changed afterwards, so a later plain Execute shows the same message.
    DialogCaption = caption;
    Prompt = prompt;
    Buttons = kZyButtonsOk;
    Icon = kZyIconInformation;
    return Execute(allowRemember);
}

TZyDialogLayout TZyRegDlg::Layout() const {
    TZyDialogLayout layout;
    // The array counts from 0, but CancelButton and FocusButton count from 1: CancelButton 2 is
    // b[1].
    auto& b = layout.Buttons;
    switch (Buttons) {
        case kZyButtonsYesNo:
            SetButton(b[0], TextYes, kZyAnswerYes, kLeft2);
            SetButton(b[1], TextNo, kZyAnswerNo, kLeft3);
            layout.CancelButton = 2;
            break;
        case kZyButtonsOkCancel:
            SetButton(b[0], TextOk, kZyAnswerOk, kLeft2);
            SetButton(b[1], TextCancel, kZyAnswerCancel, kLeft3);
            layout.CancelButton = 2;
            break;
        case kZyButtonsYesNoCancel:
            SetButton(b[0], TextYes, kZyAnswerYes, kLeft1);
            SetButton(b[1], TextNo, kZyAnswerNo, kLeft2);
            SetButton(b[2], TextCancel, kZyAnswerCancel, kLeft3);
            layout.CancelButton = 3;
            break;
        default:
            // An unknown set shows the Ok set rather than buttons without answers.
            SetButton(b[0], TextOk, kZyAnswerOk, kLeft3);
            layout.CancelButton = 1;
            break;
    }
    // Focusing a hidden button is impossible; the first button takes the focus instead.
    layout.FocusButton = 1;
    // The range test must come first because it guards the index. A DefaultButton such as 0 or 7
    // gives the focus to button 1.
    if ((DefaultButton == 2 || DefaultButton == 3) && b[DefaultButton - 1].Visible)
        layout.FocusButton = DefaultButton;
    // The range test relies on the icon codes being consecutive; a code outside them becomes -1.
    layout.Icon = (Icon >= kZyIconInformation && Icon <= kZyIconError) ? Icon : -1;
    layout.CheckBoxVisible = ShowCheckBox;
    layout.WindowHeight = ShowCheckBox ? kZyDialogHeightWithCheckBox : kZyDialogHeightWithoutCheckBox;
    layout.ClientHeight = layout.WindowHeight - kZyDialogFrameHeight;
    return layout;
}

int TZyRegDlg::AnswerOfButton(int button) const {
    // Buttons count from 1 to 3, and the check keeps the index below within the array.
    if (button < 1 || button > 3) return kZyAnswerNone;
    // The layout is rebuilt from the current fields, so Buttons must not change between showing
    // the dialog and reporting the press.
    const TZyDialogLayout layout = Layout();
    const TZyDialogButton& b = layout.Buttons[button - 1];
    return b.Visible ? b.Answer : kZyAnswerNone;
}

bool TZyRegDlg::ShouldRemember(int answer, bool checkBoxTicked) const {
    if (!checkBoxTicked || !ShowCheckBox) return false;
    // This exclusion is tested first and wins if both settings name the same answer. With
    // OnlyRememberAnswer set to kZyAnswerYes, a ticked No is returned but not stored.
    if (answer == NeverRememberAnswer) return false;
    if (OnlyRememberAnswer != kZyRememberAny && answer != OnlyRememberAnswer) return false;
    return true;
}

int TZyRegDlg::AnswerChosen(int button, bool checkBoxTicked) {
    const int answer = AnswerOfButton(button);
    // "No answer" is never a remembered answer: it would read as a question still to ask anyway,
    // but it must not overwrite one remembered earlier either.
    if (answer > 0 && ShouldRemember(answer, checkBoxTicked)) {
        // A failed store is only logged; the caller still gets the user's answer and the question
        // may come up again.
        if (!SetInteger(answer)) GetLog().Warn("Could not remember the answer of dialog " + Name);
    }
    return answer;
}

void SetZyDialogPresenter(IZyDialogPresenter* presenter) { gPresenter.store(presenter); }

IZyDialogPresenter& GetZyDialogPresenter() {
    // Loaded once, so the null test and the use see the same pointer even if another thread
    // installs a presenter in between.
    IZyDialogPresenter* presenter = gPresenter.load();
    return presenter ? *presenter : UnattendedPresenter();
}

int TUnattendedZyDialogPresenter::ShowDialog(TZyRegDlg& dialog) {
    const TZyDialogLayout layout = dialog.Layout();
    // Takes the cancelling button, which in the Ok set is Ok itself. The box counts as unticked,
    // so an answer nobody gave is never remembered.
    const int answer = dialog.AnswerChosen(layout.CancelButton, false);
    GetLog().Warn("Dialog without a window (" + dialog.DialogCaption + "): " + dialog.Prompt + " -> answered " +
                  layout.Buttons[layout.CancelButton - 1].Caption);
    return answer;
}

int TRecordingZyDialogPresenter::ShowDialog(TZyRegDlg& dialog) {
    TZyDialogShown shown;
    shown.Caption = dialog.DialogCaption;
    shown.Prompt = dialog.Prompt;
    shown.CheckBoxText = dialog.CheckBoxText;
    shown.Buttons = dialog.Buttons;
    shown.Icon = dialog.Icon;
    shown.DefaultButton = dialog.DefaultButton;
    shown.ShowCheckBox = dialog.ShowCheckBox;
    shown.Layout = dialog.Layout();
    Shown.push_back(shown);

    // With no queued choice the cancelling button is pressed, unticked, as in the unattended
    // presenter. Queued choices go through AnswerChosen too, so a ticked one can really be stored.
    TZyDialogChoice choice{shown.Layout.CancelButton, false};
    if (!Choices.empty()) {
        choice = Choices.front();
        Choices.pop_front();
    }
    return dialog.AnswerChosen(choice.Button, choice.CheckBoxTicked);
}

TScopedZyDialogPresenter::TScopedZyDialogPresenter(IZyDialogPresenter* presenter)
    : previous_(gPresenter.exchange(presenter)) {}

TScopedZyDialogPresenter::~TScopedZyDialogPresenter() { gPresenter.store(previous_); }

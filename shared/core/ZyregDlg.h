#pragma once
// TZyRegDlg: a question dialog whose answer can be remembered. The user ticks a check box, the
// answer is stored as the integer registry value of the object (it is a TZyReg of the integer
// kind), and the next time the same question is asked the stored answer comes back without any
// window.
//
// The window (TFormZyDialog, shared/gui/ZydlgFrm.h) is reached through a presenter: the programs
// install the Qt presenter; tests install TRecordingZyDialogPresenter. Without an installed
// presenter the question is written to the log and answered as the Esc key would answer it, and
// nothing is remembered, so nothing headless ever blocks.
//
// Everything the window shows is worked out here (Layout) and the choice of a button goes back
// through AnswerChosen, so the remembering rules are the same for every presenter.

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "shared/core/Zyreg.h"

// Answer codes (the modal results of the dialog).
constexpr int kZyAnswerNone = -1;
constexpr int kZyAnswerOk = 1;
constexpr int kZyAnswerCancel = 2;
constexpr int kZyAnswerYes = 3;
constexpr int kZyAnswerNo = 4;
// OnlyRememberAnswer: any answer may be remembered; NeverRememberAnswer: no answer is excluded.
constexpr int kZyRememberAny = -2;

// Button sets (Buttons).
constexpr int kZyButtonsOk = 0;
constexpr int kZyButtonsYesNo = 1;
constexpr int kZyButtonsOkCancel = 2;
constexpr int kZyButtonsYesNoCancel = 3;

// Pictures (Icon).
constexpr int kZyIconInformation = 0;
constexpr int kZyIconQuestion = 1;
constexpr int kZyIconWarning = 2;
constexpr int kZyIconError = 3;

// Geometry of the window: client width, window heights with and without the check box (frame
// included), the height of the frame, and where the buttons and the picture sit.
constexpr int kZyDialogClientWidth = 310;
constexpr int kZyDialogHeightWithCheckBox = 187;
constexpr int kZyDialogHeightWithoutCheckBox = 155;
constexpr int kZyDialogFrameHeight = 34;
constexpr int kZyDialogButtonTop = 96;
constexpr int kZyDialogButtonWidth = 75;
constexpr int kZyDialogButtonHeight = 25;
constexpr int kZyDialogIconLeft = 12;
constexpr int kZyDialogIconTop = 10;

// One of the three buttons as the window shows it.
struct TZyDialogButton {
    bool Visible = false;
    std::string Caption;
    int Answer = kZyAnswerNone;
    int Left = 0;
};

// What the window shows for a dialog object.
struct TZyDialogLayout {
    std::array<TZyDialogButton, 3> Buttons;   // Button1 .. Button3
    int CancelButton = 1;                     // 1..3: the button that Esc presses
    int FocusButton = 1;                      // 1..3: the button that has the focus at first
    int Icon = kZyIconInformation;            // the one picture shown; -1 none
    bool CheckBoxVisible = true;              // check box and bevel
    int WindowHeight = kZyDialogHeightWithCheckBox;
    int ClientHeight = kZyDialogHeightWithCheckBox - kZyDialogFrameHeight;
};

class TZyRegDlg : public TZyReg {
public:
    // The integer value (default 0) of key and name; then InitTexts.
    TZyRegDlg(const std::string& key, const std::string& name, RegRoot root = HKEY_CURRENT_USER);

    // Sets every field below to its default.
    void InitTexts();

    // The remembered answer when there is one (stored value above 0) and remembering is allowed;
    // otherwise the dialog is shown, with the check box only when remembering is allowed, and
    // its answer returned.
    int Execute(bool allowRemember);
    // An information dialog with an Ok button: caption and prompt are set, Buttons and Icon
    // become 0, then Execute.
    int ExecuteMsg(const std::string& caption, const std::string& prompt, bool allowRemember);

    // The window's contents for the current fields.
    TZyDialogLayout Layout() const;
    // The answer of button 1..3 in the current set; -1 for a button the set does not show.
    int AnswerOfButton(int button) const;
    // The rules for keeping an answer: the box was ticked, the box is shown, the answer is not
    // NeverRememberAnswer and, unless OnlyRememberAnswer is -2, it is OnlyRememberAnswer.
    bool ShouldRemember(int answer, bool checkBoxTicked) const;
    // A button was chosen: its answer, written to the registry at once when it is to be
    // remembered. Presenters call this for the button the user pressed (Esc: the cancel button).
    int AnswerChosen(int button, bool checkBoxTicked);

    int Buttons = kZyButtonsOk;
    int Icon = kZyIconInformation;
    std::string TextOk;
    std::string TextCancel;
    std::string TextYes;
    std::string TextNo;
    std::string DialogCaption;
    std::string Prompt;
    std::string CheckBoxText;
    int DefaultButton = 1;
    bool ShowCheckBox = true;
    int OnlyRememberAnswer = kZyRememberAny;
    int NeverRememberAnswer = kZyRememberAny;
};

// Shows the dialog modally and returns the answer. An implementation calls
// dialog.AnswerChosen(button, ticked) for the button that closed the window and returns its
// result.
class IZyDialogPresenter {
public:
    virtual ~IZyDialogPresenter() = default;
    virtual int ShowDialog(TZyRegDlg& dialog) = 0;
};

// Installs the presenter of the process (not owned); nullptr restores the unattended default.
void SetZyDialogPresenter(IZyDialogPresenter* presenter);
IZyDialogPresenter& GetZyDialogPresenter();

// The answer of a run without a user: logged, the cancel button's answer (what Esc gives), the
// box not ticked.
class TUnattendedZyDialogPresenter : public IZyDialogPresenter {
public:
    int ShowDialog(TZyRegDlg& dialog) override;
};

// A choice made in the dialog: the button pressed and whether the box was ticked.
struct TZyDialogChoice {
    int Button = 1;
    bool CheckBoxTicked = false;
};

// A dialog as it was presented.
struct TZyDialogShown {
    std::string Caption;
    std::string Prompt;
    std::string CheckBoxText;
    int Buttons = 0;
    int Icon = 0;
    int DefaultButton = 1;
    bool ShowCheckBox = true;
    TZyDialogLayout Layout;
};

// Records every dialog and answers with queued choices (then the cancel button, not ticked).
class TRecordingZyDialogPresenter : public IZyDialogPresenter {
public:
    int ShowDialog(TZyRegDlg& dialog) override;

    std::vector<TZyDialogShown> Shown;
    std::deque<TZyDialogChoice> Choices;   // first in first out
};

// Installs a presenter for the lifetime of the object and restores the previous one.
class TScopedZyDialogPresenter {
public:
    explicit TScopedZyDialogPresenter(IZyDialogPresenter* presenter);
    ~TScopedZyDialogPresenter();
    TScopedZyDialogPresenter(const TScopedZyDialogPresenter&) = delete;
    TScopedZyDialogPresenter& operator=(const TScopedZyDialogPresenter&) = delete;

private:
    IZyDialogPresenter* previous_ = nullptr;
};

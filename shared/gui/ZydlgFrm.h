#pragma once
// TFormZyDialog: the window of the remembered-answer dialog (TZyRegDlg, ZyregDlg.h): a picture,
// the word-wrapped question, up to three buttons and the check box "remember the answer". It is
// created for one question, filled by ShowFor, shown modally and released; the answer is its
// modal result.
//
// TQtZyDialogPresenter shows it for TZyRegDlg::Execute (install it with SetZyDialogPresenter).
// Without a QApplication, or off the GUI thread, it answers as an unattended run does.

#include <QDialog>
#include <QPointer>

#include "shared/core/ZyregDlg.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QShowEvent;

class TFormZyDialog : public QDialog {
    Q_OBJECT

public:
    explicit TFormZyDialog(QWidget* parent = nullptr);

    // Fills the window from the dialog object (not owned; it must outlive the window).
    void ShowFor(TZyRegDlg* dialog);
    // -1 until a button was chosen.
    int Answer() const { return answer_; }

    // Controls, named as in the form (objectName).
    QLabel* ImageInfo = nullptr;
    QLabel* ImageQuestion = nullptr;
    QLabel* ImageWarn = nullptr;
    QLabel* ImageError = nullptr;
    QLabel* LabelPrompt = nullptr;
    QFrame* BevelPart = nullptr;
    QCheckBox* CheckBoxAskNeverAgain = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;

    void Button1Click() { AnswerChosen(1); }
    void Button2Click() { AnswerChosen(2); }
    void Button3Click() { AnswerChosen(3); }

    // Esc and closing the window press the cancel button of the set.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void AnswerChosen(int button);
    QPushButton* ButtonAt(int button) const;

    TZyRegDlg* dialog_ = nullptr;
    int answer_ = kZyAnswerNone;
    int cancelButton_ = 1;
    int focusButton_ = 1;
};

class TQtZyDialogPresenter : public IZyDialogPresenter {
public:
    explicit TQtZyDialogPresenter(QWidget* owner = nullptr) : owner_(owner) {}

    // The window the dialog is centred on; without one, the application's active window.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    int ShowDialog(TZyRegDlg& dialog) override;

private:
    QPointer<QWidget> owner_;
};

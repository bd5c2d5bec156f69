/*
 * Builds the question window with all its controls in the constructor, then lets ShowFor apply the
 * texts and layout of one TZyRegDlg. A button click or reject() ends in AnswerChosen, which hands
 * the button number and the tick to the dialog object, keeps the answer it returns and closes with
 * it as the result. TQtZyDialogPresenter runs the sequence on the GUI thread: construct, ShowFor,
 * exec, Answer. ShowFor comes before exec because the show event uses the focus button it stores.
 */
#include "shared/gui/ZydlgFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThread>

namespace {

constexpr int kPictureSize = 39;

// The pictures share one place and start hidden; ShowFor reveals at most one of them.
QLabel* MakePicture(QWidget* parent, const char* name, QStyle::StandardPixmap kind) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(QLatin1String(name));
    picture->setGeometry(kZyDialogIconLeft, kZyDialogIconTop, kPictureSize, kPictureSize);
    picture->setAttribute(Qt::WA_TranslucentBackground);
    picture->setPixmap(parent->style()->standardIcon(kind).pixmap(kPictureSize, kPictureSize));
    picture->hide();
    return picture;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int left) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, kZyDialogButtonTop, kZyDialogButtonWidth, kZyDialogButtonHeight);
    return button;
}

}  // namespace

TFormZyDialog::TFormZyDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormZyDialog"));
    setModal(true);
    // Provisional size with room for the check box; ShowFor replaces it with the height of the
    // actual layout.
    setFixedSize(kZyDialogClientWidth, kZyDialogHeightWithCheckBox - kZyDialogFrameHeight);

    ImageInfo = MakePicture(this, "ImageInfo", QStyle::SP_MessageBoxInformation);
    ImageQuestion = MakePicture(this, "ImageQuestion", QStyle::SP_MessageBoxQuestion);
    ImageWarn = MakePicture(this, "ImageWarn", QStyle::SP_MessageBoxWarning);
    ImageError = MakePicture(this, "ImageError", QStyle::SP_MessageBoxCritical);

    LabelPrompt = new QLabel(this);
    LabelPrompt->setObjectName(QStringLiteral("LabelPrompt"));
    LabelPrompt->setGeometry(62, 15, 238, 74);
    LabelPrompt->setWordWrap(true);
    // Plain text keeps a prompt containing characters such as '<' from being read as rich text.
    LabelPrompt->setTextFormat(Qt::PlainText);
    LabelPrompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    BevelPart = new QFrame(this);
    BevelPart->setObjectName(QStringLiteral("BevelPart"));
    BevelPart->setGeometry(2, 125, 305, 2);
    BevelPart->setFrameShape(QFrame::HLine);
    BevelPart->setFrameShadow(QFrame::Sunken);

    CheckBoxAskNeverAgain = new QCheckBox(this);
    CheckBoxAskNeverAgain->setObjectName(QStringLiteral("CheckBoxAskNeverAgain"));
    CheckBoxAskNeverAgain->setGeometry(6, 130, 299, 17);

    Button1 = MakeButton(this, "Button1", 62);
    Button2 = MakeButton(this, "Button2", 146);
    Button3 = MakeButton(this, "Button3", 230);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    FormCreate();
}

void TFormZyDialog::FormCreate() { answer_ = kZyAnswerNone; }

void TFormZyDialog::ShowFor(TZyRegDlg* dialog) {
    dialog_ = dialog;
    // With no dialog object the window stays as built, and a click then answers kZyAnswerNone.
    if (!dialog_) return;
    const TZyDialogLayout layout = dialog_->Layout();

    LabelPrompt->setText(QString::fromStdString(dialog_->Prompt));
    setWindowTitle(QString::fromStdString(dialog_->DialogCaption));
    CheckBoxAskNeverAgain->setText(QString::fromStdString(dialog_->CheckBoxText));

    // The order must match layout.Icon: 0 information, 1 question, 2 warning, 3 error. A negative
    // icon shows no picture.
    QLabel* const pictures[4] = {ImageInfo, ImageQuestion, ImageWarn, ImageError};
    for (QLabel* picture : pictures) picture->hide();
    if (layout.Icon >= 0) {
        pictures[layout.Icon]->move(kZyDialogIconLeft, kZyDialogIconTop);
        pictures[layout.Icon]->show();
    }

    // Buttons are numbered from 1 but stored from 0, so button 2 reads Buttons[1].
    for (int i = 1; i <= 3; ++i) {
        const TZyDialogButton& b = layout.Buttons[i - 1];
        QPushButton* button = ButtonAt(i);
        button->setVisible(b.Visible);
        if (!b.Visible) continue;
        button->setText(QString::fromStdString(b.Caption));
        button->move(b.Left, kZyDialogButtonTop);
    }
    // Enter takes Button1 unless another button has the focus (then that one, as usual).
    Button1->setDefault(true);
    cancelButton_ = layout.CancelButton;
    focusButton_ = layout.FocusButton;

    CheckBoxAskNeverAgain->setVisible(layout.CheckBoxVisible);
    BevelPart->setVisible(layout.CheckBoxVisible);
    setFixedSize(kZyDialogClientWidth, layout.ClientHeight);
}

void TFormZyDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// ShowFor only stores the number; the focus is set here, once the window is being shown.
void TFormZyDialog::FormShow() { ButtonAt(focusButton_)->setFocus(Qt::OtherFocusReason); }

// Replaces QDialog's plain rejection, so Esc gives a real answer: with cancelButton_ at 2 it acts
// just like a click on Button2.
void TFormZyDialog::reject() { AnswerChosen(cancelButton_); }

// The dialog object, not the window, turns the button number and the tick into the answer, which
// is also the code passed to done().
void TFormZyDialog::AnswerChosen(int button) {
    const bool ticked = CheckBoxAskNeverAgain->isChecked();
    answer_ = dialog_ ? dialog_->AnswerChosen(button, ticked) : kZyAnswerNone;
    done(answer_);
}

// Numbers other than 2 and 3 fall back to Button1, so callers can use the result without a null
// test.
QPushButton* TFormZyDialog::ButtonAt(int button) const {
    switch (button) {
        case 2: return Button2;
        case 3: return Button3;
        default: return Button1;
    }
}

int TQtZyDialogPresenter::ShowDialog(TZyRegDlg& dialog) {
    // Widgets exist only with a QApplication and only on its thread.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        TUnattendedZyDialogPresenter unattended;
        return unattended.ShowDialog(dialog);
    }
    // owner_ becomes null when its window is destroyed; the active window stands in, and it may be
    // null too.
    QWidget* owner = owner_ ? owner_.data() : QApplication::activeWindow();
    TFormZyDialog form(owner);
    form.ShowFor(&dialog);
    form.exec();
    return form.Answer();
}

#include "shared/gui/ZymsgQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QString>
#include <vector>

namespace {

QMessageBox::Icon IconOf(unsigned flags) {
    switch (flags & MsgBox::IconMask) {
        case MsgBox::IconError: return QMessageBox::Critical;
        case MsgBox::IconQuestion: return QMessageBox::Question;
        case MsgBox::IconWarning: return QMessageBox::Warning;
        case MsgBox::IconInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// Our visible stay-on-top windows become normal windows for the lifetime of the object.
class TStayOnTopLowering {
public:
    explicit TStayOnTopLowering(bool active) {
        if (!active) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
                lowered_.emplace_back(w);
                SetStayOnTop(w, false);
            }
        }
    }
    ~TStayOnTopLowering() {
        for (const QPointer<QWidget>& w : lowered_)
            if (w) SetStayOnTop(w, true);
    }
    TStayOnTopLowering(const TStayOnTopLowering&) = delete;
    TStayOnTopLowering& operator=(const TStayOnTopLowering&) = delete;

private:
    static void SetStayOnTop(QWidget* w, bool on) {
        // Changing the window flags hides a window; show it again where it was.
        w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
        w->show();
    }
    std::vector<QPointer<QWidget>> lowered_;
};

// Many styles draw No and Cancel with the same cross; where buttons carry icons, No (the answer
// that goes on without keeping something) gets the discard picture, Cancel (nothing happens)
// its own.
void TellNoFromCancel(QMessageBox& box) {
    QStyle* style = box.style();
    if (!style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, &box)) return;
    if (QAbstractButton* no = box.button(QMessageBox::No)) no->setIcon(style->standardIcon(QStyle::SP_DialogDiscardButton, nullptr, &box));
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
        cancel->setIcon(style->standardIcon(QStyle::SP_DialogCancelButton, nullptr, &box));
}

}  // namespace

int TQtMessageBoxPresenter::Show(const TMessageBoxRequest& request) {
    const unsigned kind = request.Flags & MsgBox::ButtonsMask;
    const bool question = kind == MsgBox::YesNo || kind == MsgBox::YesNoCancel;
    QWidget* owner = owner_ ? owner_.data() : QApplication::activeWindow();

    TStayOnTopLowering lowering(request.LowerStayOnTop);

    const QMessageBox::StandardButtons buttons = kind == MsgBox::YesNoCancel ? (QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                                 : question                  ? (QMessageBox::Yes | QMessageBox::No)
                                                                             : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(IconOf(request.Flags), QString::fromStdString(request.Caption),
                    QString::fromStdString(request.Text), buttons, owner);
    box.setObjectName(QStringLiteral("ZymsgBox"));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (question) {
        box.setDefaultButton(QMessageBox::Yes);
        // Escape answers what changes nothing: Cancel where there is one, else No.
        box.setEscapeButton(kind == MsgBox::YesNoCancel ? QMessageBox::Cancel : QMessageBox::No);
        const QMessageBox::StandardButton order[] = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        for (std::size_t i = 0; i < request.ButtonTexts.size() && i < 3; ++i) {
            if (QAbstractButton* button = box.button(order[i]))
                button->setText(QString::fromStdString(request.ButtonTexts[i]));
        }
        if (kind == MsgBox::YesNoCancel) TellNoFromCancel(box);
    }
    if (!request.Details.empty()) box.setDetailedText(QString::fromStdString(request.Details));
    if (request.Flags & MsgBox::TopMost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (request.Flags & MsgBox::SetForeground) {
        box.show();
        box.raise();
        box.activateWindow();
    }
    const int result = box.exec();
    if (!question) return MsgBox::IdOk;
    if (result == QMessageBox::Yes) return MsgBox::IdYes;
    if (result == QMessageBox::No) return MsgBox::IdNo;
    // Closing the box by its frame is Cancel where there is one.
    return kind == MsgBox::YesNoCancel ? MsgBox::IdCancel : MsgBox::IdNo;
}

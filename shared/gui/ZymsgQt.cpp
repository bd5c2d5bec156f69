#include "ZymsgQt.h"

#include <QApplication>
#include <QMessageBox>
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

}  // namespace

int TQtMessageBoxPresenter::Show(const TMessageBoxRequest& request) {
    const bool question = (request.Flags & MsgBox::ButtonsMask) == MsgBox::YesNo;
    QWidget* owner = owner_ ? owner_.data() : QApplication::activeWindow();

    TStayOnTopLowering lowering(request.LowerStayOnTop);

    QMessageBox box(IconOf(request.Flags), QString::fromStdString(request.Caption),
                    QString::fromStdString(request.Text), question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    owner);
    box.setObjectName(QStringLiteral("ZymsgBox"));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (question) {
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    }
    if (request.Flags & MsgBox::TopMost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (request.Flags & MsgBox::SetForeground) {
        box.show();
        box.raise();
        box.activateWindow();
    }
    const int result = box.exec();
    if (!question) return MsgBox::IdOk;
    return result == QMessageBox::Yes ? MsgBox::IdYes : MsgBox::IdNo;
}

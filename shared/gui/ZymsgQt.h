#pragma once
// The Qt presenter of the message boxes (Zymsg.h): a modal QMessageBox owned by the program's
// main window, with the icon and buttons of the box's flag word. Top-most boxes stay on top and
// come to the foreground; a box that asks for it lowers our own stay-on-top windows (the
// progress windows) while it is shown, so it can never end up behind them, and restores them
// afterwards.
//
// Each program creates one in its main window and installs it with SetMessageBoxPresenter.

#include <QPointer>
#include <QWidget>

#include "shared/core/Zymsg.h"

class TQtMessageBoxPresenter : public IMessageBoxPresenter {
public:
    explicit TQtMessageBoxPresenter(QWidget* owner = nullptr) : owner_(owner) {}

    // The window that owns the boxes; without one, the application's active window.
    void SetOwner(QWidget* owner) { owner_ = owner; }
    QWidget* Owner() const { return owner_; }

    int Show(const TMessageBoxRequest& request) override;

private:
    QPointer<QWidget> owner_;
};

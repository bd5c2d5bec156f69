#pragma once
// TZyDateTimePicker: the picker whose display the user can empty with the Delete key and bring
// back with any other key or a click. Emptying changes only the display; the value stays.
//
// KeyUp and MouseUp are the control's own key-up and mouse-up events (OnKeyUp, OnMouseUp); they
// come before the display rule is applied.

#include "shared/gui/ProfDateTimePicker.h"

class QKeyEvent;
class QMouseEvent;

class TZyDateTimePicker : public TProfDateTimePicker {
    Q_OBJECT

public:
    explicit TZyDateTimePicker(QWidget* parent = nullptr);

signals:
    void KeyUp(int key, Qt::KeyboardModifiers shift);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

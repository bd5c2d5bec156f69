/*
 * Switches the display on key and mouse releases: the base class handles the event first, then the
 * signal goes out, and SetShowText has the last word.
 */
#include "shared/gui/ZyDateTimePicker.h"

#include <QKeyEvent>
#include <QMouseEvent>

TZyDateTimePicker::TZyDateTimePicker(QWidget* parent) : TProfDateTimePicker(parent) {}

void TZyDateTimePicker::keyPressEvent(QKeyEvent* event) {
    // Delete only empties the display (on release); it never edits the field under it.
    if (event->key() == Qt::Key_Delete) {
        RememberKeyDown(event->key());
        event->accept();
        return;
    }
    TProfDateTimePicker::keyPressEvent(event);
}

void TZyDateTimePicker::keyReleaseEvent(QKeyEvent* event) {
    TProfDateTimePicker::keyReleaseEvent(event);
    // A held key sends repeated releases; only the final one emits KeyUp and switches the display.
    if (event->isAutoRepeat()) return;
    emit KeyUp(event->key(), event->modifiers());
    SetShowText(event->key() != Qt::Key_Delete);
}

void TZyDateTimePicker::mouseReleaseEvent(QMouseEvent* event) {
    TProfDateTimePicker::mouseReleaseEvent(event);
    emit MouseUp(event->button(), event->modifiers(), event->position().toPoint());
    SetShowText(true);
}

#pragma once
// Small controls of the generator's windows that Qt does not have as such: a label that can be
// clicked (link labels and the clickable info pictures) and a flat button drawn as a link (the
// transparent link buttons of the help topics).

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

class TClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit TClickableLabel(QWidget* parent = nullptr) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
        QLabel::mouseReleaseEvent(event);
    }
};

// A flat, blue, underlined button with a hand cursor.
inline void MakeLinkButton(QPushButton* button) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        "QPushButton { color: #1a4f9c; text-decoration: underline; border: none; text-align: left; padding: 2px; }"
        "QPushButton:disabled { color: gray; }");
}

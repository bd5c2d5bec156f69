/*
 * Builds a small frameless window with a busy bar and a waiting text, and lets the caller start
 * and stop the bar. Whether it runs is kept solely in the bar's range, which SetAnimationActive
 * writes and AnimationActive reads back.
 */
#include "reader/progressSaveGifFrm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace {
constexpr int kWidth = 212;
constexpr int kHeight = 47;
}  // namespace

TFormProgressSaveGif::TFormProgressSaveGif(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
    setObjectName(QStringLiteral("FormProgressSaveGif"));
    setFixedSize(kWidth, kHeight);
    // White is the form's transparent colour: the window shows as the animation and the text.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    JvGIFAnimator = new QProgressBar(this);
    JvGIFAnimator->setObjectName(QStringLiteral("JvGIFAnimator"));
    JvGIFAnimator->setTextVisible(false);
    JvGIFAnimator->setFixedSize(32, 16);
    // Starts out stopped: with a maximum of 1, AnimationActive() returns false.
    JvGIFAnimator->setRange(0, 1);
    LabelSave = new QLabel(QStringLiteral("Saving file. Please wait..."), this);
    LabelSave->setObjectName(QStringLiteral("LabelSave"));
    LabelSave->setProperty("Tag", 1987);
    layout->addWidget(JvGIFAnimator);
    layout->addWidget(LabelSave, 1);

    // primaryScreen() is null when there is no screen; the window then keeps its default position.
    // On a 1920 x 1080 screen at 0,0 the centre is 959,539 and the window goes to 853,516.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

void TFormProgressSaveGif::SetAnimationActive(bool active) {
    // A range of 0..0 makes the bar run endlessly.
    JvGIFAnimator->setRange(0, active ? 0 : 1);
}

bool TFormProgressSaveGif::AnimationActive() const { return JvGIFAnimator->maximum() == 0; }

/*
 * Draws a looping animation, either a ring of fading dots or a block running through a bar. A
 * timer advances frame_ and asks for a repaint, and paintEvent derives the whole picture from
 * frame_ and the widget's size. Stopping keeps frame_, so a later start goes on from there unless
 * it is rewound.
 */
#include "generator/ProgressAnimation.h"

#include <QPainter>
#include <QtMath>

namespace {
constexpr int kFrameMs = 60;
constexpr int kRingDots = 12;
constexpr int kBarFrames = 40;
}  // namespace

TProgressAnimation::TProgressAnimation(TStyle style, QWidget* parent) : QWidget(parent), style_(style) {
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The wrap sets the loop time: 12 frames of 60 ms make 720 ms for the ring, 40 make 2.4 s
        // for the bar.
        frame_ = (frame_ + 1) % (style_ == TStyle::Ring ? kRingDots : kBarFrames);
        update();
    });
}

void TProgressAnimation::Play() { timer_.start(); }

void TProgressAnimation::Stop() { timer_.stop(); }

void TProgressAnimation::Rewind() {
    frame_ = 0;
    update();
}

void TProgressAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent(43, 87, 154);
    if (style_ == TStyle::Ring) {
        const QPointF centre = QRectF(rect()).center();
        const qreal radius = qMin(width(), height()) * 0.28;
        const qreal dot = qMax<qreal>(3.0, radius * 0.18);
        for (int i = 0; i < kRingDots; ++i) {
            // The dot at the current frame is the brightest, the ones behind it fade out.
            const int age = (frame_ - i + kRingDots) % kRingDots;
            QColor c = accent;
            // Age 0 is opaque; the oldest dot, age 11, keeps about 0.22.
            c.setAlphaF(1.0 - age / static_cast<double>(kRingDots) * 0.85);
            // The quarter turn back puts dot 0 at the top.
            const qreal angle = 2 * M_PI * i / kRingDots - M_PI / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(centre + QPointF(qCos(angle) * radius, qSin(angle) * radius), dot, dot);
        }
    } else {
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QColor(180, 180, 180));
        p.setBrush(QColor(240, 240, 240));
        p.drawRoundedRect(track, 3, 3);
        const qreal blockWidth = track.width() / 4;
        const qreal travel = track.width() + blockWidth;
        // Frame 0 starts just left of the track. With a track 200 wide, frame 20 gives left - 50 +
        // 125, the middle.
        const qreal x = track.left() - blockWidth + travel * frame_ / kBarFrames;
        p.setClipRect(track);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(x, track.top() + 2, blockWidth, track.height() - 4), 2, 2);
    }
}

#pragma once
// TProgressAnimation: the animation of the busy windows, drawn by us (a ring of dots for the
// progress window, a running bar for the publish window). Play starts it, Stop holds it,
// Rewind returns it to its first frame; a stopped animation costs nothing.

#include <QTimer>
#include <QWidget>

class TProgressAnimation : public QWidget {
    Q_OBJECT

public:
    enum class TStyle { Ring, Bar };
    explicit TProgressAnimation(TStyle style, QWidget* parent = nullptr);

    void Play();
    void Stop();
    void Rewind();
    bool IsPlaying() const { return timer_.isActive(); }
    int Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TStyle style_;
    QTimer timer_;
    int frame_ = 0;
};

#pragma once
// The two busy windows that stand over the disabled main window while a worker runs:
// TFormProgress while a project is opened or saved, TFormProgressGif while a publication is
// made. Both are borderless, stay on top of the main window and only show an animation; they
// are created once at start-up and only shown and hidden afterwards.

#include <QWidget>

#include "ProgressAnimation.h"

class TFormProgress : public QWidget {
    Q_OBJECT

public:
    explicit TFormProgress(QWidget* owner = nullptr);

    // The animation, loaded once and stopped; it plays only while the window is up.
    TProgressAnimation* FlashPlayerControlProgress = nullptr;

    // Centred on the owner the first time it is shown (the placement rule); later showings keep
    // the top and only take the left edge the caller gives.
    void PlaceOnFirstShow(const QWidget* owner);

private:
    void FormCreate();
    bool placed_ = false;
};

class TFormProgressGif : public QWidget {
    Q_OBJECT

public:
    explicit TFormProgressGif(QWidget* owner = nullptr);

    TProgressAnimation* JvGIFAnimator = nullptr;

    void PlaceOnFirstShow(const QWidget* owner);

private:
    bool placed_ = false;
};

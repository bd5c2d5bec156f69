#pragma once
// The two busy windows that stand over the disabled main window while a worker runs:
// TFormProgress while a project is opened or saved, TFormProgressGif while a publication is
// made. Both are borderless, stay on top of the main window and show an animation; they are
// created once at start-up and only shown and hidden afterwards. While a save, prepare or
// publish runs they also show its step, "n of m" files and a Cancel button (TWorkProgressPanel).

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "generator/ProgressAnimation.h"

class TWorkProgress;

// The step, the count and the Cancel button of a piece of work, read from its TWorkProgress
// every 100 ms while one is attached: "n of m files", and the bytes of a long file or of a step
// without files ("120 of 300 MB"). Cancel sets the work's cancel flag; the work stops at its next
// block.
class TWorkProgressPanel : public QWidget {
    Q_OBJECT

public:
    explicit TWorkProgressPanel(QWidget* parent);

    // The work to show; nullptr hides the panel.
    void Attach(TWorkProgress* progress);
    TWorkProgress* Attached() const { return progress_; }
    // Shows the work's state now (the timer does it every 100 ms).
    void Refresh();

    static constexpr int kHeight = 64;

    QLabel* LabelWorkStep = nullptr;
    QLabel* LabelWorkCount = nullptr;
    QPushButton* ButtonWorkCancel = nullptr;

private:
    TWorkProgress* progress_ = nullptr;
    QTimer* timer_ = nullptr;
};

class TFormProgress : public QWidget {
    Q_OBJECT

public:
    explicit TFormProgress(QWidget* owner = nullptr);

    // The animation, loaded once and stopped; it plays only while the window is up.
    TProgressAnimation* FlashPlayerControlProgress = nullptr;

    // The work whose step, count and Cancel button show below the animation; nullptr: the
    // animation alone.
    void ShowWork(TWorkProgress* progress);
    TWorkProgressPanel* WorkProgressPanel = nullptr;

private:
    void FormCreate();
};

class TFormProgressGif : public QWidget {
    Q_OBJECT

public:
    explicit TFormProgressGif(QWidget* owner = nullptr);

    TProgressAnimation* JvGIFAnimator = nullptr;

    // As TFormProgress::ShowWork.
    void ShowWork(TWorkProgress* progress);
    TWorkProgressPanel* WorkProgressPanel = nullptr;
};

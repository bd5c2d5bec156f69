#pragma once
// TFormProgressSaveGif: the small window shown while the save thread writes the edited document
// back -- borderless, always on top, 212 x 47, centred on the screen, with a running animation
// and the label "Saving file. Please wait..." (text 1987).

#include <QWidget>

class QLabel;
class QProgressBar;

class TFormProgressSaveGif : public QWidget {
    Q_OBJECT
public:
    explicit TFormProgressSaveGif(QWidget* owner = nullptr);

    // Shows the animation running (true) or stopped.
    void SetAnimationActive(bool active);
    bool AnimationActive() const;

    // Controls, named as in the form (objectName).
    QProgressBar* JvGIFAnimator = nullptr;  // an endless busy indicator stands in for the GIF
    QLabel* LabelSave = nullptr;
};

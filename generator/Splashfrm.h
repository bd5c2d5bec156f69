#pragma once
// TfrmSplash: the start-up window with the product picture, the version, the copyright notice
// and a sequence of step texts. ShowSplashWindow returns after the first tick of its timer (the
// main window's creation waits for it); the following steps come at random intervals until the
// main window closes the splash.
//
// The delays are injectable (TSplashTiming), so tests do not wait seconds.

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "generator/YarvSplashTiming.h"

// The step table: step text, lower and upper bound of the interval before the next step in
// seconds. Step 9 and later: empty text, 5 to 10 seconds.
std::string SplashStepText(int step);
int SplashStepMinSeconds(int step);
int SplashStepMaxSeconds(int step);


// The default rule for the interval after a step with a given random draw.
int SplashNextIntervalMs(int step, int randomDraw);

class TfrmSplash : public QWidget {
    Q_OBJECT

public:
    explicit TfrmSplash(QWidget* owner = nullptr, TSplashTiming timing = {});

    // Shows the splash and waits, in an event loop of its own, until the timer's first tick.
    void ShowSplashWindow(const std::string& versionText);
    // Stops the timer and closes the splash.
    void CloseSplash();

    int StepCounter() const { return stepCounter_; }
    bool Ticked() const { return ticked_; }

    QWidget* PanelPicture = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelCopyright = nullptr;
    QLabel* LabelProgress = nullptr;
    QTimer* TimerX = nullptr;

private:
    void FormCreate();
    void TimerXTimer();

    TSplashTiming timing_;
    int stepCounter_ = 0;
    bool ticked_ = false;
};

// The product's copyright notice: a fixed prefix followed by text 117.
std::string ProductCopyrightNotice();

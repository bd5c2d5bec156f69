#pragma once
// The first font and the first picture of a Qt program are costly: the first makes Qt read the
// system's font configuration and list its fonts (some 12 ms), the first picture read without a
// format makes Qt load every image-format plugin with the libraries behind them (some 30 ms; the
// style's first icon is such a picture). Both are thread-safe, so a program starts them on a
// thread of their own as soon as its application object exists, and builds its window meanwhile;
// the window's thread then finds them done, or waits for the rest of them.

#include <thread>

class TGuiWarmUp {
public:
    // Starts at once; needs the application object (QGuiApplication or QApplication).
    TGuiWarmUp();
    // Waits for the end (before the application object goes).
    ~TGuiWarmUp();
    TGuiWarmUp(const TGuiWarmUp&) = delete;
    TGuiWarmUp& operator=(const TGuiWarmUp&) = delete;

    // The work itself, on the calling thread.
    static void Run();

private:
    std::thread thread_;
};

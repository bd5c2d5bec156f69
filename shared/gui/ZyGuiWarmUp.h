#pragma once
// The first font and the first picture of a Qt program are costly: the first makes Qt read the
// system's font configuration and list its fonts (some 12 ms), the first picture read without a
// format makes Qt load every image-format plugin with the libraries behind them (some 30 ms; the
// style's first icon is such a picture). Both are thread-safe, so a program starts them on a
// thread of their own as soon as its application object exists, and builds its window meanwhile;
// the window's thread then finds them done, or waits for the rest of them.

#include <thread>

// How the first picture is read: as Qt reads a picture of a named format (every image plugin is
// loaded and asked), or strictly by the format's name (only a plugin naming it, else Qt's own
// reader): for a program that brings its own PNG plugin and needs no other.
enum class TPictureWarmUp { EveryPlugin, NamedFormatOnly };

class TGuiWarmUp {
public:
    // Starts at once; needs the application object (QGuiApplication or QApplication).
    explicit TGuiWarmUp(TPictureWarmUp pictures = TPictureWarmUp::EveryPlugin);
    // Waits for the end (before the application object goes).
    ~TGuiWarmUp();
    TGuiWarmUp(const TGuiWarmUp&) = delete;
    TGuiWarmUp& operator=(const TGuiWarmUp&) = delete;

    // The work itself, on the calling thread.
    static void Run(TPictureWarmUp pictures = TPictureWarmUp::EveryPlugin);

private:
    std::thread thread_;
};

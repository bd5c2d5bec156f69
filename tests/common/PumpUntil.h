#pragma once
// Waiting in the tests of windows and views: the event loop runs while a condition is awaited.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace testsupport {

// Processes events until `done` holds (true) or `timeoutMs` has passed (false).
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace testsupport

#pragma once
// The reader's window messages. The viewer window and its save thread talk through posted
// events that keep the numbers of the original window messages, so log lines and peers can be
// matched against them:
//   WM_USER+300  posted by the window to itself after the document is shown: come to the front
//   WM_USER+301  posted by the save thread when it has ended (result and finished are set)
//   WM_USER+302  posted by the save thread: wParam 827525 shows, 326322 hides the progress window

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>

constexpr int kWmUser = 0x0400;
constexpr int kWmBringToFront = kWmUser + 300;   // 0x52C
constexpr int kWmSaveFinished = kWmUser + 301;   // 0x52D
constexpr int kWmSaveProgress = kWmUser + 302;   // 0x52E

// wParam values of kWmSaveProgress.
constexpr std::intptr_t kSaveProgressShow = 827525;
constexpr std::intptr_t kSaveProgressHide = 326322;

// The Qt event type that carries a window message.
inline QEvent::Type ReaderEventType(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }

// One posted window message.
class TReaderMessageEvent : public QEvent {
public:
    TReaderMessageEvent(int message, std::intptr_t wParam)
        : QEvent(ReaderEventType(message)), Message(message), WParam(wParam) {}
    const int Message;
    const std::intptr_t WParam;
};

// How a worker posts a message to its window. Callable from any thread.
using TReaderMessagePost = std::function<void(int message, std::intptr_t wParam)>;

// Posts to the receiver's event queue (thread-safe). The receiver must outlive every post: the
// viewer window waits for its save thread before it goes.
inline TReaderMessagePost PostToObject(QObject* receiver) {
    return [receiver](int message, std::intptr_t wParam) {
        if (receiver != nullptr) QCoreApplication::postEvent(receiver, new TReaderMessageEvent(message, wParam));
    };
}

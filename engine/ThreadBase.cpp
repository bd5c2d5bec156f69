/*
 * Runs a worker's Execute on a thread of its own and hands the outcome back through the atomics
 * Busy and ResultCode. Start launches Run through a replaceable launcher, Run clears Busy even
 * when Execute throws, and WaitFor joins before it returns the code.
 */
#include "engine/ThreadBase.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "shared/core/ZyLog.h"

namespace {

TWorkerThreadLauncher& Launcher() {
    static TWorkerThreadLauncher launcher;
    return launcher;
}

}  // namespace

void SetWorkerThreadLauncher(TWorkerThreadLauncher launcher) { Launcher() = std::move(launcher); }

TWorkerThread::~TWorkerThread() {
    // A destructor must never let std::thread terminate the program.
    JoinOnDestroy();
}

void TWorkerThread::JoinOnDestroy() noexcept {
    if (thread_.joinable()) {
        try {
            thread_.join();
        } catch (...) {
        }
    }
}

bool TWorkerThread::Start() {
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // ends the program.
    if (thread_.joinable()) return false;
    Busy = true;
    try {
        std::function<void()> body = [this] { Run(); };
        thread_ = Launcher() ? Launcher()(std::move(body)) : std::thread(std::move(body));
        // A launcher may return an empty thread without throwing; this sends it down the same
        // failure path.
        if (!thread_.joinable()) throw std::runtime_error("no thread was started");
    } catch (const std::exception& e) {
        Busy = false;
        try {
            OnStartFailed(e);
        } catch (...) {
        }
        // An OnStartFailed override that threw or set no code can leave 0, which would read as
        // success.
        if (ResultCode == 0) ResultCode = kWorkerNotStarted;
        return false;
    }
    return true;
}

void TWorkerThread::OnStartFailed(const std::exception& cause) {
    GetLog().ErrorWithException("worker thread could not be started", cause);
    ResultCode = kWorkerNotStarted;
}

int TWorkerThread::WaitFor(const TWaitEventPump& pump) {
    if (!thread_.joinable()) return ResultCode;
    if (pump) {
        while (Busy) {
            try {
                pump();
            } catch (...) {
                // The window's own errors are not the worker's; keep waiting.
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kWorkerWaitStepMs));
        }
    }
    // Busy drops just before the thread ends; the join covers that rest and lets Start run again.
    thread_.join();
    return ResultCode;
}

int TWorkerThread::RunAndWait(const TWaitEventPump& pump) {
    if (!Start()) return ResultCode;
    return WaitFor(pump);
}

void TWorkerThread::Run() noexcept {
    Busy = true;
    try {
        Execute();
    } catch (const std::exception& e) {
        try {
            GetLog().ErrorWithException("worker thread ended by an error", e);
            OnUnhandledError();
        } catch (...) {
        }
    } catch (...) {
        try {
            GetLog().Error("worker thread ended by an unknown error");
            OnUnhandledError();
        } catch (...) {
        }
    }
    // Comes after OnUnhandledError, so a failure code set there is visible once Busy reads false.
    Busy = false;
}

#pragma once
// TWorkerThread: the common base of the worker threads (thrdOpenProject, thrdSaveProject,
// thrdCopyDeployFiles and the reader's TSavePDFThread).
//
// The protocol the callers rely on: the starter fills the thread's input fields, calls Start()
// (which sets Busy before the thread runs, so a wait that begins at once never misses the work)
// and then waits with WaitFor(). The thread body sets Busy again as it starts and clears it as
// its very last step, also when Execute throws; an exception never leaves the thread. ResultCode
// is written by the thread and read by the starter once Busy has dropped.
//
// WaitFor runs the caller's event pump every 40 ms while Busy is set (a window keeps drawing);
// without a pump it simply blocks. Either way it ends with a join, so nothing of the thread runs
// after WaitFor returns.
//
// A thread object must not go while its body still runs: the owner waits first, and every
// concrete worker class calls JoinOnDestroy() in its own destructor as a safety net (the base
// destructor would be too late: by then the derived part, and Execute with it, is gone).

#include <atomic>
#include <functional>
#include <thread>

// The window's event processing, run by WaitFor between its sleeps.
using TWaitEventPump = std::function<void()>;

// Step of the wait loop with a pump, in milliseconds.
constexpr int kWorkerWaitStepMs = 40;

class TWorkerThread {
public:
    TWorkerThread() = default;
    virtual ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // True while the thread works (set by Start and by the thread, cleared by the thread last).
    std::atomic<bool> Busy{false};
    // The thread's outcome, 0 for success; meaningful once Busy has dropped.
    std::atomic<int> ResultCode{0};

    // Sets Busy and starts the thread body. A second Start while the first run has not been
    // waited for is refused (false); after WaitFor the object may run again.
    bool Start();
    // Waits until Busy drops, running the pump every 40 ms when one is given, then joins.
    // Returns ResultCode. Without a started thread it returns at once.
    int WaitFor(const TWaitEventPump& pump = {});
    // Start() and WaitFor() in one.
    int RunAndWait(const TWaitEventPump& pump = {});

protected:
    // The work. Runs on the worker thread; may throw: the base logs the error and still clears
    // Busy.
    virtual void Execute() = 0;
    // Called when Execute has thrown (after logging); the default leaves ResultCode as it is.
    virtual void OnUnhandledError() {}
    // Waits for the body to end; for the destructors of concrete workers.
    void JoinOnDestroy() noexcept;

private:
    void Run() noexcept;

    std::thread thread_;
};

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
// A thread that cannot be started never reports success: Start() fails, the worker's
// OnStartFailed logs the operation's message with the cause and sets the operation's failure
// code (the base sets kWorkerNotStarted), and WaitFor/RunAndWait return that code.
//
// A thread object must not go while its body still runs: the owner waits first, and every
// concrete worker class calls JoinOnDestroy() in its own destructor as a safety net (the base
// destructor would be too late: by then the derived part, and Execute with it, is gone).

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

// The window's event processing, run by WaitFor between its sleeps.
using TWaitEventPump = std::function<void()>;

// Step of the wait loop with a pump, in milliseconds.
constexpr int kWorkerWaitStepMs = 40;

// The base's code for a thread that could not be started, for workers without a code of their own.
constexpr int kWorkerNotStarted = -1;

// Starts a thread running the body; throws (std::system_error) when the system cannot start one.
using TWorkerThreadLauncher = std::function<std::thread(std::function<void()> body)>;
// Replaces how every worker starts its thread (tests make the start fail); an empty launcher
// restores std::thread. Not for use while workers are being started.
void SetWorkerThreadLauncher(TWorkerThreadLauncher launcher);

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
    // waited for is refused (false); after WaitFor the object may run again. A thread the system
    // cannot start: false, Busy dropped, and OnStartFailed has set the failure code.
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
    // Called when the thread cannot be started: logs the operation's message with the cause and
    // sets ResultCode to the operation's failure code (never 0). The default logs a general line
    // and sets kWorkerNotStarted.
    virtual void OnStartFailed(const std::exception& cause);
    // Waits for the body to end; for the destructors of concrete workers.
    void JoinOnDestroy() noexcept;

private:
    void Run() noexcept;

    std::thread thread_;
};

/*
 * Records requests to start programs or open targets and answers them with fake processes that
 * need no operating system process. Start and Open note the call first and then let MakeProcess
 * build the result from the current settings, all under one mutex. The fake processes take no
 * lock; they share only an atomic wait counter with the shell.
 */
#include "platform/ZyProcessRecorder.h"

class TRecordingShell::TFakeProcess : public IProcess {
public:
    TFakeProcess(std::shared_ptr<std::atomic<int>> timedWaits, int pid, int exitCode, int runningWaits)
        : timedWaits_(std::move(timedWaits)), pid_(pid), exitCode_(exitCode), runningWaits_(runningWaits) {}

    int Pid() const override { return pid_; }

    bool WaitFor(int timeoutMs) override {
        if (ended_) return true;
        if (timeoutMs >= 0) {
            // Counts the wait that finds the process ended too, but none after it. With
            // runningWaits_ at 2, two timed waits give false, the third gives true, and the
            // counter has grown by 3.
            ++*timedWaits_;
            if (runningWaits_ > 0) {
                --runningWaits_;
                return false;
            }
        }
        ended_ = true;
        return true;
    }

    int ExitCode() const override { return ended_ ? exitCode_ : -1; }

private:
    std::shared_ptr<std::atomic<int>> timedWaits_;
    int pid_ = 0;
    int exitCode_ = 0;
    int runningWaits_ = 0;
    bool ended_ = false;
};

TProcessPtr TRecordingShell::MakeProcess() {
    // Called with the mutex held.
    if (!startSucceeds_) return nullptr;
    // Exit code and running waits are copied into the process, so changing them later leaves
    // existing processes as they are.
    return std::make_unique<TFakeProcess>(timedWaits_, nextPid_++, exitCode_, runningWaits_);
}

TProcessPtr TRecordingShell::Start(const TProcessStart& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    TShellCall call;
    call.Kind = TShellCall::TKind::Start;
    call.Request = request;
    calls_.push_back(std::move(call));
    return MakeProcess();
}

TProcessPtr TRecordingShell::Open(const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    TShellCall call;
    call.Kind = TShellCall::TKind::Open;
    call.Target = target;
    calls_.push_back(std::move(call));
    return MakeProcess();
}

std::vector<TShellCall> TRecordingShell::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller's list does not change with later calls.
    return calls_;
}

void TRecordingShell::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

void TRecordingShell::SetStartSucceeds(bool value) {
    std::lock_guard<std::mutex> lock(mutex_);
    startSucceeds_ = value;
}

void TRecordingShell::SetExitCode(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    exitCode_ = value;
}

void TRecordingShell::SetRunningWaits(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    runningWaits_ = value;
}

// No mutex is needed: the counter is atomic and the pointer to it is not reassigned after
// construction.
int TRecordingShell::TimedWaits() const { return *timedWaits_; }

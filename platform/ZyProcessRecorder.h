#pragma once
// TRecordingShell: the test double of IShell. It starts nothing; it notes every request and
// hands back stand-in processes whose end and exit code the test chooses.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ZyProcess.h"

struct TShellCall {
    enum class TKind { Start, Open };
    TKind Kind = TKind::Start;
    // Start: the request as given. Open: Program is empty and Target holds the target.
    TProcessStart Request;
    std::string Target;
};

class TRecordingShell : public IShell {
public:
    TProcessPtr Start(const TProcessStart& request) override;
    TProcessPtr Open(const std::string& target) override;

    // Every call so far, in order.
    std::vector<TShellCall> Calls() const;
    void ClearCalls();

    // How later calls behave.
    void SetStartSucceeds(bool value);
    void SetExitCode(int value);
    // A stand-in process stays running for this many waits with a time limit (a wait without
    // limit ends it at once).
    void SetRunningWaits(int value);
    // How many waits with a time limit the stand-in processes have seen in all.
    int TimedWaits() const;

private:
    class TFakeProcess;
    TProcessPtr MakeProcess();

    mutable std::mutex mutex_;
    std::vector<TShellCall> calls_;
    bool startSucceeds_ = true;
    int exitCode_ = 0;
    int runningWaits_ = 0;
    int nextPid_ = 900000;
    // Shared with the stand-in processes, which may outlive the shell.
    std::shared_ptr<std::atomic<int>> timedWaits_ = std::make_shared<std::atomic<int>>(0);
};

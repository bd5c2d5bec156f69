// The worker base: Busy from start to the very last step, the result code, the waits with and
// without an event pump, and errors that never leave the thread.

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "engine/ThreadBase.h"

namespace {

using namespace std::chrono_literals;

class TTestWorker : public TWorkerThread {
public:
    ~TTestWorker() override { JoinOnDestroy(); }
    std::chrono::milliseconds Duration{0};
    bool Throw = false;
    int Code = 0;
    std::atomic<bool> SawBusy{false};
    std::atomic<int> UnhandledCalls{0};
    std::atomic<int> Runs{0};

protected:
    void Execute() override {
        SawBusy = Busy.load();
        ++Runs;
        std::this_thread::sleep_for(Duration);
        if (Throw) throw std::runtime_error("worker failure");
        ResultCode = Code;
    }
    void OnUnhandledError() override {
        ++UnhandledCalls;
        ResultCode = 99;
    }
};

TEST(ThreadBase, BusyFromStartUntilTheEndAndTheResultCode) {
    TTestWorker worker;
    worker.Duration = 150ms;
    worker.Code = 77;
    EXPECT_FALSE(worker.Busy);
    ASSERT_TRUE(worker.Start());
    // Set by the starter, so a wait that begins at once cannot miss the work.
    EXPECT_TRUE(worker.Busy);
    EXPECT_FALSE(worker.Start()) << "a second start before the wait";
    EXPECT_EQ(worker.WaitFor(), 77);
    EXPECT_FALSE(worker.Busy);
    EXPECT_TRUE(worker.SawBusy);

    // After the wait the object may run again.
    worker.Code = 5;
    worker.Duration = 0ms;
    EXPECT_EQ(worker.RunAndWait(), 5);
    EXPECT_EQ(worker.Runs, 2);
}

TEST(ThreadBase, TheWaitRunsThePumpEvery40MsWhileBusy) {
    TTestWorker worker;
    worker.Duration = 400ms;
    int pumped = 0;
    std::thread::id pumpThread;
    const auto started = std::chrono::steady_clock::now();
    worker.RunAndWait([&] {
        ++pumped;
        pumpThread = std::this_thread::get_id();
    });
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 400ms);
    // 400 ms at 40 ms steps: about ten pumps; allow for a slow machine.
    EXPECT_GE(pumped, 4);
    EXPECT_LE(pumped, 12);
    EXPECT_EQ(pumpThread, std::this_thread::get_id()) << "the pump runs on the waiting thread";
}

TEST(ThreadBase, AnErrorInTheWorkIsCaughtAndBusyStillDrops) {
    TTestWorker worker;
    worker.Throw = true;
    worker.Duration = 20ms;
    int pumped = 0;
    EXPECT_EQ(worker.RunAndWait([&] { ++pumped; }), 99);
    EXPECT_FALSE(worker.Busy);
    EXPECT_EQ(worker.UnhandledCalls, 1);

    // A pump that throws does not end the wait early.
    TTestWorker second;
    second.Duration = 100ms;
    second.Code = 3;
    EXPECT_EQ(second.RunAndWait([] { throw std::runtime_error("window failure"); }), 3);
    EXPECT_FALSE(second.Busy);
}

TEST(ThreadBase, WaitWithoutStartAndDestructionWhileRunning) {
    TTestWorker idle;
    idle.ResultCode = 4;
    EXPECT_EQ(idle.WaitFor(), 4);

    std::atomic<bool> done{false};
    {
        class TFlagWorker : public TWorkerThread {
        public:
            explicit TFlagWorker(std::atomic<bool>& flag) : flag_(flag) {}
            ~TFlagWorker() override { JoinOnDestroy(); }

        protected:
            void Execute() override {
                std::this_thread::sleep_for(100ms);
                flag_ = true;
            }

        private:
            std::atomic<bool>& flag_;
        } worker(done);
        worker.Start();
    }
    // The destructor joined: the work was finished when the object went.
    EXPECT_TRUE(done);
}

TEST(ThreadBase, AThreadThatCannotStartNeverReportsSuccess) {
    SetWorkerThreadLauncher([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    });
    struct TRestore {
        ~TRestore() { SetWorkerThreadLauncher({}); }
    } restore;

    // The base's own code, and a worker's code of its own.
    TTestWorker plain;
    EXPECT_FALSE(plain.Start());
    EXPECT_FALSE(plain.Busy);
    EXPECT_EQ(plain.ResultCode, kWorkerNotStarted);
    EXPECT_EQ(plain.WaitFor(), kWorkerNotStarted);
    EXPECT_EQ(plain.Runs, 0);

    class TCodedWorker : public TWorkerThread {
    public:
        ~TCodedWorker() override { JoinOnDestroy(); }
        std::string Cause;

    protected:
        void Execute() override {}
        void OnStartFailed(const std::exception& cause) override {
            Cause = cause.what();
            ResultCode = 1203;
        }
    } coded;
    int pumped = 0;
    EXPECT_EQ(coded.RunAndWait([&] { ++pumped; }), 1203);
    EXPECT_EQ(pumped, 0) << "nothing to wait for";
    EXPECT_NE(coded.Cause.find("no thread"), std::string::npos);

    // Once threads can be had again the same object runs.
    SetWorkerThreadLauncher({});
    plain.Code = 0;
    EXPECT_EQ(plain.RunAndWait(), 0);
    EXPECT_EQ(plain.Runs, 1);
}

}  // namespace

// Process start with an argument vector, waiting, the event pump, the opener and the recording
// double.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "platform/ZyProcess.h"
#include "platform/ZyProcessRecorder.h"

using namespace testsupport;

namespace {

// A fixed script of ours; the arguments reach it through argv only ("$@"), one NUL after each.
const char* const kWriteArgs = "out=$1; shift; for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out\"";

// Reads back what the scripts write. A part ends at its NUL, so an empty argument still gives an
// empty part: "a", NUL, NUL yields {"a", ""}. Text after the last NUL is dropped.
TStrings SplitNul(const std::string& text) {
    TStrings parts;
    std::string current;
    for (char c : text) {
        if (c == '\0') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return parts;
}

TProcessStart Sh(const std::string& script, TStrings args = {}) {
    TProcessStart request;
    request.Program = "/bin/sh";
    // With sh -c the word after the script becomes $0, so the caller's args start at $1.
    request.Arguments = {"-c", script, "sh"};
    for (auto& a : args) request.Arguments.push_back(std::move(a));
    return request;
}

void MakeScript(const fs::path& file, const std::string& body) {
    WriteFileText(file, "#!/bin/sh\n" + body);
    // The execute bit is needed: a script without it is refused by Start, as
    // StartFailuresGiveNoProcess checks.
    chmod(file.c_str(), 0755);
}

}  // namespace

TEST(ZyProcess, ArgumentsReachTheChildUnchanged) {
    TempDir dir;
    const fs::path out = dir / "args";
    // Each value would change if a shell parsed it again: $HOME and * would expand, the empty one
    // would vanish, the blank and the newline would split words, and the semicolon would end the
    // command.
    const TStrings args = {"with blank",  "\"quoted\"", "it's",     "$HOME",   "*",
                           "",            "a\nb",       "back\\slash", "; rm -rf x", "%1 & |"};
    // The output path goes first; the script shifts it off before its loop, so the file holds only
    // args.
    TStrings all = {out.string()};
    all.insert(all.end(), args.begin(), args.end());
    TPosixShell shell;
    TProcessPtr p = shell.Start(Sh(kWriteArgs, all));
    ASSERT_TRUE(p);
    EXPECT_GT(p->Pid(), 0);
    EXPECT_EQ(WaitForProcessEnd(*p), 0);
    EXPECT_EQ(SplitNul(ReadFileText(out)), args);
}

TEST(ZyProcess, WorkingFolderAndProgramLookup) {
    TempDir dir;
    TempDir work;
    TPosixShell shell;

    TProcessStart request = Sh("pwd > \"$1\"", {(dir / "pwd").string()});
    request.WorkingFolder = work.str();
    TProcessPtr p = shell.Start(request);
    ASSERT_TRUE(p);
    WaitForProcessEnd(*p);
    // The temporary path may contain links, so its resolved form is compared; the newline is pwd's
    // own.
    EXPECT_EQ(ReadFileText(dir / "pwd"), fs::canonical(work.path()).string() + "\n");

    // A bare name is looked up in PATH.
    request = Sh("exit 0");
    request.Program = "sh";
    p = shell.Start(request);
    ASSERT_TRUE(p);
    EXPECT_EQ(WaitForProcessEnd(*p), 0);
}

// Each failure has to show as an empty pointer from Start itself, not as a process that ends with
// an error code.
TEST(ZyProcess, StartFailuresGiveNoProcess) {
    TempDir dir;
    TPosixShell shell;
    TProcessStart request;
    request.Program = (dir / "missing").string();
    EXPECT_FALSE(shell.Start(request));
    request.Program = "corvantis-no-such-program";
    EXPECT_FALSE(shell.Start(request));
    request.Program = "";
    EXPECT_FALSE(shell.Start(request));

    WriteFileText(dir / "not-executable", "#!/bin/sh\nexit 0\n");
    request.Program = (dir / "not-executable").string();
    EXPECT_FALSE(shell.Start(request));

    // The program is valid here, so the missing working folder alone must stop the start.
    request = Sh("exit 0");
    request.WorkingFolder = (dir / "no-such-folder").string();
    EXPECT_FALSE(shell.Start(request));
}

TEST(ZyProcess, WindowsProgramsStartThroughWine) {
    TempDir dir;
    TempDir work;
    // A stand-in wine: writes its working folder and arguments (NUL after each) beside itself.
    const fs::path wine = dir / "bin" / "wine";
    fs::create_directories(wine.parent_path());
    MakeScript(wine, "pwd > \"" + (dir / "pwd").string() + "\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" +
                         (dir / "args").string() + "\"\n");
    // A player with a blank in its name, not marked executable: the first bytes decide.
    const fs::path player = dir / "my player.exe";
    // The explicit length 4 keeps the NUL inside the literal, which a plain C string would end at.
    // The file is never made executable, so it can only run through wine.
    WriteFileText(player, std::string("MZ\x90\0", 4) + std::string(200, '\0'));
    EXPECT_TRUE(IsWindowsProgram(player.string()));
    EXPECT_FALSE(IsWindowsProgram("/bin/sh"));
    EXPECT_FALSE(IsWindowsProgram((dir / "missing.exe").string()));

    TProcessStart request;
    request.Program = player.string();
    request.Arguments = {"-x", "with blank", "$HOME;*"};
    request.WorkingFolder = work.str();
    {
        TPosixShell shell([&] { return wine.string(); });
        TProcessPtr p = shell.Start(request);
        ASSERT_TRUE(p);
        EXPECT_EQ(WaitForProcessEnd(*p), 0);
        // Wine receives the program's path as its first argument, followed by the request's own
        // arguments unchanged, so one program and three arguments give four parts.
        EXPECT_EQ(SplitNul(ReadFileText(dir / "args")), (TStrings{player.string(), "-x", "with blank", "$HOME;*"}));
        EXPECT_EQ(ReadFileText(dir / "pwd"), fs::canonical(work.path()).string() + "\n");
    }
    {
        // Without wine nothing starts, and the log names the program.
        TLogCapture log;
        // An empty path from the lookup function means that there is no wine.
        TPosixShell shell([] { return std::string(); });
        EXPECT_FALSE(shell.Start(request));
        EXPECT_NE(log.Text().find("\"" + player.string() + "\" is a Windows program and cannot be started: wine is not installed."),
                  std::string::npos)
            << log.Text();
    }

    // Where wine is looked for: PATH first (absolute entries only), then the known places.
    const fs::path other = dir / "lib" / "wine64";
    fs::create_directories(other.parent_path());
    MakeScript(other, "exit 0\n");
    // The search path splits into "relative", an empty entry and the bin folder. The first two are
    // not absolute and are skipped, and bin/wine then wins over the known place.
    EXPECT_EQ(FindWineIn("relative::" + (dir / "bin").string(), {other.string()}), wine.string());
    EXPECT_EQ(FindWineIn("/nonexistent", {(dir / "none").string(), other.string()}), other.string());
    EXPECT_EQ(FindWineIn("", {}), "");
}

TEST(ZyProcess, ExitCodesAndTimedWaits) {
    TPosixShell shell;
    TProcessPtr p = shell.Start(Sh("exit 7"));
    ASSERT_TRUE(p);
    // The exit code has to stay -1 until a wait has seen the end, however quickly the child exits.
    EXPECT_EQ(p->ExitCode(), -1);
    EXPECT_EQ(WaitForProcessEnd(*p), 7);
    EXPECT_TRUE(p->WaitFor(0));  // ended stays ended
    EXPECT_EQ(p->ExitCode(), 7);

    p = shell.Start(Sh("kill -KILL $$"));
    ASSERT_TRUE(p);
    // Death by a signal is reported the way a shell does it, as 128 plus the signal number: 137
    // for SIGKILL.
    EXPECT_EQ(WaitForProcessEnd(*p), 128 + SIGKILL);

    p = shell.Start(Sh("sleep 0.4; exit 3"));
    ASSERT_TRUE(p);
    // 20 ms run out long before the child's 0.4 s, and a wait that times out must leave the exit
    // code at -1. The negative timeout below waits without a limit.
    EXPECT_FALSE(p->WaitFor(20));
    EXPECT_EQ(p->ExitCode(), -1);
    EXPECT_TRUE(p->WaitFor(-1));
    EXPECT_EQ(p->ExitCode(), 3);
}

TEST(ZyProcess, ChildGetsNoDescriptorsAndDefaultSignals) {
    TempDir dir;
    const int fd = open((dir / "held").c_str(), O_WRONLY | O_CREAT, 0600);  // no O_CLOEXEC on purpose
    ASSERT_GE(fd, 0);
    // The copy gets a fixed number the script can look for in /proc/self/fd. dup2 never carries
    // over close-on-exec, so descriptor 50 would survive a plain exec.
    ASSERT_EQ(dup2(fd, 50), 50);
    close(fd);
    TPosixShell shell;
    TProcessPtr p = shell.Start(
        Sh("if [ -e /proc/self/fd/50 ]; then echo open; else echo closed; fi > \"$1\"", {(dir / "fd").string()}));
    ASSERT_TRUE(p);
    WaitForProcessEnd(*p);
    close(50);
    EXPECT_EQ(ReadFileText(dir / "fd"), "closed\n");

    // A signal we ignore is not ignored by the child.
    struct sigaction ignore {};
    // An ignored signal stays ignored across exec. Without a reset in the child, its shell would
    // outlive the kill and exit with 3 instead of reporting 130.
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    sigaction(SIGINT, &ignore, &old);
    p = shell.Start(Sh("kill -INT $$; exit 3"));
    // Restored before the assertion, so that a failed start cannot leave SIGINT ignored for the
    // tests that follow.
    sigaction(SIGINT, &old, nullptr);
    ASSERT_TRUE(p);
    EXPECT_EQ(WaitForProcessEnd(*p), 128 + SIGINT);
}

TEST(ZyProcess, WaitRunsThePumpOnlyOnItsThread) {
    TPosixShell shell;
    // Atomic because the pump would count from the worker thread if the rule tested here were
    // broken.
    std::atomic<int> pumped{0};
    SetEventPump([&] { ++pumped; }, 10);

    TProcessPtr p = shell.Start(Sh("sleep 0.3; exit 4"));
    ASSERT_TRUE(p);
    EXPECT_EQ(WaitForProcessEnd(*p), 4);
    // A low bound on purpose: a busy machine may run the pump less often during the 0.3 s.
    EXPECT_GE(pumped.load(), 5);

    // Another thread has no pump: it just blocks.
    pumped = 0;
    // Stays -1 if the worker cannot start its process, so the check after the join fails. The join
    // also orders the write before the read, so a plain int is enough.
    int code = -1;
    std::thread worker([&] {
        TProcessPtr q = shell.Start(Sh("sleep 0.2; exit 5"));
        if (q) code = WaitForProcessEnd(*q);
    });
    worker.join();
    EXPECT_EQ(code, 5);
    EXPECT_EQ(pumped.load(), 0);

    // The pump refers to the local counter, so it must be gone before the test returns. The
    // counter is still 0 from the reset above, and the last wait must leave it there.
    ClearEventPump();
    p = shell.Start(Sh("sleep 0.1"));
    ASSERT_TRUE(p);
    WaitForProcessEnd(*p);
    EXPECT_EQ(pumped.load(), 0);
}

TEST(ZyProcess, DroppedProcessKeepsRunning) {
    TempDir dir;
    const fs::path out = dir / "late";
    {
        TPosixShell shell;
        TProcessPtr p = shell.Start(Sh("sleep 0.2; echo done > \"$1\"", {out.string()}));
        // Leaving this block destroys the process object and the shell while the child still
        // sleeps; neither may end it.
        ASSERT_TRUE(p);
    }
    // Polls for at most 100 times 20 ms, about 2 s. The redirection creates the file before echo
    // writes to it, hence the further 50 ms before reading.
    for (int i = 0; i < 100 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFileText(out), "done\n");
}

TEST(ZyProcess, OpenHandsTheTargetToXdgOpenAsOneArgument) {
    TempDir bin;
    TempDir dir;
    const fs::path out = dir / "opened";
    MakeScript(bin / "xdg-open", std::string("for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '") + out.string() + "'\n");
    ScopedEnv path("PATH", bin.str() + ":/usr/bin:/bin");

    TPosixShell shell;
    // The ampersand, quotes, dollar sign and blank would break this address apart in a shell
    // command line; a single recorded part shows that none was used.
    const std::string address = "https://example.invalid/help?a=1&b=\"2\" $x";
    TProcessPtr p = shell.Open(address);
    ASSERT_TRUE(p);
    WaitForProcessEnd(*p);
    EXPECT_EQ(SplitNul(ReadFileText(out)), TStrings{address});

    p = shell.Open("-n name.pdf");
    ASSERT_TRUE(p);
    WaitForProcessEnd(*p);
    // A target starting with a dash gets "./" in front, so that xdg-open sees a file name and not
    // an option.
    EXPECT_EQ(SplitNul(ReadFileText(out)), TStrings{"./-n name.pdf"});

    EXPECT_FALSE(shell.Open(""));
}

TEST(ZyProcess, ProcessWideShellCanBeReplaced) {
    auto recorder = std::make_shared<TRecordingShell>();
    SetShell(recorder);
    EXPECT_EQ(GetShell().get(), recorder.get());
    // Null brings back a TPosixShell. The shell is shared by the whole process, so without this
    // later users of GetShell would still get the recorder.
    SetShell(nullptr);
    EXPECT_NE(GetShell().get(), recorder.get());
    EXPECT_NE(dynamic_cast<TPosixShell*>(GetShell().get()), nullptr);
}

TEST(ZyProcessRecorder, RecordsCallsAndPlaysProcesses) {
    TRecordingShell shell;
    TProcessStart request;
    request.Program = "/opt/tool";
    request.Arguments = {"a b", "\"c\""};
    request.WorkingFolder = "/work";
    request.ShowMode = SW_HIDE;
    shell.SetExitCode(9);
    // The first two waits report a running process and the third its end, which makes three timed
    // waits; only then does the exit code change from -1 to 9.
    shell.SetRunningWaits(2);
    TProcessPtr p = shell.Start(request);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->WaitFor(500));
    EXPECT_FALSE(p->WaitFor(500));
    EXPECT_EQ(p->ExitCode(), -1);
    EXPECT_TRUE(p->WaitFor(500));
    EXPECT_EQ(p->ExitCode(), 9);
    EXPECT_EQ(shell.TimedWaits(), 3);

    shell.SetStartSucceeds(false);
    // The switch covers Open as well as Start. The refused call is still recorded, which is why
    // two calls are listed below.
    EXPECT_FALSE(shell.Open("https://x.invalid"));

    const auto calls = shell.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Kind, TShellCall::TKind::Start);
    EXPECT_EQ(calls[0].Request.Program, "/opt/tool");
    EXPECT_EQ(calls[0].Request.Arguments, (TStrings{"a b", "\"c\""}));
    EXPECT_EQ(calls[0].Request.WorkingFolder, "/work");
    EXPECT_EQ(calls[0].Request.ShowMode, SW_HIDE);
    EXPECT_EQ(calls[1].Kind, TShellCall::TKind::Open);
    EXPECT_EQ(calls[1].Target, "https://x.invalid");
    shell.ClearCalls();
    EXPECT_TRUE(shell.Calls().empty());
}

TEST(ZyProcessRecorder, PumpRunsWhileAStandInProcessRuns) {
    TRecordingShell shell;
    shell.SetRunningWaits(3);
    int pumped = 0;
    SetEventPump([&] { ++pumped; });
    TProcessStart start;
    start.Program = "x";
    TProcessPtr p = shell.Start(start);
    ASSERT_TRUE(p);
    EXPECT_EQ(WaitForProcessEnd(*p), 0);
    // Cleared before the test ends because the pump holds a reference to the local counter.
    ClearEventPump();
    EXPECT_EQ(pumped, 3);
}

/*
 * Starts child processes with posix_spawn, tracks them until they are collected, and finds wine
 * for programs that need it. A request goes through the shell from GetShell to Start, which may
 * reroute it through wine, and then to Spawn, which returns a TPosixProcess owning the child's
 * pid. WaitForProcessEnd waits on that object, running the event pump between steps if the calling
 * thread installed one. The replaceable shell and the pump are process-wide, each behind its own
 * mutex.
 */
#include "platform/ZyProcess.h"

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/internal/PlatformLogLine.h"

extern char** environ;

namespace {

// Follows the shell convention: exit status 3 gives 3, and death by SIGKILL (9) gives 128 + 9 =
// 137.
int StatusToExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A descriptor that becomes readable when the process ends; -1 where the kernel has none, and
// then waits fall back to polling.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) return static_cast<int>(fd);
#else
    (void)pid;
#endif
    return -1;
}

// Stands for one child until waitpid has collected it. Once ended_ is set the pid is not waited
// for again, because the kernel may give the number to another process. The object has no lock of
// its own, so calls on it must not overlap.
class TPosixProcess : public IProcess {
public:
    explicit TPosixProcess(pid_t pid) : pid_(pid), pidFd_(OpenPidFd(pid)) {}

    ~TPosixProcess() override {
        if (pidFd_ >= 0) close(pidFd_);
        // A child that has already ended is collected here without the cost of a thread.
        if (ended_ || Reap(WNOHANG)) return;
        // Still running: somebody has to collect it when it ends, or it stays a zombie.
        const pid_t pid = pid_;
        // The thread gets the pid by value because this object is gone while it still waits.
        // Creating a thread can throw, and an exception leaving a destructor would terminate the
        // program.
        try {
            std::thread([pid] {
                int status = 0;
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (...) {
            // No thread to spare: the child is left to init when we end.
        }
    }

    int Pid() const override { return pid_; }

    bool WaitFor(int timeoutMs) override {
        if (ended_) return true;
        // Without WNOHANG, waitpid itself blocks until the child ends, so neither the descriptor
        // nor polling is needed.
        if (timeoutMs < 0) return Reap(0);
        if (pidFd_ >= 0) {
            pollfd p{pidFd_, POLLIN, 0};
            int rc;
            do {
                rc = poll(&p, 1, timeoutMs);
            } while (rc < 0 && errno == EINTR);
            // poll only says when to look; the answer comes from waitpid. After a timeout the
            // child is still running, so Reap gives false.
            return Reap(WNOHANG);
        }
        // The steady clock keeps the deadline unaffected by changes to the system time. The child
        // is checked before the deadline, so a timeout of 0 still makes one check.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!Reap(WNOHANG)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return false;
            // Sleeps at most 5 ms, and less when the deadline is nearer: with 2 ms left it sleeps
            // 2 ms.
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(5), deadline - now));
        }
        return true;
    }

    int ExitCode() const override { return exitCode_; }

private:
    // True when the process has ended (and was collected here).
    bool Reap(int flags) {
        // flags is 0 to block or WNOHANG to look only; in the second case waitpid returns 0 for a
        // running child, which falls through to false.
        if (ended_) return true;
        int status = 0;
        pid_t rc;
        do {
            rc = waitpid(pid_, &status, flags);
        } while (rc < 0 && errno == EINTR);
        if (rc == pid_) {
            ended_ = true;
            exitCode_ = StatusToExitCode(status);
            return true;
        }
        if (rc < 0) {
            // ECHILD: collected elsewhere (or SIGCHLD ignored); it has ended, status unknown.
            ended_ = true;
            exitCode_ = -1;
            return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    int pidFd_ = -1;
    // ended_ and exitCode_ are set together in Reap, so an exit code of -1 with ended_ true means
    // that the status could not be learned.
    bool ended_ = false;
    int exitCode_ = -1;
};

// RAII holders for the spawn attribute objects.
struct TSpawnActions {
    posix_spawn_file_actions_t actions{};
    // Remembers whether init succeeded, since only an initialised object may be destroyed. Copying
    // is forbidden because two holders would destroy the same object.
    bool ok = false;
    TSpawnActions() { ok = posix_spawn_file_actions_init(&actions) == 0; }
    ~TSpawnActions() {
        if (ok) posix_spawn_file_actions_destroy(&actions);
    }
    TSpawnActions(const TSpawnActions&) = delete;
    TSpawnActions& operator=(const TSpawnActions&) = delete;
};

struct TSpawnAttributes {
    posix_spawnattr_t attributes{};
    bool ok = false;
    TSpawnAttributes() { ok = posix_spawnattr_init(&attributes) == 0; }
    ~TSpawnAttributes() {
        if (ok) posix_spawnattr_destroy(&attributes);
    }
    TSpawnAttributes(const TSpawnAttributes&) = delete;
    TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
};

std::mutex gShellMutex;
// Null means that no replacement is installed and GetShell falls back to the real shell.
std::shared_ptr<IShell> gShell;

struct TPump {
    TEventPump pump;
    // The thread that installed the pump; a default id matches no running thread.
    std::thread::id thread;
    int stepMs = 40;
};
std::mutex gPumpMutex;
TPump gPump;

}  // namespace

bool IsWindowsProgram(const std::string& file) {
    if (file.empty()) return false;
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer. The type is then
    // checked on the open descriptor, so the check and the read concern the same file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    char head[2] = {};
    const bool program = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, head, 2, 0) == 2 &&
                         head[0] == 'M' && head[1] == 'Z';
    ::close(fd);
    return program;
}

namespace {

bool IsExecutableFile(const std::string& file) {
    struct stat st {};
    // The regular-file test is needed because a folder can also pass X_OK, where it means
    // permission to search.
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindWineIn(const std::string& searchPath, const TStrings& knownPlaces) {
    // The name is the outer loop, so a "wine" anywhere in the path wins over a "wine64" in an
    // earlier folder.
    for (const char* name : {"wine", "wine64"}) {
        std::size_t begin = 0;
        // For "/a:/b" (size 5) begin runs 0, 3, 6 and the loop stops. Setting begin past the end
        // is what finishes the last entry.
        while (begin <= searchPath.size()) {
            std::size_t end = searchPath.find(':', begin);
            if (end == std::string::npos) end = searchPath.size();
            const std::string folder = searchPath.substr(begin, end - begin);
            // An empty entry would mean the current folder: never a place to take a program from.
            if (!folder.empty() && folder[0] == '/') {
                const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
                if (IsExecutableFile(candidate)) return candidate;
            }
            begin = end + 1;
        }
    }
    for (const std::string& place : knownPlaces)
        if (IsExecutableFile(place)) return place;
    return std::string();
}

std::string FindWine() {
    const char* path = std::getenv("PATH");
    return FindWineIn(path ? path : "", {"/usr/lib/wine/wine64", "/usr/lib/wine/wine", "/usr/lib64/wine/wine64",
                                         "/opt/wine-stable/bin/wine64", "/opt/wine-stable/bin/wine"});
}

TProcessPtr TPosixShell::Start(const TProcessStart& request) {
    if (request.Program.empty()) return nullptr;
    // A bare name is a program of PATH, never a Windows program.
    if (request.Program.find('/') == std::string::npos || !IsWindowsProgram(request.Program)) return Spawn(request);
    // Wine is looked up at each start of a Windows program, so one installed meanwhile is found.
    // An empty function counts as not installed.
    const std::string wine = findWine_ ? findWine_() : std::string();
    if (wine.empty()) {
        PlatformLogLine(TPlatformLogLevel::Warning,
                        "\"" + request.Program + "\" is a Windows program and cannot be started: wine is not installed.");
        return nullptr;
    }
    TProcessStart throughWine = request;
    throughWine.Program = wine;
    // "/x/a.exe" with the argument "-s" becomes wine with "/x/a.exe" and "-s". The working folder
    // and output file carry over from the copied request.
    throughWine.Arguments.insert(throughWine.Arguments.begin(), request.Program);
    TProcessPtr process = Spawn(throughWine);
    if (!process)
        PlatformLogLine(TPlatformLogLevel::Warning,
                        "\"" + request.Program + "\" could not be started with \"" + wine + "\".");
    return process;
}

TProcessPtr TPosixShell::Spawn(const TProcessStart& request) {
    // The child carries out the file actions in the order they are added here. The folder change
    // comes first, so a relative OutputFile is resolved in WorkingFolder, and the closing of
    // descriptors comes last.
    TSpawnActions actions;
    TSpawnAttributes attributes;
    if (!actions.ok || !attributes.ok) return nullptr;
    if (!request.WorkingFolder.empty() &&
        posix_spawn_file_actions_addchdir_np(&actions.actions, request.WorkingFolder.c_str()) != 0)
        return nullptr;
    if (!request.OutputFile.empty() &&
        (posix_spawn_file_actions_addopen(&actions.actions, STDOUT_FILENO, request.OutputFile.c_str(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0600) != 0 ||
         posix_spawn_file_actions_adddup2(&actions.actions, STDOUT_FILENO, STDERR_FILENO) != 0))
        return nullptr;
    // Nothing of ours beyond stdin, stdout and stderr goes to the child.
    if (posix_spawn_file_actions_addclosefrom_np(&actions.actions, 3) != 0) return nullptr;

    // The child starts with no blocked signal and with default handling for every signal we
    // ignore (an ignored signal would survive the exec).
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t ignored;
    sigemptyset(&ignored);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        // A null new action makes sigaction only report the current one; numbers it refuses are
        // skipped. Signals with a handler need no entry, because exec resets those to default by
        // itself.
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) sigaddset(&ignored, sig);
    }
    posix_spawnattr_setsigmask(&attributes.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes.attributes, &ignored);
    // The mask and the default set take effect only with these flags.
    posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    // Two extra places: the program name in front and the null that ends the list. The pointers
    // refer to the request's strings, so the request must stay unchanged until the spawn returns.
    argv.reserve(request.Arguments.size() + 2);
    argv.push_back(const_cast<char*>(request.Program.c_str()));
    for (const std::string& argument : request.Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const bool searchPath = request.Program.find('/') == std::string::npos;
    const int rc = searchPath
                       ? posix_spawnp(&pid, request.Program.c_str(), &actions.actions, &attributes.attributes,
                                      argv.data(), environ)
                       : posix_spawn(&pid, request.Program.c_str(), &actions.actions, &attributes.attributes,
                                     argv.data(), environ);
    // posix_spawn returns the error number itself instead of setting errno.
    if (rc != 0 || pid <= 0) return nullptr;
    return std::make_unique<TPosixProcess>(pid);
}

TProcessPtr TPosixShell::Open(const std::string& target) {
    if (target.empty()) return nullptr;
    TProcessStart request;
    // A bare name, so Start passes it straight to Spawn, which searches PATH for it.
    request.Program = "xdg-open";
    request.Arguments = {OpenerArgument(target)};
    request.ShowMode = SW_SHOWNOACTIVATE;
    return Start(request);
}

std::string OpenerArgument(const std::string& target) {
    // A target "-x.pdf" becomes "./-x.pdf", which names the same file.
    if (!target.empty() && target[0] == '-') return "./" + target;
    return target;
}

std::shared_ptr<IShell> GetShell() {
    static const std::shared_ptr<IShell> realShell = std::make_shared<TPosixShell>();
    std::lock_guard<std::mutex> lock(gShellMutex);
    // The shared pointer is copied while the lock is held, so a concurrent SetShell cannot release
    // the shell before the caller has its own reference.
    return gShell ? gShell : realShell;
}

void SetShell(std::shared_ptr<IShell> shell) {
    std::lock_guard<std::mutex> lock(gShellMutex);
    gShell = std::move(shell);
}

void SetEventPump(TEventPump pump, int stepMs) {
    std::lock_guard<std::mutex> lock(gPumpMutex);
    gPump.pump = std::move(pump);
    // The pump belongs to the calling thread, so this must be called on the thread that runs the
    // event loop.
    gPump.thread = std::this_thread::get_id();
    gPump.stepMs = stepMs > 0 ? stepMs : kProcessWaitStepMs;
}

void ClearEventPump() {
    std::lock_guard<std::mutex> lock(gPumpMutex);
    gPump = TPump{};
}

// The pump is copied under the lock and run without it, so it may itself install or clear a pump,
// or wait for another process, without deadlock. A pump replaced during the wait stays in use
// until this wait ends.
int WaitForProcessEnd(IProcess& process) {
    TEventPump pump;
    int stepMs = kProcessWaitStepMs;
    {
        std::lock_guard<std::mutex> lock(gPumpMutex);
        if (gPump.pump && gPump.thread == std::this_thread::get_id()) {
            pump = gPump.pump;
            stepMs = gPump.stepMs;
        }
    }
    if (!pump) {
        // The pump is not run here, even if another thread has installed one.
        process.WaitFor(-1);
        return process.ExitCode();
    }
    while (!process.WaitFor(stepMs)) pump();
    return process.ExitCode();
}

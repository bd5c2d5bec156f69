/*
 * Gives tests private folders, temporary environment changes and child processes, with cleanup
 * tied to object lifetime. Children start in two ways: posix_spawn where a program can be launched
 * directly, and fork through ForkChild where code has to run in the child first. Ended children
 * are reported on one scale, the exit status or 128 plus the signal number, and RunAndKill relies
 * on it to recognise its own SIGKILL. Environment changes apply to the whole process, and a static
 * object at the end makes one before main, so programs started later inherit it.
 */
#include "tests/common/TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy;
    // the finished name is read back from that buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed for " + templ);
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable again first, so tests that removed write bits still clean up.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // The old value is copied before setenv or unsetenv can invalidate the pointer. A variable
    // that was unset leaves old_ empty, so the destructor unsets it again, while one set to an
    // empty string gets that empty string back.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// dir_ is declared before env_, so the folder exists when its path is taken here, and on
// destruction the variable is restored before the folder is removed.
ScopedRegistry::ScopedRegistry() : env_("CORVANTIS_REGISTRY_DIR", dir_.str()) {}

std::string ReadFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Pattern(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    // Unsigned arithmetic wraps, which gives the same sequence on every run. With seed 0, x starts
    // at 1, the first step makes it 1103527590, and its top byte, 65, becomes the first character.
    // A shorter pattern is a prefix of a longer one with the same seed.
    unsigned x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after very short
        // periods.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

void WriteFileText(const fs::path& file, const std::string& text) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out << text;
}

namespace {
std::string DrainFd(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}
}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const fs::path& workDir,
                         const std::vector<std::string>& extraEnv) {
    ProcessResult r;
    // Without a program name there is nothing to start; the result keeps its exit code of -1.
    if (argv.empty()) return r;
    // Output goes to temporary files, so a chatty child can never block on a full pipe.
    TempDir io("proc");
    const std::string outPath = (io.path() / "out").string();
    const std::string errPath = (io.path() / "err").string();

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so the output files are opened before the
    // folder changes and a relative TMPDIR still leads to the right place.
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const auto& e : extraEnv) {
        const auto eq = e.find('=');
        // The key keeps its '=', so "A=1" replaces "A=0" but leaves "AB=2" alone. Every entry must
        // contain one: without it the key would be empty and match the whole environment.
        const std::string key = e.substr(0, eq + 1);
        std::erase_if(envStore, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
        envStore.push_back(e);
    }
    std::vector<char*> envp;
    // Pointers are taken only once envStore is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        r.err = "spawn failed";
        return r;
    }
    int status = 0;
    // A signal arriving in this process can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.exitCode = 128 + WTERMSIG(status);
    // Both files are read after the child has ended, so everything it wrote itself is there.
    int fd = open(outPath.c_str(), O_RDONLY);
    if (fd >= 0) { r.out = DrainFd(fd); close(fd); }
    fd = open(errPath.c_str(), O_RDONLY);
    if (fd >= 0) { r.err = DrainFd(fd); close(fd); }
    return r;
}

int ForkChild(const std::function<int()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 98;
        try {
            rc = fn();
        } catch (...) {
            rc = 99;
        }
        // _exit skips static destructors, so the child cannot delete the runtime folder its parent
        // still uses. Only the low 8 bits of rc reach the parent.
        _exit(rc);
    }
    return pid;
}

int WaitChild(int pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int InChild(const std::function<int()>& fn) { return WaitChild(ForkChild(fn)); }

namespace {
// In the child of RunAndKill: quiet standard streams, the working folder and the environment,
// then the program.
int ExecQuietly(const std::vector<std::string>& argv, const fs::path& workDir,
                const std::vector<std::string>& extraEnv) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // 97 here and 96 below become the child's exit code, telling a failed folder change from a
    // failed start.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) return 97;
    for (const std::string& e : extraEnv) {
        const auto eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, unlike the posix_spawnp in RunProcess, so argv[0] has to be a
    // path, and a relative one is resolved in workDir. It returns only on failure.
    execv(args[0], args.data());
    return 96;
}
}  // namespace

bool RunAndKill(const std::vector<std::string>& argv, const fs::path& workDir,
                const std::vector<std::string>& extraEnv, const std::function<bool()>& when,
                std::chrono::seconds limit) {
    const int pid = ForkChild([&] { return ExecQuietly(argv, workDir, extraEnv); });
    const auto end = std::chrono::steady_clock::now() + limit;
    bool killed = false;
    while (std::chrono::steady_clock::now() < end) {
        if (when()) {
            killed = kill(pid, SIGKILL) == 0;
            break;
        }
        int status = 0;
        // This call has already collected the child, so the function returns at once instead of
        // reaching WaitChild, which would find nothing to wait for.
        if (waitpid(pid, &status, WNOHANG) == pid) return false;  // ended on its own
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int code = WaitChild(pid);
    // kill also succeeds on a child that has ended but was not yet collected, so the exit code
    // decides: 137 (128 + 9) means the signal really ended it.
    return killed && code == 128 + SIGKILL;
}

namespace {

bool WriteSmallFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The text goes out in a single write because the kernel accepts only one write to an id map;
    // a short write counts as failure.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

}  // namespace

bool EnterPrivateMounts() {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return false;
    } else {
        // The ids are read before unshare, since inside the new user namespace they show as the
        // overflow id until a mapping exists.
        const std::string uid = std::to_string(::geteuid());
        const std::string gid = std::to_string(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        // An unprivileged process may write gid_map only after setgroups has been denied, so this
        // has to come first.
        WriteSmallFile("/proc/self/setgroups", "deny");
        // For user 1000 the line is "0 1000 1": id 0 inside stands for id 1000 outside, for a
        // range of one id.
        if (!WriteSmallFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !WriteSmallFile("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    }
    // A new namespace starts with the propagation settings of the old one; making the whole tree
    // private keeps later mounts from spreading out of it.
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

fs::path BuiltProgram(const std::string& name) { return fs::path(CORVANTIS_BIN_DIR) / name; }

// argv is taken by value so its strings can be passed as writable pointers. It must hold at least
// the program's path, as posix_spawn does no PATH search. After a failed start pid_ stays -1,
// which the destructor and Running both treat as no process.
BackgroundProcess::BackgroundProcess(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

bool BackgroundProcess::Running() {
    int status = 0;
    // With WNOHANG, waitpid returns 0 only while the child exists and has not ended.
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

}  // namespace testsupport

namespace {

// Every test program gets a runtime folder of its own, made before main and handed down to the
// programs it starts: the generator's and the reader's single-instance locks live there, so
// programs started by tests running side by side never count as a second instance of each other,
// while the programs one test starts still see one another.
class TPrivateRuntimeFolder {
public:
    TPrivateRuntimeFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/test-runtime-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        // On failure path_ stays empty, the inherited XDG_RUNTIME_DIR is kept and the destructor
        // has nothing to remove.
        if (!mkdtemp(buf.data())) return;
        path_ = buf.data();
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~TPrivateRuntimeFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TPrivateRuntimeFolder(const TPrivateRuntimeFolder&) = delete;
    TPrivateRuntimeFolder& operator=(const TPrivateRuntimeFolder&) = delete;

private:
    std::string path_;
};

const TPrivateRuntimeFolder privateRuntimeFolder;

}  // namespace

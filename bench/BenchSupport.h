#pragma once
// Small helpers shared by the benchmark programs: timing, medians, running a tool, incompressible
// test files, a private work folder and the peak memory of the process.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Seconds the call takes.
template <typename Fn>
double Timed(Fn&& fn) {
    const auto start = Clock::now();
    fn();
    return Seconds(start);
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Peak resident memory of the process so far, in KiB.
inline long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct RunOptions {
    fs::path workDir;                    // empty: the current folder
    std::vector<std::string> extraEnv;   // "NAME=value", added to this process's environment
    bool quietOut = true;                // standard output to /dev/null
    bool quietErr = true;                // standard error to /dev/null

    static RunOptions In(fs::path dir) {
        RunOptions o;
        o.workDir = std::move(dir);
        return o;
    }
    RunOptions& WithEnv(std::vector<std::string> env) {
        extraEnv = std::move(env);
        return *this;
    }
    RunOptions& ShowErrors() {
        quietErr = false;
        return *this;
    }
    RunOptions& ShowAll() {
        quietOut = false;
        quietErr = false;
        return *this;
    }
};

// Runs a program (looked up on PATH) with an argument vector and waits for it. Answers its exit
// code, 128 + the signal number when a signal ended it, -1 when it could not be started.
inline int Run(const std::vector<std::string>& argv, const RunOptions& options = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.quietOut) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (options.quietErr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.insert(envText.end(), options.extraEnv.begin(), options.extraEnv.end());
    std::vector<char*> env;
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What one finished child process took: its exit code (as Run gives it), the wall time, its
// processor time (user and system, all its threads), its peak resident memory and the bytes it
// had written to files (the system's accounting of dirtied page-cache pages).
struct ProcessFigures {
    int exitCode = -1;
    double seconds = 0;
    double cpuSeconds = 0;
    double systemSeconds = 0;  // the part of cpuSeconds spent in the kernel
    long peakKiB = 0;
    std::uint64_t writtenBytes = 0;
};

// Runs a program as Run does and measures it as a whole process (wall time, peak memory of the
// child from the system's own accounting). The program runs below GNU time where it is installed:
// a child started straight from a large benchmark takes the benchmark's own peak memory into its
// figure when it starts its program, while one started from the small time process does not.
inline ProcessFigures RunMeasured(const std::vector<std::string>& argv, const RunOptions& options = {}) {
    const char* const gnuTime = "/usr/bin/time";
    static int measuredByTime = -1;
    if (measuredByTime < 0) measuredByTime = access(gnuTime, X_OK) == 0 ? 1 : 0;
    std::string timeOutput;
    std::vector<std::string> run = argv;
    if (measuredByTime) {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-time-XXXXXX";
        const int fd = mkstemp(templ.data());
        if (fd >= 0) {
            close(fd);
            timeOutput = templ;
            run = {gnuTime, "-q", "-f", "%M", "-o", timeOutput, "--"};
            run.insert(run.end(), argv.begin(), argv.end());
        }
    }
    ProcessFigures figures;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.quietOut) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (options.quietErr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.insert(envText.end(), options.extraEnv.begin(), options.extraEnv.end());
    std::vector<char*> env;
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : run) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const auto started = Clock::now();
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return figures;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    figures.seconds = Seconds(started);
    figures.peakKiB = usage.ru_maxrss;
    figures.writtenBytes = static_cast<std::uint64_t>(usage.ru_oublock) * 512;
    figures.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    figures.systemSeconds =
        static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!timeOutput.empty()) {
        // GNU time ends with its program's exit code; its last line is the peak in KiB.
        std::ifstream in(timeOutput);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos) figures.peakKiB = std::atol(last.c_str());
        std::remove(timeOutput.c_str());
    }
    return figures;
}

// Writes size incompressible bytes (like a video) in 1 MiB pieces, never the whole file in memory;
// the same seed gives the same bytes. Makes the file's folders.
inline void WriteRandom(const fs::path& file, std::size_t size, std::uint64_t seed) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> chunk((1u << 20) / 8);
    std::ofstream out(file, std::ios::binary);
    for (std::size_t done = 0; done < size;) {
        for (auto& v : chunk) v = random();
        const std::size_t n = std::min(size - done, chunk.size() * 8);
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
        done += n;
    }
}

// A self-extracting program as the plain tools make it: the stub, the ZIP archive after it
// (removed afterwards), its offsets mended by zip -A, executable. False, with a word on standard
// error, when zip -A fails.
inline bool AppendZipToStub(const fs::path& stub, const fs::path& zip, const fs::path& program) {
    {
        std::ofstream out(program, std::ios::binary);
        out << std::ifstream(stub, std::ios::binary).rdbuf();
        out << std::ifstream(zip, std::ios::binary).rdbuf();
    }
    fs::remove(zip);
    if (Run({"zip", "-q", "-A", program.string()}) != 0) {
        std::fprintf(stderr, "zip -A failed\n");
        return false;
    }
    fs::permissions(program, fs::perms::owner_all);
    return true;
}

// A new folder "<prefix>-XXXXXX" below base (default: $TMPDIR, else /tmp), removed with
// everything in it when the object goes. Ends the program when the folder cannot be made.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix, std::string base = {}) {
        if (base.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp && *tmp ? tmp : "/tmp";
        }
        std::string templ = base + "/" + prefix + "-XXXXXX";
        if (!mkdtemp(templ.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = templ;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    fs::path path;
};

// The folder a benchmark works in: keep (made when missing) and left afterwards, or else a new
// temporary folder "<prefix>-XXXXXX" held in temp and removed with it.
inline fs::path WorkFolder(const std::optional<fs::path>& keep, std::optional<TempFolder>& temp,
                           const std::string& prefix) {
    if (keep) {
        fs::create_directories(*keep);
        return *keep;
    }
    temp.emplace(prefix);
    return temp->path;
}

}  // namespace bench

#pragma once
// Small helpers for the test programs: private temporary folders, environment overrides,
// file contents and child processes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh folder below $TMPDIR, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "ct");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

// Sets (or unsets, with std::nullopt) an environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Points the registry store at a private folder for the lifetime of the object.
class ScopedRegistry {
public:
    ScopedRegistry();
    const fs::path& path() const { return dir_.path(); }

private:
    TempDir dir_{"reg"};
    ScopedEnv env_;
};

std::string ReadFileText(const fs::path& file);
void WriteFileText(const fs::path& file, const std::string& text);
// size bytes that look random and do not compress, the same for the same seed.
std::string Pattern(std::size_t size, unsigned seed);

struct ProcessResult {
    int exitCode = -1;      // exit status, or 128 + signal number
    std::string out;        // standard output
    std::string err;        // standard error
};

// Runs a program with an argument vector (no shell), optionally in another working folder,
// and waits for it. Extra environment entries are "NAME=value".
ProcessResult RunProcess(const std::vector<std::string>& argv, const fs::path& workDir = {},
                         const std::vector<std::string>& extraEnv = {});

// Runs fn in a forked child process (a separate process, e.g. for file locks) and returns its
// pid. The child ends with fn's result (99 when fn throws) without running the parent's exit
// handlers.
int ForkChild(const std::function<int()>& fn);
// Waits for a child of ForkChild: its exit code, 128 + signal number, or -1.
int WaitChild(int pid);
// ForkChild and WaitChild in one.
int InChild(const std::function<int()>& fn);

// Starts a program like RunProcess (its output thrown away) and kills it with SIGKILL as soon as
// `when` holds, polled every millisecond for at most `limit`; true when it was killed before it
// ended on its own.
bool RunAndKill(const std::vector<std::string>& argv, const fs::path& workDir,
                const std::vector<std::string>& extraEnv, const std::function<bool()>& when,
                std::chrono::seconds limit);

// Moves this process into a mount namespace of its own (as root directly, otherwise inside a user
// namespace where this user is root), so mounts it makes are seen by it alone; to be called
// before any thread exists. False where the system allows neither.
bool EnterPrivateMounts();

// A program running in the background with its output thrown away; ended (SIGTERM, then waited
// for) when the object goes.
class BackgroundProcess {
public:
    explicit BackgroundProcess(std::vector<std::string> argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    bool Running();

private:
    int pid_ = -1;
};

// Path of a program built by this project (in the build's bin folder).
fs::path BuiltProgram(const std::string& name);

}  // namespace testsupport

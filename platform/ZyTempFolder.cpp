#include "platform/ZyTempFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileOutput.h"
#include "platform/internal/PlatformLogLine.h"

namespace {

// A folder whose process number belongs to a running process is still taken for abandoned when
// it is older than this: the number has been given to another process since.
constexpr std::time_t kReusedProcessAge = 60;

std::string TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string root = (tmp && *tmp == '/') ? tmp : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string SafePrefix(const std::string& prefix) {
    std::string out;
    for (char c : prefix)
        out += ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
                   ? c
                   : '_';
    return out.empty() ? "corvantis" : out;
}

// The process folder: made with the first private folder, removed with the last. Its lock is a
// flock on the folder itself, held through `lockFd` (closed on exec, so no started program
// inherits it).
struct TRunFolder {
    std::string path;  // with a trailing "/"
    int lockFd = -1;
    int users = 0;
    pid_t owner = 0;  // a child made by fork inherits the record, not the folder
};

std::mutex gRunMutex;
TRunFolder gRun;

bool SameFolder(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode) &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void DropRunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(gRun.path, ec);
    if (gRun.lockFd >= 0) ::close(gRun.lockFd);
    gRun = TRunFolder{};
}

// Under gRunMutex: the process folder, made when there is none (or it has gone).
std::string AcquireRunFolder() {
    if (gRun.owner != ::getpid()) {
        if (gRun.lockFd >= 0) ::close(gRun.lockFd);
        gRun = TRunFolder{};
    }
    if (gRun.users > 0 && SameFolder(gRun.lockFd, gRun.path)) {
        ++gRun.users;
        return gRun.path;
    }
    if (gRun.lockFd >= 0) ::close(gRun.lockFd);
    gRun = TRunFolder{};
    const std::string root = TempRoot();
    std::string pattern = root + "/" + kTempRunFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("Cannot create a temporary folder in " + root + ": " + OsErrorText(errno));
    const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || !SameFolder(fd, pattern)) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        ::rmdir(pattern.c_str());
        throw std::runtime_error("Cannot hold the temporary folder " + pattern + ": " + OsErrorText(error));
    }
    gRun.path = pattern + "/";
    gRun.lockFd = fd;
    gRun.users = 1;
    gRun.owner = ::getpid();
    return gRun.path;
}

void ReleaseRunFolder(const std::string& run) {
    std::lock_guard<std::mutex> lock(gRunMutex);
    if (run.empty() || run != gRun.path || gRun.users <= 0 || gRun.owner != ::getpid()) return;
    if (--gRun.users == 0) DropRunFolder();
}

// The process number in a folder name "corvantis-run-<pid>-XXXXXX"; 0 when there is none.
pid_t ProcessOfFolder(const std::string& name) {
    const std::size_t start = std::strlen(kTempRunFolderPrefix);
    const std::size_t end = name.find('-', start);
    if (end == std::string::npos || end == start || end - start > 9) return 0;
    pid_t pid = 0;
    for (std::size_t i = start; i < end; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool ProcessRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

TPrivateTempFolder::TPrivateTempFolder(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(gRunMutex);
    run_ = AcquireRunFolder();
    std::string pattern = run_ + SafePrefix(prefix) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        const int error = errno;
        if (--gRun.users == 0) DropRunFolder();
        throw std::runtime_error("Cannot create a temporary folder in " + run_ + ": " + OsErrorText(error));
    }
    path_ = pattern + "/";
}

TPrivateTempFolder::~TPrivateTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    ReleaseRunFolder(run_);
}

int RemoveAbandonedTempFolders() {
    int removed = 0;
    try {
        std::lock_guard<std::mutex> lock(gRunMutex);
        const std::string root = TempRoot();
        DIR* dir = ::opendir(root.c_str());
        if (!dir) return 0;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind(kTempRunFolderPrefix, 0) == 0) names.push_back(name);
        }
        ::closedir(dir);
        const std::time_t now = std::time(nullptr);
        for (const std::string& name : names) {
            const std::string path = root + "/" + name;
            if (path + "/" == gRun.path && gRun.owner == ::getpid()) continue;
            const TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st {};
            if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
            // Held by a process that runs: in use.
            if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
            // Not held: a process that has ended, or one that has only just made the folder and
            // is about to take its lock.
            if (ProcessRuns(ProcessOfFolder(name)) && now - st.st_mtime < kReusedProcessAge) continue;
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
            if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
                ++removed;
                PlatformLogLine(TPlatformLogLevel::Information,
                                "Temporary folder \"" + path + "\" of an ended run removed.");
            } else {
                PlatformLogLine(TPlatformLogLevel::Warning,
                                "Temporary folder \"" + path + "\" of an ended run cannot be removed.");
            }
        }
    } catch (...) {
    }
    return removed;
}

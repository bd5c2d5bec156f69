/*
 * Finds switches by exact comparison, skipping index 0, and keeps one process-wide argument list
 * behind a mutex.
 */
#include "shared/core/ZyCommandLine.h"

#include <mutex>

std::string GetSwitchValue(const TStrings& args, const std::string& name, const std::string& defaultValue) {
    std::string result = defaultValue;
    const std::string key = "-" + name;
    // args.size() - 1 arguments follow the program; the last one cannot carry a value.
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        // The next argument is taken even when it starts with "-": for "-a -b x", switch a gets
        // "-b" and b gets "x".
        if (args[i] == key) result = args[i + 1];
    }
    return result;
}

bool HasSwitch(const TStrings& args, const std::string& name) {
    const std::string key = "-" + name;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == key) return true;
    }
    return false;
}

TStrings ArgumentsFromArgv(int argc, const char* const* argv) {
    TStrings args;
    // A null argv gives an empty list; a null element becomes an empty string, so later arguments
    // keep their index.
    for (int i = 0; i < argc && argv != nullptr; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return args;
}

namespace {
std::mutex& ArgumentsMutex() {
    static std::mutex mutex;
    return mutex;
}
TStrings& StoredArguments() {
    static TStrings args;
    return args;
}
}  // namespace

void SetProgramArguments(const TStrings& args) {
    std::lock_guard<std::mutex> lock(ArgumentsMutex());
    StoredArguments() = args;
}

TStrings GetProgramArguments() {
    std::lock_guard<std::mutex> lock(ArgumentsMutex());
    // The copy is made before the lock is released, so a later SetProgramArguments does not change
    // the caller's list.
    return StoredArguments();
}

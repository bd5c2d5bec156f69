/*
 * Asks the system afresh at each call and keeps nothing between calls.
 */
#include "platform/ZyUserInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

std::string CurrentUserName() {
    // Holds the strings that entry points to, so the name is copied into the result before the
    // buffer goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0')
        return found->pw_name;
    for (const char* name : {"USER", "LOGNAME"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return {};
}

std::string ComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte of the zeroed array is never offered, so the name stays terminated.
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    return name;
}

unsigned long CurrentUserId() { return static_cast<unsigned long>(::geteuid()); }

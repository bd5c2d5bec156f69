/*
 * Answers questions about the system from three sources: os-release text, uname and environment
 * variables. Each call reads its source anew and nothing is cached. A source that cannot be read
 * shows up as an empty string or false, which makes the name lookup go on to its next source.
 */
#include "platform/ZyOsInfo.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string ReadText(const char* file) {
    std::ifstream in(file);
    if (!in) return std::string();
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return v && *v;
}

}  // namespace

std::string OsReleasePrettyName(const std::string& osReleaseText) {
    std::istringstream in(osReleaseText);
    std::string line;
    std::string pretty;
    std::string name;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        // Blank lines have no "=" and are skipped; a comment line that has one yields a key
        // starting with "#", which matches neither name below.
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        // Shell-style quoting: one pair of quotes around the value, backslash escapes inside.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const char q = value.front();
            value = value.substr(1, value.size() - 2);
            if (q == '"') {
                std::string plain;
                for (std::size_t i = 0; i < value.size(); ++i) {
                    // The backslash is dropped and the character after it kept, so a\"b becomes
                    // a"b; a backslash at the very end stays. Single-quoted text is left as it is.
                    if (value[i] == '\\' && i + 1 < value.size()) ++i;
                    plain += value[i];
                }
                value = plain;
            }
        }
        // A later assignment replaces an earlier one, and the choice between the two keys waits
        // until all lines are read, so their order does not matter.
        if (key == "PRETTY_NAME") pretty = value;
        else if (key == "NAME") name = value;
    }
    return pretty.empty() ? name : pretty;
}

std::string OperatingSystemName() {
    std::string name = OsReleasePrettyName(ReadText("/etc/os-release"));
    if (name.empty()) name = OsReleasePrettyName(ReadText("/usr/lib/os-release"));
    if (!name.empty()) return name;
    utsname u{};
    if (uname(&u) != 0) return std::string();
    return std::string(u.sysname) + " " + u.release;
}

bool KernelVersion(int& major, int& minor) {
    utsname u{};
    if (uname(&u) != 0) return false;
    char* end = nullptr;
    // For "6.8.0-generic" the first strtol stops at the dot with 6 and the second at the next dot
    // with 8. The outputs are written only after both succeed.
    const long ma = std::strtol(u.release, &end, 10);
    if (end == u.release || *end != '.') return false;
    const char* rest = end + 1;
    const long mi = std::strtol(rest, &end, 10);
    if (end == rest) return false;
    major = static_cast<int>(ma);
    minor = static_cast<int>(mi);
    return true;
}

bool IsRemoteSessionNow() {
    return EnvSet("SSH_CONNECTION") || EnvSet("SSH_CLIENT") || EnvSet("SSH_TTY") || EnvSet("XRDP_SESSION");
}

std::string RemoteClientAddress() {
    for (const char* name : {"SSH_CLIENT", "SSH_CONNECTION"}) {
        if (EnvSet(name)) {
            const std::string text = std::getenv(name);
            // The address is the first blank-separated field; without a blank, find gives npos and
            // substr returns the whole text.
            return text.substr(0, text.find(' '));
        }
    }
    return std::string();
}

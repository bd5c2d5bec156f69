#include "ZyTempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "FileOutput.h"

namespace {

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

}  // namespace

TPrivateTempFolder::TPrivateTempFolder(const std::string& prefix) {
    std::string pattern = TempRoot() + "/" + SafePrefix(prefix) + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Cannot create a temporary folder in " + TempRoot() + ": " + OsErrorText(errno));
    path_ = pattern + "/";
}

TPrivateTempFolder::~TPrivateTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

#pragma once
// Helpers of the road tests (deploy, publish, single-file program): fixture files made at test
// time, the stand-in player, and looks into ZIP archives through Info-ZIP's own tools.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/TestSupport.h"

namespace roadtest {

namespace fs = std::filesystem;

// Bytes that no deflate makes smaller.
inline std::string RandomBytes(std::size_t size, std::uint32_t seed = 7) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(random() & 0xFF);
    return data;
}

// Text that deflates well.
inline std::string TextBytes(std::size_t size) {
    static const std::string line = "Corvantis publishes documents, pictures and videos in one folder.\n";
    std::string data;
    data.reserve(size + line.size());
    while (data.size() < size) data += line;
    data.resize(size);
    return data;
}

inline void WriteBytes(const fs::path& file, const std::string& data) {
    fs::create_directories(file.parent_path());
    testsupport::WriteFileText(file, data);
}

// Relative path -> content of every file below the folder.
inline std::map<std::string, std::string> FolderContent(const fs::path& folder) {
    std::map<std::string, std::string> content;
    if (!fs::exists(folder)) return content;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) content[fs::relative(e.path(), folder).generic_string()] = testsupport::ReadFileText(e.path());
    return content;
}

// Relative paths of every file below the folder, sorted.
inline std::vector<std::string> FolderFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& [name, data] : FolderContent(folder)) names.push_back(name);
    return names;
}

// The built stand-in player (tests/engine/support/StandInPlayer.cpp).
inline fs::path StandInPlayer() { return testsupport::BuiltProgram("corvantis_standin_player"); }

// Waits up to the time for a file to appear and to hold a complete record ("end" line).
inline bool WaitForRecord(const fs::path& file, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(file) && testsupport::ReadFileText(file).find("end\n") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Entry name -> method ("stor", "defN", ...) from zipinfo's listing.
inline std::map<std::string, std::string> ZipMethods(const fs::path& archive) {
    const auto listing = testsupport::RunProcess({"unzip", "-Z", "-l", archive.string()});
    std::map<std::string, std::string> methods;
    std::size_t start = 0;
    while (start < listing.out.size()) {
        const std::size_t end = listing.out.find('\n', start);
        const std::string line = listing.out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? listing.out.size() : end + 1;
        // "-rw-r--r--  3.0 unx     1234 tx     1200 defN 24-Jan-01 12:00 name"
        if (line.size() < 11 || std::string("-d?l").find(line[0]) == std::string::npos) continue;
        std::vector<std::string> fields;
        std::size_t p = 0;
        for (int i = 0; i < 9 && p < line.size(); ++i) {
            while (p < line.size() && line[p] == ' ') ++p;
            const std::size_t q = line.find(' ', p);
            fields.push_back(line.substr(p, q - p));
            p = q == std::string::npos ? line.size() : q;
        }
        while (p < line.size() && line[p] == ' ') ++p;
        if (fields.size() == 9) methods[line.substr(p)] = fields[6];
    }
    return methods;
}

}  // namespace roadtest

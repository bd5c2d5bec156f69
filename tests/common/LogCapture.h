#pragma once
// A real process log for tests: a TLog writing into a private temporary folder (its settings in a
// private registry), installed with SetLog while the object lives.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

#include "tests/common/TestSupport.h"
#include "shared/core/ZyLog.h"

namespace testsupport {

class TLogCapture {
public:
    TLogCapture() {
        log_.SetLogPath(dir_.str());
        log_.SetEnabled(true);
        SetLog(&log_);
    }
    ~TLogCapture() {
        SetLog(nullptr);
        log_.CloseLogFile();
    }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // Every log file of the folder by path, with its whole content. Closes the current file first
    // so that everything written so far is on disk.
    std::map<std::string, std::string> Files() {
        log_.CloseLogFile();
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
            if (entry.is_regular_file()) files[entry.path().string()] = ReadFileText(entry.path());
        return files;
    }

    // What was logged since the last Clear() (or since the start), over every file of the folder
    // in path order: the log may move to another file name at any time.
    std::string Text() {
        std::string all;
        for (const auto& [file, content] : Files()) {
            const auto seen = marks_.find(file);
            const std::size_t from = seen == marks_.end() ? 0 : std::min(seen->second, content.size());
            all += content.substr(from);
        }
        return all;
    }
    bool Has(const std::string& piece) { return Text().find(piece) != std::string::npos; }
    bool Contains(const std::string& piece) { return Has(piece); }
    // How often the piece occurs (non-overlapping) in Text().
    int CountOf(const std::string& piece) {
        const std::string text = Text();
        int n = 0;
        for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + piece.size())) ++n;
        return n;
    }
    // Forget what was logged so far; Text() then shows only what comes after.
    void Clear() {
        marks_.clear();
        for (const auto& [file, content] : Files()) marks_[file] = content.size();
    }

private:
    ScopedRegistry registry_;
    TempDir dir_{"log"};
    TLog log_{"HKEY_CURRENT_USER", "Software\\CorvantisTests\\CaptureLog", "CaptureTest", ""};
    std::map<std::string, std::size_t> marks_;
};

}  // namespace testsupport

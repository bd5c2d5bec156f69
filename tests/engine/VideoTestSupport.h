#pragma once
// Shared pieces of the video tests: a real log in a private folder, and small media files
// made from their leading bytes.

#include <filesystem>
#include <map>
#include <string>

#include "TestSupport.h"
#include "ZyLog.h"

namespace videotest {

namespace fs = std::filesystem;

// A real log writing into a private folder, installed as the process log.
class LogCapture {
public:
    LogCapture() : log_("HKEY_CURRENT_USER", "Software\\CorvantisTests\\VideoLog", "VideoTest", "") {
        log_.SetLogPath(dir_.str());
        log_.SetEnabled(true);
        SetLog(&log_);
    }
    ~LogCapture() {
        SetLog(nullptr);
        log_.CloseLogFile();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far, over every file of the folder.
    std::string Text() {
        log_.CloseLogFile();
        std::string all;
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            if (entry.is_regular_file()) files[entry.path().string()] = testsupport::ReadFileText(entry.path());
        for (const auto& [name, content] : files) all += content;
        return all;
    }
    bool Has(const std::string& piece) { return Text().find(piece) != std::string::npos; }

private:
    testsupport::ScopedRegistry registry_;
    testsupport::TempDir dir_{"videolog"};
    TLog log_;
};

inline const std::string kError = " [*****Error] ";
inline const std::string kDebug = " [Debug] ";

// Leading bytes of an MP4 file (an "ftyp" box), enough for the library to accept it.
inline std::string Mp4Bytes(const std::string& tail = "movie data") {
    return std::string("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24) + tail;
}
inline std::string Mp3Bytes(const std::string& tail = "audio data") {
    return std::string("ID3\x04\0\0\0\0\0\0", 10) + tail;
}
inline std::string OggBytes(const std::string& tail = "ogg data") { return std::string("OggS\0\x02", 6) + tail; }

inline void WriteFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    testsupport::WriteFileText(file, content);
}

}  // namespace videotest

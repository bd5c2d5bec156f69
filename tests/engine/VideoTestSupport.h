#pragma once
// Shared pieces of the video tests: a real log in a private folder, and small media files
// made from their leading bytes.

#include <filesystem>
#include <map>
#include <string>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "shared/core/ZyLog.h"

namespace videotest {

namespace fs = std::filesystem;

using LogCapture = testsupport::TLogCapture;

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

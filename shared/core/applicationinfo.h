#pragma once
// TApplicationInfo: two facts of an executable file, its date and its version words.
//
// The version comes from the marked version record that the build writes into each of our
// programs (AppVersionRecord.h); a file without such a record has no version, like a Windows
// program without a version resource.

#include <cstdint>
#include <string>

class TApplicationInfo {
public:
    TApplicationInfo() = default;

    // Sets FileDate from the file's modification time (the date alone, in the default date-time
    // form of the process's format settings), then the four version words from the file's
    // version record. True when a record was found. A missing file gives false and changes
    // nothing; a file without a record gives false with FileDate set.
    bool ReadFileInfo(const std::string& fileName);

    // "Major.Minor.Release.Build".
    std::string VersionText() const;

    std::string FileDate;
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    std::uint16_t Release = 0;
    std::uint16_t Build = 0;
};

#pragma once
// TApplicationInfo: two facts of an executable file, its date and its version words.
//
// A Windows program (PE32 or PE32+) gives the fixed file information of its version resource.
// Any other file gives the marked version record that the build writes into each of our
// programs (AppVersionRecord.h); a file without such a record has no version.

#include <cstdint>
#include <string>

class TApplicationInfo {
public:
    TApplicationInfo() = default;

    // Sets FileDate from the file's modification time (the date alone, in the default date-time
    // form of the process's format settings), then the four version words from the file's
    // version resource or record. True when a record was found, and for a Windows program when
    // it has a version resource (even one without fixed file information, which leaves the
    // words as they were). A missing file gives false and changes nothing; a file without a
    // version gives false with FileDate set.
    bool ReadFileInfo(const std::string& fileName);

    // "Major.Minor.Release.Build".
    std::string VersionText() const;

    std::string FileDate;
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    std::uint16_t Release = 0;
    std::uint16_t Build = 0;
};

// "major.minor.release.build" of the file's version record; "0.0.0.0" without one.
std::string GetFileVersionString(const std::string& filePath);
// "major.minor"; "0.0" without a version record.
std::string GetShortVersionString(const std::string& filePath);

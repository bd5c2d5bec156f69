#pragma once
// The version words of a program, written by the build into every executable as a small marked
// record, the counterpart of a Windows version resource (ELF files have none).
//
// Layout, 32 bytes: a 16-byte marker, the words major, minor, release and build (16 bits each,
// little-endian), a 32-bit little-endian check (FNV-1a of the 24 bytes before it) and a 4-byte
// end marker. The record lies in its own section (kVersionRecordSection) of the executable;
// TApplicationInfo.ReadFileInfo looks for that section and otherwise scans the file for a record
// whose check holds.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t kVersionRecordSize = 32;
using TVersionRecordBytes = std::array<unsigned char, kVersionRecordSize>;

inline constexpr const char* kVersionRecordSection = ".corvantis_ver";

namespace versionrecord {
inline constexpr unsigned char kMarker[16] = {0x7F, 'C', 'O', 'R', 'V', 'A', 'N', 'T',
                                              'I',  'S', '-', 'V', 'E', 'R', 0x01, 0x02};
inline constexpr unsigned char kEnd[4] = {0x02, 0x01, 'V', 'R'};
inline constexpr std::size_t kCheckOffset = 24;

constexpr std::uint32_t Fnv1a(const unsigned char* p, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}
}  // namespace versionrecord

constexpr TVersionRecordBytes MakeVersionRecord(std::uint16_t major, std::uint16_t minor,
                                                std::uint16_t release, std::uint16_t build) {
    TVersionRecordBytes r{};
    for (std::size_t i = 0; i < 16; ++i) r[i] = versionrecord::kMarker[i];
    const std::uint16_t words[4] = {major, minor, release, build};
    for (std::size_t i = 0; i < 4; ++i) {
        r[16 + 2 * i] = static_cast<unsigned char>(words[i] & 0xFF);
        r[17 + 2 * i] = static_cast<unsigned char>(words[i] >> 8);
    }
    std::uint32_t check = 2166136261u;
    for (std::size_t i = 0; i < versionrecord::kCheckOffset; ++i) {
        check ^= r[i];
        check *= 16777619u;
    }
    for (std::size_t i = 0; i < 4; ++i) r[24 + i] = static_cast<unsigned char>((check >> (8 * i)) & 0xFF);
    for (std::size_t i = 0; i < 4; ++i) r[28 + i] = versionrecord::kEnd[i];
    return r;
}

// True when the 32 bytes at p are a record with a valid marker, check and end marker; then the
// words are set.
bool ParseVersionRecord(const unsigned char* p, std::uint16_t& major, std::uint16_t& minor,
                        std::uint16_t& release, std::uint16_t& build);

// This program's own record (kept in every executable that links corvantis_core).
extern "C" const TVersionRecordBytes CorvantisVersionRecord;

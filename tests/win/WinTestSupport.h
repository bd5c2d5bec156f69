#pragma once
// Helpers of the Windows-side tests: the cross-built programs, icon files made at test time, and
// a reader of PE headers written independently of the icon tool's own, so that a fault in the
// tool cannot hide behind the same fault in the check.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/iconmod/IconFile.h"

namespace wintest {

namespace fs = std::filesystem;

// The Windows stub and the Windows stand-in player, when the build made them.
inline std::optional<fs::path> WindowsStub() {
#ifdef CORVANTIS_STUB_WIN_EXE
    if (fs::exists(CORVANTIS_STUB_WIN_EXE)) return fs::path(CORVANTIS_STUB_WIN_EXE);
#endif
    return std::nullopt;
}

inline std::optional<fs::path> WindowsStandInPlayer() {
#ifdef CORVANTIS_STANDIN_WIN_EXE
    if (fs::exists(CORVANTIS_STANDIN_WIN_EXE)) return fs::path(CORVANTIS_STANDIN_WIN_EXE);
#endif
    return std::nullopt;
}

inline std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

inline void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
inline uint16_t Get16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s.at(at)) | static_cast<uint8_t>(s.at(at + 1)) << 8);
}
inline uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | static_cast<uint32_t>(Get16(s, at + 2)) << 16; }
inline void Set32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.at(at + i) = static_cast<char>(v >> (8 * i));
}

// A 32-bit bitmap icon image of n x n pixels with its mask, filled from `seed`.
inline TIconImage BitmapImage(int n, uint32_t seed) {
    TIconImage image;
    image.Width = static_cast<uint8_t>(n >= 256 ? 0 : n);
    image.Height = image.Width;
    image.Planes = 1;
    image.BitCount = 32;
    std::string& d = image.Data;
    Put32(d, 40);
    Put32(d, static_cast<uint32_t>(n));
    Put32(d, static_cast<uint32_t>(2 * n));
    Put16(d, 1);
    Put16(d, 32);
    for (int i = 0; i < 6; ++i) Put32(d, 0);
    d += RandomBytes(static_cast<size_t>(n) * n * 4, seed);
    d += std::string(static_cast<size_t>((n + 31) / 32 * 4) * n, '\0');
    return image;
}

// A PNG-compressed image as icons carry them for 256 pixels (signature and header chunk, then
// data that nobody here decodes).
inline TIconImage PngImage(uint32_t seed, size_t bytes) {
    TIconImage image;
    image.Planes = 1;
    image.BitCount = 32;
    std::string& d = image.Data;
    d = std::string("\x89PNG\r\n\x1a\n", 8);
    d += std::string("\0\0\0\x0dIHDR", 8);
    d += std::string("\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0", 13);
    d += RandomBytes(bytes, seed);
    return image;
}

// A PE image's headers as the loader reads them.
struct PeView {
    struct Section {
        std::string Name;
        uint32_t VirtualSize = 0;
        uint32_t VirtualAddress = 0;
        uint32_t RawSize = 0;
        uint32_t RawPointer = 0;
    };
    size_t Coff = 0;
    size_t Optional = 0;
    uint32_t EntryPoint = 0;
    uint32_t SectionAlignment = 0;
    uint32_t FileAlignment = 0;
    uint32_t SizeOfImage = 0;
    uint32_t SizeOfHeaders = 0;
    uint32_t Checksum = 0;
    std::vector<std::pair<uint32_t, uint32_t>> Directories;
    std::vector<Section> Sections;

    static PeView Read(const std::string& f) {
        PeView v;
        v.Coff = Get32(f, 0x3C) + 4;
        v.Optional = v.Coff + 20;
        const bool plus = Get16(f, v.Optional) == 0x20B;
        v.EntryPoint = Get32(f, v.Optional + 16);
        v.SectionAlignment = Get32(f, v.Optional + 32);
        v.FileAlignment = Get32(f, v.Optional + 36);
        v.SizeOfImage = Get32(f, v.Optional + 56);
        v.SizeOfHeaders = Get32(f, v.Optional + 60);
        v.Checksum = Get32(f, v.Optional + 64);
        const size_t dirs = v.Optional + (plus ? 112 : 96);
        for (uint32_t i = 0; i < Get32(f, dirs - 4); ++i) v.Directories.emplace_back(Get32(f, dirs + 8 * i), Get32(f, dirs + 8 * i + 4));
        const size_t table = v.Optional + Get16(f, v.Coff + 16);
        for (uint16_t i = 0; i < Get16(f, v.Coff + 2); ++i) {
            const size_t h = table + 40 * i;
            Section s;
            s.Name = std::string(f.data() + h, strnlen(f.data() + h, 8));
            s.VirtualSize = Get32(f, h + 8);
            s.VirtualAddress = Get32(f, h + 12);
            s.RawSize = Get32(f, h + 16);
            s.RawPointer = Get32(f, h + 20);
            v.Sections.push_back(s);
        }
        return v;
    }

    const Section* Find(const std::string& name) const {
        for (const auto& s : Sections)
            if (s.Name == name) return &s;
        return nullptr;
    }
    // The bytes the loader maps for a section (its file data, cut to its size in memory).
    static std::string Content(const std::string& f, const Section& s) {
        const uint32_t size = s.VirtualSize != 0 && s.VirtualSize < s.RawSize ? s.VirtualSize : s.RawSize;
        return s.RawSize == 0 ? std::string() : f.substr(s.RawPointer, size);
    }
};

}  // namespace wintest

#pragma once
// Little-endian fields (and the big-endian 32-bit one a few formats use) in byte buffers: read at
// a position, appended to a byte string or vector, set in place. Callers check the bounds.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::uint16_t GetLe16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (static_cast<unsigned>(p[1]) << 8));
}
constexpr std::uint32_t GetLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(GetLe16(p)) | (static_cast<std::uint32_t>(GetLe16(p + 2)) << 16);
}
constexpr std::uint32_t GetBe32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

inline const unsigned char* BytesAt(const std::string& s, std::size_t at) {
    return reinterpret_cast<const unsigned char*>(s.data()) + at;
}
inline std::uint16_t Get16(const std::string& s, std::size_t at) { return GetLe16(BytesAt(s, at)); }
inline std::uint32_t Get32(const std::string& s, std::size_t at) { return GetLe32(BytesAt(s, at)); }
inline std::uint32_t GetBig32(const std::string& s, std::size_t at) { return GetBe32(BytesAt(s, at)); }

// Appends to a std::string or a std::vector of bytes.
template <typename Bytes>
void Put16(Bytes& out, std::uint16_t v) {
    using Element = typename Bytes::value_type;
    out.push_back(static_cast<Element>(v & 0xFF));
    out.push_back(static_cast<Element>(v >> 8));
}
template <typename Bytes>
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

inline void Set16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
inline void Set32(std::string& s, std::size_t at, std::uint32_t v) {
    Set16(s, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Set16(s, at + 2, static_cast<std::uint16_t>(v >> 16));
}

#include "Crc32.h"

#include <array>
#include <fstream>
#include <vector>

namespace {

std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const void* buffer, std::size_t length) {
    static const std::array<std::uint32_t, 256> kTable = MakeTable();
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFF];
    return crc;
}

std::uint32_t Crc32OfFile(const std::string& fileName) {
    constexpr std::size_t kBufferSize = 65536;
    std::ifstream file(fileName, std::ios::binary);
    if (!file) return 0;
    std::vector<char> buffer(kBufferSize);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = file.gcount();
        if (file.bad()) return 0;
        crc = Crc32Update(crc, buffer.data(), static_cast<std::size_t>(got));
        if (got < static_cast<std::streamsize>(kBufferSize)) break;
    }
    return crc ^ 0xFFFFFFFFu;
}

/*
 * Feeds blocks of bytes through zlib's crc32 while carrying the uninverted register between calls,
 * so a file is summed block by block and inverted once at the end.
 */
#include "shared/core/Crc32.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <vector>

std::uint32_t Crc32Update(std::uint32_t crc, const void* buffer, std::size_t length) {
    // zlib inverts before and after each call; this step works on the raw register.
    const auto* bytes = static_cast<const Bytef*>(buffer);
    uLong value = ~crc & 0xFFFFFFFFu;
    while (length > 0) {
        // zlib takes the length as a uInt, so a larger buffer goes in steps of at most 1 GiB.
        const uInt step = static_cast<uInt>(std::min<std::size_t>(length, 1u << 30));
        value = crc32(value, bytes, step);
        bytes += step;
        length -= step;
    }
    return static_cast<std::uint32_t>(~value & 0xFFFFFFFFu);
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
        // A short block ends the file; one of exactly 65536 bytes takes a second pass with 0
        // bytes, which leaves crc unchanged.
        if (got < static_cast<std::streamsize>(kBufferSize)) break;
    }
    return crc ^ 0xFFFFFFFFu;
}

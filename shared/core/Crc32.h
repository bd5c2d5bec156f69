#pragma once
// CRC-32 (the reflected polynomial 0xEDB88320, as in ZIP and PNG) of a buffer or a whole file,
// computed by zlib.

#include <cstddef>
#include <cstdint>
#include <string>

// One step over a buffer, without initial or final inversion:
// for every byte crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF].
std::uint32_t Crc32Update(std::uint32_t crc, const void* buffer, std::size_t length);
// The standard CRC-32 of the file's bytes (start 0xFFFFFFFF, final inversion), read in blocks of
// 65536 bytes. A file that cannot be opened or read gives 0.
std::uint32_t Crc32OfFile(const std::string& fileName);

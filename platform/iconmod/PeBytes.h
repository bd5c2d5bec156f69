#pragma once
// Fields of Windows file formats (little-endian, LittleEndian.h) and their alignment.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/LittleEndian.h"

inline uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

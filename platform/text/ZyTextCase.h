#pragma once
// Case folding of UTF-8 texts, shared by the platform layer (file masks) and the helper services
// (ZyfileText.h includes this header).

#include <string>

// Lower / upper case of ASCII and the common European letters (Latin-1, Latin Extended-A,
// Greek, Cyrillic); other bytes are kept. Invalid UTF-8 is kept byte for byte.
std::string LowerCaseText(const std::string& text);
std::string UpperCaseText(const std::string& text);

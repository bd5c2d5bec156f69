#pragma once
// Case folding of UTF-8 texts, shared by the platform layer (file masks) and the helper services
// (ZyfileText.h includes this header).

#include <string>

// Lower / upper case of ASCII and the common European letters (Latin-1, Latin Extended-A,
// Greek, Cyrillic); other bytes are kept. Invalid UTF-8 is kept byte for byte.
std::string LowerCaseText(const std::string& text);
std::string UpperCaseText(const std::string& text);

// Unicode simple case folding (the "C" and "S" mappings of the Unicode character database,
// Unicode 15.0), the way Windows file systems compare names: two names that fold to the same
// text name one file there ("Ärger.pdf" and "ärger.pdf", "Case.pdf" and "case.pdf"). Every
// letter of every script folds, one code point to one; invalid UTF-8 is kept byte for byte.
std::string FoldCaseText(const std::string& text);
char32_t FoldCaseCodepoint(char32_t c);

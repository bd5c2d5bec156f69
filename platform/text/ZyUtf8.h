#pragma once
// UTF-8 checks shared by the writers and readers of stored texts. Part of the small text library
// (platform/text) that the platform layer, the icon tool and the build-time tools link.

#include <cstddef>
#include <string>

// Length of the well-formed UTF-8 sequence at text[pos] and its code point; 0 when the bytes
// there do not form one (overlong forms, surrogates and values above U+10FFFF included).
std::size_t DecodeUtf8At(const std::string& text, std::size_t pos, char32_t& cp);

// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(const std::string& text);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

/*
 * Checks names character by character and takes a project's name from its file path; the two key
 * filters judge one typed character, while IsValidProjectName judges a finished text.
 */
#include "engine/ProjectNames.h"

#include <algorithm>

#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"

bool IsProjectNameChar(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'-' ||
           c == U'_' || c == 8;
}

bool IsFileNameChar(char32_t c) {
    switch (c) {
        case U'"':
        case U'*':
        case U'/':
        case U':':
        case U'<':
        case U'>':
        case U'?':
        case U'\\':
        case U'|':
            return false;
        default:
            return true;
    }
}

bool IsValidProjectName(const std::string& text) {
    if (text.empty()) return false;
    // Works on bytes, so "é" fails at 0xC3. Backspace passes the filter as a key press but is
    // excluded here, as it cannot be part of a finished name.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsProjectNameChar(static_cast<unsigned char>(c)) && c != 8; });
}

void SplitFilePath(const std::string& path, std::string& folder, std::string& name) {
    folder = ExtractFilePath(path);
    name = ExtractFileNameNoExt(path);
}

std::string GetProjectNameFromPath(const std::string& path) { return TrimText(ExtractFileNameNoExt(path)); }

/*
 * Matches a file name against a wildcard mask. Both texts are folded to lower case and decoded to
 * code points first, so "?" takes one whole character and not one byte of it. The general match
 * runs first, and only when it fails are the two special mask endings tried.
 */
#include "platform/ZyFileMask.h"

#include <vector>

#include "platform/text/ZyTextCase.h"

namespace {

// UTF-8 to code points; a byte that does not start a valid sequence stands for itself (as
// 0xDC00 + byte, outside the valid range, so it only ever matches the same byte).
std::u32string Decode(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        if (c < 0x80) { len = 1; cp = c; }
        else if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        // The length is checked before any following byte is read, so a sequence cut off by the
        // end of the text is not read past it.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        // Only one byte is skipped, so decoding resumes at the very next one: the bytes C3 61 give
        // 0xDCC3 and then "a".
        if (!ok) { out.push_back(0xDC00 + c); ++i; continue; }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// Classic wildcard match with back-tracking to the last "*".
bool Glob(const std::u32string& name, const std::u32string& mask) {
    std::size_t n = 0, m = 0, starM = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++n; ++m;
        } else if (m < mask.size() && mask[m] == U'*') {
            // The star first stands for nothing; both positions are kept for a later retry.
            starM = m++;
            starN = n;
        } else if (starM != std::u32string::npos) {
            // On a mismatch the last star takes one character more. With "aab" and "*ab" the first
            // try fails at the second "a", then the star takes the first "a" and "ab" fits.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == U'*') ++m;
    return m == mask.size();
}

}  // namespace

bool MatchesFileMask(const std::string& name, const std::string& mask) {
    if (mask.empty()) return false;
    if (mask == "*" || mask == "*.*") return true;
    const std::u32string n = Decode(LowerCaseText(name));
    const std::u32string m = Decode(LowerCaseText(mask));
    if (Glob(n, m)) return true;
    const std::size_t len = m.size();
    if (len >= 2 && m[len - 2] == U'.' && m[len - 1] == U'*') return Glob(n, m.substr(0, len - 2));
    // The test for a dot is needed because "*." shortens to "*", which alone would match "a.txt"
    // too.
    if (m[len - 1] == U'.') return n.find(U'.') == std::u32string::npos && Glob(n, m.substr(0, len - 1));
    return false;
}

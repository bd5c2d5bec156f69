/*
 * Turns UTF-8 text to lower case, upper case or a case-folded form, by fixed rules and without a
 * locale. The lower and upper conversions share one byte walker that is handed a code point
 * mapper; those mappers use arithmetic on a few alphabets and leave other characters as they are.
 * Folding is separate: it decodes sequences of any length and looks each code point up by binary
 * search in a constant table. Malformed bytes pass through unchanged in all three, so no input is
 * rejected. There is no mutable shared state and no required order of calls.
 */
#include "platform/text/ZyTextCase.h"

#include "platform/text/ZyUtf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

// Covers ASCII, Latin-1, Latin Extended-A, basic Greek and Cyrillic by their fixed distances
// between capital and small letters. One code point always gives one code point, and one without a
// rule comes back as it is.
char32_t LowerCodepoint(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // U+00D7 is the multiplication sign in the middle of the capitals; shifting it would turn it
    // into the division sign U+00F7.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    // The small partner lies outside this block, in Latin-1, so the pair rules below cannot reach
    // it.
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        // Capitals are even here and the small letter follows, so setting the lowest bit is
        // enough: 0x100 becomes 0x101, and 0x101 stays. U+0130 and U+0131 (dotted I, dotless i)
        // sit side by side but are no case pair.
        if ((c <= 0x137 || (c >= 0x14A && c <= 0x177)) && c != 0x130 && c != 0x131) return c | 1;
        // In these two stretches the parity is reversed, with odd capitals: 0x139 becomes 0x13A,
        // while 0x13A stays.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
        return c;
    }
    // U+03A2 is an unassigned gap between the capitals rho and sigma.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

// The inverse of LowerCodepoint over the same ranges; a change to a range or distance there has to
// be mirrored here.
char32_t UpperCodepoint(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c <= 0x137 || (c >= 0x14A && c <= 0x177)) && c != 0x130 && c != 0x131) return c & ~char32_t{1};
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
        return c;
    }
    // U+03C2, the final sigma, is left alone because subtracting 0x20 would give the unassigned
    // U+03A2.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

// Maps every code point the folding knows; anything else (invalid UTF-8, other scripts) is
// copied byte for byte.
template <typename Map>
std::string MapCase(const std::string& s, Map map) {
    std::string out;
    // With the two mappers used here the result has the same byte length as the input: ASCII maps
    // to ASCII, and two-byte letters map to two-byte letters.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(map(c));
            ++i;
            continue;
        }
        // Only two-byte sequences hold letters the folding knows (up to U+07FF).
        if ((c & 0xE0) == 0xC0 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80 &&
            c >= 0xC2) {
            // Joins five bits of the lead byte with six of the next. For C3 89 that is 3 * 64 + 9
            // = 0xC9, which lowers to 0xE9 and is written as C3 A9. The test for C2 or more keeps
            // out the overlong leads C0 and C1, which would decode to ASCII.
            const char32_t cp = (char32_t{c & 0x1Fu} << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            AppendUtf8(out, map(cp));
            i += 2;
            continue;
        }
        // Advances a single byte, so an ASCII letter after a broken lead is still mapped: C3 41
        // lowers to C3 61. Bytes of longer sequences also pass here one at a time, as none of them
        // looks like a two-byte lead.
        out += static_cast<char>(c);
        ++i;
    }
    return out;
}

}  // namespace

std::string LowerCaseText(const std::string& text) { return MapCase(text, LowerCodepoint); }
std::string UpperCaseText(const std::string& text) { return MapCase(text, UpperCodepoint); }

namespace {

// The simple case folding as runs: `count` code points from `first`, `stride` apart, each
// folding to itself plus `delta`. Made from the Unicode 15.0 data (every code point whose
// simple folding differs from itself, 1454 of them).
struct TFoldRun {
    std::uint32_t first;
    std::uint16_t count;
    // 2 where capitals and small letters alternate, so that the small letters in between are
    // skipped. It is used as a divisor and must not be 0.
    std::uint8_t stride;
    // Needs more than 16 bits: the table holds values from -42319 to 35267.
    std::int32_t delta;
};

// Must stay sorted by first, with no run reaching past the start of the next, because the lookup
// examines only one run.
constexpr TFoldRun kFoldRuns[] = {
    {0x0041, 26, 1, 32}, {0x00B5, 1, 1, 775}, {0x00C0, 23, 1, 32},
    {0x00D8, 7, 1, 32}, {0x0100, 24, 2, 1}, {0x0132, 3, 2, 1},
    {0x0139, 8, 2, 1}, {0x014A, 23, 2, 1}, {0x0178, 1, 1, -121},
    {0x0179, 3, 2, 1}, {0x017F, 1, 1, -268}, {0x0181, 1, 1, 210},
    {0x0182, 2, 2, 1}, {0x0186, 1, 1, 206}, {0x0187, 1, 1, 1},
    {0x0189, 2, 1, 205}, {0x018B, 1, 1, 1}, {0x018E, 1, 1, 79},
    {0x018F, 1, 1, 202}, {0x0190, 1, 1, 203}, {0x0191, 1, 1, 1},
    {0x0193, 1, 1, 205}, {0x0194, 1, 1, 207}, {0x0196, 1, 1, 211},
    {0x0197, 1, 1, 209}, {0x0198, 1, 1, 1}, {0x019C, 1, 1, 211},
    {0x019D, 1, 1, 213}, {0x019F, 1, 1, 214}, {0x01A0, 3, 2, 1},
    {0x01A6, 1, 1, 218}, {0x01A7, 1, 1, 1}, {0x01A9, 1, 1, 218},
    {0x01AC, 1, 1, 1}, {0x01AE, 1, 1, 218}, {0x01AF, 1, 1, 1},
    {0x01B1, 2, 1, 217}, {0x01B3, 2, 2, 1}, {0x01B7, 1, 1, 219},
    {0x01B8, 1, 1, 1}, {0x01BC, 1, 1, 1}, {0x01C4, 1, 1, 2},
    {0x01C5, 1, 1, 1}, {0x01C7, 1, 1, 2}, {0x01C8, 1, 1, 1},
    {0x01CA, 1, 1, 2}, {0x01CB, 9, 2, 1}, {0x01DE, 9, 2, 1},
    {0x01F1, 1, 1, 2}, {0x01F2, 2, 2, 1}, {0x01F6, 1, 1, -97},
    {0x01F7, 1, 1, -56}, {0x01F8, 20, 2, 1}, {0x0220, 1, 1, -130},
    {0x0222, 9, 2, 1}, {0x023A, 1, 1, 10795}, {0x023B, 1, 1, 1},
    {0x023D, 1, 1, -163}, {0x023E, 1, 1, 10792}, {0x0241, 1, 1, 1},
    {0x0243, 1, 1, -195}, {0x0244, 1, 1, 69}, {0x0245, 1, 1, 71},
    {0x0246, 5, 2, 1}, {0x0345, 1, 1, 116}, {0x0370, 2, 2, 1},
    {0x0376, 1, 1, 1}, {0x037F, 1, 1, 116}, {0x0386, 1, 1, 38},
    {0x0388, 3, 1, 37}, {0x038C, 1, 1, 64}, {0x038E, 2, 1, 63},
    {0x0391, 17, 1, 32}, {0x03A3, 9, 1, 32}, {0x03C2, 1, 1, 1},
    {0x03CF, 1, 1, 8}, {0x03D0, 1, 1, -30}, {0x03D1, 1, 1, -25},
    {0x03D5, 1, 1, -15}, {0x03D6, 1, 1, -22}, {0x03D8, 12, 2, 1},
    {0x03F0, 1, 1, -54}, {0x03F1, 1, 1, -48}, {0x03F4, 1, 1, -60},
    {0x03F5, 1, 1, -64}, {0x03F7, 1, 1, 1}, {0x03F9, 1, 1, -7},
    {0x03FA, 1, 1, 1}, {0x03FD, 3, 1, -130}, {0x0400, 16, 1, 80},
    {0x0410, 32, 1, 32}, {0x0460, 17, 2, 1}, {0x048A, 27, 2, 1},
    {0x04C0, 1, 1, 15}, {0x04C1, 7, 2, 1}, {0x04D0, 48, 2, 1},
    {0x0531, 38, 1, 48}, {0x10A0, 38, 1, 7264}, {0x10C7, 1, 1, 7264},
    {0x10CD, 1, 1, 7264}, {0x13F8, 6, 1, -8}, {0x1C80, 1, 1, -6222},
    {0x1C81, 1, 1, -6221}, {0x1C82, 1, 1, -6212}, {0x1C83, 2, 1, -6210},
    {0x1C85, 1, 1, -6211}, {0x1C86, 1, 1, -6204}, {0x1C87, 1, 1, -6180},
    {0x1C88, 1, 1, 35267}, {0x1C90, 43, 1, -3008}, {0x1CBD, 3, 1, -3008},
    {0x1E00, 75, 2, 1}, {0x1E9B, 1, 1, -58}, {0x1E9E, 1, 1, -7615},
    {0x1EA0, 48, 2, 1}, {0x1F08, 8, 1, -8}, {0x1F18, 6, 1, -8},
    {0x1F28, 8, 1, -8}, {0x1F38, 8, 1, -8}, {0x1F48, 6, 1, -8},
    {0x1F59, 4, 2, -8}, {0x1F68, 8, 1, -8}, {0x1F88, 8, 1, -8},
    {0x1F98, 8, 1, -8}, {0x1FA8, 8, 1, -8}, {0x1FB8, 2, 1, -8},
    {0x1FBA, 2, 1, -74}, {0x1FBC, 1, 1, -9}, {0x1FBE, 1, 1, -7173},
    {0x1FC8, 4, 1, -86}, {0x1FCC, 1, 1, -9}, {0x1FD8, 2, 1, -8},
    {0x1FDA, 2, 1, -100}, {0x1FE8, 2, 1, -8}, {0x1FEA, 2, 1, -112},
    {0x1FEC, 1, 1, -7}, {0x1FF8, 2, 1, -128}, {0x1FFA, 2, 1, -126},
    {0x1FFC, 1, 1, -9}, {0x2126, 1, 1, -7517}, {0x212A, 1, 1, -8383},
    {0x212B, 1, 1, -8262}, {0x2132, 1, 1, 28}, {0x2160, 16, 1, 16},
    {0x2183, 1, 1, 1}, {0x24B6, 26, 1, 26}, {0x2C00, 48, 1, 48},
    {0x2C60, 1, 1, 1}, {0x2C62, 1, 1, -10743}, {0x2C63, 1, 1, -3814},
    {0x2C64, 1, 1, -10727}, {0x2C67, 3, 2, 1}, {0x2C6D, 1, 1, -10780},
    {0x2C6E, 1, 1, -10749}, {0x2C6F, 1, 1, -10783}, {0x2C70, 1, 1, -10782},
    {0x2C72, 1, 1, 1}, {0x2C75, 1, 1, 1}, {0x2C7E, 2, 1, -10815},
    {0x2C80, 50, 2, 1}, {0x2CEB, 2, 2, 1}, {0x2CF2, 1, 1, 1},
    {0xA640, 23, 2, 1}, {0xA680, 14, 2, 1}, {0xA722, 7, 2, 1},
    {0xA732, 31, 2, 1}, {0xA779, 2, 2, 1}, {0xA77D, 1, 1, -35332},
    {0xA77E, 5, 2, 1}, {0xA78B, 1, 1, 1}, {0xA78D, 1, 1, -42280},
    {0xA790, 2, 2, 1}, {0xA796, 10, 2, 1}, {0xA7AA, 1, 1, -42308},
    {0xA7AB, 1, 1, -42319}, {0xA7AC, 1, 1, -42315}, {0xA7AD, 1, 1, -42305},
    {0xA7AE, 1, 1, -42308}, {0xA7B0, 1, 1, -42258}, {0xA7B1, 1, 1, -42282},
    {0xA7B2, 1, 1, -42261}, {0xA7B3, 1, 1, 928}, {0xA7B4, 8, 2, 1},
    {0xA7C4, 1, 1, -48}, {0xA7C5, 1, 1, -42307}, {0xA7C6, 1, 1, -35384},
    {0xA7C7, 2, 2, 1}, {0xA7D0, 1, 1, 1}, {0xA7D6, 2, 2, 1},
    {0xA7F5, 1, 1, 1}, {0xAB70, 80, 1, -38864}, {0xFF21, 26, 1, 32},
    {0x10400, 40, 1, 40}, {0x104B0, 36, 1, 40}, {0x10570, 11, 1, 39},
    {0x1057C, 15, 1, 39}, {0x1058C, 7, 1, 39}, {0x10594, 2, 1, 39},
    {0x10C80, 51, 1, 64}, {0x118A0, 32, 1, 32}, {0x16E40, 32, 1, 32},
    {0x1E900, 34, 1, 34},
};

}  // namespace

// Gives a form for comparing, not for display: both U+03A3 and the final sigma U+03C2 fold to
// U+03C3. Folding is one to one, so U+00DF stays and does not become "ss".
char32_t FoldCaseCodepoint(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // The last run that starts at or before c.
    const auto after = std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), static_cast<std::uint32_t>(c),
                                        [](std::uint32_t value, const TFoldRun& run) { return value < run.first; });
    // Keeps std::prev from stepping in front of the table.
    if (after == std::begin(kFoldRuns)) return c;
    const TFoldRun& run = *std::prev(after);
    const std::uint32_t offset = static_cast<std::uint32_t>(c) - run.first;
    // Rejects code points between the steps of a run or behind its end. In the run {0x0100, 24, 2,
    // 1}, 0x101 has offset 1 and fails the stride test; 0x12E has offset 46, step 23, and folds to
    // 0x12F; 0x130 gives step 24 and stays.
    if (offset % run.stride != 0 || offset / run.stride >= run.count) return c;
    // Signed 64-bit arithmetic, since delta may be negative: 0x212A (8490) - 8383 = 107, the
    // letter k.
    return static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta);
}

std::string FoldCaseText(const std::string& text) {
    std::string out;
    // Only a starting size, because folding can change the byte length: U+212A shrinks from three
    // bytes to one, and U+023A grows from two to three as U+2C65.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8At(text, i, cp);
        if (length == 0) {
            // A length of 0 means nothing was decoded here; copying one byte keeps the loop moving
            // and retries at the next.
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        AppendUtf8(out, FoldCaseCodepoint(cp));
        i += length;
    }
    return out;
}

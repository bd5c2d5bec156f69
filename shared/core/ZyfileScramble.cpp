/*
 * Provides reversible text encodings: a scrambled base-36 form with check digits, keyed and salted
 * base-62 time tokens, and a base-62 form for raw bytes. Scrambling turns bytes into hex,
 * transposes them, appends two check digits, transposes again, adds two outer characters and
 * substitutes by position; unscrambling runs the same steps backwards. Time tokens go through
 * fixed-width digits, salt interleaving and key addition, and are read back in the opposite order
 * with the same key and salt count. No state is kept between calls; both directions share the
 * constant tables, so a step changed on one side must be changed on the other.
 */
#include "shared/core/ZyfileScramble.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/ZyExceptions.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyRandom.h"
#include "shared/core/ZyfileText.h"

namespace {

// ---- Tables of the scrambler. Stored scrambled values depend on them: never change. ----

constexpr int kPerm1[1] = {0};
// Entries are 0-based targets: the character at index i moves to perm[i]. A table must hold every
// index of its block exactly once, otherwise two characters land in one place and the inverse
// search fails.
constexpr int kPerm2[2] = {1, 0};
constexpr int kPerm4[4] = {3, 1, 2, 0};
constexpr int kPerm8[8] = {4, 0, 1, 5, 7, 2, 3, 6};
constexpr int kPerm16[16] = {9, 15, 11, 1, 14, 10, 0, 4, 6, 7, 3, 2, 13, 5, 12, 8};
constexpr int kPerm32[32] = {5,  18, 21, 0,  3,  25, 16, 8, 22, 11, 26, 9, 19, 10, 20, 27,
                             17, 13, 14, 31, 28, 23, 29, 7, 30, 12, 2,  6, 4,  1,  24, 15};
constexpr int kPerm64[64] = {15, 19, 21, 29, 24, 26, 58, 61, 34, 51, 28, 55, 23, 60, 45, 2,
                             7,  8,  27, 25, 46, 36, 33, 57, 41, 22, 40, 35, 63, 53, 10, 39,
                             54, 1,  48, 31, 50, 18, 14, 3,  30, 16, 0,  12, 13, 4,  59, 42,
                             17, 32, 62, 37, 44, 5,  20, 52, 56, 11, 43, 49, 38, 47, 9,  6};

// Needs 36 different characters: encoding picks one by index, and decoding finds the index again
// by searching for the character.
constexpr char kSubstitutionAlphabet[] = "J4GI5F1XSNRPHB73ZV20OLAUT98CDQKME6WY";
constexpr TShiftTable kShifts = {-27, 32, -26, -28, 3, 1, 18};
// One weight for each base-36 digit value, so the array must keep 36 entries.
constexpr int kCheckWeights[36] = {79, 61, 16, 21, 46, 62, 95, 72, 11, 54, 50, 84, 89, 33, 65, 70, 26, 10,
                                   77, 66, 55, 64, 43, 24, 18, 51, 6,  87, 22, 49, 86, 71, 25, 82, 35, 74};
constexpr long long kCheckStart = 977;
constexpr int kCheckPositionModulus = 17;
constexpr long long kTextCheckStart = 4111;
// 1 keeps every change of the character sum visible to the check digits.
constexpr long long kTextCheckDivisor = 1;

// Returned by UnscrambleText as an ordinary string, not thrown, so the exact spelling is part of
// what its callers receive.
constexpr const char* kErrorText = "*** errror ***";
// 64+32+16+8+4+2+1, the longest text that TransposeText can split using each block size at most
// once.
constexpr int kMaxTransposeLength = 127;

const int* PermutationFor(int blockSize) {
    switch (blockSize) {
        case 1: return kPerm1;
        case 2: return kPerm2;
        case 4: return kPerm4;
        case 8: return kPerm8;
        case 16: return kPerm16;
        case 32: return kPerm32;
        case 64: return kPerm64;
        default: return nullptr;
    }
}

// The C++ remainder takes the sign of the dividend, so negative values are lifted into
// 0..modulus-1: -26 with modulus 36 gives 10. The results are used as table indexes.
int Mod(long long value, int modulus) {
    long long r = value % modulus;
    if (r < 0) r += modulus;
    return static_cast<int>(r);
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string s) {
    for (char& c : s) c = UpperAscii(c);
    return s;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Drops the characters of the key that are not base-62 digits. An empty remainder throws, because
// ApplyKey divides by the key length.
std::string FilteredKey(const std::string& key) {
    std::string k = Base62Filter(key);
    if (k.empty()) throw EDivByZero("Division by zero");
    return k;
}

// Combines each character with one key digit, walking the key backwards and wrapping from its
// first character to its last. The walk depends only on the key length, so adding and subtracting
// meet the same key digit at the same position. Only the key is filtered; the text has to consist
// of base-62 digits already for the result to be reversible.
template <typename Combine>
std::string ApplyKey(const std::string& text, const std::string& key, Combine combine) {
    const std::string k = FilteredKey(key);
    const int length = static_cast<int>(k.size());
    // For a key of 8 characters the walk starts at 3 and goes 3, 2, 1, 8, 7; for a key of 3 it
    // starts at 1 and goes 1, 3, 2.
    int j = length - (5 % length);   // 1-based
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += Base62DigitChar(combine(Base62DigitValue(c), Base62DigitValue(k[static_cast<std::size_t>(j - 1)])));
        j = (j == 1) ? length : j - 1;
    }
    return out;
}

// Inserts the characters of `shortText` after every `step` characters of `longText`.
std::string InsertEvery(const std::string& longText, const std::string& shortText, std::size_t step) {
    // The step must be at least 1, as it is a divisor. Callers pass longText.size() /
    // (shortText.size() + 1) with the long text really longer, which gives at least 1 and leaves
    // room for every short character.
    std::string out;
    out.reserve(longText.size() + shortText.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < longText.size(); ++i) {
        out += longText[i];
        if ((i + 1) % step == 0 && next < shortText.size()) out += shortText[next++];
    }
    return out;
}

}  // namespace

// ---- Scrambler ----

std::string TextToHex(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 2);
    // The unsigned type matters: a byte above 0x7F held in a signed char would give a negative
    // index into the digits.
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

// Reads from the last digit to the first. Characters that are not hex digits are skipped without
// using up a place, so "1-2" gives 0x12 = 18. More than eight digits wrap modulo 2^32.
int HexToInt(const std::string& text) {
    std::uint32_t value = 0;
    std::uint32_t factor = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const int d = HexDigitValue(*it);
        if (d < 0) continue;
        value += static_cast<std::uint32_t>(d) * factor;
        factor *= 16;
    }
    return static_cast<int>(value);
}

std::string HexToText(const std::string& text) {
    std::string out;
    out.reserve(text.size() / 2);
    // A single digit left over at the end of an odd-length text is ignored.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(HexToInt(text.substr(i, 2)) & 0xFF);
    }
    return out;
}

std::string ReverseText(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

// Maps a 1-based position to its 1-based target within the block. With size 8, position 1 goes to
// perm[0] + 1 = 5, and the inverse of 5 searches for index 4, finds it at i = 0 and gives 1. The
// position is wrapped into the block first; for a size without a table the position comes back
// unchanged after the report.
int BlockPermutePosition(int blockSize, int position, bool inverse) {
    const int* perm = PermutationFor(blockSize);
    if (!perm) {
        ZyfileReportError(true, kErrorKindBad, "Incorrect mode <" + std::to_string(blockSize) + ">.",
                          inverse ? "#zyfile008" : "#zyfile009");
        return position;
    }
    const int index = Mod(position - 1, blockSize);
    if (!inverse) return perm[index] + 1;
    for (int i = 0; i < blockSize; ++i) {
        if (perm[i] == index) return i + 1;
    }
    return position;
}

std::string PermuteBlock(const std::string& block, bool inverse) {
    std::string out(block.size(), ' ');
    const int length = static_cast<int>(block.size());
    for (int p = 1; p <= length; ++p) {
        const int target = BlockPermutePosition(length, p, inverse);
        if (target >= 1 && target <= length) out[static_cast<std::size_t>(target - 1)] = block[static_cast<std::size_t>(p - 1)];
    }
    return out;
}

// Splits the text greedily into blocks of falling powers of two and permutes each. Scrambling
// reverses the result at the end, so unscrambling must reverse first; the length is unchanged, so
// both directions cut the same blocks. "ABCDEF" splits into 4 and 2, becomes "DBCA" + "FE", and
// reversed "EFACBD".
std::string TransposeText(const std::string& text, bool unscramble) {
    std::string work = unscramble ? ReverseText(text) : text;
    if (work.size() > static_cast<std::size_t>(kMaxTransposeLength)) {
        ZyfileReportError(true, kErrorKindBad, "String too long.", "#zyfile009");
        work.resize(kMaxTransposeLength);
    }
    std::string out;
    out.reserve(work.size());
    std::size_t pos = 0;
    for (std::size_t block = 64; block >= 1; block /= 2) {
        // Once the length is at most 127, what remains after a block is always smaller than that
        // block, so one pass through the sizes uses up the whole text.
        if (work.size() - pos >= block) {
            out += PermuteBlock(work.substr(pos, block), unscramble);
            pos += block;
        }
    }
    return unscramble ? out : ReverseText(out);
}

const TShiftTable& ScrambleShiftTable() { return kShifts; }

// Shifts each character's digit value by an amount that repeats every seven positions; the first
// character uses shifts[1] and the seventh shifts[0]. Value 10 in first place gives 10 + 32 = 42,
// so alphabet index 6; decoding takes 6 - 32 = -26, which wraps back to 10.
std::string SubstituteText(const std::string& text, bool decode, const TShiftTable& shifts) {
    const std::string alphabet = kSubstitutionAlphabet;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int s = shifts[(i + 1) % 7];
        if (!decode) {
            const int d = NrOf(std::string(1, text[i]));
            out += alphabet[static_cast<std::size_t>(Mod(d + s, 36))];
        } else {
            const std::size_t found = alphabet.find(text[i]);
            // A character outside the alphabet, lower-case letters included, does not stop
            // decoding: it is treated as index -1 and yields some other character. UnscrambleText
            // relies on its check digits to notice that.
            const int index = found == std::string::npos ? -1 : static_cast<int>(found);
            out += UpperAscii(CharOf(Mod(index - s, 36)));
        }
    }
    return out;
}

std::string SubstituteText(const std::string& text, bool decode) { return SubstituteText(text, decode, kShifts); }

// Sums digit weights multiplied by position and reduces the sum to digitCount base-36 digits; two
// digits mean modulo 1296. Characters without a base-36 value add nothing but still count as a
// position.
std::string Base36CheckValue(const std::string& text, int digitCount) {
    long long sum = kCheckStart;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int d = NrOf(std::string(1, UpperAscii(text[i])));
        if (d >= 0 && d <= 35) sum += static_cast<long long>((i + 1) % kCheckPositionModulus) * kCheckWeights[d];
    }
    long long modulus = 1;
    for (int k = 0; k < digitCount; ++k) modulus *= 36;
    return IntToBase36(static_cast<int>(sum % modulus), digitCount);
}

// Multiplies each byte by its 1-based position, so exchanging two different characters changes the
// sum. The sum is then written in decimal and checked as text: "A" gives 4111 + 65 = 4176, and the
// digits are those of "4176".
std::string TextCheckDigits(const std::string& text) {
    long long s = kTextCheckStart;
    for (std::size_t i = 0; i < text.size(); ++i) {
        s += static_cast<long long>(i + 1) * static_cast<unsigned char>(text[i]);
    }
    return Base36CheckValue(std::to_string(s / kTextCheckDivisor), 2);
}

// The result has 2n + 4 characters for n bytes: one byte becomes 2 hex digits, 4 with the inner
// check digits and 6 with the outer ones. The second transposition handles 2n + 2 characters, so
// its limit of 127 allows at most 62 bytes.
std::string ScrambleText(const std::string& text) {
    if (text.empty()) return std::string();
    if (text.size() > kMaxScrambleBytes) {
        // The transposition holds at most 127 characters; cutting the text would store a value
        // that unscrambles to garbage.
        ZyfileReportError(true, kErrorKindBad, "String too long.", "#zyfile009");
        return std::string();
    }
    const std::string h = TextToHex(text);
    const std::string t = TransposeText(h, false);
    const std::string u = t + UpperAscii(TextCheckDigits(t));
    const std::string c2 = UpperAscii(TextCheckDigits(u));
    const std::string v = TransposeText(u, false);
    // The outer digits are split crosswise, the second in front and the first at the end.
    // UnscrambleText removes one character from each end to match.
    const std::string w = c2.substr(1, 1) + v + c2.substr(0, 1);
    return UpperAscii(SubstituteText(w, false));
}

// Never throws: a text that is too short, a check digit mismatch or an exception gives the error
// text, while empty input gives an empty result.
std::string UnscrambleText(const std::string& text) {
    if (text.empty()) return std::string();
    try {
        const std::string a = SubstituteText(text, true);
        if (a.size() < 4) return kErrorText;
        const std::string u = TransposeText(a.substr(1, a.size() - 2), true);
        if (u.size() < 2) return kErrorText;
        const std::string c1 = UpperAscii(u.substr(u.size() - 2));
        const std::string t = u.substr(0, u.size() - 2);
        const std::string h = TransposeText(t, true);
        // The check digits were computed over the transposed hex text, not the plain text, so t is
        // compared here and not h.
        if (UpperAscii(TextCheckDigits(t)) != c1) return kErrorText;
        return HexToText(h);
    } catch (...) {
        return kErrorText;
    }
}

// ---- Base-62 numbers ----

int Base62DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 36;
    return -1;
}

// Values outside 0..61 become "0" instead of raising an error.
char Base62DigitChar(int value) {
    if (value < 0 || value > 61) return '0';
    if (value < 10) return static_cast<char>('0' + value);
    if (value < 36) return static_cast<char>('a' + value - 10);
    return static_cast<char>('A' + value - 36);
}

// Writes the number with the highest digit first. A positive width is exact: short results get
// leading zeros and long ones lose their highest digits, so 62 is "10", "0010" at width 4 and "0"
// at width 1. Width 0 or less leaves the natural length.
std::string UIntToBase62(std::uint32_t value, int width) {
    std::string digits;
    do {
        digits += Base62DigitChar(static_cast<int>(value % 62));
        value /= 62;
    } while (value != 0);
    std::reverse(digits.begin(), digits.end());
    if (width > 0) {
        const auto w = static_cast<std::size_t>(width);
        if (digits.size() > w) digits = digits.substr(digits.size() - w);
        if (digits.size() < w) digits.insert(0, w - digits.size(), '0');
    }
    return digits;
}

// Negative numbers are written as their unsigned 32-bit pattern, so -1 becomes the digits of
// 4294967295; Base62ToInt turns them back into -1.
std::string IntToBase62(std::int32_t value, int width) { return UIntToBase62(static_cast<std::uint32_t>(value), width); }

std::int32_t Base62ToInt(const std::string& text) {
    // Only the last six digits count, which is enough for any 32-bit value, since 62^6 is greater
    // than 2^32. The sum fits in 64 bits and is then reduced to 32.
    const std::size_t start = text.size() > 6 ? text.size() - 6 : 0;
    long long value = 0;
    for (std::size_t i = start; i < text.size(); ++i) value = value * 62 + Base62DigitValue(text[i]);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

std::uint32_t Base62ToUInt(const std::string& text) {
    const std::size_t start = text.size() > 7 ? text.size() - 7 : 0;
    long long value = 0;
    for (std::size_t i = start; i < text.size(); ++i) value = value * 62 + Base62DigitValue(text[i]);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

std::string Base62Filter(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (Base62DigitValue(c) >= 0) out += c;
    }
    return out;
}

std::string Base62AddKey(const std::string& text, const std::string& key) {
    return ApplyKey(text, key, [](int v, int k) { return (v + k) % 62; });
}

std::string Base62SubtractKey(const std::string& text, const std::string& key) {
    return ApplyKey(text, key, [](int v, int k) {
        int r = v - k;
        if (r < 0) r += 62;
        return r;
    });
}

// Spreads the shorter text through the longer one. For equal lengths the last character of b is
// held back and appended, because the step needs a strictly longer text: "abc" and "XYZ" give
// "aXbYcZ".
std::string InterleaveText(const std::string& a, const std::string& b) {
    std::string longText;
    std::string shortText;
    std::string tail;
    if (b.size() < a.size()) {
        longText = a;
        shortText = b;
    } else if (b.size() > a.size()) {
        longText = b;
        shortText = a;
    } else {
        longText = a;
        if (!b.empty()) {
            shortText = b.substr(0, b.size() - 1);
            tail = b.substr(b.size() - 1);
        }
    }
    if (shortText.empty()) return longText + tail;
    const std::size_t step = longText.size() / (shortText.size() + 1);
    return InsertEvery(longText, shortText, step) + tail;
}

// Where each character lands depends only on the two lengths, which ExtractInterleaved relies on.
// A salt at least as long as the text is mixed in twice: "abc" with "12345" first gives "a1b2c",
// then "345" is spread through it, giving "a314b52c".
std::string InterleaveSalt(const std::string& text, const std::string& salt) {
    if (salt.empty()) return text;
    if (salt.size() < text.size()) return InsertEvery(text, salt, text.size() / (salt.size() + 1));
    const std::size_t head = text.empty() ? 0 : text.size() - 1;
    return InterleaveText(InterleaveText(text, salt.substr(0, head)), salt.substr(head));
}

// Finds the payload positions by interleaving marker texts of the same lengths and keeping the
// characters that fall on an "A". For lengths 2 and 1 the mask is "ABA", so "x7y" gives "xy".
// Negative lengths or a total that does not match give an empty result.
std::string ExtractInterleaved(const std::string& mixed, int payloadLength, int saltLength) {
    if (payloadLength < 0 || saltLength < 0) return std::string();
    const std::string mask = InterleaveSalt(std::string(static_cast<std::size_t>(payloadLength), 'A'),
                                            std::string(static_cast<std::size_t>(saltLength), 'B'));
    if (mixed.size() != mask.size()) return std::string();
    std::string out;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == 'A') out += mixed[i];
    }
    return out;
}

std::string EncodeTimeToken(const std::string& key, int saltCount, TDateTime time) {
    std::string salt;
    for (int i = 0; i < saltCount; ++i) salt += Base62DigitChar(static_cast<int>(RandomBelow(62)));
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDateTime(time, year, month, day, hour, minute, second, msec);
    // Always nine digits, in an order that DecodeTimeToken cuts by fixed offsets. One digit holds
    // up to 61, enough for seconds, minutes, hours, days and months; milliseconds and years get
    // two, up to 3843.
    const std::string digits = IntToBase62(second, 1) + IntToBase62(day, 1) + IntToBase62(month, 1) +
                               IntToBase62(msec, 2) + IntToBase62(hour, 1) + IntToBase62(year, 2) +
                               IntToBase62(minute, 1);
    return Base62AddKey(InterleaveSalt(digits, salt), key);
}

// Needs the key and salt count used for encoding. Any failure gives 0: a length other than 9 +
// saltCount, a key without base-62 digits, or fields that form no date.
TDateTime DecodeTimeToken(const std::string& token, const std::string& key, int saltCount) {
    try {
        const std::string mixed = Base62SubtractKey(token, key);
        const std::string d = ExtractInterleaved(mixed, 9, saltCount);
        if (d.size() != 9) return 0;
        const int second = Base62ToInt(d.substr(0, 1));
        const int day = Base62ToInt(d.substr(1, 1));
        const int month = Base62ToInt(d.substr(2, 1));
        const int msec = Base62ToInt(d.substr(3, 2));
        const int hour = Base62ToInt(d.substr(5, 1));
        const int year = Base62ToInt(d.substr(6, 2));
        const int minute = Base62ToInt(d.substr(8, 1));
        TDateTime result = 0;
        if (!TryEncodeDateTime(year, month, day, hour, minute, second, msec, result)) return 0;
        return result;
    } catch (...) {
        return 0;
    }
}

// ---- Base-62 text form ----

std::uint32_t BinStringToLong(const std::string& bytes) {
    if (bytes.size() > 4) throw std::runtime_error("BinStringToLong: String enthält mehr als 4 Zeichen.");
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

std::string LongToBinString(std::uint32_t value, int count) {
    std::string out;
    for (int i = 0; i < count && i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The first character records the byte count modulo 4, because every group is padded to six digits
// and would not show how many bytes it holds. Five bytes give "E" and two groups, 13 characters in
// all; empty input gives just "r".
std::string BytesToText64(const std::string& bytes) {
    static const char kLengthChars[4] = {'r', 'E', 'F', '3'};
    std::string out(1, kLengthChars[bytes.size() % 4]);
    out.reserve(1 + (bytes.size() + 3) / 4 * 6);
    for (std::size_t i = 0; i < bytes.size(); i += 4) out += UIntToBase62(BinStringToLong(bytes.substr(i, 4)), 6);
    return out;
}

// Full groups yield four bytes, except that the last one yields the count told by the first
// character. For the 13 characters made from five bytes that is 4 + 1.
std::string TextToBytes64(const std::string& text) {
    if (text.empty()) return std::string();
    int lastCount = 0;   // bytes of a last group by the length character; 0: not a short count
    switch (text[0]) {
        case 'E': lastCount = 1; break;
        case 'F': lastCount = 2; break;
        case '3': lastCount = 3; break;
        default: lastCount = 0; break;
    }
    std::string out;
    for (std::size_t pos = 1; pos < text.size(); pos += 6) {
        const std::string group = text.substr(pos, 6);
        const bool last = pos + 6 >= text.size();
        int count = 4;
        if (group.size() < 6) {
            count = lastCount;   // not written by BytesToText64: only the length character counts
        } else if (last && lastCount > 0) {
            count = lastCount;
        }
        out += LongToBinString(Base62ToUInt(group), count);
    }
    return out;
}

/*
 * Basic helpers for texts, numbers, lists, dates and error reports, working on bytes and mostly
 * free of state. The one thing kept between calls is the report handler, which a mutex guards.
 * Parsers named Try... give false and write their output only on success, and the simpler checks
 * and default-value routines are built on them. Dates are day numbers with the time as fraction;
 * the ISO readers signal failure with -1. Case folding comes in two kinds: AsciiLower for fixed
 * words and digits, LowerCaseText for comparing and sorting.
 */
#include "shared/core/ZyfileText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include "platform/ZyExceptions.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyRandom.h"

// ---------------------------------------------------------------------------------------------
// Error reports

namespace {

std::mutex gReportMutex;
// While this is empty, reports go to the log.
TZyErrorReportFn gReportFn;

}  // namespace

void SetZyfileErrorReport(TZyErrorReportFn fn) {
    std::lock_guard<std::mutex> lock(gReportMutex);
    gReportFn = std::move(fn);
}

void ZyfileReportError(bool showWish, int kind, const std::string& message, const std::string& errorId) {
    // The handler is copied under the lock and called outside it, so it may itself report an error
    // or set another handler without a deadlock.
    TZyErrorReportFn fn;
    {
        std::lock_guard<std::mutex> lock(gReportMutex);
        fn = gReportFn;
    }
    if (fn)
        fn(showWish, kind, message, errorId);
    else
        GetLog().ReportError(showWish, kind, message, errorId, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Case and blanks

namespace {

// The cast keeps bytes above 127, as in UTF-8 letters, from turning negative and passing as
// blanks. Control characters count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Changes A to Z only, so UTF-8 sequences and the length of the text stay as they are.
std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

}  // namespace

std::string TrimText(const std::string& text) { return TrimLeftText(TrimRightText(text)); }

std::string TrimLeftText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return text.substr(i);
}

std::string TrimRightText(const std::string& text) {
    std::size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1])) --n;
    return text.substr(0, n);
}

// The result of compare may be any negative or positive number; it is reduced to -1, 0 or 1.
int CompareText(const std::string& a, const std::string& b) {
    const int r = LowerCaseText(a).compare(LowerCaseText(b));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool SameText(const std::string& a, const std::string& b) { return LowerCaseText(a) == LowerCaseText(b); }

// ---------------------------------------------------------------------------------------------
// Numbers and digits

std::string ZeroPad(long long number, int width) {
    std::string s = std::to_string(number);
    // Numbers longer than the width are never cut: 12345 at width 4 stays "12345".
    if (width > static_cast<int>(s.size())) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

// Value of one base-36 digit in either case: "7" gives 7, "A" gives 10, "z" gives 35. Anything
// else, the empty text included, is reported and gives -1, which callers must not use as a digit.
int NrOf(const std::string& text) {
    const std::string s = AsciiLower(text);
    if (s.size() != 1) {
        ZyfileReportError(true, kErrorKindInternal, "String too long in NrOf(" + s + ")", "#zyfile004");
        return -1;
    }
    const char c = s[0];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    ZyfileReportError(true, kErrorKindInternal, "Wrong Character in NrOf(\"" + s + "\")", "#zyfile005");
    return -1;
}

// The inverse of NrOf for 0 to 35, in lower case. Any other number is reported and gives an empty
// text, so appending the result adds nothing.
std::string CharOf(int digit) {
    if (digit >= 0 && digit <= 9) return std::string(1, static_cast<char>('0' + digit));
    if (digit >= 10 && digit <= 35) return std::string(1, static_cast<char>('a' + digit - 10));
    ZyfileReportError(true, kErrorKindInternal, "iDigit out of range in CharOf(" + std::to_string(digit) + ")",
                      "#zyfile006");
    return {};
}

// Multiplies unsigned, because signed overflow would be undefined while unsigned wraps at 32 bits.
// An exponent of 0 or less gives 1.
int IntegerPower(int base, int exponent) {
    std::uint32_t r = 1;
    for (int i = 0; i < exponent; ++i) r *= static_cast<std::uint32_t>(base);
    return static_cast<int>(r);
}

// Writes the digits from the highest place down. 1295 with three places: 1295 / 1296 = 0, then
// 1295 / 36 = 35 with 35 left, so "0zz". A place whose digit does not fit is reported and adds no
// character, so the result can be shorter than count: 50 with one place gives an empty text.
std::string IntToBase36(int value, int count) {
    std::string out;
    for (int k = count - 1; k >= 0; --k) {
        const int place = IntegerPower(36, k);
        // 36^k wraps to 0 in 32 bits from k = 16 on; such a place can hold no digit.
        const int digit = place == 0 ? 0 : value / place;
        if (place == 0 || digit < 0 || digit > 35) {
            ZyfileReportError(true, kErrorKindInternal, "iDigit out of range [0..35]: " + std::to_string(digit),
                              "#zyfile008");
        } else {
            out += CharOf(digit);
        }
        // Takes the digit's share off before the next place. The unsigned arithmetic keeps an
        // extreme value from overflowing a signed int.
        value = static_cast<int>(static_cast<std::uint32_t>(value) -
                                 static_cast<std::uint32_t>(digit) * static_cast<std::uint32_t>(place));
    }
    return out;
}

// Each byte is weighted by its 1-based position, so swapping two different neighbours changes the
// sum: "ab" gives 97 + 2 * 98 = 293, "ba" gives 98 + 2 * 97 = 292. Wraps at 32 bits.
int WeightedCharSum(const std::string& text) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        sum += static_cast<std::uint32_t>(i + 1) * static_cast<unsigned char>(text[i]);
    return static_cast<int>(sum);
}

bool TryTextToInt(const std::string& text, int& value) {
    // Leading blanks are skipped, but trailing ones are not: they reach the digit loop and make
    // the text invalid.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The sign comes before the base prefix, so "-$10" and "-0x10" both give -16.
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Refuses the empty text, a lone sign and a prefix without digits.
    if (i >= text.size()) return false;
    std::uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return false;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        // Checked after each digit, so v is below 2^32 before the next multiplication and the
        // 64-bit value cannot overflow however long the text is.
        if (v > 0xFFFFFFFFULL) return false;
    }
    std::int64_t r = 0;
    if (base == 16) {
        // Hex texts name the 32 bits: "$FFFFFFFF" is -1.
        r = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        // Done in 64 bits: "-$80000000" becomes 2147483648, which the next line refuses instead of
        // letting it wrap.
        if (negative) r = -r;
        if (r > INT32_MAX || r < INT32_MIN) return false;
    } else {
        r = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
        // The loop lets decimal numbers up to 4294967295 through, so the signed range is checked
        // here: "-2147483648" passes, "2147483648" does not.
        if (r > INT32_MAX || r < INT32_MIN) return false;
    }
    value = static_cast<int>(r);
    return true;
}

bool IsIntegerText(const std::string& text) {
    int v = 0;
    return TryTextToInt(text, v);
}

int TextToIntDef(const std::string& text, int defaultValue) {
    int v = defaultValue;
    return TryTextToInt(text, v) ? v : defaultValue;
}

// Checks the whole form by hand before converting, because from_chars would also take "inf" and
// "nan" and does not accept a leading plus. The point is the decimal sign whatever the locale.
bool TryStrToFloatDot(const std::string& text, double& value) {
    const std::string s = TrimText(text);
    // Grammar: [sign] digits [. digits] [(e|E) [sign] digits], at least one mantissa digit.
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "e5" fail.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    std::string body = s.substr(start);
    if (!body.empty() && body[0] == '.') body.insert(0, "0");
    double v = 0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    // A number outside the range of double, such as "1e999", is well formed but fails here.
    if (res.ec != std::errc() || res.ptr != body.data() + body.size()) return false;
    value = negative ? -v : v;
    return true;
}

double StrToFloatDot(const std::string& text) {
    double v = 0;
    if (!TryStrToFloatDot(text, v)) throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

std::string FloatToStrDot(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    // 15 significant digits, then the class library's general format: fixed notation while the
    // decimal exponent (value = 0.ddd * 10^e) lies in -3..15, else "dE[-]x".
    char buf[64];
    // One digit before the point and 14 after it make 15 significant digits, which rounds away
    // binary noise: 0.1 + 0.2 comes out as "3.00000000000000e-01" and ends as "0.3".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    std::string sci(buf, res.ptr);
    std::string sign;
    // The sign is set aside so that the positions below count from the first digit.
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const std::size_t ePos = sci.find('e');
    // Joins the digit before the point with those after it. For 1234.5 this gives
    // "123450000000000", which the loop below shortens to "12345".
    std::string digits = sci.substr(0, 1) + sci.substr(2, ePos - 2);
    const int exp10 = std::stoi(sci.substr(ePos + 1));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // Number of digits in front of the decimal point: 4 for 1234.5, 0 for 0.5, negative when zeros
    // follow the point.
    const int e = exp10 + 1;
    std::string out;
    // 1e14 has e = 15 and is written out in full, 1e15 has e = 16 and becomes "1E15". At the small
    // end 0.0001 has e = -3 and stays fixed, 0.00001 becomes "1E-5".
    if (e > 15 || e < -3) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exp10);
    } else if (e <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-e), '0') + digits;
    } else {
        const std::size_t ue = static_cast<std::size_t>(e);
        // Whole numbers lost their closing zeros above and get them back here: 1200 has the digits
        // "12" and e = 4, so two zeros are added.
        if (digits.size() <= ue) {
            out = digits + std::string(ue - digits.size(), '0');
        } else {
            out = digits.substr(0, ue) + "." + digits.substr(ue);
        }
    }
    return sign + out;
}

std::string BoolToTrueFalse(bool value) { return value ? "true" : "false"; }

// Accepts German and English words. A false result does not mean that TextIsFalse is true: for an
// unknown or empty text both are false.
bool TextIsTrue(const std::string& text) {
    const std::string s = AsciiLower(TrimText(text));
    return s == "ja" || s == "j" || s == "yes" || s == "y" || s == "true" || s == "on" || s == "1" || s == "-1";
}

bool TextIsFalse(const std::string& text) {
    const std::string s = AsciiLower(TrimText(text));
    return s == "nein" || s == "n" || s == "no" || s == "false" || s == "off" || s == "0";
}

bool IsBooleanText(const std::string& text) { return TextIsTrue(text) || TextIsFalse(text); }

namespace {

// The class library's delimited-text rule (not strict): items end at the delimiter and at any
// byte from 1 to blank; runs of blanks between items are skipped; a quoted item ('"') may hold
// both; a delimiter at the very end adds an empty item.
TStrings SplitDelimited(const std::string& text, char delimiter) {
    TStrings out;
    // The text ends at its first zero byte, if it has one.
    const std::size_t len = std::min(text.size(), std::strlen(text.c_str()));
    auto blank = [&](std::size_t p) {
        const unsigned char c = static_cast<unsigned char>(text[p]);
        return c >= 1 && c <= ' ';
    };
    std::size_t p = 0;
    while (p < len && blank(p)) ++p;
    while (p < len) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < len) {
                if (text[p] == '"') {
                    // Inside quotes a doubled quote stands for one, so "a""b" reads as a"b. A
                    // quoted item without a closing quote runs to the end of the text.
                    if (p + 1 < len && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                    } else {
                        ++p;
                        break;
                    }
                } else {
                    item += text[p++];
                }
            }
        } else {
            const std::size_t from = p;
            while (p < len && static_cast<unsigned char>(text[p]) > ' ' && text[p] != delimiter) ++p;
            item = text.substr(from, p - from);
        }
        out.push_back(item);
        while (p < len && blank(p)) ++p;
        if (p < len && text[p] == delimiter) {
            // "1.2." therefore gives three items, the last one empty. Two delimiters in the middle
            // also give an empty item, because the next round starts on a delimiter and reads
            // nothing.
            if (p + 1 == len) out.emplace_back();
            do {
                ++p;
            } while (p < len && blank(p));
        }
    }
    return out;
}

}  // namespace

int VersionTextToNumber(const std::string& text) {
    // "2.10.3" becomes 2 * 65536 + 10 * 256 + 3 = 133635. Absent parts count as 0, parts after the
    // third are ignored, and a part that is no integer makes the whole result 0. The numbers
    // compare in version order only while the second and third parts stay below 256.
    const TStrings parts = SplitDelimited(text, '.');
    int n[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3 && i < parts.size(); ++i)
        if (!TryTextToInt(parts[i], n[i])) return 0;
    const std::uint32_t r = static_cast<std::uint32_t>(n[0]) * 65536u + static_cast<std::uint32_t>(n[1]) * 256u +
                            static_cast<std::uint32_t>(n[2]);
    return static_cast<int>(r);
}

bool IsVersionInRange(const std::string& version, const std::string& minimum, const std::string& maximum) {
    const int v = VersionTextToNumber(version);
    const int lo = VersionTextToNumber(minimum);
    const int hi = VersionTextToNumber(maximum);
    // 0 is the value of an unreadable version, so any unreadable text gives false, and so does
    // "0.0.0" as a version or limit. Both limits belong to the range.
    return v != 0 && lo != 0 && hi != 0 && lo <= v && v <= hi;
}

std::string RandomPrintableText(int least, int limit) {
    if (least > limit) std::swap(least, limit);
    // Taken in 64 bits, since the distance between two ints may not fit an int. The length is
    // drawn from this span, so limit itself is not reached.
    const long long span = static_cast<long long>(limit) - least;
    long long length = least + static_cast<long long>(RandomBelow(static_cast<std::uint32_t>(span)));
    if (length < 0) length = 0;
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    // Adding 0 to 92 to 33 gives the characters "!" to "}", so there is no blank or control
    // character.
    for (long long i = 0; i < length; ++i) out += static_cast<char>(33 + RandomBelow(93));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Texts

namespace {

// Shared by the byte and wide variants. An empty search text is found at every position without
// moving on, so it returns the text unchanged. The search continues behind the match in the
// source, so inserted text is not searched again: "a" to "aa" turns "aba" into "aabaa".
template <typename S>
S ReplaceAllT(const S& text, const S& search, const S& replacement) {
    if (search.empty()) return text;
    S out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t pos = text.find(search, from);
        if (pos == S::npos) break;
        out.append(text, from, pos - from);
        out += replacement;
        from = pos + search.size();
    }
    out.append(text, from, S::npos);
    return out;
}

}  // namespace

std::string ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
    return ReplaceAllT(text, search, replacement);
}

std::u16string ReplaceAllW(const std::u16string& text, const std::u16string& search,
                           const std::u16string& replacement) {
    return ReplaceAllT(text, search, replacement);
}

std::wstring ReplaceAllW(const std::wstring& text, const std::wstring& search, const std::wstring& replacement) {
    return ReplaceAllT(text, search, replacement);
}

// The result is always true. With ";" the text "a;;b;" gives "a", "" and "b": inner empty items
// are kept, but a closing separator adds none. That fits JoinList, which puts a separator after
// each item, the last included. An empty separator gives the whole text as one item.
bool SplitToList(const std::string& text, const std::string& separator, TStrings& list) {
    list.clear();
    std::size_t from = 0;
    if (!separator.empty()) {
        for (;;) {
            const std::size_t pos = text.find(separator, from);
            if (pos == std::string::npos) break;
            list.push_back(text.substr(from, pos - from));
            from = pos + separator.size();
        }
    }
    if (from < text.size()) list.push_back(text.substr(from));
    return true;
}

std::string JoinList(const std::string& separator, const TStrings& list) {
    std::string out;
    for (const auto& line : list) {
        out += line;
        out += separator;
    }
    return out;
}

// Pieces outside the separator pairs go to first, those inside to second: "a%b%c" with "%" gives
// "a", "c" and "b". Both lists are added to, not cleared.
bool SplitAlternating(const std::string& text, const std::string& separator, TStrings& first, TStrings& second) {
    bool result = true;
    std::string rest = text;
    if (!separator.empty()) {
        for (;;) {
            const std::size_t pos = rest.find(separator);
            if (pos == std::string::npos) break;
            first.push_back(rest.substr(0, pos));
            rest.erase(0, pos + separator.size());
            const std::size_t close = rest.find(separator);
            // An opening separator without its partner gives false, and the text behind it ends up
            // in first: "a%b" gives "a" and "b" there.
            if (close == std::string::npos) {
                result = false;
                break;
            }
            second.push_back(rest.substr(0, close));
            rest.erase(0, close + separator.size());
        }
    }
    if (!rest.empty()) first.push_back(rest);
    return result;
}

std::string RepeatText(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

std::string TextBeforeOr(const std::string& text, const std::string& separator, const std::string& defaultText) {
    // An empty separator would be found at position 0; it counts as not found, so the default text
    // is returned.
    const std::size_t pos = separator.empty() ? std::string::npos : text.find(separator);
    return pos == std::string::npos ? defaultText : text.substr(0, pos);
}

std::string TextAfterOr(const std::string& text, const std::string& separator, const std::string& defaultText) {
    const std::size_t pos = separator.empty() ? std::string::npos : text.find(separator);
    return pos == std::string::npos ? defaultText : text.substr(pos + separator.size());
}

std::string TextBefore(const std::string& text, const std::string& separator) {
    return TextBeforeOr(text, separator, "");
}

std::string TextAfter(const std::string& text, const std::string& separator) {
    return TextAfterOr(text, separator, "");
}

std::string LeftText(const std::string& text, int count) {
    if (count <= 0) return {};
    // substr stops at the end of the text, so a larger count gives all of it. Counts are bytes,
    // not UTF-8 characters.
    return text.substr(0, static_cast<std::size_t>(count));
}

std::string RightText(const std::string& text, int count) {
    if (count <= 0) return {};
    if (static_cast<std::size_t>(count) >= text.size()) return text;
    return text.substr(text.size() - static_cast<std::size_t>(count));
}

std::string PadText(const std::string& text, char ch, int width, bool atLeft) {
    if (width <= static_cast<int>(text.size())) return text;
    const std::string pad(static_cast<std::size_t>(width) - text.size(), ch);
    return atLeft ? pad + text : text + pad;
}

// The position is 1-based, and 0 means that there is no n-th match.
int PosNth(const std::string& search, const std::string& text, int n) {
    if (search.empty() || n < 1) return 0;
    std::size_t from = 0;
    int found = 0;
    for (;;) {
        const std::size_t pos = text.find(search, from);
        if (pos == std::string::npos) return 0;
        if (++found == n) return static_cast<int>(pos) + 1;
        // Moves on by one character only, so overlapping matches count: "aa" is found in "aaaa" at
        // 1, 2 and 3.
        from = pos + 1;
    }
}

int PosNthFromEnd(const std::string& search, const std::string& text, int n) {
    if (search.empty() || n < 1 || search.size() > text.size()) return 0;
    std::size_t from = text.size() - search.size();
    int found = 0;
    for (;;) {
        const std::size_t pos = text.rfind(search, from);
        if (pos == std::string::npos) return 0;
        if (++found == n) return static_cast<int>(pos) + 1;
        // Without this stop, pos - 1 would wrap to the largest size, rfind would start from the
        // end again, and the loop could count the same matches twice.
        if (pos == 0) return 0;
        from = pos - 1;
    }
}

bool IsValidEmail(const std::string& text) {
    if (text.empty() || text.find('@') == std::string::npos || text.find('.') == std::string::npos) return false;
    int ats = 0;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 32 && c <= 44) || c == '/' || c == 96 || c >= 123 || (c >= 58 && c <= 63) || (c >= 91 && c <= 94))
            return false;
        if (c == '@') ++ats;
    }
    if (ats != 1) return false;
    const std::size_t at = text.find('@');
    const std::string local = text.substr(0, at);
    const std::string domain = text.substr(at + 1);
    // The dot required above may stand on either side of the @; the domain only must not begin or
    // end with one.
    return !local.empty() && !domain.empty() && domain.front() != '.' && domain.back() != '.';
}

std::string UrlEscapeBasic(const std::string& text) {
    // Only these four characters are replaced. A percent sign stays as it is, so parts that are
    // already escaped do not change.
    std::string s = ReplaceAll(text, "&", "%26");
    s = ReplaceAll(s, "\"", "%22");
    s = ReplaceAll(s, "\n", "%0A");
    return ReplaceAll(s, "\r", "%0D");
}

std::string HtmlEscape(const std::string& text) {
    // The ampersand has to come first: later, it would also hit the ampersands of the other
    // entities and turn "&lt;" into "&amp;lt;". The byte pairs are the UTF-8 forms of the German
    // umlauts and sharp s.
    static const char* const pairs[][2] = {
        {"&", "&amp;"},         {"\"", "&quot;"},       {"<", "&lt;"},          {">", "&gt;"},
        {"'", "&apos;"},        {"\xC3\xA4", "&auml;"}, {"\xC3\x84", "&Auml;"}, {"\xC3\xB6", "&ouml;"},
        {"\xC3\x96", "&Ouml;"}, {"\xC3\xBC", "&uuml;"}, {"\xC3\x9C", "&Uuml;"}, {"\xC3\x9F", "&szlig;"},
    };
    std::string s = text;
    for (const auto& p : pairs) s = ReplaceAll(s, p[0], p[1]);
    return s;
}

void AddStringToList(TStrings& list, const std::string& text) { list.push_back(text); }

void AssignStrings(TStrings& list, std::initializer_list<std::string> texts) { list.assign(texts); }

void AssignStrings(TStrings& list, const TStrings& texts) {
    // Assigning a list to itself leaves it as it is.
    if (&list != &texts) list = texts;
}

void ShuffleList(TStrings& list) {
    TStrings drawn;
    drawn.reserve(list.size());
    while (!list.empty()) {
        const std::size_t i = RandomBelow(static_cast<std::uint32_t>(list.size()));
        // The drawn item is moved out before its empty slot is erased, so each item is drawn
        // exactly once and the loop ends when none is left.
        drawn.push_back(std::move(list[i]));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    list = std::move(drawn);
}

void SortList(TStrings& list, TDuplicates duplicates) {
    // The folded text is computed once per item, not in each comparison, and the original spelling
    // travels with it.
    std::vector<std::pair<std::string, std::string>> keyed;  // (folded, original)
    keyed.reserve(list.size());
    for (const auto& line : list) keyed.emplace_back(LowerCaseText(line), line);
    // The stable sort keeps items that differ only in case in their given order, so dupIgnore
    // keeps the first spelling: "b", "A", "a" becomes "A", "b".
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TStrings sorted;
    sorted.reserve(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const bool duplicate = i > 0 && keyed[i].first == keyed[i - 1].first;
        if (duplicate && duplicates == TDuplicates::dupIgnore) continue;
        // Thrown before the list is assigned, so the caller's list keeps its old contents.
        if (duplicate && duplicates == TDuplicates::dupError)
            throw EStringListError("String list does not allow duplicates");
        sorted.push_back(std::move(keyed[i].second));
    }
    list = std::move(sorted);
}

// ---------------------------------------------------------------------------------------------
// Dates and times

namespace {

// Reads a run of 1..maxDigits decimal digits at pos.
bool ReadNumber(const std::string& s, std::size_t& pos, int maxDigits, int& value) {
    const std::size_t from = pos;
    int v = 0;
    // Stops after maxDigits even when more digits follow. The rest stays at pos, where the
    // caller's check for a separator or the end refuses it.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && static_cast<int>(pos - from) < maxDigits)
        v = v * 10 + (s[pos++] - '0');
    if (pos == from) return false;
    value = v;
    return true;
}

// Hours and minutes are required, seconds optional, and a fraction is possible only after seconds.
// It is read as a count of milliseconds of up to three digits.
bool ParseTimePart(const std::string& s, TDateTime& t) {
    std::size_t p = 0;
    int h = 0, m = 0, sec = 0, ms = 0;
    if (!ReadNumber(s, p, 2, h) || p >= s.size() || s[p++] != ':' || !ReadNumber(s, p, 2, m)) return false;
    if (p < s.size() && s[p] == ':') {
        ++p;
        if (!ReadNumber(s, p, 2, sec)) return false;
        if (p < s.size() && s[p] == '.') {
            ++p;
            if (!ReadNumber(s, p, 3, ms)) return false;
        }
    }
    // Text left over makes the time invalid; whether the hour, minute and second are possible is
    // left to TryEncodeTime.
    return p == s.size() && TryEncodeTime(h, m, sec, ms, t);
}

bool ParseDatePart(const std::string& s, TDateTime& d) {
    // The first separator found decides the order of the parts and must be used both times:
    // "03.04.2021" is 3 April, "03/04/2021" is 4 March, "2021-04-03" is 3 April.
    char sep = 0;
    for (const char c : s)
        if (c == '-' || c == '.' || c == '/') {
            sep = c;
            break;
        }
    if (!sep) return false;
    int a = 0, b = 0, c = 0;
    std::size_t p = 0;
    if (!ReadNumber(s, p, 4, a) || p >= s.size() || s[p++] != sep || !ReadNumber(s, p, 2, b) || p >= s.size() ||
        s[p++] != sep || !ReadNumber(s, p, 4, c) || p != s.size())
        return false;
    int year = 0, month = 0, day = 0;
    if (sep == '-') {
        year = a, month = b, day = c;
    } else if (sep == '.') {
        day = a, month = b, year = c;
    } else {
        month = a, day = b, year = c;
    }
    // Goes by how many digits the year was written with, not by its value: "24-05-01" means 2024
    // and "01.05.99" means 1999, while "0024-05-01" stays in the year 24.
    if (sep == '-' ? s.find(sep) < 4 : s.size() - s.rfind(sep) - 1 <= 2) year += year < 50 ? 2000 : 1900;
    return TryEncodeDate(year, month, day, d);
}

}  // namespace

bool TryTextToDateTime(const std::string& text, TDateTime& value) {
    const std::string s = TrimText(text);
    if (s.empty()) return false;
    const std::size_t blank = s.find(' ');
    const std::string first = s.substr(0, blank);
    TDateTime d = 0, t = 0;
    // A single part is tried as a date, then as a time. "12:00:00.5" contains a dot but fails as a
    // date at the first colon, so it still reaches the time reader.
    if (blank == std::string::npos) {
        if (ParseDatePart(first, d)) {
            value = d;
            return true;
        }
        if (ParseTimePart(first, t)) {
            value = t;
            return true;
        }
        return false;
    }
    if (!ParseDatePart(first, d) || !ParseTimePart(TrimText(s.substr(blank)), t)) return false;
    // Below zero the fraction counts away from zero, so the time is subtracted: day -2 at 06:00 is
    // -2.25, not -1.75.
    value = d >= 0 ? d + t : d - t;
    return true;
}

bool IsDateTimeText(const std::string& text) {
    TDateTime v = 0;
    return TryTextToDateTime(text, v);
}

TDateTime DateOnly(TDateTime value) { return std::trunc(value); }

// Carries the sign of the value: -2.25 gives -0.25.
TDateTime TimeOnly(TDateTime value) { return value - std::trunc(value); }

long long SecondsBetween(TDateTime later, TDateTime earlier) {
    // Rounding to whole milliseconds first keeps floating-point noise from losing a second. The
    // division then cuts towards zero: 1999 ms give 1, and the result is negative when later lies
    // before earlier.
    const long long ms = std::llround((later - earlier) * kMsecsPerDay);
    return ms / 1000;
}

std::string DateTimeToIsoText(TDateTime value) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    return ZeroPad(y, 4) + "-" + ZeroPad(mo, 2) + "-" + ZeroPad(d, 2) + " " + ZeroPad(h, 2) + ":" + ZeroPad(mi, 2) +
           ":" + ZeroPad(s, 2);
}

std::string DateToIsoText(TDateTime value) {
    int y = 0, mo = 0, d = 0;
    DecodeDate(value, y, mo, d);
    return ZeroPad(y, 4) + "-" + ZeroPad(mo, 2) + "-" + ZeroPad(d, 2);
}

// Here 0 stands for "no time set".
std::string DateTimeToIsoTextOrEmpty(TDateTime value) { return value == 0 ? std::string() : DateTimeToIsoText(value); }

TDateTime IsoTextToDate(const std::string& text) {
    // The parts are taken from fixed positions. The separators are not compared and text after the
    // tenth character is ignored, so "2024/05/01 x" reads like "2024-05-01".
    if (text.size() < 10) return -1;
    int y = 0, m = 0, d = 0;
    TDateTime r = 0;
    if (!TryTextToInt(text.substr(0, 4), y) || !TryTextToInt(text.substr(5, 2), m) ||
        !TryTextToInt(text.substr(8, 2), d) || !TryEncodeDate(y, m, d, r))
        return -1;
    return r;
}

TDateTime IsoTextToDateTime(const std::string& text) {
    // Too short for a full time, so only the date counts and an incomplete time such as "10:20" is
    // dropped.
    if (text.size() < 19) return IsoTextToDate(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (!TryTextToInt(text.substr(0, 4), y) || !TryTextToInt(text.substr(5, 2), mo) ||
        !TryTextToInt(text.substr(8, 2), d) || !TryTextToInt(text.substr(11, 2), h) ||
        !TryTextToInt(text.substr(14, 2), mi) || !TryTextToInt(text.substr(17, 2), s))
        return -1;
    // Everything from the 21st character on is read as milliseconds: ".250" gives 250. An
    // unreadable rest counts as 0 and does not fail the text.
    if (text.size() > 20 && !TryTextToInt(text.substr(20), ms)) ms = 0;
    TDateTime r = 0;
    if (!TryEncodeDateTime(y, mo, d, h, mi, s, ms, r)) return -1;
    return r;
}

// Negative day numbers are treated like the failure value -1, so dates before day zero give false.
bool IsIsoDateText(const std::string& text) { return IsoTextToDate(text) >= 0; }

bool IsIsoDateTimeText(const std::string& text) { return IsoTextToDateTime(text) >= 0; }

TDateTime IsoTextToDateTimeOrZero(const std::string& text) {
    const TDateTime r = IsoTextToDateTime(text);
    // The comparison is exact because failure returns the literal -1; other negative values pass
    // through.
    return r == -1 ? 0 : r;
}

TDateTime NextHourStart(TDateTime value) {
    // Adding the hour before cutting the minutes carries over midnight: 23:30 becomes 00:30 of the
    // next day and then 00:00.
    const TDateTime later = value + 1.0 / 24.0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(later, y, mo, d, h, mi, s, ms);
    TDateTime r = later;
    TryEncodeDateTime(y, mo, d, h, 0, 0, 0, r);
    return r;
}

TDateTime NextDayStart(TDateTime value) {
    int y = 0, mo = 0, d = 0;
    DecodeDate(value, y, mo, d);
    TDateTime r = DateOnly(value);
    TryEncodeDate(y, mo, d, r);
    // The value's own day is dropped even at exactly midnight, so the result lies after the value.
    return r + 1;
}

TDateTime NextWeekStart(TDateTime value) {
    int y = 0, mo = 0, d = 0;
    DecodeDate(value, y, mo, d);
    TDateTime day = DateOnly(value);
    TryEncodeDate(y, mo, d, day);
    // Goes back to Monday, day 1, and on by a week: for a Wednesday that is -2 + 7 = 5 days ahead.
    // A Monday gives the Monday after it.
    return day - (DayOfTheWeekIso(day) - 1) + 7;
}

TDateTime NextMonthStart(TDateTime value) {
    int y = 0, mo = 0, d = 0;
    DecodeDate(value, y, mo, d);
    // December rolls over to January of the next year. Encoding the first of the month avoids days
    // that the next month lacks, such as 31 April.
    if (++mo > 12) {
        mo = 1;
        ++y;
    }
    TDateTime r = value;
    TryEncodeDate(y, mo, 1, r);
    return r;
}

int TimeZoneBiasMinutes() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!localtime_r(&now, &local)) return 0;
    // tm_gmtoff counts seconds east of UTC, and the sign is turned so that local time plus the
    // bias is UTC: one hour east gives -60. Daylight saving time is included as it applies now.
    return static_cast<int>(-local.tm_gmtoff / 60);
}

// Uses the bias of the present moment whatever date the value holds. With a bias of -60,
// subtracting -60 / 1440 moves the value one hour ahead.
TDateTime UtcToLocal(TDateTime value) { return value - TimeZoneBiasMinutes() / 1440.0; }

TDateTime LocalToUtc(TDateTime value) { return value + TimeZoneBiasMinutes() / 1440.0; }

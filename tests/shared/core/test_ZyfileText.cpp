/*
 * Checks the helpers for digits, numbers, versions, random text, lists, escapes, letter case and
 * dates against fixed expected results. Many tests walk a local table of cases and stream the
 * input into the failure message, so a broken row names itself. Three things outlive a single
 * call: the installed error report, the installed random source and the TZ setting. The first two
 * are set and cleared by small guard objects, so a test that changes them must hold its guard for
 * as long as it calls the routines. Date tests build their expected values with one shorthand and
 * compare them as numbers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "platform/ZyExceptions.h"
#include "shared/core/ZyRandom.h"
#include "shared/core/Zyfile.h"

namespace {

// The field order matters: reports and expected rows are both filled by position, as {show, kind,
// message, id}.
struct TReport {
    bool showWish = false;
    int kind = 0;
    std::string message;
    std::string id;
};

// Collects the error reports of the digit routines for the lifetime of the object.
class ReportCapture {
public:
    // The callback keeps a pointer to this object, so the capture has to stay in place, at one
    // address, while it is installed. Reports arrive in call order, which lets tests compare them
    // by index.
    ReportCapture() {
        SetZyfileErrorReport([this](bool show, int kind, const std::string& msg, const std::string& id) {
            reports.push_back({show, kind, msg, id});
        });
    }
    // Clearing the callback here keeps later tests from writing into a vector that no longer
    // exists.
    ~ReportCapture() { SetZyfileErrorReport(nullptr); }
    std::vector<TReport> reports;
};

// A random source that always gives the same byte.
class ConstantRandom : public IRandomSource {
public:
    explicit ConstantRandom(std::uint8_t b) : byte_(b) {}
    void Fill(std::uint8_t* buffer, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) buffer[i] = byte_;
    }

private:
    std::uint8_t byte_;
};

// Installs a random source for one scope without owning it. The source has to outlive the guard,
// so declare it first. The destructor installs nullptr, not the source that was set before, so
// nested guards do not restore the outer one.
class ScopedRandom {
public:
    explicit ScopedRandom(IRandomSource* s) { SetRandomSource(s); }
    ~ScopedRandom() { SetRandomSource(nullptr); }
};

// Shorthand for a date value; parts left out are zero, so DT(2024, 3, 5) is midnight. The last
// argument counts milliseconds: 5 means 5 ms.
TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Numbers and digits

TEST(ZyfileText, ZeroPadPutsZerosInFrontAndNeverCuts) {
    struct Case { long long n; int width; const char* expected; };
    const Case cases[] = {
        {7, 3, "007"}, {1234, 2, "1234"}, {-5, 3, "0-5"}, {-5, 2, "-5"}, {0, 0, "0"}, {42, -1, "42"},
        {2024, 4, "2024"},
    };
    // Zeros go in front of the finished text, sign included. -5 is two characters long, so width 3
    // adds one zero and gives "0-5". A width at or below the length, even a negative one, changes
    // nothing.
    for (const auto& c : cases) EXPECT_EQ(ZeroPad(c.n, c.width), c.expected) << c.n << " " << c.width;
}

TEST(ZyfileText, NrOfAndCharOfMapBase36Digits) {
    ReportCapture capture;
    EXPECT_EQ(NrOf("0"), 0);
    EXPECT_EQ(NrOf("9"), 9);
    EXPECT_EQ(NrOf("a"), 10);
    EXPECT_EQ(NrOf("Z"), 35);
    // Runs all 36 digits through both directions, so the two mappings cannot drift apart
    // unnoticed.
    for (int i = 0; i < 36; ++i) EXPECT_EQ(NrOf(CharOf(i)), i);
    EXPECT_EQ(CharOf(10), "a");
    EXPECT_EQ(CharOf(35), "z");
    EXPECT_TRUE(capture.reports.empty());
}

TEST(ZyfileText, DigitRoutinesReportBadInputWithTheirIds) {
    ReportCapture capture;
    EXPECT_EQ(NrOf("ab"), -1);
    EXPECT_EQ(NrOf(""), -1);
    EXPECT_EQ(NrOf("#"), -1);
    EXPECT_EQ(CharOf(36), "");
    EXPECT_EQ(CharOf(-1), "");
    // This has to be an ASSERT: the loop below indexes five entries and would read past the end if
    // fewer reports had arrived.
    ASSERT_EQ(capture.reports.size(), 5u);
    const TReport expected[] = {
        {true, 4, "String too long in NrOf(ab)", "#zyfile004"},
        {true, 4, "String too long in NrOf()", "#zyfile004"},
        {true, 4, "Wrong Character in NrOf(\"#\")", "#zyfile005"},
        {true, 4, "iDigit out of range in CharOf(36)", "#zyfile006"},
        {true, 4, "iDigit out of range in CharOf(-1)", "#zyfile006"},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(capture.reports[i].showWish, expected[i].showWish);
        EXPECT_EQ(capture.reports[i].kind, expected[i].kind);
        EXPECT_EQ(capture.reports[i].message, expected[i].message);
        EXPECT_EQ(capture.reports[i].id, expected[i].id);
    }
}

TEST(ZyfileText, IntToBase36GivesCountLowerCaseDigits) {
    ReportCapture capture;
    struct Case { int value, count; const char* expected; };
    const Case cases[] = {{0, 4, "0000"}, {35, 1, "z"}, {36, 2, "10"}, {1295, 2, "zz"}, {46655, 4, "0zzz"},
                          {123456, 4, "2n9c"}, {5, 0, ""}};
    // 123456 = 2*46656 + 23*1296 + 9*36 + 12, which gives the digits 2, n, 9, c. Short values are
    // filled with leading zeros, as in "0zzz", and a count of 0 gives an empty text without a
    // report.
    for (const auto& c : cases) EXPECT_EQ(IntToBase36(c.value, c.count), c.expected) << c.value;
    EXPECT_TRUE(capture.reports.empty());
}

TEST(ZyfileText, IntToBase36ReportsAPlaceThatDoesNotFitAndLeavesItOut) {
    ReportCapture capture;
    // 1296 = 36 * 36: the first of two places would need the digit 36.
    EXPECT_EQ(IntToBase36(1296, 2), "0");
    // The place that fails adds no character, so the result is shorter than the count asked for:
    // 1296 leaves remainder 0, and only that last "0" remains. Callers that rely on a fixed width
    // have to keep the value below 36^count.
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].message, "iDigit out of range [0..35]: 36");
    EXPECT_EQ(capture.reports[0].id, "#zyfile008");
    EXPECT_EQ(capture.reports[0].kind, 4);
}

TEST(ZyfileText, IntegerPowerAndWeightedCharSum) {
    EXPECT_EQ(IntegerPower(2, 10), 1024);
    EXPECT_EQ(IntegerPower(36, 3), 46656);
    EXPECT_EQ(IntegerPower(5, 0), 1);
    // A negative exponent is treated like 0 and gives 1, not a fraction.
    EXPECT_EQ(IntegerPower(5, -3), 1);
    EXPECT_EQ(IntegerPower(2, 31), INT32_MIN);  // 32-bit arithmetic wraps
    EXPECT_EQ(IntegerPower(2, 32), 0);
    EXPECT_EQ(WeightedCharSum(""), 0);
    // Each byte is multiplied by its position counted from 1, so "ab" gives 97 + 196 = 293 and
    // swapping letters changes the sum.
    EXPECT_EQ(WeightedCharSum("ab"), 1 * 97 + 2 * 98);
    EXPECT_EQ(WeightedCharSum("\xFF"), 255);  // bytes count unsigned
}

TEST(ZyfileText, IsIntegerTextFollowsTheClassLibraryConversion) {
    struct Case { const char* text; bool ok; int value; };
    // Leading blanks pass but trailing ones do not. Hex may use all 32 bits and is then read as
    // signed, so "$FFFFFFFF" is -1, while the decimal 2147483648 is refused as too large.
    const Case cases[] = {
        {"12", true, 12},        {" 12", true, 12},      {"12 ", false, 0},   {"-5", true, -5},
        {"+7", true, 7},         {"$FF", true, 255},     {"0x1A", true, 26},  {"", false, 0},
        {"-", false, 0},         {"1.5", false, 0},      {"abc", false, 0},   {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN},         {"$FFFFFFFF", true, -1},
        {"007", true, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsIntegerText(c.text), c.ok) << c.text;
        // 99 is a marker that no row expects as a value; finding it again after a failed
        // conversion proves that the output was left untouched.
        int v = 99;
        EXPECT_EQ(TryTextToInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
        EXPECT_EQ(TextToIntDef(c.text, -42), c.ok ? c.value : -42) << c.text;
    }
}

TEST(ZyfileText, StrToFloatDotUsesTheDotWhateverTheLocale) {
    struct Case { const char* text; double value; };
    const Case cases[] = {{"1.5", 1.5}, {" -2.5e3 ", -2500}, {".5", 0.5}, {"5.", 5}, {"+3", 3}, {"1E-2", 0.01},
                          {"0", 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrToFloatDot(c.text), c.value) << c.text;
    // The decimal comma, hex, the words for infinity and not-a-number, and a value too large for a
    // double (1e999) all count as errors. The throwing and the trying form have to agree on each
    // of them.
    for (const char* bad : {"1,5", "abc", "", " ", "1e", "inf", "nan", "1.2.3", "--1", "1e999", "0x10"}) {
        EXPECT_THROW(StrToFloatDot(bad), EConvertError) << bad;
        double v = 7;
        EXPECT_FALSE(TryStrToFloatDot(bad, v)) << bad;
        EXPECT_EQ(v, 7);
    }
}

TEST(ZyfileText, FloatToStrDotUsesTheGeneralFormat) {
    struct Case { double value; const char* expected; };
    // At most 15 significant digits are written, so 0.1 + 0.2 comes out as "0.3". The exponent
    // form starts where plain digits would need more than 15 places (1E15) or where the value is
    // very small: 0.0001 is still plain, 0.00001 is "1E-5".
    const Case cases[] = {
        {0.5, "0.5"},
        {100, "100"},
        {-2.25, "-2.25"},
        {0, "0"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-5, "1.5E-5"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {1.0 / 3.0, "0.333333333333333"},
        {0.1 + 0.2, "0.3"},
        {123456789012345678.0, "1.23456789012346E17"},
        {12345.678, "12345.678"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStrDot(c.value), c.expected) << c.expected;
}

TEST(ZyfileText, FloatTextsRoundTripThroughTheDotForms) {
    // These values need far fewer than 15 digits, so nothing is lost on the way through the text.
    // A value such as 1/3 is cut to 15 digits and would not come back the same.
    for (double v : {0.5, -1234.5678, 1e-7, 3.25e18, 42.0, 0.1}) EXPECT_DOUBLE_EQ(StrToFloatDot(FloatToStrDot(v)), v);
}

TEST(ZyfileText, BooleanWords) {
    EXPECT_EQ(BoolToTrueFalse(true), "true");
    EXPECT_EQ(BoolToTrueFalse(false), "false");
    // Blanks, tabs and line ends around the word are ignored, and so is letter case. Each word
    // must satisfy exactly one of the two predicates.
    for (const char* t : {"ja", "J", "yes", " Y ", "TRUE", "on", "1", "-1", "\tYes\n"}) {
        EXPECT_TRUE(TextIsTrue(t)) << t;
        EXPECT_FALSE(TextIsFalse(t)) << t;
        EXPECT_TRUE(IsBooleanText(t)) << t;
    }
    for (const char* f : {"nein", "N", "no", "False", " off", "0"}) {
        EXPECT_TRUE(TextIsFalse(f)) << f;
        EXPECT_FALSE(TextIsTrue(f)) << f;
        EXPECT_TRUE(IsBooleanText(f)) << f;
    }
    for (const char* x : {"", "2", "yes!", "wahr", "-0"}) EXPECT_FALSE(IsBooleanText(x)) << x;
}

TEST(ZyfileText, VersionTextToNumber) {
    struct Case { const char* text; int value; };
    // The number is major*65536 + minor*256 + third part: 1.2.3 gives 65536 + 512 + 3 = 66051.
    // Since parts are not limited, 1.300 gives 142336, the same number as 2.44. One unreadable
    // part among the first three makes the whole result 0.
    const Case cases[] = {
        {"1.2.3", 66051}, {"1.2", 66048}, {"1", 65536}, {"", 0},         {"1.x.3", 0},
        {"1.2.3.4", 66051}, {"1.2.3.x", 66051},  // parts after the third are not converted
        {"1.300", 65536 + 300 * 256},            // parts above 255 are not limited
        {"1 2 3", 66051},                        // blanks split too
        {" 2.0.1", 131073},
    };
    for (const auto& c : cases) EXPECT_EQ(VersionTextToNumber(c.text), c.value) << c.text;
}

TEST(ZyfileText, IsVersionInRange) {
    // Both bounds belong to the range, as the case with three equal versions shows.
    EXPECT_TRUE(IsVersionInRange("1.5", "1.0", "2.0"));
    EXPECT_TRUE(IsVersionInRange("1.0", "1.0", "1.0"));
    EXPECT_FALSE(IsVersionInRange("2.1", "1.0", "2.0"));
    EXPECT_FALSE(IsVersionInRange("0.9", "1.0", "2.0"));
    EXPECT_FALSE(IsVersionInRange("0.0", "0.0", "1.0"));  // zero means "no version"
    // The lower bound "x" converts to 0, which counts as no version, so the answer is false
    // although 1.5 is numerically above 0.
    EXPECT_FALSE(IsVersionInRange("1.5", "x", "2.0"));
}

TEST(ZyfileText, RandomPrintableTextLengthAndCharacters) {
    std::set<std::size_t> lengths;
    // With eight equally likely lengths, the chance that 400 draws miss one of them is about 5 in
    // 10^23, so the check on the set of lengths does not fail by accident.
    for (int i = 0; i < 400; ++i) {
        const std::string s = RandomPrintableText(12, 20);
        ASSERT_GE(s.size(), 12u);
        // The upper bound is exclusive: 12 to 20 gives lengths 12 to 19. Equal bounds are the
        // exception and give exactly that length, as the call with 8 and 8 shows.
        ASSERT_LE(s.size(), 19u);
        lengths.insert(s.size());
        for (const char c : s) {
            ASSERT_GE(c, 33);
            ASSERT_LE(c, 125);  // never "~"
        }
    }
    EXPECT_EQ(lengths.size(), 8u);  // every length of the range occurs
    EXPECT_EQ(RandomPrintableText(8, 8).size(), 8u);
    // Bounds in the wrong order are exchanged first, so the same limits of 12 to 19 apply.
    const std::string swapped = RandomPrintableText(20, 12);
    EXPECT_GE(swapped.size(), 12u);
    EXPECT_LE(swapped.size(), 19u);
    EXPECT_EQ(RandomPrintableText(0, 0), "");
}

TEST(ZyfileText, RandomRoutinesDrawFromTheInstalledSource) {
    // Declared before the guard on purpose: locals are destroyed in reverse order, so the source
    // is uninstalled before it goes away.
    ConstantRandom zeros(0);
    ScopedRandom scoped(&zeros);
    // Zero bytes select the lowest choice each time: the shortest length, 3, and the first
    // character, "!" (33).
    EXPECT_EQ(RandomPrintableText(3, 10), "!!!");
    TStrings list{"a", "b", "c"};
    ShuffleList(list);  // always index 0: the order stays
    EXPECT_EQ(list, (TStrings{"a", "b", "c"}));
}

// ---------------------------------------------------------------------------------------------
// Texts

TEST(ZyfileText, ReplaceAllDoesNotReplaceInsideReplacements) {
    struct Case { const char* text; const char* search; const char* repl; const char* expected; };
    // The search goes on behind the inserted text. With "a" replaced by "aa", "aaa" becomes six
    // letters; searching the inserted text again would never end. An empty search text matches
    // nothing and returns the input.
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"}, {"a.b.c", ".", "\\", "a\\b\\c"}, {"abc", "", "x", "abc"},
        {"abc", "x", "y", "abc"},     {"AbA", "a", "x", "AbA"},        {"abab", "ab", "", ""},
        {"", "a", "b", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.search, c.repl), c.expected) << c.text;
    EXPECT_EQ(ReplaceAllW(u"xyx", u"x", u"xx"), u"xxyxx");
    EXPECT_EQ(ReplaceAllW(L"\u00e4b\u00e4", L"\u00e4", L"ae"), L"aebae");
    EXPECT_EQ(ReplaceAllW(std::u16string(u"abc"), std::u16string(), std::u16string(u"x")), u"abc");
}

TEST(ZyfileText, SplitToListEdgeRules) {
    struct Case { const char* text; const char* sep; TStrings expected; };
    // A separator ends a line rather than standing between two. "a,b," therefore has two lines,
    // "," has one empty line and "" has none. An empty separator leaves the text in one piece.
    const Case cases[] = {
        {"a,b,", ",", {"a", "b"}},     {",a", ",", {"", "a"}},       {"", ",", {}},
        {"abc", "", {"abc"}},          {"a,,b", ",", {"a", "", "b"}}, {"a%%b%%", "%%", {"a", "b"}},
        {",", ",", {""}},              {"abc", ";", {"abc"}},
    };
    for (const auto& c : cases) {
        // The old line proves that the list is replaced, not extended.
        TStrings list{"old line"};
        EXPECT_TRUE(SplitToList(c.text, c.sep, list));
        EXPECT_EQ(list, c.expected) << c.text;
    }
}

TEST(ZyfileText, JoinListPutsTheSeparatorAfterEveryLine) {
    EXPECT_EQ(JoinList(";", {"a", "b"}), "a;b;");
    EXPECT_EQ(JoinList(";", {}), "");
    EXPECT_EQ(JoinList("", {"a", "b"}), "ab");
    // Split and join are inverse for texts that end in the separator.
    TStrings list;
    // The final separator is what makes this work: "x\ny" would split into the same two lines and
    // come back as "x\ny\n".
    SplitToList("x\ny\n", "\n", list);
    EXPECT_EQ(JoinList("\n", list), "x\ny\n");
}

TEST(ZyfileText, SplitAlternating) {
    struct Case { const char* text; TStrings first; TStrings second; bool result; };
    // Pieces go to the two lists in turn, and an even number of separators gives true. In "a%%b"
    // the separator has no partner, so "b" goes to the first list and the result is false. An
    // empty rest at the end is dropped: "%%v%%" fills the first list with one empty line only.
    const Case cases[] = {
        {"a%%b%%c", {"a", "c"}, {"b"}, true},
        {"a%%b", {"a", "b"}, {}, false},
        {"plain", {"plain"}, {}, true},
        {"", {}, {}, true},
        {"%%v%%", {""}, {"v"}, true},
        {"x%%1%%y%%2%%z", {"x", "y", "z"}, {"1", "2"}, true},
    };
    for (const auto& c : cases) {
        TStrings first, second;
        EXPECT_EQ(SplitAlternating(c.text, "%%", first, second), c.result) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
    TStrings first{"kept"}, second;
    SplitAlternating("a", "%%", first, second);
    EXPECT_EQ(first, (TStrings{"kept", "a"}));  // appends
}

TEST(ZyfileText, PartsOfTexts) {
    EXPECT_EQ(RepeatText("ab", 3), "ababab");
    EXPECT_EQ(RepeatText("ab", 0), "");
    EXPECT_EQ(RepeatText("ab", -2), "");
    // The first separator decides, so further ones stay in the part behind it.
    EXPECT_EQ(TextBeforeOr("key=value=x", "=", "d"), "key");
    EXPECT_EQ(TextAfterOr("key=value=x", "=", "d"), "value=x");
    EXPECT_EQ(TextBeforeOr("novalue", "=", "d"), "d");
    EXPECT_EQ(TextAfterOr("novalue", "=", "d"), "d");
    EXPECT_EQ(TextAfterOr("novalue", "=", ""), "");
    // The default is used only when the separator is missing. Here it is found with nothing behind
    // it, so the result is empty and not "d".
    EXPECT_EQ(TextAfterOr("a=", "=", "d"), "");
    EXPECT_EQ(TextBefore("a::b", "::"), "a");
    EXPECT_EQ(TextAfter("a::b", "::"), "b");
    EXPECT_EQ(TextBefore("ab", ""), "");
    EXPECT_EQ(LeftText("abc", 2), "ab");
    EXPECT_EQ(LeftText("abc", 5), "abc");
    EXPECT_EQ(LeftText("abc", -1), "");
    EXPECT_EQ(RightText("abc", 2), "bc");
    EXPECT_EQ(RightText("abc", 3), "abc");
    EXPECT_EQ(RightText("abc", 9), "abc");
    EXPECT_EQ(RightText("abc", 0), "");
    // The last argument picks the side: true fills in front, false behind. Text that is already
    // longer is not cut.
    EXPECT_EQ(PadText("7", '0', 3, true), "007");
    EXPECT_EQ(PadText("7", '.', 3, false), "7..");
    EXPECT_EQ(PadText("1234", '0', 3, true), "1234");
}

// Positions count from 1 and 0 means not found. After a hit the search moves on by one character,
// not by the length of the hit, so "aa" is found in "aaaa" at 1, 2 and 3. An empty search text or
// a count of 0 finds nothing.
TEST(ZyfileText, PosNthCountsOverlappingOccurrences) {
    EXPECT_EQ(PosNth("aa", "aaaa", 1), 1);
    EXPECT_EQ(PosNth("aa", "aaaa", 2), 2);
    EXPECT_EQ(PosNth("aa", "aaaa", 3), 3);
    EXPECT_EQ(PosNth("aa", "aaaa", 4), 0);
    EXPECT_EQ(PosNth("\\", "a\\b\\c", 2), 4);
    EXPECT_EQ(PosNth("", "abc", 1), 0);
    EXPECT_EQ(PosNth("a", "abc", 0), 0);
    // Counts the same overlapping hits from the right: 3, then 2, then 1.
    EXPECT_EQ(PosNthFromEnd("aa", "aaaa", 1), 3);
    EXPECT_EQ(PosNthFromEnd("aa", "aaaa", 2), 2);
    EXPECT_EQ(PosNthFromEnd("aa", "aaaa", 3), 1);
    EXPECT_EQ(PosNthFromEnd("aa", "aaaa", 4), 0);
    EXPECT_EQ(PosNthFromEnd("\\", "a\\b\\c", 1), 4);
    EXPECT_EQ(PosNthFromEnd("abcd", "abc", 1), 0);
}

TEST(ZyfileText, IsValidEmail) {
    struct Case { const char* text; bool valid; };
    // The rows show the rules: one "@" with text on both sides, a dot in the part behind it, but
    // not as that part's first or last character, and no blanks, commas, brackets or slashes.
    const Case cases[] = {
        {"name@example.com", true},   {"first.last-x_y@mail.example.org", true},
        {"name@.example.com", false}, {"name@example.com.", false},
        {"a@b@example.com", false},   {"name @example.com", false},
        {"@example.com", false},      {"name@", false},
        {"nameexample.com", false},   {"name@example", false},
        {"", false},                  {"na,me@example.com", false},
        {"na[me@example.com", false}, {"name@exa/mple.com", false},
        {"n\xC3\xA4me@example.com", false},  // nothing above "z" in the character table
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidEmail(c.text), c.valid) << c.text;
}

TEST(ZyfileText, Escapes) {
    // Only "&", the double quote, line feed and carriage return are replaced. "<" and "%" pass
    // through, so text that is already escaped stays as it is.
    EXPECT_EQ(UrlEscapeBasic("a&b\"c\nd\re<f"), "a%26b%22c%0Ad%0De<f");
    EXPECT_EQ(UrlEscapeBasic("%26"), "%26");
    EXPECT_EQ(HtmlEscape("<a href=\"x\">Tom & 'Jerry'</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; &apos;Jerry&apos;&lt;/a&gt;");
    // Each umlaut is a pair of UTF-8 bytes that has to be matched as a whole to become one named
    // entity.
    EXPECT_EQ(HtmlEscape("\xC3\xA4\xC3\x84\xC3\xB6\xC3\x96\xC3\xBC\xC3\x9C\xC3\x9F"),
              "&auml;&Auml;&ouml;&Ouml;&uuml;&Uuml;&szlig;");
    EXPECT_EQ(HtmlEscape("&amp;"), "&amp;amp;");  // "&" first, so nothing is escaped twice wrongly
}

TEST(ZyfileText, ListHelpers) {
    TStrings list;
    AddStringToList(list, "a");
    AddStringToList(list, "");
    EXPECT_EQ(list, (TStrings{"a", ""}));
    AssignStrings(list, {"x", "y"});
    EXPECT_EQ(list, (TStrings{"x", "y"}));
    // Assigning a list to itself must keep its lines; clearing the target before copying would
    // lose them.
    AssignStrings(list, list);
    EXPECT_EQ(list, (TStrings{"x", "y"}));

    TStrings many;
    for (int i = 0; i < 50; ++i) many.push_back(std::to_string(i));
    TStrings shuffled = many;
    ShuffleList(shuffled);
    // Multisets ignore order but keep duplicates, so equality shows that shuffling neither lost
    // nor doubled a line.
    EXPECT_EQ(std::multiset<std::string>(shuffled.begin(), shuffled.end()),
              std::multiset<std::string>(many.begin(), many.end()));
    EXPECT_NE(shuffled, many);  // 1 in 50! to fail
}

TEST(ZyfileText, SortListIgnoresCaseAndAppliesTheDuplicatesRule) {
    TStrings list{"b", "A", "a", "c", "B"};
    SortList(list, TDuplicates::dupAccept);
    // Lines that differ only in case keep their input order: "A" came before "a", and "b" before
    // "B".
    EXPECT_EQ(list, (TStrings{"A", "a", "b", "B", "c"}));
    list = {"b", "A", "a", "c", "B"};
    SortList(list, TDuplicates::dupIgnore);
    // The first line of each equal group in the input survives, with its own spelling.
    EXPECT_EQ(list, (TStrings{"A", "b", "c"}));
    list = {"b", "A", "a"};
    EXPECT_THROW(SortList(list, TDuplicates::dupError), EStringListError);
    // The list must be unchanged after the exception, so duplicates have to be detected before the
    // caller's list is altered.
    EXPECT_EQ(list, (TStrings{"b", "A", "a"}));
    list = {"b", "a"};
    SortList(list, TDuplicates::dupError);
    EXPECT_EQ(list, (TStrings{"a", "b"}));
}

TEST(ZyfileText, CaseAndTrimming) {
    EXPECT_EQ(TrimText(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeftText("  a "), "a ");
    EXPECT_EQ(TrimRightText("  a "), "  a");
    EXPECT_EQ(TrimText("   "), "");
    // The literal is split before "e" because "e" is a hex digit and would otherwise be read as
    // part of the escape \x9F.
    EXPECT_EQ(LowerCaseText("\xC3\x84\xC3\x96\xC3\x9C ABC Stra\xC3\x9F" "e"), "\xC3\xA4\xC3\xB6\xC3\xBC abc stra\xC3\x9F" "e");
    EXPECT_EQ(UpperCaseText("\xC3\xA4\xC3\xB6\xC3\xBC abc"), "\xC3\x84\xC3\x96\xC3\x9C ABC");
    EXPECT_EQ(LowerCaseText("\xD0\x9F\xD0\xA0\xD0\x98"), "\xD0\xBF\xD1\x80\xD0\xB8");  // Cyrillic
    EXPECT_EQ(LowerCaseText("\xC5\x81\xC3\x93\xC5\xBB"), "\xC5\x82\xC3\xB3\xC5\xBC");  // Polish
    EXPECT_EQ(LowerCaseText("a\xFF\xC3"), "a\xFF\xC3");  // invalid UTF-8 stays as it is
    EXPECT_TRUE(SameText("M\xC3\x9CLLER", "m\xC3\xBCller"));
    EXPECT_FALSE(SameText("a", "b"));
    // Comparing raw bytes would put "B" (66) before "a" (97); ignoring case puts "apple" first.
    EXPECT_LT(CompareText("apple", "Banana"), 0);
    EXPECT_EQ(CompareText("ABC", "abc"), 0);
}

// ---------------------------------------------------------------------------------------------
// Dates and times

TEST(ZyfileText, IsoTextsOfDateTimes) {
    EXPECT_EQ(DateTimeToIsoText(DT(2024, 3, 5, 7, 8, 9)), "2024-03-05 07:08:09");
    EXPECT_EQ(DateTimeToIsoText(DT(2024, 12, 31, 23, 59, 59, 999)), "2024-12-31 23:59:59");  // truncated
    EXPECT_EQ(DateTimeToIsoText(DT(999, 1, 2)), "0999-01-02 00:00:00");
    EXPECT_EQ(DateToIsoText(DT(2024, 3, 5, 23, 0, 0)), "2024-03-05");
    // The value 0 stands for "no date" here and gives an empty text; 1 January 1900 is a different
    // value and is written normally.
    EXPECT_EQ(DateTimeToIsoTextOrEmpty(0), "");
    EXPECT_EQ(DateTimeToIsoTextOrEmpty(DT(1900, 1, 1)), "1900-01-01 00:00:00");
}

TEST(ZyfileText, IsoTextToDate) {
    EXPECT_EQ(IsoTextToDate("2024-03-05"), DT(2024, 3, 5));
    EXPECT_EQ(IsoTextToDate("2024/03/05"), DT(2024, 3, 5));  // separators are not examined
    EXPECT_EQ(IsoTextToDate("2024x03y05 and more"), DT(2024, 3, 5));
    EXPECT_EQ(IsoTextToDate("2024-02-29"), DT(2024, 2, 29));
    // -1 is the error value of the ISO readers. The calendar is checked too, so 29 February is
    // refused in 2023 but accepted in 2024.
    for (const char* bad : {"2024-02-30", "2023-02-29", "2024-3-5", "2024-03-5", "", "20240305", "abcd-03-05",
                            "2024-13-01", "0000-01-01"})
        EXPECT_EQ(IsoTextToDate(bad), -1) << bad;
    EXPECT_TRUE(IsIsoDateText("2024-03-05"));
    EXPECT_FALSE(IsIsoDateText("2024-02-30"));
}

TEST(ZyfileText, IsoTextToDateTime) {
    EXPECT_EQ(IsoTextToDateTime("2024-03-05 10:20:30"), DT(2024, 3, 5, 10, 20, 30));
    EXPECT_EQ(IsoTextToDateTime("2024-03-05T10:20:30"), DT(2024, 3, 5, 10, 20, 30));
    EXPECT_EQ(IsoTextToDateTime("2024-03-05 10:20:30.5"), DT(2024, 3, 5, 10, 20, 30, 5));  // 5 ms, not 500
    EXPECT_EQ(IsoTextToDateTime("2024-03-05 10:20:30.123"), DT(2024, 3, 5, 10, 20, 30, 123));
    EXPECT_EQ(IsoTextToDateTime("2024-03-05 10:20:30.x"), DT(2024, 3, 5, 10, 20, 30));  // not a number: 0
    EXPECT_EQ(IsoTextToDateTime("2024-03-05 10:20:30."), DT(2024, 3, 5, 10, 20, 30));   // 20 bytes
    EXPECT_EQ(IsoTextToDateTime("2024-03-05"), DT(2024, 3, 5));                        // short: date only
    // The full form has 19 characters and this text has 16, so its time is dropped without an
    // error and the result is midnight.
    EXPECT_EQ(IsoTextToDateTime("2024-03-05 10:20"), DT(2024, 3, 5));
    // The digits behind the dot are read as a whole number of milliseconds, so ".1000" means 1000
    // and exceeds the limit of 999.
    for (const char* bad : {"2024-03-05 24:00:00", "2024-03-05 10:60:00", "2024-02-30 10:00:00",
                            "2024-03-05 1x:00:00", "2024-03-05 10:20:30.1000", "garbage"})
        EXPECT_EQ(IsoTextToDateTime(bad), -1) << bad;
    // This variant turns the error value into 0, which the writer above shows as an empty text.
    EXPECT_EQ(IsoTextToDateTimeOrZero("garbage"), 0);
    EXPECT_EQ(IsoTextToDateTimeOrZero("2024-03-05 10:20:30"), DT(2024, 3, 5, 10, 20, 30));
    EXPECT_TRUE(IsIsoDateTimeText("2024-03-05 10:20:30"));
    EXPECT_FALSE(IsIsoDateTimeText("2024-03-05 25:20:30"));
}

TEST(ZyfileText, IsoTextsRoundTrip) {
    // The samples sit at the edges: the leap day of 2000, the last second of year 9999 and a time
    // of exactly noon.
    for (const char* text : {"2024-03-05 07:08:09", "1900-01-01 00:00:00", "2000-02-29 23:59:59",
                             "9999-12-31 23:59:59", "1999-12-31 12:00:00"}) {
        EXPECT_EQ(DateTimeToIsoText(IsoTextToDateTime(text)), text);
    }
    for (const char* text : {"2024-03-05", "1904-02-29", "2100-02-28"})
        EXPECT_EQ(DateToIsoText(IsoTextToDate(text)), text);
}

TEST(ZyfileText, IsDateTimeText) {
    for (const char* ok : {"2024-03-05", "2024-03-05 10:20", "2024-03-05 10:20:30", "05.03.2024",
                           "5.3.2024 10:20:30", "03/05/2024", "10:20", "10:20:30.250"})
        EXPECT_TRUE(IsDateTimeText(ok)) << ok;
    // Unlike the ISO reader, this check refuses text behind the date, as in "2024-03-05x". A lone
    // number is neither a date nor a time.
    for (const char* bad : {"", "abc", "31.02.2024", "2024-03-05 25:00", "10", "2024-03-05x"})
        EXPECT_FALSE(IsDateTimeText(bad)) << bad;
    TDateTime v = 0;
    // With dots the day comes first, so this is 5 March and not 3 May.
    ASSERT_TRUE(TryTextToDateTime("05.03.2024 10:20:30", v));
    EXPECT_EQ(v, DT(2024, 3, 5, 10, 20, 30));
}

TEST(ZyfileText, DatePartsAndSeconds) {
    const TDateTime t = DT(2024, 3, 5, 18, 0, 0);
    EXPECT_EQ(DateOnly(t), DT(2024, 3, 5));
    // The time is the fraction of a day: 18 / 24 = 0.75.
    EXPECT_DOUBLE_EQ(TimeOnly(t), 0.75);
    // The result is the first argument minus the second, so an earlier first argument gives a
    // negative number.
    EXPECT_EQ(SecondsBetween(DT(2024, 3, 5, 10, 0, 1), DT(2024, 3, 5, 10, 0, 0)), 1);
    EXPECT_EQ(SecondsBetween(DT(2024, 3, 5, 10, 0, 0), DT(2024, 3, 5, 10, 0, 1)), -1);
    EXPECT_EQ(SecondsBetween(DT(2024, 3, 5, 10, 0, 1, 999), DT(2024, 3, 5, 10, 0, 0)), 1);  // truncated
    // The difference is -1.5 seconds and is cut towards zero, giving -1 and not -2.
    EXPECT_EQ(SecondsBetween(DT(2024, 3, 5, 10, 0, 0), DT(2024, 3, 5, 10, 0, 1, 500)), -1);
    EXPECT_EQ(SecondsBetween(DT(2025, 3, 5), DT(2024, 3, 5)), 365LL * 86400);
    // Every whole second of a day survives the float arithmetic.
    const TDateTime base = DT(2024, 6, 1);
    for (int s = 0; s < 86400; s += 7) {
        // Splits the second count into clock parts: s = 3661 gives 1, 61 % 60 = 1 and 1, so
        // 01:01:01. Most such fractions of a day are not exact in binary, so simply cutting the
        // product could come out one second short.
        const TDateTime later = DT(2024, 6, 1, s / 3600, s / 60 % 60, s % 60);
        ASSERT_EQ(SecondsBetween(later, base), s);
    }
}

TEST(ZyfileText, NextPeriodStarts) {
    // The function pointer lets one table serve all four routines. The result has to lie after the
    // input even when the input is already a period start: Monday 00:00 gives the next Monday.
    // Weeks start on Monday, and from 31 January the next month is February, not March.
    struct Case { TDateTime (*fn)(TDateTime); TDateTime in; TDateTime out; const char* what; };
    const Case cases[] = {
        {NextHourStart, DT(2024, 3, 5, 10, 20, 30, 400), DT(2024, 3, 5, 11), "hour"},
        {NextHourStart, DT(2024, 12, 31, 23, 30), DT(2025, 1, 1), "hour over the year"},
        {NextHourStart, DT(2024, 3, 5, 10), DT(2024, 3, 5, 11), "hour at its start"},
        {NextDayStart, DT(2024, 3, 5, 10), DT(2024, 3, 6), "day"},
        {NextDayStart, DT(2024, 2, 28), DT(2024, 2, 29), "day in a leap year"},
        {NextDayStart, DT(2024, 12, 31, 23, 59, 59, 999), DT(2025, 1, 1), "day over the year"},
        {NextWeekStart, DT(2024, 3, 10, 18), DT(2024, 3, 11), "week from a Sunday"},
        {NextWeekStart, DT(2024, 3, 11), DT(2024, 3, 18), "week from a Monday 00:00"},
        {NextWeekStart, DT(2024, 3, 13, 12), DT(2024, 3, 18), "week from a Wednesday"},
        {NextWeekStart, DT(2020, 12, 31), DT(2021, 1, 4), "week over the year"},
        {NextMonthStart, DT(2024, 1, 31, 12), DT(2024, 2, 1), "month from 31 January"},
        {NextMonthStart, DT(2024, 12, 15), DT(2025, 1, 1), "month from December"},
        {NextMonthStart, DT(2024, 2, 1), DT(2024, 3, 1), "month at its start"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.what << " " << DateTimeToIsoText(c.fn(c.in));
}

TEST(ZyfileText, TimeZoneBias) {
    {
        testsupport::ScopedEnv tz("TZ", "UTC0");
        // The C library keeps its own copy of the zone, so it has to reread TZ after each change,
        // before the routines are called.
        tzset();
        EXPECT_EQ(TimeZoneBiasMinutes(), 0);
        EXPECT_EQ(UtcToLocal(DT(2024, 3, 5, 12)), DT(2024, 3, 5, 12));
    }
    {
        // POSIX zone three hours east of UTC, no daylight saving.
        testsupport::ScopedEnv tz("TZ", "XYZ-3");
        tzset();
        // The bias is UTC minus local time in minutes, so zones east of UTC are negative. A POSIX
        // zone text uses the same sign, which is why "-3" lies east.
        EXPECT_EQ(TimeZoneBiasMinutes(), -180);
        // The tolerance is in days: 1e-9 of a day is less than a tenth of a millisecond.
        EXPECT_NEAR(UtcToLocal(DT(2024, 3, 5, 12)), DT(2024, 3, 5, 15), 1e-9);
        EXPECT_NEAR(LocalToUtc(DT(2024, 3, 5, 15)), DT(2024, 3, 5, 12), 1e-9);
    }
    {
        // Daylight saving all year round: the daylight bias is included.
        testsupport::ScopedEnv tz("TZ", "AAA-1BBB,J1/0,J365/25");
        tzset();
        // Standard time is one hour east, and daylight time adds the usual hour: -(60 + 60) =
        // -120. The rule runs from day 1 at 0:00 to hour 25 of day 365, so the result does not
        // depend on the date of the run.
        EXPECT_EQ(TimeZoneBiasMinutes(), -120);
    }
    // All three guards are gone by now; this brings the C library back in line with the
    // environment for the tests that follow.
    tzset();
}

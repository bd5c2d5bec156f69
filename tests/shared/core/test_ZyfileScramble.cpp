/*
 * Checks the Zyfile text routines: scrambling, substitution, permutation, transposition, check
 * digits, and the hex, base-62 and time-token forms. The tests lean on round trips, where a
 * forward call is undone by its inverse, next to fixed results that pin the written format. Test
 * bytes come from a deterministic generator, so a failure repeats with the same input. Errors that
 * the routines report through a shared hook are gathered by a scoped catcher, which has to exist
 * before the call under test and must not overlap with another catcher.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "shared/core/ZyDateTime.h"
#include "platform/ZyExceptions.h"
#include "shared/core/ZyfileScramble.h"
#include "shared/core/ZyfileText.h"

namespace {

struct Report {
    int kind;
    std::string message;
    std::string id;
};

// Collects the error reports of the Zyfile routines for the lifetime of the object.
class ReportCatcher {
public:
    // The handler captures this, so the object has to stay where it was built while the hook is
    // set. The leading bool of a report is dropped.
    ReportCatcher() {
        SetZyfileErrorReport([this](bool, int kind, const std::string& message, const std::string& id) {
            reports.push_back({kind, message, id});
        });
    }
    // Clears the hook instead of putting back an earlier handler, so a catcher nested inside
    // another would cut the outer one off.
    ~ReportCatcher() { SetZyfileErrorReport(nullptr); }
    std::vector<Report> reports;
};

// Byte i is (i * 37 + seed * 11 + 1) % 256, so seed 1 starts with 12, 49, 86. As 37 is odd, 256
// bytes in a row hit each byte value exactly once, NUL included.
std::string TextOfLength(std::size_t n, unsigned seed) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 37 + seed * 11 + 1) % 256);
    return s;
}

const std::string kError = "*** errror ***";

}  // namespace

TEST(ZyfileScramble, RoundTripForOneTo62BytesInUpperCaseForm) {
    ReportCatcher catcher;
    // The NUL text is built by count, because the literal "\0" would convert to an empty string.
    std::vector<std::string> texts = {"a", "\x01", std::string(1, '\0'), "Password1", "Grüße", "\t\r\n"};
    for (std::size_t n = 1; n <= 62; ++n) texts.push_back(TextOfLength(n, static_cast<unsigned>(n)));
    // Blocks start at 0, 62, 124, 186 and 248; the last one holds just the 8 values 248 to 255.
    for (unsigned start = 0; start < 256; start += 62) {   // every byte value somewhere
        std::string s;
        for (unsigned c = start; c < start + 62 && c < 256; ++c) s += static_cast<char>(c);
        texts.push_back(s);
    }
    for (const auto& text : texts) {
        const std::string scrambled = ScrambleText(text);
        // Two characters per byte plus four extra: the 9 bytes of "Password1" give 22 characters.
        EXPECT_EQ(scrambled.size(), 2 * text.size() + 4);
        for (char c : scrambled) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z'));
        EXPECT_EQ(UnscrambleText(scrambled), text) << "length " << text.size();
    }
    EXPECT_NE(ScrambleText("Password1"), ScrambleText("Password2"));
    EXPECT_EQ(ScrambleText("Password1"), ScrambleText("Password1"));   // no randomness: stored values read back
    EXPECT_TRUE(catcher.reports.empty());
    // Empty text stays empty and does not get the four extra characters. The report check stands
    // above, so nothing is claimed about reports for empty input.
    EXPECT_EQ(ScrambleText(""), "");
    EXPECT_EQ(UnscrambleText(""), "");
}

TEST(ZyfileScramble, DamagedTextGivesTheErrorTextButOuterCheckDigitsAreIgnored) {
    // Two check digits: a change keeps them by chance about once in 1296 times, so the rule is
    // checked over many changes rather than for each one.
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    int inner = 0;
    int rejected = 0;
    for (const std::string& text : {std::string("x"), std::string("Corvantis"), TextOfLength(40, 3)}) {
        const std::string scrambled = ScrambleText(text);
        for (std::size_t pos = 0; pos < scrambled.size(); ++pos) {
            // The steps 1, 5, ... 33 give nine changes per position. They stay below 36, so the
            // new character differs from the old one.
            for (std::size_t step = 1; step < alphabet.size(); step += 4) {
                std::string changed = scrambled;
                // Wraps around within the alphabet: 'Z' (35) with step 5 gives 40 % 36 = 4, so
                // '4'. This relies on scrambled text using upper-case characters, as find would
                // not locate others.
                changed[pos] = alphabet[(alphabet.find(changed[pos]) + step) % alphabet.size()];
                const std::string result = UnscrambleText(changed);
                if (pos == 0 || pos + 1 == scrambled.size()) {
                    EXPECT_EQ(result, text) << "outer position " << pos;
                } else {
                    ++inner;
                    if (result == kError) ++rejected;
                }
            }
        }
    }
    // Scrambled lengths of 6, 22 and 84 leave 106 inner positions, and nine steps each make 954
    // changes. The integer division lets 9 of them slip through.
    EXPECT_GE(rejected, inner - inner / 100) << rejected << " of " << inner << " changes rejected";
    // Foreign and truncated texts never throw.
    ReportCatcher catcher;
    // "A" is shorter than the four extra characters of a scrambled text, and "0000" is just as
    // long as them with no room for content.
    for (const std::string foreign : {"abc", "A", "hello world", "!!!!!!!!", "0000"}) {
        EXPECT_EQ(UnscrambleText(foreign), kError) << foreign;
    }
}

TEST(ZyfileScramble, TextsOverSixtyTwoBytesAreRefused) {
    {
        // The longest text that fits still comes back whole, without a report.
        ReportCatcher catcher;
        const std::string text = TextOfLength(kMaxScrambleBytes, 5);
        const std::string scrambled = ScrambleText(text);
        EXPECT_EQ(scrambled.size(), 2 * text.size() + 4);
        EXPECT_EQ(UnscrambleText(scrambled), text);
        EXPECT_TRUE(catcher.reports.empty());
    }
    // 63 is the first length refused. A fresh catcher per length keeps the expected count at one.
    for (std::size_t length : {std::size_t{63}, std::size_t{64}, std::size_t{300}}) {
        ReportCatcher catcher;
        EXPECT_EQ(ScrambleText(TextOfLength(length, 5)), "") << length;
        ASSERT_EQ(catcher.reports.size(), 1u) << length;
        EXPECT_EQ(catcher.reports[0].message, "String too long.");
        EXPECT_EQ(catcher.reports[0].id, "#zyfile009");
        EXPECT_EQ(catcher.reports[0].kind, 3);
    }
}

TEST(ZyfileScramble, HexForms) {
    // The length is given because the first byte is NUL. The blank is a byte of its own (20) and
    // also ends the \xa0 escape.
    EXPECT_EQ(TextToHex(std::string("\x00\x0f\xa0 z", 5)), "000FA0207A");
    struct Case {
        const char* hex;
        int value;
    };
    // Characters that are not hex digits do not count: "1-0" reads as hex 10, which is 16, and "x"
    // leaves 0. Eight F digits fill 32 bits and come back as the signed value -1.
    for (const Case& c : {Case{"1A", 26}, Case{"1a", 26}, Case{"ff", 255}, Case{"1-0", 16}, Case{"x", 0},
                          Case{"", 0}, Case{"FFFFFFFF", -1}}) {
        EXPECT_EQ(HexToInt(c.hex), c.value) << c.hex;
    }
    EXPECT_EQ(HexToText("41626"), "Ab");   // odd last character ignored
    EXPECT_EQ(HexToText(TextToHex(TextOfLength(256, 1))), TextOfLength(256, 1));
    EXPECT_EQ(ReverseText("abc"), "cba");
}

TEST(ZyfileScramble, PermutationsAndTranspositionInvertThemselves) {
    ReportCatcher catcher;
    for (int size : {1, 2, 4, 8, 16, 32, 64}) {
        // Positions count from 1, so slot 0 stays unused. If size results lie in 1 to size and
        // none repeats, they form a permutation.
        std::vector<bool> seen(static_cast<std::size_t>(size) + 1, false);
        for (int p = 1; p <= size; ++p) {
            const int q = BlockPermutePosition(size, p, false);
            // These two stop the test at once, because q is used as an index into seen below.
            ASSERT_GE(q, 1);
            ASSERT_LE(q, size);
            EXPECT_FALSE(seen[static_cast<std::size_t>(q)]) << "not a permutation of " << size;
            seen[static_cast<std::size_t>(q)] = true;
            EXPECT_EQ(BlockPermutePosition(size, q, true), p);
        }
    }
    for (std::size_t n = 0; n < 128; ++n) {
        const std::string text = TextOfLength(n, 7);
        EXPECT_EQ(TransposeText(TransposeText(text, false), true), text) << n;
    }
    for (std::size_t size : {1u, 2u, 4u, 8u, 16u, 32u, 64u}) {
        const std::string block = TextOfLength(size, 9);
        EXPECT_EQ(PermuteBlock(PermuteBlock(block, false), true), block);
    }
    EXPECT_TRUE(catcher.reports.empty());

    // Size 3 is refused: the position comes back unchanged, and the report's id tells the
    // direction, 009 for forward and 008 for inverse.
    EXPECT_EQ(BlockPermutePosition(3, 2, false), 2);
    EXPECT_EQ(BlockPermutePosition(3, 2, true), 2);
    ASSERT_EQ(catcher.reports.size(), 2u);
    EXPECT_EQ(catcher.reports[0].message, "Incorrect mode <3>.");
    EXPECT_EQ(catcher.reports[0].id, "#zyfile009");
    EXPECT_EQ(catcher.reports[1].id, "#zyfile008");
    EXPECT_EQ(catcher.reports[1].kind, 3);
}

TEST(ZyfileScramble, SubstitutionAndCheckDigits) {
    const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string encoded = SubstituteText(digits, false);
    EXPECT_EQ(encoded.size(), digits.size());
    EXPECT_NE(encoded, digits);
    EXPECT_EQ(SubstituteText(encoded, true), digits);
    // Upper and lower case encode alike, so the case of the input cannot be recovered by decoding.
    EXPECT_EQ(SubstituteText("abc", false), SubstituteText("ABC", false));

    const std::string check = TextCheckDigits("some text");
    EXPECT_EQ(check.size(), 2u);
    EXPECT_EQ(check, TextCheckDigits("some text"));
    EXPECT_NE(check, TextCheckDigits("some texu"));
    EXPECT_EQ(Base36CheckValue("ABC", 3).size(), 3u);
    EXPECT_EQ(Base36CheckValue("ABC", 3), Base36CheckValue("abc", 3));

    // A character outside the base-36 digits is reported by NrOf.
    ReportCatcher catcher;
    SubstituteText("!", false);
    ASSERT_EQ(catcher.reports.size(), 1u);
    EXPECT_EQ(catcher.reports[0].id, "#zyfile005");
}

TEST(ZyfileScramble, Base62Numbers) {
    EXPECT_EQ(Base62DigitValue('0'), 0);
    EXPECT_EQ(Base62DigitValue('z'), 35);
    EXPECT_EQ(Base62DigitValue('A'), 36);
    EXPECT_EQ(Base62DigitValue('Z'), 61);
    EXPECT_EQ(Base62DigitValue('-'), -1);
    EXPECT_EQ(Base62DigitChar(10), 'a');
    EXPECT_EQ(Base62DigitChar(61), 'Z');
    EXPECT_EQ(Base62DigitChar(62), '0');
    EXPECT_EQ(Base62DigitChar(-1), '0');

    struct Case {
        std::int32_t value;
        int width;
        const char* text;
    };
    // 2024 is 32 * 62 + 40, which gives 'w' and 'E'. 3844 is 62 * 62 and needs three digits, so
    // width 2 loses the leading one and leaves "00". Width 0 still gives one digit.
    for (const Case& c : {Case{3843, 2, "ZZ"}, Case{3844, 2, "00"}, Case{0, 0, "0"}, Case{0, 3, "000"},
                          Case{61, 1, "Z"}, Case{62, 3, "010"}, Case{2024, 2, "wE"}, Case{999, 2, "g7"}}) {
        EXPECT_EQ(IntToBase62(c.value, c.width), c.text) << c.value;
    }
    // Six digits are needed for the largest 32-bit value, since 62 to the fifth power is only
    // 916132832.
    EXPECT_EQ(UIntToBase62(0xFFFFFFFFu, 6), "4GFfc3");
    EXPECT_EQ(Base62ToUInt("4GFfc3"), 0xFFFFFFFFu);
    EXPECT_EQ(Base62ToInt("ZZ"), 3843);
    EXPECT_EQ(Base62ToInt(""), 0);
    EXPECT_EQ(Base62ToInt("xx000010"), 62);   // only the last six characters count
    EXPECT_EQ(Base62ToInt(IntToBase62(-5, 6)), -5);
    EXPECT_EQ(Base62ToUInt("100000000"), 0u);   // last seven characters
    EXPECT_EQ(Base62Filter("a-b_C 9!"), "abC9");
}

TEST(ZyfileScramble, KeysAndInterleaving) {
    const std::string text = "0aZ9xY";
    // Characters outside base 62 do not count in a key, so "k-e-y 7" here and "key7" below are the
    // same key.
    const std::string keyed = Base62AddKey(text, "k-e-y 7");
    EXPECT_NE(keyed, text);
    EXPECT_EQ(Base62SubtractKey(keyed, "key7"), text);
    // The digit 0 shifts nothing. A key with no base-62 character at all, as in the next two
    // checks, ends in an exception.
    EXPECT_EQ(Base62AddKey(text, "0"), text);
    EXPECT_THROW(Base62AddKey(text, "--"), EDivByZero);
    EXPECT_THROW(Base62SubtractKey(text, ""), EDivByZero);

    EXPECT_EQ(InterleaveText("abcd", "X"), "abXcd");
    EXPECT_EQ(InterleaveText("X", "abcd"), "abXcd");
    EXPECT_EQ(InterleaveText("abc", "XYZ"), "aXbYcZ");
    EXPECT_EQ(InterleaveText("abc", ""), "abc");
    // With nine text and three salt characters, 9 / (3 + 1) = 2 text characters go before each
    // salt character, and the remaining three follow the last one.
    EXPECT_EQ(InterleaveSalt("123456789", "ABC"), "12A34B56C789");
    EXPECT_EQ(InterleaveSalt("123", ""), "123");
    const std::string longSalt = InterleaveSalt("12", "ABCDE");
    EXPECT_EQ(longSalt.size(), 7u);
    // Extraction has to be told both lengths, as the mixed text does not mark its salt. If they do
    // not add up to the text's size, as with 11 characters against 9 + 3 below, the result is
    // empty.
    EXPECT_EQ(ExtractInterleaved(longSalt, 2, 5), "12");
    EXPECT_EQ(ExtractInterleaved("12A34B56C789", 9, 3), "123456789");
    EXPECT_EQ(ExtractInterleaved("12A34B56C78", 9, 3), "");
}

TEST(ZyfileScramble, TimeTokenRoundTrip) {
    const TDateTime when = EncodeDateTime(2024, 12, 31, 23, 59, 58, 987);
    const std::string token = EncodeTimeToken("Special-Key-42", 3, when);
    // Nine characters carry the time and the salt adds its own length: 12 with a salt of 3, and 9
    // without salt further down.
    EXPECT_EQ(token.size(), 12u);
    EXPECT_EQ(Base62Filter(token), token);
    EXPECT_EQ(DecodeTimeToken(token, "Special-Key-42", 3), when);
    EXPECT_NE(DecodeTimeToken(token, "Other-Key", 3), when);
    // Decoding answers a wrong length or an empty key with 0, while encoding throws on an empty
    // key.
    EXPECT_EQ(DecodeTimeToken(token.substr(0, 11), "Special-Key-42", 3), 0);
    EXPECT_EQ(DecodeTimeToken(token, "", 3), 0);
    EXPECT_EQ(DecodeTimeToken("000000000000", "0", 3), 0);   // month 0: no date
    EXPECT_THROW(EncodeTimeToken("", 3, when), EDivByZero);
    const std::string noSalt = EncodeTimeToken("k", 0, EncodeDateTime(2000, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(noSalt.size(), 9u);
    EXPECT_EQ(DecodeTimeToken(noSalt, "k", 0), EncodeDateTime(2000, 1, 1, 0, 0, 0, 0));
}

TEST(ZyfileScramble, Base62TextFormOfBytes) {
    // The leading character gives the byte count modulo 4: 'r' for 0, 'E' for 1, 'F' for 2 and '3'
    // for 3. Hence 'r' and 'E' return at lengths 4 and 5.
    const char* first = "rEF3rE";
    for (std::size_t n = 0; n <= 5; ++n) {
        const std::string text = BytesToText64(TextOfLength(n, 2));
        EXPECT_EQ(text[0], first[n]) << n;
        EXPECT_EQ(TextToBytes64(text).size(), n);
    }
    EXPECT_EQ(BytesToText64(""), "r");
    EXPECT_EQ(TextToBytes64(""), "");
    EXPECT_EQ(TextToBytes64("r"), "");
    // A group of four bytes is read lowest byte first: 01 02 03 04 is 0x04030201, or 67305985,
    // which is "04ypmp" in six digits.
    EXPECT_EQ(BytesToText64(std::string("\x01\x02\x03\x04", 4)), "r04ypmp");
    EXPECT_EQ(BytesToText64(std::string("\xff\xff\xff\xff\x01", 5)), "E4GFfc3000001");
    for (std::size_t n = 0; n < 70; ++n) {
        const std::string bytes = TextOfLength(n, static_cast<unsigned>(n + 3));
        const std::string text = BytesToText64(bytes);
        // One length character plus six per started group of four bytes: 5 bytes make (5 + 3) / 4
        // = 2 groups and 13 characters.
        EXPECT_EQ(text.size(), 1 + (n + 3) / 4 * 6);
        for (char c : text) EXPECT_GE(Base62DigitValue(c), 0);
        EXPECT_EQ(TextToBytes64(text), bytes) << n;
    }
    // A short last group (not written by BytesToText64) counts by the length character.
    EXPECT_EQ(TextToBytes64("F0001"), std::string("\x01\x00", 2));
    // 'r' announces no leftover bytes, so the same short group yields nothing here.
    EXPECT_EQ(TextToBytes64("r0001"), "");

    EXPECT_EQ(BinStringToLong(std::string("\x01\x02", 2)), 0x0201u);
    EXPECT_EQ(BinStringToLong(""), 0u);
    try {
        BinStringToLong("12345");
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "BinStringToLong: String enthält mehr als 4 Zeichen.");
    }
    // The lowest byte comes first, so a count of 3 leaves out the top byte 04.
    EXPECT_EQ(LongToBinString(0x04030201u, 3), "\x01\x02\x03");
    EXPECT_EQ(LongToBinString(0x04030201u, 0), "");
}

// Case folding of names as Windows file systems compare them, checked against the C library's
// own Unicode tables (towlower, towupper in the C.UTF-8 locale) over every code point.

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

#include "platform/text/ZyTextCase.h"

TEST(ZyTextCase, FoldCaseTextFoldsEveryScriptOneCodePointToOne) {
    const struct {
        const char* text;
        const char* folded;
    } rows[] = {
        {"Case.PDF", "case.pdf"},
        {"\xC3\x84rger.pdf", "\xC3\xA4rger.pdf"},                          // Ärger
        {"STRA\xC3\x9F" "E", "stra\xC3\x9F" "e"},                            // ß stays one letter
        {"\xE1\xBA\x9E", "\xC3\x9F"},                                      // capital sharp s folds to ß
        {"\xCE\xA3\xCF\x82\xCF\x83", "\xCF\x83\xCF\x83\xCF\x83"},           // Σ, final ς and σ alike
        {"\xC7\x84\xC7\x85\xC7\x86", "\xC7\x86\xC7\x86\xC7\x86"},           // DŽ, Dž, dž
        {"\xE2\x84\xAA\xE2\x84\xA6", "k\xCF\x89"},                          // Kelvin and Ohm signs
        {"\xEF\xBC\xA1\xEF\xBD\x81", "\xEF\xBD\x81\xEF\xBD\x81"},           // fullwidth A, a
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                          // Deseret
        {"\xC4\xB0\xC4\xB1", "\xC4\xB0\xC4\xB1"},                          // Turkish İ and ı have no simple folding
        {"a\xFF\xC3 B", "a\xFF\xC3 b"},                                    // invalid UTF-8 kept byte for byte
    };
    for (const auto& row : rows) EXPECT_EQ(FoldCaseText(row.text), row.folded) << row.text;
}

// Every code point folds to a fixed point, and folds as its lower and upper case do in the C
// library's tables; the only letters where those differ are the Turkish dotted and dotless i,
// which the simple folding leaves alone.
TEST(ZyTextCase, FoldingAgreesWithTheCLibrarysCaseTables) {
    const char* const before = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = before ? before : "C";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    int differ = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        const char32_t fold = FoldCaseCodepoint(c);
        EXPECT_EQ(FoldCaseCodepoint(fold), fold) << std::hex << static_cast<unsigned>(c);
        const char32_t lower = static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
        const char32_t upper = static_cast<char32_t>(std::towupper(static_cast<wint_t>(c)));
        if (FoldCaseCodepoint(lower) == fold && FoldCaseCodepoint(upper) == fold) continue;
        ++differ;
        EXPECT_TRUE(c == 0x130 || c == 0x131) << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(differ, 2);
    std::setlocale(LC_CTYPE, saved.c_str());
}

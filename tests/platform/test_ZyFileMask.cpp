/*
 * Checks MatchesFileMask against a table of names and masks that fixes the Windows wildcard rules,
 * above all the special cases of a dot next to a star.
 */
#include <gtest/gtest.h>

#include "platform/ZyFileMask.h"

TEST(ZyFileMask, WindowsWildcardRulesIgnoringCase) {
    // Each row is independent of the others, so a new rule needs just a new row.
    struct Case { const char* name; const char* mask; bool match; };
    const Case cases[] = {
        {"a.txt", "*.txt", true},
        {"A.TXT", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"noext", "*.*", true},  // "*.*" matches every name
        {".hidden", "*.*", true},
        {"a.b.c", "*.*", true},
        {"anything", "*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abbc", "a?c", false},
        {"abc", "abc.*", true},  // a trailing ".*" may match nothing
        {"abc.d", "abc.*", true},
        {"abcd", "abc.*", false},
        {"readme", "*.", true},  // "*." = names without extension
        {"readme.txt", "*.", false},
        {"log2024-01-01.log", "log*.log", true},
        {"x.log", "log*.log", false},
        {"a", "", false},
        {"", "*", true},
        {"\xC3\x84rger.PDF", "\xC3\xA4*.pdf", true},  // case folding beyond ASCII
        {"\xC3\xA4.pdf", "?.pdf", true},              // "?" is one character, not one byte
        {"a*b", "a*b", true},
        {"ab", "*a*b*", true},
        {"aXbXc", "*b*c", true},
        {"aXbXd", "*b*c", false},
    };
    // EXPECT, not ASSERT, lets the remaining rows run after a mismatch, and the message names the
    // pair, since the line number is the same for all.
    for (const auto& c : cases) EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

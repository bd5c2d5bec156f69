/*
 * Pins down how language tokens, ids, codes and display names map onto each other, and how lists
 * of them are read. Most checks call static or free functions that need no object. The tests of
 * the chosen language, of FirstLanguageUnlessCurrent and of FillDisplayNameList build a
 * TdrellLanguage, whose choice and system language carry over from one statement to the next, so
 * the order of their lines matters.
 */
#include <gtest/gtest.h>

#include "shared/core/drellLanguage.h"

namespace {

// A small number is multiplied by 10000, so "2" gives 20000 and "23" gives 230000, while "24" is
// past the last id. Full ids and code words also count, whatever their case. The result -1 means
// unreadable, which keeps 0 free for auto.
TEST(drellLanguage, ParseLanguageRules) {
    struct Case {
        const char* token;
        int id;
    } cases[] = {
        {"0", 0},        {"2", 20000},     {"20000", 20000}, {"5", 50000},    {"24", -1},
        {"100", -1},     {"-1", -1},       {"en", 20000},    {"US", 20000},   {"uk", 20000},
        {"deutsch", -1}, {"", -1},         {"auto", 0},      {"AUTO", 0},     {"DT", 10000},
        {"de", 10000},   {"lith", 190000}, {"it", 40000},    {"li", -1},      {"th", -1},
        {"230000", 230000}, {"240000", -1}, {"23", 230000},  {"15000", -1},   {"por", 60000},
        {"pt", 60000},   {"br", 60000},    {"en;de", -1},    {"xx", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TdrellLanguage::ParseLanguage(c.token), c.id) << "token \"" << c.token << "\"";
        // Validity follows the parsed id, so "0" and "auto" are valid tokens although their id is
        // 0.
        EXPECT_EQ(TdrellLanguage::IsValidLanguage(c.token), c.id >= 0) << c.token;
    }
}

TEST(drellLanguage, KnownIdsNamesAndCodes) {
    int known = 0;
    // The step of 5000 also tries halfway values such as 15000, and the range runs past both ends.
    // A count of 24 fits the multiples of 10000 from 0 to 230000 and leaves no room for others.
    for (int id = -10000; id <= 250000; id += 5000) known += TdrellLanguage::IsKnownId(id) ? 1 : 0;
    EXPECT_EQ(known, 24);
    EXPECT_FALSE(TdrellLanguage::IsKnownId(1));

    // The position is the id divided by 10000, so the empty string at position 5 must stay:
    // without it "por" would move from 60000 to 50000 and each later code would shift too.
    const char* codes[] = {"auto", "de", "en", "fr", "it", "",   "por", "nl", "se", "es", "no", "dk",
                           "rs",   "cs", "pl", "tr", "chs", "cht", "gr", "lith", "jp", "ru", "vi", "bg"};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(TdrellLanguage::CodeOfId(i * 10000), codes[i]) << i * 10000;

    EXPECT_EQ(TdrellLanguage::DisplayNameOfId(30000), "Fran\u00e7ais");
    // Each language is named in its own language and script.
    EXPECT_EQ(TdrellLanguage::DisplayNameOfId(130000), "\u010Ce\u0161tina");
    EXPECT_EQ(TdrellLanguage::DisplayNameOfId(210000), "\u0420\u0443\u0441\u0441\u043A\u0438\u0439");
    EXPECT_EQ(LanguageIdFromName("\u0420\u0443\u0441\u0441\u043A\u0438\u0439"), 210000);
    // Only the name in the language's own script is found. A failed search gives 0, the same value
    // as "Auto", so a caller cannot tell the two apart.
    EXPECT_EQ(LanguageIdFromName("Russian"), 0);
    EXPECT_EQ(TdrellLanguage::DisplayNameOfId(50000), "");
    EXPECT_EQ(TdrellLanguage::DisplayNameOfId(12345), "");
    EXPECT_EQ(TdrellLanguage::CodeOfId(12345), "");

    // The token 5 is valid but has no name, so it cannot be found in a list of names.
    EXPECT_EQ(TdrellLanguage::DisplayNameOf("5"), "");
    // The list holds an empty entry on purpose: a plain search for the missing name would match it
    // and return 0.
    EXPECT_EQ(TdrellLanguage::IndexInList("5", {"", "English"}), -1);
    EXPECT_EQ(TdrellLanguage::DisplayNameOf("xx"), "");
    EXPECT_EQ(TdrellLanguage::CodeOf("dt"), "de");
    EXPECT_EQ(TdrellLanguage::CodeOf("80000"), "se");
    EXPECT_EQ(TdrellLanguage::CodeOf("nope"), "");

    EXPECT_EQ(LanguageIdFromName("Deutsch"), 10000);
    // Display names are compared with case, unlike codes and tokens.
    EXPECT_EQ(LanguageIdFromName("deutsch"), 0);
    EXPECT_EQ(LanguageIdFromName("Auto"), 0);
    EXPECT_EQ(LanguageIdFromName("Espa\u00f1ol"), 90000);
    EXPECT_EQ(LanguageIdFromName(""), 0);
}

TEST(drellLanguage, WholeWordsInCodeLists) {
    EXPECT_TRUE(IsWordInList("us", "en;us;uk"));
    EXPECT_TRUE(IsWordInList("EN", "en;us;uk"));
    EXPECT_TRUE(IsWordInList("uk", "en us,uk"));
    EXPECT_FALSE(IsWordInList("it", "lith"));
    EXPECT_FALSE(IsWordInList("e", "en;us"));
    EXPECT_FALSE(IsWordInList("", "en"));
    // A first occurrence inside a word does not hide a later whole one.
    EXPECT_TRUE(IsWordInList("it", "lith;it"));

    EXPECT_EQ(FirstListWord("por;br;pt"), "por");
    // A semicolon takes precedence as the separator: "a b;c" is cut there and keeps its space,
    // while "a b,c" has none and is cut at the space.
    EXPECT_EQ(FirstListWord("a b;c"), "a b");
    EXPECT_EQ(FirstListWord("a b,c"), "a");
    EXPECT_EQ(FirstListWord("a,b"), "a");
    EXPECT_EQ(FirstListWord("word"), "word");

    EXPECT_TRUE(TdrellLanguage::CodeListHasCode("de;en;lith", "EN"));
    EXPECT_FALSE(TdrellLanguage::CodeListHasCode("de;lith", "it"));
    EXPECT_FALSE(TdrellLanguage::CodeListHasCode("de;en", ""));
}

TEST(drellLanguage, ChosenAndSystemLanguage) {
    TdrellLanguage table;
    EXPECT_EQ(table.GetLanguageId(), 0);
    // The resource base is a fifth of the language id in these checks: 0, 10000 / 5 = 2000 and
    // 20000 / 5 = 4000.
    EXPECT_EQ(table.ResourceBase(), 0);

    table.SetSystemLanguage("10000");
    EXPECT_EQ(table.GetLanguageId(), 10000);   // Auto falls back to the system language
    EXPECT_EQ(table.ResourceBase(), 2000);

    table.SetLanguage("en");
    EXPECT_EQ(table.GetLanguageId(), 20000);
    EXPECT_EQ(table.ResourceBase(), 4000);
    table.SetLanguage("klingon");              // invalid: nothing changes
    EXPECT_EQ(table.ChosenLanguageId, 20000);
    // A rejected system token leaves the earlier 10000 in place, which the switch back to auto
    // below relies on.
    table.SetSystemLanguage("-3");
    EXPECT_EQ(table.GetSystemLanguageId(), 10000);
    // Unlike "klingon", "0" is a valid choice: it replaces 20000 with auto, so the system language
    // shows through again.
    table.SetLanguage("0");
    EXPECT_EQ(table.GetLanguageId(), 10000);
}

TEST(drellLanguage, TokenLists) {
    // One readable language gives its id, none gives English (20000), and two different ones give
    // 0.
    EXPECT_EQ(TdrellLanguage::SingleLanguageOfList("de;xx"), 10000);
    EXPECT_EQ(TdrellLanguage::SingleLanguageOfList("xx"), 20000);
    EXPECT_EQ(TdrellLanguage::SingleLanguageOfList(""), 20000);
    EXPECT_EQ(TdrellLanguage::SingleLanguageOfList("de;en"), 0);

    // The second argument leads the result here. "dt" becomes "de" and "EN" becomes "en", so both
    // are dropped as duplicates, and each code is followed by a semicolon.
    EXPECT_EQ(TdrellLanguage::CodesOfList("en;dt;EN", "de"), "de;en;");
    EXPECT_EQ(TdrellLanguage::CodesOfList("", "xx"), "");
    EXPECT_EQ(TdrellLanguage::CodesOfList("lith;it", "xx"), "lith;it;");   // whole codes only

    // The empty entry between "de" and "fr" takes no number: 1 gives German, 2 French, and 3 is
    // past the end and gives 0.
    EXPECT_EQ(TdrellLanguage::NthLanguageOfList("xx;de;;fr;", 1), 10000);
    EXPECT_EQ(TdrellLanguage::NthLanguageOfList("xx;de;;fr;", 2), 30000);
    EXPECT_EQ(TdrellLanguage::NthLanguageOfList("xx;de;;fr;", 3), 0);

    EXPECT_TRUE(TdrellLanguage::ListHasLanguage("xx;us", 20000));
    EXPECT_FALSE(TdrellLanguage::ListHasLanguage("lith", 40000));

    TStrings names;
    TdrellLanguage::DisplayNamesOfList("de;xx;2", names);
    EXPECT_EQ(names, (TStrings{"Deutsch", "English"}));
    // Ids are appended after what the target holds. "zz" is skipped, but "fr" and "3" mean the
    // same language and both stay.
    TStrings ids{"keep"};
    TdrellLanguage::IdsOfList("fr;zz;3", ids);
    EXPECT_EQ(ids, (TStrings{"keep", "30000", "30000"}));

    const TStrings list{"de", "bogus", "2"};
    EXPECT_EQ(TdrellLanguage::IdFromListItem(list, 0), 10000);
    // An unreadable item gives -1, whereas an index outside the list, on either side, gives 0.
    EXPECT_EQ(TdrellLanguage::IdFromListItem(list, 1), -1);
    EXPECT_EQ(TdrellLanguage::IdFromListItem(list, 2), 20000);
    EXPECT_EQ(TdrellLanguage::IdFromListItem(list, 3), 0);
    EXPECT_EQ(TdrellLanguage::IdFromListItem(list, -1), 0);

    EXPECT_EQ(TdrellLanguage::IndexInList("de", {"English", "Deutsch"}), 1);
    EXPECT_EQ(TdrellLanguage::IndexInList("de", {"deutsch"}), -1);

    TdrellLanguage table;
    table.SetLanguage("de");
    // The current language anywhere in the list gives -1, even behind "en". Otherwise the first
    // readable entry wins, and a list without one gives 0.
    EXPECT_EQ(table.FirstLanguageUnlessCurrent("en;de"), -1);
    EXPECT_EQ(table.FirstLanguageUnlessCurrent("xx;fr;en"), 30000);
    EXPECT_EQ(table.FirstLanguageUnlessCurrent("xx"), 0);
}

TEST(drellLanguage, FillDisplayNameList) {
    TdrellLanguage table;
    TStrings target{"old"};
    TStrings cache;
    // Sorted names; the index of the wanted language, else English, else 0.
    EXPECT_EQ(table.FillDisplayNameList(target, 10000, cache, "ru;en;de"), 0);
    const std::string russian = "\u0420\u0443\u0441\u0441\u043A\u0438\u0439";
    EXPECT_EQ(target, (TStrings{"Deutsch", "English", russian}));
    EXPECT_EQ(cache, (TStrings{russian, "English", "Deutsch"}));
    // The cache is filled by now, so the code list is not used. Dutch (70000) is not among the
    // names, so the index of English is returned.
    EXPECT_EQ(table.FillDisplayNameList(target, 70000, cache, "ignored"), 1);   // English
    TStrings cache2;
    EXPECT_EQ(table.FillDisplayNameList(target, 70000, cache2, "ru;bg"), 0);    // first line
    TStrings empty;
    EXPECT_EQ(table.FillDisplayNameList(target, 20000, empty, ""), -1);          // nothing listed
    // The target still held two names from the call before, so this shows that it is cleared even
    // when nothing is listed.
    EXPECT_TRUE(target.empty());
}

}  // namespace

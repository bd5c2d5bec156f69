#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>

#include "tests/common/LogCapture.h"
#include "platform/SystemLocale.h"
#include "tests/common/TestSupport.h"
#include "shared/core/ZyLog.h"
#include "shared/core/language.h"

using namespace testsupport;

namespace {

using LanguageLogCapture = testsupport::TLogCapture;

// A small table: 10 in English, German and French; 11 only in English; 12 only in German;
// 13 empty in German; 14 with line breaks.
const TTextTableEntry kEntries[] = {
    {"en", 10, "Ten"},       {"de", 10, "Zehn"},  {"fr", 10, "Dix"},  {"en", 11, "Eleven"},
    {"de", 12, "Zw\u00f6lf"}, {"en", 13, "Thirteen"}, {"de", 13, ""},  {"en", 14, "a\nb"},
    {"en", 15, "C:\\new\nfolder"}, {"en", 20, "$2 $1"}, {"en", 21, "$10|$1|$2|$0|$7"},
    {"en", 22, "Welcome to $Product, $ab"}, {"en", 23, "Path $1."}, {"xx", 30, "unknown language"},
};
const TTextTable& Table() {
    static const TTextTable table(kEntries, std::size(kEntries));
    return table;
}

TEST(Language, AutoWithoutSystemLanguageGivesNoTextsUntilDetected) {
    TLanguage lang("0", &Table());
    EXPECT_EQ(lang.GetLanguageId(), 0);
    EXPECT_EQ(lang.GetText(10), "");
    EXPECT_EQ(lang.GetText(11), "");
    lang.SetText(0, 10, "loaded");   // even loaded texts need a language
    EXPECT_EQ(lang.GetText(10), "");

    lang.DetectSystemLanguageFromId(0x0407);
    EXPECT_EQ(lang.GetSystemLanguageId(), 10000);
    EXPECT_EQ(lang.GetLanguageId(), 10000);
    lang.SetText(0, 10, kNoLoadedText);
    EXPECT_EQ(lang.GetText(10), "Zehn");
}

TEST(Language, LookUpPriority) {
    TLanguage lang("fr", &Table());
    EXPECT_EQ(lang.GetLanguageId(), 30000);
    EXPECT_EQ(lang.GetText(10), "Dix");
    EXPECT_EQ(lang.GetText(11), "Eleven");   // missing in French: English
    EXPECT_EQ(lang.GetText(12), "");          // neither French nor English
    EXPECT_EQ(lang.GetText(-1), "");
    EXPECT_EQ(lang.GetTextIn(10, 10000), "Zehn");
    EXPECT_EQ(lang.GetTextIn(13, 10000), "Thirteen");   // an empty text counts as missing
    EXPECT_EQ(lang.GetTextIn(10, 50000), "Ten");        // 50000 has no texts of its own
    EXPECT_EQ(lang.GetTextIn(10, 4000), "Ten");         // small ids are resource bases
    EXPECT_EQ(lang.GetTextIn(10, 999), "");

    lang.SetText(0, 10, "for all");
    EXPECT_EQ(lang.GetText(10), "for all");             // beats the table
    EXPECT_EQ(lang.GetTextIn(10, 10000), "for all");
    lang.SetText(30000, 10, "pour fr");
    EXPECT_EQ(lang.GetText(10), "pour fr");             // beats the text for all languages
    EXPECT_EQ(lang.GetTextIn(10, 20000), "for all");
    lang.SetText(30000, 10, kNoLoadedText);              // the marker counts as absent
    EXPECT_EQ(lang.GetText(10), "for all");
    lang.SetText(0, 10, kNoLoadedText);
    EXPECT_EQ(lang.GetText(10), "Dix");

    lang.SetLanguage("nonsense");                        // ignored
    EXPECT_EQ(lang.GetLanguageId(), 30000);
    lang.SetLanguage("2");
    EXPECT_EQ(lang.GetText(10), "Ten");
    EXPECT_TRUE(Table().UnknownLanguages() == std::vector<std::string>{"xx"});

    TLanguage noTable("en");
    EXPECT_EQ(noTable.GetText(10), "");
}

TEST(Language, LineBreaksBothWays) {
    TLanguage lang("en", &Table());
    EXPECT_EQ(lang.GetText(14), "a\r\nb");
    // A text with backslash-n pairs: only those become CR LF; its LF stays.
    lang.SetText(0, 40, "x\\ny\nz");
    EXPECT_EQ(lang.GetText(40), "x\r\ny\nz");
    // The table keeps the two characters of "C:\new" apart from its real line feed; the pair
    // decides the conversion, as it did for stored texts.
    EXPECT_EQ(lang.GetText(15), "C:\r\new\nfolder");
}

TEST(Language, NamedVariables) {
    TLanguage lang("en", &Table());
    lang.Variables.SetVar("Product", "Corvantis");
    lang.Variables.SetVar("a", "1");
    lang.Variables.SetVar("ab", "2");
    // Plain replacement in collection order: "a" comes first and hits the place of "ab".
    EXPECT_EQ(lang.GetText(22), "Welcome to Corvantis, 1b");
    EXPECT_EQ(lang.GetText(10), "Ten");
}

TEST(Language, GetTextFmtOnePass) {
    TLanguage lang("en", &Table());
    EXPECT_EQ(lang.GetTextFmt(20, {"x", "y"}), "y x");
    const TStrings ten{"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10"};
    EXPECT_EQ(lang.GetTextFmt(21, ten), "v10|v1|v2|$0|v7");
    // Values are never scanned again; their line-break codes (backslash and n) become CR LF,
    // an LF stays as it is.
    EXPECT_EQ(lang.GetTextFmt(20, {"$2", "one\\ntwo"}), "one\r\ntwo $2");
    EXPECT_EQ(lang.GetTextFmt(23, {"a\\nb\nc\\"}), "Path a\r\nb\nc\\.");
    // Places without a value stay as written.
    EXPECT_EQ(lang.GetTextFmt(21, {"one"}), "$10|one|$2|$0|$7");
    EXPECT_EQ(lang.GetTextFmt(20, {}), "$2 $1");
    EXPECT_EQ(lang.GetTextFmt(99, {"x"}), "");
}

TEST(Language, SetTextListResultsAndLogLines) {
    LanguageLogCapture log;
    TLanguage lang("fr", &Table());

    EXPECT_EQ(lang.SetTextList(100, "Hallo%%en%%Hello"), kSetTextListOk);
    EXPECT_EQ(lang.GetTextIn(100, 20000), "Hello");
    EXPECT_EQ(lang.GetText(100), "Hallo");               // all other languages

    EXPECT_EQ(lang.SetTextList(101, "%%de%%Hallo%%en%%Hello"), kSetTextListOk);
    EXPECT_EQ(lang.GetTextIn(101, 10000), "Hallo");
    EXPECT_EQ(lang.GetText(101), "Hello");               // English wins over the first language

    EXPECT_EQ(lang.SetTextList(102, "%%en%%Hello%%de%%Hallo"), kSetTextListOk);
    EXPECT_EQ(lang.GetText(102), "Hello");

    EXPECT_EQ(lang.SetTextList(103, "plain"), kSetTextListOk);
    EXPECT_EQ(lang.GetText(103), "plain");

    EXPECT_EQ(lang.SetTextList(104, "%%xx%%Text"), kSetTextListBadLanguage);
    EXPECT_EQ(lang.GetText(104), "");

    EXPECT_EQ(lang.SetTextList(105, "Text%%en"), kSetTextListUnreadable);
    EXPECT_EQ(lang.GetText(105), "");
    EXPECT_EQ(lang.GetTextIn(105, 20000), "");

    // A language without its text: the texts before it stay set, nothing for all languages.
    EXPECT_EQ(lang.SetTextList(106, "D%%de%%Hallo%%en%%"), kSetTextListUnreadable);
    EXPECT_EQ(lang.GetTextIn(106, 10000), "Hallo");
    EXPECT_EQ(lang.GetText(106), "");

    const std::string text = log.Text();
    EXPECT_NE(text.find("Language xx can not be interpreted as a valid Language-Code."), std::string::npos) << text;
    EXPECT_NE(text.find("Text can not be interpreted. Use %%language%% to identifiy your language settings. "
                        "Text is \"Text%%en\""),
              std::string::npos)
        << text;
}

TEST(Language, LocaleTable) {
    TLanguage lang("en");
    EXPECT_EQ(lang.Locales.Count(), 110);
    for (int i = 0; i < lang.Locales.Count(); ++i) {
        const TNamedVarIdx& item = lang.Locales.GetItem(i);
        EXPECT_GT(lang.LanguageFromLocale(item.Name), 0) << item.Name;
        EXPECT_NE(item.Value.find("--"), std::string::npos) << item.Name;
    }
    EXPECT_EQ(lang.LanguageFromLocale("0407"), 10000);
    EXPECT_EQ(lang.LanguageFromLocale("0C04"), 160000);
    EXPECT_EQ(lang.LanguageFromLocale("0404"), 170000);
    EXPECT_EQ(lang.LanguageFromLocale("0427"), 190000);
    EXPECT_EQ(lang.LanguageFromLocale("081D"), 80000);
    EXPECT_EQ(lang.LanguageFromLocale("0414"), 100000);
    EXPECT_EQ(lang.LanguageFromLocale("xx0416"), 60000);   // the last four characters count
    EXPECT_EQ(lang.LanguageFromLocale("041c"), 20000);
    EXPECT_EQ(lang.LanguageFromLocale("0402"), 20000);     // no identifier leads to Bulgarian
    EXPECT_EQ(lang.LocaleName("041C"), "");
    EXPECT_EQ(lang.LocaleName("0407"), "German (Germany)");
    EXPECT_EQ(lang.LocaleName("0414"), "Norwegian (Bokm\u00e5l, Norway)");
}

TEST(Language, LanguageResourceBase) {
    EXPECT_EQ(LanguageResourceBase(10000), 2000);
    EXPECT_EQ(LanguageResourceBase(20000), 4000);
    EXPECT_EQ(LanguageResourceBase(230000), 46000);
    EXPECT_EQ(LanguageResourceBase(4000), 4000);
    EXPECT_EQ(LanguageResourceBase(25000), 4000);
}

TEST(SystemLocale, PosixLocaleToWindowsLanguageId) {
    struct Case {
        const char* locale;
        std::uint16_t id;
    } cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"en_US", 0x0409},          {"pt_BR.utf8", 0x0416},  {"pt", 0x0416},
        {"de", 0x0407},          {"de_AT@euro", 0x0C07},     {"de_XX", 0x0407},       {"C", 0x0409},
        {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},        {"", 0x0409},            {"sr_RS@latin", 0x081A},
        {"sr_RS", 0x0C1A},       {"zh_TW.UTF-8", 0x0404},    {"zh_HK", 0x0C04},       {"sq_AL.UTF-8", 0x041C},
        {"nb_NO", 0x0414},       {"sv_FI", 0x081D},          {"xx_YY", 0x0000},       {"EN_gb", 0x0809},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageIdFromPosixLocale(c.locale), c.id) << c.locale;
}

TEST(SystemLocale, DetectSystemLanguageFromTheProcessLocale) {
    struct Case {
        std::optional<std::string> lcAll, lcMessages, lang;
        int system;
        const char* logLine;
    } cases[] = {
        {std::nullopt, std::nullopt, "de_DE.UTF-8", 10000,
         "System Language is 0407 German (Germany). Auto language would be de."},
        {std::nullopt, "pt_BR.UTF-8", "de_DE.UTF-8", 60000,
         "System Language is 0416 Portuguese (Brazil). Auto language would be por."},
        {"en_GB.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", 20000,
         "System Language is 0809 English (United Kingdom). Auto language would be en."},
        {std::nullopt, std::nullopt, "sq_AL.UTF-8", 20000, "System Language is 041C . Auto language would be en."},
        {std::nullopt, std::nullopt, "C", 20000,
         "System Language is 0409 English (United States). Auto language would be en."},
        {std::nullopt, std::nullopt, std::nullopt, 20000,
         "System Language is 0409 English (United States). Auto language would be en."},
        {"", "", "ru_RU.UTF-8", 210000, "System Language is 0419 Russian (Russia). Auto language would be ru."},
    };
    for (const auto& c : cases) {
        ScopedEnv all("LC_ALL", c.lcAll);
        ScopedEnv messages("LC_MESSAGES", c.lcMessages);
        ScopedEnv lang("LANG", c.lang);
        LanguageLogCapture log;
        TLanguage language("0", &Table());
        language.DetectSystemLanguage();
        EXPECT_EQ(language.GetSystemLanguageId(), c.system) << c.logLine;
        EXPECT_EQ(language.GetLanguageId(), c.system) << c.logLine;   // Auto follows the system
        EXPECT_NE(language.GetText(11), "") << c.logLine;             // never a blank window
        const std::string text = log.Text();
        EXPECT_NE(text.find(c.logLine), std::string::npos) << text;
    }
}

TEST(Language, ProcessWideObject) {
    EXPECT_EQ(GetLang().GetText(1382), "");   // the stand-in has no texts
    TLanguage lang("de", &Table());
    SetLang(&lang);
    EXPECT_EQ(&GetLang(), &lang);
    EXPECT_EQ(GetLang().GetText(10), "Zehn");
    SetLang(nullptr);
    EXPECT_NE(&GetLang(), &lang);
}

}  // namespace

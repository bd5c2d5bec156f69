#include "shared/core/language.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <iterator>

#include "platform/SystemLocale.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfileText.h"

namespace {

struct TLocaleEntry {
    const char* id;     // Windows language identifier, lower-case hex
    const char* name;   // English name of the locale
    const char* code;   // language code of the language table
};

// The locale table: every identifier not listed here gives English.
constexpr TLocaleEntry kLocaleTable[] = {
    {"0c04", "Chinese (Hong Kong SAR, PRC)", "chs"},
    {"1404", "Chinese (Macao SAR)", "chs"},
    {"0804", "Chinese (PRC)", "chs"},
    {"1004", "Chinese (Singapore)", "chs"},
    {"0404", "Chinese (Taiwan)", "cht"},
    {"0405", "Czech (Czech Republic)", "cz"},
    {"041b", "Slovak (Slovakia)", "cz"},
    {"0406", "Danish (Denmark)", "dan"},
    {"0c07", "German (Austria)", "dt"},
    {"0407", "German (Germany)", "dt"},
    {"1407", "German (Liechtenstein)", "dt"},
    {"1007", "German (Luxembourg)", "dt"},
    {"0807", "German (Switzerland)", "dt"},
    {"082e", "Lower Sorbian (Germany)", "dt"},
    {"042e", "Upper Sorbian (Germany)", "dt"},
    {"0436", "Afrikaans (South Africa)", "en"},
    {"044d", "Assamese (India)", "en"},
    {"0c09", "English (Australia)", "en"},
    {"2809", "English (Belize)", "en"},
    {"1009", "English (Canada)", "en"},
    {"2409", "English (Caribbean)", "en"},
    {"4009", "English (India)", "en"},
    {"1809", "English (Ireland)", "en"},
    {"2009", "English (Jamaica)", "en"},
    {"4409", "English (Malaysia)", "en"},
    {"1409", "English (New Zealand)", "en"},
    {"3409", "English (Philippines)", "en"},
    {"4809", "English (Singapore)", "en"},
    {"1c09", "English (South Africa)", "en"},
    {"2c09", "English (Trinidad and Tobago)", "en"},
    {"0809", "English (United Kingdom)", "en"},
    {"0409", "English (United States)", "en"},
    {"3009", "English (Zimbabwe)", "en"},
    {"083c", "Irish (Ireland)", "en"},
    {"043a", "Maltese (Malta)", "en"},
    {"047c", "Mohawk (Canada)", "en"},
    {"046c", "Sesotho sa Leboa/Northern Sotho (South Africa)", "en"},
    {"0432", "Setswana/Tswana (South Africa)", "en"},
    {"0452", "Welsh (United Kingdom)", "en"},
    {"0434", "Xhosa/isiXhosa (South Africa)", "en"},
    {"0435", "Zulu/isiZulu (South Africa)", "en"},
    {"042d", "Basque (Basque)", "es"},
    {"0403", "Catalan (Catalan)", "es"},
    {"0456", "Galician (Spain)", "es"},
    {"2c0a", "Spanish (Argentina)", "es"},
    {"400a", "Spanish (Bolivia)", "es"},
    {"340a", "Spanish (Chile)", "es"},
    {"240a", "Spanish (Colombia)", "es"},
    {"140a", "Spanish (Costa Rica)", "es"},
    {"1c0a", "Spanish (Dominican Republic)", "es"},
    {"300a", "Spanish (Ecuador)", "es"},
    {"440a", "Spanish (El Salvador)", "es"},
    {"100a", "Spanish (Guatemala)", "es"},
    {"480a", "Spanish (Honduras)", "es"},
    {"080a", "Spanish (Mexico)", "es"},
    {"4c0a", "Spanish (Nicaragua)", "es"},
    {"180a", "Spanish (Panama)", "es"},
    {"3c0a", "Spanish (Paraguay)", "es"},
    {"280a", "Spanish (Peru)", "es"},
    {"500a", "Spanish (Puerto Rico)", "es"},
    {"0c0a", "Spanish (Spain)", "es"},
    {"540a", "Spanish (United States)", "es"},
    {"380a", "Spanish (Uruguay)", "es"},
    {"200a", "Spanish (Venezuela)", "es"},
    {"0484", "Alsatian (France)", "fr"},
    {"047e", "Breton (France)", "fr"},
    {"080c", "French (Belgium)", "fr"},
    {"0c0c", "French (Canada)", "fr"},
    {"040c", "French (France)", "fr"},
    {"140c", "French (Luxembourg)", "fr"},
    {"180c", "French (Monaco)", "fr"},
    {"100c", "French (Switzerland)", "fr"},
    {"046e", "Luxembourgish (Luxembourg)", "fr"},
    {"0482", "Occitan (France)", "fr"},
    {"0408", "Greek (Greece)", "gr"},
    {"0410", "Italian (Italy)", "it"},
    {"0810", "Italian (Switzerland)", "it"},
    {"0411", "Japanese (Japan)", "jp"},
    {"0427", "Lithuanian (Lithuania)", "lith"},
    {"0813", "Dutch (Belgium)", "nl"},
    {"0413", "Dutch (Netherlands)", "nl"},
    {"0462", "Frisian (Netherlands)", "nl"},
    {"0414", "Norwegian (Bokm\u00e5l, Norway)", "nor"},
    {"0814", "Norwegian (Nynorsk, Norway)", "nor"},
    {"0415", "Polish (Poland)", "pol"},
    {"0416", "Portuguese (Brazil)", "por"},
    {"0816", "Portuguese (Portugal)", "por"},
    {"042b", "Armenian (Armenia)", "rus"},
    {"082c", "Azeri (Azerbaijan, Cyrillic)", "rus"},
    {"042c", "Azeri (Azerbaijan, Latin)", "rus"},
    {"046d", "Bashkir (Russia)", "rus"},
    {"0423", "Belarusian (Belarus)", "rus"},
    {"0437", "Georgian (Georgia)", "rus"},
    {"043f", "Kazakh (Kazakhstan)", "rus"},
    {"0440", "Kyrgyz (Kyrgyzstan)", "rus"},
    {"0419", "Russian (Russia)", "rus"},
    {"0428", "Tajik (Tajikistan)", "rus"},
    {"0444", "Tatar (Russia)", "rus"},
    {"0422", "Ukrainian (Ukraine)", "rus"},
    {"0843", "Uzbek (Uzbekistan, Cyrillic)", "rus"},
    {"0443", "Uzbek (Uzbekistan, Latin)", "rus"},
    {"0485", "Yakut (Russia)", "rus"},
    {"1c1a", "Serbian (Bosnia and Herzegovina, Cyrillic)", "srb"},
    {"181a", "Serbian (Bosnia and Herzegovina, Latin)", "srb"},
    {"0c1a", "Serbian (Serbia and Montenegro, Cyrillic)", "srb"},
    {"081a", "Serbian (Serbia and Montenegro, Latin)", "srb"},
    {"081d", "Swedish (Finland)", "sw"},
    {"041d", "Swedish (Sweden)", "sw"},
    {"041f", "Turkish (Turkey)", "tr"},
    {"042a", "Vietnamese (Vietnam)", "vie"},
};
static_assert(std::size(kLocaleTable) == 110, "the locale table holds 110 identifiers");

// The locale table's key of a locale key: its last four characters in lower case.
std::string LocaleTableKey(const std::string& localeKey) { return LowerCaseText(RightText(localeKey, 4)); }

// Turns line-break codes into CR LF: the pairs backslash-n when the text has any, else every LF.
std::string ConvertLineBreaks(const std::string& text) {
    // A single backslash-n pair decides for the whole text: real line feeds beside it then stay as
    // they are.
    if (text.find("\\n") != std::string::npos) return ReplaceAll(text, "\\n", "\r\n");
    return ReplaceAll(text, "\n", "\r\n");
}

std::atomic<TLanguage*> gLanguage{nullptr};

// Created on first use and kept until the program ends, so the reference GetLang hands out stays
// valid.
TLanguage& StandInLanguage() {
    static TLanguage language("0");
    return language;
}

}  // namespace

// Gives the offset added to a text id to find it in the compiled table. From 10000 up, integer
// division gives each ten thousand a block of 2000: 20000 and 25000 both give 2 * 2000 = 4000.
int LanguageResourceBase(int languageId) {
    if (languageId < 10000) return languageId;
    return (languageId / 10000) * 2000;
}

TLanguage::TLanguage(const std::string& languageToken, const TTextTable* texts) : texts_(texts) {
    SetLanguage(languageToken);
    FillLocaleTable();
}

// Takes the text through lookup, line breaks and variables in that order. base addresses the
// compiled table, language the loaded texts: for text 1427 in English (20000) the loaded key is
// 21427 and the table entry 4000 + 1427 = 5427. An exception on the way gives an empty text, so
// callers need no handler.
std::string TLanguage::GetTextIn(int textId, int languageId) const {
    if (textId < 0) return {};
    try {
        int base = 0;
        int language = 0;
        if (languageId > 0) {
            base = LanguageResourceBase(languageId);
            language = languageId;
        } else {
            base = LanguageTable.ResourceBase();
            language = LanguageTable.GetLanguageId();
        }
        // While Auto is chosen and no system language is known there is no language at all.
        if (base <= 1000) return {};

        // The marker separates a missing entry from a loaded text that is empty; an empty one
        // counts as found and ends the search.
        std::string text = LoadedTexts.GetValueOr(std::to_string(textId + language), kNoLoadedText);
        if (text == kNoLoadedText) text = LoadedTexts.GetValueOr(std::to_string(textId), kNoLoadedText);
        if (text == kNoLoadedText) {
            text.clear();
            if (texts_) {
                const char* found = texts_->FindResource(textId + base);
                // An empty table entry is treated like a missing one and gives way to English,
                // whose base is 20000 / 5 = 4000, the same value LanguageResourceBase returns for
                // it.
                if (!found || !*found) found = texts_->FindResource(textId + kLanguageEnglish / 5);
                if (found) text = found;
            }
        }

        // Runs before the variables go in, so a variable value that contains backslash-n, such as
        // the path C:\new, is not broken by a line break.
        text = ConvertLineBreaks(text);
        if (text.find('$') != std::string::npos) {
            // Variables are replaced one after another over the whole text, so a value holding $
            // and the name of a later variable is expanded in its turn.
            for (int i = 0; i < Variables.Count(); ++i) {
                const TNamedVar& var = Variables.GetItem(i);
                text = ReplaceAll(text, "$" + var.Name, var.Value);
            }
        }
        return text;
    } catch (...) {
        return {};
    }
}

std::string TLanguage::GetText(int textId) const { return GetTextIn(textId, -1); }

// Reads the full run of digits after a $ before looking up a value: with three values $2 becomes
// the second, while $12 is place twelve and stays as written, not the first value followed by a 2.
// GetText has already filled in the named variables, so a place inside such a value is filled as
// well.
std::string TLanguage::GetTextFmt(int textId, const TStrings& values) const {
    const std::string text = GetText(textId);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
            const std::string digits = text.substr(i + 1, j - i - 1);
            // More digits than any value count can need: no value.
            const std::size_t place = digits.size() <= 6 ? std::stoul(digits) : 0;
            // A value's line-break codes (backslash and n) become CR LF, as in the texts.
            if (place >= 1 && place <= values.size())
                out += ReplaceAll(values[place - 1], "\\n", "\r\n");
            else
                out.append(text, i, j - i);
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string TLanguage::GetTextFmt(int textId, std::initializer_list<std::string> values) const {
    return GetTextFmt(textId, TStrings(values));
}

void TLanguage::SetLanguage(const std::string& languageToken) { LanguageTable.SetLanguage(languageToken); }

int TLanguage::GetLanguageId() const { return LanguageTable.GetLanguageId(); }

int TLanguage::GetSystemLanguageId() const { return LanguageTable.GetSystemLanguageId(); }

void TLanguage::SetSystemLanguage(int languageId) { LanguageTable.SetSystemLanguage(std::to_string(languageId)); }

// Finds the row for the shortened key and parses the code behind the --. For 00000407 the key is
// 0407, the row German (Germany)--dt and the code dt. An id of 0 or below also gives English.
int TLanguage::LanguageFromLocale(const std::string& localeKey) const {
    const std::string key = LocaleTableKey(localeKey);
    if (!Locales.Exists(key)) return kLanguageEnglish;
    const std::string code = TextAfter(Locales.GetValue(key), "--");
    const int id = TdrellLanguage::ParseLanguage(code);
    return id > 0 ? id : kLanguageEnglish;
}

std::string TLanguage::LocaleName(const std::string& localeKey) const {
    const std::string key = LocaleTableKey(localeKey);
    if (!Locales.Exists(key)) return {};
    return TextBefore(Locales.GetValue(key), "--");
}

void TLanguage::DetectSystemLanguage() { DetectSystemLanguageFromId(SystemDefaultLanguageId()); }

// The identifier has 16 bits, so %04X gives exactly four digits, 1031 becoming 0407, and fits the
// buffer. The upper-case form is for the log; LocaleTableKey lowers it for the search. The system
// language is stored first because the log line reads it back.
void TLanguage::DetectSystemLanguageFromId(std::uint16_t windowsLanguageId) {
    char key[8];
    std::snprintf(key, sizeof key, "%04X", static_cast<unsigned>(windowsLanguageId));
    SetSystemLanguage(LanguageFromLocale(key));
    GetLog().Info(std::string("System Language is ") + key + " " + LocaleName(key) + ". Auto language would be " +
                  TdrellLanguage::CodeOf(std::to_string(GetSystemLanguageId())) + ".");
}

// Joins name and code with --, the separator that LanguageFromLocale and LocaleName split at; all
// three must agree on it.
void TLanguage::FillLocaleTable() {
    for (const auto& e : kLocaleTable) Locales.SetVar(e.id, std::string(e.name) + "--" + e.code);
}

// The key is the plain sum, so 1427 in English is stored as 21427 and, for language 0, as 1427,
// the key GetTextIn tries second.
void TLanguage::SetText(int languageId, int textId, const std::string& text) {
    LoadedTexts.SetVar(std::to_string(textId + languageId), text);
}

// Splits the input into texts and the codes between them, so code i belongs to text i + 1 and text
// 0 is the default. Languages are stored as they are read: on a bad code or a missing text the
// earlier ones stay stored, but the text for all languages is not set.
int TLanguage::SetTextList(int textId, const std::string& taggedText) {
    try {
        TStrings texts;
        TStrings codes;
        if (!SplitAlternating(taggedText, "%%", texts, codes)) {
            GetLog().Error("Text can not be interpreted. Use %%language%% to identifiy your language settings. Text is \"" +
                           taggedText + "\"");
            return kSetTextListUnreadable;
        }
        std::string defaultText;
        std::string fallback;
        int result = kSetTextListOk;
        if (codes.empty()) {
            defaultText = taggedText;
        } else {
            if (!texts.empty() && !texts[0].empty()) defaultText = texts[0];
            for (std::size_t i = 0; i < codes.size(); ++i) {
                if (!TdrellLanguage::IsValidLanguage(codes[i])) {
                    GetLog().Error("Language " + codes[i] + " can not be interpreted as a valid Language-Code.");
                    result = kSetTextListBadLanguage;
                    break;
                }
                if (i + 1 >= texts.size()) {
                    result = kSetTextListUnreadable;
                    break;
                }
                const int language = TdrellLanguage::ParseLanguage(codes[i]);
                SetText(language, textId, texts[i + 1]);
                // English wins over the first language as the text for all other languages.
                if (fallback.empty() || language == kLanguageEnglish) fallback = texts[i + 1];
            }
        }
        // With an empty default, German Hallo and then English Hello, fallback is first Hallo and
        // then Hello, so Hello serves the languages without their own text. In the reverse order
        // it stays Hello, since German does not replace a filled fallback.
        if (result == kSetTextListOk) SetText(0, textId, defaultText.empty() ? fallback : defaultText);
        return result;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error in SetTextList for " + std::to_string(textId) + ".", e);
        return kSetTextListException;
    } catch (...) {
        GetLog().Error("Error in SetTextList for " + std::to_string(textId) + ".");
        return kSetTextListException;
    }
}

// Loads the pointer once, so that a SetLang from another thread cannot turn it to null between the
// test and the use.
TLanguage& GetLang() {
    TLanguage* language = gLanguage.load();
    return language ? *language : StandInLanguage();
}

void SetLang(TLanguage* language) { gLanguage.store(language); }

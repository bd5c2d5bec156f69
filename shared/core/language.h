#pragma once
// TLanguage: the process-wide translation object. Every user-visible text is fetched from it by
// a numeric text id (0..1999) in the chosen language, or the system language while the choice is
// Auto, with English as the fallback. Texts come from texts set at run time (LoadedTexts) or from
// the program's compiled-in text table (TextTable.h); line-break codes become CR LF, named
// variables ("$" + name) and numbered values ("$1", "$2", ...) are filled in. Texts are UTF-8.
//
// Each program creates one at start-up with the language of its settings object, runs
// DetectSystemLanguage and installs it with SetLang(); everything else uses GetLang(). Form
// translation by Tag belongs to the Qt layer (shared/gui), which works on top of GetText.
//
// Text ids in code: pass a literal id straight to GetText / GetTextIn / GetTextFmt, or wrap an id
// kept in a table in TextId(...), e.g. {1, TextId(1427)}. A test scans the sources for these
// forms (and for Tag properties in forms) and fails when an id has no English text in the
// program's table.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "shared/core/TextTable.h"
#include "platform/ZyTypes.h"
#include "shared/core/ZyfileNamedVars.h"
#include "shared/core/drellLanguage.h"

// Marks a literal text id kept in a table, so the text-table test finds it. Returns the id.
constexpr int TextId(int id) { return id; }

// A LoadedTexts value that counts as no entry.
constexpr const char* kNoLoadedText = "#_*##";

// Results of TLanguage::SetTextList.
constexpr int kSetTextListOk = 0;
constexpr int kSetTextListUnreadable = 4101;      // no readable structure, or a language lacks its text
constexpr int kSetTextListBadLanguage = 8193;     // a language code is not valid
constexpr int kSetTextListException = 16384;

// Resource base of an explicitly given language id: the id itself below 10000, else
// (id div 10000) * 2000.
int LanguageResourceBase(int languageId);

class TLanguage {
public:
    // The chosen language becomes the token's language when the token is valid, else Auto; the
    // locale table is filled. The system language stays unset (DetectSystemLanguage). texts is
    // the program's text table (not owned); without one only loaded texts exist.
    explicit TLanguage(const std::string& languageToken, const TTextTable* texts = nullptr);
    TLanguage(const TLanguage&) = delete;
    TLanguage& operator=(const TLanguage&) = delete;

    // The text of the id in the language (<= 0: the current language); empty when there is none.
    // Order: loaded text for id + language, loaded text for the id alone, the table's text in
    // the language, the table's English text.
    std::string GetTextIn(int textId, int languageId) const;
    // GetTextIn in the current language.
    std::string GetText(int textId) const;
    // GetText with "$1" .. "$n" replaced by the values in one left-to-right pass: "$10" is the
    // tenth value, a value goes in with its line-break codes (backslash and n) turned into CR LF
    // and is never scanned again, and a place without a value ("$0", "$7" with six values) stays
    // as written.
    std::string GetTextFmt(int textId, const TStrings& values) const;
    std::string GetTextFmt(int textId, std::initializer_list<std::string> values) const;

    // The chosen language becomes the token's language when the token is valid.
    void SetLanguage(const std::string& languageToken);
    // The chosen language when not Auto, else the system language.
    int GetLanguageId() const;
    int GetSystemLanguageId() const;
    // Stored only when the id is a valid language.
    void SetSystemLanguage(int languageId);

    // Language of a locale key (its last four characters, a Windows language identifier in hex):
    // the code of its entry in the locale table; English when absent or not a language.
    int LanguageFromLocale(const std::string& localeKey) const;
    // The English name of the locale ("German (Germany)"); empty when not in the table.
    std::string LocaleName(const std::string& localeKey) const;
    // Sets the system language from the system's default language (SystemLocale.h) and logs
    // "System Language is 0407 German (Germany). Auto language would be de.".
    void DetectSystemLanguage();
    // The same for a given Windows language identifier.
    void DetectSystemLanguageFromId(std::uint16_t windowsLanguageId);
    // Puts the 110 entries of the locale table into Locales.
    void FillLocaleTable();

    // A text set at run time for id + language (language 0: for every language).
    void SetText(int languageId, int textId, const std::string& text);
    // Texts of one id for several languages from "default%%de%%German%%en%%English"; returns a
    // kSetTextList* code and logs failures.
    int SetTextList(int textId, const std::string& taggedText);

    void SetTextTable(const TTextTable* texts) { texts_ = texts; }
    const TTextTable* GetTextTable() const { return texts_; }

    TNamedVars Variables;            // "$" + name -> value, filled into every text
    TNamedVarsIdx LoadedTexts;       // "id + language" or "id" -> text
    TNamedVarsIdx Locales;           // "0407" -> "German (Germany)--dt"
    TdrellLanguage LanguageTable;    // chosen and system language

private:
    const TTextTable* texts_ = nullptr;
};

// The process-wide translation object. Never fails: until a program installs its own with
// SetLang(), an object without texts stands in (every text empty).
TLanguage& GetLang();
// Installs the process's translation object (not owned; nullptr restores the stand-in).
void SetLang(TLanguage* language);

#pragma once
// TdrellLanguage: the languages of the system (numeric language ids, display names, codes), the
// chosen and the system language of one translation object, and small operations on lists of
// language tokens.
//
// A language token is a number ("2", "20000"; a number below 100 is multiplied by 10000) or one
// code word ("de", "DT", "us"). A token list separates tokens with ";" (a trailing ";" adds no
// empty token). Codes always match as whole words: "it" is never found inside "lith".
//
// The operations that only consult the language table are static; the text resource base of a
// language is its id / 5.

#include <string>

#include "platform/ZyTypes.h"

// Language ids of the table that code refers to by name.
constexpr int kLanguageAuto = 0;
constexpr int kLanguageGerman = 10000;
constexpr int kLanguageEnglish = 20000;

class TdrellLanguage {
public:
    // -- The language table --------------------------------------------------------------------

    // Token -> language id, or -1 when the token names no language.
    static int ParseLanguage(const std::string& token);
    // ParseLanguage gives 0 or more.
    static bool IsValidLanguage(const std::string& token);
    // True for the 24 ids of the table (0 and 10000 .. 230000 in steps of 10000).
    static bool IsKnownId(int id);
    // Id of the row whose code list holds the token as a whole word (ignoring case); 0 for
    // "auto"; -1 when none does.
    static int IdFromCode(const std::string& token);
    // Display name (UTF-8); empty for 50000 and ids outside the table.
    static std::string DisplayNameOfId(int id);
    // First code of the row ("de", "en", "por", ...); empty for 50000 and ids outside the table.
    static std::string CodeOfId(int id);
    // The whole code list of the row ("en;us;uk"); empty as CodeOfId.
    static std::string CodeListOfId(int id);
    // Empty when the token is not valid, else DisplayNameOfId / CodeOfId of its id.
    static std::string DisplayNameOf(const std::string& token);
    static std::string CodeOf(const std::string& token);

    // -- Token lists -----------------------------------------------------------------------------

    // 0 when the index lies outside the list, else ParseLanguage of that line.
    static int IdFromListItem(const TStrings& list, int index);
    // Index of the first line equal (case-sensitive) to the token's display name; -1 when the
    // token has no display name or no line equals it.
    static int IndexInList(const std::string& token, const TStrings& list);
    // Id of the n-th valid token (counted from 1); 0 when there are fewer.
    static int NthLanguageOfList(const std::string& tokenList, int n);
    // A valid token of the list has that id.
    static bool ListHasLanguage(const std::string& tokenList, int id);
    // Invalid tokens dropped: exactly one gives its id, none gives 20000, several give 0.
    static int SingleLanguageOfList(const std::string& tokenList);
    // Appends the display name / the decimal id of every valid token, in list order.
    static void DisplayNamesOfList(const std::string& tokenList, TStrings& names);
    static void IdsOfList(const std::string& tokenList, TStrings& ids);
    // The code of firstToken (when valid), then the code of every valid token of the list not yet
    // present (compared as whole codes, ignoring case), each followed by ";" (so "de;en;").
    static std::string CodesOfList(const std::string& tokenList, const std::string& firstToken);
    // True when one ";"-separated code of the code list equals the code, ignoring case.
    // The whole-code test for code lists such as the project setting Languages.
    static bool CodeListHasCode(const std::string& codeList, const std::string& code);

    // -- The chosen and the system language -----------------------------------------------------

    // The chosen language becomes the token's id when the token is valid.
    void SetLanguage(const std::string& token);
    // The system language becomes the token's id when the token is valid.
    void SetSystemLanguage(const std::string& token);
    // The chosen id when it is above 0 (not Auto), else the system id.
    int GetLanguageId() const;
    int GetSystemLanguageId() const { return SystemLanguageId; }
    // GetLanguageId() / 5.
    int ResourceBase() const;
    // -1 when the list holds the effective language; else the id of its first valid token, 0
    // when it has none.
    int FirstLanguageUnlessCurrent(const std::string& tokenList) const;
    // Clears target; fills an empty cache with the display names of the token list; target gets
    // the cache sorted (ignoring case). Result: the index of the language's display name, else
    // of English's, else 0 -- or -1 when that index lies outside the target.
    int FillDisplayNameList(TStrings& target, int languageId, TStrings& cache, const std::string& tokenList) const;

    int ChosenLanguageId = 0;   // 0 = Auto (use the system language)
    int SystemLanguageId = 0;   // 0 until the system language is detected
};

// Exact, case-sensitive comparison with the display names; 0 for "Auto" and every other text.
int LanguageIdFromName(const std::string& displayName);

// The whole-word test of the code lists: the token (ignoring case) occurs in the list with a
// blank, ";" or "," (or the list's edge) on both sides.
bool IsWordInList(const std::string& token, const std::string& list);
// The text before the first ";", else before the first blank, else before the first ",", else
// the whole list.
std::string FirstListWord(const std::string& list);

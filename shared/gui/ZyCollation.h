#pragma once
// Sorting texts the way a reader of a language expects them (the locale's collation): accented
// letters among their base letters, Latin script before Greek and Cyrillic, case ignored.

#include <string>
#include <vector>

// Sorts the texts (UTF-8) by the collation of the language (a language id of the language table,
// e.g. kLanguageGerman); a language the collation does not know sorts as English.
void SortForLanguage(std::vector<std::string>& texts, int languageId);

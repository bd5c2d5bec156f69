#pragma once
// The language lists of the main window as the settings take them: the display names of language
// ids in the generator's order, and the publication languages checked on the languages page as
// codes. The controls hold display names, the project settings hold language codes.

#include <initializer_list>
#include <string>

#include "platform/ZyTypes.h"

class IYarvMainView;

// The display names of language ids, sorted ignoring case.
TStrings SortedLanguageNames(std::initializer_list<int> ids);
// The code of a display name of the language table; empty for any other text.
std::string CodeOfDisplayName(const std::string& name);
// The checked publication languages: first = the code of the first checked one, list = the codes
// of all joined by ";" ("en;us;uk" when none is checked).
void CollectProjectLanguages(const IYarvMainView& view, std::string& first, std::string& list);

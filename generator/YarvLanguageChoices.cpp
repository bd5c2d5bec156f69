// The language lists of the main window as the settings take them.

#include "generator/YarvLanguageChoices.h"

#include "generator/YarvMainControls.h"
#include "generator/YarvMainView.h"
#include "shared/core/drellLanguage.h"
#include "shared/core/language.h"
#include "shared/gui/ZyCollation.h"

TStrings SortedLanguageNames(std::initializer_list<int> ids) {
    TStrings names;
    for (int id : ids) names.push_back(TdrellLanguage::DisplayNameOfId(id));
    // In the order of the generator's language, not of the code points: "Čeština" among the C's,
    // the Greek and Cyrillic names after the Latin ones.
    SortForLanguage(names, GetLang().GetLanguageId());
    return names;
}

std::string CodeOfDisplayName(const std::string& name) {
    const int id = LanguageIdFromName(name);
    return id > 0 ? TdrellLanguage::CodeOfId(id) : std::string();
}

void CollectProjectLanguages(const IYarvMainView& view, std::string& first, std::string& list) {
    first.clear();
    list.clear();
    for (const std::string& name : view.CheckedEntries(YarvControl::CheckListBoxLanguages)) {
        const std::string code = CodeOfDisplayName(name);
        if (code.empty()) continue;
        if (first.empty()) first = code;
        if (!list.empty()) list += ";";
        list += code;
    }
    if (list.empty()) list = "en;us;uk";
}

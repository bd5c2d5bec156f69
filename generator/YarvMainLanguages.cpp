// The languages of the main window: the publication languages and their default on the
// languages page, and the generator's own user-interface language, whose change restarts the
// generator.
//
// The controls hold display names, the project settings hold language codes. Codes are compared
// as whole codes, so "it" is never found inside "lith".

#include <algorithm>
#include <string>
#include <vector>

#include "generator/YarvMainController.h"
#include "shared/core/Zymsg.h"
#include "shared/core/drellLanguage.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "generator/mainNewFrm.h"
#include "texts/GeneratorTextIds.h"

namespace {

constexpr const char* kLanguageList = "CheckListBoxLanguages";
constexpr const char* kDefaultLanguage = "ComboBoxDefaultLanguage";

// The code of a display name of the language table; empty for any other text.
std::string CodeOfDisplayName(const std::string& name) {
    const int id = LanguageIdFromName(name);
    return id > 0 ? TdrellLanguage::CodeOfId(id) : std::string();
}

}  // namespace

void TYarvMainController::CollectProjectLanguages(std::string& first, std::string& list) const {
    first.clear();
    list.clear();
    const IYarvMainView& v = view_;
    for (const std::string& name : v.CheckedEntries(kLanguageList)) {
        const std::string code = CodeOfDisplayName(name);
        if (code.empty()) continue;
        if (first.empty()) first = code;
        if (!list.empty()) list += ";";
        list += code;
    }
    if (list.empty()) list = "en;us;uk";
}

void TYarvMainController::LanguagesChecked() {
    IYarvMainView& v = view_;
    // At least one language stays checked.
    if (v.CheckedEntries(kLanguageList).empty()) v.SetCheckedEntries(kLanguageList, {"English"});
    std::string first;
    std::string list;
    CollectProjectLanguages(first, list);

    const std::string defaultCode =
        v.ChoiceIndex(kDefaultLanguage) >= 0 ? CodeOfDisplayName(v.ChoiceText(kDefaultLanguage)) : std::string();
    if (!defaultCode.empty() && TdrellLanguage::CodeListHasCode(list, defaultCode)) return;

    // The default must be one of the checked languages: the first checked one takes its place.
    v.SetChoiceIndex(kDefaultLanguage, -1, false);
    const std::string firstName = TdrellLanguage::DisplayNameOf(first);
    if (!first.empty() && !firstName.empty()) v.SelectChoice(kDefaultLanguage, firstName, false);
}

void TYarvMainController::DefaultLanguageChosen() {
    IYarvMainView& v = view_;
    if (v.ChoiceIndex(kDefaultLanguage) < 0) return;
    // The chosen default is checked in the list too (when the list has it).
    const std::string chosen = v.ChoiceText(kDefaultLanguage);
    std::vector<std::string> checked = v.CheckedEntries(kLanguageList);
    if (std::find(checked.begin(), checked.end(), chosen) != checked.end()) return;
    checked.push_back(chosen);
    v.SetCheckedEntries(kLanguageList, checked);
}

void TYarvMainController::GeneratorLanguageChosen() {
    const IYarvMainView& v = view_;
    const int chosen = LanguageIdFromName(v.ChoiceText("ComboBoxLanguage"));
    TDrellIni* ini = GetDrellIni();
    if (ini) ini->SetLanguage(chosen);
    TLanguage& lang = GetLang();
    lang.SetLanguage(std::to_string(ini ? ini->GetLanguage() : chosen));
    TranslateMainWindow();
    HelpLanguageNumber = lang.GetLanguageId() == kLanguageGerman ? "1000" : "2000";
    // The selection made while the window is first shown is no change of the publisher's.
    if (!WindowShown) return;
    ShowInfoBox(lang.GetText(GeneratorText::RestartNeeded));
    RestartAfterClose = true;
    TerminateApplication();
}

// The languages of the main window: the publication languages and their default on the
// languages page, and the generator's own user-interface language, whose change restarts the
// generator.
//
// The controls hold display names, the project settings hold language codes. Codes are compared
// as whole codes, so "it" is never found inside "lith".

#include <algorithm>
#include <string>
#include <vector>

#include "generator/YarvLanguagesPresenter.h"
#include "generator/YarvLanguageChoices.h"
#include "generator/YarvMainControls.h"
#include "generator/YarvMainView.h"
#include "generator/YarvProjectState.h"
#include "shared/core/Zymsg.h"
#include "shared/core/drellLanguage.h"
#include "shared/gui/ZyQtTranslations.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

namespace {

constexpr const char* kLanguageList = YarvControl::CheckListBoxLanguages;
constexpr const char* kDefaultLanguage = YarvControl::ComboBoxDefaultLanguage;

}  // namespace

void TYarvLanguagesPresenter::LanguagesChecked() {
    // At least one language stays checked.
    if (view_.CheckedEntries(kLanguageList).empty()) view_.SetCheckedEntries(kLanguageList, {"English"});
    std::string first;
    std::string list;
    CollectProjectLanguages(view_, first, list);

    const std::string defaultCode =
        view_.ChoiceIndex(kDefaultLanguage) >= 0 ? CodeOfDisplayName(view_.ChoiceText(kDefaultLanguage)) : std::string();
    if (!defaultCode.empty() && TdrellLanguage::CodeListHasCode(list, defaultCode)) return;

    // The default must be one of the checked languages: the first checked one takes its place.
    view_.SetChoiceIndex(kDefaultLanguage, -1, false);
    const std::string firstName = TdrellLanguage::DisplayNameOf(first);
    if (!first.empty() && !firstName.empty()) view_.SelectChoice(kDefaultLanguage, firstName, false);
}

void TYarvLanguagesPresenter::DefaultLanguageChosen() {
    if (view_.ChoiceIndex(kDefaultLanguage) < 0) return;
    // The chosen default is checked in the list too (when the list has it).
    const std::string chosen = view_.ChoiceText(kDefaultLanguage);
    std::vector<std::string> checked = view_.CheckedEntries(kLanguageList);
    if (std::find(checked.begin(), checked.end(), chosen) != checked.end()) return;
    checked.push_back(chosen);
    view_.SetCheckedEntries(kLanguageList, checked);
}

void TYarvLanguagesPresenter::GeneratorLanguageChosen() {
    const int chosen = LanguageIdFromName(view_.ChoiceText(YarvControl::ComboBoxLanguage));
    TDrellIni* ini = GetDrellIni();
    if (ini) ini->SetLanguage(chosen);
    TLanguage& lang = GetLang();
    lang.SetLanguage(std::to_string(ini ? ini->GetLanguage() : chosen));
    TranslateMainWindow();
    state_.HelpLanguageNumber = lang.GetLanguageId() == kLanguageGerman ? "1000" : "2000";
    // The selection made while the window is first shown is no change of the publisher's.
    if (!state_.WindowShown) return;
    ShowInfoBox(lang.GetText(GeneratorText::RestartNeeded));
    state_.RestartAfterClose = true;
    view_.CloseWindowLater();
}

void TYarvLanguagesPresenter::FillGeneratorLanguageList() {
    // The languages of the generator's own user interface.
    const TStrings list = SortedLanguageNames({kLanguageGerman, kLanguageEnglish, 230000, 60000, 180000, 190000, 210000});
    view_.SetChoiceEntries(YarvControl::ComboBoxLanguage, list);
    TDrellIni* settings = GetDrellIni();
    const int stored = settings != nullptr ? settings->GetLanguage() : GetLang().GetLanguageId();
    int index = TdrellLanguage::IndexInList(std::to_string(stored), list);
    if (index < 0) index = TdrellLanguage::IndexInList(std::to_string(kLanguageEnglish), list);
    if (index < 0) index = 0;
    view_.SetChoiceIndex(YarvControl::ComboBoxLanguage, index, false);
    const int id = LanguageIdFromName(list[static_cast<std::size_t>(index)]);
    GetLang().SetLanguage(std::to_string(id));
    state_.HelpLanguageNumber = GetLang().GetLanguageId() == kLanguageGerman ? "1000" : "2000";
}

void TYarvLanguagesPresenter::ConnectEvents() {
    view_.OnEntryCheckedByUser(kLanguageList, [this] {
        if (!IsBusy()) LanguagesChecked();
    });
    view_.OnActivated(kDefaultLanguage, [this](int) {
        if (!IsBusy()) DefaultLanguageChosen();
    });
    view_.OnActivated(YarvControl::ComboBoxLanguage, [this](int) {
        if (!IsBusy()) GeneratorLanguageChosen();
    });
}

void TYarvLanguagesPresenter::TranslateMainWindow() {
    TLanguage& lang = GetLang();
    // Qt's own texts (message box buttons, standard dialogs) follow the chosen language.
    InstallQtTranslations(lang.GetLanguageId());
    view_.TranslateControls(lang);
    view_.SetLabelText(YarvControl::HTMLabelWelcome,
                   lang.GetTextFmt(GeneratorText::Welcome, {lang.GetText(GeneratorText::WelcomeProductName)}));
    const struct {
        const char* Button;
        int Text;
    } hints[] = {
        {YarvControl::AdvGlowButtonBasic, TextId(1926)},
        {YarvControl::AdvGlowButtonData, TextId(1927)},
        {YarvControl::AdvGlowButtonDataPDF, TextId(1928)},
        {YarvControl::AdvGlowButtonDataEXE, TextId(1929)},
        {YarvControl::AdvGlowButtonDataFlash, TextId(1930)},
        {YarvControl::AdvGlowButtonVideo, TextId(1931)},
        {YarvControl::AdvGlowButtonScreenImages, TextId(1934)},
        {YarvControl::AdvGlowButtonPreparePublish, TextId(1937)},
        {YarvControl::AdvGlowButtonPublishTest, TextId(1938)},
        {YarvControl::AdvGlowButtonPublishCD, TextId(1939)},
        {YarvControl::AdvGlowButtonPublishUSB, TextId(1940)},
        {YarvControl::AdvGlowButtonPublishEXE, TextId(1941)},
        {YarvControl::AdvGlowButtonExtrasLanguage, TextId(1955)},
        {YarvControl::AdvGlowButtonExtrasLogin, TextId(1956)},
        {YarvControl::AdvGlowButtonOnlineHelp, TextId(1959)},
        {YarvControl::AdvGlowButtonQuickstart, TextId(1960)},
        {YarvControl::AdvGlowButtonCheckUpdates, TextId(1961)},
        {YarvControl::AdvGlowButtonWeb, TextId(1962)},
        {YarvControl::AdvGlowButtonAbout, TextId(1965)},
        {YarvControl::AdvGlowButtonDataPPT, TextId(1233)},
        {YarvControl::AdvGlowButtonDataExcel, TextId(1234)},
        {YarvControl::AdvGlowButtonMiniNewLic, TextId(1863)},
        {YarvControl::AdvGlowButtonMiniSaveLic, TextId(1862)},
    };
    for (const auto& hint : hints) view_.SetControlHint(hint.Button, lang.GetText(hint.Text));
}

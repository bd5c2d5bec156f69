#pragma once
// TYarvLanguagesPresenter: the publication languages and their default on the languages page,
// and the generator's own user-interface language, whose change restarts the generator and into
// which the window is translated.
//
// The controls hold display names, the project settings hold language codes. Codes are compared
// as whole codes, so "it" is never found inside "lith".

#include <initializer_list>
#include <string>

#include "generator/YarvPresenter.h"
#include "platform/ZyTypes.h"

// The display names of language ids, sorted ignoring case.
TStrings SortedLanguageNames(std::initializer_list<int> ids);

class TYarvLanguagesPresenter : public TYarvPresenter {
public:
    using TYarvPresenter::TYarvPresenter;

    void ConnectEvents() override;

    // Start-up's fill of the generator's own languages, the stored one chosen.
    void FillGeneratorLanguageList();
    // The checked publication languages: first = the code of the first checked one, list = the
    // codes of all joined by ";" ("en;us;uk" when none is checked).
    void CollectProjectLanguages(std::string& first, std::string& list) const;
    void LanguagesChecked();
    void DefaultLanguageChosen();
    void GeneratorLanguageChosen();
    // Translates the window into the generator's language: its controls, the welcome text and
    // the hints of the ribbon's buttons.
    void TranslateMainWindow();
};

#pragma once
// TYarvLanguagesPresenter: the publication languages and their default on the languages page,
// and the generator's own user-interface language, whose change restarts the generator and into
// which the window is translated.
//
// The controls hold display names, the project settings hold language codes
// (YarvLanguageChoices.h). Codes are compared as whole codes, so "it" is never found inside
// "lith".

#include "generator/YarvPresenter.h"

class TYarvLanguagesPresenter : public TYarvPresenter {
public:
    using TYarvPresenter::TYarvPresenter;

    void ConnectEvents() override;

    // Start-up's fill of the generator's own languages, the stored one chosen.
    void FillGeneratorLanguageList();
    void LanguagesChecked();
    void DefaultLanguageChosen();
    void GeneratorLanguageChosen();
    // Translates the window into the generator's language: its controls, the welcome text and
    // the hints of the ribbon's buttons.
    void TranslateMainWindow();
};

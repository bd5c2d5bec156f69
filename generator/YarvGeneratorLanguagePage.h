#pragma once
// The generator's own language sheet (AdvTabSheetGeneratorLang): the language of the window.

#include <QComboBox>
#include <QTabWidget>

class TYarvGeneratorLanguagePage {
public:
    explicit TYarvGeneratorLanguagePage(QTabWidget* pages);

    QWidget* AdvTabSheetGeneratorLang = nullptr;
    QComboBox* ComboBoxLanguage = nullptr;
};

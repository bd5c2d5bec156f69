#pragma once
// The publication's languages sheet (AdvTabSheetScreenLanguages): the check list of the
// languages the publication offers and its default language.

#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>

class TYarvLanguagesPage {
public:
    explicit TYarvLanguagesPage(QTabWidget* pages);

    QWidget* AdvTabSheetScreenLanguages = nullptr;
    QListWidget* CheckListBoxLanguages = nullptr;
    QComboBox* ComboBoxDefaultLanguage = nullptr;
};

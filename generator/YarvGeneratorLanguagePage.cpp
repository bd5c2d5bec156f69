/*
 * Builds the sheet where the window's language is chosen, a heading above one combo box; the
 * constructor adds no entries, so the list starts empty and is reached through the public pointer.
 */
#include "generator/YarvGeneratorLanguagePage.h"

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

TYarvGeneratorLanguagePage::TYarvGeneratorLanguagePage(QTabWidget* pages) {
    AdvTabSheetGeneratorLang = Sheet(pages, "AdvTabSheetGeneratorLang");
    QVBoxLayout* column = SheetColumn(AdvTabSheetGeneratorLang);
    QWidget* body = BodyOf(column);
    QLabel* heading = Heading(body, "Label53", TextId(1601));
    ComboBoxLanguage = Named(new QComboBox(body), "ComboBoxLanguage");
    ComboBoxLanguage->setMaximumWidth(320);
    column->addWidget(heading);
    column->addWidget(ComboBoxLanguage);
    column->addStretch(1);
}

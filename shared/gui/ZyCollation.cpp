/*
 * Sorts texts in place with a QCollator; German has its own locale here, and other ids get the
 * English one.
 */
#include "shared/gui/ZyCollation.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>

#include "shared/core/drellLanguage.h"

void SortForLanguage(std::vector<std::string>& texts, int languageId) {
    QCollator collator(QLocale(languageId == kLanguageGerman ? QLocale::German : QLocale::English));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Texts that the collator finds equal keep their incoming order.
    std::stable_sort(texts.begin(), texts.end(), [&collator](const std::string& a, const std::string& b) {
        return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    });
}

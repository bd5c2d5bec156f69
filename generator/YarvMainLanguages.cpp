// The languages of the main window: the publication languages and their default on the
// languages page, and the generator's own user-interface language, whose change restarts the
// generator.
//
// The controls hold display names, the project settings hold language codes. Codes are compared
// as whole codes, so "it" is never found inside "lith".

#include <QComboBox>
#include <QListWidget>

#include "YarvMainController.h"
#include "Zymsg.h"
#include "drellLanguage.h"
#include "inidrell.h"
#include "language.h"
#include "mainNewFrm.h"

namespace {

// The code of a display name of the language table; empty for any other text.
std::string CodeOfDisplayName(const std::string& name) {
    const int id = LanguageIdFromName(name);
    return id > 0 ? TdrellLanguage::CodeOfId(id) : std::string();
}

}  // namespace

void TYarvMainController::CollectProjectLanguages(std::string& first, std::string& list) const {
    first.clear();
    list.clear();
    const QListWidget* languages = view_.CheckListBoxLanguages;
    for (int i = 0; i < languages->count(); ++i) {
        const QListWidgetItem* item = languages->item(i);
        if (item->checkState() != Qt::Checked) continue;
        const std::string code = CodeOfDisplayName(item->text().toStdString());
        if (code.empty()) continue;
        if (first.empty()) first = code;
        if (!list.empty()) list += ";";
        list += code;
    }
    if (list.empty()) list = "en;us;uk";
}

void TYarvMainController::LanguagesChecked() {
    QListWidget* languages = view_.CheckListBoxLanguages;
    bool anyChecked = false;
    for (int i = 0; i < languages->count() && !anyChecked; ++i) {
        anyChecked = languages->item(i)->checkState() == Qt::Checked;
    }
    if (!anyChecked) {
        // At least one language stays checked.
        const QSignalBlocker blocker(languages);
        for (int i = 0; i < languages->count(); ++i) {
            if (languages->item(i)->text() == QStringLiteral("English")) {
                languages->item(i)->setCheckState(Qt::Checked);
                break;
            }
        }
    }
    std::string first;
    std::string list;
    CollectProjectLanguages(first, list);

    QComboBox* defaults = view_.ComboBoxDefaultLanguage;
    const std::string defaultCode =
        defaults->currentIndex() >= 0 ? CodeOfDisplayName(defaults->currentText().toStdString()) : std::string();
    if (!defaultCode.empty() && TdrellLanguage::CodeListHasCode(list, defaultCode)) return;

    // The default must be one of the checked languages: the first checked one takes its place.
    defaults->setCurrentIndex(-1);
    const QString firstName = QString::fromStdString(TdrellLanguage::DisplayNameOf(first));
    if (!first.empty() && !firstName.isEmpty()) defaults->setCurrentIndex(defaults->findText(firstName, Qt::MatchExactly));
}

void TYarvMainController::DefaultLanguageChosen() {
    QComboBox* defaults = view_.ComboBoxDefaultLanguage;
    const QString chosen = defaults->currentIndex() >= 0 ? defaults->currentText() : QString();
    QListWidget* languages = view_.CheckListBoxLanguages;
    for (int i = 0; i < languages->count(); ++i) {
        if (languages->item(i)->text() == chosen) {
            const QSignalBlocker blocker(languages);
            languages->item(i)->setCheckState(Qt::Checked);
            break;
        }
    }
}

void TYarvMainController::GeneratorLanguageChosen() {
    const int chosen = LanguageIdFromName(view_.ComboBoxLanguage->currentText().toStdString());
    TDrellIni* ini = GetDrellIni();
    if (ini) ini->SetLanguage(chosen);
    TLanguage& lang = GetLang();
    lang.SetLanguage(std::to_string(ini ? ini->GetLanguage() : chosen));
    TranslateMainWindow();
    HelpLanguageNumber = lang.GetLanguageId() == kLanguageGerman ? "1000" : "2000";
    // The selection made while the window is first shown is no change of the publisher's.
    if (!WindowShown) return;
    ShowInfoBox(lang.GetText(1990));
    RestartAfterClose = true;
    TerminateApplication();
}

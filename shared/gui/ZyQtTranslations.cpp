/*
 * Switches Qt's default locale and its qtbase translator to the program's language.
 * InstallQtTranslations sets the locale first, drops the translator of the previous call and then
 * loads the new one, so the locale changes even when no translation is found. The current
 * translator is held in a function-local static.
 */
#include "shared/gui/ZyQtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

#include "shared/core/drellLanguage.h"

namespace {

// The translator installed last; replaced by the next call.
std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

std::string QtTranslationCode(int languageId) {
    // The first code of the table's row is the language's own code ("de", "en", "pt", ...).
    const std::string code = TdrellLanguage::CodeOfId(languageId);
    // "a;b" gives "a"; without a semicolon find returns npos and substr keeps the whole text.
    return code.substr(0, code.find(';'));
}

QLocale LocaleOfLanguage(int languageId) {
    // The table's codes are not all ISO codes ("dk", "gr", "jp"), so the languages are named here.
    static const struct {
        int Id;
        QLocale::Language Language;
    } languages[] = {
        {10000, QLocale::German},     {20000, QLocale::English},   {30000, QLocale::French},
        {40000, QLocale::Italian},    {60000, QLocale::Portuguese}, {70000, QLocale::Dutch},
        {80000, QLocale::Swedish},    {90000, QLocale::Spanish},    {100000, QLocale::NorwegianBokmal},
        {110000, QLocale::Danish},    {120000, QLocale::Serbian},   {130000, QLocale::Czech},
        {140000, QLocale::Polish},    {150000, QLocale::Turkish},   {160000, QLocale::Chinese},
        {170000, QLocale::Chinese},   {180000, QLocale::Greek},     {190000, QLocale::Lithuanian},
        {200000, QLocale::Japanese},  {210000, QLocale::Russian},   {220000, QLocale::Vietnamese},
        {230000, QLocale::Bulgarian},
    };
    const QLocale system = QLocale::system();
    for (const auto& row : languages) {
        if (row.Id != languageId) continue;
        // The system locale is returned whole to keep its regional formats: id 10000 on a Swiss
        // German system gives the Swiss formats, not those of Germany.
        if (system.language() == row.Language) return system;
        // Two ids share QLocale::Chinese, so this one has to name its script and territory as
        // well.
        if (languageId == 170000) return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
        return QLocale(row.Language);
    }
    return system;
}

bool InstallQtTranslations(int languageId) {
    // Without an application object nothing changes, not even the default locale.
    if (QCoreApplication::instance() == nullptr) return false;
    QLocale::setDefault(LocaleOfLanguage(languageId));
    if (Installed()) {
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
    const std::string code = QtTranslationCode(languageId);
    if (code.empty()) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(code),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    // Qt does not take ownership, so the static pointer must keep the translator alive while it is
    // installed.
    QCoreApplication::installTranslator(translator.get());
    Installed() = std::move(translator);
    return true;
}

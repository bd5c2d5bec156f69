#include "ZyQtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

#include "drellLanguage.h"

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
    return code.substr(0, code.find(';'));
}

bool InstallQtTranslations(int languageId) {
    if (QCoreApplication::instance() == nullptr) return false;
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
    QCoreApplication::installTranslator(translator.get());
    Installed() = std::move(translator);
    return true;
}

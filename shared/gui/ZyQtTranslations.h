#pragma once
// Qt's own translations (the buttons of message boxes, the texts of standard dialogs) for the
// language the program shows: "qtbase_<code>.qm" from Qt's translations folder. Both programs
// call InstallQtTranslations whenever their language is set; a later call replaces the earlier
// translator. Languages without a Qt translation (and English) keep Qt's English texts.

#include <QLocale>

#include <string>

// Installs the Qt translation of a language id of the language table; true when one was loaded.
// The default locale (dates, sizes and file types in Qt's dialogs, QLocale()) becomes the
// language's too: the system's own when it speaks that language, else the language's usual one.
bool InstallQtTranslations(int languageId);

// The locale of a language id of the language table; the system's locale for Auto (0) and for
// ids Qt knows no language of.
QLocale LocaleOfLanguage(int languageId);

// The Qt locale code of a language id ("de" for German); empty when there is none.
std::string QtTranslationCode(int languageId);

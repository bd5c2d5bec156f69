#pragma once
// The system's default language as a Windows language identifier (LANGID), our stand-in for
// GetSystemDefaultLangID: taken from the process locale for messages.
//
// The locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG, in the POSIX form
// language[_TERRITORY][.codeset][@modifier]. "de_DE.UTF-8" gives 0x0407, "en_US" 0x0409,
// "pt_BR" 0x0416, "sr_RS@latin" 0x081A; a language without (or with an unknown) territory gives
// the language's main identifier ("de" -> 0x0407); "C", "POSIX" and no locale at all give 0x0409
// (English, United States); a language we do not know gives 0x0000 (neutral).

#include <cstdint>
#include <string>

// The identifier of one POSIX locale name.
std::uint16_t LanguageIdFromPosixLocale(const std::string& locale);

// The process locale for messages (LC_ALL, LC_MESSAGES, LANG); empty when none is set.
std::string ProcessMessagesLocale();

// LanguageIdFromPosixLocale(ProcessMessagesLocale()).
std::uint16_t SystemDefaultLanguageId();

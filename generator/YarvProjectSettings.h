#pragma once
// What the project commands of the main window share: the setting LastProjectFile, the debug
// switch of the settings, and the forms names and flags take in messages and the log.

#include <string>

#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

inline const char* BoolText(bool value) { return value ? "true" : "false"; }

inline std::string Quote(const std::string& text) { return "\"" + text + "\""; }

inline std::string LastProjectFileSetting() {
    if (TDrellIni* ini = GetDrellIni()) return ini->LastProjectFile->GetString();
    return {};
}

inline void SetLastProjectFileSetting(const std::string& file) {
    if (TDrellIni* ini = GetDrellIni()) ini->LastProjectFile->SetString(file);
}

inline bool DebugSetting() {
    if (TDrellIni* ini = GetDrellIni()) return ini->Dbg->GetBoolean();
    return false;
}

// The message of a prepare or publish stopped because a reader holds a data file open for
// writing: the file in double quotes on a line of its own, then the reader's in-use text.
inline std::string DataFileInUseText(const std::string& file) {
    return "\"" + file + "\"\n" + GetLang().GetText(GeneratorText::ClosePlayer);
}

/*
 * Builds the settings object in two stages: a machine-wide profile value picks the settings key,
 * then each setting is bound to that key with its default. The getters and setters work on those
 * bindings, with language ids translated on reading and checked on writing. A process-wide
 * pointer, swapped atomically, gives other code access; it owns nothing, so it must be cleared or
 * replaced before the object is destroyed.
 */
#include "shared/core/inidrell.h"

#include <atomic>

#include "shared/core/drellLanguage.h"

namespace {

std::atomic<TDrellIni*> gIni{nullptr};

// The stored id of English in an older numbering.
constexpr int kOldEnglishId = 100;

}  // namespace

TDrellIni::TDrellIni(TDrellIniKind kind) : kind_(kind) {
    const bool reader = kind == TDrellIniKind::Reader;
    Profile = std::make_unique<TZyReg>(kDrellProfileKey,
                                       reader ? kDrellProfileValueReader : kDrellProfileValueGenerator,
                                       std::string(), HKEY_LOCAL_MACHINE, 0);
    Profile->ReadOnly = true;
    const std::string profileKey = Profile->GetString();
    keyPath_ = !profileKey.empty() ? profileKey : (reader ? kDrellDefaultKeyReader : kDrellDefaultKeyGenerator);

    Language = std::make_unique<TZyReg>(keyPath_, "Language", 0);
    UseMAPI = std::make_unique<TZyReg>(keyPath_, "UseMAPI", false);
    Dbg = std::make_unique<TZyReg>(keyPath_, "Dbg", false);
    MaxCharsForMailTo = std::make_unique<TZyReg>(keyPath_, "MaxCharsForMailTo", 3000);
    if (reader) return;
    PlayerFile = std::make_unique<TZyReg>(keyPath_, "PlayerFile", std::string());
    LastProjectFile = std::make_unique<TZyReg>(keyPath_, "LastProjectFile", std::string());
    SelectFolderNewDialogStyle = std::make_unique<TZyReg>(keyPath_, "SelectFolderNewDialogStyle", true);
    ShowHelpAtStart = std::make_unique<TZyReg>(keyPath_, "ShowHelpAtStart", true);
    LastOpenedFiles = std::make_unique<TZyReg>(keyPath_, "LastOpenedFiles", TStrings{});
}

int TDrellIni::GetLanguage() {
    const int stored = Language->GetInteger();
    // A stored 100 is only translated here, not rewritten, so the registry keeps the old number
    // until SetLanguage stores another.
    return stored == kOldEnglishId ? kLanguageEnglish : stored;
}

void TDrellIni::SetLanguage(int languageId) {
    if (languageId == kLanguageAuto || TdrellLanguage::IsValidLanguage(std::to_string(languageId)))
        Language->SetInteger(languageId);
}

// Both settings exist in either kind, so this works for a reader too.
void TDrellIni::SyncValues(int mode) {
    UseMAPI->Sync(mode);
    MaxCharsForMailTo->Sync(mode);
}

TDrellIni* GetDrellIni() { return gIni.load(); }

void SetDrellIni(TDrellIni* ini) { gIni.store(ini); }

#pragma once
// TDrellIni: the process-wide program settings -- settings of the installation that are not part
// of a project (user-interface language, last project, recent projects, ...). Each setting is a
// TZyReg under one settings key of HKEY_CURRENT_USER; callers use the TZyReg getters and setters
// of the public fields directly (ini.ShowHelpAtStart->GetBoolean()).
//
// The settings key comes from a machine-wide profile value, so that an installation can redirect
// it: HKEY_LOCAL_MACHINE\SOFTWARE\Tarnwick\Profiles, value "Corvantis" (the reader: "Brinmoor");
// when empty or missing, the built-in path "SOFTWARE\Tarnwick\Brinmoor\Corvantis" (the reader:
// "SOFTWARE\Tarnwick\Brinmoor"). The key is fixed for the life of the object.
//
// The generator creates the object at start-up and installs it with SetDrellIni(); the reader
// creates its own variant, which holds only Language, UseMAPI, Dbg and MaxCharsForMailTo (the
// other fields are null there).

#include <memory>
#include <string>

#include "shared/core/Zyreg.h"

enum class TDrellIniKind { Generator, Reader };

// Where the profile value lives and the built-in settings keys.
constexpr const char* kDrellProfileKey = "SOFTWARE\\Tarnwick\\Profiles";
constexpr const char* kDrellProfileValueGenerator = "Corvantis";
constexpr const char* kDrellProfileValueReader = "Brinmoor";
constexpr const char* kDrellDefaultKeyGenerator = "SOFTWARE\\Tarnwick\\Brinmoor\\Corvantis";
constexpr const char* kDrellDefaultKeyReader = "SOFTWARE\\Tarnwick\\Brinmoor";

class TDrellIni {
public:
    // Reads the profile value, fixes the settings key and creates every setting with its default.
    // Nothing else is read yet.
    explicit TDrellIni(TDrellIniKind kind = TDrellIniKind::Generator);
    TDrellIni(const TDrellIni&) = delete;
    TDrellIni& operator=(const TDrellIni&) = delete;

    TDrellIniKind Kind() const { return kind_; }
    // The settings key below HKEY_CURRENT_USER.
    std::string GetKeyPath() const { return keyPath_; }
    // The stored language id; 100 (English in an older numbering) reads as 20000; 0 is Auto.
    int GetLanguage();
    // Stores the id when the language table accepts it (given as decimal text) or when it is 0
    // (Auto); any other id is ignored. Written at once; takes effect at the next start.
    void SetLanguage(int languageId);
    // TZyReg::Sync with that mode on UseMAPI and MaxCharsForMailTo. Mode 0 right after creation
    // makes both exist in the registry.
    void SyncValues(int mode);

    // The profile value (read-only, HKEY_LOCAL_MACHINE, no fallback).
    std::unique_ptr<TZyReg> Profile;

    // General settings (all programs).
    std::unique_ptr<TZyReg> Language;                     // integer, 0 = Auto
    std::unique_ptr<TZyReg> UseMAPI;                      // Boolean, false
    std::unique_ptr<TZyReg> Dbg;                          // Boolean, false: diagnostic mode
    std::unique_ptr<TZyReg> MaxCharsForMailTo;            // integer, 3000
    // Generator only (null in the reader).
    std::unique_ptr<TZyReg> PlayerFile;                   // string: player used while Dbg is on
    std::unique_ptr<TZyReg> LastProjectFile;              // string: last project opened or saved
    std::unique_ptr<TZyReg> SelectFolderNewDialogStyle;   // Boolean, true
    std::unique_ptr<TZyReg> ShowHelpAtStart;              // Boolean, true
    std::unique_ptr<TZyReg> LastOpenedFiles;              // string list: recent projects

private:
    TDrellIniKind kind_ = TDrellIniKind::Generator;
    std::string keyPath_;
};

// The process-wide settings object; nullptr until a program installs one (not owned).
TDrellIni* GetDrellIni();
void SetDrellIni(TDrellIni* ini);

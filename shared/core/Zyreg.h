#pragma once
// TZyReg: one typed registry value with its default, its current value and the rules for when
// it is read from and written to the registry store (platform/RegistryStore.h).
//
// Getters read the store when the value is stale (RefreshInterval: -1 read once, 0 read at every
// access, n > 0 read again after n seconds); setters change the current value and, with
// WriteThrough, write it at once. A value that is missing or has another registry type reads as
// the default. A getter or setter of the wrong kind throws EZyRegTypeError.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/RegistryStore.h"
#include "shared/core/ZyDateTime.h"
#include "platform/ZyTypes.h"

// Type codes (the numbering of the class library's database field types).
constexpr int kZyRegString = 1;        // REG_SZ
constexpr int kZyRegInteger = 3;       // REG_DWORD
constexpr int kZyRegBoolean = 5;       // REG_DWORD, 0 or 1; any non-zero reads as true
constexpr int kZyRegFloat = 6;         // REG_BINARY, 8-byte IEEE double; also date-times
constexpr int kZyRegDateTime = 11;     // handled exactly as kZyRegFloat
constexpr int kZyRegStrings = 16;      // one REG_SZ per line: Name, Name_1, Name_2, ...
constexpr int kZyRegWideString = 23;   // handled exactly as kZyRegString

// Modes of TZyReg::Sync.
constexpr int kZyRegSyncReadWrite = 0;   // read, then write (creates a missing value)
constexpr int kZyRegSyncRead = 1;
constexpr int kZyRegSyncWrite = 2;       // only when not WriteThrough
constexpr int kZyRegSyncDefault = 3;     // default becomes current, then write

// A getter or setter called on a value of another kind, e.g. "Reg-Value X is no String.".
class EZyRegTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TZyReg {
public:
    // Root HKEY_CURRENT_USER; refresh interval 0 (the string list: -1). Nothing is read here.
    TZyReg(const std::string& key, const std::string& name, const std::string& defaultText);
    TZyReg(const std::string& key, const std::string& name, const char* defaultText);
    TZyReg(const std::string& key, const std::string& name, int defaultInteger);
    TZyReg(const std::string& key, const std::string& name, double defaultFloat);
    TZyReg(const std::string& key, const std::string& name, bool defaultBoolean);
    TZyReg(const std::string& key, const std::string& name, const TStrings& defaultList);
    // With a given root and refresh interval.
    TZyReg(const std::string& key, const std::string& name, const std::string& defaultText, RegRoot root,
           int refreshInterval);
    TZyReg(const std::string& key, const std::string& name, const char* defaultText, RegRoot root,
           int refreshInterval);
    TZyReg(const std::string& key, const std::string& name, int defaultInteger, RegRoot root,
           int refreshInterval);
    TZyReg(const std::string& key, const std::string& name, double defaultFloat, RegRoot root,
           int refreshInterval);
    TZyReg(const std::string& key, const std::string& name, bool defaultBoolean, RegRoot root,
           int refreshInterval);
    ~TZyReg() = default;
    TZyReg(const TZyReg&) = default;
    TZyReg& operator=(const TZyReg&) = default;

    // Reading and writing; "Using" forms take an open registry object or nullptr.
    bool Read();
    bool ReadUsing(TRegistry* reg);
    bool Write();
    bool WriteUsing(TRegistry* reg);
    // Reads when the value is stale.
    void Refresh();
    // Writes when Enabled and WriteThrough; true when the value reached the store.
    bool WriteIfAuto();

    // Typed getters: type test, Refresh, then the current value.
    std::string GetString();
    int GetInteger();
    bool GetBoolean();
    TDateTime GetDateTime();     // types 6 and 11
    double GetFloat();           // types 6 and 11 (message " is no Float.")
    // The list itself; change it and store it with Write().
    TStrings& GetStrings();

    // Typed setters: type test, new current value, WriteIfAuto. The result is WriteIfAuto's.
    bool SetString(const std::string& value);
    bool SetInteger(int value);
    bool SetBoolean(bool value);
    bool SetFloat(double value);
    bool SetDateTime(TDateTime value);
    bool SetStrings(const TStrings& value);

    // Copies the default into the current value.
    void ResetToDefault();
    // Mode kZyRegSync*; always true.
    bool Sync(int mode, TRegistry* reg = nullptr);
    bool DeleteValue(TRegistry* reg = nullptr);
    // The value exists under Root (or, with FallbackToLocalMachine, under HKEY_LOCAL_MACHINE).
    bool Exists();
    bool ExistsUsing(TRegistry* reg);
    // The key can be opened (created when missing) for writing. The value is not changed.
    bool CanWrite();

    int GetValueType() const { return ValueType; }
    // Current and default values without any registry access.
    const std::string& CurrentString() const { return valueString_; }
    int CurrentInteger() const { return valueInteger_; }
    bool CurrentBoolean() const { return valueBoolean_; }
    double CurrentFloat() const { return valueFloat_; }
    const TStrings& CurrentStrings() const { return valueStrings_; }
    const std::string& DefaultString() const { return defaultString_; }
    int DefaultInteger() const { return defaultInteger_; }
    bool DefaultBoolean() const { return defaultBoolean_; }
    double DefaultFloat() const { return defaultFloat_; }
    const TStrings& DefaultStrings() const { return defaultStrings_; }

    // Settings of the value; callers may change them after construction.
    RegRoot Root = HKEY_CURRENT_USER;
    std::string Key;
    std::string Name;
    bool FallbackToLocalMachine = false;
    REGSAM AccessMask = KEY_ALL_ACCESS;
    bool Scrambled = false;
    int ValueType = kZyRegString;
    TDateTime LastRead = 0;      // 0: never read
    int RefreshInterval = 0;     // seconds; -1 once, 0 always
    bool WriteThrough = true;
    bool ReadOnly = false;
    bool Enabled = true;

protected:
    // Reads the value from the open key of reg; false when missing or of another type.
    bool ReadValue(TRegistry& reg);
    // Writes the value into the open key of reg.
    bool WriteValue(TRegistry& reg);

private:
    void Init(const std::string& key, const std::string& name, int valueType, RegRoot root,
              int refreshInterval);
    bool ReadPass(TRegistry& reg, RegRoot root);
    // Reads the value from its own root only; true when it is there exactly as WriteValue would
    // write what was read (a plain text, a whole number, a switch stored as 0 or 1).
    bool ReadOwnRootAsWritten(TRegistry* reg);
    bool StoredAsWritten(TRegistry& reg) const;
    bool IsStringType() const { return ValueType == kZyRegString || ValueType == kZyRegWideString; }
    bool IsFloatType() const { return ValueType == kZyRegFloat || ValueType == kZyRegDateTime; }
    [[noreturn]] void TypeError(const char* what) const;

    std::string valueString_;
    std::string defaultString_;
    int valueInteger_ = 0;
    int defaultInteger_ = 0;
    bool valueBoolean_ = false;
    bool defaultBoolean_ = false;
    double valueFloat_ = 0;
    double defaultFloat_ = 0;
    TStrings valueStrings_;
    TStrings defaultStrings_;
};

#pragma once
// Our own typed registry store: the two hives HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each kept
// in one JSON file.
//
// - HKEY_CURRENT_USER: $XDG_CONFIG_HOME/corvantis/HKEY_CURRENT_USER.json (folder 0700, file 0600);
//   without XDG_CONFIG_HOME, $HOME/.config is used.
// - HKEY_LOCAL_MACHINE: /etc/corvantis/HKEY_LOCAL_MACHINE.json, read-only to the programs. Only a
//   TRegistry with SetMachineWritable(true) (installers, tests) may change it.
// - CORVANTIS_REGISTRY_DIR=<folder> moves both files into that folder. It is read at every access,
//   so a test can point the store somewhere else at any time.
//
// Key paths and value names compare ignoring (ASCII) case and keep the spelling of their first
// writer. A leading separator is ignored: "\Software\X" and "SOFTWARE\x" are the same key. The
// value name "" is the key's unnamed default value. Values keep their type (REG_SZ, REG_DWORD,
// REG_BINARY); a read with another type fails. Key paths and value names must be valid UTF-8:
// any other is refused (false, LastError, a log line) and never stands in for another name.
//
// Every change is a read-modify-write of the whole file under an exclusive advisory lock
// (flock on "<file>.lock", never opened through a link), written to a temporary file and
// renamed over the old one, so readers never see half a file and concurrent writers never lose
// each other's changes. Reads take no lock and look at the file on every call, so a value
// written by another process a moment before is seen at once. A file that cannot be parsed is reported in the log, renamed aside
// ("<file>.damaged-<time>") and treated as empty.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ZyTypes.h"

// Registry roots known to the store.
enum class RegRoot { CurrentUser, LocalMachine };
using HKEY = RegRoot;
inline constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;
inline constexpr RegRoot HKEY_LOCAL_MACHINE = RegRoot::LocalMachine;

// Access rights (the Windows bit values, so settings that store them stay meaningful).
using REGSAM = std::uint32_t;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types kept by the store (Windows numbering).
enum RegValueType : int { REG_NONE = 0, REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };

// "HKEY_CURRENT_USER" / "HKEY_LOCAL_MACHINE".
std::string RegRootName(RegRoot root);
// Accepts the full hive names and "HKCU" / "HKLM", ignoring case.
bool RegRootFromName(const std::string& name, RegRoot& root);
// The store file of a hive as it would be used now (honours CORVANTIS_REGISTRY_DIR).
std::filesystem::path RegistryHiveFile(RegRoot root);
// Canonical spelling of a key path: separators "\" only at the joints, none leading or trailing,
// runs of separators collapsed. The case is kept.
std::string NormalizeRegKeyPath(const std::string& key);
// True when two key paths name the same key.
bool SameRegKeyPath(const std::string& a, const std::string& b);

// One registry access object, the counterpart of the class library's TRegistry: a root, an
// access mask and at most one open key. All paths are taken from the root (a leading separator
// is allowed and ignored). Every read looks at the store file again; every write goes to disk
// before the call returns. No operation throws.
class TRegistry {
public:
    explicit TRegistry(REGSAM access = KEY_ALL_ACCESS);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    RegRoot RootKey() const { return root_; }
    // Changing the root closes the open key.
    void SetRootKey(RegRoot root);
    REGSAM Access() const { return access_; }
    void SetAccess(REGSAM access) { access_ = access; }
    // Lets this object change HKEY_LOCAL_MACHINE (installers and tests only).
    void SetMachineWritable(bool value) { machineWritable_ = value; }
    bool MachineWritable() const { return machineWritable_; }

    // Opens a key (and, with canCreate, creates it and its missing parents). Opening with write
    // rights fails where this object may not write (KEY_READ mask, or the machine hive).
    bool OpenKey(const std::string& key, bool canCreate);
    // Opens an existing key for reading, whatever the access mask.
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool HasCurrentKey() const { return open_; }
    // The open key's path as normalised by NormalizeRegKeyPath (empty when none is open).
    const std::string& CurrentPath() const { return currentPath_; }
    // True when a key is open and it is the given one.
    bool IsCurrentKey(const std::string& key) const;

    // Key operations by path from the root; they do not change the open key.
    bool KeyExists(const std::string& key) const;
    bool CreateKey(const std::string& key);
    // Removes the key with all its subkeys and values.
    bool DeleteKey(const std::string& key);

    // Value operations on the open key. They fail when no key is open or the key has gone.
    bool ValueExists(const std::string& name) const;
    RegValueType GetDataType(const std::string& name) const;
    bool GetValueNames(TStrings& names) const;
    bool GetKeyNames(TStrings& names) const;
    bool ReadString(const std::string& name, std::string& value) const;          // REG_SZ only
    bool ReadInteger(const std::string& name, std::int32_t& value) const;        // REG_DWORD only
    bool ReadBinaryData(const std::string& name, std::vector<std::uint8_t>& value) const;  // REG_BINARY
    // REG_BINARY of exactly 8 bytes holding an IEEE double.
    bool ReadFloat(const std::string& name, double& value) const;
    bool WriteString(const std::string& name, const std::string& value);
    bool WriteInteger(const std::string& name, std::int32_t value);
    bool WriteBinaryData(const std::string& name, const std::vector<std::uint8_t>& value);
    bool WriteFloat(const std::string& name, double value);
    bool DeleteValue(const std::string& name);

    // Why the last operation failed (for log lines); empty after success.
    const std::string& LastError() const { return lastError_; }

private:
    bool MayWrite() const;
    bool MayWriteWith(REGSAM access) const;

    RegRoot root_ = HKEY_CURRENT_USER;
    REGSAM access_ = KEY_ALL_ACCESS;
    bool machineWritable_ = false;
    bool open_ = false;
    bool openedReadOnly_ = false;
    std::string currentPath_;
    mutable std::string lastError_;
};

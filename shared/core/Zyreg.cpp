/*
 * Keeps one typed setting in memory and moves it to and from the registry store. A getter checks
 * the kind and calls Refresh, which reads a stale value by way of ReadUsing, ReadPass and
 * ReadValue. A setter changes the current value and leaves it to WriteIfAuto whether WriteUsing
 * and WriteValue store it. Store operations take either the caller's registry object or a
 * temporary one, and turn exceptions into false; using the wrong kind of getter or setter throws.
 */
#include "shared/core/Zyreg.h"

#include <cmath>
#include <memory>

#include "shared/core/ZyfileScramble.h"

namespace {

// Reading and writing share this naming. A list "Dir" of three lines occupies Dir, Dir_1 and
// Dir_2; there is no Dir_0.
std::string ListLineName(const std::string& name, std::size_t line) {
    return line == 0 ? name : name + "_" + std::to_string(line);
}

// The registry object of one operation: the caller's, or one made (and freed) here.
class RegistryFor {
public:
    // The access mask counts only for an object made here; a given one keeps the rights it was
    // made with and is not freed.
    RegistryFor(TRegistry* given, REGSAM access) {
        if (given) {
            reg_ = given;
        } else {
            own_ = std::make_unique<TRegistry>(access);
            reg_ = own_.get();
        }
    }
    TRegistry& operator*() const { return *reg_; }
    TRegistry* operator->() const { return reg_; }

private:
    std::unique_ptr<TRegistry> own_;
    TRegistry* reg_ = nullptr;
};

// Puts the registry object on the root and opens the key there unless it is open already.
bool OpenOn(TRegistry& reg, RegRoot root, const std::string& key, bool create) {
    // The root goes first because the key is a path below it. Skipping the open for a current key
    // lets many values of one key share a registry object cheaply.
    reg.SetRootKey(root);
    if (reg.IsCurrentKey(key)) return true;
    return reg.OpenKey(key, create);
}

}  // namespace

// ---- Construction ----

void TZyReg::Init(const std::string& key, const std::string& name, int valueType, RegRoot root,
                  int refreshInterval) {
    // Sets only what the constructors vary; the switches such as Scrambled, WriteThrough and
    // Enabled keep their initial values from the class.
    Root = root;
    Key = key;
    Name = name;
    ValueType = valueType;
    RefreshInterval = refreshInterval;
}

TZyReg::TZyReg(const std::string& key, const std::string& name, const std::string& defaultText)
    : TZyReg(key, name, defaultText, HKEY_CURRENT_USER, 0) {}

// Without this overload a string literal would pick the bool constructor, since C++ prefers the
// built-in pointer-to-bool conversion over making a std::string. A null pointer becomes an empty
// text.
TZyReg::TZyReg(const std::string& key, const std::string& name, const char* defaultText)
    : TZyReg(key, name, std::string(defaultText ? defaultText : ""), HKEY_CURRENT_USER, 0) {}

TZyReg::TZyReg(const std::string& key, const std::string& name, int defaultInteger)
    : TZyReg(key, name, defaultInteger, HKEY_CURRENT_USER, 0) {}

TZyReg::TZyReg(const std::string& key, const std::string& name, double defaultFloat)
    : TZyReg(key, name, defaultFloat, HKEY_CURRENT_USER, 0) {}

TZyReg::TZyReg(const std::string& key, const std::string& name, bool defaultBoolean)
    : TZyReg(key, name, defaultBoolean, HKEY_CURRENT_USER, 0) {}

TZyReg::TZyReg(const std::string& key, const std::string& name, const TStrings& defaultList) {
    // GetStrings hands out the list itself for editing. Interval -1 keeps a later getter call from
    // reading the store over edits not yet written, once a read has succeeded.
    Init(key, name, kZyRegStrings, HKEY_CURRENT_USER, -1);
    defaultStrings_ = defaultList;
    valueStrings_ = defaultList;
}

TZyReg::TZyReg(const std::string& key, const std::string& name, const std::string& defaultText, RegRoot root,
               int refreshInterval) {
    Init(key, name, kZyRegString, root, refreshInterval);
    defaultString_ = defaultText;
    // Current and default value start equal, so a disabled value, which Refresh skips, still
    // yields its default.
    valueString_ = defaultText;
}

TZyReg::TZyReg(const std::string& key, const std::string& name, const char* defaultText, RegRoot root,
               int refreshInterval)
    : TZyReg(key, name, std::string(defaultText ? defaultText : ""), root, refreshInterval) {}

TZyReg::TZyReg(const std::string& key, const std::string& name, int defaultInteger, RegRoot root,
               int refreshInterval) {
    Init(key, name, kZyRegInteger, root, refreshInterval);
    defaultInteger_ = defaultInteger;
    valueInteger_ = defaultInteger;
}

TZyReg::TZyReg(const std::string& key, const std::string& name, double defaultFloat, RegRoot root,
               int refreshInterval) {
    Init(key, name, kZyRegFloat, root, refreshInterval);
    defaultFloat_ = defaultFloat;
    valueFloat_ = defaultFloat;
}

TZyReg::TZyReg(const std::string& key, const std::string& name, bool defaultBoolean, RegRoot root,
               int refreshInterval) {
    Init(key, name, kZyRegBoolean, root, refreshInterval);
    defaultBoolean_ = defaultBoolean;
    valueBoolean_ = defaultBoolean;
}

void TZyReg::TypeError(const char* what) const {
    throw EZyRegTypeError("Reg-Value " + Name + " is no " + what + ".");
}

// ---- Reading ----

bool TZyReg::ReadValue(TRegistry& reg) {
    // A failed read leaves the current value alone here; falling back to the default is ReadPass's
    // job.
    try {
        if (!reg.ValueExists(Name)) return false;
        if (IsStringType()) {
            std::string text;
            if (!reg.ReadString(Name, text)) return false;
            valueString_ = Scrambled ? UnscrambleText(text) : text;
        } else if (ValueType == kZyRegInteger) {
            std::int32_t v = 0;
            if (!reg.ReadInteger(Name, v)) return false;
            valueInteger_ = v;
        } else if (ValueType == kZyRegBoolean) {
            std::int32_t v = 0;
            if (!reg.ReadInteger(Name, v)) return false;
            valueBoolean_ = v != 0;
        } else if (IsFloatType()) {
            double v = 0;
            if (!reg.ReadFloat(Name, v)) return false;
            valueFloat_ = v;
        } else if (ValueType == kZyRegStrings) {
            // Lines are collected apart and moved in at the end, so a failure halfway never leaves
            // a partly read list.
            TStrings lines;
            for (std::size_t i = 0;; ++i) {
                const std::string lineName = ListLineName(Name, i);
                if (i > 0 && !reg.ValueExists(lineName)) break;
                std::string line;
                if (!reg.ReadString(lineName, line)) return false;
                lines.push_back(Scrambled ? UnscrambleText(line) : line);
            }
            valueStrings_ = std::move(lines);
        } else {
            return false;
        }
        // Only a successful read sets the time. A value never yet found keeps LastRead at 0, so
        // Refresh looks for it again at the next access, even with interval -1.
        LastRead = Now();
        return true;
    } catch (...) {
        return false;
    }
}

// One attempt under one root. If the key opens but holds no usable value, the current value
// becomes the default; if the key does not open, the current value stays as it was. Both give
// false, which lets ReadUsing try its second root.
bool TZyReg::ReadPass(TRegistry& reg, RegRoot root) {
    reg.SetRootKey(root);
    if (!reg.IsCurrentKey(Key) && !reg.OpenKey(Key, false)) return false;   // value stays unread
    if (ReadValue(reg)) return true;
    ResetToDefault();
    return false;
}

bool TZyReg::Read() { return ReadUsing(nullptr); }

bool TZyReg::ReadUsing(TRegistry* given) {
    if (!Enabled) return false;
    try {
        RegistryFor reg(given, KEY_READ);
        bool done = ReadPass(*reg, Root);
        // The second pass runs only after the first failed, so a value under Root wins over the
        // machine-wide one. It is skipped when Root is already the local machine, where it would
        // repeat the first pass.
        if (!done && FallbackToLocalMachine && Root != HKEY_LOCAL_MACHINE) done = ReadPass(*reg, HKEY_LOCAL_MACHINE);
        return done;
    } catch (...) {
        return false;
    }
}

bool TZyReg::ReadOwnRootAsWritten(TRegistry* given) {
    try {
        RegistryFor reg(given, KEY_READ);
        // The fallback root is left out on purpose: a value found only there must still be written
        // under Root by Sync. ReadPass has to run first, because StoredAsWritten queries the key
        // it leaves open.
        return ReadPass(*reg, Root) && StoredAsWritten(*reg);
    } catch (...) {
        return false;
    }
}

// False makes Sync write the value again. That is the result for scrambled texts, floats and lists
// whatever is stored. A boolean stored as 5 reads as true but would be written as 1, so it also
// counts as different.
bool TZyReg::StoredAsWritten(TRegistry& reg) const {
    const RegValueType type = reg.GetDataType(Name);
    if (IsStringType()) return !Scrambled && type == REG_SZ;
    if (ValueType == kZyRegInteger) return type == REG_DWORD;
    if (ValueType == kZyRegBoolean) {
        std::int32_t v = 0;
        return type == REG_DWORD && reg.ReadInteger(Name, v) && (v == 0 || v == 1);
    }
    return false;
}

void TZyReg::Refresh() {
    if (!Enabled) return;
    // LastRead 0 forces the first read whatever the interval. After a successful read a negative
    // interval is never stale again.
    bool stale = LastRead == 0 || RefreshInterval == 0;
    if (!stale && RefreshInterval > 0) {
        // Date-times count days, so the difference is scaled to seconds. With interval 5, an age
        // of 4.9995 s gives floor(5.0005) = 5 and is stale, while 4.9 s gives 4 and is not.
        const double seconds = (Now() - LastRead) * kSecsPerDay;
        // Whole seconds, with a millisecond of slack against float noise.
        stale = std::floor(seconds + 0.001) >= RefreshInterval;
    }
    if (stale) Read();
}

// ---- Writing ----

bool TZyReg::WriteValue(TRegistry& reg) {
    if (IsStringType()) return reg.WriteString(Name, Scrambled ? ScrambleText(valueString_) : valueString_);
    if (ValueType == kZyRegInteger) return reg.WriteInteger(Name, valueInteger_);
    if (ValueType == kZyRegBoolean) return reg.WriteInteger(Name, valueBoolean_ ? 1 : 0);
    if (IsFloatType()) return reg.WriteFloat(Name, valueFloat_);
    if (ValueType == kZyRegStrings) {
        bool ok = true;
        for (std::size_t i = 0; i < valueStrings_.size(); ++i) {
            const std::string& line = valueStrings_[i];
            // The write stands before "&& ok" so that it runs for every line; the other way round,
            // one failure would skip all the lines after it.
            ok = reg.WriteString(ListLineName(Name, i), Scrambled ? ScrambleText(line) : line) && ok;
        }
        // Lines left over from a longer list go; for an empty list also Name itself.
        for (std::size_t i = valueStrings_.size();; ++i) {
            // When a list shrinks from four lines to two, this deletes Name_2 and Name_3 and stops
            // at the missing Name_4. An empty list is therefore stored as no value at all, which a
            // read takes as missing.
            const std::string lineName = ListLineName(Name, i);
            if (!reg.ValueExists(lineName)) break;
            if (!reg.DeleteValue(lineName)) {
                ok = false;
                break;
            }
        }
        return ok;
    }
    return false;
}

bool TZyReg::Write() { return WriteUsing(nullptr); }

bool TZyReg::WriteUsing(TRegistry* given) {
    // ReadOnly blocks writing and deleting only; reads and in-memory changes go on.
    if (ReadOnly || !Enabled) return false;
    try {
        RegistryFor reg(given, AccessMask);
        // Creates a missing key, so the first write of a setting needs no preparation.
        if (!OpenOn(*reg, Root, Key, true)) return false;
        return WriteValue(*reg);
    } catch (...) {
        return false;
    }
}

bool TZyReg::WriteIfAuto() {
    // Without WriteThrough a setter returns false although the current value has changed; Write or
    // Sync with kZyRegSyncWrite stores it later.
    if (!Enabled || !WriteThrough) return false;
    return Write();
}

// ---- Getters and setters ----

std::string TZyReg::GetString() {
    // The kind is tested before Refresh, so a wrong call throws without touching the store. The
    // other getters keep the same order.
    if (!IsStringType()) TypeError("String");
    Refresh();
    return valueString_;
}

int TZyReg::GetInteger() {
    if (ValueType != kZyRegInteger) TypeError("Integer");
    Refresh();
    return valueInteger_;
}

bool TZyReg::GetBoolean() {
    if (ValueType != kZyRegBoolean) TypeError("Boolean");
    Refresh();
    return valueBoolean_;
}

TDateTime TZyReg::GetDateTime() {
    // Date-times and floats share valueFloat_, so either pair of getter and setter works on both
    // kinds.
    if (!IsFloatType()) TypeError("DateTime");
    Refresh();
    return valueFloat_;
}

double TZyReg::GetFloat() {
    if (!IsFloatType()) TypeError("Float");
    Refresh();
    return valueFloat_;
}

// Edits through the returned reference bypass WriteIfAuto, and any later read that succeeds
// replaces the whole content.
TStrings& TZyReg::GetStrings() {
    if (ValueType != kZyRegStrings) TypeError("Stringlist");
    Refresh();
    return valueStrings_;
}

bool TZyReg::SetString(const std::string& value) {
    if (!IsStringType()) TypeError("String");
    // The new value stays current even if the write fails. Setters leave LastRead alone, so a
    // getter that finds the value stale reads the store again and may replace a value that was not
    // written.
    valueString_ = value;
    return WriteIfAuto();
}

bool TZyReg::SetInteger(int value) {
    if (ValueType != kZyRegInteger) TypeError("Integer");
    valueInteger_ = value;
    return WriteIfAuto();
}

bool TZyReg::SetBoolean(bool value) {
    if (ValueType != kZyRegBoolean) TypeError("Boolean");
    valueBoolean_ = value;
    return WriteIfAuto();
}

bool TZyReg::SetFloat(double value) {
    if (!IsFloatType()) TypeError("Float");
    valueFloat_ = value;
    return WriteIfAuto();
}

bool TZyReg::SetDateTime(TDateTime value) {
    if (!IsFloatType()) TypeError("DateTime");
    valueFloat_ = value;
    return WriteIfAuto();
}

bool TZyReg::SetStrings(const TStrings& value) {
    if (ValueType != kZyRegStrings) TypeError("Stringlist");
    valueStrings_ = value;
    return WriteIfAuto();
}

// ---- Other operations ----

void TZyReg::ResetToDefault() {
    // Changes memory only. LastRead stays, so a reset does not count as a read.
    if (IsStringType()) {
        valueString_ = defaultString_;
    } else if (ValueType == kZyRegInteger) {
        valueInteger_ = defaultInteger_;
    } else if (ValueType == kZyRegBoolean) {
        valueBoolean_ = defaultBoolean_;
    } else if (IsFloatType()) {
        valueFloat_ = defaultFloat_;
    } else if (ValueType == kZyRegStrings) {
        valueStrings_ = defaultStrings_;
    }
}

bool TZyReg::Sync(int mode, TRegistry* reg) {
    if (!Enabled) return true;
    switch (mode) {
        case kZyRegSyncReadWrite:
            // A value read from its own root as it would be written is not written back: a
            // program's start syncs dozens of settings, and each write is a locked read and
            // rewrite of the whole store.
            if (ReadOwnRootAsWritten(reg)) break;
            // Reached when the value is missing or stored differently. A missing integer with
            // default 3 is 3 after this read, unless the fallback root supplies another, and the
            // write then creates it under Root.
            ReadUsing(reg);
            WriteUsing(reg);
            break;
        case kZyRegSyncRead:
            ReadUsing(reg);
            break;
        case kZyRegSyncWrite:
            // With WriteThrough the setters have already tried to store each change, so there is
            // nothing to do.
            if (!WriteThrough) WriteUsing(reg);
            break;
        case kZyRegSyncDefault:
            ResetToDefault();
            WriteUsing(reg);
            break;
        default:
            break;
    }
    return true;
}

bool TZyReg::DeleteValue(TRegistry* given) {
    if (ReadOnly || !Enabled) return false;
    try {
        RegistryFor reg(given, AccessMask);
        // Opens without creating, so deleting from a missing key does not leave an empty key
        // behind. The current value in memory is kept.
        if (!OpenOn(*reg, Root, Key, false)) return false;
        if (!reg->ValueExists(Name)) return false;
        return reg->DeleteValue(Name);
    } catch (...) {
        return false;
    }
}

bool TZyReg::Exists() { return ExistsUsing(nullptr); }

bool TZyReg::ExistsUsing(TRegistry* given) {
    try {
        RegistryFor reg(given, KEY_READ);
        // Tests presence only: a value of another registry type exists here although reading it
        // fails. Enabled is not consulted either.
        auto existsUnder = [&](RegRoot root) {
            reg->SetRootKey(root);
            if (!reg->IsCurrentKey(Key) && !reg->OpenKey(Key, false)) return false;
            return reg->ValueExists(Name);
        };
        if (existsUnder(Root)) return true;
        return FallbackToLocalMachine && Root != HKEY_LOCAL_MACHINE && existsUnder(HKEY_LOCAL_MACHINE);
    } catch (...) {
        return false;
    }
}

bool TZyReg::CanWrite() {
    if (ReadOnly || !Enabled) return false;
    try {
        // Opening is itself the test, so the object asks for the same AccessMask and creation as
        // WriteUsing.
        TRegistry reg(AccessMask);
        reg.SetRootKey(Root);
        return reg.OpenKey(Key, true);
    } catch (...) {
        return false;
    }
}

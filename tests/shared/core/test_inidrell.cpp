/*
 * Checks where the settings object keeps its values and what it returns when nothing is stored.
 * Most expectations write through TDrellIni and read back through a separate TRegistry, or the
 * other way round, so they test the registry contents and not just the object's memory. Each
 * ScopedRegistry must come before the objects that use it, and each block counts on starting
 * without the values of the one before.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/common/TestSupport.h"
#include "shared/core/inidrell.h"

using namespace testsupport;

namespace {

// The fatal asserts need a function that returns void. When one fails it leaves only this helper,
// and the calling test runs on.
void WriteMachineProfile(const std::string& name, const std::string& value) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    reg.SetMachineWritable(true);
    ASSERT_TRUE(reg.OpenKey(kDrellProfileKey, true));
    ASSERT_TRUE(reg.WriteString(name, value));
}

// False means that either the key could not be opened or the value could not be read. Callers
// preset the variable to something other than the expected result, so a failed read cannot pass
// for a match.
bool ReadUserInt(const std::string& key, const std::string& name, std::int32_t& value) {
    TRegistry reg(KEY_READ);
    return reg.OpenKeyReadOnly(key) && reg.ReadInteger(name, value);
}

void WriteUserInt(const std::string& key, const std::string& name, std::int32_t value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    ASSERT_TRUE(reg.WriteInteger(name, value));
}

TEST(DrellIni, SettingsKeyFromTheMachineWideProfile) {
    {
        ScopedRegistry registry;
        TDrellIni ini;
        EXPECT_EQ(ini.GetKeyPath(), "SOFTWARE\\Tarnwick\\Brinmoor\\Corvantis");
        ini.SetLanguage(10000);
        std::int32_t stored = 0;
        EXPECT_TRUE(ReadUserInt("SOFTWARE\\Tarnwick\\Brinmoor\\Corvantis", "Language", stored));
        EXPECT_EQ(stored, 10000);
    }
    {
        ScopedRegistry registry;
        // The profile has to be written before the object is constructed, because the path is
        // settled there.
        WriteMachineProfile("Corvantis", "Software\\Elsewhere\\Settings");
        TDrellIni ini;
        EXPECT_EQ(ini.GetKeyPath(), "Software\\Elsewhere\\Settings");
        ini.ShowHelpAtStart->SetBoolean(false);
        // Starts at 1 so that the 0 expected below can only come from the registry.
        std::int32_t stored = 1;
        EXPECT_TRUE(ReadUserInt("Software\\Elsewhere\\Settings", "ShowHelpAtStart", stored));
        EXPECT_EQ(stored, 0);
        // The key is fixed when the object is made.
        WriteMachineProfile("Corvantis", "Software\\Third");
        EXPECT_EQ(ini.GetKeyPath(), "Software\\Elsewhere\\Settings");
    }
    {
        // Only the machine-wide profile counts; a per-user one is not consulted.
        ScopedRegistry registry;
        // Without a call to SetRootKey this writes to the per-user root, under the same key and
        // value name that the machine-wide profile uses.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kDrellProfileKey, true));
        ASSERT_TRUE(reg.WriteString("Corvantis", "Software\\User\\Only"));
        TDrellIni ini;
        EXPECT_EQ(ini.GetKeyPath(), kDrellDefaultKeyGenerator);
    }
    {
        // The reader reads its own profile value and has its own built-in key.
        ScopedRegistry registry;
        // This value belongs to the generator; the reader must pass over it and fall back to its
        // built-in key.
        WriteMachineProfile("Corvantis", "Software\\Generator\\Only");
        TDrellIni reader(TDrellIniKind::Reader);
        EXPECT_EQ(reader.GetKeyPath(), "SOFTWARE\\Tarnwick\\Brinmoor");
        // These two settings exist only for the generator. In a reader their pointers are null, so
        // code that handles both kinds has to check them before use.
        EXPECT_EQ(reader.LastOpenedFiles, nullptr);
        EXPECT_EQ(reader.ShowHelpAtStart, nullptr);
        WriteMachineProfile("Brinmoor", "Software\\Reader\\Here");
        TDrellIni reader2(TDrellIniKind::Reader);
        EXPECT_EQ(reader2.GetKeyPath(), "Software\\Reader\\Here");
    }
}

TEST(DrellIni, DefaultsOnAnEmptyRegistry) {
    ScopedRegistry registry;
    TDrellIni ini;
    EXPECT_EQ(ini.GetLanguage(), 0);
    EXPECT_FALSE(ini.UseMAPI->GetBoolean());
    EXPECT_FALSE(ini.Dbg->GetBoolean());
    EXPECT_EQ(ini.MaxCharsForMailTo->GetInteger(), 3000);
    EXPECT_EQ(ini.PlayerFile->GetString(), "");
    EXPECT_EQ(ini.LastProjectFile->GetString(), "");
    EXPECT_TRUE(ini.SelectFolderNewDialogStyle->GetBoolean());
    EXPECT_TRUE(ini.ShowHelpAtStart->GetBoolean());
    EXPECT_TRUE(ini.LastOpenedFiles->GetStrings().empty());
    // Creating the object writes nothing.
    std::int32_t v = 0;
    // The getters above have run as well, so returning a default such as 3000 must not store it
    // either.
    EXPECT_FALSE(ReadUserInt(kDrellDefaultKeyGenerator, "MaxCharsForMailTo", v));
}

TEST(DrellIni, LanguageReadAndWrite) {
    ScopedRegistry registry;
    TDrellIni ini;
    // Written directly to the registry, since 100 is an old stored form that is translated on
    // reading. The token parser does not accept "100".
    WriteUserInt(kDrellDefaultKeyGenerator, "Language", 100);
    EXPECT_EQ(ini.GetLanguage(), 20000);   // the older id of English
    WriteUserInt(kDrellDefaultKeyGenerator, "Language", 0);
    EXPECT_EQ(ini.GetLanguage(), 0);

    ini.SetLanguage(10000);
    EXPECT_EQ(ini.GetLanguage(), 10000);
    ini.SetLanguage(12345);                // not a language: ignored
    ini.SetLanguage(-1);
    EXPECT_EQ(ini.GetLanguage(), 10000);
    std::int32_t stored = 0;
    // Reads the raw value, because GetLanguage alone would not show whether a rejected id had been
    // stored and then translated.
    ASSERT_TRUE(ReadUserInt(kDrellDefaultKeyGenerator, "Language", stored));
    EXPECT_EQ(stored, 10000);
    ini.SetLanguage(0);                    // Auto is always stored
    // The variable still holds 10000 from the read before, so a 0 here proves that the value was
    // written.
    ASSERT_TRUE(ReadUserInt(kDrellDefaultKeyGenerator, "Language", stored));
    EXPECT_EQ(stored, 0);

    // Another process's change is seen at the next access.
    WriteUserInt(kDrellDefaultKeyGenerator, "Language", 30000);
    EXPECT_EQ(ini.GetLanguage(), 30000);
}

TEST(DrellIni, SyncValuesCreatesBothValues) {
    for (const auto kind : {TDrellIniKind::Generator, TDrellIniKind::Reader}) {
        ScopedRegistry registry;
        TDrellIni ini(kind);
        // Unlike construction, syncing writes the defaults of these two values, for both kinds of
        // object.
        ini.SyncValues(kZyRegSyncReadWrite);
        // Neither default is -1, so a value that was not read stands out.
        std::int32_t useMapi = -1;
        std::int32_t maxChars = -1;
        EXPECT_TRUE(ReadUserInt(ini.GetKeyPath(), "UseMAPI", useMapi));
        EXPECT_TRUE(ReadUserInt(ini.GetKeyPath(), "MaxCharsForMailTo", maxChars));
        EXPECT_EQ(useMapi, 0);
        EXPECT_EQ(maxChars, 3000);
        // Dbg has a default too, at least in the generator, but syncing must not create it.
        std::int32_t other = 0;
        EXPECT_FALSE(ReadUserInt(ini.GetKeyPath(), "Dbg", other));
    }
}

TEST(DrellIni, RecentListAndProcessWideObject) {
    ScopedRegistry registry;
    TDrellIni ini;
    // The first entry carries extra characters before its path; entries must come back unchanged
    // and in the same order.
    ini.LastOpenedFiles->SetStrings({"a#+###/p/a.qrn", "/p/b.qrn"});
    // A second object has nothing in memory from the first, so the list it returns must come from
    // the registry.
    TDrellIni again;
    EXPECT_EQ(again.LastOpenedFiles->GetStrings(), (TStrings{"a#+###/p/a.qrn", "/p/b.qrn"}));

    // Expects that no earlier test in the process has left an object registered.
    EXPECT_EQ(GetDrellIni(), nullptr);
    SetDrellIni(&ini);
    EXPECT_EQ(GetDrellIni(), &ini);
    // The registered pointer refers to a local object, so it has to be cleared before that object
    // is destroyed, or later callers would get a dangling pointer.
    SetDrellIni(nullptr);
}

}  // namespace

/*
 * Checks TZyReg, a typed setting bound to a key and value name, against the registry store that
 * ScopedRegistry provides for each test. Most tests write through one object and read back through
 * a fresh one, or use Raw to arrange and inspect the store directly, so that a cached value cannot
 * pass for a stored one. Get methods may read the store again depending on RefreshInterval, while
 * Current methods show what the object holds. The program also starts itself as a child process to
 * prove that settings written elsewhere are seen.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <functional>
#include <vector>
#include <string>

#include "tests/common/TestSupport.h"
#include "shared/core/ZyDateTime.h"
#include "shared/core/Zyreg.h"

using namespace testsupport;

namespace {

// Has to stay above kChildJob: RunChildJob uses it during static initialisation, which runs in
// order of definition within a file.
const std::string kKey = "\\Software\\Tarnwick\\Brinmoor\\Corvantis\\Test";

// Child mode: started by the cross-process test, writes one setting through TZyReg and ends.
int RunChildJob() {
    const char* value = std::getenv("CT_ZYREG_CHILD_VALUE");
    // An ordinary test run does not have the variable set, so start-up simply goes on.
    if (!value) return 0;
    TZyReg setting(kKey, "Shared", std::string());
    // Ends the process at once, without running static destructors or reaching the tests. Exit
    // code 3 reports a failed write, which the parent sees in its check for 0.
    std::_Exit(setting.SetString(value) ? 0 : 3);
}
// Initialised before main, so a child does its write and ends before any test could start.
const int kChildJob = RunChildJob();

std::string SelfProgram() { return fs::read_symlink("/proc/self/exe").string(); }

// Direct access to the store, to arrange and inspect what the values see.
struct Raw {
    explicit Raw(RegRoot root = HKEY_CURRENT_USER) {
        reg.SetRootKey(root);
        // Without this, writes under HKEY_LOCAL_MACHINE would be refused, and several tests have
        // to place values there.
        reg.SetMachineWritable(true);
        // Creates the key if needed, so constructing a Raw is enough to make kKey exist. Tests
        // that expect a missing value in a present key rely on this.
        reg.OpenKey(kKey, true);
    }
    TRegistry reg;
};

class ZyregTest : public ::testing::Test {
protected:
    // The fixed clock is a local of the test body and is gone by now, so the pointer to it must be
    // dropped before anything asks for the time.
    void TearDown() override { SetClock(nullptr); }
    ScopedRegistry registry_;
};

}  // namespace

TEST_F(ZyregTest, ConstructorsSetTypeRootIntervalAndDefaultWithoutReading) {
    TZyReg text(kKey, "Text", "abc");
    TZyReg number(kKey, "Number", 42);
    TZyReg real(kKey, "Float", 1.5);
    TZyReg flag(kKey, "Flag", true);
    TZyReg list(kKey, "List", TStrings{"a", "b"});
    // The last two arguments are root and refresh interval in seconds. A value left without them
    // gets HKEY_CURRENT_USER and interval 0, or -1 if it is a string list.
    TZyReg machine(kKey, "Profile", std::string("x"), HKEY_LOCAL_MACHINE, 7);
    TZyReg machineInt(kKey, "I", 3, HKEY_LOCAL_MACHINE, -1);

    EXPECT_EQ(text.GetValueType(), kZyRegString);
    EXPECT_EQ(number.GetValueType(), kZyRegInteger);
    EXPECT_EQ(real.GetValueType(), kZyRegFloat);
    EXPECT_EQ(flag.GetValueType(), kZyRegBoolean);
    EXPECT_EQ(list.GetValueType(), kZyRegStrings);
    EXPECT_EQ(machineInt.GetValueType(), kZyRegInteger);
    for (const TZyReg* v : {&text, &number, &real, &flag}) {
        EXPECT_EQ(v->Root, HKEY_CURRENT_USER);
        EXPECT_EQ(v->RefreshInterval, 0);
    }
    EXPECT_EQ(list.RefreshInterval, -1);
    EXPECT_EQ(machine.Root, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(machine.RefreshInterval, 7);
    EXPECT_EQ(text.CurrentString(), "abc");
    EXPECT_EQ(text.DefaultString(), "abc");
    EXPECT_EQ(number.CurrentInteger(), 42);
    EXPECT_EQ(real.CurrentFloat(), 1.5);
    EXPECT_TRUE(flag.CurrentBoolean());
    EXPECT_EQ(list.CurrentStrings(), (TStrings{"a", "b"}));
    // 0 marks a value that has not been read yet.
    EXPECT_EQ(text.LastRead, 0);
    EXPECT_TRUE(text.WriteThrough);
    EXPECT_TRUE(text.Enabled);
    EXPECT_FALSE(text.ReadOnly);
    EXPECT_FALSE(text.FallbackToLocalMachine);
    EXPECT_FALSE(text.Scrambled);
    EXPECT_EQ(text.AccessMask, KEY_ALL_ACCESS);
    EXPECT_FALSE(fs::exists(registry_.path() / "HKEY_CURRENT_USER.json"));   // nothing touched the store
}

TEST_F(ZyregTest, SettersWriteTypedValuesThatGettersReadBack) {
    TZyReg text(kKey, "Text", "");
    TZyReg number(kKey, "Number", 0);
    TZyReg real(kKey, "Float", 0.0);
    TZyReg flag(kKey, "Flag", false);
    // There is no date type of its own: a value built with a floating-point default also serves
    // SetDateTime and GetDateTime.
    TZyReg when(kKey, "When", 0.0);
    EXPECT_TRUE(text.SetString("Grüße"));
    EXPECT_TRUE(number.SetInteger(-12));
    EXPECT_TRUE(real.SetFloat(0.25));
    EXPECT_TRUE(flag.SetBoolean(true));
    EXPECT_TRUE(when.SetDateTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 123)));

    Raw raw;
    EXPECT_EQ(raw.reg.GetDataType("Text"), REG_SZ);
    EXPECT_EQ(raw.reg.GetDataType("Number"), REG_DWORD);
    EXPECT_EQ(raw.reg.GetDataType("Flag"), REG_DWORD);
    EXPECT_EQ(raw.reg.GetDataType("Float"), REG_BINARY);
    // A Boolean is stored as an integer, so it can be read back as 1.
    std::int32_t stored = 0;
    EXPECT_TRUE(raw.reg.ReadInteger("Flag", stored));
    EXPECT_EQ(stored, 1);

    // Fresh objects with other defaults read what was written.
    TZyReg text2(kKey, "TEXT", "d");
    // The name differs in case from the one written, as "TEXT" does above: value names are found
    // regardless of case.
    TZyReg number2(kKey, "number", 5);
    TZyReg real2(kKey, "Float", 9.0);
    TZyReg flag2(kKey, "Flag", false);
    TZyReg when2(kKey, "When", 0.0);
    EXPECT_EQ(text2.GetString(), "Grüße");
    EXPECT_EQ(number2.GetInteger(), -12);
    EXPECT_EQ(real2.GetFloat(), 0.25);
    EXPECT_TRUE(flag2.GetBoolean());
    EXPECT_EQ(when2.GetDateTime(), EncodeDateTime(2024, 3, 5, 14, 7, 9, 123));
    // A successful read sets the time stamp.
    EXPECT_NE(text2.LastRead, 0);
}

TEST_F(ZyregTest, MissingOrWronglyTypedValuesReadAsDefault) {
    // Each stored value has a type that the TZyReg of the same name cannot use, except Seven,
    // which serves the Boolean and type-change checks further down.
    Raw raw;
    raw.reg.WriteString("FloatAsText", "1.5");
    raw.reg.WriteInteger("TextAsNumber", 3);
    raw.reg.WriteString("NumberAsText", "7");
    raw.reg.WriteInteger("Seven", 7);
    // Four bytes are too short for a double, which takes eight, so the right data type alone is
    // not enough.
    raw.reg.WriteBinaryData("ShortFloat", {1, 2, 3, 4});

    TZyReg floatAsText(kKey, "FloatAsText", 2.5);
    TZyReg textAsNumber(kKey, "TextAsNumber", "dflt");
    TZyReg numberAsText(kKey, "NumberAsText", 4);
    TZyReg shortFloat(kKey, "ShortFloat", 8.0);
    TZyReg missing(kKey, "Missing", 11);
    EXPECT_EQ(floatAsText.GetFloat(), 2.5);
    EXPECT_EQ(textAsNumber.GetString(), "dflt");
    EXPECT_EQ(numberAsText.GetInteger(), 4);
    // The date getter falls back to the floating-point default in the same way.
    EXPECT_EQ(shortFloat.GetDateTime(), 8.0);
    EXPECT_EQ(missing.GetInteger(), 11);
    // Read reports the missing value as false, although the getter before it returned a usable
    // default.
    EXPECT_FALSE(missing.Read());

    // An integer 7 read by a Boolean value is true.
    TZyReg seven(kKey, "Seven", false);
    EXPECT_TRUE(seven.GetBoolean());

    // A value that was read and then changed to another type falls back to the default.
    TZyReg number(kKey, "Seven", 1);
    // This read succeeds first, so the next check shows that the default 1 replaces a good earlier
    // value 7 and that the 7 is not kept.
    EXPECT_EQ(number.GetInteger(), 7);
    raw.reg.WriteString("Seven", "x");
    EXPECT_EQ(number.GetInteger(), 1);
}

TEST_F(ZyregTest, MissingKeyKeepsCurrentValueUnread) {
    // Here the key itself is missing, which is treated differently from a missing value in an
    // existing key.
    TZyReg number("Software\\NoSuchKey", "N", 1);
    // With write-through on, the setter would go to the store. Off, the 5 stays in the object
    // alone.
    number.WriteThrough = false;
    number.SetInteger(5);
    EXPECT_FALSE(number.Read());
    // The current 5 survives the failed read. Had the key existed without the value, the getter
    // would have returned the default 1.
    EXPECT_EQ(number.GetInteger(), 5);
    EXPECT_EQ(number.LastRead, 0);
}

TEST_F(ZyregTest, WrongGetterOrSetterThrowsWithItsMessage) {
    TZyReg text(kKey, "T", "");
    TZyReg number(kKey, "N", 0);
    TZyReg flag(kKey, "B", false);
    TZyReg real(kKey, "F", 0.0);
    TZyReg list(kKey, "L", TStrings{});
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // The check is by declared type, with no conversion: even Integer and Boolean, both stored as
    // integers, refuse each other. Date and float methods accept the same values but name
    // different types in their messages.
    const std::vector<Case> cases = {
        {[&] { number.GetString(); }, "Reg-Value N is no String."},
        {[&] { number.SetString("x"); }, "Reg-Value N is no String."},
        {[&] { text.GetInteger(); }, "Reg-Value T is no Integer."},
        {[&] { flag.SetInteger(1); }, "Reg-Value B is no Integer."},
        {[&] { number.GetBoolean(); }, "Reg-Value N is no Boolean."},
        {[&] { text.SetBoolean(true); }, "Reg-Value T is no Boolean."},
        {[&] { text.GetDateTime(); }, "Reg-Value T is no DateTime."},
        {[&] { number.SetDateTime(1.0); }, "Reg-Value N is no DateTime."},
        {[&] { flag.SetFloat(1.0); }, "Reg-Value B is no Float."},
        {[&] { real.GetStrings(); }, "Reg-Value F is no Stringlist."},
        {[&] { list.GetString(); }, "Reg-Value L is no String."},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached when the call returns normally. An exception of another type is not caught
            // here and fails the whole test.
            ADD_FAILURE() << "no exception, expected " << c.message;
        } catch (const EZyRegTypeError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(ZyregTest, StringListsUseNumberedValueNames) {
    TZyReg list(kKey, "Recent", TStrings{});
    // The first line goes under the bare name and line i under the name with _i, so five lines end
    // at Recent_4.
    ASSERT_TRUE(list.SetStrings({"a", "b", "c", "d", "e"}));
    Raw raw;
    std::string text;
    EXPECT_TRUE(raw.reg.ReadString("Recent", text));
    EXPECT_EQ(text, "a");
    EXPECT_TRUE(raw.reg.ReadString("Recent_4", text));
    EXPECT_EQ(text, "e");

    // Three lines where five were stored: the two others go.
    list.GetStrings() = {"x", "y", "z"};
    // GetStrings returns a reference, so the assignment before this changed the object alone.
    // Write stores the new lines and removes Recent_3 and Recent_4, which would otherwise be read
    // as part of the list.
    ASSERT_TRUE(list.Write());
    TStrings names;
    raw.reg.GetValueNames(names);
    EXPECT_EQ(names, (TStrings{"Recent", "Recent_1", "Recent_2"}));
    TZyReg reader(kKey, "Recent", TStrings{"default"});
    EXPECT_EQ(reader.GetStrings(), (TStrings{"x", "y", "z"}));

    // An empty list removes all of them.
    list.GetStrings().clear();
    ASSERT_TRUE(list.Write());
    raw.reg.GetValueNames(names);
    EXPECT_TRUE(names.empty());
    TZyReg emptyReader(kKey, "Recent", TStrings{"default"});
    // An empty list leaves no trace in the store, so a reader cannot tell it from one that was not
    // stored and uses its default.
    EXPECT_EQ(emptyReader.GetStrings(), TStrings{"default"});

    // A gap ends the list.
    raw.reg.WriteString("Gap", "one");
    raw.reg.WriteString("Gap_1", "two");
    raw.reg.WriteString("Gap_3", "four");
    TZyReg gap(kKey, "Gap", TStrings{});
    // Reading stops at the missing Gap_2, so "four" under Gap_3 is not reached.
    EXPECT_EQ(gap.GetStrings(), (TStrings{"one", "two"}));
}

TEST_F(ZyregTest, RefreshIntervalDecidesWhenTheStoreIsReadAgain) {
    TFixedClock clock(EncodeDateTime(2024, 1, 1, 12, 0, 0));
    // Installed before the first read, so that the read times come from this clock and not from
    // the system.
    SetClock(&clock);
    Raw raw;
    raw.reg.WriteInteger("Always", 1);
    raw.reg.WriteInteger("Once", 1);
    raw.reg.WriteInteger("Every10", 1);
    TZyReg always(kKey, "Always", 0);
    TZyReg once(kKey, "Once", 0, HKEY_CURRENT_USER, -1);
    TZyReg every10(kKey, "Every10", 0, HKEY_CURRENT_USER, 10);
    // These first reads happen at 12:00:00 and start the ten seconds of every10.
    EXPECT_EQ(always.GetInteger(), 1);
    EXPECT_EQ(once.GetInteger(), 1);
    EXPECT_EQ(every10.GetInteger(), 1);

    raw.reg.WriteInteger("Always", 2);
    raw.reg.WriteInteger("Once", 2);
    raw.reg.WriteInteger("Every10", 2);
    // Times are counted in days, hence the division. At 12:00:09 only nine seconds have passed, so
    // every10 keeps 1, while always reads the new 2 and once keeps its first value for good.
    clock.Set(clock.Now() + 9.0 / kSecsPerDay);
    EXPECT_EQ(always.GetInteger(), 2);
    EXPECT_EQ(once.GetInteger(), 1);
    EXPECT_EQ(every10.GetInteger(), 1);
    // At 12:00:10 the interval is reached and every10 reads again.
    clock.Set(clock.Now() + 1.0 / kSecsPerDay);
    EXPECT_EQ(every10.GetInteger(), 2);
    EXPECT_EQ(once.GetInteger(), 1);
}

TEST_F(ZyregTest, ValueWrittenByAnotherProcessIsReadAtIntervalZero) {
    TZyReg shared(kKey, "Shared", "none");
    // Read once before any child runs, so the object holds a value that must be replaced later.
    EXPECT_EQ(shared.GetString(), "none");
    for (const std::string value : {"from child 1", "from child 2"}) {
        // Runs this same test program again. The environment variable turns it into the child that
        // writes the value and ends.
        const auto r = RunProcess({SelfProgram()}, {}, {"CT_ZYREG_CHILD_VALUE=" + value});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Tried with two values in a row, to show that the object looks again after it has already
        // found a value.
        EXPECT_EQ(shared.GetString(), value);
    }
}

TEST_F(ZyregTest, ReadOnlyAndDisabledValuesLeaveTheStoreAlone) {
    Raw raw;
    raw.reg.WriteString("Profile", "stored");
    TZyReg profile(kKey, "Profile", "");
    profile.ReadOnly = true;
    EXPECT_EQ(profile.GetString(), "stored");
    EXPECT_FALSE(profile.SetString("changed"));
    // Asked through CurrentString because GetString would read "stored" again at interval 0.
    EXPECT_EQ(profile.CurrentString(), "changed");   // the object keeps the new value
    EXPECT_FALSE(profile.Write());
    EXPECT_FALSE(profile.DeleteValue());
    EXPECT_FALSE(profile.CanWrite());
    std::string text;
    EXPECT_TRUE(raw.reg.ReadString("Profile", text));
    EXPECT_EQ(text, "stored");

    TZyReg off(kKey, "Off", 3);
    off.Enabled = false;
    EXPECT_FALSE(off.SetInteger(4));
    EXPECT_FALSE(off.Read());
    // Syncing a disabled value counts as success, although Read and the setter report false.
    EXPECT_TRUE(off.Sync(kZyRegSyncReadWrite));
    // The getter skips the store for a disabled value and returns what the setter left in the
    // object.
    EXPECT_EQ(off.GetInteger(), 4);
    EXPECT_FALSE(raw.reg.ValueExists("Off"));
}

TEST_F(ZyregTest, SyncModes) {
    Raw raw;
    // Mode 0 creates a missing value with its default.
    TZyReg created(kKey, "MaxCharsForMailTo", 3000);
    EXPECT_TRUE(created.Sync(kZyRegSyncReadWrite));
    std::int32_t n = 0;
    EXPECT_TRUE(raw.reg.ReadInteger("MaxCharsForMailTo", n));
    EXPECT_EQ(n, 3000);
    // ... and keeps a stored one.
    raw.reg.WriteInteger("Kept", 8);
    TZyReg kept(kKey, "Kept", 1);
    kept.Sync(kZyRegSyncReadWrite);
    // Sync itself loaded the 8, as CurrentInteger does not read.
    EXPECT_EQ(kept.CurrentInteger(), 8);

    // Mode 2 writes only when the setters do not.
    TZyReg later(kKey, "Later", 1);
    later.WriteThrough = false;
    later.SetInteger(2);
    EXPECT_FALSE(raw.reg.ValueExists("Later"));
    later.WriteThrough = true;
    // With write-through on, the setter is taken to have stored the value already, so this mode
    // does nothing. The 2 set earlier is therefore still missing from the store.
    later.Sync(kZyRegSyncWrite);
    EXPECT_FALSE(raw.reg.ValueExists("Later"));
    later.WriteThrough = false;
    later.Sync(kZyRegSyncWrite);
    EXPECT_TRUE(raw.reg.ReadInteger("Later", n));
    EXPECT_EQ(n, 2);

    // Mode 1 reads; mode 3 puts the default back and writes it.
    raw.reg.WriteInteger("Later", 6);
    later.Sync(kZyRegSyncRead);
    EXPECT_EQ(later.CurrentInteger(), 6);
    // WriteThrough is still off here, so this mode writes the default whatever that switch says.
    later.Sync(kZyRegSyncDefault);
    EXPECT_EQ(later.CurrentInteger(), 1);
    EXPECT_TRUE(raw.reg.ReadInteger("Later", n));
    EXPECT_EQ(n, 1);

    TZyReg list(kKey, "List", TStrings{"d1", "d2"});
    list.SetStrings({"x"});
    // The stored list has one line and the default has two, so Recent-style numbering has to grow
    // again to List and List_1.
    list.Sync(kZyRegSyncDefault);
    TZyReg listReader(kKey, "List", TStrings{});
    EXPECT_EQ(listReader.GetStrings(), (TStrings{"d1", "d2"}));
}

TEST_F(ZyregTest, ReadWriteSyncRewritesTheStoreOnlyForWhatItChanges) {
    Raw raw;
    raw.reg.WriteInteger("Count", 8);
    raw.reg.WriteInteger("Switch", 1);
    raw.reg.WriteString("Path", "/data/log/");
    const fs::path hive = RegistryHiveFile(HKEY_CURRENT_USER);
    // Inode and text together: replacing the file by a new one changes the inode even when the
    // text comes out the same.
    const auto identity = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(hive.c_str(), &st), 0);
        return std::make_pair(st.st_ino, ReadFileText(hive.string()));
    };
    // Taken after the preparing writes, so that a later difference can come from the syncs alone.
    const auto before = identity();
    // Values there as they would be written: read, and the store is not written at all.
    TZyReg count(kKey, "Count", 1);
    TZyReg on(kKey, "Switch", false);
    TZyReg path(kKey, "Path", std::string("default"));
    // Each stored value differs from the object's default, so equal files also prove that no
    // default was written over them.
    EXPECT_TRUE(count.Sync(kZyRegSyncReadWrite));
    EXPECT_TRUE(on.Sync(kZyRegSyncReadWrite));
    EXPECT_TRUE(path.Sync(kZyRegSyncReadWrite));
    EXPECT_EQ(count.CurrentInteger(), 8);
    EXPECT_TRUE(on.CurrentBoolean());
    EXPECT_EQ(path.CurrentString(), "/data/log/");
    EXPECT_EQ(identity(), before);

    // What the sync changes is written: a switch stored as 5, a number stored as text, a value
    // found under the machine's root only.
    raw.reg.WriteInteger("Loose", 5);
    raw.reg.WriteString("Typed", "seven");
    Raw machine(HKEY_LOCAL_MACHINE);
    machine.reg.WriteInteger("FromMachine", 42);
    TZyReg loose(kKey, "Loose", false);
    TZyReg typed(kKey, "Typed", 7);
    TZyReg fromMachine(kKey, "FromMachine", 1);
    fromMachine.FallbackToLocalMachine = true;
    // Loose reads 5 as true and writes it back as 1. Typed cannot read its text and writes the
    // default 7 as an integer. FromMachine finds 42 under the machine's root and copies it to the
    // user's.
    for (TZyReg* value : {&loose, &typed, &fromMachine}) value->Sync(kZyRegSyncReadWrite);
    std::int32_t n = 0;
    EXPECT_TRUE(raw.reg.ReadInteger("Loose", n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(raw.reg.ReadInteger("Typed", n));
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(raw.reg.ReadInteger("FromMachine", n));
    EXPECT_EQ(n, 42);
}

TEST_F(ZyregTest, DeleteExistsCanWriteAndFallback) {
    TZyReg value(kKey, "V", "x");
    EXPECT_FALSE(value.Exists());
    // Deleting a value that is not there returns false.
    EXPECT_FALSE(value.DeleteValue());
    EXPECT_TRUE(value.CanWrite());
    value.SetString("y");
    EXPECT_TRUE(value.Exists());
    EXPECT_TRUE(value.DeleteValue());
    EXPECT_FALSE(value.Exists());

    // The machine hive is read-only to the programs.
    TZyReg machine("SOFTWARE\\Tarnwick\\Profiles", "Corvantis", std::string(), HKEY_LOCAL_MACHINE, 0);
    EXPECT_FALSE(machine.CanWrite());
    EXPECT_FALSE(machine.SetString("x"));
    Raw installer(HKEY_LOCAL_MACHINE);
    // Raw opened kKey when constructed, and this moves the same object to the key that machine
    // reads from.
    ASSERT_TRUE(installer.reg.OpenKey("SOFTWARE\\Tarnwick\\Profiles", true));
    ASSERT_TRUE(installer.reg.WriteString("Corvantis", "Software\\Other"));
    EXPECT_EQ(machine.GetString(), "Software\\Other");

    // Fallback to HKEY_LOCAL_MACHINE only when switched on and the user hive has nothing.
    Raw machineKey(HKEY_LOCAL_MACHINE);
    machineKey.reg.WriteString("Site", "machine");
    TZyReg site(kKey, "Site", "default");
    // The fallback is off, so the machine's value stays invisible to the getter and to Exists
    // alike.
    EXPECT_EQ(site.GetString(), "default");
    EXPECT_FALSE(site.Exists());
    site.FallbackToLocalMachine = true;
    EXPECT_EQ(site.GetString(), "machine");
    EXPECT_TRUE(site.Exists());
    site.SetString("user");   // written under HKEY_CURRENT_USER, which now wins
    TZyReg site2(kKey, "Site", "default");
    site2.FallbackToLocalMachine = true;
    EXPECT_EQ(site2.GetString(), "user");
    std::string text;
    // Setting the value with the fallback on left the machine's copy untouched.
    EXPECT_TRUE(machineKey.reg.ReadString("Site", text));
    EXPECT_EQ(text, "machine");
}

TEST_F(ZyregTest, ScrambledStringsAreStoredHidden) {
    TZyReg secret(kKey, "Secret", "");
    secret.Scrambled = true;
    secret.SetString("Password1");
    Raw raw;
    std::string stored;
    ASSERT_TRUE(raw.reg.ReadString("Secret", stored));
    // "Password1" has 9 characters, and the stored text takes two for each of them plus four more,
    // 22 in all.
    EXPECT_EQ(stored.size(), 2 * 9 + 4u);
    EXPECT_EQ(stored.find("Password1"), std::string::npos);
    TZyReg reader(kKey, "Secret", "");
    // Has to be set before reading, since the stored text does not say that it is scrambled and a
    // plain reader would return it as it is.
    reader.Scrambled = true;
    EXPECT_EQ(reader.GetString(), "Password1");
}

TEST_F(ZyregTest, GivenRegistryObjectIsUsedAndKeptOpen) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    TZyReg a(kKey, "A", 1);
    TZyReg b(kKey, "B", "b");
    a.SetInteger(2);
    // Works in the key that reg already has open and writes the default "b" there, as B was
    // missing.
    EXPECT_TRUE(b.Sync(kZyRegSyncReadWrite, &reg));
    // The calls below depend on this: ValueExists looks in the current key, so reg must not have
    // been closed or moved by the sync.
    EXPECT_TRUE(reg.IsCurrentKey(kKey));
    EXPECT_TRUE(a.ReadUsing(&reg));
    EXPECT_EQ(a.CurrentInteger(), 2);
    EXPECT_TRUE(reg.ValueExists("B"));
    EXPECT_TRUE(a.DeleteValue(&reg));
    EXPECT_FALSE(a.ExistsUsing(&reg));
}

/*
 * Exercises TRegistry, a registry kept in one JSON file per root key, through the calls a program
 * would make and through the files these leave on disk. Most tests run on a fixture that points
 * the store at a folder of its own and look there for hive, lock and set-aside files. Where a
 * second process is needed, the test program starts itself again: environment variables select
 * either a registry job, done before main, or a single test that is otherwise skipped. Parent and
 * child share nothing but the hive files, so a child's result shows what really reached the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/FailingOutput.h"
#include "platform/RegistryStore.h"
#include "tests/common/TestSupport.h"
#include "shared/core/ZyLog.h"

using namespace testsupport;

namespace {

// Child mode: the test program started by itself with CT_REG_CHILD set does one registry job
// and ends before any test runs. "write": CT_KEY / CT_NAME / CT_VALUE as REG_SZ.
// "dump": the value names and the default value of CT_KEY on standard output.
// "many": CT_COUNT values CT_NAME + "_" + i = i (REG_DWORD), one file update each.
int RunChildJob() {
    // Without CT_REG_CHILD this returns at once and the tests run as usual; with it the function
    // never returns, because each path below ends in _Exit.
    const char* job = std::getenv("CT_REG_CHILD");
    if (!job) return 0;
    const std::string key = std::getenv("CT_KEY") ? std::getenv("CT_KEY") : "";
    const std::string name = std::getenv("CT_NAME") ? std::getenv("CT_NAME") : "";
    TRegistry reg;
    // The key is created if missing, so several children may start on an empty store without one
    // of them having to come first.
    bool ok = reg.OpenKey(key, true);
    if (ok && std::strcmp(job, "write") == 0) {
        ok = reg.WriteString(name, std::getenv("CT_VALUE") ? std::getenv("CT_VALUE") : "");
    } else if (ok && std::strcmp(job, "dump") == 0) {
        // Every value name of the key, then the default value's text.
        TStrings names;
        // If the name list cannot be read, ReadString is skipped and text stays empty; the output
        // is still printed, and the exit code tells the failure.
        std::string text;
        ok = reg.GetValueNames(names) && reg.ReadString("", text);
        for (const auto& n : names) std::printf("[%s]\n", n.c_str());
        std::printf("default=%s\n", text.c_str());
        // _Exit does not flush stdio buffers, so without this flush the output would be lost when
        // standard output is a pipe.
        std::fflush(stdout);
    } else if (ok && std::strcmp(job, "many") == 0) {
        const int count = std::atoi(std::getenv("CT_COUNT") ? std::getenv("CT_COUNT") : "0");
        // The loop ends at the first failed write, so one lost update already turns the exit code
        // into 3.
        for (int i = 0; i < count && ok; ++i) ok = reg.WriteInteger(name + "_" + std::to_string(i), i);
    }
    // Ends the process during static initialization: neither main nor static destructors run. 0
    // means the job succeeded, 3 that opening the key or a later step failed.
    std::_Exit(ok ? 0 : 3);
}
// The value is not used; its initializer is what makes the child job run before main starts the
// tests.
const int kChildJob = RunChildJob();

// The link in /proc names the running binary whatever the working directory or argv[0] is, so a
// child is certain to be the same program.
std::string SelfProgram() { return fs::read_symlink("/proc/self/exe").string(); }

// Returns 0 if the file cannot be examined, which matches none of the modes the tests expect, so a
// missing file shows up as a failed comparison.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type, so the
    // result compares directly with a literal such as 0600.
    return st.st_mode & 07777;
}

// The order is whatever the directory yields, so callers check each name or count matches and do
// not rely on positions. A folder that cannot be opened throws.
std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

class RegistryStoreTest : public ::testing::Test {
protected:
    // Built anew for each test, as googletest makes a new fixture object every time. Its path() is
    // the folder in which the tests find the hive files.
    ScopedRegistry registry_;
};

}  // namespace

TEST_F(RegistryStoreTest, TypedValuesRoundTripAndWrongTypeReadsFail) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Tarnwick\\Test", true)) << reg.LastError();
    // Umlauts, quotes and a line break are characters that a JSON text must encode or escape
    // properly to get them back.
    ASSERT_TRUE(reg.WriteString("Text", "Grüße \"quoted\"\nline"));
    ASSERT_TRUE(reg.WriteInteger("Number", -7));
    // A quarter is exact in binary floating point, so the value read back can be compared with ==
    // and needs no tolerance.
    ASSERT_TRUE(reg.WriteFloat("Float", 45356.25));
    ASSERT_TRUE(reg.WriteBinaryData("Bytes", {0x00, 0xFF, 0x10}));
    // Bytes that are no UTF-8 must come back unchanged too.
    const std::string raw("\xff\xfe\x00x", 4);
    // The raw string was built with an explicit length of 4; from the literal alone it would stop
    // at the embedded zero byte and hold just two bytes.
    ASSERT_TRUE(reg.WriteString("Raw", raw));

    // A second object reads while the first is still open, so the values must be visible without
    // closing or flushing the writer.
    TRegistry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKey("Software\\Tarnwick\\Test", false));
    std::string text;
    std::int32_t number = 0;
    double dbl = 0;
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(reader.ReadString("Text", text));
    EXPECT_EQ(text, "Grüße \"quoted\"\nline");
    EXPECT_TRUE(reader.ReadInteger("Number", number));
    EXPECT_EQ(number, -7);
    EXPECT_TRUE(reader.ReadFloat("Float", dbl));
    EXPECT_EQ(dbl, 45356.25);
    EXPECT_TRUE(reader.ReadBinaryData("Bytes", bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));
    EXPECT_TRUE(reader.ReadString("Raw", text));
    EXPECT_EQ(text, raw);

    EXPECT_EQ(reader.GetDataType("Text"), REG_SZ);
    EXPECT_EQ(reader.GetDataType("Number"), REG_DWORD);
    // A float has no type of its own: it is stored as REG_BINARY. ReadFloat therefore has to tell
    // it from other binary data by its size, and the three bytes of "Bytes" are refused below.
    EXPECT_EQ(reader.GetDataType("Float"), REG_BINARY);
    EXPECT_EQ(reader.GetDataType("Missing"), REG_NONE);

    // A read with another type fails and leaves the target alone.
    number = 99;
    // The value exists but is a string; number was set to 99 beforehand so that a read which
    // clears or changes its target on failure is noticed.
    EXPECT_FALSE(reader.ReadInteger("Text", number));
    EXPECT_EQ(number, 99);
    EXPECT_FALSE(reader.ReadString("Number", text));
    EXPECT_FALSE(reader.ReadFloat("Text", dbl));
    EXPECT_FALSE(reader.ReadFloat("Bytes", dbl));   // REG_BINARY, but not 8 bytes
    EXPECT_FALSE(reader.ReadString("Missing", text));

    // Writing a value unchanged leaves the file alone; a change replaces it.
    struct stat before {}, after {};
    // The inode number serves as the file's identity: a rewrite in place would keep it, while a
    // new file moved over the old one brings its own.
    const fs::path file = registry_.path() / "HKEY_CURRENT_USER.json";
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(reg.WriteInteger("Number", -7));
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // Writing -7 over -7 must not touch the file, whereas -8 below must produce a new one.
    EXPECT_EQ(before.st_ino, after.st_ino);
    ASSERT_TRUE(reg.WriteInteger("Number", -8));
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
}

TEST_F(RegistryStoreTest, KeysAndNamesIgnoreCaseAndLeadingSeparator) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwick\\Brinmoor\\", true));
    // Separators at both ends are dropped, but the spelling given by the caller is kept.
    EXPECT_EQ(reg.CurrentPath(), "Software\\Tarnwick\\Brinmoor");
    ASSERT_TRUE(reg.WriteString("LogPath", "one"));
    ASSERT_TRUE(reg.WriteString("LOGPATH", "two"));   // same value, first spelling kept

    TRegistry other(KEY_READ);
    ASSERT_TRUE(other.OpenKey("SOFTWARE\\tarnwick\\BRINMOOR", false));
    EXPECT_TRUE(other.IsCurrentKey("\\software\\Tarnwick\\Brinmoor"));
    std::string text;
    EXPECT_TRUE(other.ReadString("logpath", text));
    EXPECT_EQ(text, "two");
    TStrings names;
    ASSERT_TRUE(other.GetValueNames(names));
    // One name proves that the second write replaced the first value. The spelling is that of the
    // first write, although the text is "two" from the second.
    EXPECT_EQ(names, TStrings{"LogPath"});

    // Parents were created with the key.
    EXPECT_TRUE(other.KeyExists("software"));
    EXPECT_TRUE(other.KeyExists("\\SOFTWARE\\TARNWICK"));
    // The path counts from the root even though a deeper key is open: relative to
    // Software\Tarnwick\Brinmoor there would be no "Software" to open.
    ASSERT_TRUE(other.OpenKey("Software", false));
    ASSERT_TRUE(other.GetKeyNames(names));
    // Lists direct subkeys only; Brinmoor, one level deeper, does not appear.
    EXPECT_EQ(names, TStrings{"Tarnwick"});
}

TEST_F(RegistryStoreTest, UnnamedDefaultValueIsItsOwnValue) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Classes\\.qrn", true));
    // A new key has no default value until one is written; it is absent, not empty.
    EXPECT_FALSE(reg.ValueExists(""));
    ASSERT_TRUE(reg.WriteString("", "Corvantis.project"));
    ASSERT_TRUE(reg.WriteString("Content Type", "x"));
    std::string text;
    EXPECT_TRUE(reg.ValueExists(""));
    EXPECT_TRUE(reg.ReadString("", text));
    EXPECT_EQ(text, "Corvantis.project");
    ASSERT_TRUE(reg.DeleteValue(""));
    EXPECT_FALSE(reg.ValueExists(""));
    // Removing the default value leaves the named values of the key in place.
    EXPECT_TRUE(reg.ValueExists("content type"));
}

TEST_F(RegistryStoreTest, OpenWithoutCreateDeleteAndExistence) {
    TRegistry reg;
    // A failed open leaves the object without a current key, and the value calls below must then
    // fail by themselves.
    EXPECT_FALSE(reg.OpenKey("Software\\Nowhere", false));
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(reg.KeyExists("Software\\Nowhere"));
    EXPECT_FALSE(reg.ValueExists("x"));   // no key open
    EXPECT_FALSE(reg.WriteString("x", "y"));

    ASSERT_TRUE(reg.OpenKey("Software\\A\\B", true));
    ASSERT_TRUE(reg.WriteInteger("v", 1));
    EXPECT_TRUE(reg.ValueExists("V"));
    EXPECT_TRUE(reg.DeleteValue("v"));
    EXPECT_FALSE(reg.ValueExists("v"));
    EXPECT_FALSE(reg.DeleteValue("v"));   // already gone
    EXPECT_TRUE(reg.KeyExists("Software\\A\\B"));

    TRegistry other;
    // This handle keeps B open while the other one deletes its parent A, so its current key
    // vanishes beneath it.
    ASSERT_TRUE(other.OpenKey("Software\\A\\B", false));
    ASSERT_TRUE(reg.DeleteKey("software\\a"));
    // Both name lists of a key another handle removed fail alike, and say why.
    for (const auto list : {&TRegistry::GetValueNames, &TRegistry::GetKeyNames}) {
        // Starts with an entry so that the check for an empty list proves the call cleared it,
        // even though it failed.
        TStrings names{"stale"};
        EXPECT_FALSE((other.*list)(names));
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(other.LastError(), "key does not exist");
    }
    EXPECT_FALSE(reg.KeyExists("Software\\A\\B"));
    EXPECT_FALSE(reg.KeyExists("Software\\A"));
    // Deleting A takes its whole subtree, B included, but leaves its parent alone.
    EXPECT_TRUE(reg.KeyExists("Software"));
    EXPECT_FALSE(reg.HasCurrentKey());   // the open key went with it

    // A reader's object refuses to write.
    TRegistry reader(KEY_READ);
    EXPECT_FALSE(reader.OpenKey("Software\\New", true));
    // The refused open must not have created the key on the way.
    EXPECT_FALSE(reader.KeyExists("Software\\New"));
    ASSERT_TRUE(reader.OpenKey("Software", false));
    EXPECT_FALSE(reader.WriteString("x", "y"));
    // The refused write must leave no trace that a later read could find.
    EXPECT_FALSE(reader.ValueExists("x"));
}

TEST_F(RegistryStoreTest, MachineHiveIsReadOnlyToPrograms) {
    TRegistry installer;
    installer.SetRootKey(HKEY_LOCAL_MACHINE);
    // The machine hive refuses creation by default, even to an object with full access; only
    // SetMachineWritable(true) opens it for writing.
    EXPECT_FALSE(installer.OpenKey("SOFTWARE\\Tarnwick\\Profiles", true));
    EXPECT_FALSE(installer.CreateKey("SOFTWARE\\Tarnwick\\Profiles"));
    installer.SetMachineWritable(true);
    ASSERT_TRUE(installer.OpenKey("SOFTWARE\\Tarnwick\\Profiles", true)) << installer.LastError();
    ASSERT_TRUE(installer.WriteString("Corvantis", "Software\\Elsewhere"));
    const fs::path machineFile = registry_.path() / "HKEY_LOCAL_MACHINE.json";
    EXPECT_TRUE(fs::exists(machineFile));
    // Readable by all users and writable by the owner alone, unlike the user hive, which is 0600.
    EXPECT_EQ(ModeOf(machineFile), 0644u);

    // A program reads it, cannot write or delete it, and the user hive stays apart.
    TRegistry program;
    program.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(program.OpenKey("SOFTWARE\\Tarnwick\\Profiles", false));   // full access refused
    // The default access asks for writing, which the machine hive refuses even for a key that
    // exists, so the program has to lower its access before opening.
    program.SetAccess(KEY_READ);
    ASSERT_TRUE(program.OpenKey("software\\tarnwick\\profiles", false));
    std::string text;
    EXPECT_TRUE(program.ReadString("corvantis", text));
    EXPECT_EQ(text, "Software\\Elsewhere");
    EXPECT_FALSE(program.WriteString("Corvantis", "x"));
    EXPECT_FALSE(program.DeleteValue("Corvantis"));
    ASSERT_TRUE(program.OpenKeyReadOnly("SOFTWARE\\Tarnwick\\Profiles"));
    EXPECT_FALSE(program.WriteString("Corvantis", "x"));

    program.SetRootKey(HKEY_CURRENT_USER);
    // Changing the root key drops the open key; otherwise later calls would apply a path of one
    // hive to the other.
    EXPECT_FALSE(program.HasCurrentKey());
    EXPECT_FALSE(program.KeyExists("SOFTWARE\\Tarnwick\\Profiles"));
}

TEST(RegistryStoreFiles, UserHiveLivesUnderXdgConfigWithPrivateModes) {
    TempDir config("xdg");
    // The override moves both hives and would hide the XDG rule, so it must be out of the way even
    // if the caller's environment sets it.
    ScopedEnv noOverride("CORVANTIS_REGISTRY_DIR", std::nullopt);
    ScopedEnv xdg("XDG_CONFIG_HOME", config.str());
    const fs::path expected = config.path() / "corvantis" / "HKEY_CURRENT_USER.json";
    EXPECT_EQ(RegistryHiveFile(HKEY_CURRENT_USER), expected);
    // The machine hive has a fixed place that XDG_CONFIG_HOME does not move.
    EXPECT_EQ(RegistryHiveFile(HKEY_LOCAL_MACHINE), fs::path("/etc/corvantis/HKEY_LOCAL_MACHINE.json"));

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\X", true)) << reg.LastError();
    ASSERT_TRUE(reg.WriteString("a", "b"));
    // The folder did not exist before; the store creates it for the owner alone.
    EXPECT_EQ(ModeOf(config.path() / "corvantis"), 0700u);
    EXPECT_EQ(ModeOf(expected), 0600u);
    // Only the store and its lock file: no temporary file is left behind.
    for (const auto& p : FilesIn(config.path() / "corvantis")) {
        const std::string name = p.filename().string();
        EXPECT_TRUE(name == "HKEY_CURRENT_USER.json" || name == "HKEY_CURRENT_USER.json.lock") << name;
    }
}

TEST_F(RegistryStoreTest, AFullDiskWhileTheHiveIsWrittenKeepsTheOldHive) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Full", true)) << reg.LastError();
    ASSERT_TRUE(reg.WriteString("kept", "old value"));
    const fs::path hive = RegistryHiveFile(HKEY_CURRENT_USER);
    // The whole file is kept as text, so that the comparison after the failure covers every byte
    // and not just the one value.
    const std::string before = ReadFileText(hive);
    {
        // The new value alone has 5000 characters, far more than half of the small old hive, so
        // the disk is full before the new content is complete.
        ScopedFailingWrites full(before.size() / 2);
        EXPECT_FALSE(reg.WriteString("kept", std::string(5000, 'n')));
        // The message names the hive the caller knows about together with the system's reason, so
        // a user can act on it.
        EXPECT_NE(reg.LastError().find("cannot write \"" + hive.string() + "\": " + OsErrorText(ENOSPC)),
                  std::string::npos)
            << reg.LastError();
    }
    EXPECT_EQ(ReadFileText(hive), before);
    // A partly written temporary file would show up here; after the failure just the hive and its
    // lock may remain.
    for (const auto& p : FilesIn(hive.parent_path())) {
        const std::string name = p.filename().string();
        EXPECT_TRUE(name == "HKEY_CURRENT_USER.json" || name == "HKEY_CURRENT_USER.json.lock") << name;
    }
    std::string text;
    // The same object must not remember the value it failed to store.
    EXPECT_TRUE(reg.ReadString("kept", text));
    EXPECT_EQ(text, "old value");
}

TEST(RegistryStoreFiles, OverrideFolderMovesBothHivesAndIsReadAtEveryAccess) {
    TempDir a("rega");
    TempDir b("regb");
    {
        // The scope ends before the second folder is set, so the first override is gone by then
        // and the two do not nest.
        ScopedEnv env("CORVANTIS_REGISTRY_DIR", a.str());
        EXPECT_EQ(RegistryHiveFile(HKEY_CURRENT_USER), a.path() / "HKEY_CURRENT_USER.json");
        EXPECT_EQ(RegistryHiveFile(HKEY_LOCAL_MACHINE), a.path() / "HKEY_LOCAL_MACHINE.json");
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("K", true));
        ASSERT_TRUE(reg.WriteString("v", "in a"));
    }
    ScopedEnv env("CORVANTIS_REGISTRY_DIR", b.str());
    TRegistry reg;
    // The key written in the first folder is not found, so the folder was looked up anew and
    // nothing was carried over from the earlier access.
    EXPECT_FALSE(reg.KeyExists("K"));
    EXPECT_TRUE(fs::exists(a.path() / "HKEY_CURRENT_USER.json"));
    // Looking for a key does not create a hive file.
    EXPECT_FALSE(fs::exists(b.path() / "HKEY_CURRENT_USER.json"));
}

TEST_F(RegistryStoreTest, DamagedFileIsSetAsideAndReadAsEmpty) {
    const fs::path file = registry_.path() / "HKEY_CURRENT_USER.json";
    // Cut off in the middle of an object, as an interrupted write would leave it.
    const std::string garbage = "{\"format\": \"corvantis-registry\", \"version\": 1, \"keys\": [ {\"path\": ";
    WriteFileText(file, garbage);

    TRegistry reg;
    // A mere read is enough to detect the damage and move the file away.
    EXPECT_FALSE(reg.KeyExists("Software"));
    EXPECT_FALSE(fs::exists(file));
    std::vector<fs::path> aside;
    for (const auto& p : FilesIn(registry_.path())) {
        // What follows "damaged-" is not fixed by this test, so only the start of the name is
        // compared.
        if (p.filename().string().rfind("HKEY_CURRENT_USER.json.damaged-", 0) == 0) aside.push_back(p);
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFileText(aside[0]), garbage);   // kept, not deleted

    // The store works on from empty.
    ASSERT_TRUE(reg.OpenKey("Software", true));
    ASSERT_TRUE(reg.WriteInteger("n", 5));
    std::int32_t n = 0;
    EXPECT_TRUE(reg.ReadInteger("n", n));
    EXPECT_EQ(n, 5);

    // A file that parses but is not ours (or has bad values) is damaged too; a writer sets it aside.
    TRegistry writer;
    // Opened while the hive is still good, so that the damage is met by a write on an open key.
    ASSERT_TRUE(writer.OpenKey("Software", false));
    // Valid JSON with the right format and version; only the data is wrong, a word where a
    // REG_DWORD needs a number.
    WriteFileText(file, R"({"format":"corvantis-registry","version":1,"keys":[{"path":"Software","values":[{"name":"n","type":"REG_DWORD","data":"five"}]}]})");
    EXPECT_FALSE(writer.WriteInteger("n", 6));   // its key went with the damaged file
    // The store is empty again, so the key must be created before the write can succeed.
    ASSERT_TRUE(writer.OpenKey("Software", true));
    ASSERT_TRUE(writer.WriteInteger("n", 6));
    EXPECT_TRUE(writer.ReadInteger("n", n));
    EXPECT_EQ(n, 6);
}

TEST_F(RegistryStoreTest, DamagedFileIsReportedInTheLog) {
    TempDir logDir("log");
    std::string logged;
    {
        TLog log("HKEY_CURRENT_USER", "Software\\Tarnwick\\Test\\Log", "Registry test", "");
        log.SetLogPath(logDir.str());
        log.SetEnabled(true);
        SetLog(&log);
        // Written after the log is in place, since the report is made at the first access and
        // would otherwise be missed.
        WriteFileText(registry_.path() / "HKEY_CURRENT_USER.json", "{ damaged");
        TRegistry reg;
        EXPECT_FALSE(reg.KeyExists("Software"));
        // The log is a local object: it has to be unregistered before it goes out of scope, or the
        // global pointer would dangle.
        SetLog(nullptr);
        log.EndLogging();
    }
    // Read after EndLogging and the end of the scope, when the log has finished with its files.
    for (const auto& p : FilesIn(logDir.path())) logged += ReadFileText(p);
    EXPECT_NE(logged.find("HKEY_CURRENT_USER.json is damaged"), std::string::npos) << logged;
    EXPECT_NE(logged.find("set aside as"), std::string::npos) << logged;
}

TEST_F(RegistryStoreTest, DamagedMachineHiveThatCannotBeSetAsideReadsAsEmpty) {
    const fs::path file = registry_.path() / "HKEY_LOCAL_MACHINE.json";
    WriteFileText(file, "not json");
    // Without write rights on the folder the file cannot be renamed: it stays, reads as empty.
    const auto result = RunProcess({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "true"});
    if (::geteuid() != 0 || result.exitCode != 0) GTEST_SKIP() << "needs root to drop privileges";
    // Mode 0755 lets the unprivileged child enter and list the folder but not rename anything in
    // it. Root ignores these bits, which is why the check needs a child.
    fs::permissions(registry_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // CT_RUN_AS_CHILD is essential: without it the child's test would skip itself, exit with 0,
    // and this test would pass without having checked anything.
    const auto child = RunProcess({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", SelfProgram(),
                                   "--gtest_filter=RegistryStoreChild.ReadsDamagedMachineHive"},
                                  {}, {"CT_RUN_AS_CHILD=1"});
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    EXPECT_EQ(ReadFileText(file), "not json");
}

// Run only by the test above, as an unprivileged child process.
TEST(RegistryStoreChild, ReadsDamagedMachineHive) {
    if (!std::getenv("CT_RUN_AS_CHILD")) GTEST_SKIP() << "child part of DamagedMachineHiveThatCannotBeSetAsideReadsAsEmpty";
    // Read access matters: with full access the machine hive refuses OpenKey anyway, and the
    // failure would say nothing about the damaged file.
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.KeyExists("SOFTWARE"));
    EXPECT_FALSE(reg.OpenKey("SOFTWARE", false));
    EXPECT_FALSE(reg.KeyExists("SOFTWARE"));   // second look: still empty, no crash, no second rename
}

TEST_F(RegistryStoreTest, ValueWrittenByAnotherProcessIsSeenAtOnce) {
    // One object lives through all three rounds, so anything it remembered from an earlier round
    // would show as an old value.
    TRegistry reg(KEY_READ);
    for (const std::string value : {"first", "second", "third"}) {
        // The child spells path and name differently from the reads below, so case is ignored
        // between processes too.
        const auto r = RunProcess({SelfProgram()}, {},
                                  {"CT_REG_CHILD=write", "CT_KEY=\\Software\\Tarnwick\\Shared", "CT_NAME=Value",
                                   "CT_VALUE=" + value});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(reg.OpenKey("software\\tarnwick\\shared", false));
        std::string text;
        EXPECT_TRUE(reg.ReadString("value", text));
        EXPECT_EQ(text, value);
    }
}

TEST_F(RegistryStoreTest, ConcurrentWritersLoseNoChange) {
    // Four processes (and this one) update the same file at the same time.
    constexpr int kChildren = 4;
    // Each write is a complete read, change and replace of the same file; without a lock around
    // all of it, two writers would overwrite each other's values.
    constexpr int kEach = 25;
    std::vector<int> pids;
    const std::string self = SelfProgram();
    for (int c = 0; c < kChildren; ++c) {
        const int pid = testsupport::ForkChild([&] {
            ::setenv("CT_REG_CHILD", "many", 1);
            ::setenv("CT_KEY", "Software\\Race", 1);
            ::setenv("CT_NAME", ("child" + std::to_string(c)).c_str(), 1);
            ::setenv("CT_COUNT", std::to_string(kEach).c_str(), 1);
            ::execl(self.c_str(), self.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails, since it does not return otherwise; WaitChild then
            // reports a code other than 0.
            return 127;
        });
        ASSERT_GE(pid, 0);
        pids.push_back(pid);
    }
    TRegistry mine;
    ASSERT_TRUE(mine.OpenKey("Software\\Race", true));
    // Runs before the children are waited for, so that the parent really competes with them.
    for (int i = 0; i < kEach; ++i) EXPECT_TRUE(mine.WriteInteger("parent_" + std::to_string(i), i));
    // Counting is valid only once all children have ended.
    for (const int pid : pids) EXPECT_EQ(testsupport::WaitChild(pid), 0);
    TStrings names;
    ASSERT_TRUE(mine.GetValueNames(names));
    // Four children and the parent with 25 values each give 5 * 25 = 125 names; a smaller number
    // means an update was lost.
    EXPECT_EQ(names.size(), static_cast<std::size_t>((kChildren + 1) * kEach));
    std::int32_t v = -1;
    // The last value of the last child: c = 3 and i = 24.
    EXPECT_TRUE(mine.ReadInteger("child3_24", v));
    EXPECT_EQ(v, 24);
}

// Names that are not text (UTF-8) are refused with false and a log line; nothing throws, and a
// refused value name never lands on the unnamed default value, as a second process sees.
TEST_F(RegistryStoreTest, NamesThatAreNotUtf8AreRefusedAndDamageNothing) {
    TempDir logDir("log");
    // 0xE9 is "é" in Latin-1; in UTF-8 it announces a three-byte sequence, which is missing here.
    const std::string badPath = "Software\\Caf\xE9";
    const std::string badName = "Caf\xE9";
    // Different ways to be invalid: a lead byte without its successor, bytes that never occur in
    // UTF-8, and an encoded surrogate.
    const std::string badNames[] = {badName, "\xC3", "ok\xFF\xFE", "\xED\xA0\x80"};  // last: a surrogate
    {
        TLog log("HKEY_CURRENT_USER", "Software\\Tarnwick\\Test\\Log", "Registry test", "");
        log.SetLogPath(logDir.str());
        log.SetEnabled(true);
        SetLog(&log);

        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Tarnwick\\Names", true));
        // This text is the witness: if a refused name were turned into an empty one, the writes
        // below would replace it.
        ASSERT_TRUE(reg.WriteString("", "real default"));
        ASSERT_TRUE(reg.WriteString("Caf\xC3\xA9", "text name"));   // "Café" in UTF-8 is fine
        EXPECT_NO_THROW({
            for (const auto& name : badNames) {
                EXPECT_FALSE(reg.WriteString(name, "bad")) << name;
                EXPECT_EQ(reg.LastError(), "value name is not valid UTF-8");
                EXPECT_FALSE(reg.WriteInteger(name, 1));
                EXPECT_FALSE(reg.WriteBinaryData(name, {1, 2}));
                EXPECT_FALSE(reg.WriteFloat(name, 1.5));
                EXPECT_FALSE(reg.DeleteValue(name));
                EXPECT_FALSE(reg.ValueExists(name));
                std::string text;
                EXPECT_FALSE(reg.ReadString(name, text));
            }
            TRegistry other;
            EXPECT_FALSE(other.OpenKey(badPath, true));
            EXPECT_EQ(other.LastError(), "key path is not valid UTF-8");
            EXPECT_FALSE(other.OpenKeyReadOnly(badPath));
            EXPECT_FALSE(other.CreateKey(badPath));
            EXPECT_FALSE(other.KeyExists(badPath));
            EXPECT_FALSE(other.DeleteKey(badPath));
            EXPECT_FALSE(other.HasCurrentKey());
        });
        // The store still works and still parses.
        EXPECT_TRUE(reg.WriteInteger("after", 7));
        SetLog(nullptr);
        log.EndLogging();
    }
    std::string logged;
    for (const auto& p : FilesIn(logDir.path())) logged += ReadFileText(p);
    // The log shows the bad byte as the four characters \xE9, so the log itself stays readable
    // text.
    EXPECT_NE(logged.find("value name \"Caf\\xE9\" is not valid UTF-8 and was refused"), std::string::npos) << logged;
    EXPECT_NE(logged.find("key path \"Software\\Caf\\xE9\" is not valid UTF-8"), std::string::npos) << logged;

    const auto r = RunProcess({SelfProgram()}, {}, {"CT_REG_CHILD=dump", "CT_KEY=Software\\Tarnwick\\Names"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The unnamed value is listed as an empty name. "after" was written last yet stands before
    // "Café", so the list follows the names without regard to case, not the order of writing.
    EXPECT_EQ(r.out, "[]\n[after]\n[Caf\xC3\xA9]\ndefault=real default\n");
    TRegistry reader(KEY_READ);
    // The bad path must not have been cut at the invalid byte and stored as "Caf".
    EXPECT_FALSE(reader.KeyExists("Software\\Caf"));
}

// The lock file is never opened through a link: a planted link fails the write and its target is
// never created.
TEST_F(RegistryStoreTest, LockFileLinkIsNotFollowed) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Lock", true));
    const fs::path lock = registry_.path() / "HKEY_CURRENT_USER.json.lock";
    const fs::path target = registry_.path() / "planted-target";
    // Creating the key has already made the lock file, and a link cannot be created where a file
    // exists.
    fs::remove(lock);
    fs::create_symlink(target, lock);
    EXPECT_FALSE(reg.WriteInteger("n", 1));
    EXPECT_NE(reg.LastError().find("cannot open lock file"), std::string::npos) << reg.LastError();
    EXPECT_FALSE(fs::exists(target));
    // The link is left as it was, neither replaced nor removed by the failed write.
    EXPECT_TRUE(fs::is_symlink(lock));

    fs::remove(lock);
    // Once the link is gone the same object and its open key work again, so the failure has no
    // lasting effect.
    EXPECT_TRUE(reg.WriteInteger("n", 1));
}

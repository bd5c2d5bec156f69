// Shell routines, resources, file-type registration and the system's name.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/LogCapture.h"
#include "platform/RegistryStore.h"
#include "tests/common/TestSupport.h"
#include "platform/ZyFileTypes.h"
#include "platform/ZyOsInfo.h"
#include "platform/ZyProcessRecorder.h"
#include "platform/ZyResources.h"
#include "shared/core/Zyfile.h"

using namespace testsupport;

namespace {

// Installs a recording shell for the test's lifetime.
class ShellDouble {
public:
    // The member shell is declared further down but already initialised when this body runs, so
    // the hook receives a finished object.
    ShellDouble() { SetShell(shell); }
    // Takes the double out again, so that later tests do not record into it.
    ~ShellDouble() { SetShell(nullptr); }
    // Held here as well as handed to SetShell, so a test can set the double's answers and read its
    // calls while it is installed.
    std::shared_ptr<TRecordingShell> shell = std::make_shared<TRecordingShell>();
};

// Mode 0755 is set after writing, as a newly written file normally carries no execute bit and
// would not count as a program.
void MakeExecutable(const fs::path& file, const std::string& body) {
    WriteFileText(file, body);
    chmod(file.c_str(), 0755);
}

// Asks the system instead of reading the mode. Even for root this needs at least one execute bit
// on a regular file, so mode 0644 gives false.
bool IsExecutable(const fs::path& file) { return access(file.c_str(), X_OK) == 0; }

// A small resource table of the test's own.
const unsigned char kIniBytes[] = "[Section]\nName=Value\n";
// Zero bytes at the start, inside and at the end reveal a copy that stops at a NUL or trims one.
const unsigned char kBinBytes[] = {0x00, 0x01, 0xFF, 0x7F, 0x00, 0x42, 0x00};
// Starts with the ELF signature, which marks a Linux program; the extraction test expects such a
// file to become executable.
const unsigned char kElfBytes[] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
// Each entry gives its first byte and the position after its last. The text entry subtracts 1 to
// leave out the literal's closing NUL, and EMPTY has equal ends, so its size is 0.
const TResourceEntry kTable[] = {
    {"CUSTOMUI_PPT_2007", "TEXT", kIniBytes, kIniBytes + sizeof(kIniBytes) - 1},
    {"Binary_Blob", "BIN", kBinBytes, kBinBytes + sizeof(kBinBytes)},
    {"EXE_ICONMOD", "BIN", kElfBytes, kElfBytes + sizeof(kElfBytes)},
    {"EMPTY", "BIN", kBinBytes, kBinBytes},
};

// Reads a key's default value, which has the empty name. The preset "<missing>" remains when the
// key cannot be opened, so a caller can tell an absent key from one whose default value is empty.
std::string RegDefault(const std::string& key) {
    TRegistry reg(KEY_READ);
    std::string value = "<missing>";
    if (reg.OpenKeyReadOnly(key)) reg.ReadString("", value);
    return value;
}

}  // namespace

// --- Shell execution ---------------------------------------------------------------------------

TEST(ZyfileShell, WhatTheShellDoesWithAFile) {
    ShellDouble d;
    TempDir dir;
    MakeExecutable(dir / "tool", "#!/bin/sh\n");
    WriteFileText(dir / "manual.pdf", "%PDF");

    // An executable file is started with its arguments kept apart: the blank and the quotes inside
    // them must arrive unchanged in the recorded request.
    EXPECT_TRUE(ShellExecuteGetProcess((dir / "tool").string(), {"a b", "\"c\""}, "/work", SW_HIDE));
    EXPECT_TRUE(ShellExecuteGetProcess((dir / "manual.pdf").string(), {"ignored"}, "", SW_SHOWNORMAL));
    EXPECT_TRUE(ShellExecuteGetProcess(dir.str(), {}, "", SW_SHOWNORMAL));
    // Web and mail addresses are passed on as they stand, without being looked for as files.
    EXPECT_TRUE(ShellExecuteGetProcess("https://example.invalid/a?b=1", {}, "", SW_SHOWNORMAL));
    EXPECT_TRUE(ShellExecuteGetProcess("mailto:someone@example.invalid", {}, "", SW_SHOWNORMAL));
    EXPECT_TRUE(ShellExecuteGetProcess("sh", {"-c", "true"}, "", SW_SHOWNORMAL));  // looked up in PATH
    // A missing file and an empty name give false and must not reach the shell.
    EXPECT_FALSE(ShellExecuteGetProcess((dir / "missing.exe").string(), {}, "", SW_SHOWNORMAL));
    EXPECT_FALSE(ShellExecuteGetProcess("", {}, "", SW_SHOWNORMAL));

    const auto calls = d.shell->Calls();
    // Eight requests less the two refused ones leave six calls. The assertion guards the indexing
    // below.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].Kind, TShellCall::TKind::Start);
    EXPECT_EQ(calls[0].Request.Program, (dir / "tool").string());
    EXPECT_EQ(calls[0].Request.Arguments, (TStrings{"a b", "\"c\""}));
    EXPECT_EQ(calls[0].Request.WorkingFolder, "/work");
    EXPECT_EQ(calls[0].Request.ShowMode, SW_HIDE);
    EXPECT_EQ(calls[1].Kind, TShellCall::TKind::Open);
    EXPECT_EQ(calls[1].Target, (dir / "manual.pdf").string());
    EXPECT_EQ(calls[2].Kind, TShellCall::TKind::Open);
    EXPECT_EQ(calls[2].Target, dir.str());
    EXPECT_EQ(calls[3].Target, "https://example.invalid/a?b=1");
    EXPECT_EQ(calls[4].Target, "mailto:someone@example.invalid");
    EXPECT_EQ(calls[5].Kind, TShellCall::TKind::Start);
    EXPECT_EQ(calls[5].Request.Program, "sh");
}

// The content decides, not the suffix: a file beginning with "MZ", the mark of a Windows program,
// is started although it has no execute bit, while a plain text with the same suffix is opened as
// a document.
TEST(ZyfileShell, WindowsProgramIsStartedEvenWithoutTheExecutableBit) {
    ShellDouble d;
    TempDir dir;
    // The explicit length 4 keeps the NUL that would otherwise end the literal; with the padding
    // the file has 64 bytes.
    WriteFileText(dir / "player.exe", std::string("MZ\x90\0", 4) + std::string(60, '\0'));
    WriteFileText(dir / "notes.exe", "plain text, not a program");
    EXPECT_TRUE(ShellExecuteGetProcess((dir / "player.exe").string(), {"-a"}, dir.str(), SW_SHOWNORMAL));
    EXPECT_TRUE(ShellExecuteGetProcess((dir / "notes.exe").string(), {}, "", SW_SHOWNORMAL));
    const auto calls = d.shell->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Kind, TShellCall::TKind::Start);
    EXPECT_EQ(calls[0].Request.Program, (dir / "player.exe").string());
    EXPECT_EQ(calls[0].Request.Arguments, TStrings{"-a"});
    EXPECT_EQ(calls[1].Kind, TShellCall::TKind::Open);
}

TEST(ZyfileShell, RelativeNamesBecomeAbsolute) {
    ShellDouble d;
    TempDir dir;
    MakeExecutable(dir / "tool", "#!/bin/sh\n");
    // The name begins with a dash, which an opening tool could take for an option. As an absolute
    // path it begins with a slash instead.
    WriteFileText(dir / "-n.pdf", "%PDF");
    const fs::path old = fs::current_path();
    // The current folder belongs to the whole process, so it is put back before the assertions,
    // which may leave the test early.
    fs::current_path(dir.path());
    // The working folder passed is "/", yet the name has to be resolved against the caller's
    // current folder, where the tool lies.
    ShellExecuteGetProcess("tool", {}, "/", SW_SHOWNORMAL);
    ShellOpen("-n.pdf");
    fs::current_path(old);
    const auto calls = d.shell->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(fs::path(calls[0].Request.Program), fs::absolute(dir / "tool"));
    EXPECT_EQ(fs::path(calls[1].Target), fs::absolute(dir / "-n.pdf"));
}

TEST(ZyfileShell, OpenRoutines) {
    ShellDouble d;
    TempDir dir;
    MakeExecutable(dir / "player", "#!/bin/sh\n");
    // The blanks around the address must be gone from the recorded target.
    OpenDocument("  https://example.invalid/help/index.html?x  ");
    ShellOpen((dir / "player").string());
    ShellOpenWithParams((dir / "player").string(), {"/checknow"});
    const auto calls = d.shell->Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Kind, TShellCall::TKind::Open);
    EXPECT_EQ(calls[0].Target, "https://example.invalid/help/index.html?x");
    EXPECT_EQ(calls[1].Kind, TShellCall::TKind::Start);
    EXPECT_TRUE(calls[1].Request.Arguments.empty());
    // ShellOpen takes no show mode, so this pins the one it chooses itself: show the window
    // without activating it.
    EXPECT_EQ(calls[1].Request.ShowMode, SW_SHOWNOACTIVATE);
    EXPECT_EQ(calls[2].Request.Arguments, TStrings{"/checknow"});
}

TEST(ZyfileShell, ExecuteAndWaitWithTheDouble) {
    ShellDouble d;
    TempDir dir;
    MakeExecutable(dir / "iconmod", "#!/bin/sh\n");
    // The double claims to be still running for four waits. The event pump has to run once per
    // wait, which keeps a program responsive meanwhile, and then the exit code 2 is returned.
    d.shell->SetRunningWaits(4);
    d.shell->SetExitCode(2);
    int pumped = 0;
    // The pump refers to a local variable, so it has to be cleared before the test ends.
    SetEventPump([&] { ++pumped; });
    EXPECT_EQ(ShellExecuteAndWait((dir / "iconmod").string(), {"stub.exe", "/ADD", "MAINICON"}, "", SW_HIDE), 2);
    EXPECT_EQ(pumped, 4);

    // Nothing started: back at once, no wait.
    d.shell->SetStartSucceeds(false);
    // -1 stands for a program that was not started. The pump count staying at 4 shows that no wait
    // took place.
    EXPECT_EQ(ShellExecuteAndWait((dir / "iconmod").string(), {}, "", SW_HIDE), -1);
    EXPECT_EQ(pumped, 4);
    EXPECT_EQ(ShellExecuteAndWait((dir / "gone").string(), {}, "", SW_HIDE), -1);
    ClearEventPump();
}

TEST(ZyfileShell, ExecuteAndWaitRunsTheRealProgram) {
    TempDir dir;
    const fs::path out = dir / "out";
    // The pause makes an early return visible, as neither the output file nor the exit code would
    // be there yet. printf repeats its format for each argument, so the bars show where one
    // argument ends and the next begins.
    MakeExecutable(dir / "tool with blank", "#!/bin/sh\nsleep 0.2\nprintf '%s|' \"$@\" > \"$1\"\nexit 5\n");
    EXPECT_EQ(ShellExecuteAndWait((dir / "tool with blank").string(), {out.string(), "/ADD", "MAINICON", "x \"y\""},
                                  dir.str(), SW_HIDE),
              5);
    // The quotes and the blank in the last argument survive, so the arguments were not joined and
    // split again on the way.
    EXPECT_EQ(ReadFileText(out), out.string() + "|/ADD|MAINICON|x \"y\"|");
    EXPECT_EQ(ShellExecuteAndWait((dir / "missing").string(), {}, "", SW_HIDE), -1);
}

// --- Resources ---------------------------------------------------------------------------------

TEST(ZyfileShellResources, LookupIgnoresCase) {
    // The table can be found while this object lives, so the registration ends with the test.
    TResourceTableRegistration reg(kTable, std::size(kTable));
    TResourceView view;
    ASSERT_TRUE(FindEmbeddedResource("customui_ppt_2007", "text", view));
    EXPECT_EQ(view.Text(), "[Section]\nName=Value\n");
    ASSERT_TRUE(FindEmbeddedResource("BINARY_BLOB", "Bin", view));
    EXPECT_EQ(view.Size, sizeof(kBinBytes));
    EXPECT_FALSE(FindEmbeddedResource("BINARY_BLOB", "TEXT", view));  // the type counts too
    // One character less and one more than the real name: a lookup has to match the whole name,
    // not a common beginning.
    EXPECT_FALSE(FindEmbeddedResource("BINARY_BLO", "BIN", view));
    EXPECT_FALSE(FindEmbeddedResource("BINARY_BLOB2", "BIN", view));
    // Find answers a missing resource with false, Get with an exception.
    EXPECT_THROW(GetEmbeddedResource("NOPE", "BIN"), EResourceNotFound);
}

TEST(ZyfileShellResources, LaterTablesComeFirstAndGoAway) {
    const unsigned char other[] = "other";
    // The end lies 5 bytes on, which leaves out the NUL of "other". The name is in lower case, so
    // it hides the first table's entry only because lookups ignore case.
    const TResourceEntry table2[] = {{"customui_ppt_2007", "TEXT", other, other + 5}};
    TResourceTableRegistration reg(kTable, std::size(kTable));
    {
        TResourceTableRegistration reg2(table2, 1);
        EXPECT_EQ(GetTextFromResource("CUSTOMUI_PPT_2007", "TEXT"), "other");
    }
    // The inner registration has ended with its block, so the first table's entry is visible
    // again.
    EXPECT_EQ(GetTextFromResource("CUSTOMUI_PPT_2007", "TEXT"), "[Section]\nName=Value\n");
}

TEST(ZyfileShellResources, ExtractToFile) {
    testsupport::TLogCapture log;
    TResourceTableRegistration reg(kTable, std::size(kTable));
    TempDir dir;

    const fs::path blob = dir / "blob.bin";
    // The old 5000 bytes are far more than the 7 of the resource, so a file that was not emptied
    // would show a leftover tail.
    WriteFileText(blob, std::string(5000, 'x'));  // an existing file is emptied first
    ASSERT_TRUE(ExtractResourceToFile("binary_blob", "BIN", blob.string()));
    EXPECT_EQ(ReadFileText(blob), std::string(reinterpret_cast<const char*>(kBinBytes), sizeof(kBinBytes)));
    EXPECT_FALSE(IsExecutable(blob));

    // A program carried as a resource can be run from its file.
    const fs::path tool = dir / "iconmod";
    ASSERT_TRUE(ExtractResourceToFile("exe_iconmod", "bin", tool.string()));
    EXPECT_TRUE(IsExecutable(tool));
    WriteFileText(dir / "old", "x");
    // A creation mode has no effect on a file that already exists, so the execute bit must be set
    // separately for an old file with mode 0644.
    chmod((dir / "old").c_str(), 0644);
    ASSERT_TRUE(ExtractResourceToFile("EXE_ICONMOD", "BIN", (dir / "old").string()));
    EXPECT_TRUE(IsExecutable(dir / "old"));

    // A resource without bytes is a success and leaves an empty file, unlike a missing resource.
    ASSERT_TRUE(ExtractResourceToFile("EMPTY", "BIN", (dir / "empty").string()));
    EXPECT_EQ(fs::file_size(dir / "empty"), 0u);

    EXPECT_TRUE(log.Contains("Extract ressource \"binary_blob\""));
}

TEST(ZyfileShellResources, ExtractFailures) {
    testsupport::TLogCapture log;
    TResourceTableRegistration reg(kTable, std::size(kTable));
    TempDir dir;

    // A missing resource: false, logged, and an existing file is left alone.
    const fs::path keep = dir / "keep.exe";
    WriteFileText(keep, "previous");
    // The resource has to be found before the target is opened for writing, or the old content
    // would be lost.
    EXPECT_FALSE(ExtractResourceToFile("EXE_STUB_MISSING", "BIN", keep.string()));
    EXPECT_EQ(ReadFileText(keep), "previous");
    EXPECT_FALSE(ExtractResourceToFile("EXE_STUB_MISSING", "BIN", (dir / "new.exe").string()));
    EXPECT_FALSE(fs::exists(dir / "new.exe"));
    EXPECT_TRUE(log.Contains("Error creating file \"" + (dir / "new.exe").string() +
                             "\" from resource \"EXE_STUB_MISSING\""));

    // A file that cannot be created.
    const std::string bad = (dir / "no-folder" / "x.bin").string();
    EXPECT_FALSE(ExtractResourceToFile("BINARY_BLOB", "BIN", bad));
    EXPECT_TRUE(log.Contains("Error creating file \"" + bad + "\" from resource \"BINARY_BLOB\""));

    // The silent form lets the failure through.
    EXPECT_THROW(SaveResourceToFile("EXE_STUB_MISSING", "BIN", keep.string()), EResourceNotFound);
    EXPECT_THROW(SaveResourceToFile("BINARY_BLOB", "BIN", bad), std::runtime_error);
    EXPECT_TRUE(SaveResourceToFile("binary_blob", "bin", keep.string()));
}

TEST(ZyfileShellResources, TextFromResource) {
    testsupport::TLogCapture log;
    TResourceTableRegistration reg(kTable, std::size(kTable));
    EXPECT_EQ(GetTextFromResource("Customui_Ppt_2007", "TEXT"), "[Section]\nName=Value\n");
    // The full size of 7 comes back although the first byte is NUL.
    EXPECT_EQ(GetTextFromResource("BINARY_BLOB", "BIN").size(), sizeof(kBinBytes));  // NUL bytes kept
    // A missing resource gives an empty text and a log entry instead of an exception, so the
    // result alone does not tell it from an empty resource.
    EXPECT_EQ(GetTextFromResource("CUSTOMUI_XLS_2010", "TEXT"), "");
    EXPECT_TRUE(log.Contains("Exception in GetTextFromResource() :"));
}

// --- File-type registration --------------------------------------------------------------------

class RegisterFileExtensionTest : public ::testing::Test {
protected:
    // The desktop part starts switched off, and a test that needs it turns it on itself. The
    // switch is shared by the whole process, so TearDown sets it back to on even if a test has
    // failed.
    void SetUp() override {
        SetDesktopFileTypeRegistration(false);
    }
    void TearDown() override { SetDesktopFileTypeRegistration(true); }

    void RegisterProjectType(const std::string& program) {
        // Two of the translations contain a line break, one in the language code and one in the
        // name. They must be left out of the written files, where just the German name appears.
        RegisterFileExtension("qrn", "Corvantis.project", program, "Corvantis Project", 1, " -f \"%1\"",
                              {{"de", "Corvantis-Projekt"}, {"bad\ncode", "x"}, {"fr", "two\nlines"}});
    }

    ScopedRegistry registry;
    // Declared before xdg, which takes its path from here. Members go in reverse order, so the
    // variable is restored before this folder object ends.
    TempDir data{"xdgdata"};
    ScopedEnv xdg{"XDG_DATA_HOME", data.str()};
    // Unset for the test, so a switch in the developer's own environment cannot turn off the
    // desktop part.
    ScopedEnv noEnvSwitch{"CORVANTIS_NO_DESKTOP_REGISTRATION", std::nullopt};
};

TEST_F(RegisterFileExtensionTest, WritesTheFiveRegistryValues) {
    testsupport::TLogCapture log;
    // The path contains a blank, so the open command has to quote it. The icon value below joins
    // the path and the icon index 1 with a comma and has no quotes.
    const std::string program = "/opt/corvantis generator/yarvgenerator";
    RegisterProjectType(program);
    EXPECT_EQ(RegDefault("Software\\Classes\\.qrn"), "Corvantis.project");
    // Empty, not "<missing>": the ShellNew key exists and its default value is empty.
    EXPECT_EQ(RegDefault("Software\\Classes\\.qrn\\Corvantis.project\\ShellNew"), "");
    EXPECT_EQ(RegDefault("Software\\Classes\\Corvantis.project"), "Corvantis Project");
    EXPECT_EQ(RegDefault("Software\\Classes\\Corvantis.project\\DefaultIcon"), program + ",1");
    EXPECT_EQ(RegDefault("Software\\Classes\\Corvantis.project\\shell\\open\\command"),
              "\"" + program + "\" -f \"%1\"");
    EXPECT_TRUE(log.Contains("register qrn extension..."));
    EXPECT_FALSE(log.Contains("failed to register file extension"));

    // Desktop part off: nothing under the data folder.
    EXPECT_TRUE(fs::is_empty(data.path()));

    // A second run gives the same store.
    const std::string before = ReadFileText(RegistryHiveFile(HKEY_CURRENT_USER));
    RegisterProjectType(program);
    EXPECT_EQ(ReadFileText(RegistryHiveFile(HKEY_CURRENT_USER)), before);
}

TEST_F(RegisterFileExtensionTest, InstallsMimeTypeAndDesktopEntry) {
    // Records the two cache tools instead of running them, so the test does not depend on their
    // being installed.
    ShellDouble d;
    SetDesktopFileTypeRegistration(true);
    const std::string program = "/opt/corvantis generator/yarvgenerator";
    RegisterProjectType(program);

    const fs::path mimeFile = data / "mime/packages/corvantis-project.xml";
    const fs::path entryFile = data / "applications/corvantis-project.desktop";
    EXPECT_EQ(ReadFileText(mimeFile),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
              "  <mime-type type=\"application/x-corvantis-project\">\n"
              "    <comment>Corvantis Project</comment>\n"
              "    <comment xml:lang=\"de\">Corvantis-Projekt</comment>\n"
              "    <glob pattern=\"*.qrn\" />\n"
              "  </mime-type>\n"
              "</mime-info>\n");
    // The program path is quoted for its blank, and the quoted "%1" of the Windows command becomes
    // a bare %f, the desktop entry's field code for one file.
    EXPECT_EQ(ReadFileText(entryFile),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Corvantis Project\n"
              "Name[de]=Corvantis-Projekt\n"
              "Exec=\"/opt/corvantis generator/yarvgenerator\" -f %f\n"
              "MimeType=application/x-corvantis-project;\n"
              "NoDisplay=true\n"
              "Terminal=false\n");

    // The caches are refreshed once; an unchanged registration writes and starts nothing.
    auto calls = d.shell->Calls();
    // Both files are new, so both caches are refreshed, the MIME one first.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Request.Program, "update-mime-database");
    EXPECT_EQ(calls[0].Request.Arguments, TStrings{(data / "mime").string()});
    EXPECT_EQ(calls[1].Request.Program, "update-desktop-database");
    EXPECT_EQ(calls[1].Request.Arguments, TStrings{(data / "applications").string()});
    // The file time is kept because equal content alone would not show whether the entry was
    // written again.
    const auto stamp = fs::last_write_time(entryFile);
    d.shell->ClearCalls();
    RegisterProjectType(program);
    EXPECT_TRUE(d.shell->Calls().empty());
    EXPECT_EQ(fs::last_write_time(entryFile), stamp);

    // A moved program updates the entry only.
    RegisterProjectType("/usr/bin/yarvgenerator");
    calls = d.shell->Calls();
    // The program path does not occur in the MIME file, so that file stays the same and its cache
    // is left alone. Without a blank the new path also needs no quotes.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Request.Program, "update-desktop-database");
    EXPECT_NE(ReadFileText(entryFile).find("Exec=/usr/bin/yarvgenerator -f %f\n"), std::string::npos);
}

// The desktop's own MIME tool takes the type in with its German name, as file dialogs show it.
TEST_F(RegisterFileExtensionTest, DesktopMimeToolReadsTheGermanComment) {
    if (!fs::exists("/usr/bin/update-mime-database")) GTEST_SKIP() << "shared-mime-info is not installed";
    // Keeps the registration from starting the tool itself. The test runs it directly below, so
    // that it can wait for the end and check the exit code.
    ShellDouble d;
    SetDesktopFileTypeRegistration(true);
    RegisterProjectType("/opt/x/yarvgenerator");
    const auto run = testsupport::RunProcess({"/usr/bin/update-mime-database", (data / "mime").string()});
    // Stops here on failure, since the files read below are written by the tool.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string made = ReadFileText(data / "mime/application/x-corvantis-project.xml");
    EXPECT_NE(made.find("<comment>Corvantis Project</comment>"), std::string::npos) << made;
    EXPECT_NE(made.find("<comment xml:lang=\"de\">Corvantis-Projekt</comment>"), std::string::npos) << made;
    const std::string globs = ReadFileText(data / "mime/globs2");
    // A line in globs2 begins with a weight, which the search leaves out, so a different weight
    // does not break the test.
    EXPECT_NE(globs.find("application/x-corvantis-project:*.qrn"), std::string::npos) << globs;
}

TEST_F(RegisterFileExtensionTest, EnvironmentSwitchTurnsTheDesktopPartOff) {
    // Turned on by the program first, to show that the environment variable wins over this
    // setting. The registry part is still written.
    SetDesktopFileTypeRegistration(true);
    ScopedEnv off("CORVANTIS_NO_DESKTOP_REGISTRATION", "1");
    EXPECT_FALSE(DesktopFileTypeRegistrationEnabled());
    RegisterProjectType("/opt/x/yarvgenerator");
    EXPECT_TRUE(fs::is_empty(data.path()));
    EXPECT_EQ(RegDefault("Software\\Classes\\.qrn"), "Corvantis.project");
}

TEST_F(RegisterFileExtensionTest, FailuresAreLoggedOnce) {
    testsupport::TLogCapture log;
    SetDesktopFileTypeRegistration(true);
    // A data folder that cannot be made: the registry part is done, the desktop part fails.
    WriteFileText(data / "applications", "a file in the way");
    ShellDouble d;
    RegisterProjectType("/opt/x/yarvgenerator");
    // The registry values are still there after the desktop part has failed, so that failure must
    // not undo them.
    EXPECT_EQ(RegDefault("Software\\Classes\\.qrn"), "Corvantis.project");
    EXPECT_TRUE(log.Contains("failed to register file extension "));

    // A line break cannot go into a desktop entry.
    RegisterFileExtension("qrn", "Corvantis.project", "/opt/x\nExec=evil", "Corvantis Project", 1, " -f \"%1\"");
    EXPECT_EQ(ReadFileText(data / "mime/packages/corvantis-project.xml").find("evil"), std::string::npos);
}

TEST(ZyFileTypes, CommandSuffixAndExecQuoting) {
    EXPECT_EQ(CommandSuffixArguments(" -f \"%1\""), (TStrings{"-f", "%f"}));
    // Double blanks add no argument, quotes keep "a b" together, and a quoted empty text remains
    // as an empty argument.
    EXPECT_EQ(CommandSuffixArguments(" /open  \"a b\" %1 \"\""), (TStrings{"/open", "a b", "%f", ""}));
    EXPECT_EQ(CommandSuffixArguments(""), TStrings{});

    // Two layers of escaping apply to special characters: in e\f the backslash is first escaped
    // for the quoted argument, giving two, and then both are doubled for the entry file, giving
    // four. The field code %f passes unchanged, while the percent sign in 100% is doubled.
    const struct {
        const char* argument;
        const char* exec;
    } cases[] = {
        {"%f", "%f"},
        {"-f", "-f"},
        {"/usr/bin/yarvgenerator", "/usr/bin/yarvgenerator"},
        {"/opt/a b/gen", "\"/opt/a b/gen\""},
        {"100%", "100%%"},
        {"a\"b", "\"a\\\\\"b\""},      // quote escaped, then the backslash of the value doubled
        {"c$d", "\"c\\\\$d\""},
        {"e\\f", "\"e\\\\\\\\f\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopExecArgument(c.argument), c.exec) << c.argument;

    // The id is in lower case with the dot turned into a hyphen, and the MIME type and the file
    // names are built on it.
    EXPECT_EQ(DesktopFileTypeId("Corvantis.project"), "corvantis-project");
    EXPECT_EQ(DesktopMimeType("Corvantis.project"), "application/x-corvantis-project");
    // Dots alone leave nothing usable for an id, so there is no MIME type either.
    EXPECT_EQ(DesktopMimeType("..."), "");
}

// --- System ------------------------------------------------------------------------------------

TEST(ZyfileShellSystem, OperatingSystemName) {
    testsupport::TLogCapture log;
    // The name depends on the machine running the test, so it is just required not to be empty;
    // fixed texts check the parsing below.
    EXPECT_FALSE(GetOSVersionName().empty());
    EXPECT_TRUE(log.Contains("OS version is "));

    // PRETTY_NAME wins even though NAME comes first in the text.
    EXPECT_EQ(OsReleasePrettyName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    // Without PRETTY_NAME the plain NAME is used, and the carriage return at the line's end must
    // not become part of it.
    EXPECT_EQ(OsReleasePrettyName("NAME=Fedora\r\nID=fedora\r\n"), "Fedora");
    EXPECT_EQ(OsReleasePrettyName("PRETTY_NAME='Single quoted'\n"), "Single quoted");
    EXPECT_EQ(OsReleasePrettyName(""), "");
}

TEST(ZyfileShellSystem, RemoteSession) {
    // The four variables are unset first, so the result does not depend on whether the tests
    // themselves run in a remote session.
    ScopedEnv a("SSH_CONNECTION", std::nullopt);
    ScopedEnv b("SSH_CLIENT", std::nullopt);
    ScopedEnv c("SSH_TTY", std::nullopt);
    ScopedEnv e("XRDP_SESSION", std::nullopt);
    EXPECT_FALSE(IsRemoteSession());
    // One variable is enough to count as remote. This object goes before the one above for the
    // same variable, so the original value is restored last.
    ScopedEnv f("SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22");
    EXPECT_TRUE(IsRemoteSession());
}

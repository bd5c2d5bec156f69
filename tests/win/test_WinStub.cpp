// The Windows stub on publications made by the builder: the builder's choice of stub by the
// player's kind, and the publication run under wine, where it unpacks beside itself and starts a
// Windows stand-in player that records its working folder. The rules it shares with the Linux
// stub are the typed suite of StubRulesSuite.h; the project icon case is Windows' own.
//
// Every wine run has a time limit; when it is reached the run's processes and the prefix's wine
// server are killed and the test fails, so nothing can hang the suite (a message box waiting for
// a click, for one). The prefix is made by the CTest fixture "win_wineprefix"; without it the
// wine cases skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/iconmod/IconFile.h"
#include "platform/iconmod/IconGroup.h"
#include "platform/iconmod/PeImage.h"
#include "engine/SelfExtractingExe.h"
#include "stub/StubPlatform.h"
#include "tests/common/StubRulesSuite.h"
#include "tests/common/TestSupport.h"
#include "tests/win/WinTestSupport.h"
#include "stub/ZipArchiveReader.h"
#include "platform/ZyResources.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ReadFileText;
using testsupport::RunProcess;
using testsupport::TempDir;
using testsupport::WriteFileText;
using namespace wintest;

std::map<std::string, std::string> FolderContent(const fs::path& folder) {
    std::map<std::string, std::string> content;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) content[fs::relative(e.path(), folder).string()] = ReadFileText(e.path());
    return content;
}

std::string Resource(const char* name) {
    TResourceView view;
    return FindEmbeddedResource(name, "BIN", view) ? std::string(view.Text()) : std::string();
}

// The publication folder as the publish thread leaves it, with `player` as the player.
fs::path MakePublicationFolder(const fs::path& folder, const std::string& name, const std::string& player) {
    fs::create_directories(folder / "docs" / "deep");
    WriteFileText(folder / (name + ".exe"), player);
    WriteFileText(folder / (name + ".qrf"), RandomBytes(300000, 1));
    WriteFileText(folder / "autorun.inf", "[autorun]\r\nopen=" + name + ".exe\r\n");
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "Seite " + std::to_string(i) + " des Katalogs\r\n";
    WriteFileText(folder / "docs" / "guide.txt", text);
    WriteFileText(folder / "docs" / "deep" / "clip.bin", RandomBytes(70000, 2));
    return folder;
}

// ---------------------------------------------------------------------------------------------
// The builder's choice of stub (no wine needed)

class StubChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Resource("EXE_STUB_WIN").empty()) GTEST_SKIP() << "the Windows stub is not built (CORVANTIS_WINDOWS_STUB off)";
    }
    TempDir dir_{"choice"};
};

TEST_F(StubChoiceTest, TheStubFollowsThePlayersKind) {
    const std::string windowsPlayer = "MZ" + RandomBytes(5000, 3);
    const std::string linuxPlayer = "\x7F" "ELF" + RandomBytes(5000, 4);
    struct Case {
        std::string player;
        const char* stub;
    };
    for (const Case& c : {Case{windowsPlayer, "EXE_STUB_WIN"}, Case{linuxPlayer, "EXE_STUB"}, Case{"#!/bin/sh\n", "EXE_STUB"}}) {
        const fs::path folder = MakePublicationFolder(dir_ / "Publish EXE", "Show", c.player);
        ASSERT_TRUE(MakeSelfExtractingExe("Show", folder.string(), "")) << c.stub;
        const std::string program = ReadFileText(folder / "Show.exe");
        const std::string stub = Resource(c.stub);
        EXPECT_EQ(program.substr(0, stub.size()), stub) << c.stub;
        fs::remove_all(folder);
    }
    EXPECT_TRUE(IsWindowsProgramImage("MZ\x90"));
    EXPECT_FALSE(IsWindowsProgramImage("\x7F" "ELF"));
    EXPECT_TRUE(IsStubProgramImageFor("MZ", true));
    EXPECT_FALSE(IsStubProgramImageFor("\x7F" "ELF", true));
    EXPECT_TRUE(IsStubProgramImageFor("\x7F" "ELF", false));
    EXPECT_FALSE(IsStubProgramImageFor("MZ", false));
}

TEST_F(StubChoiceTest, AStubOfTheWrongKindFailsTheBuildAndLeavesTheFolder) {
    // The last registered table is searched first: a Linux program where the Windows stub
    // belongs, and a Windows program where the Linux stub belongs.
    static const unsigned char elf[] = "\x7F" "ELF not the Windows stub";
    static const unsigned char mz[] = "MZ not the Linux stub";
    const TResourceEntry table[] = {{"EXE_STUB_WIN", "BIN", elf, elf + sizeof elf - 1},
                                    {"EXE_STUB", "BIN", mz, mz + sizeof mz - 1}};
    TResourceTableRegistration registration(table, 2);
    for (const std::string& player : {"MZ" + RandomBytes(100, 5), "\x7F" "ELF" + RandomBytes(100, 6)}) {
        const fs::path folder = MakePublicationFolder(dir_ / "Publish EXE", "Show", player);
        const auto before = FolderContent(folder);
        EXPECT_FALSE(MakeSelfExtractingExe("Show", folder.string(), ""));
        EXPECT_EQ(FolderContent(folder), before);
        fs::remove_all(folder);
    }
}

// ---------------------------------------------------------------------------------------------
// Under wine

// Runs the Windows stub under wine (StubRulesSuite.h's driver): publications made by the builder
// with the Windows stand-in player, which records its working folder and its own path.
class WineStubDriver {
public:
    std::string SkipReason() {
        const char* wine = std::getenv("CORVANTIS_WINE");
        const char* prefix = std::getenv("CORVANTIS_WINEPREFIX");
        if (!wine || !*wine || !prefix || !*prefix)
            return "wine is not set up for the tests (needs wine64 and the fixture win_wineprefix)";
        if (Resource("EXE_STUB_WIN").empty() || !WindowsStandInPlayer())
            return "the Windows stub is not built (CORVANTIS_WINDOWS_STUB off)";
        wine_ = wine;
        prefix_ = prefix;
        return {};
    }
    std::string Player() const { return ReadFileText(*WindowsStandInPlayer()); }
    std::string Stub() const { return Resource("EXE_STUB_WIN"); }

    // Made by the builder from a copy of the folder, then moved to `file`.
    fs::path Publish(const fs::path& content, const std::string& name, const fs::path& file) {
        const fs::path folder = dir_ / "Publish EXE";
        fs::remove_all(folder);
        fs::copy(content, folder, fs::copy_options::recursive);
        EXPECT_TRUE(MakeSelfExtractingExe(name, folder.string(), ""));
        fs::rename(folder / (name + ".exe"), file);
        return file;
    }

    // The path under which Windows programs in the prefix see a file (drive Z: is the root).
    static std::string WindowsPath(const fs::path& path) {
        std::string s = "Z:" + path.string();
        for (auto& c : s)
            if (c == '/') c = '\\';
        return s;
    }
    static fs::path UnixPath(std::string windowsPath) {
        if (windowsPath.rfind("Z:", 0) == 0) windowsPath.erase(0, 2);
        for (auto& c : windowsPath)
            if (c == '\\') c = '/';
        return windowsPath;
    }

    // Runs a Windows program under wine, from its folder, with a time limit.
    stubrules::TStubRun Run(const fs::path& program, std::chrono::seconds limit = 120s) {
        stubrules::TStubRun run;
        const fs::path outFile = dir_ / "wine.out";
        const fs::path errFile = dir_ / "wine.err";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name.rfind("WINE", 0) != 0 &&
                name != "CORVANTIS_STANDIN_RECORD")
                env.push_back(entry);
        }
        env.push_back("WINEPREFIX=" + prefix_);
        env.push_back("WINEDEBUG=-all");
        env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d");
        env.push_back("CORVANTIS_STANDIN_RECORD=" + WindowsPath(record_));
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string wine = wine_;
        std::string file = program.string();
        char* argv[] = {wine.data(), file.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, wine.c_str(), &actions, &attributes, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << wine_;
            return run;
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (std::chrono::steady_clock::now() > end) {
                run.timedOut = true;
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
                KillWineServer();
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (!run.timedOut) run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.err = ReadFileText(outFile) + ReadFileText(errFile);
        return run;
    }

    void KillWineServer() {
        const fs::path server = fs::path(wine_).parent_path() / "wineserver";
        if (!fs::exists(server)) return;
        setenv("WINEPREFIX", prefix_.c_str(), 1);
        RunProcess({server.string(), "-k"});
        unsetenv("WINEPREFIX");
    }

    // The player does not keep the stub waiting, so its record is awaited (bounded).
    std::optional<std::map<std::string, std::string>> AwaitRecord(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (fs::exists(record_)) {
                std::map<std::string, std::string> values;
                std::istringstream lines(ReadFileText(record_));
                for (std::string line; std::getline(lines, line);) {
                    const auto eq = line.find('=');
                    values[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
                }
                return values;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }
    // Started with no arguments, as the stub starts the player.
    std::optional<stubrules::TStubStart> AwaitStart(std::chrono::milliseconds limit) {
        const auto record = AwaitRecord(limit);
        if (!record) return std::nullopt;
        EXPECT_EQ(record->at("argc"), "1");
        return stubrules::TStubStart{UnixPath(record->at("cwd")), UnixPath(record->at("arg0"))};
    }
    void ForgetStart() { fs::remove(record_); }

private:
    TempDir dir_{"wine"};
    fs::path record_ = dir_ / "player.record";
    std::string wine_;
    std::string prefix_;
};

}  // namespace

namespace stubrules {
INSTANTIATE_TYPED_TEST_SUITE_P(Windows, StubRules, WineStubDriver);
}

namespace {

class WineTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = driver_.SkipReason();
        if (!why.empty()) GTEST_SKIP() << why;
        player_ = driver_.Player();
        fs::create_directories(medium_);
    }

    // Checks the publication that wine ran: unpacked beside itself, without the autorun file,
    // and the player started from the target folder.
    void ExpectUnpackedAndStarted(const fs::path& publication, const std::string& name,
                                  const std::map<std::string, std::string>& content) {
        const auto start = driver_.AwaitStart(60s);
        ASSERT_TRUE(start.has_value()) << "the player was not started";
        const fs::path target = publication.parent_path() / name;
        EXPECT_EQ(start->folder, target);
        EXPECT_EQ(start->program, target / (name + ".exe"));
        auto expected = content;
        expected.erase("autorun.inf");
        auto unpacked = FolderContent(target);
        EXPECT_EQ(unpacked.erase(stubrules::kRecordName), 1u) << "no record of the unpacked files";
        EXPECT_TRUE(unpacked == expected);
    }

    WineStubDriver driver_;
    TempDir dir_{"wine"};
    fs::path medium_ = dir_ / "medium";
    std::string player_;
};

TEST_F(WineTest, TheProjectIconGoesIntoTheStubBeforeTheArchiveAndTheProgramStillRuns) {
    const std::vector<TIconImage> images = {BitmapImage(48, 11), BitmapImage(32, 12), BitmapImage(16, 13),
                                            PngImage(14, 40000)};
    const fs::path icon = dir_ / "ic1234.tmp.ico";
    WriteFileText(icon, BuildIconFile(images));
    const fs::path folder = MakePublicationFolder(medium_ / "Publish EXE", "Show", player_);
    const auto content = FolderContent(folder);
    ASSERT_TRUE(MakeSelfExtractingExe("Show", folder.string(), icon.string()));
    EXPECT_FALSE(fs::exists(icon)) << "the caller's temporary icon file is removed";
    const fs::path publication = folder / "Show.exe";
    const std::string bytes = ReadFileText(publication);

    // Our reader: the main icon holds the given images.
    TPeImage image;
    std::string error;
    ASSERT_TRUE(image.Parse(bytes, error)) << error;
    std::vector<TIconImage> back;
    TResourceId mainIcon;
    ASSERT_TRUE(TResourceId::FromText("MAINICON", mainIcon));
    ASSERT_TRUE(ReadIconGroup(image.Resources(), mainIcon, back, error)) << error;
    EXPECT_EQ(back, images);
    // icoutils reads the same.
    if (RunProcess({"sh", "-c", "command -v wrestool"}).exitCode == 0) {
        const fs::path out = dir_ / "read.ico";
        const auto r = RunProcess({"wrestool", "-x", "--type=14", "--name=MAINICON", "-o", out.string(), publication.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<TIconImage> read;
        ASSERT_TRUE(ParseIconFile(ReadFileText(out), read, error)) << error;
        EXPECT_EQ(read, images);
    }
    // The archive behind the changed stub is whole: offsets count from the start of the file.
    TStubFileSource source;
    ASSERT_TRUE(source.Open(publication.c_str()));
    TZipArchiveReader reader(source.Source());
    ASSERT_EQ(reader.Open(), TZipResult::Ok);
    std::map<std::string, std::string> archived;
    TZipEntry entry;
    while (reader.Next(entry) == TZipResult::Ok) {
        if (entry.IsDirectory()) continue;
        std::string data;
        auto write = [](void* context, const uint8_t* chunk, size_t size) {
            static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(chunk), size);
            return true;
        };
        ASSERT_EQ(reader.Extract(entry, write, &data), TZipResult::Ok);
        std::string name(entry.name, entry.nameLength);
        std::replace(name.begin(), name.end(), '\\', '/');
        archived[name] = data;
    }
    EXPECT_EQ(archived, content);

    const stubrules::TStubRun run = driver_.Run(publication);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectUnpackedAndStarted(publication, "Show", content);
}

}  // namespace

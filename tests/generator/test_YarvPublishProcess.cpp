// The built generator run unattended ("-re") under the offscreen platform, with its registry,
// home and temporary folders redirected: a project made here with the engine's own routines is
// prepared and published as one program, for a CD or for a USB drive; and the failures end with
// their exit codes at once.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "tests/common/TestSupport.h"
#include "engine/ThreadOpenProject.h"
#include "engine/ThreadSaveProject.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"
#include "tests/engine/support/StoredProject.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Incompressible bytes of the size.
std::string roadBytes(std::size_t size) {
    std::mt19937 random(5);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The lines of a listing in byte order (the archive's own order does not matter).
std::string SortedLines(const std::string& text) {
    std::set<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.insert(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    std::string sorted;
    for (const std::string& line : lines) sorted += line + "\n";
    return sorted;
}

bool WaitForFile(const fs::path& file, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(file) && ReadFileText(file).find("end\n") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class UnattendedRun : public ::testing::Test {
protected:
    void SetUp() override {
        roadtest::UseStandInPlayer();
        fs::create_directories(base);
        WriteFileText(base / "start.exe", "MZ stand-in program");
        WriteFileText(base / "docs" / "readme.txt", "Read me.\n");
    }

    // A project "Show" over the base folder, stored with the engine.
    std::string MakeProject() { return roadtest::MakeStoredProject(projects, base); }

    ProcessResult Generator(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {BuiltProgram("yarvgenerator").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        // No display: the generator itself switches to the offscreen platform.
        return RunProcess(argv, dir.path(), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    }

    fs::path Publish(const std::string& kind) const { return projects / "Show" / ("Publish " + kind); }

    ScopedRegistry registry;
    TempDir dir{"unattended"};
    fs::path base = dir / "Base Files";
    fs::path projects = dir / "projects";
};

}  // namespace

TEST_F(UnattendedRun, ExeLeavesOneProgramThatUnpacksAndStartsThePlayer) {
    const std::string project = MakeProject();
    const auto run = Generator({"-re", "-f", project, "-pf", "EXE"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(fs::is_directory(Publish("EXE")));
    EXPECT_EQ(Names(Publish("EXE")), (std::set<std::string>{"Show.exe"}));
    EXPECT_FALSE(fs::exists(Publish("CD")));

    const fs::path record = dir / "player.record";
    const auto start = RunProcess({(Publish("EXE") / "Show.exe").string()}, dir.path(),
                                  {"CORVANTIS_STANDIN_RECORD=" + record.string()});
    EXPECT_EQ(start.exitCode, 0) << start.err;
    ASSERT_TRUE(WaitForFile(record));
    EXPECT_NE(ReadFileText(record).find("cwd=" + (Publish("EXE") / "Show").string() + "\n"), std::string::npos)
        << ReadFileText(record);
    EXPECT_TRUE(fs::exists(Publish("EXE") / "Show" / "Show.qrf"));
}

TEST_F(UnattendedRun, CdAndUsbCopyAutorunPlayerAndDataFile) {
    const std::string project = MakeProject();
    for (const std::string kind : {"cd", "usb"}) {
        SCOPED_TRACE(kind);
        const auto run = Generator({"-re", "-f", project, "-pf", kind});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const fs::path folder = Publish(kind == "cd" ? "CD" : "USB");
        ASSERT_TRUE(fs::is_directory(folder));
        const auto names = Names(folder);
        for (const std::string expected : {"autorun.inf", "Show.exe", "Show.qrf"}) {
            EXPECT_TRUE(names.count(expected)) << expected;
        }
        EXPECT_EQ(ReadFileText(folder / "Show.exe"), ReadFileText(BuiltProgram("corvantis_standin_player")));
    }
    // Each run prepares afresh, which removes the publications made before it.
    EXPECT_FALSE(fs::exists(Publish("CD")));
}

TEST_F(UnattendedRun, WithoutPublishKindOnlyPrepares) {
    const std::string project = MakeProject();
    const auto run = Generator({"-re", "-f", project});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(projects / "Show" / "Work" / "Show.exe"));
    for (const std::string kind : {"CD", "EXE", "USB"}) EXPECT_FALSE(fs::exists(Publish(kind))) << kind;
    // Nothing was changed in the window: no question about saving on the way out.
    EXPECT_EQ(run.err.find("question"), std::string::npos) << run.err;
}

TEST_F(UnattendedRun, MissingProjectEndsWithTwoAtOnce) {
    const auto begin = std::chrono::steady_clock::now();
    const auto run = Generator({"-re", "-f", (dir / "missing.qrn").string(), "-pf", "exe"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("The file cannot be opened"), std::string::npos) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
}

TEST_F(UnattendedRun, FailedPrepareEndsWithThreeAndPublishesNothing) {
    const std::string project = MakeProject();
    // The deploy step cannot copy the player: the prepare fails with its message.
    TDrellIni ini(TDrellIniKind::Generator);
    ini.PlayerFile->SetString((dir / "no player here.exe").string());
    const auto run = Generator({"-re", "-f", project, "-pf", "exe"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    // The documented text, then the cause the engine logged.
    const std::string player = (dir / "no player here.exe").string();
    EXPECT_NE(run.err.find("Unattended: error: Please close the Corvantis Player. - prepare: \"" + player +
                           "\": the player program cannot be copied into the work folder - no such file: \"" +
                           player + "\""),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(Publish("EXE")));
}

TEST(GeneratorCommandLine, HelpPrintsUsage) {
    const auto run = RunProcess({BuiltProgram("yarvgenerator").string(), "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("-re -f PROJECT.qrn [-pf exe|cd|usb]"), std::string::npos) << run.out;
}

namespace {

// Every file below the folder with its size and age: what a refused run must leave alone.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Snapshot(const fs::path& folder) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
        else files[entry.path().string()] = {0, {}};
    }
    return files;
}

// The bytes of one stored file of a data file or project file.
std::string StoredBytes(const fs::path& dataFile, const std::string& id) {
    TProjectStore database;
    TQrnConfig config;
    std::string bytes;
    if (database.OpenProject(dataFile.string(), config, TDbOpenMode::ReadOnlyShared,
                            {.AllowDeployed = true})) {
        database.Files().Read(id, [&bytes](const char* data, std::size_t size) { bytes.append(data, size); });
    }
    database.Close();
    return bytes;
}

}  // namespace

TEST_F(UnattendedRun, CommandLinesThatAreRefusedTouchNothing) {
    const std::string project = MakeProject();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"-re", "-f", project, "--bogus"}, 1, "yarvgenerator: unknown switch \"--bogus\""},
        {{"-re", "-f", project, "-pf"}, 1, "yarvgenerator: the switch -pf needs a value"},
        {{"-re", "-f"}, 1, "yarvgenerator: the switch -f needs a value"},
        {{"-re", "-f", "-pf", "exe"}, 1, "yarvgenerator: the switch -f needs a value"},
        {{"-re", "-f", project, "-pf", "zip"}, 1, "yarvgenerator: unknown publish kind \"zip\" (exe, cd or usb)"},
        {{"-re", "-f", project, "-pf", "floppy"}, 1, "yarvgenerator: unknown publish kind \"floppy\""},
        {{"-re"}, 1, "yarvgenerator: -re needs a project file: -f PROJECT.qrn"},
        {{"-re", project}, 1, "yarvgenerator: unexpected argument"},
        {{"-re", "-h", "--bogus"}, 1, "yarvgenerator: unknown switch \"--bogus\""},
    };
    const auto before = Snapshot(dir.path());
    const auto registryBefore = Snapshot(registry.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto run = Generator(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        // The usage follows the reason, on standard error only.
        EXPECT_NE(run.err.find("Usage: yarvgenerator"), std::string::npos);
        EXPECT_NE(run.err.find("-re -f PROJECT.qrn [-pf exe|cd|usb]"), std::string::npos);
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // Without -re the window would open: without a display it ends at once, touching nothing.
    const auto windowRun = Generator({"-f", project, "-pf", "cd", "--bogus"});
    EXPECT_EQ(windowRun.exitCode, 1) << windowRun.err;
    EXPECT_EQ(windowRun.err.rfind("yarvgenerator: no display can be opened", 0), 0u) << windowRun.err;
    EXPECT_EQ(Snapshot(dir.path()), before);
    EXPECT_EQ(Snapshot(registry.path()), registryBefore);

    for (const std::string help : {"-h", "--help"}) {
        const auto run = Generator({help});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind("Usage: yarvgenerator", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("nothing is touched"), std::string::npos) << run.out;
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
}

TEST_F(UnattendedRun, FailuresNameTheFileAndWhy) {
    const std::string project = MakeProject();
    WriteFileText(dir / "empty.qrn", "");
    WriteFileText(dir / "letter.qrn", "Dear project,\nthis is no database.\n");
    // A published data file: made by a prepare of the project.
    ASSERT_EQ(Generator({"-re", "-f", project}).exitCode, 0);
    fs::copy_file(projects / "Show" / "Work" / "Show.qrf", dir / "published.qrn");
    struct Case {
        std::string file;
        std::string why;
    } cases[] = {
        {(dir / "missing.qrn").string(), "the file does not exist"},
        {(dir / "empty.qrn").string(), "the file is empty, not a project"},
        {(dir / "letter.qrn").string(), "not a project file"},
        {(dir / "published.qrn").string(), "a published data file, not a project"},
        {(dir / "projects").string(), "a folder, not a project file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto run = Generator({"-re", "-f", c.file, "-pf", "exe"});
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("Unattended: error: The file cannot be opened - open: \"" + c.file + "\": " + c.why),
                  std::string::npos)
            << run.err;
    }

    // A base-folder file that cannot be stored: named with its reason, nothing published.
    WriteFileText(base / "deck.pptx", "not a package");
    const auto run = Generator({"-re", "-f", project, "-pf", "cd"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("prepare: \"" + (base / "deck.pptx").string() + "\": not an Office package (damaged)"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(Publish("CD")));
    EXPECT_FALSE(fs::exists(projects / "Show" / "Work"));
    // An untouched project asks nothing on the way.
    EXPECT_EQ(run.err.find("question"), std::string::npos) << run.err;
}

TEST_F(UnattendedRun, RelativePathsPublishExactlyThePublicationTwice) {
    // Tens of MB, so the data goes through the database and the program in pieces.
    const std::string film = roadBytes(24u << 20);
    WriteFileText(base / "film.bin", film);
    const std::string project = MakeProject();
    ASSERT_TRUE(fs::path(project).is_absolute());
    ASSERT_TRUE(StoredBytes(project, "film.bin") == film) << "stored by the engine";
    // Every run reads the folder and finds the files as they were stored; the next run must find
    // a sound project with the same bytes, and a program that is still what it would make.
    // From the project folder, by name alone.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto run = RunProcess({BuiltProgram("yarvgenerator").string(), "-re", "-f", "Show.qrn", "-pf", "exe"},
                                    projects, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Names(Publish("EXE")), (std::set<std::string>{"Show.exe"}));
    }
    const auto listing = RunProcess({"unzip", "-Z1", (Publish("EXE") / "Show.exe").string()});
    EXPECT_EQ(SortedLines(listing.out), "Show.exe\nShow.qrf\nautorun.inf\n") << listing.out;
    // The program carries the data file whole: unpacked, it gives the film back byte for byte.
    const fs::path unpacked = dir / "unpacked";
    const auto unzip = RunProcess({"unzip", "-q", "-o", (Publish("EXE") / "Show.exe").string(), "-d", unpacked.string()});
    ASSERT_EQ(unzip.exitCode, 0) << unzip.err;
    EXPECT_TRUE(StoredBytes(unpacked / "Show.qrf", "film.bin") == film);

    // From the base folder, through "..".
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto run = RunProcess(
            {BuiltProgram("yarvgenerator").string(), "-re", "-f", "../projects/../projects/Show.qrn", "-pf", "cd"}, base,
            {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Names(Publish("CD")), (std::set<std::string>{"Show.exe", "Show.qrf", "autorun.inf"}));
        // A program made from the work folder as it still is stays; the CD is made afresh.
        EXPECT_EQ(Names(Publish("EXE")), (std::set<std::string>{"Show.exe"}));
    }
    // The published data file holds the film as it is in the base folder.
    EXPECT_TRUE(StoredBytes(Publish("CD") / "Show.qrf", "film.bin") == film);
    EXPECT_TRUE(StoredBytes(project, "film.bin") == film);
}

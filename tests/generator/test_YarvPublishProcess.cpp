// The built generator run unattended ("-re") under the offscreen platform, with its registry,
// home and temporary folders redirected: a project made here with the engine's own routines is
// prepared and published as one program, for a CD or for a USB drive; and the failures end with
// their exit codes at once.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "ThreadOpenProject.h"
#include "ThreadSaveProject.h"
#include "acrdbUtils.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"
#include "inidrell.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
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
        // The generator copies the stand-in player (the program setting PlayerFile while Dbg is
        // on); the child reads the same registry folder.
        TDrellIni ini(TDrellIniKind::Generator);
        ini.Dbg->SetBoolean(true);
        ini.PlayerFile->SetString(BuiltProgram("corvantis_standin_player").string());
        fs::create_directories(base);
        WriteFileText(base / "start.exe", "MZ stand-in program");
        WriteFileText(base / "docs" / "readme.txt", "Read me.\n");
    }

    // A project "Show" over the base folder, stored with the engine.
    std::string MakeProject() {
        const std::string file = (projects / "Show.qrn").string();
        fs::create_directories(projects);
        TDbDatabasePtr database;
        TDbTablePtr table;
        TQrnConfig config;
        TQrnFiles files;
        TQrnVideoFiles videoFiles;
        EXPECT_TRUE(CreateProjectDatabase(file));
        EXPECT_TRUE(OpenProjectDatabase(file, database, table, config, false, true, false, 3));
        config.BasePath = base.string() + "/";
        config.Productname = "Show Case";
        ReadProjectLists(files, videoFiles, config);
        files.ReadFolder(config.BasePath, true, "Show", file);
        EXPECT_TRUE(files.SetStartFile(files.FindByFilename("start.exe")));
        EXPECT_EQ(SaveProject(true, false, config, {}, {}, (projects / "Show" / "Work").string() + "/", "Show", file,
                              database, table, files, videoFiles),
                  0);
        CloseDatabaseAndTable(database, table);
        return file;
    }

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
    EXPECT_NE(run.err.find("Unattended: error: Please close the Corvantis Player. (no such file: \"" +
                           (dir / "no player here.exe").string() + "\")\n"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(Publish("EXE")));
}

TEST(GeneratorCommandLine, HelpPrintsUsage) {
    const auto run = RunProcess({BuiltProgram("yarvgenerator").string(), "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("-re -f PROJECT.qrn [-pf exe|cd|usb]"), std::string::npos) << run.out;
}

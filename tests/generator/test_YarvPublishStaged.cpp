// The built generator run unattended on a video project of tens of MB (its videos are encrypted
// into the work folder, so every publication carries them): each publication folder holds exactly
// the publication after every run, byte for byte the work folder's files, with a data file that
// opens; and a run killed with SIGKILL while it publishes (or one whose single-file build fails)
// leaves the previous publication or none, never a partial one; the next run clears away what
// the killed one left.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

constexpr std::size_t kBigSize = 24u << 20;

std::string PatternBytes(std::size_t size, unsigned seed) {
    std::string data(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (auto& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return data;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Relative path -> bytes of every file below the folder.
std::map<std::string, std::string> Content(const fs::path& folder) {
    std::map<std::string, std::string> content;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            content[fs::relative(entry.path(), folder).generic_string()] = ReadFileText(entry.path());
    return content;
}

// The work folder's files that go into a publication: all but the records the deploy and the
// publish keep there.
std::map<std::string, std::string> PublishedContent(const fs::path& work) {
    auto content = Content(work);
    for (const char* record : {".datafile", ".datafiles", ".program"}) content.erase(record);
    return content;
}

class StagedRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        roadtest::UseStandInPlayer();
        fs::create_directories(base);
        WriteFileText(base / "start.exe", "MZ stand-in program");
        WriteFileText(base / "docs" / "readme.txt", "Read me.\n");
        // Leading bytes of an MP4 file (an "ftyp" box), then bytes that no compression shrinks.
        const std::string mp4(std::string("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24));
        WriteFileText(base / "big.mp4", mp4 + PatternBytes(kBigSize, 3));
        WriteFileText(base / "media" / "second.mp4", mp4 + PatternBytes(3u << 20, 5));
    }

    std::string MakeProject() {
        roadtest::TStoredProjectPlan plan;
        plan.startVideo = "big.mp4";
        plan.adjust = [](TQrnConfig& config) {
            config.IsVideoProject = true;
            config.VideoEncryptionKey = "video-key-1234567890abcdef";
        };
        return roadtest::MakeStoredProject(projects, base, plan);
    }

    std::vector<std::string> Argv(const std::string& kind) const {
        return {BuiltProgram("yarvgenerator").string(), "-re", "-f", (projects / "Show.qrn").string(), "-pf", kind};
    }
    std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const {
        // A runtime folder of its own: the generator's single-instance lock lives there, and
        // generators run by other tests on this machine must not count as a second instance.
        std::vector<std::string> env = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                        "XDG_RUNTIME_DIR=" + runtime.string()};
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    ProcessResult Run(const std::string& kind, const std::vector<std::string>& extraEnv = {}) {
        return RunProcess(Argv(kind), dir.path(), Env(extraEnv));
    }

    // Starts the generator as a child and kills it with SIGKILL as soon as `when` holds (polled
    // every millisecond); true when it was killed before it ended on its own.
    bool RunAndKill(const std::string& kind, const std::function<bool()>& when) {
        return testsupport::RunAndKill(Argv(kind), dir.path(), Env(), when, std::chrono::seconds(120));
    }

    fs::path ProjectFolder() const { return projects / "Show"; }
    fs::path Publish(const std::string& kind) const { return ProjectFolder() / ("Publish " + kind); }
    fs::path Staging(const std::string& kind) const { return ProjectFolder() / ("Publish " + kind + ".staging"); }

    // The CD publication as it must be: the work folder's files byte for byte (a video project
    // publishes the whole folder, the encrypted videos with it), and a data file that opens.
    void ExpectCompleteCd() {
        const fs::path cd = Publish("CD");
        ASSERT_TRUE(fs::is_directory(cd));
        const auto content = Content(cd);
        for (const std::string name : {"Show.exe", "Show.qrf", "autorun.inf", "big.mp4.moskvideo"})
            EXPECT_TRUE(content.count(name)) << name;
        EXPECT_TRUE(content == PublishedContent(ProjectFolder() / "Work"));
        EXPECT_GT(content.at("big.mp4.moskvideo").size(), kBigSize);
        EXPECT_EQ(content.at("Show.exe"), ReadFileText(BuiltProgram("corvantis_standin_player")));
        ExpectDataFileOpens(cd / "Show.qrf");
    }

    void ExpectDataFileOpens(const fs::path& dataFile) {
        TProjectStore db;
        TQrnConfig config;
        ASSERT_TRUE(db.OpenProject(dataFile.string(), config, TDbOpenMode::ReadOnlyShared,
                                        {.AllowDeployed = true}));
        EXPECT_EQ(config.Productname, "Show Case");
        EXPECT_TRUE(config.IsVideoProject);
        db.Close();
    }

    // Below the project folder: the work folder and the publications named, nothing else.
    void ExpectProjectFolderHolds(const std::set<std::string>& names) { EXPECT_EQ(Names(ProjectFolder()), names); }

    ScopedRegistry registry;
    TempDir dir{"staged"};
    fs::path base = dir / "Base Files";
    fs::path projects = dir / "projects";
    fs::path runtime = dir / "runtime";
};

}  // namespace

TEST_F(StagedRun, PublishedTwiceTheFoldersHoldExactlyThePublication) {
    MakeProject();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto cd = Run("cd");
        ASSERT_EQ(cd.exitCode, 0) << cd.err;
        ExpectCompleteCd();
        ExpectProjectFolderHolds({"Publish CD", "Work"});
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto exe = Run("exe");
        ASSERT_EQ(exe.exitCode, 0) << exe.err;
        EXPECT_EQ(Names(Publish("EXE")), (std::set<std::string>{"Show.exe"}));
        ExpectProjectFolderHolds({"Publish EXE", "Work"});
        // The program unpacks to the work folder's content, byte for byte.
        const fs::path unpacked = dir / "unpacked";
        fs::remove_all(unpacked);
        fs::create_directories(unpacked);
        const auto unzip = RunProcess({"unzip", "-qq", (Publish("EXE") / "Show.exe").string(), "-d", unpacked.string()});
        EXPECT_TRUE(Content(unpacked) == PublishedContent(ProjectFolder() / "Work"));
        ExpectDataFileOpens(unpacked / "Show.qrf");
        fs::remove_all(unpacked);
    }
}

TEST_F(StagedRun, AKilledPublishLeavesThePreviousPublicationOrNone) {
    MakeProject();
    ASSERT_EQ(Run("cd").exitCode, 0);
    const auto previous = Names(Publish("CD"));
    // The moments to kill at: the staging folder made, the big video being copied into it, and
    // the single-file program being written into its staging folder.
    const struct {
        const char* name;
        std::string kind;
        std::function<bool()> when;
    } points[] = {
        {"staging made", "CD", [&] { return fs::exists(Staging("CD")); }},
        {"video being copied", "CD",
         [&] {
             std::error_code ec;
             const auto size = fs::file_size(Staging("CD") / "big.mp4.moskvideo", ec);
             return !ec && size > 0;
         }},
        {"program being written", "EXE",
         [&] {
             std::error_code ec;
             const auto size = fs::file_size(Staging("EXE") / "Show.exe", ec);
             return !ec && size > 0;
         }},
    };
    int killedDuringPublish = 0;
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        const std::string kind = point.kind == "CD" ? "cd" : "exe";
        const bool killed = RunAndKill(kind, point.when);
        if (killed) ++killedDuringPublish;
        RecordProperty(std::string("killed: ") + point.name, killed ? "yes" : "no (ended first)");
        // The publication folder holds a complete publication or is not there.
        const fs::path folder = Publish(point.kind);
        if (fs::exists(folder)) {
            if (point.kind == "CD") {
                ExpectCompleteCd();
            } else {
                EXPECT_EQ(Names(folder), (std::set<std::string>{"Show.exe"}));
                const auto test = RunProcess({"unzip", "-tqq", (folder / "Show.exe").string()});
                EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
            }
        }
        // A complete run afterwards: exactly the publication, no staging folder left.
        const auto again = Run(kind);
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_FALSE(fs::exists(Staging(point.kind)));
        EXPECT_FALSE(fs::exists(fs::path(Staging(point.kind).string() + "-old")));
        if (point.kind == "CD") {
            ExpectCompleteCd();
            EXPECT_EQ(Names(Publish("CD")), previous);
        } else {
            EXPECT_EQ(Names(Publish("EXE")), (std::set<std::string>{"Show.exe"}));
        }
    }
    // The kills are meant to land while publishing; a machine fast enough to finish first would
    // make this test prove less, so say so.
    EXPECT_GT(killedDuringPublish, 0);
}

TEST_F(StagedRun, AFailingSingleFileBuildLeavesNoPublicationAndNoStaging) {
    MakeProject();
    // The build's temporary folder cannot be made (TMPDIR names a file): the build fails once
    // its staging folder is made.
    WriteFileText(dir / "not a folder", "x");
    const auto run = Run("exe", {"TMPDIR=" + (dir / "not a folder").string()});
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_FALSE(fs::exists(Publish("EXE")));
    EXPECT_FALSE(fs::exists(Staging("EXE")));
    ExpectProjectFolderHolds({"Work"});
    // The next run publishes as usual.
    const auto again = Run("exe");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Names(Publish("EXE")), (std::set<std::string>{"Show.exe"}));
}

TEST_F(StagedRun, AReaderWritingADataFileStopsThePrepareBeforeAnythingIsDeleted) {
    MakeProject();
    ASSERT_EQ(Run("cd").exitCode, 0);
    const auto work = PublishedContent(ProjectFolder() / "Work");
    const auto cd = Content(Publish("CD"));
    // A reader with write rights in another process holds the work folder's data file.
    for (const fs::path& data : {ProjectFolder() / "Work" / "Show.qrf", Publish("CD") / "Show.qrf"}) {
        SCOPED_TRACE(data.string());
        const fs::path ready = dir / "reader.ready";
        const fs::path done = dir / "reader.done";
        fs::remove(ready);
        fs::remove(done);
        const int reader = ForkChild([&] {
            TProjectStore db("reader");
            db.OpenOrThrow(data.string(), TDbOpenMode::Exclusive);
            WriteFileText(ready, "1");
            for (int i = 0; i < 12000 && !fs::exists(done); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return 0;
        });
        for (int i = 0; i < 3000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(ready));
        const auto run = Run("cd");
        WriteFileText(done, "1");
        EXPECT_EQ(WaitChild(reader), 0);
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_NE(run.err.find("\"" + data.string() + "\": the data file is open in a reader"), std::string::npos)
            << run.err;
        EXPECT_TRUE(PublishedContent(ProjectFolder() / "Work") == work);
        EXPECT_TRUE(Content(Publish("CD")) == cd);
    }
    // With the reader gone the prepare and publish run as usual.
    const auto again = Run("cd");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    ExpectCompleteCd();
}

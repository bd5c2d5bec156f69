// The built generator run unattended when the system refuses a write: a full disk (a small
// tmpfs), a read-only project folder (a read-only mount) and a file size limit (ulimit -f). Each
// run ends with its exit code and a message on standard error that names the file and what the
// system said; the project file is as it was, and the next run, once the disk has room again,
// publishes the project whole.
//
// Mounts are made in a private mount namespace (unshare, as root on CI), so the tmpfs lives as
// long as the script that runs the generator in it; the script copies out what the test checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/ProjectStore.h"
#include "engine/clQrnConfig.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/support/RoadTestSupport.h"
#include "tests/engine/support/StoredProject.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Every stored row of a project or data file: the files by ID and the settings rows that say
// what they were made from.
std::map<std::string, std::string> Rows(const fs::path& file) {
    std::map<std::string, std::string> rows;
    TProjectStore db;
    try {
        db.OpenOrThrow(file.string(), TDbOpenMode::ReadOnlyShared);
        std::string problem;
        EXPECT_TRUE(db.Database().QuickCheck(problem)) << problem;
        for (const std::string& id : db.Files().Ids()) {
            std::string bytes;
            db.Files().Read(id, [&](const char* data, std::size_t size) { bytes.append(data, size); });
            rows["file " + id] = bytes;
        }
        // The settings text is left out: a run stores the settings it opened the project with
        // (the defaults of an open filled in) before it stores the files.
        for (const char* name : {"PublicationName", "StoredFileStamps"})
            rows[std::string("setting ") + name] = db.Settings().Text(name).value_or("<none>");
    } catch (const std::exception& e) {
        ADD_FAILURE() << file << " does not open: " << e.what();
    }
    return rows;
}

class UnattendedFailure : public ::testing::Test {
protected:
    void SetUp() override {
        roadtest::UseStandInPlayer();
        roadtest::WriteBytes(base / "start.exe", "MZ stand-in program");
        roadtest::WriteBytes(base / "docs" / "readme.txt", roadtest::TextBytes(200000));
        roadtest::WriteBytes(base / "media" / "film.bin", roadtest::RandomBytes(6u << 20, 3));
        roadtest::WriteBytes(base / "media" / "clip.bin", roadtest::RandomBytes(3u << 20, 4));
        for (const auto& entry : fs::recursive_directory_iterator(base))
            if (entry.is_regular_file()) sources[fs::relative(entry.path(), base).string()] = ReadFileText(entry.path());
        project = roadtest::MakeStoredProject(source, base);
        stored = Rows(project);
    }

    // Runs the script with sh in a private mount namespace; $G is the generator, $S the folder
    // the project was made in, $P the projects folder the script mounts and fills, $O a folder
    // for what it copies out. False when no namespace can be had here.
    bool InPrivateMounts(const std::string& script, ProcessResult& result) {
        fs::create_directories(projects);
        fs::create_directories(out);
        const std::string prelude = "G=\"$1\"; S=\"$2\"; P=\"$3\"; O=\"$4\"\n"
                                    "export DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=\n";
        result = RunProcess({"unshare", "-m", "--propagation", "private", "sh", "-c", prelude + script, "sh",
                             BuiltProgram("yarvgenerator").string(), source.string(), projects.string(), out.string()},
                            dir.path());
        return result.exitCode != 97;
    }

    // The file the script wrote into the output folder.
    std::string Out(const std::string& name) const { return fs::exists(out / name) ? ReadFileText(out / name) : ""; }

    // What a run printed for the failure: its exit code and standard error.
    void ExpectFailureNamed(const std::string& run, int exitCode, const std::vector<std::string>& named) {
        SCOPED_TRACE(run);
        EXPECT_EQ(Out(run + ".rc"), std::to_string(exitCode) + "\n") << Out(run + ".err");
        for (const std::string& text : named) EXPECT_NE(Out(run + ".err").find(text), std::string::npos) << Out(run + ".err");
    }

    // The project file the script copied out is as it was stored; the publication copied out
    // carries every file.
    void ExpectProjectIntactAndPublished(const fs::path& projectCopy, const fs::path& publication) {
        EXPECT_TRUE(Rows(projectCopy) == stored) << "the project file changed";
        ASSERT_TRUE(fs::exists(publication / "Show.qrf")) << "nothing published";
        const auto rows = Rows(publication / "Show.qrf");
        for (const auto& [name, bytes] : sources) {
            std::string id = name;
            for (char& c : id) c = c == '/' ? '\\' : c;
            const auto row = rows.find("file " + id);
            ASSERT_NE(row, rows.end()) << name;
            EXPECT_TRUE(row->second == bytes) << name;
        }
        EXPECT_TRUE(fs::exists(publication / "Show.exe"));
    }

    ScopedRegistry registry;
    TempDir dir{"unattendedfail"};
    fs::path base = dir / "Base Files";
    fs::path source = dir / "source";
    fs::path projects = dir / "projects";
    fs::path out = dir / "out";
    std::string project;
    std::map<std::string, std::string> stored;
    std::map<std::string, std::string> sources;
};

const char* const kRunTwice =
    "\"$G\" -re -f \"$P/Show.qrn\" -pf cd > \"$O/first.out\" 2> \"$O/first.err\"; echo $? > \"$O/first.rc\"\n"
    "cp \"$P/Show.qrn\" \"$O/after-failure.qrn\"\n"
    "%MEND%\n"
    "\"$G\" -re -f \"$P/Show.qrn\" -pf cd > \"$O/second.out\" 2> \"$O/second.err\"; echo $? > \"$O/second.rc\"\n"
    "cp \"$P/Show.qrn\" \"$O/final.qrn\"\n"
    "cp -r \"$P/Show/Publish CD\" \"$O/published\"\n";

std::string RunTwice(const std::string& mend) {
    std::string script = kRunTwice;
    script.replace(script.find("%MEND%"), 6, mend);
    return script;
}

}  // namespace

// A project file that cannot grow: a new file of the base folder does not fit on the disk that
// holds the project; with room for it, the work folder's copy of the project does not; with room
// for that, the publication does not.
TEST_F(UnattendedFailure, AFullDiskNamesTheFileAndNoSpaceAndTheNextRunPublishes) {
    roadtest::WriteBytes(base / "media" / "new.bin", roadtest::RandomBytes(5u << 20, 5));
    sources["media/new.bin"] = ReadFileText(base / "media" / "new.bin");
    ProcessResult r;
    const std::string script =
        "mount -t tmpfs -o size=12m tmpfs \"$P\" || exit 97\n"
        "cp \"$S/Show.qrn\" \"$P/\"\n"
        "\"$G\" -re -f \"$P/Show.qrn\" -pf cd > \"$O/store.out\" 2> \"$O/store.err\"; echo $? > \"$O/store.rc\"\n"
        "cp \"$P/Show.qrn\" \"$O/after-store.qrn\"\n"
        "mount -o remount,size=24m \"$P\"\n" +
        RunTwice("mount -o remount,size=36m \"$P\"\n"
                 "\"$G\" -re -f \"$P/Show.qrn\" -pf cd > \"$O/publish.out\" 2> \"$O/publish.err\"; "
                 "echo $? > \"$O/publish.rc\"\n"
                 "ls -a \"$P/Show\" > \"$O/publish.ls\"\n"
                 "mount -o remount,size=200m \"$P\"");
    if (!InPrivateMounts(script, r)) GTEST_SKIP() << "no private tmpfs can be mounted here: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectFailureNamed("store", 3, {"No space left on device", (projects / "Show.qrn").string()});
    EXPECT_TRUE(Rows(out / "after-store.qrn") == stored) << "the project file changed";
    stored = Rows(out / "after-failure.qrn");
    ExpectFailureNamed("first", 3, {"No space left on device", (projects / "Show" / "Work").string()});
    ExpectFailureNamed("publish", 4, {"No space left on device", (projects / "Show" / "Publish CD").string()});
    // Nothing of the failed publication is left.
    EXPECT_EQ(Out("publish.ls"), ".\n..\nWork\n");
    ExpectFailureNamed("second", 0, {});
    ExpectProjectIntactAndPublished(out / "after-failure.qrn", out / "published");
    EXPECT_TRUE(Rows(out / "final.qrn") == stored);
}

// The folder of the project file on a read-only medium: the project cannot be opened for
// writing, and the message says so instead of calling the file damaged.
TEST_F(UnattendedFailure, AReadOnlyProjectFolderNamesTheFileAndTheReadOnlyMedium) {
    ProcessResult r;
    const std::string script =
        "mount -t tmpfs -o size=200m tmpfs \"$P\" || exit 97\n"
        "cp \"$S/Show.qrn\" \"$P/\"\n"
        "mount -o remount,ro \"$P\"\n" +
        RunTwice("mount -o remount,rw \"$P\"");
    if (!InPrivateMounts(script, r)) GTEST_SKIP() << "no private tmpfs can be mounted here: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectFailureNamed("first", 2, {"Read-only file system", (projects / "Show.qrn").string()});
    EXPECT_EQ(Out("first.err").find("damaged"), std::string::npos) << Out("first.err");
    ExpectFailureNamed("second", 0, {});
    ExpectProjectIntactAndPublished(out / "after-failure.qrn", out / "published");
}

// A file size limit below the size of the project file: writing it fails with "File too large"
// instead of the process ending by its signal.
TEST_F(UnattendedFailure, AFileSizeLimitNamesTheFileAndTooLargeAndTheNextRunPublishes) {
    ProcessResult r;
    const std::string script =
        "mount -t tmpfs -o size=200m tmpfs \"$P\" || exit 97\n"
        "cp \"$S/Show.qrn\" \"$P/\"\n"
        "G0=\"$G\"; G=\"$O/limited.sh\"\n"
        "printf '#!/bin/sh\\nulimit -f 4096\\nexec \"%s\" \"$@\"\\n' \"$G0\" > \"$G\"; chmod +x \"$G\"\n" +
        RunTwice("G=\"$G0\"");
    if (!InPrivateMounts(script, r)) GTEST_SKIP() << "no private tmpfs can be mounted here: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectFailureNamed("first", 3, {"File too large", "\"" + (projects / "Show.qrn").string() + "\""});
    ExpectFailureNamed("second", 0, {});
    ExpectProjectIntactAndPublished(out / "after-failure.qrn", out / "published");
}

// The publishing job: open, read the base folder, prepare, publish, each step reported to the
// progress callback; the cancel flag between steps; the problems it names on failure; the
// defaults of an opened project.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/DbEngine.h"
#include "engine/ProjectFolders.h"
#include "engine/PublishJob.h"
#include "engine/ResultCodes.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "platform/ZyFileSystem.h"
#include "platform/ZyProjectLock.h"
#include "engine/clQrnConfig.h"
#include "tests/engine/support/RoadProject.h"

namespace {

namespace fs = std::filesystem;
using roadtest::FolderFiles;
using roadtest::RoadProject;
using roadtest::WriteBytes;

using TSteps = std::vector<std::pair<TPublishJobStep, std::string>>;

std::string Problems(const TPublishJobResult& result) {
    std::string all;
    for (const auto& problem : result.Problems) all += PublishProblemText(problem) + "\n";
    return all;
}

// A stored project over the road's base folder, start file start.exe.
void StoreProject(RoadProject& project) {
    project.MakeBaseFolder();
    ASSERT_TRUE(project.Create());
    project.ReadFolder("start.exe");
    ASSERT_EQ(project.Save(true), 0);
}

const std::vector<std::string> kThreeFiles = {"Show.exe", "Show.qrf", "autorun.inf"};

TEST(PublishJob, RunsEveryStepInOrderAndLeavesExactlyThePublications) {
    RoadProject project;
    StoreProject(project);
    const std::string work = WorkFolderOf(project.ProjectFile());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TSteps steps;
        const TPublishJobResult result = project.RunJob(
            {kPublishKindCD, kPublishKindEXE},
            [&steps](TPublishJobStep step, const std::string& what) { steps.emplace_back(step, what); });
        ASSERT_EQ(result.Code, kJobOk) << Problems(result);
        EXPECT_EQ(steps, (TSteps{{TPublishJobStep::Open, project.ProjectFile()},
                                 {TPublishJobStep::ReadFolder, project.Base().string() + "/"},
                                 {TPublishJobStep::Prepare, work},
                                 {TPublishJobStep::Publish, project.PublishFolder(kPublishKindCD).string() + "/"},
                                 {TPublishJobStep::Publish, project.PublishFolder(kPublishKindEXE).string() + "/"}}));
        EXPECT_TRUE(result.Problems.empty()) << Problems(result);
        EXPECT_EQ(result.PublicationName, "Show");
        EXPECT_EQ(result.SaveCode, kSaveOk);
        EXPECT_EQ(result.PublishCodes, (std::vector<std::pair<int, int>>{{kPublishKindCD, 0}, {kPublishKindEXE, 0}}));
        // Beside the three files the records of the data file and the program made from them.
        EXPECT_EQ(FolderFiles(project.WorkFolder()),
                  (std::vector<std::string>{".datafile", ".program", "Show.exe", "Show.qrf", "autorun.inf"}));
        EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindCD)), kThreeFiles);
        EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindEXE)), std::vector<std::string>{"Show.exe"});
        EXPECT_FALSE(fs::exists(project.PublishFolder(kPublishKindUSB)));
    }
    // The project stays a project with its settings and files.
    ASSERT_TRUE(project.Reopen());
    EXPECT_EQ(project.files.Count(), 7);
    EXPECT_EQ(project.config.Productname, "Show Case");
    EXPECT_TRUE(fs::is_empty(project.Temp()));
}

// The single-file program stays as it is (the same file, not written again) while nothing that
// goes into it changes, also through a job that publishes only a CD; a changed file of the
// project, or a program changed behind the record's back, makes it again. Each program unpacks
// with unzip to the work folder's files.
TEST(PublishJob, AnUnchangedProgramIsKeptAndAChangedOneMadeAgain) {
    RoadProject project;
    StoreProject(project);
    const fs::path program = project.PublishFolder(kPublishKindEXE) / "Show.exe";
    const auto identity = [&] {
        TFileIdentity id;
        EXPECT_TRUE(GetFileIdentity(program.string(), id));
        return id;
    };
    const auto expectUnpacksToTheWorkFolder = [&] {
        EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindEXE)), std::vector<std::string>{"Show.exe"});
        const auto listing = testsupport::RunProcess({"unzip", "-Z1", program.string()});
        EXPECT_EQ(listing.out, "autorun.inf\nShow.exe\nShow.qrf\n");
        for (const char* name : {"Show.exe", "Show.qrf", "autorun.inf"}) {
            const auto unpacked = testsupport::RunProcess({"unzip", "-p", program.string(), name});
            EXPECT_EQ(unpacked.exitCode, 0) << name;
            EXPECT_TRUE(unpacked.out == testsupport::ReadFileText(project.WorkFolder() / name)) << name;
        }
    };
    ASSERT_EQ(project.RunJob({kPublishKindEXE}).Code, kJobOk);
    expectUnpacksToTheWorkFolder();
    const TFileIdentity first = identity();

    // Unchanged, and a CD besides: the program is kept.
    TPublishJobResult result = project.RunJob({kPublishKindCD, kPublishKindEXE});
    ASSERT_EQ(result.Code, kJobOk) << Problems(result);
    EXPECT_TRUE(identity() == first);
    EXPECT_TRUE(project.Log().Has("still fits the work folder; it stays."));
    EXPECT_TRUE(project.Log().Has("is kept: nothing that goes into it changed since it was made."));
    EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindCD)), kThreeFiles);
    // A job that publishes only a CD leaves the program that still fits where it is.
    ASSERT_EQ(project.RunJob({kPublishKindCD}).Code, kJobOk);
    EXPECT_TRUE(identity() == first);
    expectUnpacksToTheWorkFolder();

    // A changed file of the project: the data file changes, and so does the program.
    WriteBytes(project.Base() / "sub" / "readme.txt", roadtest::TextBytes(7000));
    ASSERT_EQ(project.RunJob({kPublishKindEXE}).Code, kJobOk);
    const TFileIdentity second = identity();
    EXPECT_FALSE(second == first);
    expectUnpacksToTheWorkFolder();

    // The program changed behind the record's back: made again.
    {
        std::string bytes = testsupport::ReadFileText(program);
        bytes[bytes.size() / 2] ^= 1;
        WriteBytes(program, bytes);
    }
    const TFileIdentity tampered = identity();
    ASSERT_EQ(project.RunJob({kPublishKindEXE}).Code, kJobOk);
    EXPECT_FALSE(identity() == tampered);
    expectUnpacksToTheWorkFolder();
    EXPECT_EQ(testsupport::RunProcess({"unzip", "-tq", program.string()}).exitCode, 0);
}

// Opening a project reads its lists in the open thread, which is logged once per opening.
TEST(PublishJob, OpeningLogsTheOpenThreadOnce) {
    RoadProject project;
    StoreProject(project);
    testsupport::TLogCapture log;
    ASSERT_TRUE(project.Reopen());
    EXPECT_EQ(log.CountOf("Starting thread(open project)..."), 1);
    EXPECT_EQ(log.CountOf("thread(open project) done."), 1);
}

TEST(PublishJob, VideoProjectPublishesItsEncryptedVideos) {
    RoadProject project;
    WriteBytes(project.Base() / "intro.mp4", roadtest::Mp4Bytes("intro"));
    ASSERT_TRUE(project.Create(true));
    project.ReadFolder("intro.mp4");
    ASSERT_EQ(project.Save(true), 0);
    // A video added since the last save is found by the job's read of the folder.
    WriteBytes(project.Base() / "clips" / "part 2.mp4", roadtest::Mp4Bytes("part"));
    const TPublishJobResult result = project.RunJob({kPublishKindUSB});
    ASSERT_EQ(result.Code, kJobOk) << Problems(result);
    auto work = FolderFiles(project.WorkFolder());
    EXPECT_EQ(work, (std::vector<std::string>{".datafile", "Show.exe", "Show.qrf", "autorun.inf",
                                              "clips/part 2.mp4.moskvideo", "intro.mp4.moskvideo"}));
    // The whole folder but its record.
    work.erase(work.begin());
    EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindUSB)), work);
}

TEST(PublishJob, CancelStopsBeforeTheNextStep) {
    RoadProject project;
    StoreProject(project);
    // Cancelled as the folder is read: the read finishes, nothing is prepared.
    {
        std::atomic<bool> cancel{false};
        TSteps steps;
        const TPublishJobResult result = project.RunJob(
            {kPublishKindCD},
            [&](TPublishJobStep step, const std::string& what) {
                steps.emplace_back(step, what);
                if (step == TPublishJobStep::ReadFolder) cancel = true;
            },
            &cancel);
        EXPECT_EQ(result.Code, kJobCancelled);
        ASSERT_EQ(steps.size(), 2u);
        ASSERT_EQ(result.Problems.size(), 1u);
        EXPECT_EQ(result.Problems[0].Step, TPublishJobStep::Prepare);
        EXPECT_EQ(result.Problems[0].Why, "cancelled");
        EXPECT_FALSE(fs::exists(project.WorkFolder()));
    }
    // Cancelled as the first publication starts: it stops before its first file and leaves
    // nothing of it (no staging folder either); the second never starts.
    {
        std::atomic<bool> cancel{false};
        const TPublishJobResult result = project.RunJob(
            {kPublishKindUSB, kPublishKindEXE},
            [&](TPublishJobStep step, const std::string&) {
                if (step == TPublishJobStep::Publish) cancel = true;
            },
            &cancel);
        EXPECT_EQ(result.Code, kJobCancelled);
        ASSERT_FALSE(result.Problems.empty());
        EXPECT_EQ(result.Problems.back().Why, "cancelled");
        EXPECT_FALSE(fs::exists(project.PublishFolder(kPublishKindUSB)));
        EXPECT_FALSE(fs::exists(PublishStagingFolder(project.PublishFolder(kPublishKindUSB))));
        EXPECT_FALSE(fs::exists(project.PublishFolder(kPublishKindEXE)));
    }
    // An earlier publication to keep.
    EXPECT_EQ(project.RunJob({kPublishKindUSB}).Code, kJobOk);
    // Set before the start: nothing but the open; the earlier publication stays.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(project.RunJob({kPublishKindCD}, {}, &cancel).Code, kJobCancelled);
    EXPECT_FALSE(fs::exists(project.PublishFolder(kPublishKindCD)));
    EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindUSB)), kThreeFiles);
}

// From the open to the last publication no other run gets the project: at every step another
// process finds the project's lock held and the project database in use, also after the prepare
// has compacted (replaced) the project file; once the job is over, both are free.
TEST(PublishJob, NoOtherRunGetsTheProjectBetweenItsSteps) {
    RoadProject project;
    WriteBytes(project.Base() / "big.bin", roadtest::RandomBytes(400 * 1024, 61));
    StoreProject(project);
    // Most of the project gone from the base folder: its row goes and the prepare compacts the
    // project file.
    fs::remove(project.Base() / "big.bin");
    const std::string file = project.ProjectFile();
    const auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st.st_ino;
    };
    const auto before = inode();
    // 0: the project is held; 1: its lock is free; 2: another run could take it; 3: its
    // database is free.
    const auto otherRun = [&] {
        return testsupport::InChild([&] {
            if (!IsProjectLockedElsewhere(file)) return 1;
            std::string why;
            if (TProjectLock::TryTake(file, why)) return 2;
            if (!IsDatabaseFileInUseElsewhere(file)) return 3;
            return 0;
        });
    };
    std::vector<std::string> seen;
    const TPublishJobResult result =
        project.RunJob({kPublishKindCD, kPublishKindUSB}, [&](TPublishJobStep step, const std::string&) {
            // The lock is taken right after the open step is announced.
            if (step != TPublishJobStep::Open)
                seen.push_back(std::string(PublishJobStepName(step)) + " " + std::to_string(otherRun()));
        });
    ASSERT_EQ(result.Code, kJobOk) << Problems(result);
    EXPECT_EQ(seen, (std::vector<std::string>{"read folder 0", "prepare 0", "publish 0", "publish 0"}));
    EXPECT_TRUE(project.Log().Has("Qrn database successfully compacted."));
    EXPECT_NE(inode(), before) << "the project file was not replaced";
    EXPECT_EQ(otherRun(), 1);
    EXPECT_EQ(testsupport::InChild([&] {
                  std::string why;
                  return TProjectLock::TryTake(file, why) ? 0 : 1;
              }),
              0);

    // While another process holds the project, the job does not open it.
    const fs::path ready = project.Dir() / "holder.ready";
    const fs::path done = project.Dir() / "holder.done";
    const int holder = testsupport::ForkChild([&] {
        std::string why;
        auto lock = TProjectLock::TryTake(file, why);
        if (!lock) return 1;
        testsupport::WriteFileText(ready, "1");
        for (int i = 0; i < 6000 && !fs::exists(done); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return 0;
    });
    for (int i = 0; i < 3000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready));
    const TPublishJobResult refused = project.RunJob({kPublishKindCD});
    // The window's open is refused the same way.
    TLoadProjectRequest load;
    load.File = file;
    load.Name = "Show";
    const TLoadProjectResult loaded = LoadProject(load, project.State());
    testsupport::WriteFileText(done, "1");
    EXPECT_EQ(testsupport::WaitChild(holder), 0);
    EXPECT_EQ(refused.Code, kJobOpenFailed);
    EXPECT_NE(Problems(refused).find("the project is in use by another program"), std::string::npos)
        << Problems(refused);
    EXPECT_EQ(loaded.Outcome, TLoadProjectOutcome::CannotOpen);
    EXPECT_EQ(loaded.Why, "the project is in use by another program");
    EXPECT_FALSE(project.store.IsOpen());
}

TEST(PublishJob, FailuresNameTheFileTheStepAndWhy) {
    struct Case {
        std::string name;
        std::function<void(RoadProject&)> arrange;
        int code;
        TPublishJobStep step;
        std::function<std::string(RoadProject&)> file;
        std::string why;  // start of the reason
        int textId = 0;   // the window's text of the reason (0: none)
    } cases[] = {
        {"damaged Office package", [](RoadProject& p) { WriteBytes(p.Base() / "deck.pptx", "not a package"); },
         kJobPrepareFailed, TPublishJobStep::Prepare, [](RoadProject& p) { return (p.Base() / "deck.pptx").string(); },
         "not an Office package (damaged)", 618},
        {"damaged PDF document", [](RoadProject& p) { WriteBytes(p.Base() / "Manual.pdf", "%PDF-1.4 broken"); },
         kJobPrepareFailed, TPublishJobStep::Prepare, [](RoadProject& p) { return (p.Base() / "Manual.pdf").string(); },
         "not a readable PDF document (", 615},
        // A file over the project database's limit (sparse: it takes no room on the disk).
        {"file over the database's limit",
         [](RoadProject& p) {
             WriteBytes(p.Base() / "disc.iso", "");
             fs::resize_file(p.Base() / "disc.iso", static_cast<std::uintmax_t>(kDbMaxValueBytes) + 1);
         },
         kJobPrepareFailed, TPublishJobStep::Prepare, [](RoadProject& p) { return (p.Base() / "disc.iso").string(); },
         "the file is too large for the project file: 954 MiB; a file may have at most 953 MiB", 621},
        {"missing player", [](RoadProject& p) { p.Ini().PlayerFile->SetString((p.Dir() / "no player.exe").string()); },
         kJobPrepareFailed, TPublishJobStep::Prepare, [](RoadProject& p) { return (p.Dir() / "no player.exe").string(); },
         "the player program cannot be copied into the work folder", 622},
        {"missing base folder", [](RoadProject& p) { fs::rename(p.Base(), p.Dir() / "elsewhere"); }, kJobPrepareFailed,
         TPublishJobStep::ReadFolder, [](RoadProject& p) { return p.Base().string() + "/"; },
         "the base folder cannot be read: it does not exist"},
        {"missing project file", [](RoadProject& p) { fs::remove(p.ProjectFile()); }, kJobOpenFailed,
         TPublishJobStep::Open, [](RoadProject& p) { return p.ProjectFile(); }, "the file does not exist"},
        {"not a project file", [](RoadProject& p) { WriteBytes(p.ProjectFile(), "Dear project,\n"); }, kJobOpenFailed,
         TPublishJobStep::Open, [](RoadProject& p) { return p.ProjectFile(); }, "not a project file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadProject project;
        StoreProject(project);
        c.arrange(project);
        const TPublishJobResult result = project.RunJob({kPublishKindCD});
        EXPECT_EQ(result.Code, c.code);
        ASSERT_FALSE(result.Problems.empty());
        const TPublishProblem& problem = result.Problems.front();
        EXPECT_EQ(problem.Step, c.step) << Problems(result);
        EXPECT_EQ(problem.File, c.file(project)) << Problems(result);
        EXPECT_EQ(problem.Why.rfind(c.why, 0), 0u) << Problems(result);
        EXPECT_EQ(problem.Message.TextId, c.textId);
        EXPECT_TRUE(problem.Fatal);
        EXPECT_FALSE(fs::exists(project.PublishFolder(kPublishKindCD)));
        EXPECT_FALSE(fs::exists(project.WorkFolder()));
    }
}

TEST(PublishJob, RelativeProjectPathIsMadeAbsolute) {
    RoadProject project;
    StoreProject(project);
    const fs::path before = fs::current_path();
    fs::current_path(project.Base());
    TPublishRequest request;
    request.ProjectFile = "../projects/Show.qrn";
    request.Kinds = {kPublishKindUSB};
    const TPublishJobResult result = RunPublishJob(request);
    fs::current_path(before);
    ASSERT_EQ(result.Code, kJobOk) << Problems(result);
    EXPECT_EQ(result.ProjectFile, project.ProjectFile());
    EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindUSB)), kThreeFiles);
}

TEST(PublishJob, OpenDefaultsFillWhatIsMissingOnly) {
    testsupport::TempDir dir("defaults");
    const std::string file = (dir / "P.qrn").string();
    testsupport::WriteFileText(file, "x");
    TQrnConfig empty;
    empty.VideoEncryptionKey.clear();
    empty.PDFOwnerPassword.clear();
    empty.PDFUserPassword.clear();
    empty.Languages.clear();
    empty.CreationDate = 0;
    empty.LastModifyDate = 0;
    TQrnConfig opened = empty;
    ApplyOpenDefaults(opened, file, {.LanguageCode = "de"});
    EXPECT_GE(opened.VideoEncryptionKey.size(), 25u);
    EXPECT_EQ(opened.VideoEncryptionKey.find('"'), std::string::npos);
    EXPECT_GE(opened.PDFOwnerPassword.size(), 24u);
    EXPECT_GE(opened.PDFUserPassword.size(), 24u);
    EXPECT_NE(opened.PDFOwnerPassword, opened.PDFUserPassword);
    EXPECT_EQ(opened.Languages, "de");
    EXPECT_EQ(opened.DefaultLanguage, "de");
    EXPECT_GT(opened.CreationDate, 0);
    EXPECT_GT(opened.LastModifyDate, 0);

    // Opened again: everything stays.
    TQrnConfig again = opened;
    ApplyOpenDefaults(again, file, {.LanguageCode = "en"});
    EXPECT_EQ(again.VideoEncryptionKey, opened.VideoEncryptionKey);
    EXPECT_EQ(again.PDFOwnerPassword, opened.PDFOwnerPassword);
    EXPECT_EQ(again.Languages, "de");
    EXPECT_EQ(again.CreationDate, opened.CreationDate);
    EXPECT_EQ(again.ExtractExePath, opened.ExtractExePath);

    // A new project gets a new video key; a copy keeps it and gets a new extraction folder.
    TQrnConfig created = opened;
    TOpenDefaults asNew;
    asNew.IsNew = true;
    ApplyOpenDefaults(created, file, asNew);
    EXPECT_NE(created.VideoEncryptionKey, opened.VideoEncryptionKey);
    TQrnConfig copied = opened;
    TOpenDefaults asCopy;
    asCopy.IsCopied = true;
    ApplyOpenDefaults(copied, file, asCopy);
    EXPECT_EQ(copied.VideoEncryptionKey, opened.VideoEncryptionKey);
    EXPECT_NE(copied.ExtractExePath, opened.ExtractExePath);
}

}  // namespace

// The real cause behind a failed save: a full disk while storing and a read-only project folder
// keep their documented messages (1427, 1596), while the log line and the recorded cause (which
// an unattended run prints with the message) name what the system said and the path.
//
// Both run in a child process with a private mount namespace, where a small tmpfs stands in for
// the full disk and a read-only tmpfs for the folder that cannot be written.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/ResultCodes.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/support/RoadProject.h"

namespace {

namespace fs = std::filesystem;
using roadtest::RoadProject;
using roadtest::WriteBytes;
using testsupport::ReadFileText;
using testsupport::TempDir;

constexpr int kNoNamespace = 77;

struct Outcome {
    int code = -1;
    std::string cause;
    std::string log;
};

// Runs the scenario in a child with private mounts; the child reports through a file.
// `mountFor` mounts what the scenario needs (false: no namespace to be had).
Outcome RunInPrivateMounts(const std::function<bool(RoadProject&)>& mountFor,
                           const std::function<int(RoadProject&)>& save, bool& skipped) {
    TempDir report("cause");
    const fs::path file = report / "outcome";
    const int rc = testsupport::InChild([&]() -> int {
        if (!testsupport::EnterPrivateMounts()) return kNoNamespace;
        std::string cause;
        std::string log;
        int code = -1;
        {
            RoadProject project;
            if (!mountFor(project)) return kNoNamespace;
            code = save(project);
            cause = project.lastSave.Cause;
            log = project.Log().Text();
            project.store.Close();
            ::umount2(project.ProjectFolder().c_str(), MNT_DETACH);
            ::umount2(project.ProjectFolder().parent_path().c_str(), MNT_DETACH);
        }
        std::ofstream out(file, std::ios::binary);
        out << code << "\n" << cause << "\n" << log;
        return out ? 0 : 3;
    });
    skipped = rc == kNoNamespace;
    Outcome outcome;
    if (skipped) return outcome;
    EXPECT_EQ(rc, 0);
    const std::string text = fs::exists(file) ? ReadFileText(file) : std::string();
    const auto first = text.find('\n');
    const auto second = text.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos) return outcome;
    outcome.code = std::stoi(text.substr(0, first));
    outcome.cause = text.substr(first + 1, second - first - 1);
    outcome.log = text.substr(second + 1);
    return outcome;
}

}  // namespace

TEST(SaveFailureCause, FullDiskWhileStoringNamesTheDiskAndTheFile) {
    bool skipped = false;
    const Outcome o = RunInPrivateMounts(
        [](RoadProject& project) {
            // 2 MiB for the project file; the base folder holds a 4 MiB file that does not fit.
            const fs::path projects = project.ProjectFolder().parent_path();
            if (::mount("tmpfs", projects.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0) return false;
            project.MakeBaseFolder();
            WriteBytes(project.Base() / "film.bin", roadtest::RandomBytes(4 << 20, 7));
            return project.Create();
        },
        [](RoadProject& project) {
            project.ReadFolder("start.exe");
            return project.Save(true);
        },
        skipped);
    if (skipped) GTEST_SKIP() << "no private mount namespace here";

    EXPECT_EQ(o.code, kSaveStoreFilesFailed);
    EXPECT_EQ(SaveResultMessage(o.code).TextId, 1427);  // the documented text stays
    EXPECT_NE(o.cause.find("disk is full"), std::string::npos) << o.cause;
    EXPECT_NE(o.cause.find("/projects/Show.qrn\""), std::string::npos) << o.cause;
    EXPECT_NE(o.log.find("Adding Attachment \"film.bin\" to table failed:  Error: " + o.cause), std::string::npos)
        << o.log;
}

TEST(SaveFailureCause, ReadOnlyProjectFolderNamesTheFolder) {
    bool skipped = false;
    const Outcome o = RunInPrivateMounts(
        [](RoadProject& project) {
            // The project's own folder (where Work would go) on a read-only medium.
            const fs::path folder = project.ProjectFolder();
            fs::create_directories(folder);
            if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) return false;
            project.MakeBaseFolder();
            return project.Create();
        },
        [](RoadProject& project) {
            project.ReadFolder("start.exe");
            return project.Save(false);
        },
        skipped);
    if (skipped) GTEST_SKIP() << "no private mount namespace here";

    EXPECT_EQ(o.code, kDeployPlayerCopyFailed);
    EXPECT_EQ(SaveResultMessage(o.code).TextId, 1596);  // "Please close the Corvantis Player."
    EXPECT_NE(o.cause.find("Read-only file system: \""), std::string::npos) << o.cause;
    EXPECT_NE(o.cause.find("/projects/Show/Work/\""), std::string::npos) << o.cause;
    EXPECT_NE(o.log.find("Can not create deploy-folder"), std::string::npos) << o.log;
    // The player copy says why as well.
    EXPECT_NE(o.log.find("could not be copied for deployment to"), std::string::npos) << o.log;
    EXPECT_NE(o.log.find("(No such file or directory: \""), std::string::npos) << o.log;
}

// The cause of one save never reaches the message of the next one.
TEST(SaveFailureCause, TheFirstCauseIsKeptUntilTakenAndASaveStartsWithout) {
    TakeFailureCause();
    RecordFailureCause("No space left on device: \"/a\"");
    RecordFailureCause("No such file or directory: \"/a/b\"");
    EXPECT_EQ(TakeFailureCause(), "No space left on device: \"/a\"");
    EXPECT_EQ(TakeFailureCause(), "");

    RoadProject project;
    project.MakeBaseFolder();
    ASSERT_TRUE(project.Create());
    project.ReadFolder("start.exe");
    RecordFailureCause("stale");
    ASSERT_EQ(project.Save(false), kSaveOk);
    EXPECT_EQ(TakeFailureCause(), "");
}

// An earlier publication that cannot be removed (here a read-only mount) stops the job's prepare
// before anything is stored: a stale publication is never taken for the new one.
TEST(SaveFailureCause, AnEarlierPublicationThatCannotBeRemovedStopsThePrepare) {
    bool skipped = false;
    const Outcome o = RunInPrivateMounts(
        [](RoadProject& project) {
            project.MakeBaseFolder();
            if (!project.Create()) return false;
            project.ReadFolder("start.exe");
            if (project.Save(true) != kSaveOk) return false;
            const fs::path cd = project.PublishFolder(kPublishKindCD);
            fs::create_directories(cd);
            return ::mount("tmpfs", cd.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        },
        [](RoadProject& project) {
            const int code = project.RunJob({kPublishKindCD}).Code;
            ::umount2(project.PublishFolder(kPublishKindCD).c_str(), MNT_DETACH);
            return code;
        },
        skipped);
    if (skipped) GTEST_SKIP() << "no private mount namespace here";

    EXPECT_EQ(o.code, kJobPrepareFailed);
    const std::size_t stopped = o.log.find("/projects/Show/Publish CD/\": the earlier publication cannot be removed");
    ASSERT_NE(stopped, std::string::npos) << o.log;
    EXPECT_EQ(o.log.find("Starting thread(publish project)", stopped), std::string::npos) << "nothing was stored";
}

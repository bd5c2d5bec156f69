// The whole road without a window: a project made from a folder of documents is saved and
// deployed into its work folder and published to CD, USB and one self-extracting program, which,
// run as a process of its own, unpacks itself and starts the (stand-in) player.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ResultCodes.h"
#include "tests/common/TestSupport.h"
#include "platform/ZyResources.h"
#include "tests/engine/support/RoadProject.h"

namespace {

namespace fs = std::filesystem;
using roadtest::FolderContent;
using roadtest::FolderFiles;
using roadtest::RoadProject;
using roadtest::WriteBytes;
using testsupport::ReadFileText;
using testsupport::RunProcess;

const std::vector<std::string> kThreeFiles = {"Show.exe", "Show.qrf", "autorun.inf"};

TEST(Road, FromAFolderOfDocumentsToCdUsbAndOneProgram) {
    RoadProject project;
    project.MakeBaseFolder();
    ASSERT_TRUE(project.Create());
    project.ReadFolder("start.exe");
    ASSERT_EQ(project.files.Count(), 7);
    // The publisher's save, with the project's own icon.
    project.config.UseCustomIcon = true;
    const std::string icon = std::string("\0\0\1\0\1\0", 6) + roadtest::RandomBytes(64);
    project.iconPicture.assign(icon.begin(), icon.end());
    ASSERT_EQ(project.Save(true), 0);

    // The publishing job, as the command line runs it: open, read the folder, prepare, then CD,
    // USB and one program.
    const TPublishJobResult result = project.RunJob({kPublishKindCD, kPublishKindUSB, kPublishKindEXE});
    ASSERT_EQ(result.Code, kJobOk) << (result.Problems.empty() ? "" : PublishProblemText(result.Problems[0]));
    const fs::path work = project.WorkFolder();
    // Beside the three files the records of the data file and the program made from them.
    EXPECT_EQ(FolderFiles(work),
              (std::vector<std::string>{".datafile", ".program", "Show.exe", "Show.qrf", "autorun.inf"}));
    EXPECT_EQ(ReadFileText(work / "autorun.inf"),
              "[autorun]\r\nopen=Show.exe\r\naction= Start Show\r\nlabel=Show Case\r\nicon=Show.exe\r\n");
    {
        TProjectStore db;
        TQrnConfig config;
        ASSERT_TRUE(db.OpenProject((work / "Show.qrf").string(), config, TDbOpenMode::ReadOnlyShared,
                                        {.AllowDeployed = true}));
        EXPECT_TRUE(db.IsReadOnly());
        EXPECT_TRUE(db.Settings().IsDeployed());
        EXPECT_EQ(config.StartFile, "start.exe");
        EXPECT_EQ(config.BasePath, project.Base().string() + "/");
        db.Close();
    }

    // The project reads back as it was.
    ASSERT_TRUE(project.Reopen());
    EXPECT_EQ(project.files.Count(), 7);
    EXPECT_EQ(project.files.GetStartFileName(), "start.exe");

    // CD and USB: exactly the three files; EXE: one program.
    EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindCD)), kThreeFiles);
    EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindUSB)), kThreeFiles);
    const fs::path exeFolder = project.PublishFolder(kPublishKindEXE);
    EXPECT_EQ(FolderFiles(exeFolder), std::vector<std::string>{"Show.exe"});
    EXPECT_TRUE(fs::is_empty(project.Temp())) << "no temporary file left behind";

    // Run as a process of its own: it unpacks beside itself and starts the player there.
    const fs::path record = project.Dir() / "player.record";
    const auto run = RunProcess({(exeFolder / "Show.exe").string()}, project.Dir(),
                                {"CORVANTIS_STANDIN_RECORD=" + record.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(roadtest::WaitForRecord(record));
    EXPECT_NE(ReadFileText(record).find("cwd=" + (exeFolder / "Show").string() + "\n"), std::string::npos)
        << ReadFileText(record);
    auto expected = FolderContent(work);
    for (const char* left : {"autorun.inf", ".datafile", ".program"}) EXPECT_EQ(expected.erase(left), 1u) << left;
    auto unpacked = FolderContent(exeFolder / "Show");
    EXPECT_EQ(unpacked.erase(".yarvstub.record"), 1u) << "the stub records what it unpacked";
    EXPECT_EQ(unpacked, expected);
}

TEST(Road, WorkFolderOfEachVariant) {
    // One data file per published file: the CD publication takes the whole folder.
    {
        RoadProject project;
        project.MakeBaseFolder();
        ASSERT_TRUE(project.Create());
        project.config.EveryFileInItsOwnQrf = true;
        project.ReadFolder("manual.pdf");
        ASSERT_EQ(project.Save(false), 0);
        auto work = FolderFiles(project.WorkFolder());
        // The record of the data files stays in the work folder and is never published.
        EXPECT_EQ(work, (std::vector<std::string>{".datafiles", "Show.exe", "autorun.inf", "clip.mp4.qrf",
                                                  "deck.pptx.qrf", "manual.pdf.qrf", "sheet.xlsx.qrf", "start.exe.qrf",
                                                  "sub/guide.pdf.qrf", "sub/readme.txt.qrf"}));
        work.erase(work.begin());
        EXPECT_EQ(project.Publish(kPublishKindCD), 0);
        EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindCD)), work);
        EXPECT_EQ(project.Publish(kPublishKindEXE), 0);
        EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindEXE)), std::vector<std::string>{"Show.exe"});
        const auto listing = RunProcess({"unzip", "-Z1", (project.PublishFolder(kPublishKindEXE) / "Show.exe").string()});
        EXPECT_NE(listing.out.find("sub/guide.pdf.qrf\n"), std::string::npos) << listing.out;
        EXPECT_EQ(listing.out.find(".datafiles"), std::string::npos) << listing.out;
    }
    // A ZIP of the work folder.
    {
        RoadProject project;
        project.MakeBaseFolder();
        ASSERT_TRUE(project.Create());
        project.ReadFolder("start.exe");
        ASSERT_EQ(project.Save(false, true), 0);
        EXPECT_EQ(FolderFiles(project.WorkFolder()), std::vector<std::string>{"Show.zip"});
    }
    // A video project: the encrypted videos beside the data file, all of it published.
    {
        RoadProject project;
        WriteBytes(project.Base() / "intro.mp4", roadtest::Mp4Bytes("intro"));
        WriteBytes(project.Base() / "clips" / "part 2.mp4", roadtest::Mp4Bytes("part"));
        ASSERT_TRUE(project.Create(true));
        project.ReadFolder("intro.mp4");
        ASSERT_EQ(project.Save(false), 0);
        auto work = FolderFiles(project.WorkFolder());
        EXPECT_EQ(work, (std::vector<std::string>{".datafile", "Show.exe", "Show.qrf", "autorun.inf",
                                                  "clips/part 2.mp4.moskvideo", "intro.mp4.moskvideo"}));
        work.erase(work.begin());  // the record is no part of a publication
        EXPECT_EQ(project.Publish(kPublishKindUSB), 0);
        EXPECT_EQ(FolderFiles(project.PublishFolder(kPublishKindUSB)), work);
    }
    // The PDF documents extracted beside the data file.
    {
        RoadProject project;
        project.MakeBaseFolder();
        ASSERT_TRUE(project.Create());
        project.config.EveryFileInItsOwnQrf = false;
        project.config.PDFStartFromInstFolder = true;
        project.ReadFolder("manual.pdf");
        ASSERT_EQ(project.Save(false), 0);
        EXPECT_EQ(FolderFiles(project.WorkFolder()),
                  (std::vector<std::string>{".datafile", "Show.exe", "Show.qrf", "autorun.inf", "manual.pdf",
                                            "sub/guide.pdf"}));
        EXPECT_TRUE(fs::is_empty(project.Temp()));
    }
}

TEST(Road, FailurePaths) {
    RoadProject project;
    project.MakeBaseFolder();
    ASSERT_TRUE(project.Create());
    project.ReadFolder("start.exe");

    // A missing player: 11 and its message.
    project.Ini().PlayerFile->SetString((project.Dir() / "yarvplayer.exe").string());
    EXPECT_EQ(project.Save(false), kDeployPlayerCopyFailed);
    EXPECT_EQ(SaveResultMessage(kDeployPlayerCopyFailed).TextId, 1596);
    EXPECT_TRUE(FolderFiles(project.WorkFolder()).empty());

    project.Ini().PlayerFile->SetString(roadtest::StandInPlayer().string());
    ASSERT_TRUE(project.Reopen());
    ASSERT_EQ(project.Save(false), 0);

    // A target folder that cannot be created: 1202.
    WriteBytes(project.PublishFolder(kPublishKindCD), "a file in the way");
    EXPECT_EQ(project.Publish(kPublishKindCD), kPublishTargetMissing);
    EXPECT_EQ(PublishResultMessage(kPublishTargetMissing, "x").TextId, 1332);

    // A single-file build that fails: 1204, shown like 1203, and no target folder left.
    {
        static const unsigned char bad[] = "damaged stub";
        const TResourceEntry table[] = {{"EXE_STUB", "BIN", bad, bad + sizeof bad - 1}};
        TResourceTableRegistration registration(table, 1);
        EXPECT_EQ(project.Publish(kPublishKindEXE), kPublishExeBuildFailed);
    }
    EXPECT_FALSE(fs::exists(project.PublishFolder(kPublishKindEXE)));
    EXPECT_EQ(PublishResultMessage(kPublishExeBuildFailed, "x").TextId, PublishResultMessage(kPublishUnexpectedError, "x").TextId);

    // No temporary file of any step is left behind.
    EXPECT_TRUE(fs::is_empty(project.Temp()));
}

}  // namespace

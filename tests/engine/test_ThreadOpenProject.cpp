// The open thread: file list and start file from tblData, the video list of a video project.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/engine/support/RoadProject.h"

namespace {

namespace fs = std::filesystem;
using roadtest::RoadProject;
using roadtest::WriteBytes;

TEST(ThreadOpenProject, NewProjectGivesAnEmptyListWithoutStartFile) {
    RoadProject project;
    ASSERT_TRUE(project.Create());
    EXPECT_EQ(project.files.Count(), 0);
    EXPECT_EQ(project.files.GetStartFileName(), "");
    // An empty list alone would not show that the video list was skipped, so the log line is
    // checked as well.
    EXPECT_TRUE(project.Log().Has("do not read video file list... (no video project)"));
}

TEST(ThreadOpenProject, ListsComeBackFromTheDatabaseWithTheStartFileMatchedExactly) {
    RoadProject project;
    WriteBytes(project.Base() / "Start.EXE", "MZ program");
    WriteBytes(project.Base() / "docs" / "Read Me.txt", "text");
    ASSERT_TRUE(project.Create());
    // The start file is named by its stored ID, which is lower case: "Start.EXE" on disk becomes
    // "start.exe".
    project.ReadFolder("start.exe");
    ASSERT_EQ(project.Save(true), 0);

    // Reopening fills the lists from the database, so the checks below see what was stored and not
    // what ReadFolder left in memory.
    ASSERT_TRUE(project.Reopen());
    ASSERT_EQ(project.files.Count(), 2);
    EXPECT_EQ(project.files.GetItem(0).Filename, "docs\\read me.txt");
    // The ID is lower case with a backslash, while FullPath keeps the spelling on disk, which
    // matters where file names are case-sensitive.
    EXPECT_EQ(project.files.GetItem(0).FullPath, (project.Base() / "docs" / "Read Me.txt").string());
    for (int i = 0; i < project.files.Count(); ++i) {
        EXPECT_EQ(project.files.GetItem(i).State, TQrnState::Stored);
        EXPECT_EQ(project.files.GetItem(i).BlobState, TQrnBlobState::Current);
    }
    EXPECT_EQ(project.files.GetStartFileName(), "start.exe");

    // A StartFile that differs in letter case from the stored ID sets no start file.
    thrdOpenProject thread;
    // The thread works on the store that Reopen left open and on lists that are already filled. A
    // count that is still 2 afterwards shows that a second read does not append.
    thread.Store = &project.store;
    thread.Files = &project.files;
    thread.VideoFiles = &project.videoFiles;
    thread.Config = &project.config;
    thread.BaseFolder = project.config.BasePath;
    thread.StartFileName = "Start.exe";
    int pumped = 0;
    thread.RunAndWait([&] { ++pumped; });
    EXPECT_FALSE(thread.Busy);
    EXPECT_EQ(project.files.Count(), 2);
    EXPECT_EQ(project.files.GetStartFileName(), "");
}

TEST(ThreadOpenProject, VideoListIsReadOnlyInAVideoProject) {
    RoadProject project;
    WriteBytes(project.Base() / "a.mp4", roadtest::Mp4Bytes("a"));
    WriteBytes(project.Base() / "clips" / "b.mp4", roadtest::Mp4Bytes("b"));
    ASSERT_TRUE(project.Create(true));
    project.ReadFolder("clips\\b.mp4");
    ASSERT_EQ(project.Save(true), 0);

    ASSERT_TRUE(project.Reopen());
    ASSERT_EQ(project.videoFiles.Count(), 2);
    EXPECT_EQ(project.videoFiles.GetStartFileName(), "clips\\b.mp4");
    EXPECT_TRUE(project.Log().Has("Read video file list.."));

    // The same database read as an ordinary project: the video list is left as it is.
    project.config.IsVideoProject = false;
    project.videoFiles.Clear();
    // This entry is not in the database, which still holds two videos. Reading them would change
    // the count or the name, so finding just "kept.mp4" shows the list was neither cleared nor
    // extended.
    project.videoFiles.Add().Filename = "kept.mp4";
    ReadProjectLists(project.store, project.files, project.videoFiles, project.config);
    ASSERT_EQ(project.videoFiles.Count(), 1);
    EXPECT_EQ(project.videoFiles.GetItem(0).Filename, "kept.mp4");
}

}  // namespace

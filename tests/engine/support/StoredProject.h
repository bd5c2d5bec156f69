#pragma once
// A project "Show" over a base folder, made and stored with the engine's routines as the window's
// create, read and save do: <projects>/Show.qrn with the product name "Show Case". `adjust`
// changes the settings before the folder is read (video project, passwords ...); without a start
// video the file list is read and `startFile` becomes the start file, with one the video list is
// read and that video starts. Returns the project file.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ThreadOpenProject.h"
#include "ThreadSaveProject.h"
#include "acrdbUtils.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"
#include "inidrell.h"
#include "RoadTestSupport.h"

namespace roadtest {

// The generator's program settings (in the registry a child process shares) make it copy the
// stand-in player: the setting PlayerFile, which counts while Dbg is on.
inline void UseStandInPlayer() {
    TDrellIni ini(TDrellIniKind::Generator);
    ini.Dbg->SetBoolean(true);
    ini.PlayerFile->SetString(StandInPlayer().string());
}

struct TStoredProjectPlan {
    std::string startFile = "start.exe";
    std::string startVideo;  // a video project's start video; empty for a project of files
    std::function<void(TQrnConfig&)> adjust;
};

inline std::string MakeStoredProject(const std::filesystem::path& projects, const std::filesystem::path& base,
                                     const TStoredProjectPlan& plan = {}) {
    const std::string file = (projects / "Show.qrn").string();
    std::filesystem::create_directories(projects);
    TDbDatabasePtr database;
    TDbTablePtr table;
    TQrnConfig config;
    TQrnFiles files;
    TQrnVideoFiles videoFiles;
    EXPECT_TRUE(CreateProjectDatabase(file));
    EXPECT_TRUE(OpenProjectDatabase(file, database, table, config, false, true, false, 3));
    config.BasePath = base.string() + "/";
    config.Productname = "Show Case";
    if (plan.adjust) plan.adjust(config);
    ReadProjectLists(files, videoFiles, config);
    if (plan.startVideo.empty()) {
        files.ReadFolder(config.BasePath, true, "Show", file);
        EXPECT_TRUE(files.SetStartFile(files.FindByFilename(plan.startFile)));
    } else {
        videoFiles.ReadFolder(config.BasePath, true, "Show", file);
        videoFiles.SetStartFileByName(plan.startVideo);
    }
    EXPECT_EQ(SaveProject(true, false, config, {}, {}, (projects / "Show" / "Work").string() + "/", "Show", file,
                          database, table, files, videoFiles),
              0);
    CloseDatabaseAndTable(database, table);
    return file;
}

}  // namespace roadtest

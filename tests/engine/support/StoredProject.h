#pragma once
// A project "Show" over a base folder, made and stored with the publishing job's open and save
// steps as the window's create, read and save do: <projects>/Show.qrn with the product name
// "Show Case" and the open defaults of a new project. `adjust` changes the settings before the
// folder is read (video project, passwords ...); without a start video the file list is read and
// `startFile` becomes the start file, with one the video list is read and that video starts.
// Returns the project file.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/PublishJob.h"
#include "engine/ThreadOpenProject.h"
#include "engine/ThreadSaveProject.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"
#include "tests/engine/support/RoadTestSupport.h"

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
    TProjectStore store;
    TQrnConfig config;
    TQrnFiles files;
    TQrnVideoFiles videoFiles;
    const TProjectState project{config, files, videoFiles, store};
    TLoadProjectRequest load;
    load.File = file;
    load.Name = "Show";
    load.IsNew = true;
    load.BeforeReadingLists = [&](TQrnConfig& settings) {
        settings.BasePath = base.string() + "/";
        settings.Productname = "Show Case";
        if (plan.adjust) plan.adjust(settings);
    };
    EXPECT_TRUE(CreateProjectDatabase(file));
    EXPECT_EQ(LoadProject(load, project).Outcome, TLoadProjectOutcome::Loaded);
    if (plan.startVideo.empty()) {
        files.ReadFolder(config.BasePath, true, "Show", file);
        EXPECT_TRUE(files.SetStartFile(files.FindByFilename(plan.startFile)));
    } else {
        videoFiles.ReadFolder(config.BasePath, true, "Show", file);
        videoFiles.SetStartFileByName(plan.startVideo);
    }
    TSaveStepRequest save;
    save.ProjectFile = file;
    save.PublicationName = "Show";
    save.SaveOnly = true;
    EXPECT_EQ(SaveAndDeployProject(save, project).Code, 0);
    store.Close();
    return file;
}

}  // namespace roadtest

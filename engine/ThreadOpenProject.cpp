#include "ThreadOpenProject.h"

#include <exception>

#include "DbEngine.h"
#include "ZyLog.h"
#include "acrdbUtils.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"

bool thrdOpenProject::ReadVideoFileList(const std::string& baseFolder) {
    return ::ReadVideoFileList(*VideoFiles, baseFolder);
}

void thrdOpenProject::Execute() {
    try {
        TStrings ids;
        ReadStoredFileIDs(ids);
        Files->LoadFromIDList(ids, BaseFolder);
        Files->SetStoredStamps(ReadStoreStamps(TDbDatabase::ByName(kDbNameProject)));
        Files->SetStartFileByName(StartFileName);
        if (Config->IsVideoProject) {
            GetLog().Debug("Read video file list..");
            ReadVideoFileList(BaseFolder);
            VideoFiles->SetStartFileByName(VideoStartFileName);
        } else {
            GetLog().Debug("do not read video file list... (no video project)");
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("thread to open project failed", e);
    }
}

void ReadProjectLists(TQrnFiles& files, TQrnVideoFiles& videoFiles, TQrnConfig& config, const TWaitEventPump& pump) {
    thrdOpenProject thread;
    thread.Files = &files;
    thread.VideoFiles = &videoFiles;
    thread.BaseFolder = config.BasePath;
    thread.StartFileName = config.StartFile;
    thread.VideoStartFileName = config.VideoStartFile;
    thread.Config = &config;
    GetLog().Debug("Starting thread(open project)...");
    thread.RunAndWait(pump);
    GetLog().Debug("thread(open project) done.");
}

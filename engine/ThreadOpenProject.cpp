/*
 * Rebuilds a project's in-memory lists on a worker thread while the caller waits. ReadProjectLists
 * lends its objects to a thread on its own stack and returns that thread's code. Execute reads the
 * file list first and the video list second, and the failure paths share MarkListsNotLoaded.
 */
#include "engine/ThreadOpenProject.h"

#include <exception>

#include "platform/DbEngine.h"
#include "engine/ResultCodes.h"
#include "shared/core/ZyLog.h"
#include "engine/ProjectStore.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"

bool thrdOpenProject::ReadVideoFileList(const std::string& baseFolder) {
    // The leading :: picks the free function; unqualified, the name would find this one-argument
    // member.
    return ::ReadVideoFileList(*Store, *VideoFiles, baseFolder);
}

void thrdOpenProject::MarkListsNotLoaded() {
    if (Files) Files->Loaded = false;
    // Outside a video project the video list keeps its flag, since Execute does not read it then.
    if (VideoFiles && Config && Config->IsVideoProject) VideoFiles->Loaded = false;
}

void thrdOpenProject::Execute() {
    // Failure is assumed first, so the early return below needs no code of its own.
    ResultCode = kOpenListsNotRead;
    // Until each list has been read whole it does not stand for the project's content.
    MarkListsNotLoaded();
    try {
        TStrings ids;
        if (!Store || !Store->Files().ReadIds(ids)) {
            GetLog().Error("thread to open project failed: the stored files cannot be listed.");
            return;
        }
        Files->LoadFromIDList(ids, BaseFolder);
        // Set only after loading returns; an exception in it leaves the flag false.
        Files->Loaded = true;
        Files->SetStoredStamps(ReadStoreStamps(*Store));
        Files->SetStartFileByName(StartFileName);
        if (Config->IsVideoProject) {
            GetLog().Debug("Read video file list..");
            ReadVideoFileList(BaseFolder);
            VideoFiles->Loaded = true;
            VideoFiles->SetStartFileByName(VideoStartFileName);
        } else {
            GetLog().Debug("do not read video file list... (no video project)");
        }
        ResultCode = kOpenOk;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("thread to open project failed", e);
        // Needed again: if the video part throws, Files->Loaded is already true, and both lists
        // must end as not loaded.
        MarkListsNotLoaded();
        ResultCode = kOpenListsNotRead;
    }
}

void thrdOpenProject::OnUnhandledError() {
    MarkListsNotLoaded();
    ResultCode = kOpenListsNotRead;
}

void thrdOpenProject::OnStartFailed(const std::exception& cause) {
    GetLog().ErrorWithException("thread to open project failed", cause);
    MarkListsNotLoaded();
    ResultCode = kOpenListsNotRead;
}

int ReadProjectLists(TProjectStore& store, TQrnFiles& files, TQrnVideoFiles& videoFiles, TQrnConfig& config,
                     const TWaitEventPump& pump) {
    thrdOpenProject thread;
    thread.Store = &store;
    thread.Files = &files;
    thread.VideoFiles = &videoFiles;
    thread.BaseFolder = config.BasePath;
    thread.StartFileName = config.StartFile;
    thread.VideoStartFileName = config.VideoStartFile;
    thread.Config = &config;
    GetLog().Debug("Starting thread(open project)...");
    const int code = thread.RunAndWait(pump);
    GetLog().Debug("thread(open project) done.");
    return code;
}

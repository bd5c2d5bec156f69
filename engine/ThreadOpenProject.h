#pragma once
// thrdOpenProject: rebuilds the file list and, in a video project, the video list of a project
// from its open database (unit ThreadOpenProject). The project's store stays open while the
// thread runs and nothing else uses it meanwhile. Every failure is logged. ResultCode is
// kOpenOk when the lists were read, else kOpenListsNotRead (ResultCodes.h): the stored file IDs
// could not be read, the thread failed or could not be started. The lists that were not read
// whole are then marked not loaded (Loaded false), so that no later save takes them for the
// project's content and deletes its rows.

#include <string>

#include "engine/ThreadBase.h"

class TProjectStore;
class TQrnConfig;
class TQrnFiles;
class TQrnVideoFiles;

class thrdOpenProject final : public TWorkerThread {
public:
    ~thrdOpenProject() override { JoinOnDestroy(); }

    // Inputs (not owned), set before the thread starts.
    TProjectStore* Store = nullptr;   // the open project
    TQrnFiles* Files = nullptr;
    TQrnVideoFiles* VideoFiles = nullptr;
    std::string BaseFolder;           // the setting BasePath
    std::string StartFileName;        // the setting StartFile
    std::string VideoStartFileName;   // the setting VideoStartFile
    TQrnConfig* Config = nullptr;

    // Fills the video list from the stored row "videoFiles".
    bool ReadVideoFileList(const std::string& baseFolder);

protected:
    void Execute() override;
    void OnUnhandledError() override;
    // kOpenListsNotRead with "thread to open project failed" and the cause; both lists are
    // marked not loaded.
    void OnStartFailed(const std::exception& cause) override;

private:
    void MarkListsNotLoaded();
};

// Runs the open thread for the project's lists with the settings BasePath, StartFile and
// VideoStartFile, waiting as SaveProject does (pump every 40 ms, or blocking when headless).
// Returns the thread's code (kOpenOk or kOpenListsNotRead).
int ReadProjectLists(TProjectStore& store, TQrnFiles& files, TQrnVideoFiles& videoFiles, TQrnConfig& config,
                     const TWaitEventPump& pump = {});

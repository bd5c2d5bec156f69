#pragma once
// thrdOpenProject: rebuilds the file list and, in a video project, the video list of a project
// from its open database (unit ThreadOpenProject). The project database must be open under its
// process-wide name (acrdbUtils.h) while the thread runs. The thread has no result code: the
// caller goes on with what the lists hold; every failure is logged.

#include <string>

#include "ThreadBase.h"

class TQrnConfig;
class TQrnFiles;
class TQrnVideoFiles;

class thrdOpenProject final : public TWorkerThread {
public:
    ~thrdOpenProject() override { JoinOnDestroy(); }

    // Inputs (not owned), set before the thread starts.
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
};

// Runs the open thread for the project's lists with the settings BasePath, StartFile and
// VideoStartFile, waiting as SaveProject does (pump every 40 ms, or blocking when headless).
void ReadProjectLists(TQrnFiles& files, TQrnVideoFiles& videoFiles, TQrnConfig& config,
                      const TWaitEventPump& pump = {});

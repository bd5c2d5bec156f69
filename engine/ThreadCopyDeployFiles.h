#pragma once
// thrdCopyDeployFiles: the publish thread. Copies the prepared work folder into the publication
// folder ("Publish CD", "Publish EXE" or "Publish USB") and, for the EXE publication, turns that
// folder into one self-extracting program (SelfExtractingExe.h).
//
// Result codes (ResultCodes.h): 0, 1201 copying failed, 1202 the target folder cannot be made,
// 1203 an unexpected error, 1204 the self-extracting program could not be built (the target
// folder is then removed, so no half-made publication stays behind).

#include <string>

#include "ThreadBase.h"

// Publication kinds.
constexpr int kPublishKindCD = 1;
constexpr int kPublishKindEXE = 2;
constexpr int kPublishKindUSB = 3;

class thrdCopyDeployFiles final : public TWorkerThread {
public:
    ~thrdCopyDeployFiles() override { JoinOnDestroy(); }

    std::string SourceFolder;        // the work folder
    std::string PublicationName;
    std::string TargetFolder;        // the publication folder, with a trailing separator
    bool CopyAll = false;            // the whole work folder instead of the three known files
    int Kind = 0;                    // kPublishKindCD, kPublishKindEXE, kPublishKindUSB
    std::string IconFile;            // EXE only: a temporary icon file for the program, or empty
    bool IconNotApplied = false;     // EXE only: the program was made without the icon file given

    // Copies the deploy files from source into target; false (logged) on failure.
    bool CopyDeployFiles(const std::string& target, const std::string& source, const std::string& name);

protected:
    void Execute() override;
};

// CopyAll as the publish command sets it: for a start file of type pdf, flv, swf, ppt, pptx or
// xlsx the setting EveryFileInItsOwnQrf decides, otherwise whether it is a video project.
bool PublishCopiesAll(const std::string& startFile, bool everyFileInItsOwnQrf, bool isVideoProject);

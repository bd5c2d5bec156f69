#pragma once
// thrdCopyDeployFiles: the publish thread. Copies the prepared work folder into the publication
// folder ("Publish CD", "Publish EXE" or "Publish USB") and, for the EXE publication, turns that
// folder into one self-extracting program (SelfExtractingExe.h).
//
// Result codes (ResultCodes.h): 0, 1201 copying failed, 1202 the target folder cannot be made,
// 1203 an unexpected error, 1204 the self-extracting program could not be built, 1205 a data file
// in the publication folder is open in a reader (InUseFile names it; nothing is touched), 1206
// cancelled by the publisher (nothing of it is left).
//
// The single-file program is written straight from the work folder into the staging folder; CD
// and USB publications are copied file by file (by the file system's own copy where it can). A
// program made from the work folder as it is now, with the same stub and icon, is kept as it is
// (its record lies in the work folder).
//
// A publication is built in a staging folder beside the target (PublishStagingFolder) and takes
// the target's place only when complete, by one rename (an exchange with an earlier publication).
// A failed or killed run therefore leaves the earlier publication or none, never a partial one;
// the staging folders that a killed run left behind are removed by the next run.

#include <filesystem>
#include <string>

#include "engine/SelfExtractingExe.h"
#include "engine/ThreadBase.h"
#include "platform/ZyTypes.h"

class TWorkProgress;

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
    std::string InUseFile;           // after 1205: the data file that is open in a reader
    // Told each file copied or packed; its cancel flag stops the publication between files
    // (1206: the staging folder is removed, an earlier publication stays). Not owned.
    TWorkProgress* Progress = nullptr;

    // Copies the deploy files from source into target; false (logged) on failure.
    bool CopyDeployFiles(const std::string& target, const std::string& source, const std::string& name);
    // The files of the single-file program, relative to the source folder: those CopyDeployFiles
    // would copy (with CopyAll the whole folder, the list stays empty). False (logged) when the
    // source folder or a needed file is missing.
    bool ExeEntries(const std::string& source, const std::string& name, TStrings& entries) const;

protected:
    void Execute() override;
    // Code 1203 with "Copy deploy files failed" and the cause.
    void OnStartFailed(const std::exception& cause) override;

private:
    // EXE: the program in the publication folder is the one made from the work folder as it is
    // now (SelfExtractingExe.h): it stays as it is.
    bool ProgramKept(const std::string& folder);
    // The publication written into the staging folder (the program, or the copied files); sets
    // ResultCode when that fails.
    void WriteIntoStaging(const std::filesystem::path& staging);
    // The staging folder on the disk and renamed into the publication folder's place.
    void MoveIntoPlace(const std::filesystem::path& staging, const std::filesystem::path& folder);

    bool cancelled_ = false;  // the last CopyDeployFiles was cancelled between files
    TProgramInputs programInputs_;  // EXE: what went into the program being made
};

// CopyAll as the publish command sets it: for a start file of type pdf, flv, swf, ppt, pptx or
// xlsx the setting EveryFileInItsOwnQrf decides, otherwise whether it is a video project. With
// PDFStartFromInstFolder on the work folder holds the extracted PDF documents as well, so
// everything is copied.
bool PublishCopiesAll(const std::string& startFile, bool everyFileInItsOwnQrf, bool isVideoProject,
                      bool pdfStartFromInstFolder);

// The publication folder a target text names: without its trailing separator. A text without
// trailing separator names the folder itself.
std::string PublicationFolderOf(const std::string& targetFolder);
// The staging folder of a publication folder: its path + kPublishStagingSuffix. While an earlier
// publication is being replaced it may also be parked under the staging name + "-old".
inline constexpr const char* kPublishStagingSuffix = ".staging";
std::string PublishStagingFolder(const std::string& publicationFolder);
// Removes the staging folders a run left behind beside the publication folder; false when one
// stays.
bool RemovePublishStaging(const std::string& publicationFolder);

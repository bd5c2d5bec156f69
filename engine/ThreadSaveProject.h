#pragma once
// Saving a project and preparing it for publishing (unit ThreadSaveProject).
//
// SaveProject runs on the caller's thread: it stores the settings into the caller's open project
// store, closes it, hands everything to a thrdSaveProject and waits for it (running the caller's
// event pump every 40 ms, or blocking when headless). The thread opens the project in a store of
// its own, stores the file list, the pictures and the video list, compacts the database when
// rows were deleted and, unless only storing was asked, checks the stored project beside
// rebuilding the work folder (DeployWorkFolder), encrypts the videos and writes the PDF documents
// out when the project wants them.
//
// Result codes: ResultCodes.h (0, 1, 2, 3, 4, 11, 12, 13, 15, 16, 31, 77, 90, 91).

#include <string>

#include "engine/ThreadBase.h"
#include "engine/acrdbUtils.h"

class TEarlyDataFiles;
class TQrnConfig;
class TWorkProgress;
class TQrnFiles;
class TQrnVideoFiles;

class thrdSaveProject final : public TWorkerThread {
public:
    ~thrdSaveProject() override { JoinOnDestroy(); }

    // The thread's own store of the project, closed when the thread is not at work.
    TProjectStore Store;
    // Inputs (not owned), set before the thread starts.
    TQrnFiles* Files = nullptr;
    TQrnVideoFiles* VideoFiles = nullptr;
    TQrnConfig* Config = nullptr;   // also read for the reader, PDF and autorun settings
    std::string ProjectFile;
    TPictureBytes SplashPicture;    // BMP bytes, empty for none
    TPictureBytes IconPicture;      // ICO bytes, empty for none
    std::string PublicationName;
    std::string WorkFolder;
    bool ZipOutput = false;
    bool SplitData = false;         // one data file per published file
    bool SaveOnly = false;          // store only; the work folder stays untouched
    // Told the steps and files; its cancel flag stops the work between files: before the files
    // are stored nothing is (kSaveCancelled), after that the work folder is given up
    // (kDeployCancelled). Not owned; empty: none.
    TWorkProgress* Progress = nullptr;

protected:
    // The steps of a save in their order (TSaveRun in the .cpp).
    void Execute() override;
    // Code 2 with "Error on preparing deployment." and the cause.
    void OnStartFailed(const std::exception& cause) override;
};

// What the deploy step builds in the work folder.
struct TDeployOptions {
    std::string Folder;       // the work folder, with its trailing separator
    std::string Name;         // the publication name: <Name>.exe, <Name>.qrf, <Name>.zip
    std::string ProjectFile;
    std::string ProductName;  // the label line of autorun.inf (the setting Productname)
    bool Split = false;       // one data file per published file
    bool Zip = false;         // the files packed into <Name>.zip in place of lying in the folder
    bool Compact = false;     // the one data file compacted while it is prepared
    // Told the data files; its cancel flag stops the per-file data files between files
    // (kDeployCancelled). Not owned; empty: none.
    TWorkProgress* Progress = nullptr;
    // Per-file data files made while the files were stored (not owned; empty: none).
    TEarlyDataFiles* Early = nullptr;
};

// Fills the work folder afresh (player, data file or per-file data files, autorun.inf, optional
// ZIP). A data file in the folder that a reader holds open for writing stops it before anything
// is deleted (16). Result 0, 11, 12, 13, 15, 16 or 91.
int DeployWorkFolder(const TDeployOptions& options, const TQrnConfig& config);

// The player program the deploy step copies: the program setting PlayerFile while Dbg is on,
// else "yarvplayer.exe" in the generator's own folder.
std::string DeployPlayerSource();

// A value for one line of autorun.inf: every control character (C0, DEL, C1, and the Unicode line
// and paragraph separators) becomes a blank, so that no value can start a line of its own.
std::string AutorunValue(const std::string& value);
// The five lines of autorun.inf, each ended by CR LF (UTF-8 here; written in Windows-1252).
std::string AutorunText(const std::string& name, const std::string& productName);
// UTF-8 -> Windows-1252; a character that code page lacks becomes "?".
std::string Utf8ToWindows1252(const std::string& text);
// Writes autorun.inf in Windows-1252, replacing an old one; false when it cannot be written.
bool WriteAutorunFile(const std::string& path, const std::string& name, const std::string& productName);

// Whether the data goes into one data file per published file: only for a start file of type
// pdf, flv, swf, ppt, pptx or xlsx (ignoring case), where the setting EveryFileInItsOwnQrf
// decides, and never in a video project. Logs its reasoning.
bool SaveSplitsData(const TQrnConfig& config);

// What a save is asked to do.
struct TSaveProjectRequest {
    bool SaveOnly = false;        // store only; the work folder stays untouched
    bool ZipOutput = false;       // a ZIP archive of the work folder besides
    TPictureBytes IconPicture;    // ICO bytes, empty for none
    TPictureBytes SplashPicture;  // BMP bytes, empty for none
    std::string WorkFolder;       // with its trailing separator
    std::string PublicationName;
    std::string ProjectFile;
    TWaitEventPump Pump;  // runs while the thread works; empty: blocks
    TWorkProgress* Progress = nullptr;  // steps, files and the cancel flag (not owned)
};

// Stores the project and, unless SaveOnly, rebuilds its work folder. splitData, when given, is
// told the road the save took (SaveSplitsData), so that a caller that looks at the work folder
// afterwards does not decide it again. The store holds the caller's
// open project; it is closed afterwards (also on success), except when storing the settings
// fails (31), which leaves it open.
int SaveProject(const TSaveProjectRequest& request, TQrnConfig& config, TProjectStore& store, TQrnFiles& files,
                TQrnVideoFiles& videoFiles, bool* splitData = nullptr);

#pragma once
// The project database as files (unit acrdbUtils), shared by generator and reader: creating a
// blank project file, preparing a data file for a publication, the check
// that ends a save, and writing stored files out. What is done on an open project database goes
// through its TProjectStore (ProjectStore.h).
//
// Every routine that returns a success flag catches its own failures, writes what happened to
// the process log and shows no message.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/DbEngine.h"
#include "engine/ProjectSchema.h"
#include "engine/ProjectStore.h"
#include "platform/ZyTypes.h"

class TQrnConfig;

// Creates a blank project database file (both tables empty). The file must not exist yet. The
// name kDbNameProject is held meanwhile, so no project may be open under it.
bool CreateProjectDatabase(const std::filesystem::path& path);
// Opens the file exclusively, removes the project's own "StoredFileStamps" row (overwritten in
// the file), marks it as a data file and compacts it when asked. Opens under kDbNameProject.
bool PrepareDatabaseForDeployment(const std::filesystem::path& path, bool compact);
// The check that ends a save of the project file: the file opens (exclusively, or shared and
// read only when it runs beside others that only read it), passes the engine's quick check and
// holds the record's settings XML exactly as the record gives it. The file is open under the
// name meanwhile (another than the project database's lets it run while that name is in use
// elsewhere).
enum class TStoredProjectCheck { Ok, Damaged, SettingsDiffer };
TStoredProjectCheck CheckStoredProject(const std::filesystem::path& path, const TQrnConfig& config,
                                       const char* name = kDbNameProject, TDbOpenMode mode = TDbOpenMode::Exclusive);

// What ExtractFilesFromTable writes and how.
struct TExtractOptions {
    std::string Extension;   // only rows of this extension (ignoring case); empty: every row
    bool AddToList = false;  // each written path appended to the caller's list
    // The virtual-file branch, which goes to the virtual-file layer this system never
    // initialises: files made there, COM servers among them registered, the start program (and
    // its manifest and config) renamed.
    bool VirtualFiles = false;
    bool RegisterCom = false;
    std::string StartFile;
    bool RenameStart = false;
};

// Writes the stored files of an open project into files below the folder, each under its ID.
// Rows in a "noex", "noextract" or "dontextract" folder are skipped, and with an extension only
// rows of that extension are written. A stored name that is no safe relative path ("..",
// absolute, drive, empty component) is refused and logged; an output file that cannot be created
// is logged; both make the result false, and the remaining rows are still written. A folder that
// cannot be created stops the extraction (result false).
bool ExtractFilesFromTable(const std::string& folder, const TProjectFiles& files, const TExtractOptions& options,
                           TStrings& list);

// "dir\start.exe" -> "dir\start .exe"; ".exe.manifest" and ".exe.config" stay together
// ("dir\start .exe.manifest"); a name without extension gets " ." appended.
std::string InsertBlankBeforeExtension(const std::string& path);

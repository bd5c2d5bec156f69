#pragma once
// Operations on the project database (unit acrdbUtils), shared by generator and reader: create,
// open, close, prepare for deployment, the settings row, the named rows of tblSetting, the
// stored file list and the extraction of stored files.
//
// Every routine catches its own failures, writes what happened to the process log and returns
// a success flag; none shows a message. The routines that open no database of their own act on
// the database open under the process-wide name "drellqrndb" (DbEngine.h).

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DbEngine.h"
#include "ProjectSchema.h"
#include "ProjectStore.h"
#include "ZyTypes.h"

class TQrnConfig;

// A table object bound to the database open under a name (the tblData data set). It holds no
// handle: every call finds the database by its name, so a closed database is reported, never
// touched.
class TDbTable {
public:
    explicit TDbTable(std::string databaseName = kDbNameProject) : databaseName_(std::move(databaseName)) {}
    void Open() {
        TDbDatabase::ByName(databaseName_);
        active_ = true;
    }
    void Close() { active_ = false; }
    bool Active() const { return active_; }
    TDbDatabase& Database() const {
        if (!active_) throw DbError("The table \"tblData\" is not open.");
        return TDbDatabase::ByName(databaseName_);
    }
    TStrings ListIds() const { return Database().ListKeys(); }
    std::int64_t Count() const { return Database().KeyedCount(); }
    bool Exists(const std::string& id) const { return Database().KeyExists(id); }
    std::optional<std::int64_t> Size(const std::string& id) const { return Database().KeyedBlobSize(id); }
    void Insert(const std::string& id, const TDbSource& source) const { Database().InsertKeyed(id, source); }
    void Replace(const std::string& id, const TDbSource& source) const { Database().ReplaceKeyed(id, source); }
    bool Read(const std::string& id, const TDbSink& sink) const { return Database().ReadKeyed(id, sink); }
    bool Delete(const std::string& id) const { return Database().DeleteKeyed(id); }
    void DeleteAll() const { Database().DeleteAllKeyed(); }

private:
    std::string databaseName_;
    bool active_ = false;
};

using TDbDatabasePtr = std::unique_ptr<TDbDatabase>;
using TDbTablePtr = std::unique_ptr<TDbTable>;

// The built-in database password, decoded afresh for every create and open. Its source can be
// replaced (tests, tools); nullptr restores the built-in one. An empty password makes every
// create and open fail: no unencrypted database is ever made.
using TDbPasswordSource = std::function<std::string()>;
void SetProjectDatabasePasswordSource(TDbPasswordSource source);
std::string ProjectDatabasePassword();

// Derives the project database key on a thread of its own from construction on, so that the
// first open of a data file does not wait for the derivation (a program starts one at its very
// beginning); the destructor waits for the thread.
class TProjectKeyPreparation {
public:
    TProjectKeyPreparation();
    ~TProjectKeyPreparation();
    TProjectKeyPreparation(const TProjectKeyPreparation&) = delete;
    TProjectKeyPreparation& operator=(const TProjectKeyPreparation&) = delete;

private:
    std::thread thread_;
};

// Creates a blank project database file (both tables empty). The file must not exist yet.
bool CreateProjectDatabase(const std::string& path);
// Releases what the two slots hold, then opens the file under "drellqrndb" and tblData on it.
// (read-only, exclusive): (true, false) shared read-only, (false, false) shared read-write,
// (false, true) exclusive; read-only and exclusive together open exclusively.
bool OpenDatabaseAndTable(const std::string& path, TDbDatabasePtr& database, TDbTablePtr& table,
                          bool readOnly, bool exclusive);
// Closes and releases the table, then the database; either may be empty already.
bool CloseDatabaseAndTable(TDbDatabasePtr& database, TDbTablePtr& table);
// The open of generator and reader in the given mode. Loads the settings; refuses a data file
// unless the options allow it. On failure both slots are empty.
bool OpenProjectDatabase(const std::string& path, TDbDatabasePtr& database, TDbTablePtr& table, TQrnConfig& config,
                         TDbOpenMode mode, const TProjectOpenOptions& options = {});
// Reads the row "XML" into the record (creating the row empty when missing).
bool LoadConfigFromTable(TQrnConfig& config, bool logSettings, bool allowEmpty);
// True when tblSetting holds a row "deployed"; false also when the check fails (logged).
bool IsDeployedDatabase();
// Appends a row "deployed". Failures pass to the caller (EDBEngineError).
void SetDeployedMarker();
// The same on a database open under any name.
void SetDeployedMarker(TDbDatabase& database);
// Opens the file exclusively, removes the project's own "StoredFileStamps" row (overwritten in
// the file), marks it as a data file, closes it and compacts it when asked.
bool PrepareDatabaseForDeployment(const std::string& path, bool compact);
// Stores the record's XML in the row "XML" of the database open under "drellqrndb" (database,
// when given, must be that database).
bool SaveSettingsIntoTable(TDbDatabase* database, const TQrnConfig& config);
// The same on a database open under any name (the per-file data files written side by side).
bool SaveSettingsIntoDatabase(TDbDatabase& database, const TQrnConfig& config);
// The check that ends a save of the project file: the file opens (exclusively, or shared and
// read only when it runs beside others that only read it), passes the engine's quick check and
// holds the record's settings XML exactly as the record gives it. The file is open under the
// name meanwhile (another than the project database's lets it run while that name is in use
// elsewhere).
enum class TStoredProjectCheck { Ok, Damaged, SettingsDiffer };
TStoredProjectCheck CheckStoredProject(const std::string& path, const TQrnConfig& config,
                                       const char* name = kDbNameProject, TDbOpenMode mode = TDbOpenMode::Exclusive);
// Every ID of tblData, in ID order.
bool ReadStoredFileIDs(TStrings& list);

// Named rows of tblSetting (SettingBlob), found by exact name.
// An empty picture deletes the row; otherwise the row holds the picture's bytes.
bool SaveImageIntoTable(const TPictureBytes& picture, const std::string& name, bool asIcon);
// An empty path deletes the row; a path of a file that does not exist changes nothing.
bool SaveFileIntoTable(const std::string& filePath, const std::string& name);
// No stream (nullptr) deletes the row; otherwise the whole stream from its beginning.
bool SaveBlobFromStreamIntoTable(std::istream* stream, const std::string& name);
// The row's bytes into a new file at the path (an existing file is replaced).
bool ReadFileFromTable(const std::string& filePath, const std::string& name);
// The row's bytes appended to the stream at its current position.
bool ReadStreamFromTable(std::ostream& stream, const std::string& name);
// The row's bytes as the picture; a missing row leaves the picture as it is and succeeds, bytes
// that are no picture of the asked form are logged and leave the picture as it is.
bool ReadImageFromTable(TPictureBytes& picture, const std::string& name, bool asIcon);
bool ReadImageFromTableAndSaveToFile(const std::string& filePath, const std::string& name);

// Writes the rows of an open tblData into files below the folder, each under its ID. Rows in a
// "noex", "noextract" or "dontextract" folder are skipped, and with an extension only rows of
// that extension (ignoring case) are written. A stored name that is no safe relative path
// ("..", absolute, drive, empty component) is refused and logged; an output file that cannot
// be created is logged; both make the result false, and the remaining rows are still written.
// A folder that cannot be created stops the extraction (result false). With addToList each
// written path is appended to the list. The virtual-file branch (virtualFiles, registerCom,
// startFile, renameStart) goes to the virtual-file layer, which this system never initialises.
bool ExtractFilesFromTable(const std::string& folder, const std::string& extension, TDbTable& dataSet,
                           TStrings& list, bool virtualFiles, bool registerCom, const std::string& startFile,
                           bool renameStart, bool addToList);

// "dir\start.exe" -> "dir\start .exe"; ".exe.manifest" and ".exe.config" stay together
// ("dir\start .exe.manifest"); a name without extension gets " ." appended.
std::string InsertBlankBeforeExtension(const std::string& path);

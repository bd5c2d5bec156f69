#pragma once
// TProjectStore: one project database -- a project file (.qrn) or a data file (.qrf) -- open in
// this process: its file, the mode it is open in and its connection, with the rows of tblSetting
// (Settings), the pictures among them (Image) and the stored files of tblData (Files). Whoever
// reads or writes a project is handed the store it works on.
//
// A store opens its file under a process-wide name, kDbNameProject unless it is given another.
// The name admits one open database in the process: while one store holds a project open under
// it, an open of a second store under the same name is refused. The per-file split and the check
// after a save read beside it under names of their own.
//
// The operations that return a success flag catch their own failures, write what happened to the
// process log and show nothing; the caller decides what the user sees. The other operations on
// rows throw EDBEngineError, also when the store is not open: nothing is ever done on a closed
// database.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/DbEngine.h"
#include "engine/ProjectSchema.h"
#include "platform/ZyTypes.h"

class TQrnConfig;

// A picture as its encoded bytes (BMP for a bitmap, ICO for an icon); empty means no picture.
using TPictureBytes = std::vector<std::uint8_t>;
enum class TPictureForm { Bitmap, Icon };

// What the open of generator and reader accepts besides a project with its settings.
struct TProjectOpenOptions {
    bool LogSettings = false;    // write the loaded settings to the log
    bool AllowEmpty = false;     // a file without settings yet (a project just created)
    bool AllowDeployed = false;  // a published data file ("deployed" row), as the reader opens it
};

class TProjectStore;

// The rows of tblSetting.
class TProjectSettings {
public:
    explicit TProjectSettings(TProjectStore& store) : store_(store) {}

    // LoadConfigFromTable: reads the row "XML" into the record, creating the row empty when it is
    // missing. An empty text counts only with allowEmpty.
    bool Load(TQrnConfig& config, bool logSettings, bool allowEmpty);
    // SaveSettingsIntoTable: the record's XML into the row "XML" (the masked form to the log).
    bool Save(const TQrnConfig& config);
    // IsDeployedDatabase: a row "deployed" exists; false also when the check fails.
    bool IsDeployed();
    // SetDeployedMarker: appends a row "deployed" (no check for one). Throws.
    void MarkDeployed();

    // SaveFileIntoTable: a path of a file that does not exist changes nothing; an empty path
    // deletes the row.
    bool SaveFile(const std::filesystem::path& filePath, const std::string& name);
    // SaveBlobFromStreamIntoTable: the whole stream from its beginning; no stream (nullptr)
    // deletes the row.
    bool SaveStream(std::istream* stream, const std::string& name);
    // ReadFileFromTable: the row's BLOB into a new file at the path (an existing one is replaced).
    bool ReadFile(const std::filesystem::path& filePath, const std::string& name);
    // ReadStreamFromTable: the row's BLOB appended to the stream at its position.
    bool ReadStream(std::ostream& stream, const std::string& name);

    // The rows themselves; these throw.
    bool Exists(const std::string& name) const;
    std::optional<std::string> Text(const std::string& name) const;
    void SetText(const std::string& name, const std::string& text) const;
    bool Delete(const std::string& name) const;
    std::optional<std::int64_t> BlobSize(const std::string& name) const;
    void WriteBlob(const std::string& name, const TDbSource& source) const;
    bool ReadBlob(const std::string& name, const TDbSink& sink) const;
    // Every row of the source's tblSetting but those with the names given, in the same order.
    void CopyFrom(TProjectStore& source, const TStrings& except) const;

private:
    TDbDatabase& Database() const;

    TProjectStore& store_;
};

// A picture row of tblSetting: an empty picture is no row.
class TProjectImage {
public:
    TProjectImage(TProjectStore& store, std::string name) : store_(store), name_(std::move(name)) {}

    // ReadImageFromTable: the row's bytes as the picture. A missing row leaves the picture as it
    // is and succeeds; bytes that are no picture of the form are logged, leave the picture as it
    // is and succeed as well.
    bool Read(TPictureBytes& picture, TPictureForm form);
    // SaveImageIntoTable: an empty picture deletes the row; bytes that are no picture of the form
    // are refused (false) and the row stays.
    bool Write(const TPictureBytes& picture, TPictureForm form);
    // ReadImageFromTableAndSaveToFile: the row's bytes into a new file; false without a row.
    bool SaveToFile(const std::filesystem::path& filePath);

private:
    TProjectStore& store_;
    std::string name_;
};

// The stored files: the rows of tblData. Every call finds the database anew, so calls on a store
// that was closed meanwhile throw and never touch a closed connection.
class TProjectFiles {
public:
    explicit TProjectFiles(TProjectStore& store) : store_(&store) {}

    // ReadStoredFileIDs: every ID in ID order; false (logged) when they cannot be read.
    bool ReadIds(TStrings& list);

    TStrings Ids() const { return Database().ListKeys(); }
    std::int64_t Count() const { return Database().KeyedCount(); }
    bool Exists(const std::string& id) const { return Database().KeyExists(id); }
    std::optional<std::int64_t> Size(const std::string& id) const { return Database().KeyedBlobSize(id); }
    // A new row; fails when the ID exists.
    void Insert(const std::string& id, const TDbSource& source) const { Database().InsertKeyed(id, source); }
    // The row's content replaced (the row inserted when missing); a failure leaves the old row.
    void Replace(const std::string& id, const TDbSource& source) const { Database().ReplaceKeyed(id, source); }
    bool Read(const std::string& id, const TDbSink& sink) const { return Database().ReadKeyed(id, sink); }
    // The row's content straight into a buffer of its exact size (DbEngine.h).
    bool ReadInto(const std::string& id, char* buffer, std::size_t size) const {
        return Database().ReadKeyedInto(id, buffer, size);
    }
    // The row's content read in pieces straight from the database (DbEngine.h); nullopt without
    // the row.
    std::optional<TDbSource> Source(const std::string& id) const { return Database().KeyedSource(id); }
    bool Delete(const std::string& id) const { return Database().DeleteKeyed(id); }
    void DeleteAll() const { Database().DeleteAllKeyed(); }

    // The database the rows are on (for a savepoint around several changes); throws when the
    // store is not open.
    TDbDatabase& Database() const;
    TProjectStore& Store() const { return *store_; }

private:
    TProjectStore* store_;
};

class TProjectStore {
public:
    explicit TProjectStore(std::string name = kDbNameProject) : name_(std::move(name)) {}
    ~TProjectStore();
    TProjectStore(const TProjectStore&) = delete;
    TProjectStore& operator=(const TProjectStore&) = delete;

    // OpenDatabaseAndTable: closes what the store held, then opens the file in the mode. False
    // (logged "Error opening database and table") when it cannot be opened; the store is closed
    // then.
    bool Open(const std::filesystem::path& path, TDbOpenMode mode);
    // The same, throwing EDBEngineError in place of the log line.
    void OpenOrThrow(const std::filesystem::path& path, TDbOpenMode mode);
    // The same with the project database password given: for a caller that opens many files.
    void OpenOrThrow(const std::filesystem::path& path, TDbOpenMode mode, const std::string& password);
    // OpenProjectDatabase: the open of generator and reader. Loads the settings into the record
    // and refuses a data file unless the options allow it. On failure the store is closed.
    bool OpenProject(const std::filesystem::path& path, TQrnConfig& config, TDbOpenMode mode,
                     const TProjectOpenOptions& options = {});
    // CloseDatabaseAndTable; closing a closed store is fine.
    bool Close();

    bool IsOpen() const { return db_ != nullptr; }
    // The process-wide name the store opens its file under.
    const std::string& Name() const { return name_; }
    // The open file; empty when closed.
    std::filesystem::path Path() const { return db_ ? std::filesystem::path(db_->Path()) : std::filesystem::path(); }
    TDbOpenMode Mode() const { return db_ ? db_->Mode() : TDbOpenMode::ReadOnlyShared; }
    bool IsReadOnly() const { return db_ && db_->IsReadOnly(); }
    // The open database; throws EDBEngineError when the store is not open.
    TDbDatabase& Database();

    TProjectSettings Settings() { return TProjectSettings(*this); }
    TProjectImage Image(const std::string& name) { return TProjectImage(*this, name); }
    TProjectFiles Files() { return TProjectFiles(*this); }

    // Creates a blank project database file (both tables empty) under the name; throws
    // EDBEngineError when it cannot (an existing file is never replaced).
    static void CreateFile(const std::filesystem::path& path, const std::string& name = kDbNameProject);

private:
    std::string name_;
    std::unique_ptr<TDbDatabase> db_;
};

/*
 * Keeps one project database open for a store object and turns requests for settings rows,
 * pictures and stored files into calls on that connection. The row, picture and file objects hold
 * no connection of their own: they go back to the store's Database(), which throws when nothing is
 * open, so an open has to come first. Loading, saving and the picture operations run inside
 * LoggedCall with an error text, while the plain row operations let exceptions through.
 * OpenProject chains the existence check, the open, the marker check and the settings load, and
 * closes the store again unless all of them succeed.
 */
#include "engine/ProjectStore.h"

#include <fstream>
#include <stdexcept>

#include "engine/LoggedCall.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "engine/ProjectPassword.h"
#include "engine/clQrnConfig.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A file sink that writes the whole content into a new file (an existing one is replaced).
class FileTarget {
public:
    // A constructed target has already emptied the file at the path, even if no piece is written
    // later. The callers therefore look for the row before they make one.
    explicit FileTarget(const std::filesystem::path& path)
        : path_(path.string()), out_(path, std::ios::binary | std::ios::trunc) {
        if (!out_) throw std::runtime_error("Cannot create file " + Quoted(path_));
    }
    // The returned function captures this, so the target has to outlive the read it is handed to.
    // A failed write throws out of the sink, so the copy does not go on as if the piece had been
    // stored.
    TDbSink Sink() {
        return [this](const char* data, std::size_t size) {
            out_.write(data, static_cast<std::streamsize>(size));
            if (!out_) throw std::runtime_error("Cannot write file " + Quoted(path_));
        };
    }
    // Closing flushes what the stream still buffers, and a full disk may show only then. The
    // stream's destructor would close without reporting it, so this has to be called after the
    // last piece and before success is returned.
    void Finish() {
        out_.close();
        if (out_.fail()) throw std::runtime_error("Cannot write file " + Quoted(path_));
    }

private:
    // Kept for the error messages, since the stream cannot give its path back.
    std::string path_;
    std::ofstream out_;
};

// What the picture classes accept: a bitmap file starts with "BM", an icon resource with the
// icon header (reserved 0, type 1, at least one image).
std::string PictureProblem(const TPictureBytes& bytes, TPictureForm form) {
    if (form == TPictureForm::Icon) {
        // Type and image count are little-endian 16-bit numbers: 00 00 01 00 02 00 is an icon with
        // two images, while a count of 00 00 is refused. The size test comes first, so shorter
        // input is never indexed.
        if (bytes.size() >= 6 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0 &&
            (bytes[4] | bytes[5]) != 0)
            return {};
        return "Icon image is not valid";
    }
    if (bytes.size() >= 14 && bytes[0] == 'B' && bytes[1] == 'M') return {};
    return "Bitmap image is not valid";
}

// Reads a named row's BLOB whole: only for pictures, which are small.
TPictureBytes ReadPictureBytes(TDbDatabase& db, const std::string& name) {
    TPictureBytes bytes;
    // The content may arrive in several pieces, so each one is appended at the end.
    db.ReadNamedBlob(name, [&bytes](const char* data, std::size_t size) {
        bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(data),
                     reinterpret_cast<const std::uint8_t*>(data) + size);
    });
    return bytes;
}

}  // namespace

// --- Settings rows ---------------------------------------------------------------------------

bool TProjectSettings::Load(TQrnConfig& config, bool logSettings, bool allowEmpty) {
    return LoggedCall("Error reading XML from table!", [&] {
        TDbDatabase& db = Database();
        std::string text;
        // A missing row and a stored empty text are treated alike from here on: both hand an empty
        // text to LoadFromXml.
        if (auto stored = db.ReadNamedText(kSettingsXmlRow)) {
            text = *stored;
        } else {
            GetLog().Debug("Creating Setting entry...");
            db.WriteNamedText(kSettingsXmlRow, "");
        }
        bool ok = false;
        const int loaded = config.LoadFromXml(text);
        if (loaded == kQrnConfigLoadOk) {
            ok = true;
        } else if (loaded == kQrnConfigLoadEmpty) {
            // Empty settings are an error unless the caller expects them, as the open of a just
            // created project does.
            ok = allowEmpty;
            if (!ok) GetLog().Error("No XML at opening the project!");
        } else {
            GetLog().Error("Error " + std::to_string(loaded) + " reading Config.");
        }
        if (logSettings) config.LogSettings();
        return ok;
    });
}

bool TProjectSettings::Save(const TQrnConfig& config) {
    return LoggedCall("Error saving settings into database.", [&] {
        GetLog().Debug("SaveSettingsIntoTable...");
        TDbDatabase& db = Database();
        std::string xml;
        // The XML is built completely before the row is written, so a record that cannot be turned
        // into XML leaves the stored settings as they were.
        if (config.SaveToXml(xml, false) != 0) {
            GetLog().Error("Data seems not to be XML compatible!");
            return false;
        }
        // The log gets a second, masked text and never the one that is stored. It is built only
        // when debug lines are written at all.
        if (GetLog().IsDebugLogged()) {
            std::string masked;
            config.SaveToXml(masked, true);
            GetLog().Debug("Settings to save: " + masked);
        }
        db.WriteNamedText(kSettingsXmlRow, xml);
        GetLog().Debug("Settings successfully saved!");
        return true;
    });
}

// An error while checking gives false, just as a missing marker does. OpenProject has to tell the
// two apart, so it asks the database directly instead of calling this.
bool TProjectSettings::IsDeployed() {
    return LoggedCall("Error reading Deployed marker from table.",
                      [&] { return Database().NamedRowExists(kDeployedRow); });
}

// Not wrapped in LoggedCall, so a failure reaches the caller: a data file without its marker would
// pass the check in OpenProject and open as a project.
void TProjectSettings::MarkDeployed() { Database().AppendNamedRow(kDeployedRow); }

bool TProjectSettings::SaveFile(const std::filesystem::path& filePath, const std::string& name) {
    return LoggedCall("Error saving file into database.", [&] {
        GetLog().Debug("SaveFileIntoTable...");
        TDbDatabase& db = Database();
        // The empty path has to be tested first. It names no existing file either, and would
        // otherwise fall into the branch that leaves the row alone.
        if (filePath.empty()) {
            db.DeleteNamedRow(name);
        } else if (!FileExists(filePath.string())) {
            GetLog().Debug("No file to store in database.");
        } else {
            db.WriteNamedBlob(name, DbSourceFromFile(filePath.string()));
        }
        GetLog().Debug("File successfully saved!");
        return true;
    });
}

bool TProjectSettings::SaveStream(std::istream* stream, const std::string& name) {
    return LoggedCall("Error saving stream into database.", [&] {
        GetLog().Debug("SaveBlobFromStreamIntoTable...");
        TDbDatabase& db = Database();
        if (!stream) {
            db.DeleteNamedRow(name);
            GetLog().Debug("No stream to store in database.");
        } else {
            db.WriteNamedBlob(name, DbSourceFromStream(*stream));
        }
        GetLog().Debug("Stream successfully saved!");
        return true;
    });
}

bool TProjectSettings::ReadFile(const std::filesystem::path& filePath, const std::string& name) {
    return LoggedCall("Error reading file from database.", [&] {
        GetLog().Debug("ReadFileFromTable...");
        TDbDatabase& db = Database();
        // Without the row the call returns here, before the file at the path is touched.
        if (!db.NamedRowExists(name)) {
            GetLog().Warn("ID " + name + " can not be found in database.");
            return false;
        }
        FileTarget target(filePath);
        db.ReadNamedBlob(name, target.Sink());
        target.Finish();
        return true;
    });
}

bool TProjectSettings::ReadStream(std::ostream& stream, const std::string& name) {
    return LoggedCall("Error reading stream from database.", [&] {
        GetLog().Debug("ReadStreamFromTable...");
        // No lookup beforehand as in ReadFile: nothing is created or emptied here before the read,
        // so its own result is enough to report a missing row.
        if (!Database().ReadNamedBlob(name, DbSinkToStream(stream))) {
            GetLog().Warn("ID " + name + " can not be found in database.");
            return false;
        }
        return true;
    });
}

bool TProjectSettings::Exists(const std::string& name) const { return Database().NamedRowExists(name); }

std::optional<std::string> TProjectSettings::Text(const std::string& name) const {
    return Database().ReadNamedText(name);
}

void TProjectSettings::SetText(const std::string& name, const std::string& text) const {
    Database().WriteNamedText(name, text);
}

bool TProjectSettings::Delete(const std::string& name) const { return Database().DeleteNamedRow(name); }

std::optional<std::int64_t> TProjectSettings::BlobSize(const std::string& name) const {
    return Database().NamedBlobSize(name);
}

void TProjectSettings::WriteBlob(const std::string& name, const TDbSource& source) const {
    Database().WriteNamedBlob(name, source);
}

bool TProjectSettings::ReadBlob(const std::string& name, const TDbSink& sink) const {
    return Database().ReadNamedBlob(name, sink);
}

// Both stores have to be open at the same time. As a name admits one open database per process,
// they need different names.
void TProjectSettings::CopyFrom(TProjectStore& source, const TStrings& except) const {
    Database().CopyNamedRowsFrom(source.Database(), except);
}

// Asks the store on each call instead of keeping a reference to the connection, so a settings
// object made before the store was reopened works on the new connection.
TDbDatabase& TProjectSettings::Database() const { return store_.Database(); }

// --- Pictures --------------------------------------------------------------------------------

bool TProjectImage::Read(TPictureBytes& picture, TPictureForm form) {
    return LoggedCall("Error reading image from database.", [&] {
        GetLog().Debug("ReadImageFromTable...");
        TDbDatabase& db = store_.Database();
        if (!db.NamedRowExists(name_)) return true;  // no picture stored: the picture stays
        GetLog().Debug("creating TACRBlobStream...");
        TPictureBytes bytes = ReadPictureBytes(db, name_);
        GetLog().Debug("TACRBlobStream created.");
        // An empty BLOB skips the form check and clears the caller's picture, unlike a missing
        // row, which leaves it. The bytes are read whole into a local buffer and checked before
        // the move, so the caller's picture is replaced completely or not at all.
        const std::string problem = bytes.empty() ? std::string() : PictureProblem(bytes, form);
        if (problem.empty())
            picture = std::move(bytes);
        else
            GetLog().Error("loading image failed in ReadImageFromTable " + problem);
        GetLog().Debug("Image successfully read");
        return true;
    });
}

bool TProjectImage::Write(const TPictureBytes& picture, TPictureForm form) {
    return LoggedCall("Error saving image into database.", [&] {
        GetLog().Debug("SaveImageIntoTable...");
        TDbDatabase& db = store_.Database();
        if (picture.empty()) {
            db.DeleteNamedRow(name_);
        } else {
            const std::string problem = PictureProblem(picture, form);
            // Thrown before the write, so the problem ends up in the log through LoggedCall and
            // the stored picture is not replaced.
            if (!problem.empty()) throw std::runtime_error(problem);
            db.WriteNamedBlob(name_, DbSourceFromBytes(picture.data(), picture.size()));
        }
        GetLog().Debug("Image successfully saved!");
        return true;
    });
}

// The bytes are copied as they are stored, without the form check that Read makes.
bool TProjectImage::SaveToFile(const std::filesystem::path& filePath) {
    return LoggedCall("Error reading image from database.", [&] {
        GetLog().Debug("ReadImageFromTableAndSaveToFile...");
        TDbDatabase& db = store_.Database();
        if (!db.NamedRowExists(name_)) {
            GetLog().Error("No SettingName found.");
            return false;
        }
        GetLog().Debug("creating TACRBlobStream...");
        FileTarget target(filePath);
        GetLog().Debug("TACRBlobStream created.");
        db.ReadNamedBlob(name_, target.Sink());
        target.Finish();
        GetLog().Debug("Image successfully read");
        return true;
    });
}

// --- Stored files ----------------------------------------------------------------------------

TDbDatabase& TProjectFiles::Database() const { return store_->Database(); }

bool TProjectFiles::ReadIds(TStrings& list) {
    return LoggedCall("Error reading all files from DRELLQRN.", [&] {
        // Emptied before the query, so a failure leaves an empty list and not the IDs of an
        // earlier call.
        list.clear();
        list = Ids();
        return true;
    });
}

// --- The store -------------------------------------------------------------------------------

TProjectStore::~TProjectStore() { Close(); }

// The one way to the connection for settings, pictures and files: a closed store gives an
// exception here instead of a null access. The reference is good until the store is closed or
// opened again.
TDbDatabase& TProjectStore::Database() {
    if (!db_) throw DbError("No database is open under the name \"" + name_ + "\".");
    return *db_;
}

// The file gets the same password and layout that OpenOrThrow uses by default, so a store can open
// it afterwards.
void TProjectStore::CreateFile(const std::filesystem::path& path, const std::string& name) {
    TDbDatabase::Create(path.string(), name, ProjectDatabasePassword(), ProjectDatabaseLayout());
}

void TProjectStore::OpenOrThrow(const std::filesystem::path& path, TDbOpenMode mode) {
    OpenOrThrow(path, mode, ProjectDatabasePassword());
}

// The close comes first because the old connection would still hold the name and the new open
// would be refused. If the open throws, db_ is already empty from the close.
void TProjectStore::OpenOrThrow(const std::filesystem::path& path, TDbOpenMode mode, const std::string& password) {
    Close();
    db_ = TDbDatabase::Open(path.string(), name_, password, mode, ProjectDatabaseLayout());
}

bool TProjectStore::Open(const std::filesystem::path& path, TDbOpenMode mode) {
    if (LoggedCall("Error opening database and table", [&] {
            OpenOrThrow(path, mode);
            return true;
        }))
        return true;
    db_.reset();
    return false;
}

// The pointer is moved out before the connection is closed, so the store counts as closed even
// when that close throws. On a closed store there is nothing to move and the call succeeds.
bool TProjectStore::Close() {
    return LoggedCall("Error closing database and table", [&] {
        std::unique_ptr<TDbDatabase> db = std::move(db_);
        if (db) db->Close();
        return true;
    });
}

bool TProjectStore::OpenProject(const std::filesystem::path& file, TQrnConfig& config, TDbOpenMode mode,
                                const TProjectOpenOptions& options) {
    // The log lines name the path as the caller gave it.
    const std::string path = file.string();
    bool result = false;
    try {
        if (!FileExists(path)) {
            GetLog().Error("Databasefile " + path + " can not be found.");
        } else {
            GetLog().Debug("open " + Quoted(path) +
                           (mode == TDbOpenMode::ReadOnlyShared ? " read-only"
                            : mode == TDbOpenMode::Exclusive    ? " exclusively"
                                                                : " shared read-write"));
            // Open has already logged the cause; this line adds which file it was.
            if (!Open(path, mode)) {
                GetLog().Error("Database " + path + " can not be opened.");
            } else if (!options.AllowDeployed && Database().NamedRowExists(kDeployedRow)) {
                // A failing check throws into the handler below: a file whose marker cannot be
                // read is never taken for a project.
                GetLog().Error("Can not open a Qrf database.");
            } else if (!Settings().Load(config, options.LogSettings, options.AllowEmpty)) {
                GetLog().Error("Config can not be read from Database " + path + ".");
            } else {
                result = true;
            }
        }
    } catch (const std::exception& e) {
        // An exception can come after the open succeeded, for example from the marker check, so
        // the connection has to be closed here as well.
        Close();
        GetLog().ErrorWithException("Error opening DRELLQRN database " + Quoted(path), e);
        return false;
    } catch (...) {
        Close();
        GetLog().ErrorWithException("Error opening DRELLQRN database " + Quoted(path), TUnknownDbFailure());
        return false;
    }
    // The refusals above only log; this one close serves them all. It also applies when the file
    // was not found, so a project the store held before does not stay open after a failed call.
    if (!result) Close();
    return result;
}

// --- The format ------------------------------------------------------------------------------

const TDbLayout& ProjectDatabaseLayout() {
    // Built on the first call and shared by all callers, so the reference stays good. The order
    // inside the braces matters: the table of named rows comes first, then the table of stored
    // files with its index.
    static const TDbLayout layout{{kTblSetting, "SettingName", "Setting", "SettingBlob", kSettingNameSize},
                                  {kTblData, "ID", "Val", "idx", kDataIdSize}};
    return layout;
}

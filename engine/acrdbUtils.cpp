#include "engine/acrdbUtils.h"

#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "shared/core/UnitBoxedAppHelper.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"

namespace {

const char* const kRowXml = kSettingsXmlRow;
const char* const kRowDeployed = "deployed";

std::mutex gPasswordMutex;
TDbPasswordSource gPasswordSource;

// The built-in password: a hidden string of the build, decoded at every call.
std::string BuiltInPassword() { return GetDatabasePassword(); }

// Unknown exception types still reach the log with a text.
struct UnknownError : std::runtime_error {
    UnknownError() : std::runtime_error("unknown error") {}
};

// Runs body; any exception is logged with the message and gives false.
template <typename Body>
bool Guarded(const std::string& failureMessage, Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        GetLog().ErrorWithException(failureMessage, e);
    } catch (...) {
        GetLog().ErrorWithException(failureMessage, UnknownError());
    }
    return false;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

TDbDatabase& ProjectDatabase() { return TDbDatabase::ByName(kDbNameProject); }

// A file sink that writes the whole content into a new file (an existing one is replaced).
class FileTarget {
public:
    explicit FileTarget(const std::string& path) : path_(path), out_(path, std::ios::binary | std::ios::trunc) {
        if (!out_) throw std::runtime_error("Cannot create file " + Quoted(path));
    }
    TDbSink Sink() {
        return [this](const char* data, std::size_t size) {
            out_.write(data, static_cast<std::streamsize>(size));
            if (!out_) throw std::runtime_error("Cannot write file " + Quoted(path_));
        };
    }
    void Finish() {
        out_.close();
        if (out_.fail()) throw std::runtime_error("Cannot write file " + Quoted(path_));
    }

private:
    std::string path_;
    std::ofstream out_;
};

// What the picture classes accept: a bitmap file starts with "BM", an icon resource with the
// icon header (reserved 0, type 1, at least one image).
std::string PictureProblem(const TPictureBytes& bytes, bool asIcon) {
    if (asIcon) {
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
    db.ReadSettingBlob(name, [&bytes](const char* data, std::size_t size) {
        bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(data),
                     reinterpret_cast<const std::uint8_t*>(data) + size);
    });
    return bytes;
}

// Replaces every occurrence of `what` (ignoring case) by `by`.
std::string ReplaceIgnoringCase(const std::string& text, const std::string& what, const std::string& by) {
    const std::string lowerText = LowerCaseText(text);
    const std::string lowerWhat = LowerCaseText(what);
    std::string result;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = lowerText.find(lowerWhat, pos);
        if (hit == std::string::npos) break;
        result += text.substr(pos, hit - pos) + by;
        pos = hit + what.size();
    }
    return result + text.substr(pos);
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && SameText(text.substr(text.size() - end.size()), end);
}

// Entries in these folders stay in the database.
bool IsNoExtractEntry(const std::string& id) {
    const std::string lower = LowerCaseText(id);
    for (const char* folder : {"noex\\", "noextract\\", "dontextract\\"}) {
        if (lower.rfind(folder, 0) == 0) return true;
        if (lower.find(std::string("\\") + folder) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

void SetProjectDatabasePasswordSource(TDbPasswordSource source) {
    std::lock_guard<std::mutex> lock(gPasswordMutex);
    gPasswordSource = std::move(source);
}

std::string ProjectDatabasePassword() {
    TDbPasswordSource source;
    {
        std::lock_guard<std::mutex> lock(gPasswordMutex);
        source = gPasswordSource;
    }
    return source ? source() : BuiltInPassword();
}

// --- Database and table ----------------------------------------------------------------------

TProjectKeyPreparation::TProjectKeyPreparation() {
    try {
        thread_ = std::thread([] {
            try {
                TDbDatabase::PrepareKey(ProjectDatabasePassword());
            } catch (...) {
                // The open derives the key itself and reports what fails.
            }
        });
    } catch (const std::system_error&) {
        // No thread: the first open derives the key.
    }
}

TProjectKeyPreparation::~TProjectKeyPreparation() {
    if (thread_.joinable()) thread_.join();
}

bool CreateProjectDatabase(const std::string& path) {
    return Guarded("Error creating blank DRELLQRN database " + Quoted(path), [&] {
        TDbDatabase::Create(path, kDbNameProject, ProjectDatabasePassword());
        return true;
    });
}

bool OpenDatabaseAndTable(const std::string& path, TDbDatabasePtr& database, TDbTablePtr& table, bool readOnly,
                          bool exclusive) {
    try {
        table.reset();
        database.reset();
        TDbOpenMode mode = exclusive  ? TDbOpenMode::Exclusive
                           : readOnly ? TDbOpenMode::ReadOnlyShared
                                      : TDbOpenMode::ReadWriteShared;
        database = TDbDatabase::Open(path, kDbNameProject, ProjectDatabasePassword(), mode);
        table = std::make_unique<TDbTable>(kDbNameProject, kTblData);
        table->Open();
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error opening database and table", e);
    } catch (...) {
        GetLog().ErrorWithException("Error opening database and table", UnknownError());
    }
    table.reset();
    database.reset();
    return false;
}

bool CloseDatabaseAndTable(TDbDatabasePtr& database, TDbTablePtr& table) {
    return Guarded("Error closing database and table", [&] {
        if (table) table->Close();
        table.reset();
        if (database) database->Close();
        database.reset();
        return true;
    });
}

bool OpenProjectDatabase(const std::string& path, TDbDatabasePtr& database, TDbTablePtr& table, TQrnConfig& config,
                         TDbOpenMode mode, const TProjectOpenOptions& options) {
    const bool logSettings = options.LogSettings;
    const bool allowEmpty = options.AllowEmpty;
    const bool allowDeployed = options.AllowDeployed;
    bool result = false;
    try {
        if (!FileExists(path)) {
            GetLog().Error("Databasefile " + path + " can not be found.");
        } else {
            const bool readOnly = mode == TDbOpenMode::ReadOnlyShared;
            const bool exclusive = mode == TDbOpenMode::Exclusive;
            GetLog().Debug("open " + Quoted(path) +
                           (readOnly    ? " read-only"
                            : exclusive ? " exclusively"
                                        : " shared read-write"));
            if (!OpenDatabaseAndTable(path, database, table, readOnly, exclusive)) {
                GetLog().Error("Database " + path + " can not be opened.");
            } else if (!allowDeployed && ProjectDatabase().SettingExists(kRowDeployed)) {
                // A failing check throws into the handler below: a file whose marker cannot be
                // read is never taken for a project.
                GetLog().Error("Can not open a Qrf database.");
            } else if (!LoadConfigFromTable(config, logSettings, allowEmpty)) {
                GetLog().Error("Config can not be read from Database " + path + ".");
            } else {
                result = true;
            }
        }
    } catch (const std::exception& e) {
        CloseDatabaseAndTable(database, table);
        GetLog().ErrorWithException("Error opening DRELLQRN database " + Quoted(path), e);
        return false;
    } catch (...) {
        CloseDatabaseAndTable(database, table);
        GetLog().ErrorWithException("Error opening DRELLQRN database " + Quoted(path), UnknownError());
        return false;
    }
    if (!result) CloseDatabaseAndTable(database, table);
    return result;
}

bool LoadConfigFromTable(TQrnConfig& config, bool logSettings, bool allowEmpty) {
    return Guarded("Error reading XML from table!", [&] {
        TDbDatabase& db = ProjectDatabase();
        std::string text;
        if (auto stored = db.ReadSettingText(kRowXml)) {
            text = *stored;
        } else {
            GetLog().Debug("Creating Setting entry...");
            db.WriteSettingText(kRowXml, "");
        }
        bool ok = false;
        const int loaded = config.LoadFromXml(text);
        if (loaded == kQrnConfigLoadOk) {
            ok = true;
        } else if (loaded == kQrnConfigLoadEmpty) {
            ok = allowEmpty;
            if (!ok) GetLog().Error("No XML at opening the project!");
        } else {
            GetLog().Error("Error " + std::to_string(loaded) + " reading Config.");
        }
        if (logSettings) config.LogSettings();
        return ok;
    });
}

bool IsDeployedDatabase() {
    return Guarded("Error reading Deployed marker from table.",
                   [] { return ProjectDatabase().SettingExists(kRowDeployed); });
}

void SetDeployedMarker() { SetDeployedMarker(ProjectDatabase()); }

void SetDeployedMarker(TDbDatabase& database) { database.AppendSettingRow(kRowDeployed); }

bool PrepareDatabaseForDeployment(const std::string& path, bool compact) {
    return Guarded("Error preparing DRELLQRN database " + Quoted(path) + " for deployment", [&] {
        const std::string password = ProjectDatabasePassword();
        {
            auto db = TDbDatabase::Open(path, kDbNameProject, password, TDbOpenMode::Exclusive);
            // What the project's rows were made from (sizes, times and digests of the publisher's
            // files) stays with the project: a published data file carries none of it, not even
            // in its free pages.
            db->Exec("PRAGMA secure_delete = ON");
            while (db->DeleteSetting(kStoredFileStampsRow)) {
            }
            SetDeployedMarker();
            db->Close();
        }
        if (compact) {
            GetLog().Debug("Compacting database...");
            TDbDatabase::CompactFile(path, kDbNameProject, password);
            GetLog().Info("Database successfully compacted.");
        } else {
            GetLog().Debug("No compacting of database.");
        }
        return true;
    });
}

TStoredProjectCheck CheckStoredProject(const std::string& path, const TQrnConfig& config, const char* name,
                                       TDbOpenMode mode) {
    TStoredProjectCheck result = TStoredProjectCheck::Damaged;
    Guarded("Error checking the stored project " + Quoted(path), [&] {
        auto db = TDbDatabase::Open(path, name, ProjectDatabasePassword(), mode);
        std::string problem;
        if (!db->QuickCheck(problem)) {
            GetLog().Error("The stored project " + Quoted(path) + " is damaged: " + problem);
            return false;
        }
        std::string expected;
        if (config.SaveToXml(expected, false) != 0 || db->ReadSettingText(kRowXml) != expected) {
            GetLog().Error("The settings read back from " + Quoted(path) + " differ from the stored ones.");
            result = TStoredProjectCheck::SettingsDiffer;
            return false;
        }
        result = TStoredProjectCheck::Ok;
        return true;
    });
    return result;
}

namespace {

bool StoreSettingsXml(TDbDatabase& db, const TQrnConfig& config) {
    std::string xml;
    if (config.SaveToXml(xml, false) != 0) {
        GetLog().Error("Data seems not to be XML compatible!");
        return false;
    }
    std::string masked;
    config.SaveToXml(masked, true);
    GetLog().Debug("Settings to save: " + masked);
    db.WriteSettingText(kRowXml, xml);
    GetLog().Debug("Settings successfully saved!");
    return true;
}

}  // namespace

bool SaveSettingsIntoTable(TDbDatabase* database, const TQrnConfig& config) {
    return Guarded("Error saving settings into database.", [&] {
        GetLog().Debug("SaveSettingsIntoTable...");
        TDbDatabase& db = ProjectDatabase();
        if (database && database != &db)
            throw std::runtime_error("The database given is not the one open under \"" + std::string(kDbNameProject) +
                                     "\".");
        return StoreSettingsXml(db, config);
    });
}

bool SaveSettingsIntoDatabase(TDbDatabase& database, const TQrnConfig& config) {
    return Guarded("Error saving settings into database.", [&] {
        GetLog().Debug("SaveSettingsIntoTable...");
        return StoreSettingsXml(database, config);
    });
}

bool ReadStoredFileIDs(TStrings& list) {
    return Guarded("Error reading all files from DRELLQRN.", [&] {
        list.clear();
        list = ProjectDatabase().ListDataIds();
        return true;
    });
}

// --- Named rows ------------------------------------------------------------------------------

bool SaveImageIntoTable(const TPictureBytes& picture, const std::string& name, bool asIcon) {
    return Guarded("Error saving image into database.", [&] {
        GetLog().Debug("SaveImageIntoTable...");
        TDbDatabase& db = ProjectDatabase();
        if (picture.empty()) {
            db.DeleteSetting(name);
        } else {
            const std::string problem = PictureProblem(picture, asIcon);
            if (!problem.empty()) throw std::runtime_error(problem);
            db.WriteSettingBlob(name, DbSourceFromBytes(picture.data(), picture.size()));
        }
        GetLog().Debug("Image successfully saved!");
        return true;
    });
}

bool SaveFileIntoTable(const std::string& filePath, const std::string& name) {
    return Guarded("Error saving file into database.", [&] {
        GetLog().Debug("SaveFileIntoTable...");
        TDbDatabase& db = ProjectDatabase();
        if (filePath.empty()) {
            db.DeleteSetting(name);
        } else if (!FileExists(filePath)) {
            GetLog().Debug("No file to store in database.");
        } else {
            db.WriteSettingBlob(name, DbSourceFromFile(filePath));
        }
        GetLog().Debug("File successfully saved!");
        return true;
    });
}

bool SaveBlobFromStreamIntoTable(std::istream* stream, const std::string& name) {
    return Guarded("Error saving stream into database.", [&] {
        GetLog().Debug("SaveBlobFromStreamIntoTable...");
        TDbDatabase& db = ProjectDatabase();
        if (!stream) {
            db.DeleteSetting(name);
            GetLog().Debug("No stream to store in database.");
        } else {
            db.WriteSettingBlob(name, DbSourceFromStream(*stream));
        }
        GetLog().Debug("Stream successfully saved!");
        return true;
    });
}

bool ReadFileFromTable(const std::string& filePath, const std::string& name) {
    return Guarded("Error reading file from database.", [&] {
        GetLog().Debug("ReadFileFromTable...");
        TDbDatabase& db = ProjectDatabase();
        if (!db.SettingExists(name)) {
            GetLog().Warn("ID " + name + " can not be found in database.");
            return false;
        }
        FileTarget target(filePath);
        db.ReadSettingBlob(name, target.Sink());
        target.Finish();
        return true;
    });
}

bool ReadStreamFromTable(std::ostream& stream, const std::string& name) {
    return Guarded("Error reading stream from database.", [&] {
        GetLog().Debug("ReadStreamFromTable...");
        if (!ProjectDatabase().ReadSettingBlob(name, DbSinkToStream(stream))) {
            GetLog().Warn("ID " + name + " can not be found in database.");
            return false;
        }
        return true;
    });
}

bool ReadImageFromTable(TPictureBytes& picture, const std::string& name, bool asIcon) {
    return Guarded("Error reading image from database.", [&] {
        GetLog().Debug("ReadImageFromTable...");
        TDbDatabase& db = ProjectDatabase();
        if (!db.SettingExists(name)) return true;  // no picture stored: the picture stays
        GetLog().Debug("creating TACRBlobStream...");
        TPictureBytes bytes = ReadPictureBytes(db, name);
        GetLog().Debug("TACRBlobStream created.");
        const std::string problem = bytes.empty() ? std::string() : PictureProblem(bytes, asIcon);
        if (problem.empty())
            picture = std::move(bytes);
        else
            GetLog().Error("loading image failed in ReadImageFromTable " + problem);
        GetLog().Debug("Image successfully read");
        return true;
    });
}

bool ReadImageFromTableAndSaveToFile(const std::string& filePath, const std::string& name) {
    return Guarded("Error reading image from database.", [&] {
        GetLog().Debug("ReadImageFromTableAndSaveToFile...");
        TDbDatabase& db = ProjectDatabase();
        if (!db.SettingExists(name)) {
            GetLog().Error("No SettingName found.");
            return false;
        }
        GetLog().Debug("creating TACRBlobStream...");
        FileTarget target(filePath);
        GetLog().Debug("TACRBlobStream created.");
        db.ReadSettingBlob(name, target.Sink());
        target.Finish();
        GetLog().Debug("Image successfully read");
        return true;
    });
}

// --- Extracting stored files -----------------------------------------------------------------

std::string InsertBlankBeforeExtension(const std::string& path) {
    std::string p = ReplaceIgnoringCase(path, ".exe.manifest", ".exe-manifest-file-extension");
    p = ReplaceIgnoringCase(p, ".exe.config", ".exe-config-file-extension");
    p = ExtractFilePath(p) + ExtractFileNameNoExt(p) + " ." + ExtractFileExtNoDot(p);
    p = ReplaceIgnoringCase(p, ".exe-manifest-file-extension", ".exe.manifest");
    return ReplaceIgnoringCase(p, ".exe-config-file-extension", ".exe.config");
}

bool ExtractFilesFromTable(const std::string& folder, const std::string& extension, TDbTable& dataSet,
                           TStrings& list, bool virtualFiles, bool registerCom, const std::string& startFile,
                           bool renameStart, bool addToList) {
    bool result = true;
    try {
        TDbDatabase& db = dataSet.Database();
        TStrings written;
        const bool renameStartProgram = virtualFiles && renameStart && EndsWithIgnoringCase(startFile, "exe");
        for (const std::string& id : dataSet.ListIds()) {
            if (IsNoExtractEntry(id)) continue;
            if (!extension.empty() && !SameText(ExtractFileExtNoDot(id), extension)) continue;

            // A stored name becomes a path only here, and only when it stays below the folder.
            std::string relative;
            if (!StoredNameToPath(id, relative)) {
                GetLog().Error("Stored name " + Quoted(id) + " is no safe relative path; it is not extracted.");
                result = false;
                continue;
            }
            std::string target = IncludeBackslash(folder) + relative;
            if (!ForceDirectories(ExtractFileDir(target)) && !virtualFiles) {
                GetLog().Error("Can not force d.");
                result = false;
                break;
            }
            if (renameStartProgram) {
                if (SameText(id, startFile)) {
                    target = InsertBlankBeforeExtension(target);
                    GetLog().Debug("Change name of start file to " + Quoted(target));
                } else if (SameText(id, startFile + ".manifest")) {
                    target = InsertBlankBeforeExtension(target);
                    GetLog().Debug("Change name of manifest file to " + Quoted(target));
                } else if (SameText(id, startFile + ".config")) {
                    target = InsertBlankBeforeExtension(target);
                    GetLog().Debug("Change name of config file to " + Quoted(target));
                }
            }
            std::unique_ptr<std::ofstream> out = CreateOutputStream(target, virtualFiles);
            if (!out) {
                GetLog().Error("Can not create virtual file");
                result = false;
                continue;
            }
            db.ReadData(id, DbSinkToStream(*out));
            out->close();
            if (out->fail()) throw std::runtime_error("Writing " + Quoted(target) + " failed.");
            if (addToList) list.push_back(target);
            written.push_back(target);
        }
        if (virtualFiles && registerCom) {
            for (const std::string& file : written) {
                if (!EndsWithIgnoringCase(file, ".dll") && !EndsWithIgnoringCase(file, ".ocx")) continue;
                try {
                    GetLog().Debug("register com dll/ocx...");
                    GetLog().Debug("result is: " + std::to_string(VirtualRegisterComServer(file)));
                } catch (const std::exception& e) {
                    GetLog().ErrorWithException("Error while registering COM dll/ocx...", e);
                }
            }
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error on extracting...", e);
        return false;
    } catch (...) {
        GetLog().ErrorWithException("Error on extracting...", UnknownError());
        return false;
    }
    return result;
}

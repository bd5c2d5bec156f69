#include "acrdbUtils.h"

#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "LoggedCall.h"
#include "UnitBoxedAppHelper.h"
#include "ZyHidden.h"
#include "ZyLog.h"
#include "ZyfilePath.h"
#include "ZyfileText.h"
#include "clQrnConfig.h"
#include "clQrnfile.h"

namespace {

std::mutex gPasswordMutex;
TDbPasswordSource gPasswordSource;

// The built-in password: a hidden string of the build, decoded at every call.
std::string BuiltInPassword() { return GetDatabasePassword(); }

using UnknownError = TUnknownDbFailure;
#define Guarded LoggedCall

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

TDbDatabase& ProjectDatabase() { return TDbDatabase::ByName(kDbNameProject); }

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
        TDbDatabase::Create(path, kDbNameProject, ProjectDatabasePassword(), ProjectDatabaseLayout());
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
        database = TDbDatabase::Open(path, kDbNameProject, ProjectDatabasePassword(), mode, ProjectDatabaseLayout());
        table = std::make_unique<TDbTable>(kDbNameProject);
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
            } else if (!allowDeployed && ProjectDatabase().NamedRowExists(kDeployedRow)) {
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
    return TProjectSettings(ProjectDatabase).Load(config, logSettings, allowEmpty);
}

bool IsDeployedDatabase() { return TProjectSettings(ProjectDatabase).IsDeployed(); }

void SetDeployedMarker() { SetDeployedMarker(ProjectDatabase()); }

void SetDeployedMarker(TDbDatabase& database) { database.AppendNamedRow(kDeployedRow); }

bool PrepareDatabaseForDeployment(const std::string& path, bool compact) {
    return Guarded("Error preparing DRELLQRN database " + Quoted(path) + " for deployment", [&] {
        const std::string password = ProjectDatabasePassword();
        {
            auto db = TDbDatabase::Open(path, kDbNameProject, password, TDbOpenMode::Exclusive, ProjectDatabaseLayout());
            // What the project's rows were made from (sizes, times and digests of the publisher's
            // files) stays with the project: a published data file carries none of it, not even
            // in its free pages.
            db->Exec("PRAGMA secure_delete = ON");
            while (db->DeleteNamedRow(kStoredFileStampsRow)) {
            }
            SetDeployedMarker();
            db->Close();
        }
        if (compact) {
            GetLog().Debug("Compacting database...");
            TDbDatabase::CompactFile(path, kDbNameProject, password, ProjectDatabaseLayout());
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
        auto db = TDbDatabase::Open(path, name, ProjectDatabasePassword(), mode, ProjectDatabaseLayout());
        std::string problem;
        if (!db->QuickCheck(problem)) {
            GetLog().Error("The stored project " + Quoted(path) + " is damaged: " + problem);
            return false;
        }
        std::string expected;
        if (config.SaveToXml(expected, false) != 0 || db->ReadNamedText(kSettingsXmlRow) != expected) {
            GetLog().Error("The settings read back from " + Quoted(path) + " differ from the stored ones.");
            result = TStoredProjectCheck::SettingsDiffer;
            return false;
        }
        result = TStoredProjectCheck::Ok;
        return true;
    });
    return result;
}

bool SaveSettingsIntoTable(TDbDatabase* database, const TQrnConfig& config) {
    if (database && database != TDbDatabase::Find(kDbNameProject)) {
        GetLog().Debug("SaveSettingsIntoTable...");
        GetLog().ErrorWithException("Error saving settings into database.",
                                    std::runtime_error("The database given is not the one open under \"" +
                                                       std::string(kDbNameProject) + "\"."));
        return false;
    }
    return TProjectSettings(ProjectDatabase).Save(config);
}

bool SaveSettingsIntoDatabase(TDbDatabase& database, const TQrnConfig& config) {
    return TProjectSettings([&database]() -> TDbDatabase& { return database; }).Save(config);
}

bool ReadStoredFileIDs(TStrings& list) { return TProjectFiles(ProjectDatabase).ReadIds(list); }

// --- Named rows ------------------------------------------------------------------------------

bool SaveImageIntoTable(const TPictureBytes& picture, const std::string& name, bool asIcon) {
    return TProjectImage(ProjectDatabase, name).Write(picture, asIcon ? TPictureForm::Icon : TPictureForm::Bitmap);
}

bool SaveFileIntoTable(const std::string& filePath, const std::string& name) {
    return TProjectSettings(ProjectDatabase).SaveFile(filePath, name);
}

bool SaveBlobFromStreamIntoTable(std::istream* stream, const std::string& name) {
    return TProjectSettings(ProjectDatabase).SaveStream(stream, name);
}

bool ReadFileFromTable(const std::string& filePath, const std::string& name) {
    return TProjectSettings(ProjectDatabase).ReadFile(filePath, name);
}

bool ReadStreamFromTable(std::ostream& stream, const std::string& name) {
    return TProjectSettings(ProjectDatabase).ReadStream(stream, name);
}

bool ReadImageFromTable(TPictureBytes& picture, const std::string& name, bool asIcon) {
    return TProjectImage(ProjectDatabase, name).Read(picture, asIcon ? TPictureForm::Icon : TPictureForm::Bitmap);
}

bool ReadImageFromTableAndSaveToFile(const std::string& filePath, const std::string& name) {
    return TProjectImage(ProjectDatabase, name).SaveToFile(filePath);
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
            db.ReadKeyed(id, DbSinkToStream(*out));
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

/*
 * Creates, prepares and checks project databases, and extracts the files stored in them. Preparing
 * strips the publisher's file stamps and marks the settings as deployed; checking compares the
 * stored settings with a configuration in memory. Extraction walks the stored names, turns each
 * acceptable one into a path below the target folder and writes its content there, optionally
 * renaming the start program and registering COM servers afterwards. The database functions do
 * their work inside LoggedCall, while ExtractFilesFromTable catches and logs exceptions itself.
 */
#include "engine/acrdbUtils.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "engine/LoggedCall.h"
#include "engine/ResultCodes.h"
#include "platform/FileOutput.h"
#include "shared/core/BoxedAppHelper.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"
#include "engine/clQrnConfig.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Replaces every occurrence of `what` (ignoring case) by `by`.
std::string ReplaceIgnoringCase(const std::string& text, const std::string& what, const std::string& by) {
    // Hits are found in the lower-case copies but cut from the original text, so lowering must not
    // change the length. `what` must not be empty, as the search would then hit without advancing.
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
    // Matches a whole folder name at any depth, written with backslashes: "noex\a.txt" and
    // "data\NoEx\a.txt" match, "mynoex\a.txt" does not.
    for (const char* folder : {"noex\\", "noextract\\", "dontextract\\"}) {
        if (lower.rfind(folder, 0) == 0) return true;
        if (lower.find(std::string("\\") + folder) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// --- Database and table ----------------------------------------------------------------------

bool CreateProjectDatabase(const std::filesystem::path& path) {
    return LoggedCall("Error creating blank DRELLQRN database " + Quoted(path.string()), [&] {
        TProjectStore::CreateFile(path);
        return true;
    });
}

// The order matters: secure deletion is switched on before the stamps are deleted, and compacting
// comes last so that it works on the final rows.
bool PrepareDatabaseForDeployment(const std::filesystem::path& path, bool compact) {
    return LoggedCall("Error preparing DRELLQRN database " + Quoted(path.string()) + " for deployment", [&] {
        TProjectStore store;
        store.OpenOrThrow(path, TDbOpenMode::Exclusive);
        // What the project's rows were made from (sizes, times and digests of the publisher's
        // files) stays with the project: a published data file carries none of it, not even in
        // its free pages.
        store.Database().Exec("PRAGMA secure_delete = ON");
        TProjectSettings settings = store.Settings();
        // Repeats until Delete returns false, so several rows under this name would all go.
        while (settings.Delete(kStoredFileStampsRow)) {
        }
        settings.MarkDeployed();
        if (compact) {
            GetLog().Debug("Compacting database...");
            store.Database().Compact();
            GetLog().Info("Database successfully compacted.");
        } else {
            GetLog().Debug("No compacting of database.");
        }
        store.Close();
        return true;
    });
}

// The verdict comes from `result`, not from LoggedCall's return value. It starts as Damaged, so a
// failure to open or a failed quick check needs no assignment of its own.
TStoredProjectCheck CheckStoredProject(const std::filesystem::path& file, const TQrnConfig& config, const char* name,
                                       TDbOpenMode mode) {
    const std::string path = file.string();
    TStoredProjectCheck result = TStoredProjectCheck::Damaged;
    LoggedCall("Error checking the stored project " + Quoted(path), [&] {
        TProjectStore store(name);
        store.OpenOrThrow(path, mode);
        std::string problem;
        if (!store.Database().QuickCheck(problem)) {
            GetLog().Error("The stored project " + Quoted(path) + " is damaged: " + problem);
            return false;
        }
        std::string expected;
        // The comparison is by exact text, so the stored settings must have been written by
        // SaveToXml in the same form. A configuration that cannot be serialized also counts as
        // differing.
        if (config.SaveToXml(expected, false) != 0 || store.Settings().Text(kSettingsXmlRow) != expected) {
            GetLog().Error("The settings read back from " + Quoted(path) + " differ from the stored ones.");
            result = TStoredProjectCheck::SettingsDiffer;
            return false;
        }
        result = TStoredProjectCheck::Ok;
        return true;
    });
    return result;
}

// --- Extracting stored files -----------------------------------------------------------------

std::string InsertBlankBeforeExtension(const std::string& path) {
    std::string p = ReplaceIgnoringCase(path, ".exe.manifest", ".exe-manifest-file-extension");
    p = ReplaceIgnoringCase(p, ".exe.config", ".exe-config-file-extension");
    p = ExtractFilePath(p) + ExtractFileNameNoExt(p) + " ." + ExtractFileExtNoDot(p);
    p = ReplaceIgnoringCase(p, ".exe-manifest-file-extension", ".exe.manifest");
    return ReplaceIgnoringCase(p, ".exe-config-file-extension", ".exe.config");
}

// Returns true only if no selected entry failed. An unacceptable name or a file that cannot be
// created is logged and skipped, a real folder that cannot be made ends the loop, and an exception
// ends the whole call. Files finished before a failure stay on disk and in `list`.
bool ExtractFilesFromTable(const std::string& folder, const TProjectFiles& files, const TExtractOptions& options,
                           TStrings& list) {
    const std::string& extension = options.Extension;
    const bool virtualFiles = options.VirtualFiles;
    const std::string& startFile = options.StartFile;
    bool result = true;
    try {
        TStrings written;
        const bool renameStartProgram = virtualFiles && options.RenameStart && EndsWithIgnoringCase(startFile, "exe");
        for (const std::string& id : files.Ids()) {
            if (IsNoExtractEntry(id)) continue;
            // The filter is an extension without its dot, compared ignoring case; an empty one
            // selects everything.
            if (!extension.empty() && !SameText(ExtractFileExtNoDot(id), extension)) continue;

            // A stored name becomes a path only here, and only when it stays below the folder.
            std::string relative;
            if (!StoredNameToPath(id, relative)) {
                GetLog().Error("Stored name " + Quoted(id) + " is no safe relative path; it is not extracted.");
                result = false;
                continue;
            }
            std::filesystem::path target = std::filesystem::path(folder) / relative;
            // Real folders below the folder: a link on the way is replaced, never followed.
            const bool folderMade = virtualFiles ? ForceDirectories(target.parent_path())
                                                 : MakeFoldersBelow(folder, std::filesystem::path(relative).parent_path());
            // For virtual files a failed folder is not an error yet; creating the file below
            // decides.
            if (!folderMade && !virtualFiles) {
                const std::string cause = OsErrorText(errno) + ": " + Quoted(target.parent_path().native());
                GetLog().Error("Can not force d. (" + cause + ")");
                RecordFailureCause(cause);
                result = false;
                break;
            }
            // The start program and its ".manifest" and ".config" companions are renamed together,
            // so that their names still belong to each other.
            if (renameStartProgram) {
                if (SameText(id, startFile)) {
                    target = InsertBlankBeforeExtension(target.native());
                    GetLog().Debug("Change name of start file to " + Quoted(target.native()));
                } else if (SameText(id, startFile + ".manifest")) {
                    target = InsertBlankBeforeExtension(target.native());
                    GetLog().Debug("Change name of manifest file to " + Quoted(target.native()));
                } else if (SameText(id, startFile + ".config")) {
                    target = InsertBlankBeforeExtension(target.native());
                    GetLog().Debug("Change name of config file to " + Quoted(target.native()));
                }
            }
            std::unique_ptr<std::ofstream> out = CreateOutputStream(target, virtualFiles);
            if (!out) {
                GetLog().Error("Can not create virtual file");
                result = false;
                continue;
            }
            files.Read(id, DbSinkToStream(*out));
            // Cleared so that a value left by an earlier call is not reported as the cause.
            // Closing flushes the remaining bytes, so a full disk may show up only here; fail()
            // also reports writes that failed before.
            errno = 0;
            out->close();
            if (out->fail())
                throw std::runtime_error(errno != 0 ? OsErrorText(errno) + ": " + Quoted(target.native())
                                                    : "Writing " + Quoted(target.native()) + " failed.");
            if (options.AddToList) list.push_back(target.native());
            written.push_back(target.native());
        }
        // Runs after the loop and only over files that were closed successfully. The
        // registration's result code is just logged, and a std::exception from one server neither
        // stops the others nor changes the return value.
        if (virtualFiles && options.RegisterCom) {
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
        RecordFailureCause(e.what());
        return false;
    } catch (...) {
        GetLog().ErrorWithException("Error on extracting...", TUnknownDbFailure());
        return false;
    }
    return result;
}

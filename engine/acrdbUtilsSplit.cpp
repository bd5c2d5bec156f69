/*
 * Makes one data file per stored row of a project database, packs a folder into a ZIP, and holds
 * the text rules for project names, paths and version strings. The split first empties and
 * compacts a base database, then copies it once for each row, moves that row's content through a
 * temporary file and saves settings whose StartFile is the row's own ID. Helpers report trouble by
 * returning false or throwing, and the two public jobs, SplitIntoFileDatabases and ZipFolder, turn
 * both into a logged false. The path filter and the subfolder test work on text alone and never
 * look at the disk.
 */
#include "acrdbUtilsSplit.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <zip.h>

#include "DbEngine.h"
#include "WorkProgress.h"
#include "ZyLog.h"
#include "ZyTempFolder.h"
#include "ZyfilePath.h"
#include "ZyfileText.h"
#include "acrdbUtils.h"
#include "applicationinfo.h"
#include "clQrnConfig.h"
#include "clQrnfile.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// ErrorWithException is handed an exception object, so the catch (...) handlers, which have none,
// pass this one.
struct UnknownError : std::runtime_error {
    UnknownError() : std::runtime_error("unknown error") {}
};

// Copies one stored file from the source database into a file, piece by piece.
void ReadEntryToFile(TDbDatabase& source, const std::string& id, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create temporary file " + Quoted(file));
    // The content arrives in pieces, so memory use does not grow with the entry's size. The
    // callback runs once per piece, and a failed write throws from inside it, which ends the
    // reading early.
    const bool found = source.ReadData(id, [&](const char* data, std::size_t size) {
        out.write(data, static_cast<std::streamsize>(size));
        if (!out) throw std::runtime_error("Cannot write temporary file " + Quoted(file));
    });
    // Closing flushes what the stream still buffers, so a full disk may show only here. That is
    // why fail() is tested after close(), and why the missing row, which leaves an empty file, is
    // reported first.
    out.close();
    if (!found) throw std::runtime_error("Entry " + Quoted(id) + " vanished from the source database");
    if (out.fail()) throw std::runtime_error("Cannot write temporary file " + Quoted(file));
}

// One row of the split. `halfTarget` names a target that exists but is not complete yet, so the
// caller can remove it when anything fails.
bool TransferRow(TDbDatabase& source, const std::string& id, const std::string& baseCopy,
                 const std::string& workFolder, TQrnConfig& settings, const TPrivateTempFolder& temp,
                 std::string& halfTarget) {
    GetLog().Debug("Work on file " + Quoted(ExtractFileName(id)));
    const std::string folderText = IncludeBackslash(workFolder);
    std::string relative;
    // The relative path is used only after this test has passed. Nothing has been created yet at
    // this point, so halfTarget stays as it was and the caller has nothing to remove.
    if (!StoredNameToPath(id, relative)) {
        // A crafted name ("..\..\x", "/etc/x", "c:\x") must not reach outside the work folder.
        GetLog().Error("Stored name " + Quoted(id) + " does not stay below the work folder; no Qrf is written for it.");
        GetLog().Warn("Error processing Qrf " + folderText + id + ".qrf.");
        return false;
    }
    const std::string folder = folderText + ExtractFilePath(relative);
    GetLog().Debug("force dir " + Quoted(folder));
    ForceDirectories(folder);

    // The extension is appended, not exchanged: "docs\a.pdf" becomes "docs/a.pdf.qrf" below the
    // work folder, so "a.pdf" and "a.txt" in one folder get different data files.
    const std::string target = folderText + relative + ".qrf";
    const auto rowFailed = [&] {
        GetLog().Warn("Error processing Qrf " + target + ".");
        return false;
    };
    if (!CopyFileOverwrite(baseCopy, target)) {
        GetLog().Warn("Qrf for file " + Quoted(target) + " can not be prepared.");
        return rowFailed();
    }
    // From here until the clear() near the end the target counts as incomplete. Each return or
    // exception in between leaves the name set, and the caller deletes the file by it. A new step
    // that can fail belongs between these two points.
    halfTarget = target;

    GetLog().Debug("Opening Qrf " + target + "...");
    // The database is declared before the table, so on an early return or an exception the table
    // is destroyed first.
    TDbDatabasePtr database;
    TDbTablePtr table;
    if (!OpenDatabaseAndTable(target, database, table, false, true)) return rowFailed();
    GetLog().Debug("Transfering file into " + target + "...");
    // The same temporary name serves every row. ReadEntryToFile truncates it and the file is
    // removed after the insert, so the temporary folder holds one entry at a time.
    const std::string entryFile = temp.File("entry");
    ReadEntryToFile(source, id, entryFile);
    table->Insert(id, DbSourceFromFile(entryFile));
    std::remove(entryFile.c_str());

    // The settings object is shared by all rows of the split, so each row must set StartFile
    // before saving, or it would carry the previous row's ID.
    settings.StartFile = id;
    bool ok = SaveSettingsIntoTable(database.get(), settings);
    if (ok)
        SetDeployedMarker();
    else
        GetLog().Warn("StartFile for " + target + " can not be set and saved.");
    // The database is closed even when saving the settings failed, and a failed close fails the
    // row too, because the file cannot be counted as complete before that.
    if (!CloseDatabaseAndTable(database, table)) ok = false;
    if (!ok) return rowFailed();

    halfTarget.clear();
    GetLog().Debug("Qrf " + target + " successfully processed.");
    return true;
}

// libzip archive being written; discarded unless closed successfully.
class TZipWriter {
public:
    // On failure there is no archive handle to ask for the reason, so the text is built from the
    // bare error code. The destructor does not run after a throwing constructor, and nothing is
    // open then.
    explicit TZipWriter(const std::string& path) {
        int error = 0;
        zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip_) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const std::string text = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            throw std::runtime_error("Cannot create " + Quoted(path) + ": " + text);
        }
    }
    ~TZipWriter() {
        if (zip_) zip_discard(zip_);
    }
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void AddFile(const std::string& file, const std::string& name) {
        // Offset 0 and length -1 mean the whole file. libzip reads the content only in zip_close,
        // so the files must stay in place and unchanged until Close has returned.
        zip_source_t* source = zip_source_file(zip_, file.c_str(), 0, -1);
        if (!source) Fail("Cannot read " + Quoted(file));
        const zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // belongs to this code and must be freed here.
            zip_source_free(source);
            Fail("Cannot add " + Quoted(file));
        }
        // Deflate at zlib's normal level (6), which the archive also records as "normal".
        if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) != 0)
            Fail("Cannot set the compression of " + Quoted(name));
    }
    // Writes the archive (libzip writes a temporary file and renames it: no partial archive).
    void Close() {
        // A successful zip_close frees the handle, so it is set to null to keep the destructor
        // from discarding it again. After a failure the handle stays valid: Fail reads the error
        // text from it, and the destructor then discards it.
        if (zip_close(zip_) != 0) Fail("Cannot write the archive");
        zip_ = nullptr;
    }

private:
    [[noreturn]] void Fail(const std::string& what) {
        throw std::runtime_error(what + ": " + zip_strerror(zip_));
    }

    zip_t* zip_ = nullptr;
};

// An archive without entries: libzip writes no file for it, but the caller expects one.
void WriteEmptyZip(const std::string& path) {
    // An end record without a comment is 22 bytes long. The initialiser sets the four signature
    // bytes and the language fills the other 18 with zero, which gives zero entries and zero
    // sizes.
    static const char kEndRecord[22] = {'P', 'K', 5, 6};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(kEndRecord, sizeof(kEndRecord));
    out.close();
    if (out.fail()) throw std::runtime_error("Cannot write " + Quoted(path));
}

// Compares the files themselves, not their names, so another spelling of the path or a link is
// recognised too. An error, such as an archive that does not exist yet, counts as not the same.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool SplitIntoFileDatabases(const std::string& source, const std::string& baseCopy, const std::string& workFolder,
                            const TQrnConfig& config, TWorkProgress* progress) {
    // Declared outside the try block so that the handlers can still remove the incomplete data
    // file. By the time they run, TransferRow's database and table objects have been destroyed.
    std::string halfTarget;
    try {
        // The per-file StartFile goes into a copy: the caller's record keeps its own.
        TQrnConfig settings = config;
        GetLog().Debug("Transfer every file in its own Qrf...");
        const std::string password = ProjectDatabasePassword();

        GetLog().Debug("Preparing base database...");
        {
            // The inner block ends the life of the database and table objects before the file is
            // compacted and later copied. Each data file starts as a byte copy of this base, so
            // whatever is removed here is missing from all of them.
            TDbDatabasePtr database;
            TDbTablePtr table;
            if (!OpenDatabaseAndTable(baseCopy, database, table, false, true))
                throw std::runtime_error("Base database " + Quoted(baseCopy) + " can not be opened.");
            table->DeleteAll();
            // What the project's rows were made from is no business of the per-file data files.
            database->DeleteSetting(kStoredFileStampsRow);
            if (!CloseDatabaseAndTable(database, table))
                throw std::runtime_error("Base database " + Quoted(baseCopy) + " can not be closed.");
        }
        GetLog().Debug("Compacting base database...");
        TDbDatabase::CompactFile(baseCopy, kDbNameProject, password);
        GetLog().Debug("Base database successfully compacted.");

        GetLog().Debug("Create Qrf for files...");
        // The source has a database name of its own because it stays open while the data files are
        // opened and closed one after another.
        std::unique_ptr<TDbDatabase> sourceDb = TDbDatabase::Open(source, kDbNameSource, password, TDbOpenMode::Exclusive);
        // Each entry passes through a file of its own folder, so no entry is ever held in memory.
        TPrivateTempFolder temp("qrfsplit");
        int count = 0;
        bool failed = false;
        const TStrings ids = sourceDb->ListDataIds();
        if (progress) progress->Begin(TWorkStep::WritingDataFiles, static_cast<int>(ids.size()));
        for (const std::string& id : ids) {
            if (progress) {
                // Cancelling is checked before the row is announced and counted. With five rows
                // and a cancel after the second, the log says 2 and the two finished data files
                // stay.
                if (progress->Cancelled()) {
                    GetLog().Info("Writing the data files cancelled after " + std::to_string(count) + " files.");
                    failed = true;
                    break;
                }
                progress->Next(id);
            }
            // Counted before the transfer, so the number in the failure message includes the row
            // that failed: if the third row fails, it says 3.
            ++count;
            if (!TransferRow(*sourceDb, id, baseCopy, workFolder, settings, temp, halfTarget)) {
                failed = true;
                break;
            }
        }
        // Only the row that was under way is removed; data files finished earlier are left in the
        // work folder. After a cancel the name is empty, since TransferRow cleared it for the last
        // good row.
        if (!halfTarget.empty()) {
            std::remove(halfTarget.c_str());  // an incomplete data file is no data file
            halfTarget.clear();
        }
        if (failed)
            GetLog().Warn("Processing after " + std::to_string(count) + " files failed.");
        else
            GetLog().Debug("All " + std::to_string(count) + " files successfully processed.");
        sourceDb->Close();
        return !failed;
    } catch (const std::exception& e) {
        if (!halfTarget.empty()) std::remove(halfTarget.c_str());
        GetLog().ErrorWithException("Error transfering every file in its own Qrf", e);
    } catch (...) {
        if (!halfTarget.empty()) std::remove(halfTarget.c_str());
        GetLog().ErrorWithException("Error transfering every file in its own Qrf", UnknownError());
    }
    return false;
}

// The names are collected completely before the archive is opened, so nothing written by the
// packing itself can turn up in the listing.
bool ZipFolder(const std::string& folder, const std::string& zipPath) {
    const std::string failure = "Error zipping directory " + folder + " to file " + zipPath + ".";
    try {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.') continue;  // hidden files are no normal files
            std::error_code ec;
            // Links to regular files count as files here. An entry whose type cannot be read is
            // left out without failing the archive.
            if (!entry.is_regular_file(ec) || ec) continue;
            if (SameFile(entry.path(), zipPath)) continue;  // never the archive into itself
            names.push_back(name);
        }
        // Directory order is unspecified; sorting makes the order of the entries repeatable. The
        // comparison is by bytes, so "B.txt" comes before "a.txt".
        std::sort(names.begin(), names.end());
        if (names.empty()) {
            WriteEmptyZip(zipPath);
            return true;
        }
        TZipWriter zip(zipPath);
        for (const std::string& name : names) zip.AddFile((fs::path(folder) / name).string(), name);
        zip.Close();
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException(failure, e);
    } catch (...) {
        GetLog().ErrorWithException(failure, UnknownError());
    }
    return false;
}

bool IsProjectNameChar(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'-' ||
           c == U'_' || c == 8;
}

// Judges one character only. Control characters, backspace among them, pass, and so do names made
// of nothing but dots or blanks.
bool IsFileNameChar(char32_t c) {
    switch (c) {
        case U'"':
        case U'*':
        case U'/':
        case U':':
        case U'<':
        case U'>':
        case U'?':
        case U'\\':
        case U'|':
            return false;
        default:
            return true;
    }
}

bool IsValidProjectName(const std::string& text) {
    if (text.empty()) return false;
    // The key filter lets backspace (8) through for typing, but it has no place in a finished
    // name, so it is excluded here.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsProjectNameChar(static_cast<unsigned char>(c)) && c != 8; });
}

// The folder is assigned before the path is read a second time, so the caller must not pass the
// same string for both. The extension is lost: the two results together do not rebuild the path.
void SplitFilePath(const std::string& path, std::string& folder, std::string& name) {
    folder = ExtractFilePath(path);
    name = ExtractFileNameNoExt(path);
}

std::string GetProjectNameFromPath(const std::string& path) { return TrimText(ExtractFileNameNoExt(path)); }

// An empty result has two meanings: the path is not below the folder, or it is the folder itself.
// Example: "/p/base/x/y" with "/p/base" leaves "/x/y" and returns "x/y". An empty folder text
// matches every path.
std::string GetPathBelowFolder(const std::string& path, const std::string& folder) {
    if (path.size() < folder.size()) return std::string();
    // The same number of bytes on both sides, so the rest starts right after the folder text.
    if (LowerCaseText(path.substr(0, folder.size())) != LowerCaseText(folder)) return std::string();
    std::string rest = path.substr(folder.size());
    if (!rest.empty() && IsSeparator(rest[0])) rest.erase(0, 1);
    return rest;
}

TProjectFilesFilter::TProjectFilesFilter(const TStrings& paths, const std::string& projectFile,
                                         const std::string& projectName)
    : projectFileKey_(LowerCaseText(TrimText(projectFile))) {
    // The open project's folder takes the given project name, not the file's name: "/p/a.qrn" with
    // the name "demo" gives "/p/demo/". Without a project file no such folder is added.
    if (!TrimText(projectFile).empty()) {
        projectFolders_.push_back(IncludeBackslash(IncludeBackslash(ExtractFilePath(projectFile)) + TrimText(projectName)));
    }
    // Every other project found: its folder beside its file, named after it.
    for (const std::string& path : paths) {
        if (LowerCaseText(ExtractFileExt(path)) != ".qrn") continue;
        projectFolders_.push_back(IncludeBackslash(IncludeBackslash(ExtractFilePath(path)) + ExtractFileNameNoExt(path)));
    }
}

bool TProjectFilesFilter::IsProjectFileName(const std::string& path) {
    const std::string name = LowerCaseText(ExtractFileName(path));
    // The last ".qrn" decides, so "a.qrn.qrn" leaves an empty rest and matches. "a.qrn-journal"
    // leaves "-journal" and matches, while "a.qrn.bak" leaves ".bak" and does not.
    const std::size_t at = name.rfind(".qrn");
    if (at == std::string::npos) return false;
    const std::string rest = name.substr(at + 4);
    return rest.empty() || rest == "-journal" || rest == "-compact" || rest == "-compact-journal";
}

bool TProjectFilesFilter::Excludes(const std::string& path) const {
    // The open project's file is excluded whatever its extension. The test for an empty key keeps
    // a blank path from matching when no project is open.
    if (!projectFileKey_.empty() && LowerCaseText(TrimText(path)) == projectFileKey_) return true;
    if (IsProjectFileName(path)) return true;
    for (const std::string& folder : projectFolders_)
        if (IsInProjectSubfolder(path, folder)) return true;
    return false;
}

bool IsInProjectSubfolder(const std::string& path, const std::string& projectFolder) {
    const std::string base = IncludeBackslash(projectFolder);
    if (base.empty()) return false;
    // The path must be longer than the base, so the project folder itself is never a match. The
    // base ends in a separator, which keeps "/p/demo2/" from matching "/p/demo/".
    if (path.size() <= base.size() || LowerCaseText(path.substr(0, base.size())) != LowerCaseText(base)) return false;
    // The first folder below the project folder: one of the four, or the staging folder of a
    // publication ("Publish CD.staging", and "Publish CD.staging-old" while one is replaced).
    const std::size_t end = path.find('/', base.size());
    // Without a further "/" the path names something directly in the project folder. With the base
    // "/p/demo/", "/p/demo/Work/a.txt" gives "work" and matches, but "/p/demo/Work" alone does
    // not.
    if (end == std::string::npos) return false;
    const std::string first = LowerCaseText(path.substr(base.size(), end - base.size()));
    for (const char* sub : {"publish cd", "publish exe", "publish usb"}) {
        const std::string staging = std::string(sub) + ".staging";
        if (first == sub || first == staging || first == staging + "-old") return true;
    }
    return first == "work";
}

std::string GetFileVersionString(const std::string& filePath) {
    TApplicationInfo info;
    if (!info.ReadFileInfo(filePath)) return "0.0.0.0";
    return std::to_string(info.Major) + "." + std::to_string(info.Minor) + "." + std::to_string(info.Release) + "." +
           std::to_string(info.Build);
}

std::string GetShortVersionString(const std::string& filePath) {
    TApplicationInfo info;
    // The fallback looks the same as a real version 0.0, so callers cannot tell from the text
    // whether a version record was found.
    if (!info.ReadFileInfo(filePath)) return "0.0";
    return std::to_string(info.Major) + "." + std::to_string(info.Minor);
}

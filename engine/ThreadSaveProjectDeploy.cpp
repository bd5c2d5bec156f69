// The deploy step of the save thread: the work folder filled afresh.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include <iconv.h>

#include "engine/DataFilesInUse.h"
#include "engine/ProjectStore.h"
#include "platform/FileOutput.h"
#include "engine/ResultCodes.h"
#include "engine/ThreadSaveProject.h"
#include "engine/WorkProgress.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "engine/PerFileDataFiles.h"
#include "engine/DataFileUpdate.h"
#include "engine/ZipFolder.h"
#include "engine/clQrnConfig.h"
#include "shared/core/inidrell.h"
#include "platform/ZyFileSystem.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
std::string Flag(bool value) { return value ? "-1" : "0"; }

// Copies a file as a new one in the target's place (a file or link there is replaced, never
// written through); on failure, logs why (the system's own reason with the path: disk full,
// permission denied, read-only medium) beside `what` and records it as the failure's cause.
// With progress, the bytes are counted and a cancel stops the copy between its pieces (false,
// nothing logged as a failure).
bool CopyForDeployment(const fs::path& source, const fs::path& target, const std::string& what,
                       TWorkProgress* progress = nullptr) {
    errno = 0;
    std::function<bool(std::uint64_t, std::uint64_t)> step;
    if (progress)
        step = [progress](std::uint64_t done, std::uint64_t size) {
            progress->Bytes(static_cast<std::int64_t>(done), static_cast<std::int64_t>(size));
            return !progress->Cancelled();
        };
    if (CopyFileContents(source, target, step)) return true;
    if (progress && progress->Cancelled()) return false;
    const int error = errno;
    std::string cause;
    if (!FileExists(source)) {
        cause = "no such file: " + Quoted(source.native());
    } else {
        cause = OsErrorText(error != 0 ? error : EIO) + ": " + Quoted(target.native());
    }
    GetLog().Warn(what + " (" + cause + ")");
    RecordFailureCause(cause);
    return false;
}

// The project file as the one data file. Free pages of the project hold what earlier saves
// deleted or replaced (older versions of files, the stamps of earlier saves), and a data file
// never carries them: a project with free pages is copied row by row into a compacted data file,
// one without is copied as it is.
bool CopyProjectAsDataFile(const fs::path& projectFile, const fs::path& dataFile, const std::string& what,
                           TWorkProgress* progress) {
    std::int64_t freePages = 0;
    try {
        TProjectStore source(kDbNameSource);
        source.OpenOrThrow(projectFile, TDbOpenMode::ReadOnlyShared);
        freePages = source.Database().PageUse().FreePages;
        if (freePages > 0) {
            GetLog().Debug("The project file has " + std::to_string(freePages) +
                           " free pages: its rows are copied into a compacted data file.");
            source.Database().WriteCompactedCopy(dataFile.native());
            return true;
        }
    } catch (const std::exception& e) {
        if (freePages > 0) {
            const std::string cause = e.what();
            GetLog().Warn(what + " (" + cause + ")");
            RecordFailureCause(cause);
            return false;
        }
        // Missing, or no database the engine opens: the plain copy tells why, or preparing it does.
    }
    return CopyForDeployment(projectFile, dataFile, what, progress);
}

// Whether two files hold the same bytes (false when either cannot be read).
bool SameFileContents(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto size = fs::file_size(a, ec);
    if (ec || fs::file_size(b, ec) != size || ec) return false;
    std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
    std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
    while (inA && inB) {
        inA.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        inB.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        if (inA.gcount() != inB.gcount() ||
            std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(inA.gcount())) != 0)
            return false;
    }
    return inA.eof() && inB.eof();
}

// Whether the file holds exactly these bytes.
bool FileHolds(const fs::path& file, const std::string& bytes) {
    std::error_code ec;
    if (fs::file_size(file, ec) != bytes.size() || ec) return false;
    std::ifstream in(file, std::ios::binary);
    std::string content(bytes.size(), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    return in.gcount() == static_cast<std::streamsize>(bytes.size()) && content == bytes;
}

class TIconv {
public:
    TIconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~TIconv() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with the byte (1 for a stray byte).
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// Removes every data file (".qrf") in the subfolders of the folder but the kept ones; links are
// not followed.
void RemoveDataFilesInSubfolders(const fs::path& folder, const std::set<std::string>& kept) {
    std::error_code ec;
    for (fs::directory_iterator top(folder, ec), end; !ec && top != end; top.increment(ec)) {
        std::error_code statusError;
        if (!fs::is_directory(top->symlink_status(statusError))) continue;
        // The data files this save made early wait there for the split.
        if (top->path().filename() == kEarlyDataFilesFolder) continue;
        std::error_code walkError;
        for (fs::recursive_directory_iterator it(top->path(), walkError), last; !walkError && it != last;
             it.increment(walkError)) {
            std::error_code fileError;
            if (it->path().extension() != ".qrf" || OwnFileType(*it, fileError) != fs::file_type::regular) continue;
            if (kept.count(it->path().native()) != 0) continue;
            if (!DeleteFileNow(it->path())) GetLog().Warn("Qrf " + Quoted(it->path().native()) + " could not be deleted.");
        }
    }
}

// DeleteFilesByMask (folder, "*.*") but for the kept files.
bool DeleteFilesOfFolder(const std::string& folder, const std::set<std::string>& kept, int& count) {
    if (kept.empty()) return DeleteFilesByMask(folder, "*.*", count);
    namespace fs = std::filesystem;
    count = 0;
    bool ok = true;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        if (OwnFileType(*it, statusError) != fs::file_type::regular) continue;
        if (kept.count(it->path().string()) != 0) continue;
        if (DeleteFileNow(it->path().string()))
            ++count;
        else
            ok = false;
    }
    return ok && !ec;
}

}  // namespace

std::string Utf8ToWindows1252(const std::string& text) {
    TIconv cd("WINDOWS-1252", "UTF-8");
    if (!cd.Ok()) throw std::runtime_error("no Windows-1252 conversion available");
    std::string out;
    out.reserve(text.size());
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
        char* next = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd.Get(), &in, &inLeft, &next, &outLeft);
        out.append(buffer, static_cast<std::size_t>(next - buffer));
        if (rc == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            // A character the code page lacks, or broken UTF-8: one "?" for the sequence.
            out += '?';
            const std::size_t skip = std::min(inLeft, Utf8Length(static_cast<unsigned char>(*in)));
            in += skip;
            inLeft -= skip;
        }
    }
    return out;
}

std::string AutorunValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
            out += ' ';  // U+0080..U+009F, among them the next-line character
            ++i;
        } else if (c == 0xE2 && i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(value[i + 2]) == 0xA8 || static_cast<unsigned char>(value[i + 2]) == 0xA9)) {
            out += ' ';  // the line and paragraph separators
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::string AutorunText(const std::string& name, const std::string& productName) {
    // Each value stays on its own line: a line break in a value would add a line of its own.
    const std::string safeName = AutorunValue(name);
    return "[autorun]\r\n"
           "open=" + safeName + ".exe\r\n"
           "action= Start " + safeName + "\r\n"
           "label=" + AutorunValue(productName) + "\r\n"
           "icon=" + safeName + ".exe\r\n";
}

bool WriteAutorunFile(const std::string& path, const std::string& name, const std::string& productName) {
    const std::string bytes = Utf8ToWindows1252(AutorunText(name, productName));
    // Written beside and renamed: a link of the name is replaced, never written through.
    std::string error;
    if (WriteFileAtomically(path, bytes, 0666 & ~CurrentUmask(), error)) return true;
    GetLog().Warn(error);
    return false;
}

std::string DeployPlayerSource() {
    TDrellIni* ini = GetDrellIni();
    if (ini && ini->Dbg && ini->PlayerFile && ini->Dbg->GetBoolean()) return ini->PlayerFile->GetString();
    return (fs::path(GetProgramFolder()) / "yarvplayer.exe").native();
}

namespace {

// The places of one deploy in the work folder.
struct TDeployPaths {
    explicit TDeployPaths(const TDeployOptions& options)
        : work(options.Folder),
          player(DeployPlayerSource()),
          playerCopy(work / (options.Name + ".exe")),
          dataFile(work / (options.Name + ".qrf")),
          autorun(work / "autorun.inf") {}
    fs::path work;
    fs::path player;
    fs::path playerCopy;
    fs::path dataFile;
    fs::path autorun;
};

// What the previous run left that is still what this one would write stays, untouched, so that
// an unchanged publication is not written again: per-file data files of the previous run whose
// entry and settings did not change, the one data file when its record names it as that run
// left it (it is brought up to date later), a player copy and an autorun.inf with the same
// bytes, and the record of the program made from the folder.
struct TDeployKept {
    TKeptDataFiles dataFiles;
    std::set<std::string> paths;
    bool updateDataFile = false;
    bool player = false;
    bool autorun = false;
};

TDeployKept WhatStays(const TDeployOptions& options, const TDeployPaths& at, const TQrnConfig& config) {
    TDeployKept kept;
    if (options.Split) kept.dataFiles = FindKeptDataFiles(options.ProjectFile, options.Folder, config);
    // Of the kept data files only those in the work folder itself: the folder's own files are
    // cleared by this list, those below it by the data files' own (no second copy of every path).
    const std::string top = IncludeBackslash(options.Folder);
    for (const std::string& path : kept.dataFiles.Paths)
        if (path.compare(0, top.size(), top) == 0 && path.find('/', top.size()) == std::string::npos) kept.paths.insert(path);
    kept.updateDataFile = !options.Split && !options.Zip && DataFileRecorded(options.Folder, at.dataFile);
    if (kept.updateDataFile) {
        kept.paths.insert(at.dataFile.native());
        kept.paths.insert((at.work / kDataFileRecordName).native());  // UpdateDataFile takes it away itself
    }
    kept.player = !options.Zip && SameFileContents(at.player, at.playerCopy);
    if (kept.player) kept.paths.insert(at.playerCopy.native());
    std::string autorunBytes;
    try {
        autorunBytes = Utf8ToWindows1252(AutorunText(options.Name, options.ProductName));
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("autorun.inf cannot be made: ", e);
    }
    kept.autorun = !options.Zip && !autorunBytes.empty() && FileHolds(at.autorun, autorunBytes);
    if (kept.autorun) kept.paths.insert(at.autorun.native());
    if (!options.Zip) kept.paths.insert((at.work / kProgramRecordName).native());
    return kept;
}

void ClearWorkFolder(const TDeployOptions& options, const TDeployKept& kept) {
    int count = 0;
    if (DeleteFilesOfFolder(options.Folder, kept.paths, count))
        GetLog().Debug(std::to_string(count) + " files deleted from deploy-directory " + options.Folder + ".");
    else
        GetLog().Warn("Deletion from deploy-directory " + options.Folder + " failed.");
    // The per-file data files are made afresh: those of files that left the project, and one
    // left incomplete by a run that was cut off, go too.
    if (options.Split) RemoveDataFilesInSubfolders(options.Folder, kept.dataFiles.Paths);
}

int CopyPlayer(const TDeployPaths& at, bool kept, TStrings& made) {
    if (kept) {
        GetLog().Debug("Qrn Player " + Quoted(at.playerCopy) + " is kept: it is the player as it is.");
    } else if (!CopyForDeployment(at.player, at.playerCopy,
                                  "Qrn Player " + Quoted(at.player) + " could not be copied for deployment to " +
                                      Quoted(at.playerCopy) + ".")) {
        return kDeployPlayerCopyFailed;
    }
    made.push_back(at.playerCopy.native());
    return kSaveOk;
}

int WriteSplitDataFiles(const TDeployOptions& options, const TDeployPaths& at, const TDeployKept& kept,
                        const TQrnConfig& config) {
    // The base data file is built from the project's settings rows right where the one data file
    // would lie; it goes again once every file has its own.
    const fs::path& baseFile = at.dataFile;
    GetLog().Debug("==> Every file in its own DB!");
    int result = kSaveOk;
    if (!SplitIntoFileDatabases(options.ProjectFile, baseFile, options.Folder, config, options.Progress,
                                &kept.dataFiles, options.Early)) {
        if (options.Progress && options.Progress->Cancelled()) {
            GetLog().Info("Writing the data files was cancelled.");
            result = kDeployCancelled;
        } else {
            GetLog().Warn("Transfering files from datafile in several Qrf failed.");
            result = kDeploySplitFailed;
        }
    }
    DeleteFileNow(baseFile);
    return result;
}

// The data file made afresh from the project file, published with the mode of any new file.
int MakeDataFile(const TDeployOptions& options, const fs::path& dataFile) {
    DeleteFileNow(dataFile);
    if (!CopyProjectAsDataFile(options.ProjectFile, dataFile,
                               "Datafile " + Quoted(options.ProjectFile) + " could not be copied for deployment to " +
                                   Quoted(dataFile) + ".",
                               options.Progress)) {
        return options.Progress && options.Progress->Cancelled() ? kDeployCancelled : kDeployDataFileCopyFailed;
    }
    // A journal of the name belongs to no copy made now: the database would take it for its own
    // and play it back.
    if (!ClearForNewFile(dataFile.native() + "-journal"))
        GetLog().Warn(OsErrorMessage("The old journal cannot be removed", dataFile.native() + "-journal", errno));
    // The project file is its owner's alone; the data file is published: it gets the mode of any
    // new file.
    std::error_code ec;
    fs::permissions(dataFile, static_cast<fs::perms>(0666 & ~CurrentUmask()), fs::perm_options::replace, ec);
    if (ec) GetLog().Warn("The mode of " + Quoted(dataFile) + " cannot be set: " + ec.message());
    if (!PrepareDatabaseForDeployment(dataFile, options.Compact)) {
        GetLog().Warn("Datafile " + Quoted(dataFile) + " could not be prepared for deployment.");
        return kDeployPrepareFailed;
    }
    return kSaveOk;
}

int WriteOneDataFile(const TDeployOptions& options, const TDeployPaths& at, bool update, TStrings& made) {
    if (options.Progress) options.Progress->Begin(TWorkStep::WritingDataFile);
    // The data file of the previous run is brought up to date where it can be: only what changed
    // is written. Otherwise it is made afresh from the project file.
    const bool ready = update && UpdateDataFile(options.ProjectFile, at.dataFile, options.Folder);
    const int result = ready ? kSaveOk : MakeDataFile(options, at.dataFile);
    if (result == kSaveOk) {
        made.push_back(at.dataFile.native());
        if (!options.Zip) RecordDataFile(options.ProjectFile, at.dataFile, options.Folder);
    }
    return result;
}

void WriteOrRemoveAutorun(const TDeployOptions& options, const TDeployPaths& at, bool kept, int result) {
    if (result == kSaveOk && !options.Zip) {
        if (kept) {
            GetLog().Debug("autorun.inf is kept: its lines are the same.");
        } else if (!WriteAutorunFile(at.autorun, options.Name, options.ProductName)) {
            GetLog().Warn("autorun.inf could not be written to " + options.Folder);
        }
    } else if (FileExists(at.autorun)) {
        DeleteFileNow(at.autorun);
    }
}

void ZipWorkFolder(const TDeployOptions& options, const TDeployPaths& at, TStrings& made) {
    const fs::path zipPath = at.work / (options.Name + ".zip");
    if (ZipFolder(options.Folder, zipPath)) {
        DeleteListedFiles(made);
    } else {
        GetLog().Warn("Zipping directory " + options.Folder + " to file " + zipPath.native() + " failed.");
        DeleteFileNow(zipPath);
    }
}

}  // namespace

int DeployWorkFolder(const TDeployOptions& options, const TQrnConfig& config) {
    GetLog().Debug("Deploying with compacting " + Flag(options.Compact) + " and zipping " + Flag(options.Zip) + "...");
    // A data file that a reader holds open for writing is never deleted under it.
    const std::string inUse = FindDataFileInUse(options.Folder);
    if (!inUse.empty()) {
        GetLog().Error("Data file " + Quoted(inUse) + " in the deploy-directory is in use; nothing is deleted.");
        return kDeployDataFileInUse;
    }
    const TDeployPaths at(options);
    const TDeployKept kept = WhatStays(options, at, config);
    ClearWorkFolder(options, kept);

    TStrings made;
    int result = CopyPlayer(at, kept.player, made);
    if (result == kSaveOk)
        result = options.Split ? WriteSplitDataFiles(options, at, kept, config)
                               : WriteOneDataFile(options, at, kept.updateDataFile, made);
    WriteOrRemoveAutorun(options, at, kept.autorun, result);
    if (result == kSaveOk && options.Zip) ZipWorkFolder(options, at, made);
    return result;
}

#include "engine/SelfExtractingExe.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/FileOutput.h"
#include "engine/ResultCodes.h"
#include "engine/WorkProgress.h"
#include "engine/ZipStreamWriter.h"
#include "platform/ZyProcess.h"
#include "platform/ZyFileReader.h"
#include "shared/core/ZyLog.h"
#include "platform/ZyTempFolder.h"
#include "shared/core/Zyfile.h"
#include "engine/DataFileUpdate.h"
#include "engine/QrnStoreStamp.h"
#include "platform/ZyFileSystem.h"
#include "platform/ZyResources.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ReadHead(const fs::path& path, std::size_t size) {
    std::string head(size, '\0');
    TFileReader in;
    if (!in.Open(path)) return {};
    const long long n = in.ReadSomeAt(head.data(), size, 0);
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return head;
}

// Copies the stub to the start of the output.
void CopyInto(const std::string& source, TAtomicFile& out) {
    TFileReader in;
    if (!in.Open(source)) {
        // Opened but no regular file (a folder): reading it is what fails.
        if (in.OpenError() == 0) throw std::runtime_error("cannot read the stub: " + OsErrorText(EISDIR));
        throw std::runtime_error("cannot open the stub: " + OsErrorText(in.OpenError()));
    }
    char buffer[1 << 16];
    for (std::uint64_t offset = 0;;) {
        const long long n = in.ReadSomeAt(buffer, sizeof buffer, offset);
        if (n < 0) throw std::runtime_error("cannot read the stub: " + OsErrorText(errno));
        if (n == 0) break;
        out.Write(buffer, static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

// Writes the single-file publication: stub, then the archive of the folder (or of the listed
// files of the folder, when a list is given). It is made beside the output and takes its place
// only when complete. False with the reason when anything failed.
bool JoinStubAndFolder(const fs::path& stub, const fs::path& folder, const fs::path& output,
                       std::string& reason, const TStrings* entries = nullptr, TWorkProgress* progress = nullptr,
                       const std::function<bool(const std::string&)>& leaveOut = {}) {
    try {
        TAtomicFile out(output);
        CopyInto(stub, out);
        TZipStreamWriter writer(out.Fd());
        if (progress) {
            int total = 0;
            if (entries) {
                total = static_cast<int>(entries->size());
            } else {
                std::error_code ec;
                for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                    if (it->is_regular_file(ec) && !(it.depth() == 0 && leaveOut && leaveOut(it->path().filename().string())))
                        ++total;
            }
            progress->Begin(TWorkStep::PackingProgram, total);
            writer.BeforeFile = [progress](const std::string& entry) {
                if (progress->Cancelled()) return false;
                progress->Next(entry);
                return true;
            };
        }
        bool added = true;
        if (entries) {
            for (const std::string& entry : *entries)
                if (!writer.AddFile(folder / entry, entry)) {
                    added = false;
                    break;
                }
        } else {
            added = ZipFolderIntoWriter(writer, folder, leaveOut);
        }
        if (!added || !writer.Finish()) {
            reason = writer.Error().empty() ? "the folder " + Quoted(folder.native()) + " could not be read" : writer.Error();
            return false;
        }
        GetLog().Debug("archive of " + Quoted(folder.native()) + ": " + std::to_string(writer.DeflatedCount()) +
                       " entries deflated, " + std::to_string(writer.StoredCount()) + " stored");
        // Executable wherever it is readable, as "chmod +x" does under the usual umask.
        const mode_t mode = ReplacementMode(output);
        out.SetMode(mode | ((mode & 0444) >> 2) | 0100);  // 0100: the owner may run it
        out.Commit();
        return true;
    } catch (const EOsError& e) {
        reason = e.what();
        return false;
    }
}

// Moves the finished program into place, replacing a file of that name; across file systems it
// is copied and the source deleted.
bool MoveIntoPlace(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::rename(source, target, ec);
    if (!ec) return true;
    // A copy replaces a file or link of the name, never writes through it.
    if (!CopyFileContents(source, target)) return false;
    fs::permissions(target, fs::status(source, ec).permissions(), ec);
    fs::remove(source, ec);
    return true;
}

}  // namespace

bool IsStubProgramImage(const std::string& head) {
    return head.rfind("MZ", 0) == 0 || head.rfind("\x7F" "ELF", 0) == 0;
}

bool IsWindowsProgramImage(const std::string& head) { return head.rfind("MZ", 0) == 0; }

const char* StubResourceName(bool windowsPlayer) { return windowsPlayer ? "exe_stub_win" : "exe_stub"; }

bool IsStubProgramImageFor(const std::string& head, bool windowsPlayer) {
    return windowsPlayer ? IsWindowsProgramImage(head) : head.rfind("\x7F" "ELF", 0) == 0;
}

TStrings IconToolArguments(const std::string& program, const std::string& iconFile) {
    return {program, "/ADD", "MAINICON", "/ICON", iconFile};
}

namespace {

// Runs the icon tool hidden and waits for it; what it writes goes into the log, never into our
// own output. Its exit code, -1 when it did not start.
int RunIconTool(TPrivateTempFolder& temp, const std::string& tool, const std::string& stub,
                const std::string& iconFile) {
    TProcessStart start;
    start.Program = tool;
    start.Arguments = IconToolArguments(stub, iconFile);
    start.ShowMode = SW_HIDE;
    start.OutputFile = temp.File("iconmod.out");
    TProcessPtr process = GetShell()->Start(start);
    int rc = -1;
    if (process) {
        try {
            rc = WaitForProcessEnd(*process);
        } catch (...) {
            // A failing event pump must not take the build down with it.
            process->WaitFor(-1);
            rc = process->ExitCode();
        }
    }
    // The tool says a line or two; more than this is not worth a log.
    const std::string output = ReadHead(start.OutputFile, 1 << 16);
    TStrings lines;
    SplitToList(output, "\n", lines);
    for (const std::string& line : lines)
        if (!TrimText(line).empty()) GetLog().Debug("icon tool: " + line);
    std::error_code ec;
    fs::remove(start.OutputFile, ec);
    return rc;
}

// The stub for the player in the folder, with the icon when one is given, in the private folder.
// Empty when there is no usable stub.
std::string PrepareStub(TPrivateTempFolder& temp, const fs::path& playerFolder, const std::string& name,
                        const std::string& iconFile, bool* iconNotApplied) {
    // A lost icon only costs the icon; the build goes on and the publisher is told.
    auto iconLost = [&](const std::string& why) {
        GetLog().Warn("The program is made without the custom icon: " + why);
        if (iconNotApplied != nullptr) *iconNotApplied = true;
    };
    const std::string stub = temp.File("yarvstubexe");
    GetLog().Debug("create temp. stub exe " + stub);
    const bool windowsPlayer = IsWindowsProgramImage(ReadHead(playerFolder / (name + ".exe"), 2));
    if (windowsPlayer) GetLog().Debug("the player is a Windows program: using the Windows stub");
    if (!ExtractResourceToFile(StubResourceName(windowsPlayer), "BIN", stub)) {
        GetLog().Error("failed to extract exe stub...");
        return {};
    }
    if (!IsStubProgramImageFor(ReadHead(stub, 4), windowsPlayer)) {
        GetLog().Error("the exe stub is no program");
        GetLog().Error("failed to make exe...");
        return {};
    }
    if (iconFile.empty()) {
        GetLog().Debug("No iconfile for selfextracting zip set");
    } else if (FileExists(iconFile)) {
        GetLog().Debug("Using custom Icon...");
        const std::string tool = temp.File("iconmodexe.exe");
        if (ExtractResourceToFile("exe_iconmod", "BIN", tool)) {
            const int rc = RunIconTool(temp, tool, stub, iconFile);
            GetLog().Debug("icon tool ended with " + std::to_string(rc));
            if (rc != 0) iconLost("the icon tool ended with " + std::to_string(rc));
        } else {
            GetLog().Error("failed to extract iconmod exe...");
            iconLost("the icon tool is missing");
        }
    } else {
        GetLog().Warn("Iconfile " + Quoted(iconFile) + " does not exist");
        iconLost("the icon file is missing");
    }
    return stub;
}

void RemoveIconFile(const std::string& iconFile) {
    if (iconFile.empty()) return;
    std::error_code ec;
    fs::remove(iconFile, ec);
}

}  // namespace

bool MakeSelfExtractingExe(const std::string& name, const std::string& folder, const std::string& iconFile,
                           bool* iconNotApplied) {
    bool result = false;
    if (iconNotApplied != nullptr) *iconNotApplied = false;
    try {
        // Everything temporary lives here and goes with it, whatever happens below.
        TPrivateTempFolder temp("yarv");
        const std::string program = temp.File("yarv2");
        GetLog().Debug("create temp. zip file " + program);
        const std::string stub = PrepareStub(temp, folder, name, iconFile, iconNotApplied);
        if (!stub.empty()) {
            std::string reason;
            if (!JoinStubAndFolder(stub, folder, program, reason)) {
                GetLog().Error("failed to make exe... " + reason);
            } else {
                // Only a complete program replaces the folder's content.
                if (!ShellDeleteFolder(folder, false, false)) GetLog().Warn(Quoted(folder) + " could no be deleted!");
                if (!ForceDirectories(folder)) {
                    GetLog().Error("failed to create folder " + Quoted(folder));
                } else {
                    const fs::path target = fs::path(folder) / (name + ".exe");
                    result = MoveIntoPlace(program, target);
                    if (!result) GetLog().Error("failed to move the program to " + Quoted(target.native()));
                }
            }
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error creating self extracting archive", e);
        result = false;
    }
    RemoveIconFile(iconFile);
    return result;
}

bool WriteSelfExtractingExe(const std::string& name, const std::string& sourceFolder, const TStrings* entries,
                            const std::string& targetFolder, const std::string& iconFile, bool* iconNotApplied,
                            TWorkProgress* progress) {
    bool result = false;
    if (iconNotApplied != nullptr) *iconNotApplied = false;
    const fs::path program = fs::path(targetFolder) / (name + ".exe");
    try {
        TPrivateTempFolder temp("yarv");
        GetLog().Debug("write the program " + Quoted(program.native()) + " from " + Quoted(sourceFolder));
        const std::string stub = PrepareStub(temp, sourceFolder, name, iconFile, iconNotApplied);
        if (!stub.empty()) {
            std::string reason;
            // The work folder's records are no part of the publication.
            result = JoinStubAndFolder(stub, sourceFolder, program, reason, entries, progress, IsWorkFolderRecord);
            if (!result) {
                GetLog().Error("failed to make exe... " + reason);
                if (!(progress && progress->Cancelled())) RecordFailureCause(reason);
            }
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error creating self extracting archive", e);
        result = false;
    }
    if (!result) {
        std::error_code ec;
        fs::remove(program, ec);
    }
    RemoveIconFile(iconFile);
    return result;
}

// --- The record of the program ---------------------------------------------------------------
//
// Text in the work folder (kProgramRecordName):
//   "program 1"
//   "build" TAB <digest>, "entries" TAB <digest>, "listing" TAB "all" or "list",
//   "icon-not-applied" TAB "0" or "1",
//   "file" TAB <device> TAB <inode> TAB <size> TAB <modified ns> TAB <changed ns> TAB <program path>
//   "listed" TAB <entry>   (one line per file packed, with "list")

namespace {

constexpr const char* kProgramRecordHeader = "program 1";

std::string ProgramRecordPath(const std::string& sourceFolder) {
    return (fs::path(sourceFolder) / kProgramRecordName).native();
}

// The publication folder's path without a trailing separator.
fs::path FolderPath(const std::string& folder) {
    fs::path path = fs::path(folder).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    return path;
}

// What the archive takes from a file or folder: its identity (a file's device, inode, size and
// times; a folder's time) and its mode, links followed; false when it cannot be examined. A file
// costs one look, as every file of the work folder is looked at on each publish.
bool StatLine(const fs::path& path, std::string& line) {
    TFollowedStatus status;
    if (!GetFollowedStatus(path.native(), status)) return false;
    const std::string mode = std::to_string(status.Permissions);
    if (status.IsFile) {
        const TFileIdentity& f = status.Identity;
        line = std::to_string(f.Device) + " " + std::to_string(f.Inode) + " " + std::to_string(f.Size) + " " +
               std::to_string(f.Modified) + " " + std::to_string(f.Changed) + " " + mode;
        return true;
    }
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return false;
    line = std::to_string(time.time_since_epoch().count()) + " " + mode;
    return true;
}

void AddLine(TQrnSha256& sha, const std::string& line) {
    sha.Add(line.data(), line.size());
    sha.Add("\n", 1);
}

// Every entry the archive of the folder holds, as ZipFolderIntoWriter walks it.
bool FeedFolder(TQrnSha256& sha, const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) return false;
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    for (const fs::directory_entry& entry : entries) {
        const std::string filename = entry.path().filename().string();
        if (prefix.empty() && IsWorkFolderRecord(filename)) continue;
        const std::string name = prefix + filename;
        const fs::file_status own(OwnFileType(entry, ec));
        std::string line;
        if (fs::is_symlink(own)) {
            if (fs::is_regular_file(entry.status(ec))) {
                if (!StatLine(entry.path(), line)) return false;
                AddLine(sha, "F " + name + " " + line);
            }
        } else if (fs::is_regular_file(own)) {
            if (!StatLine(entry.path(), line)) return false;
            AddLine(sha, "F " + name + " " + line);
        } else if (fs::is_directory(own)) {
            if (fs::is_empty(entry.path(), ec)) {
                if (!StatLine(entry.path(), line)) return false;
                AddLine(sha, "D " + name + " " + line);
            } else if (!FeedFolder(sha, entry.path(), name + "/")) {
                return false;
            }
        }
    }
    return true;
}

std::string EntriesDigest(const fs::path& folder, bool all, const TStrings& listed) {
    TQrnSha256 sha;
    AddLine(sha, all ? "all" : "list");
    if (all) {
        if (!FeedFolder(sha, folder, "")) return {};
    } else {
        for (const std::string& entry : listed) {
            std::string line;
            if (!StatLine(folder / entry, line)) return {};
            AddLine(sha, "F " + entry + " " + line);
        }
    }
    return sha.HexDigest();
}

void AddResource(TQrnSha256& sha, const std::string& name) {
    TResourceView view;
    if (!FindEmbeddedResource(name, "BIN", view)) {
        AddLine(sha, "no " + name);
        return;
    }
    AddLine(sha, name + " " + std::to_string(view.Size));
    sha.Add(reinterpret_cast<const char*>(view.Data), view.Size);
}

struct TProgramRecord {
    std::string Build, Entries, ProgramPath;
    bool AllFiles = false;
    bool IconNotApplied = false;
    TFileIdentity Program;
    TStrings Listed;
    bool Read = false;
};

TProgramRecord ReadProgramRecord(const std::string& sourceFolder) {
    TProgramRecord record;
    std::ifstream in(ProgramRecordPath(sourceFolder), std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kProgramRecordHeader) return record;
    bool hasFile = false;
    std::vector<std::string> fields;
    while (std::getline(in, line)) {
        if (!SplitRecordLine(line, 1, fields)) continue;
        if (fields[0] == "build") {
            record.Build = fields[1];
        } else if (fields[0] == "entries") {
            record.Entries = fields[1];
        } else if (fields[0] == "listing") {
            record.AllFiles = fields[1] == "all";
        } else if (fields[0] == "icon-not-applied") {
            record.IconNotApplied = fields[1] == "1";
        } else if (fields[0] == "listed") {
            record.Listed.push_back(fields[1]);
        } else if (fields[0] == "file" && SplitRecordLine(line, 6, fields)) {
            if (!ReadRecordedIdentity(fields, record.Program)) return record;
            record.ProgramPath = fields[6];
            hasFile = true;
        }
    }
    record.Read = hasFile && !record.Build.empty() && !record.Entries.empty();
    return record;
}

// The publication folder holds exactly the program the record names, as it was put there.
bool RecordedProgramInPlace(const TProgramRecord& record, const fs::path& folder) {
    if (!record.Read || fs::path(record.ProgramPath).parent_path() != folder) return false;
    TFileIdentity now;
    if (!GetFileIdentity(record.ProgramPath, now) || !(now == record.Program)) return false;
    std::error_code ec;
    int count = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
    return !ec && count == 1;
}

}  // namespace

TProgramInputs ProgramInputsOf(const std::string& name, const std::string& sourceFolder, const TStrings* entries,
                               const std::string& iconFile) {
    TProgramInputs inputs;
    inputs.AllFiles = entries == nullptr;
    if (entries) inputs.Listed = *entries;
    inputs.Entries = EntriesDigest(sourceFolder, inputs.AllFiles, inputs.Listed);
    TQrnSha256 sha;
    AddLine(sha, "name " + name);
    const bool windowsPlayer = IsWindowsProgramImage(ReadHead(fs::path(sourceFolder) / (name + ".exe"), 2));
    AddResource(sha, StubResourceName(windowsPlayer));
    if (iconFile.empty()) {
        AddLine(sha, "no icon");
    } else {
        AddResource(sha, "exe_iconmod");
        std::ifstream in(iconFile, std::ios::binary);
        const std::string icon(std::istreambuf_iterator<char>(in), {});
        AddLine(sha, in ? "icon " + std::to_string(icon.size()) : "icon missing");
        sha.Add(icon.data(), icon.size());
    }
    inputs.Build = sha.HexDigest();
    return inputs;
}

bool ProgramIsCurrent(const std::string& name, const std::string& sourceFolder, const std::string& publicationFolder,
                      const TProgramInputs& inputs, bool* iconNotApplied) {
    const TProgramRecord record = ReadProgramRecord(sourceFolder);
    const fs::path folder = FolderPath(publicationFolder);
    if (inputs.Entries.empty() || record.Build != inputs.Build || record.Entries != inputs.Entries ||
        record.AllFiles != inputs.AllFiles || fs::path(record.ProgramPath) != folder / (name + ".exe") ||
        !RecordedProgramInPlace(record, folder))
        return false;
    if (iconNotApplied) *iconNotApplied = record.IconNotApplied;
    return true;
}

bool ProgramFitsWorkFolder(const std::string& sourceFolder, const std::string& publicationFolder) {
    const TProgramRecord record = ReadProgramRecord(sourceFolder);
    const fs::path folder = FolderPath(publicationFolder);
    return RecordedProgramInPlace(record, folder) &&
           EntriesDigest(sourceFolder, record.AllFiles, record.Listed) == record.Entries;
}

bool RecordProgram(const std::string& name, const std::string& sourceFolder, const std::string& publicationFolder,
                   const TProgramInputs& inputs, bool iconNotApplied) {
    try {
        if (inputs.Entries.empty()) return false;
        const fs::path program = FolderPath(publicationFolder) / (name + ".exe");
        TFileIdentity f;
        if (!GetFileIdentity(program.native(), f)) throw std::runtime_error("the program cannot be examined");
        std::string text = std::string(kProgramRecordHeader) + "\nbuild\t" + inputs.Build + "\nentries\t" +
                           inputs.Entries + "\nlisting\t" + (inputs.AllFiles ? "all" : "list") +
                           "\nicon-not-applied\t" + (iconNotApplied ? "1" : "0") + "\nfile\t" +
                           RecordedIdentity(f) + "\t" + program.native() + "\n";
        for (const std::string& entry : inputs.Listed) text += "listed\t" + entry + "\n";
        TAtomicFile out(ProgramRecordPath(sourceFolder));
        out.Write(text);
        out.Commit();
        return true;
    } catch (const std::exception& e) {
        // Only costs the next publish the time to make the program again.
        GetLog().ErrorWithException("The record of the program cannot be written: ", e);
        return false;
    }
}

void ForgetProgram(const std::string& sourceFolder) {
    std::error_code ec;
    fs::remove(ProgramRecordPath(sourceFolder), ec);
}

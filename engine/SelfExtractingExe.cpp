#include "engine/SelfExtractingExe.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/FileOutput.h"
#include "engine/ResultCodes.h"
#include "engine/WorkProgress.h"
#include "engine/ZipStreamWriter.h"
#include "platform/ZyProcess.h"
#include "platform/ZyFileReader.h"
#include "shared/core/ZyLog.h"
#include "platform/ZyTempFolder.h"
#include "shared/core/Zyfile.h"
#include "engine/acrdbUtilsSplit.h"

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
                       const std::string& leaveOut = {}) {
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
                    if (it->is_regular_file(ec) && !(it.depth() == 0 && it->path().filename() == leaveOut)) ++total;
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
            // The work folder's record of its data files is no part of the publication.
            result = JoinStubAndFolder(stub, sourceFolder, program, reason, entries, progress, kDataFilesRecordName);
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

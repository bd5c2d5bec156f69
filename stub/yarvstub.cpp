// yarvstub: the program at the front of a single-file publication. It unpacks the ZIP archive
// appended to its own file into a folder beside itself that bears its name, removes the CD
// autorun file there and starts the player of the same name. No window, no arguments, no
// messages except the run time's error box. The same source makes the Linux and the Windows
// program; StubPlatform holds what differs.

#include "StubHelper.h"
#include "StubNames.h"
#include "StubPlatform.h"
#include "StubText.h"
#include "ZipArchiveReader.h"

namespace {

// The run time's error box; the program then ends with exit code 1.
int Fail(const char* text) {
    ShowErrorBox(text);
    return 1;
}

// The error box for an entry that cannot be unpacked whole. The stored name is shown as stored,
// control characters as "?", so a crafted name cannot break the message.
int FailEntry(const TZipEntry& entry, const char* why) {
    TStubText text("Cannot unpack \"");
    const size_t shown = entry.nameLength < 512 ? entry.nameLength : 512;
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(entry.name[i]);
        text.Append(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    }
    if (shown < entry.nameLength) text.Append("...");
    text.Append("\": ").Append(why);
    return Fail(text.c_str());
}

// An entry that is no plain file or folder, or whose name could lead outside the target folder.
const char* RefusedEntry(const TZipEntry& entry, TStubText& relativePath) {
    if (entry.IsSymlink()) return "it is a symbolic link";
    if (!SafeEntryName(entry.name, entry.nameLength, relativePath)) return "its name is refused";
    return nullptr;
}

int Unpack(const TStubNames& names) {
    if (!ChangeDirectory(names.TargetDir.c_str())) {
        TStubText text("Cannot change the current directory to ");
        return Fail(text.Append(names.TargetDir).c_str());
    }
    TStubFileSource file;
    if (!file.OpenOwnProgram()) return Fail("Cannot open the program's own file");
    TZipArchiveReader archive(file.Source());
    TZipResult result = archive.Open();
    if (result != TZipResult::Ok) return Fail(ZipResultText(result));

    // Every name is checked before anything is written: a refused entry leaves the folder as it was.
    TStubText relativePath;
    TZipEntry entry;
    while ((result = archive.Next(entry)) == TZipResult::Ok)
        if (const char* why = RefusedEntry(entry, relativePath)) return FailEntry(entry, why);
    if (result != TZipResult::End) return Fail(ZipResultText(result));

    // An entry that cannot be unpacked whole ends the run: the player must not start on a
    // publication with a file missing, broken or left from an earlier version.
    THelper helper;
    TExtractJob job;
    archive.Rewind();
    while ((result = archive.Next(entry)) == TZipResult::Ok) {
        if (const char* why = RefusedEntry(entry, relativePath)) return FailEntry(entry, why);
        if (!helper.ExtractEntry(archive, entry, relativePath.c_str(), job)) return FailEntry(entry, job.reason.c_str());
    }
    if (result != TZipResult::End) return Fail(ZipResultText(result));
    return 0;
}

}  // namespace

int main() {
    TStubText programPath;
    if (!GetOwnProgramPath(programPath)) return Fail("Cannot find the program's own file");
    TStubNames names;
    if (!ComputeStubNames(programPath.c_str(), names)) return Fail("The program's path is too long");
    // ".exe", "..exe", ". .exe": the folder would be the program's own folder or its parent, and
    // the player the program itself. Nothing is written or started.
    if (names.HasExe && !IsUsableBaseName(names.BaseName)) {
        TStubText text("The program's name \"");
        return Fail(text.Append(names.FileName).Append("\" leaves no name for the folder to unpack into").c_str());
    }

    // A target folder that is a symbolic link was put there by someone else: unpacking into it
    // would write wherever it points, and the player would start from there.
    if (IsSymbolicLink(names.TargetDir.c_str())) {
        TStubText text("The target folder is a symbolic link: ");
        return Fail(text.Append(names.TargetDir).c_str());
    }
    // A folder that cannot be made (read-only medium) means nothing to unpack and nothing to
    // start; the program ends silently.
    ForceDirectories(names.TargetDir.c_str());
    if (DirectoryExists(names.TargetDir.c_str())) {
        const int rc = Unpack(names);
        if (rc != 0) return rc;
    }

    TStubText autorun(names.TargetDir);
    if (autorun[autorun.size() - 1] != '/') autorun.Append('/');
    autorun.Append("autorun.inf");
    DeleteFile(autorun.c_str());

    // Without ".exe" in the name there is no player to start.
    if (names.BaseName.empty()) return 0;
    TStubText player(names.TargetDir);
    player.Append('/').Append(names.BaseName).Append(".exe");
    if (!player.Overflowed() && FileExists(player.c_str())) {
        // The program never starts itself, whatever name or link leads back to it.
        if (IsOwnProgramFile(player.c_str())) {
            TStubText text("The player is the program itself: ");
            return Fail(text.Append(player).c_str());
        }
        DeleteFile(autorun.c_str());
        ShellOpenFile(player.c_str(), names.TargetDir.c_str());
    }
    return 0;
}

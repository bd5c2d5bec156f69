// yarvstub: the program at the front of a single-file publication. It unpacks the ZIP archive
// appended to its own file into a folder beside itself that bears its name, removes the CD
// autorun file there and starts the player of the same name. No window, no arguments, no
// messages except the run time's error box. The same source makes the Linux and the Windows
// program; StubPlatform holds what differs.
//
// Started again, it keeps what the end user changed in the folder (the reader saves markups and
// form values into the data file): the record of the last unpacking (StubRecord.h) tells which
// files are still as the stub wrote them.

#include "stub/StubHelper.h"
#include "stub/StubNames.h"
#include "stub/StubPlatform.h"
#include "stub/StubRecord.h"
#include "stub/StubText.h"
#include "stub/ZipArchiveReader.h"

#include <cstdlib>
#include <cstring>

#include <zlib.h>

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

// The entry's folder below the target folder ("" for the target folder itself).
void FolderOf(const TStubText& relativePath, TStubText& folder) {
    folder.Clear();
    if (const char* slash = strrchr(relativePath.c_str(), '/'))
        folder.Append(relativePath.c_str(), static_cast<size_t>(slash - relativePath.c_str()));
}

const char* LeafOf(const TStubText& relativePath) {
    const char* slash = strrchr(relativePath.c_str(), '/');
    return slash ? slash + 1 : relativePath.c_str();
}

// An entry that is no plain file or folder, or whose name could lead outside the target folder
// or onto the record or a part file (which a later run would take for a leftover).
const char* RefusedEntry(const TZipEntry& entry, TStubText& relativePath) {
    if (entry.IsSymlink()) return "it is a symbolic link";
    if (!SafeEntryName(entry.name, entry.nameLength, relativePath)) return "its name is refused";
    unsigned long pid = 0;
    if (strcmp(relativePath.c_str(), kStubRecordName) == 0 || IsPartName(LeafOf(relativePath), pid))
        return "its name is reserved";
    return nullptr;
}

// What becomes of an entry on this start.
enum class TAction : unsigned char {
    Folder,      // a folder entry: made when missing
    Write,       // unpacked over whatever is there
    WriteAside,  // unpacked; the file there holds the end user's changes and is kept aside
    Keep,        // the end user changed the file, the entry is as before: the file stays
    Same,        // the file is the entry as unpacked before: nothing to do
};

bool IsDataFileName(const char* path) {
    const size_t length = strlen(path);
    if (length < 4 || path[length - 4] != '.') return false;
    const char* ext = path + length - 3;
    return (ext[0] | 0x20) == 'q' && (ext[1] | 0x20) == 'r' && (ext[2] | 0x20) == 'f';
}

// The CRC of a file's whole content; false when it cannot be read.
bool FileCrc(const char* path, uint32_t& crc) {
    TStubFileSource file;
    if (!file.Open(path)) return false;
    const TZipSource source = file.Source();
    static uint8_t buffer[256 * 1024];
    uLong value = crc32(0L, Z_NULL, 0);
    for (uint64_t offset = 0; offset < source.size;) {
        const uint64_t left = source.size - offset;
        const size_t chunk = left < sizeof buffer ? static_cast<size_t>(left) : sizeof buffer;
        if (!source.readAt(source.context, offset, buffer, chunk)) return false;
        value = crc32(value, buffer, static_cast<uInt>(chunk));
        offset += chunk;
    }
    crc = static_cast<uint32_t>(value);
    return true;
}

// What is in an entry's place when the run plans it: whether a file is there, and its size and
// time.
struct TInPlace {
    bool exists = false;
    TStubFileInfo file;
};

// Decides what becomes of a file entry, from the file in place (`now`) and the record.
TAction Plan(const TZipEntry& entry, const char* path, TStubRecordLoad load, TStubRecord& record,
             const TInPlace& inPlace) {
    const TStubFileInfo& now = inPlace.file;
    // Nothing there, or no record (the first start, or a folder of an older publication): the
    // entry is unpacked over the folder.
    if (!inPlace.exists || load == TStubRecordLoad::None) return TAction::Write;
    const TStubRecordEntry* known = record.Find(path);
    if (!known) {
        // A file the record does not know is the end user's unless it holds the entry already.
        uint32_t crc = 0;
        const bool same = now.size == entry.uncompressedSize && FileCrc(path, crc) && crc == entry.crc32;
        return same ? TAction::Same : TAction::WriteAside;
    }
    const bool changedByUser = now.size != known->file.size || now.time != known->file.time;
    const bool entryChanged = entry.crc32 != known->crc || entry.uncompressedSize != known->size;
    if (!entryChanged) return changedByUser ? TAction::Keep : TAction::Same;
    if (!changedByUser) return TAction::Write;
    // Changed since the record was made, and the entry is new: a file that already holds the new
    // entry was written by a start that ended before it could record it, not by the end user.
    uint32_t crc = 0;
    const bool holdsEntry = now.size == entry.uncompressedSize && FileCrc(path, crc) && crc == entry.crc32;
    return holdsEntry ? TAction::Same : TAction::WriteAside;
}

// The entries' actions and what was in their place, freed with the object.
struct TPlan {
    ~TPlan() {
        free(actions);
        free(inPlace);
    }
    TAction* actions = nullptr;
    TInPlace* inPlace = nullptr;
};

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

    TStubRecord record;
    const TStubRecordLoad load = record.Load(kStubRecordName);
    // Found before anything is written: the run could unpack but never record what it did.
    if (load == TStubRecordLoad::NotAFile) {
        TStubText text("The record of the unpacked files \"");
        text.Append(names.TargetDir).Append('/').Append(kStubRecordName)
            .Append("\" is a folder or a link, not a file; remove it and start the publication again");
        return Fail(text.c_str());
    }
    TPlan plan;
    plan.actions = static_cast<TAction*>(malloc(archive.EntryCount() + size_t{1}));
    plan.inPlace = static_cast<TInPlace*>(calloc(archive.EntryCount() + size_t{1}, sizeof(TInPlace)));
    if (!plan.actions || !plan.inPlace) return Fail(ZipResultText(TZipResult::OutOfMemory));

    // Every entry is checked and planned before anything is written: a refused entry or a data
    // file open in a reader leaves the folder as it was.
    TStubText relativePath;
    TZipEntry entry;
    for (uint32_t i = 0; (result = archive.Next(entry)) == TZipResult::Ok; ++i) {
        if (const char* why = RefusedEntry(entry, relativePath)) return FailEntry(entry, why);
        TInPlace& inPlace = plan.inPlace[i];
        if (!entry.IsDirectory()) inPlace.exists = GetFileInfo(relativePath.c_str(), inPlace.file);
        const TAction action =
            entry.IsDirectory() ? TAction::Folder : Plan(entry, relativePath.c_str(), load, record, inPlace);
        // A reader writes its changes back into the data file when it closes; replacing the
        // file under it would lose them and its later write-back with them.
        if ((action == TAction::Write || action == TAction::WriteAside) && IsDataFileName(relativePath.c_str()) &&
            IsDataFileLockedForWriting(relativePath.c_str())) {
            TStubText text("The data file \"");
            text.Append(relativePath).Append("\" is open for writing in a reader and is not replaced; "
                                             "close the reader and start the publication again");
            return Fail(text.c_str());
        }
        plan.actions[i] = action;
    }
    if (result != TZipResult::End) return Fail(ZipResultText(result));

    // An entry that cannot be unpacked whole ends the run: the player must not start on a
    // publication with a file missing, broken or left from an earlier version. The record then
    // still tells what is in the folder: what this run wrote, and the earlier state of the rest.
    THelper helper;
    TExtractJob job;
    TStubRecord written;
    bool failed = false;
    TStubText failedEntry;
    TStubText failedWhy;
    TStubText folder;
    // A run killed while writing leaves its part files: the record's here, an entry's in the
    // entry's folder. Those of ended runs go before this run writes beside them, whatever becomes
    // of the entries there, so they never pile up.
    helper.RemoveLeftoverParts("");
    archive.Rewind();
    for (uint32_t i = 0; (result = archive.Next(entry)) == TZipResult::Ok; ++i) {
        if (const char* why = RefusedEntry(entry, relativePath)) return FailEntry(entry, why);
        if (!entry.IsDirectory()) {
            FolderOf(relativePath, folder);
            helper.RemoveLeftoverParts(folder.c_str());
        }
        const TAction action = failed ? TAction::Keep : plan.actions[i];
        if (action == TAction::Folder) {
            if (!failed && !helper.ExtractEntry(archive, entry, relativePath.c_str(), job)) {
                failed = true;
                failedWhy = job.reason;
                failedEntry.Append(entry.name, entry.nameLength);
            }
            continue;
        }
        if (action == TAction::Keep) {
            if (const TStubRecordEntry* known = record.Find(relativePath.c_str()))
                written.Add(relativePath.c_str(), known->crc, known->size, known->file);
            continue;
        }
        // As the plan found it a moment ago; the next start looks again.
        const bool exists = plan.inPlace[i].exists;
        const TStubFileInfo& now = plan.inPlace[i].file;
        if (action == TAction::Same) {
            if (exists) written.Add(relativePath.c_str(), entry.crc32, entry.uncompressedSize, now);
            continue;
        }
        job.moveAside = action == TAction::WriteAside && exists;
        job.asideTime = now.time;
        if (helper.ExtractEntry(archive, entry, relativePath.c_str(), job)) {
            written.Add(relativePath.c_str(), entry.crc32, entry.uncompressedSize, job.written);
        } else {
            failed = true;
            failedWhy = job.reason;
            failedEntry.Append(entry.name, entry.nameLength);
            // The file in place is as before: so is its line of the record.
            if (const TStubRecordEntry* known = record.Find(relativePath.c_str()))
                written.Add(relativePath.c_str(), known->crc, known->size, known->file);
        }
    }
    if (result != TZipResult::End) return Fail(ZipResultText(result));

    // What was written reaches the disk before the record that names it.
    unsigned long syncError = 0;
    if (!SyncWrittenFiles(syncError)) {
        TStubText text("Cannot write the unpacked files to the disk in \"");
        text.Append(names.TargetDir).Append("\": ");
        AppendSystemErrorText(text, syncError);
        return Fail(text.c_str());
    }
    TStubText saveReason;
    const bool saved = written.Save(kStubRecordName, saveReason);
    if (failed) {
        TZipEntry failedOne;
        failedOne.name = failedEntry.c_str();
        failedOne.nameLength = failedEntry.size();
        return FailEntry(failedOne, failedWhy.c_str());
    }
    if (!saved) {
        TStubText text("Cannot write the record of the unpacked files \"");
        text.Append(names.TargetDir).Append('/').Append(kStubRecordName).Append("\": ").Append(saveReason);
        return Fail(text.c_str());
    }
    return 0;
}

}  // namespace

int main() {
    PrepareProcessForWriting();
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
    // A folder that cannot be made (a read-only medium, a file of its name in the way) leaves
    // nothing to unpack and nothing to start: the run ends with the error box, as any other
    // unpacking failure does, and not as if all had gone well.
    unsigned long error = 0;
    if (!ForceDirectories(names.TargetDir.c_str(), error)) {
        TStubText text("Cannot create the target folder \"");
        text.Append(names.TargetDir).Append("\": ");
        AppendSystemErrorText(text, error);
        return Fail(text.c_str());
    }
    const int rc = Unpack(names);
    if (rc != 0) return rc;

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

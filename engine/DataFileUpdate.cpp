/*
 * Updates an existing data file from its project by comparing digests, so that only differing rows
 * are written. RecordDataFile stores a text record of the settings digest, the entry keys and the
 * data file's identity; UpdateDataFile reads it back, compares it with the project as it is now
 * and edits the data file inside one transaction. The record is removed before any edit, so
 * RecordDataFile has to run after each successful update or the next run cannot build on it.
 * Failures are logged and returned as false.
 */
#include "engine/DataFileUpdate.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "engine/PerFileDataFiles.h"
#include "engine/ProjectStore.h"
#include "engine/QrnStoreStamp.h"
#include "platform/DbEngine.h"
#include "platform/FileOutput.h"
#include "platform/ZyFileSystem.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileText.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// --- The one data file ------------------------------------------------------------------------
//
// Its record is text:
//   "datafile 1"
//   "settings" TAB <digest of the project's settings rows but the stamps>
//   "file" TAB <device> TAB <inode> TAB <size> TAB <modified ns> TAB <changed ns>
//   <entry key> TAB <ID>   (one line per entry with a stamp)

const char* const kDataFileRecordName = ".datafile";
const char* const kProgramRecordName = ".program";

// Compares the bare name exactly, case included; a name with a folder in front does not match.
bool IsWorkFolderRecord(const std::string& name) {
    return name == kDataFilesRecordName || name == kDataFileRecordName || name == kProgramRecordName;
}

namespace {

constexpr const char* kDataFileRecordHeader = "datafile 1";

// Read stays false until the three leading lines have been accepted, and the other fields may be
// partly filled by then, so callers test Read first.
struct TDataFileRecord {
    std::string SettingsKey;
    TFileIdentity Identity;
    std::map<std::string, std::string> EntryKeys;  // by ID
    bool Read = false;
};

std::string DataFileRecordPath(const std::string& workFolder) {
    return IncludeBackslash(workFolder) + kDataFileRecordName;
}

TDataFileRecord ReadDataFileRecord(const std::string& workFolder) {
    TDataFileRecord record;
    std::ifstream in(DataFileRecordPath(workFolder), std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kDataFileRecordHeader) return record;
    if (!std::getline(in, line) || line.rfind("settings\t", 0) != 0) return record;
    // 9 is the length of "settings" plus the tab: "settings<tab>ab12" gives "ab12".
    record.SettingsKey = line.substr(9);
    std::vector<std::string> fields;
    if (!std::getline(in, line) || !SplitRecordLine(line, 5, fields) || fields[0] != "file") return record;
    if (!ReadRecordedIdentity(fields, record.Identity)) return record;
    // A line that does not split or has an empty key is passed over; its entry then has no earlier
    // key and is written again. If an ID occurs twice, the later line wins.
    while (std::getline(in, line))
        if (SplitRecordLine(line, 1, fields) && !fields[0].empty()) record.EntryKeys[fields[1]] = fields[0];
    record.Read = !record.SettingsKey.empty();
    return record;
}

// The settings rows a data file carries: every one of the project's but the stamps.
std::string SettingsRowsKey(TProjectStore& source) {
    TQrnSha256 sha;
    const std::string head = std::string(kDataFileRecordHeader) + "\n";
    sha.Add(head.data(), head.size());
    // The stamps row is left out because it can change while the settings do not; changes to
    // entries are found through their own keys instead.
    source.Database().FeedNamedRows({kStoredFileStampsRow}, [&sha](const char* data, std::size_t size) { sha.Add(data, size); });
    return sha.HexDigest();
}

}  // namespace

bool DataFileRecorded(const std::string& workFolder, const std::string& dataFile) {
    const TDataFileRecord record = ReadDataFileRecord(workFolder);
    TFileIdentity now;
    // The data file itself is not opened. The identity is filled in before it is compared, so the
    // order of these tests matters.
    return record.Read && GetFileIdentity(dataFile, now) && now == record.Identity;
}

bool UpdateDataFile(const std::string& source, const std::string& dataFile, const std::string& workFolder) {
    try {
        const TDataFileRecord record = ReadDataFileRecord(workFolder);
        TFileIdentity now;
        // A data file touched since it was recorded differs in size or times and is refused, since
        // the recorded keys may no longer describe its content.
        if (!record.Read || !GetFileIdentity(dataFile, now) || !(now == record.Identity)) return false;
        // Until the data file is on the disk again, nothing vouches for it.
        const std::string recordPath = DataFileRecordPath(workFolder);
        // The folder is synced too, so that the removal survives a power cut before the first edit
        // reaches the data file.
        if (std::remove(recordPath.c_str()) != 0 || !SyncFolder(workFolder)) {
            GetLog().Warn("The record " + Quoted(recordPath) + " cannot be removed; the Qrf is made afresh.");
            return false;
        }
        TProjectStore project(kDbNameSource);
        project.OpenOrThrow(source, TDbOpenMode::ReadOnlyShared);
        const std::string settingsKey = SettingsRowsKey(project);
        const std::map<std::string, std::string> entryKeys = StoredEntryKeys(project);
        const TStrings ids = project.Files().Ids();
        // Equal maps are not enough, because an entry without a stamp has no key in either: with 3
        // IDs and 2 equal keys the sizes differ and the update goes on. The record is already gone
        // even when the file is kept, so it has to be written again.
        if (settingsKey == record.SettingsKey && entryKeys == record.EntryKeys && entryKeys.size() == ids.size()) {
            GetLog().Debug("Qrf " + Quoted(dataFile) + " is kept: its settings rows and every entry are unchanged.");
            return true;
        }

        TProjectStore data(kDbNameProject);
        data.OpenOrThrow(dataFile, TDbOpenMode::Exclusive);
        // Made durable in one step at the end; a run cut off meanwhile left no record, so the
        // next one makes the data file afresh.
        data.Database().DeferDurability();
        // What leaves the data file leaves no trace in it either.
        data.Database().Exec("PRAGMA secure_delete = ON");
        // Settings and entries change in one transaction; an exception on the way skips the COMMIT
        // and ends in the false result.
        data.Database().Exec("BEGIN");
        if (settingsKey != record.SettingsKey) {
            GetLog().Debug("The settings rows changed: they are written into " + Quoted(dataFile) + " again.");
            data.Database().DeleteAllNamedRows();
            data.Settings().CopyFrom(project, {kStoredFileStampsRow});
            data.Settings().MarkDeployed();
        }
        // An entry missing from either map counts as changed, which covers both new entries and
        // those without a stamp.
        const auto unchanged = [&](const std::string& id) {
            const auto was = record.EntryKeys.find(id);
            const auto is = entryKeys.find(id);
            return was != record.EntryKeys.end() && is != entryKeys.end() && was->second == is->second;
        };
        const std::set<std::string> wanted(ids.begin(), ids.end());
        std::set<std::string> present;
        int removed = 0, written = 0;
        // Changed entries are deleted here and inserted again below, so they count as both removed
        // and written. With A, B, C in the data file and A, a changed B and D in the project, B
        // and C are removed, B and D written, and 3 - 2 = 1 is kept.
        for (const std::string& id : data.Files().Ids()) {
            if (wanted.count(id) != 0 && unchanged(id)) {
                present.insert(id);
            } else {
                data.Files().Delete(id);
                ++removed;
            }
        }
        for (const std::string& id : ids) {
            if (present.count(id) != 0) continue;
            std::optional<TDbSource> entry = project.Files().Source(id);
            if (!entry) throw std::runtime_error("Entry " + Quoted(id) + " vanished from the project");
            data.Files().Insert(id, *entry);
            ++written;
        }
        data.Database().Exec("COMMIT");
        project.Close();
        const bool compacted = data.Database().CompactWhenItPays();
        data.Close();
        GetLog().Debug("Qrf " + Quoted(dataFile) + " brought up to date: " + std::to_string(removed) +
                       " entries removed, " + std::to_string(written) + " written, " +
                       std::to_string(ids.size() - written) + " kept" + (compacted ? ", compacted." : "."));
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("The Qrf " + Quoted(dataFile) + " cannot be brought up to date; it is made afresh: ", e);
        return false;
    }
}

bool RecordDataFile(const std::string& source, const std::string& dataFile, const std::string& workFolder) {
    try {
        // The sync comes before the identity is taken, so the record never vouches for content
        // that is not on the disk yet.
        if (!SyncPath(dataFile, false)) throw std::runtime_error("the Qrf cannot be written to the disk: " + OsErrorText(errno));
        TProjectStore project(kDbNameSource);
        // Digest and keys come from the project, not from the data file, so the project must be
        // unchanged since the data file was made from it.
        project.OpenOrThrow(source, TDbOpenMode::ReadOnlyShared);
        std::string text = std::string(kDataFileRecordHeader) + "\nsettings\t" + SettingsRowsKey(project) + "\n";
        const std::map<std::string, std::string> entryKeys = StoredEntryKeys(project);
        project.Close();
        TFileIdentity f;
        if (!GetFileIdentity(dataFile, f)) throw std::runtime_error("the Qrf cannot be examined");
        text += "file\t" + RecordedIdentity(f) + "\tqrf\n";
        // An ID with a line break would split its line and is left out; the next update finds no
        // earlier key for it and writes that entry again.
        for (const auto& [id, key] : entryKeys)
            if (id.find_first_of("\r\n") == std::string::npos) text += key + "\t" + id + "\n";
        TAtomicFile out(DataFileRecordPath(workFolder));
        out.Write(text);
        out.Commit();
        return true;
    } catch (const std::exception& e) {
        // Only costs the next run the time to make the data file afresh.
        GetLog().ErrorWithException("The record of the Qrf " + Quoted(dataFile) + " cannot be written: ", e);
        return false;
    }
}

#pragma once
// Unpacking of single archive entries below the current folder.

#include <cstddef>

#include "stub/StubPlatform.h"
#include "stub/StubText.h"
#include "stub/ZipArchiveReader.h"

// Windows reads more into a name than Linux does (see SafeEntryName); the stub follows the rules
// of the system it runs on.
#ifdef _WIN32
inline constexpr bool kWindowsEntryNameRules = true;
#else
inline constexpr bool kWindowsEntryNameRules = false;
#endif

// A folder kept open for the next entries: on Linux the descriptor holds the folder itself, so a
// link planted on the way meanwhile cannot lead a write elsewhere. On Windows the folder is a
// checked path, checked again for every entry.
#ifdef _WIN32
inline constexpr bool kKeepEntryFolderOpen = false;
#else
inline constexpr bool kKeepEntryFolderOpen = true;
#endif

// Turns a stored entry name into a relative path below the target folder: "\" and "/" both
// separate, empty and "." parts are dropped. Refused (false): empty names, names holding a NUL,
// absolute names, names with a drive letter and any name with a ".." part, so that nothing is
// ever written outside the target folder.
// With `windowsRules` also refused: any ":" (a drive-relative path or a hidden data stream), a
// part made only of dots and blanks (Windows strips trailing dots and blanks, so "... " would
// turn into ".." or nothing), and device names such as "CON", "NUL", "COM1" or "LPT1.txt", which
// would write to a device instead of a file.
bool SafeEntryName(const char* name, size_t length, TStubText& relativePath,
                   bool windowsRules = kWindowsEntryNameRules);

// What one entry's unpacking is asked to do beyond writing the file, and what it reports.
struct TExtractJob {
    // The file in place holds the end user's changes: once the new content is complete, that
    // file is renamed to a free name beside it, "<stem> (edited <its local time>)<ext>", never
    // overwritten or deleted.
    bool moveAside = false;
    uint64_t asideTime = 0;   // the file's modification time, for that name
    TStubText reason;         // why the entry could not be unpacked whole
    TStubText asideName;      // the name the changed file got; empty when none was moved
    TStubFileInfo written;    // size and time of the file written
};

// "<stem> (edited 2024-05-01 14.03.22)<ext>", with ", <n>" before the ")" for n > 1; the stem
// ends at the name's last dot unless that dot starts the name.
void MakeAsideName(const char* leaf, uint64_t time, unsigned n, TStubText& name);

// The file a run writes before renaming it into place, named after the run's process id:
// ".yarvstub-<pid>.part" for an entry (in the entry's own folder), ".yarvstub-<pid>.record.part"
// for the record (in the target folder).
void MakePartName(unsigned long pid, bool record, TStubText& name);
// True when the name is one MakePartName makes; `pid` is then the id in it.
bool IsPartName(const char* name, unsigned long& pid);

class THelper {
public:
    // Unpacks one entry to `targetName` (relative to the current folder), making missing
    // folders. A file is written beside its final name and renamed into place only when its
    // size and CRC are right, so a failed entry leaves no broken file and no part file behind.
    // An entry whose folder (at any level) is a symbolic link is refused: nothing is written
    // through a link. False when the entry could not be unpacked whole; `job.reason` says why.
    bool ExtractEntry(TZipArchiveReader& archive, const TZipEntry& item, const char* targetName, TExtractJob& job);
    bool ExtractEntry(TZipArchiveReader& archive, const TZipEntry& item, const char* targetName) {
        TExtractJob job;
        return ExtractEntry(archive, item, targetName, job);
    }

    // Removes the part files that ended runs left in the folder (relative to the current folder;
    // nothing is made): a run killed while writing leaves its part file behind. One that is being
    // written (its lock is held: another start of the publication writes it) stays. Called
    // between entries, when this run holds no part file of its own. A folder just cleaned is not
    // listed again.
    void RemoveLeftoverParts(const char* folder);

private:
    // The folder of the last file entry stays open for the next one where kKeepEntryFolderOpen
    // allows: entries come folder by folder, and each level is opened anew only when it changes.
    bool UseFolder(const char* folderName, TExtractJob& job);

    TStubText cleaned_;       // the folder cleaned last
    bool cleanedAny_ = false;
    TStubFolder folder_;
    TStubText folderName_;
    bool folderOpen_ = false;
    TStubText partName_;      // this run's part file name, the same in every folder
};

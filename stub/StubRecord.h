#pragma once
// The record of what the stub unpacked, a small file in the target folder: for every file entry
// its name (the relative path it was written to), its CRC and size in the archive, and the size
// and modification time of the file written for it. On a later start the record tells a file
// the end user changed (size or time differ) from one the stub left as it was, and an entry that
// is still the same (same CRC and size) from one a new publication changed.
//
// The file is text: the line "yarvstub record 1", then one line per entry,
//   <crc, 8 hex digits> <entry size> <file size> <file time> <name length> <name>
// with decimal numbers; the name ends after its length, so it may hold any byte.

#include <cstddef>
#include <cstdint>

#include "stub/StubPlatform.h"

// The record's name in the target folder; no entry may bear it.
inline constexpr char kStubRecordName[] = ".yarvstub.record";

struct TStubRecordEntry {
    const char* name = nullptr;  // not NUL-terminated
    size_t nameLength = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
    TStubFileInfo file;
};

enum class TStubRecordLoad {
    None,        // no record: the folder was never unpacked by a stub that keeps one
    Loaded,
    Unreadable,  // a record that cannot be read: it knows no entry, but the folder has one
    NotAFile,    // a folder, a link or anything but a file bears the record's name
};

class TStubRecord {
public:
    TStubRecord() = default;
    ~TStubRecord();
    TStubRecord(const TStubRecord&) = delete;
    TStubRecord& operator=(const TStubRecord&) = delete;

    // Reads the record file `path` (relative to the current folder).
    TStubRecordLoad Load(const char* path);
    // The entry of that name; the search starts after the last one found, so looking names up in
    // the order they were recorded costs one step each.
    const TStubRecordEntry* Find(const char* name);

    // Adds an entry to the record being made (kept apart from what Load read).
    bool Add(const char* name, uint32_t crc, uint64_t size, const TStubFileInfo& file);
    // Writes the entries added so far to `name` in the current folder: beside it first, renamed
    // into place when complete. False with the reason.
    bool Save(const char* name, TStubText& reason);

private:
    bool Parse();
    bool AppendOut(const char* text, size_t length);
    bool AppendOutNumber(uint64_t value, int base, int width);

    char* data_ = nullptr;  // the loaded file
    size_t dataLength_ = 0;
    TStubRecordEntry* entries_ = nullptr;
    size_t count_ = 0;
    size_t cursor_ = 0;
    char* out_ = nullptr;  // the record being made
    size_t outLength_ = 0;
    size_t outCapacity_ = 0;
    bool outFailed_ = false;
};

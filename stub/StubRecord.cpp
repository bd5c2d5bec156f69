/*
 * Reads and writes a text list of unpacked files, as two independent halves in one object. Load
 * brings a whole file into memory, Parse turns it into entries that point into that buffer, and
 * Find searches them from a moving cursor. Add formats lines into a growing output buffer, which
 * Save writes to a part file and renames into place. The halves share no state, so an old record
 * can be searched while its successor is built. A failed allocation for the output is remembered
 * and makes Save refuse, so no incomplete line is saved.
 */
#include "stub/StubRecord.h"

#include <cstdlib>
#include <cstring>

#include "stub/StubHelper.h"

namespace {

// Parse compares these 18 bytes exactly, so a file with another number in this line loads as
// Unreadable.
constexpr char kHeader[] = "yarvstub record 1\n";
// A record of even tens of thousands of entries stays far below this; a bigger file is no record.
constexpr uint64_t kMaxRecordSize = 64u << 20;

// Reads an unsigned number in the base up to the separator; false on anything else.
bool ReadNumber(const char*& p, const char* end, int base, char separator, uint64_t& value) {
    value = 0;
    const char* start = p;
    for (; p < end && *p != separator; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9') digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
        else return false;
        // Tests for overflow before it can happen. In base 10, 1844674407370955161 may still take
        // the digit 5, which gives the 64-bit maximum, but not a 6.
        if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    // Refuses an empty number, a missing separator and more than 20 characters, the length of the
    // largest 64-bit number in decimal. On failure p is left where it stopped, so the caller must
    // give up.
    if (p == start || p == end || p - start > 20) return false;
    ++p;  // the separator
    return true;
}

}  // namespace

TStubRecord::~TStubRecord() {
    free(data_);
    free(entries_);
    free(out_);
}

// Frees the previous record first, so pointers that Find returned earlier are invalid after this
// call.
TStubRecordLoad TStubRecord::Load(const char* path) {
    free(data_);
    free(entries_);
    data_ = nullptr;
    entries_ = nullptr;
    dataLength_ = count_ = cursor_ = 0;

    TStubFileInfo info;
    if (!GetFileInfo(path, info)) {
        // Something else under the record's name (a folder, a link) leaves no place for one.
        return EntryExists(path) ? TStubRecordLoad::NotAFile : TStubRecordLoad::None;
    }
    TStubFileSource file;
    if (info.size > kMaxRecordSize || !file.Open(path)) return TStubRecordLoad::Unreadable;
    const TZipSource source = file.Source();
    dataLength_ = static_cast<size_t>(source.size);
    // The extra byte keeps the request above zero for an empty file, where malloc could otherwise
    // return null.
    data_ = static_cast<char*>(malloc(dataLength_ + 1));
    if (!data_ || (dataLength_ > 0 && !source.readAt(source.context, 0, data_, dataLength_)) || !Parse()) {
        // Parse may have filled some entries before it failed; a count of 0 hides them from Find.
        count_ = 0;
        return TStubRecordLoad::Unreadable;
    }
    return TStubRecordLoad::Loaded;
}

bool TStubRecord::Parse() {
    const size_t headerLength = sizeof kHeader - 1;
    if (dataLength_ < headerLength || memcmp(data_, kHeader, headerLength) != 0) return false;
    // Every entry ends with a line break, so there are no more entries than line breaks.
    size_t lines = 0;
    for (size_t i = headerLength; i < dataLength_; ++i) lines += data_[i] == '\n';
    // One more than needed, so that a record with a header alone does not ask for zero entries.
    entries_ = static_cast<TStubRecordEntry*>(calloc(lines + 1, sizeof(TStubRecordEntry)));
    if (!entries_) return false;

    const char* p = data_ + headerLength;
    const char* const end = data_ + dataLength_;
    while (p < end) {
        uint64_t crc, size, fileSize, fileTime, nameLength;
        if (!ReadNumber(p, end, 16, ' ', crc) || crc > UINT32_MAX || !ReadNumber(p, end, 10, ' ', size) ||
            !ReadNumber(p, end, 10, ' ', fileSize) || !ReadNumber(p, end, 10, ' ', fileTime) ||
            !ReadNumber(p, end, 10, ' ', nameLength))
            return false;
        // The name is delimited by its length, not by a search. For "a/b" and its line break, 4
        // bytes must be left: 3 < 4 passes and p[3] is the break. The length is compared first, so
        // p[nameLength] stays inside the buffer.
        if (nameLength == 0 || nameLength >= static_cast<uint64_t>(end - p) || p[nameLength] != '\n') return false;
        TStubRecordEntry& entry = entries_[count_++];
        entry.name = p;
        entry.nameLength = static_cast<size_t>(nameLength);
        entry.crc = static_cast<uint32_t>(crc);
        entry.size = size;
        entry.file.size = fileSize;
        entry.file.time = fileTime;
        p += nameLength + 1;
    }
    return true;
}

// Goes round the list once from the cursor. With three entries and the cursor at 2 it looks at 2,
// 0, 1. An empty record skips the loop, so there is no division by zero.
const TStubRecordEntry* TStubRecord::Find(const char* name) {
    const size_t length = strlen(name);
    for (size_t step = 0; step < count_; ++step) {
        const size_t i = (cursor_ + step) % count_;
        const TStubRecordEntry& entry = entries_[i];
        if (entry.nameLength == length && memcmp(entry.name, name, length) == 0) {
            cursor_ = i + 1;
            return &entry;
        }
    }
    return nullptr;
}

// Grows by doubling from 4096: with 4090 bytes used, 10 more do not fit into the remaining 6, so
// the capacity becomes 8192. After one failure every later call fails too, and the old buffer
// remains for the destructor to free.
bool TStubRecord::AppendOut(const char* text, size_t length) {
    if (outFailed_) return false;
    if (length > outCapacity_ - outLength_) {
        size_t capacity = outCapacity_ ? outCapacity_ : 4096;
        while (length > capacity - outLength_) capacity *= 2;
        char* grown = static_cast<char*>(realloc(out_, capacity));
        if (!grown) {
            outFailed_ = true;
            return false;
        }
        out_ = grown;
        outCapacity_ = capacity;
    }
    memcpy(out_ + outLength_, text, length);
    outLength_ += length;
    return true;
}

// Digits come out lowest first and are reversed at the end. The width pads with zeros: 0x1a2b in
// base 16 with width 8 gives "00001a2b".
bool TStubRecord::AppendOutNumber(uint64_t value, int base, int width) {
    char digits[24];
    int n = 0;
    do {
        const int digit = static_cast<int>(value % static_cast<uint64_t>(base));
        digits[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= static_cast<uint64_t>(base);
    } while (value != 0 || n < width);
    char text[24];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    return AppendOut(text, static_cast<size_t>(n));
}

// The field order must match the one Parse reads. The name must not be empty, as Parse refuses the
// whole record over a name of length 0.
bool TStubRecord::Add(const char* name, uint32_t crc, uint64_t size, const TStubFileInfo& file) {
    if (outLength_ == 0 && !AppendOut(kHeader, sizeof kHeader - 1)) return false;
    const size_t length = strlen(name);
    return AppendOutNumber(crc, 16, 8) && AppendOut(" ", 1) && AppendOutNumber(size, 10, 1) && AppendOut(" ", 1) &&
           AppendOutNumber(file.size, 10, 1) && AppendOut(" ", 1) && AppendOutNumber(file.time, 10, 1) &&
           AppendOut(" ", 1) && AppendOutNumber(length, 10, 1) && AppendOut(" ", 1) && AppendOut(name, length) &&
           AppendOut("\n", 1);
}

bool TStubRecord::Save(const char* name, TStubText& reason) {
    reason.Clear();
    // Without entries the record is the header alone, which loads as a valid record that knows no
    // file.
    if (outLength_ == 0) AppendOut(kHeader, sizeof kHeader - 1);
    if (outFailed_) {
        reason.Append("Out of memory");
        return false;
    }
    TStubFolder folder;
    unsigned long error = 0;
    TStubText partName;
    MakePartName(CurrentProcessId(), true, partName);
    TStubOutFile file;
    bool ok = folder.Open("");
    if (!ok) error = folder.Error();
    if (ok && !file.Create(folder, partName.c_str())) {
        ok = false;
        error = file.Error();
    }
    // The record reaches the disk before its name does, and its name before the player starts:
    // after a power cut the folder has the record that matches it, or the one before.
    if (ok && (!file.Write(reinterpret_cast<const uint8_t*>(out_), outLength_) || !file.Sync() || !file.Finish())) {
        ok = false;
        // The error is fetched before Close, which may set its own. The part file must be closed
        // before it is deleted, because on Windows it is open without sharing.
        error = file.Error();
        file.Close();
        folder.Delete(partName.c_str());
    }
    // Until this succeeds, the previous record stays untouched under its name.
    if (ok && !folder.Rename(partName.c_str(), name)) {
        ok = false;
        error = folder.Error();
        file.Close();
        folder.Delete(partName.c_str());
    }
    if (ok && !file.Close()) {
        ok = false;
        error = file.Error();
    }
    if (ok && !folder.Sync()) {
        ok = false;
        error = folder.Error();
    }
    if (!ok) AppendSystemErrorText(reason, error);
    return ok;
}

/*
 * Locates a ZIP archive's central directory from the end of a random-access source, checks it as a
 * whole, and then streams single entries to a callback with size and CRC checks. Open has to
 * succeed before Next or Extract do anything, because it sets the directory bounds that both rely
 * on. Header reads go through one cached window, so a pointer into it holds only until the next
 * Peek. Entry data goes through a separate input buffer, which lets Extract run between two calls
 * of Next without disturbing the iteration. Buffers are allocated on first need and kept until the
 * reader is destroyed.
 */
#include "stub/ZipArchiveReader.h"

#include <cstdlib>
#include <cstring>

#include <zlib.h>

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
// The comment length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557 bytes
// before the end of the file.
constexpr size_t kMaxComment = 0xFFFF;
constexpr size_t kMaxName = 0xFFFF;

// The window must hold the whole search area for the end record and any single header.
constexpr size_t kWindowSize = 128 * 1024;
constexpr size_t kInputSize = 1024 * 1024;
// Room for the local header's extra field in the read that takes the header and the data's
// start; a longer field only costs a second read.
constexpr size_t kLocalExtraGuess = 64;
constexpr size_t kOutputSize = 512 * 1024;

// ZIP fields are little-endian. Assembling them byte by byte works on any host byte order and at
// unaligned addresses: the bytes 50 4b give 0x4b50.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Ends the inflate stream on every path out of the extraction.
struct TInflateGuard {
    z_stream* stream;
    ~TInflateGuard() { inflateEnd(stream); }
};

}  // namespace

const char* ZipResultText(TZipResult result) {
    switch (result) {
        case TZipResult::Ok: return "OK";
        case TZipResult::End: return "End of archive";
        case TZipResult::NotZip: return "Invalid file - not a PKZip file";
        case TZipResult::Zip64: return "Invalid file - ZIP64 archives are not supported";
        case TZipResult::Damaged: return "Invalid file - the archive is damaged";
        case TZipResult::ReadFailed: return "Error reading the archive";
        case TZipResult::OutOfMemory: return "Out of memory";
        case TZipResult::Unsupported: return "Unsupported compression method";
        case TZipResult::Encrypted: return "Encrypted entries are not supported";
        case TZipResult::BadData: return "Invalid compressed data";
        case TZipResult::CrcMismatch: return "CRC error";
        case TZipResult::WriteFailed: return "Error writing the file";
    }
    // Reached only for a value outside the enumerators.
    return "Unknown error";
}

// Buffers that were never allocated are still null, which free accepts.
TZipArchiveReader::~TZipArchiveReader() {
    free(window_);
    free(input_);
    free(output_);
    free(name_);
}

// Returns a pointer to `size` bytes at `offset`, loading the window when they are not cached. Null
// means either a range that does not fit the file or the window, or a failed read; only the latter
// sets readFailed_, which callers test to tell the two apart.
const uint8_t* TZipArchiveReader::Peek(uint64_t offset, size_t size) {
    // The order matters: offset is compared with the file size first, so the subtraction cannot
    // wrap, and no sum is formed that could overflow.
    if (size > windowCapacity_ || offset > source_.size || size > source_.size - offset) return nullptr;
    if (offset >= windowStart_ && offset - windowStart_ <= windowLength_ &&
        size <= windowLength_ - (offset - windowStart_))
        return window_ + (offset - windowStart_);
    // Loads as much as fits from `offset` onwards, so a forward walk over the directory finds most
    // of the following headers already cached.
    uint64_t length = source_.size - offset;
    if (length > windowCapacity_) length = windowCapacity_;
    // A failed read may leave the buffer half overwritten, so the window counts as empty until the
    // read has succeeded.
    windowLength_ = 0;
    if (!source_.readAt(source_.context, offset, window_, static_cast<size_t>(length))) {
        readFailed_ = true;
        return nullptr;
    }
    windowStart_ = offset;
    windowLength_ = static_cast<size_t>(length);
    return window_;
}

TZipResult TZipArchiveReader::FindEndRecord() {
    if (source_.size < kEndSize) return TZipResult::NotZip;
    uint64_t searchLength = kEndSize + kMaxComment;
    if (searchLength > source_.size) searchLength = source_.size;
    const uint64_t searchStart = source_.size - searchLength;
    const uint8_t* area = Peek(searchStart, static_cast<size_t>(searchLength));
    if (!area) return readFailed_ ? TZipResult::ReadFailed : TZipResult::NotZip;

    // The signature bytes may occur anywhere (our own program holds them), so a candidate is
    // taken only when every field agrees with the file. Searching from the end prefers the
    // record that ends the file.
    TZipResult verdict = TZipResult::NotZip;
    // The decrement happens inside the test, so the unsigned counter also visits 0 and then stops.
    // With a 100-byte file it starts at 79 and the body sees 78 down to 0.
    for (uint64_t rel = searchLength - kEndSize + 1; rel-- > 0;) {
        const uint8_t* p = area + rel;
        if (Get32(p) != kEndSignature) continue;
        const uint64_t position = searchStart + rel;
        // The comment must reach exactly to the end of the file. In a 1000-byte file a record at
        // 968 needs a comment length of 1000 - 968 - 22 = 10.
        if (static_cast<uint64_t>(Get16(p + 20)) != source_.size - position - kEndSize) continue;

        // A ZIP64 locator right before the record: the real values live elsewhere.
        if (position >= kZip64LocatorSize) {
            // This Peek may reload the window from an earlier offset, which shifts the bytes
            // `area` and `p` point to. Both are therefore fetched again below; `rel` stays valid
            // because it counts from searchStart.
            const uint8_t* locator = Peek(position - kZip64LocatorSize, 4);
            if (!locator) return TZipResult::ReadFailed;
            if (Get32(locator) == kZip64LocatorSignature) {
                // Only remembered: the search goes on, and this verdict is returned if no earlier
                // candidate passes.
                verdict = TZipResult::Zip64;
                area = Peek(searchStart, static_cast<size_t>(searchLength));
                if (!area) return TZipResult::ReadFailed;
                continue;
            }
            area = Peek(searchStart, static_cast<size_t>(searchLength));
            if (!area) return TZipResult::ReadFailed;
            p = area + rel;
        }

        const uint16_t disk = Get16(p + 4);
        const uint16_t directoryDisk = Get16(p + 6);
        const uint16_t entriesOnDisk = Get16(p + 8);
        const uint16_t entries = Get16(p + 10);
        const uint32_t directorySize = Get32(p + 12);
        const uint32_t directoryOffset = Get32(p + 16);
        // All-ones fields are the ZIP64 markers for "see the ZIP64 record", so an entry count of
        // 65535 is not taken as a real count.
        if (entries == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
            verdict = TZipResult::Zip64;
            continue;
        }
        if (disk != 0 || directoryDisk != 0 || entriesOnDisk != entries) continue;
        // The directory must end exactly where the end record begins: offset 5000 and size 460
        // require a record at 5460. The sum is made in 64 bits so it cannot wrap.
        if (static_cast<uint64_t>(directoryOffset) + directorySize != position) continue;
        // Each entry needs at least its 46-byte fixed header, so 10 entries need 460 bytes or
        // more.
        if (directorySize < static_cast<uint64_t>(entries) * kCentralSize) continue;
        if (entries == 0 && directorySize != 0) continue;
        if (entries > 0) {
            // The directory may lie far before the search area, so this can move the window as
            // well; `area` is fetched again before the loop may continue.
            const uint8_t* first = Peek(directoryOffset, 4);
            const bool matches = first && Get32(first) == kCentralSignature;
            if (readFailed_) return TZipResult::ReadFailed;
            area = Peek(searchStart, static_cast<size_t>(searchLength));
            if (!area) return TZipResult::ReadFailed;
            if (!matches) continue;
        }
        entryCount_ = entries;
        directoryStart_ = directoryOffset;
        directoryEnd_ = position;
        return TZipResult::Ok;
    }
    return verdict;
}

TZipResult TZipArchiveReader::Open() {
    opened_ = false;
    if (!source_.readAt) return TZipResult::ReadFailed;
    // Buffers never exceed the file, so small archives stay cheap.
    if (!window_) {
        // The extra byte keeps the request above zero for an empty source, where malloc could
        // return null and look like a lack of memory.
        windowCapacity_ = source_.size < kWindowSize ? static_cast<size_t>(source_.size) + 1 : kWindowSize;
        window_ = static_cast<uint8_t*>(malloc(windowCapacity_));
    }
    if (!name_) name_ = static_cast<char*>(malloc((source_.size < kMaxName ? source_.size : kMaxName) + 1));
    if (!window_ || !name_) return TZipResult::OutOfMemory;
    windowLength_ = 0;
    readFailed_ = false;

    const TZipResult found = FindEndRecord();
    if (found != TZipResult::Ok) return found;

    // Walk the whole directory once, so a damaged one is refused before anything is unpacked.
    uint64_t offset = directoryStart_;
    // A null entry makes this a check of structure only: each header yields the offset of the next
    // and no name is copied.
    for (uint32_t i = 0; i < entryCount_; ++i) {
        const TZipResult r = ReadCentralHeader(offset, nullptr, &offset);
        if (r != TZipResult::Ok) return r;
    }
    // The counted entries must fill the directory exactly; bytes left over mean that count and
    // size disagree.
    if (offset != directoryEnd_) return TZipResult::Damaged;
    opened_ = true;
    Rewind();
    return TZipResult::Ok;
}

// Checks the header at `offset` and, if `entry` is given, fills it. `*next` is set only on
// success, so a caller may pass its own position variable and keep it unchanged on failure.
TZipResult TZipArchiveReader::ReadCentralHeader(uint64_t offset, TZipEntry* entry, uint64_t* next) {
    if (offset > directoryEnd_ || directoryEnd_ - offset < kCentralSize) return TZipResult::Damaged;
    const uint8_t* p = Peek(offset, kCentralSize);
    if (!p) return readFailed_ ? TZipResult::ReadFailed : TZipResult::Damaged;
    if (Get32(p) != kCentralSignature) return TZipResult::Damaged;
    const uint16_t nameLength = Get16(p + 28);
    const uint16_t extraLength = Get16(p + 30);
    const uint16_t commentLength = Get16(p + 32);
    // Can reach 46 + 3 * 65535 = 196651 bytes, more than the window holds. That is no obstacle,
    // since only the fixed part and the name are ever peeked, each on its own.
    const uint64_t total = kCentralSize + static_cast<uint64_t>(nameLength) + extraLength + commentLength;
    if (directoryEnd_ - offset < total) return TZipResult::Damaged;
    // Entries must start on the single disk.
    if (Get16(p + 34) != 0) return TZipResult::Damaged;

    if (entry) {
        entry->versionMadeBy = Get16(p + 4);
        entry->flags = Get16(p + 8);
        entry->method = Get16(p + 10);
        entry->crc32 = Get32(p + 16);
        entry->compressedSize = Get32(p + 20);
        entry->uncompressedSize = Get32(p + 24);
        entry->externalAttributes = Get32(p + 38);
        entry->localHeaderOffset = Get32(p + 42);
        // May reload the window and so invalidate `p`; all fixed fields are copied out before this
        // point.
        const uint8_t* name = Peek(offset + kCentralSize, nameLength);
        if (!name) return readFailed_ ? TZipResult::ReadFailed : TZipResult::Damaged;
        memcpy(name_, name, nameLength);
        name_[nameLength] = '\0';
        entry->name = name_;
        entry->nameLength = nameLength;
    }
    *next = offset + total;
    return TZipResult::Ok;
}

void TZipArchiveReader::Rewind() {
    cursor_ = directoryStart_;
    index_ = 0;
}

// After a failure neither cursor_ nor index_ has moved, so a repeated call tries the same entry
// again.
TZipResult TZipArchiveReader::Next(TZipEntry& entry) {
    if (!opened_) return TZipResult::NotZip;
    if (index_ >= entryCount_) return TZipResult::End;
    const TZipResult r = ReadCentralHeader(cursor_, &entry, &cursor_);
    if (r != TZipResult::Ok) return r;
    ++index_;
    return TZipResult::Ok;
}

// The CRC is known only after the last byte, so the writer may already have received data when an
// error comes back; the output counts only if the result is Ok.
TZipResult TZipArchiveReader::Extract(const TZipEntry& entry, TZipWriteFn write, void* context) {
    if (!opened_) return TZipResult::NotZip;
    if (entry.IsEncrypted()) return TZipResult::Encrypted;
    if (entry.method != 0 && entry.method != 8) return TZipResult::Unsupported;
    if (!input_) {
        inputCapacity_ = source_.size < kInputSize ? static_cast<size_t>(source_.size) + 1 : kInputSize;
        input_ = static_cast<uint8_t*>(malloc(inputCapacity_));
    }
    if (entry.method == 8) {
        // Sized to the entry (plus one byte, to notice more data than declared).
        const size_t wanted = entry.uncompressedSize < kOutputSize ? entry.uncompressedSize + size_t{1} : kOutputSize;
        // The buffer only grows and is reused by later entries. If malloc fails, the capacity
        // drops to 0, so the next call tries again.
        if (outputCapacity_ < wanted) {
            free(output_);
            output_ = static_cast<uint8_t*>(malloc(wanted));
            outputCapacity_ = output_ ? wanted : 0;
        }
    }
    if (!input_ || (entry.method == 8 && !output_)) return TZipResult::OutOfMemory;

    // The entry's data must lie between its local header and the central directory.
    const uint64_t local = entry.localHeaderOffset;
    if (local > directoryStart_ || directoryStart_ - local < kLocalSize) return TZipResult::Damaged;
    // One read takes the local header and, as far as the guess of its length holds, the data's
    // first piece with it; the headers' window stays on the central directory.
    const uint64_t guess = uint64_t{kLocalSize} + entry.nameLength + kLocalExtraGuess + entry.compressedSize;
    // The check above leaves at least 30 bytes before the directory, and the guess and the buffer
    // are no smaller, so the fixed header is always read whole.
    uint64_t headLength = directoryStart_ - local;
    if (headLength > guess) headLength = guess;
    if (headLength > inputCapacity_) headLength = inputCapacity_;
    if (!source_.readAt(source_.context, local, input_, static_cast<size_t>(headLength))) return TZipResult::ReadFailed;
    const uint8_t* p = input_;
    if (Get32(p) != kLocalSignature) return TZipResult::Damaged;
    // The local header has its own name and extra lengths, which may differ from the central ones.
    // With local 1000, name 8 and extra 28, the data starts at 1066.
    const uint64_t dataStart = local + kLocalSize + Get16(p + 26) + Get16(p + 28);
    if (dataStart > directoryStart_ || directoryStart_ - dataStart < entry.compressedSize)
        return TZipResult::Damaged;
    // The data's bytes already read: from dataStart to the end of the read, at most the entry's.
    TZipPiece first;
    // If a long extra field pushes the data beyond the read, `first` stays empty and the
    // extraction reads everything from dataStart. If the extra field is shorter than guessed, the
    // read runs past the entry and the size is clipped.
    if (dataStart - local < headLength) {
        first.data = input_ + (dataStart - local);
        first.size = static_cast<size_t>(headLength - (dataStart - local));
        if (first.size > entry.compressedSize) first.size = entry.compressedSize;
    }

    if (entry.method == 0) return ExtractStored(dataStart, first, entry, write, context);
    return ExtractDeflated(dataStart, first, entry, write, context);
}

TZipResult TZipArchiveReader::ExtractStored(uint64_t dataStart, TZipPiece first, const TZipEntry& entry,
                                            TZipWriteFn write, void* context) {
    if (entry.compressedSize != entry.uncompressedSize) return TZipResult::BadData;
    uLong crc = crc32(0L, Z_NULL, 0);
    // `first` points into input_, so it must be used up before the loop below overwrites that
    // buffer.
    if (first.size > 0) {
        crc = crc32(crc, first.data, static_cast<uInt>(first.size));
        if (!write(context, first.data, first.size)) return TZipResult::WriteFailed;
    }
    uint64_t offset = dataStart + first.size;
    uint64_t remaining = entry.compressedSize - first.size;
    while (remaining > 0) {
        const size_t chunk = remaining < inputCapacity_ ? static_cast<size_t>(remaining) : inputCapacity_;
        if (!source_.readAt(source_.context, offset, input_, chunk)) return TZipResult::ReadFailed;
        crc = crc32(crc, input_, static_cast<uInt>(chunk));
        if (!write(context, input_, chunk)) return TZipResult::WriteFailed;
        offset += chunk;
        remaining -= chunk;
    }
    return crc == entry.crc32 ? TZipResult::Ok : TZipResult::CrcMismatch;
}

TZipResult TZipArchiveReader::ExtractDeflated(uint64_t dataStart, TZipPiece first, const TZipEntry& entry,
                                              TZipWriteFn write, void* context) {
    z_stream stream{};
    // Negative window bits select raw deflate, as ZIP stores it: no zlib header and no checksum in
    // the stream, hence the separate CRC.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return TZipResult::OutOfMemory;
    TInflateGuard guard{&stream};

    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t offset = dataStart + first.size;
    uint64_t remainingIn = entry.compressedSize - first.size;
    uint64_t produced = 0;
    stream.next_in = const_cast<uint8_t*>(first.data);
    stream.avail_in = static_cast<uInt>(first.size);
    for (;;) {
        // Refilled only once zlib has consumed everything, since unread input still sits in
        // input_. With no input left the loop still runs on, to drain output that did not fit the
        // buffer.
        if (stream.avail_in == 0 && remainingIn > 0) {
            const size_t chunk = remainingIn < inputCapacity_ ? static_cast<size_t>(remainingIn) : inputCapacity_;
            if (!source_.readAt(source_.context, offset, input_, chunk)) return TZipResult::ReadFailed;
            offset += chunk;
            remainingIn -= chunk;
            stream.next_in = input_;
            stream.avail_in = static_cast<uInt>(chunk);
        }
        // The whole buffer can be reused on each pass, because its content has been written out
        // and zlib keeps the history it needs itself.
        stream.next_out = output_;
        stream.avail_out = static_cast<uInt>(outputCapacity_);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const size_t got = outputCapacity_ - stream.avail_out;
        // Z_BUF_ERROR only says that no progress was possible; the check at the end of the loop
        // decides whether the data has run out.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return TZipResult::BadData;
        if (got > 0) {
            produced += got;
            // Tested before the write, so the writer never gets more than the declared size. An
            // entry declared as 1000 bytes has a 1001-byte buffer, and a 1001st byte is refused
            // here.
            if (produced > entry.uncompressedSize) return TZipResult::BadData;
            crc = crc32(crc, output_, static_cast<uInt>(got));
            if (!write(context, output_, got)) return TZipResult::WriteFailed;
        }
        if (rc == Z_STREAM_END) break;
        // No output, no input left: the stream was cut short.
        if (got == 0 && stream.avail_in == 0 && remainingIn == 0) return TZipResult::BadData;
    }
    // A stream that ends properly but too early is caught here, before the CRC is compared.
    if (produced != entry.uncompressedSize) return TZipResult::BadData;
    return crc == entry.crc32 ? TZipResult::Ok : TZipResult::CrcMismatch;
}

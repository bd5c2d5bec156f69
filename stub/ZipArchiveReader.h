#pragma once
// A small, defensive ZIP reader: finds the end record, walks the central directory and streams
// single entries (stored and deflate) to a writer, checking sizes and CRC. It reads through a
// random-access source and writes through a callback, so it neither touches files itself nor
// needs anything beyond zlib; offsets count from the start of the source, so an archive that
// follows a program (the single-file publication, "zip -A") is read in place.
// Not supported, and reported as such: ZIP64, archives split over several disks, encryption.

#include <cstddef>
#include <cstdint>

enum class TZipResult {
    Ok,
    End,           // no more entries
    NotZip,        // no consistent end record
    Zip64,         // a ZIP64 archive
    Damaged,       // central directory or local header inconsistent with the file
    ReadFailed,    // the source could not be read
    OutOfMemory,
    Unsupported,   // compression method other than stored or deflate
    Encrypted,
    BadData,       // compressed data broken or not of the declared size
    CrcMismatch,
    WriteFailed,   // the writer refused the data
};

// Text for a result, as shown to the user.
const char* ZipResultText(TZipResult result);

struct TZipSource {
    void* context = nullptr;
    // Reads exactly `size` bytes at `offset`; false on any error or short read.
    bool (*readAt)(void* context, uint64_t offset, void* buffer, size_t size) = nullptr;
    uint64_t size = 0;
};

// Receives the unpacked bytes of an entry in order; false stops the extraction.
using TZipWriteFn = bool (*)(void* context, const uint8_t* data, size_t size);

struct TZipEntry {
    const char* name = nullptr;   // stored name, NUL-terminated copy (may itself hold NUL bytes)
    size_t nameLength = 0;
    uint16_t versionMadeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;

    bool IsDirectory() const {
        return nameLength > 0 && (name[nameLength - 1] == '/' || name[nameLength - 1] == '\\');
    }
    bool IsEncrypted() const { return (flags & 1u) != 0; }
    // Unix file type in the high half of the external attributes (S_IFLNK).
    bool IsSymlink() const { return ((externalAttributes >> 16) & 0170000u) == 0120000u; }
};

class TZipArchiveReader {
public:
    explicit TZipArchiveReader(const TZipSource& source) : source_(source) {}
    ~TZipArchiveReader();
    TZipArchiveReader(const TZipArchiveReader&) = delete;
    TZipArchiveReader& operator=(const TZipArchiveReader&) = delete;

    // Finds the end record (searching backwards from the end) and checks the whole central
    // directory against the file before any entry is handed out.
    TZipResult Open();
    uint32_t EntryCount() const { return entryCount_; }

    // Iterates the central directory from its start. The entry's name stays valid until the
    // next call of Next or Rewind.
    void Rewind();
    TZipResult Next(TZipEntry& entry);

    // Streams one entry's unpacked bytes to `write`. Directories give no bytes.
    TZipResult Extract(const TZipEntry& entry, TZipWriteFn write, void* context);

private:
    const uint8_t* Peek(uint64_t offset, size_t size);
    TZipResult ReadCentralHeader(uint64_t offset, TZipEntry* entry, uint64_t* next);
    TZipResult FindEndRecord();
    // The first bytes of an entry's data, read with its local header.
    struct TZipPiece {
        const uint8_t* data = nullptr;
        size_t size = 0;
    };
    TZipResult ExtractStored(uint64_t dataStart, TZipPiece first, const TZipEntry& entry, TZipWriteFn write,
                             void* context);
    TZipResult ExtractDeflated(uint64_t dataStart, TZipPiece first, const TZipEntry& entry, TZipWriteFn write,
                               void* context);

    TZipSource source_;
    uint8_t* window_ = nullptr;   // cached part of the file for headers
    size_t windowCapacity_ = 0;
    uint64_t windowStart_ = 0;
    size_t windowLength_ = 0;
    bool readFailed_ = false;
    uint8_t* input_ = nullptr;
    size_t inputCapacity_ = 0;
    uint8_t* output_ = nullptr;
    size_t outputCapacity_ = 0;
    char* name_ = nullptr;
    bool opened_ = false;
    uint32_t entryCount_ = 0;
    uint64_t directoryStart_ = 0;
    uint64_t directoryEnd_ = 0;
    uint64_t cursor_ = 0;
    uint32_t index_ = 0;
};

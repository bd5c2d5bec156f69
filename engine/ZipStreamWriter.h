#pragma once
// TZipStreamWriter: writes a ZIP archive into an open file, behind whatever the file already
// holds (the stub of a single-file publication). Every offset in the archive counts from the
// start of the file, as "zip -A" leaves them, so the program file is a valid ZIP archive as it
// stands and no second pass over it is needed.
//
// Entries are streamed in chunks; nothing is read into memory whole. Each file is deflated
// (normal level) only when that makes it smaller: a sample of its content decides whether
// deflating is tried at all (small files under 4 KiB are always tried), so encrypted data files,
// already-compressed videos, pictures and archives are stored at disk speed, and an entry whose
// deflated form turns out no smaller is rewritten stored.
//
// Limits: no ZIP64 (the stub does not read it): more than 65535 entries, an entry or an archive
// beyond 4 GiB is refused with an error.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class TFileReader;

class TZipStreamWriter {
public:
    // fd stays owned by the caller; the archive begins at the file's current size.
    explicit TZipStreamWriter(int fd);
    ~TZipStreamWriter();
    TZipStreamWriter(const TZipStreamWriter&) = delete;
    TZipStreamWriter& operator=(const TZipStreamWriter&) = delete;

    // Adds the file under the entry name ("/" separated, relative). False on any failure.
    bool AddFile(const std::filesystem::path& path, const std::string& entryName);
    // Asked before each file is added, with its entry name; false stops the archive there
    // (AddFile fails with "cancelled"). Empty: every file is added.
    std::function<bool(const std::string& entryName)> BeforeFile;
    // Adds a folder entry (name ends with "/"), for folders that hold nothing.
    bool AddFolder(const std::string& entryName, std::time_t modified, unsigned mode);
    // Writes the central directory and the end record and cuts the file there.
    bool Finish();

    // Why the last call failed.
    const std::string& Error() const { return error_; }
    // Offset of the archive's first byte in the file.
    std::uint64_t ArchiveStart() const { return start_; }

    // Counts of entries by method, for tests and figures.
    int StoredCount() const { return stored_; }
    int DeflatedCount() const { return deflated_; }

private:
    struct TCentralEntry {
        std::string Name;
        std::uint16_t Flags = 0;
        std::uint16_t Method = 0;
        std::uint16_t DosTime = 0;
        std::uint16_t DosDate = 0;
        std::uint32_t Crc = 0;
        std::uint32_t CompressedSize = 0;
        std::uint32_t Size = 0;
        std::uint32_t ExternalAttributes = 0;
        std::uint32_t LocalOffset = 0;
    };

    bool Fail(const std::string& text);
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    bool BeginEntry(TCentralEntry& entry, std::time_t modified);
    bool PatchLocalHeader(const TCentralEntry& entry);
    bool WriteStored(const TFileReader& in, std::uint64_t size, std::uint64_t dataStart, std::uint32_t& crc,
                     std::uint64_t& written);
    bool WriteDeflated(const TFileReader& in, std::uint64_t size, std::uint64_t dataStart, std::uint32_t& crc,
                       std::uint64_t& written);
    bool ReadFull(const TFileReader& in, std::uint64_t offset, std::size_t size);

    int fd_ = -1;
    std::uint64_t start_ = 0;
    std::uint64_t pos_ = 0;
    bool finished_ = false;
    std::vector<TCentralEntry> entries_;
    std::vector<unsigned char> in_;
    std::vector<unsigned char> out_;
    std::string error_;
    int stored_ = 0;
    int deflated_ = 0;
};

// Adds every file of the folder and its subfolders (hidden ones too) under its path relative to
// the folder, in name order; folders that hold nothing get a folder entry. Symbolic links to
// folders are not followed; other special files are passed over. False (with the writer's
// error) on the first failure. An entry for which leaveOut (given its path relative to the
// folder) answers true is left out.
bool ZipFolderIntoWriter(TZipStreamWriter& writer, const std::filesystem::path& folder,
                         const std::function<bool(const std::string& entryName)>& leaveOut = {});

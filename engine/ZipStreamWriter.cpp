/*
 * Appends a ZIP archive to an open file and decides for each entry whether to deflate or store it.
 * AddFile writes a local header with provisional values, puts the data behind it, then patches
 * method, checksum and sizes once they are known. Each finished entry is remembered in entries_,
 * from which Finish builds the central directory before it cuts the file. pos_ is the offset where
 * the next piece goes, while in_ and out_ are buffers reused from entry to entry.
 * ZipFolderIntoWriter walks a folder tree and feeds the writer, leaving the call to Finish to its
 * caller.
 */
#include "engine/ZipStreamWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <zlib.h>

#include "platform/FileOutput.h"
#include "platform/LittleEndian.h"
#include "platform/ZyFileReader.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 1u << 20;        // streaming chunk
constexpr std::size_t kWholeLimit = 1u << 20;   // files up to this size are packed in memory
constexpr std::size_t kSample = 256u << 10;     // sample that decides whether deflating is tried
constexpr std::size_t kSmallSample = 16u << 10; // the same for files packed in memory
constexpr std::size_t kAlwaysTry = 4u << 10;    // files this small are simply deflated
// Sizes and offsets are written as 32-bit fields, so this is the bound the checks below hold them
// to.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;
constexpr int kLevel = Z_DEFAULT_COMPRESSION;   // normal deflation (6)

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionMadeBy = (3u << 8) | 20u;   // Unix, so the file modes travel along
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
constexpr std::uint32_t kUnixFolderType = 0040000;   // the folder type in Unix mode bits
constexpr std::size_t kLocalHeaderSize = 30;

// Packs local time into the two 16-bit DOS fields, with seconds in steps of two. 2024-05-17
// 13:45:31 becomes time 13<<11 | 45<<5 | 15 = 0x6DAF and date 44<<9 | 5<<5 | 17 = 0x58B1, which
// reads back as 13:45:30.
void DosTimeOf(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
    struct tm local {};
    if (!localtime_r(&t, &local) || local.tm_year < 80) {
        time = 0;
        date = (0 << 9) | (1 << 5) | 1;   // 1980-01-01, the first day the format knows
        return;
    }
    // The year has seven bits counted from 1980, so 127 (the year 2107) is the last that fits; a
    // larger one would spill out of the field.
    if (local.tm_year > 207) local.tm_year = 207;
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

// The cast matters where char is signed: there bytes from 0x80 up are negative and the comparison
// would fail.
bool HasNonAscii(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// RAII for a deflate stream.
class TDeflater {
public:
    TDeflater() {
        // Negative window bits give a raw deflate stream without zlib's header and trailer, which
        // is the form ZIP entries hold.
        ok_ = deflateInit2(&stream_, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~TDeflater() {
        if (ok_) deflateEnd(&stream_);
    }
    // zlib's internal state points back to its z_stream, so the stream must stay at one address
    // and cannot be copied.
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
    bool Ok() const { return ok_; }
    z_stream& Stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

// Deflated size of a buffer (one shot); 0 when deflating failed.
std::size_t DeflateBuffer(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out) {
    TDeflater deflater;
    if (!deflater.Ok()) return 0;
    z_stream& s = deflater.Stream();
    // With deflateBound bytes of room a single Z_FINISH call can complete the stream. The buffer
    // grows but does not shrink, so the returned size, not out.size(), tells how much of it is
    // valid.
    const std::size_t bound = deflateBound(&s, static_cast<uLong>(size));
    if (out.size() < bound) out.resize(bound);
    s.next_in = const_cast<unsigned char*>(data);
    s.avail_in = static_cast<uInt>(size);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) return 0;
    return static_cast<std::size_t>(s.total_out);
}

// Whether the bytes are spread as evenly as random ones: at least 7.95 bits of information per
// byte counted one byte at a time. Deflate's codes then save under 1/64 however they are chosen,
// so content like this (encrypted data files, most media and archives) is not worth a trial
// deflate; counting costs a fraction of one.
bool LooksRandom(const unsigned char* data, std::size_t size) {
    // In a short buffer even random bytes fall unevenly over 256 values, so the measure would say
    // little.
    if (size < kAlwaysTry) return false;
    std::array<std::uint32_t, 256> counts{};
    for (std::size_t i = 0; i < size; ++i) ++counts[data[i]];
    // Sums count * log2(size / count), the information content in bits. In 16384 bytes where each
    // value occurs 64 times this is 16384 * 8 = 131072, above the limit of 130252.8; with 64
    // values spread evenly it is 98304, well below. Values that do not occur are skipped, because
    // log2(0) is infinite.
    double bits = 0;
    for (const std::uint32_t count : counts)
        if (count != 0) bits -= count * std::log2(static_cast<double>(count) / static_cast<double>(size));
    return bits >= 7.95 * static_cast<double>(size);
}

// Whether a sample of the content shrinks by at least 1/64 under a quick deflate: encrypted data
// files, media and archives do not, and are stored without deflating them whole.
bool SampleShrinks(const unsigned char* data, std::size_t size, std::vector<unsigned char>& scratch) {
    if (LooksRandom(data, size)) return false;
    TDeflater deflater;
    // Level 1 is set before any input, so the whole sample is deflated quickly. When zlib fails
    // here or below, the answer is true: the caller then makes the full attempt and compares the
    // sizes itself.
    if (!deflater.Ok() || deflateParams(&deflater.Stream(), 1, Z_DEFAULT_STRATEGY) != Z_OK) return true;
    z_stream& s = deflater.Stream();
    const std::size_t bound = deflateBound(&s, static_cast<uLong>(size));
    if (scratch.size() < bound) scratch.resize(bound);
    s.next_in = const_cast<unsigned char*>(data);
    s.avail_in = static_cast<uInt>(size);
    s.next_out = scratch.data();
    s.avail_out = static_cast<uInt>(scratch.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) return true;
    // Integer form of "saves more than 1/64": a 16384-byte sample has to come out below 16128
    // bytes.
    return s.total_out * 64 < size * 63;
}

}  // namespace

TZipStreamWriter::TZipStreamWriter(int fd) : fd_(fd) {
    // The size found here becomes the archive's first offset, so whatever precedes the archive
    // must be in the file before the writer is constructed.
    if (fd_ >= 0 && !FileSizeOf(fd_, start_)) start_ = 0;
    pos_ = start_;
}

TZipStreamWriter::~TZipStreamWriter() = default;

// Returns false so that callers can record the text and leave in one statement; a later failure
// replaces the text.
bool TZipStreamWriter::Fail(const std::string& text) {
    error_ = text;
    return false;
}

// Writes at an explicit offset and leaves pos_ alone, which lets PatchLocalHeader go back to an
// earlier header. Callers advance pos_ themselves.
bool TZipStreamWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    if (WriteAllAt(fd_, offset, data, size)) return true;
    return Fail("writing the archive failed: " + OsErrorText(errno));
}

// Fills the first `size` bytes of in_, repeating because one read may deliver less than asked. An
// early end of file is an error: the entry's size was fixed when the file was opened and would no
// longer match its data.
bool TZipStreamWriter::ReadFull(const TFileReader& in, std::uint64_t offset, std::size_t size) {
    if (in_.size() < size) in_.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const long long n = in.ReadSomeAt(in_.data() + done, size - done, offset + done);
        if (n < 0) return Fail("reading a file failed: " + OsErrorText(errno));
        if (n == 0) return Fail("a file became shorter while it was packed");
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Checks the limits, completes the entry's time, flags and offset, and writes its local header at
// pos_. Afterwards pos_ is where the entry's data begins. For files the method, checksum and
// compressed size are still zero here and are patched later; for folders they are already final.
bool TZipStreamWriter::BeginEntry(TCentralEntry& entry, std::time_t modified) {
    if (finished_) return Fail("the archive is finished");
    // The end record counts entries in 16 bits, so the 65535th is accepted and the next one
    // refused.
    if (entries_.size() >= 0xFFFF) return Fail("too many files for a ZIP archive");
    if (entry.Name.empty() || entry.Name.size() > 0xFFFF) return Fail("bad entry name");
    // Must precede the cast below, which would silently cut a larger offset to 32 bits.
    if (pos_ > kMax32) return Fail("the archive is too large");
    DosTimeOf(modified, entry.DosTime, entry.DosDate);
    if (HasNonAscii(entry.Name)) entry.Flags |= kFlagUtf8;
    entry.LocalOffset = static_cast<std::uint32_t>(pos_);
    std::string header;
    header.reserve(kLocalHeaderSize + entry.Name.size());
    Put32(header, kLocalSignature);
    Put16(header, kVersionNeeded);
    Put16(header, entry.Flags);
    Put16(header, entry.Method);
    Put16(header, entry.DosTime);
    Put16(header, entry.DosDate);
    Put32(header, entry.Crc);
    Put32(header, entry.CompressedSize);
    Put32(header, entry.Size);
    Put16(header, static_cast<std::uint16_t>(entry.Name.size()));
    // Length of the extra field. With none, the data follows the name directly, at 30 bytes plus
    // the name length from the header's start.
    Put16(header, 0);
    header += entry.Name;
    if (!WriteAt(pos_, header.data(), header.size())) return false;
    pos_ += header.size();
    return true;
}

// Overwrites the fields that depend on the packed data. The method lies at offset 8, after
// signature (4), version (2) and flags (2); checksum and both sizes start at 14, after method,
// time and date (2 each). These offsets must follow the layout written by BeginEntry.
bool TZipStreamWriter::PatchLocalHeader(const TCentralEntry& entry) {
    std::string patch;
    Put16(patch, entry.Method);
    if (!WriteAt(entry.LocalOffset + 8, patch.data(), patch.size())) return false;
    patch.clear();
    Put32(patch, entry.Crc);
    Put32(patch, entry.CompressedSize);
    Put32(patch, entry.Size);
    return WriteAt(entry.LocalOffset + 14, patch.data(), patch.size());
}

// Copies the file unchanged, reading it from the beginning and restarting the checksum. It can
// therefore run after WriteDeflated for the same entry and overwrite that result from dataStart
// on.
bool TZipStreamWriter::WriteStored(const TFileReader& in, std::uint64_t size, std::uint64_t dataStart, std::uint32_t& crc,
                                   std::uint64_t& written) {
    crc = crc32(0L, Z_NULL, 0);
    written = 0;
    while (written < size) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - written));
        if (!ReadFull(in, written, chunk)) return false;
        crc = static_cast<std::uint32_t>(crc32(crc, in_.data(), static_cast<uInt>(chunk)));
        if (!WriteAt(dataStart + written, in_.data(), chunk)) return false;
        written += chunk;
    }
    return true;
}

// Deflates the file chunk by chunk to dataStart, returning the checksum of the original bytes and
// the packed length. A 2.5 MiB file is read as 1, 1 and 0.5 MiB; `read` reaches `size` with the
// third chunk, so that one already goes in with Z_FINISH.
bool TZipStreamWriter::WriteDeflated(const TFileReader& in, std::uint64_t size, std::uint64_t dataStart, std::uint32_t& crc,
                                     std::uint64_t& written) {
    TDeflater deflater;
    if (!deflater.Ok()) return Fail("deflate could not be started");
    z_stream& s = deflater.Stream();
    if (out_.size() < kChunk) out_.resize(kChunk);
    crc = crc32(0L, Z_NULL, 0);
    written = 0;
    std::uint64_t read = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        int flush = Z_NO_FLUSH;
        if (s.avail_in == 0) {
            if (read < size) {
                const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - read));
                if (!ReadFull(in, read, chunk)) return false;
                crc = static_cast<std::uint32_t>(crc32(crc, in_.data(), static_cast<uInt>(chunk)));
                s.next_in = in_.data();
                s.avail_in = static_cast<uInt>(chunk);
                read += chunk;
            }
        }
        if (read >= size) flush = Z_FINISH;
        // A completely filled output buffer means deflate may hold more, so it is called again
        // until room is left over. By then the chunk is consumed and in_ can be refilled.
        do {
            s.next_out = out_.data();
            s.avail_out = static_cast<uInt>(out_.size());
            status = deflate(&s, flush);
            // Z_BUF_ERROR is not treated as a failure, since it just says that this call could
            // make no progress.
            if (status == Z_STREAM_ERROR) return Fail("deflate failed");
            const std::size_t produced = out_.size() - s.avail_out;
            if (produced > 0) {
                // Checked before writing, so an oversized entry stops here instead of growing the
                // file past the limit.
                if (dataStart + written + produced > kMax32) return Fail("the archive is too large");
                if (!WriteAt(dataStart + written, out_.data(), produced)) return false;
                written += produced;
            }
        } while (s.avail_out == 0 && status != Z_STREAM_END);
    }
    return true;
}

// Adds one file in three ways: an empty one has just a header, one of up to 1 MiB is packed in
// memory, a larger one is streamed. BeforeFile is asked before the file is opened, so a cancelled
// file leaves no trace in the archive.
bool TZipStreamWriter::AddFile(const fs::path& path, const std::string& entryName) {
    if (BeforeFile && !BeforeFile(entryName)) return Fail("cancelled");
    TFileReader in;
    if (!in.Open(path)) {
        // An open that failed without a system error means the path was opened but is not a file,
        // hence the separate text.
        if (in.OpenError() != 0) return Fail(OsErrorMessage("cannot open", path, in.OpenError()));
        return Fail("\"" + path.native() + "\" is no file");
    }
    const std::uint64_t size = in.Size();
    if (size >= kMax32) return Fail("\"" + path.native() + "\" is too large for a ZIP archive");
    in.ReadSequentially();

    TCentralEntry entry;
    entry.Name = entryName;
    entry.Size = static_cast<std::uint32_t>(size);
    // Unix mode bits go into the upper half, as announced by kVersionMadeBy: mode 0100644 (0x81A4)
    // gives 0x81A40000.
    entry.ExternalAttributes = (static_cast<std::uint32_t>(in.Mode()) & 0xFFFFu) << 16;
    if (!BeginEntry(entry, static_cast<std::time_t>(in.ModifiedSeconds()))) return false;
    const std::uint64_t dataStart = pos_;

    std::uint32_t crc = crc32(0L, Z_NULL, 0);
    std::uint64_t written = 0;
    bool deflated = false;
    if (size == 0) {
        // Nothing to pack.
    } else if (size <= kWholeLimit) {
        // in_ keeps the original bytes until the write below, while out_ serves first as scratch
        // for the sample and then for the packed result.
        if (!ReadFull(in, 0, static_cast<std::size_t>(size))) return false;
        crc = static_cast<std::uint32_t>(crc32(crc, in_.data(), static_cast<uInt>(size)));
        // Only content whose sample shrinks is deflated; the rest is stored as it is.
        const bool worthTrying = size <= kAlwaysTry ||
                                 SampleShrinks(in_.data(), std::min<std::size_t>(size, kSmallSample), out_);
        const std::size_t packed = worthTrying ? DeflateBuffer(in_.data(), static_cast<std::size_t>(size), out_) : 0;
        // A packed size of 0 stands for "not tried" or "failed"; both, like a result that is no
        // smaller, lead to storing.
        deflated = packed > 0 && packed < size;
        written = deflated ? packed : size;
        if (!WriteAt(dataStart, deflated ? out_.data() : in_.data(), static_cast<std::size_t>(written))) return false;
    } else {
        // A sample that does not shrink by at least 1/64 marks compressed content: stored.
        if (!ReadFull(in, 0, kSample)) return false;
        const std::size_t sample = LooksRandom(in_.data(), kSample) ? 0 : DeflateBuffer(in_.data(), kSample, out_);
        const bool worthTrying = sample > 0 && sample * 64 < kSample * 63;
        if (worthTrying) {
            if (!WriteDeflated(in, size, dataStart, crc, written)) return false;
            // The sample may shrink while the whole does not. Then WriteStored replaces the
            // deflated form from the same dataStart, and `written` becomes the stored size.
            deflated = written < size;
        }
        if (!deflated && !WriteStored(in, size, dataStart, crc, written)) return false;
    }
    entry.Method = deflated ? 8 : 0;
    entry.Crc = crc;
    entry.CompressedSize = static_cast<std::uint32_t>(written);
    // Counted from the form that was kept. Longer leftovers of a discarded deflated form lie
    // beyond pos_, where the next entry overwrites them or Finish cuts them off.
    pos_ = dataStart + written;
    if (pos_ > kMax32) return Fail("the archive is too large");
    if (!PatchLocalHeader(entry)) return false;
    (deflated ? deflated_ : stored_)++;
    // Listed only after data and header are written, so the central directory does not name an
    // entry that failed halfway.
    entries_.push_back(std::move(entry));
    return true;
}

// Writes a header without data. Checksum and sizes are known beforehand, so nothing is patched,
// and neither BeforeFile nor the method counters are involved.
bool TZipStreamWriter::AddFolder(const std::string& entryName, std::time_t modified, unsigned mode) {
    TCentralEntry entry;
    entry.Name = entryName;
    if (entry.Name.empty() || entry.Name.back() != '/') entry.Name += '/';
    // The Unix type and mode fill the upper half and 0x10 is the DOS folder attribute: mode 0755
    // gives 0x41ED0010.
    entry.ExternalAttributes = ((static_cast<std::uint32_t>(kUnixFolderType | (mode & 07777)) & 0xFFFFu) << 16) | 0x10u;
    entry.Crc = crc32(0L, Z_NULL, 0);
    if (!BeginEntry(entry, modified)) return false;
    entries_.push_back(std::move(entry));
    return true;
}

// Builds the central directory and end record in memory and writes them at pos_ in one go. After
// success BeginEntry refuses further entries, and another call simply returns true.
bool TZipStreamWriter::Finish() {
    if (finished_) return true;
    if (pos_ > kMax32) return Fail("the archive is too large");
    const std::uint64_t directoryStart = pos_;
    std::string directory;
    for (const TCentralEntry& e : entries_) {
        // Each record is 46 fixed bytes plus the name. Its values must equal those in the local
        // header, which is why both are written from the same TCentralEntry.
        Put32(directory, kCentralSignature);
        Put16(directory, kVersionMadeBy);
        Put16(directory, kVersionNeeded);
        Put16(directory, e.Flags);
        Put16(directory, e.Method);
        Put16(directory, e.DosTime);
        Put16(directory, e.DosDate);
        Put32(directory, e.Crc);
        Put32(directory, e.CompressedSize);
        Put32(directory, e.Size);
        Put16(directory, static_cast<std::uint16_t>(e.Name.size()));
        Put16(directory, 0);   // extra field
        Put16(directory, 0);   // comment
        Put16(directory, 0);   // disk
        Put16(directory, 0);   // internal attributes
        Put32(directory, e.ExternalAttributes);
        Put32(directory, e.LocalOffset);
        directory += e.Name;
    }
    if (directoryStart + directory.size() > kMax32) return Fail("the archive is too large");
    std::string end;
    Put32(end, kEndSignature);
    Put16(end, 0);
    Put16(end, 0);
    // The count appears twice: entries on this disk and entries in total, which are equal in a
    // one-part archive.
    Put16(end, static_cast<std::uint16_t>(entries_.size()));
    Put16(end, static_cast<std::uint16_t>(entries_.size()));
    // Read before the end record is appended to `directory`, because the field covers the central
    // directory alone.
    Put32(end, static_cast<std::uint32_t>(directory.size()));
    Put32(end, static_cast<std::uint32_t>(directoryStart));
    Put16(end, 0);
    directory += end;
    if (!WriteAt(directoryStart, directory.data(), directory.size())) return false;
    pos_ = directoryStart + directory.size();
    // An entry rewritten stored may have left bytes of its deflated form behind the end.
    if (!TruncateFile(fd_, pos_))
        return Fail("cutting the archive failed: " + OsErrorText(errno));
    finished_ = true;
    return true;
}

namespace {

// Adds one folder level and calls itself for subfolders, with `prefix` carrying the path so far
// including its final "/". A subfolder's content appears at the place where the folder's own name
// sorts.
bool ZipFolderLevel(TZipStreamWriter& writer, const fs::path& folder, const std::string& prefix,
                    const std::function<bool(const std::string&)>& leaveOut) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The level is read completely before anything is added, so it can be sorted and an error
    // while listing ends it before its first entry.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) return false;
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) {
                  return a.path().filename().string() < b.path().filename().string();
              });
    for (const fs::directory_entry& entry : entries) {
        const std::string name = prefix + entry.path().filename().string();
        // Asked before the type is known, so folders are passed without a final "/". Leaving out a
        // folder drops everything below it.
        if (leaveOut && leaveOut(name)) continue;
        // Looks at the entry itself rather than a link's target, so links are told apart before
        // anything is followed.
        const fs::file_status own = entry.symlink_status(ec);
        if (fs::is_symlink(own)) {
            // A link to a file counts as the file; a link to a folder is not followed.
            if (fs::is_regular_file(entry.status(ec)) && !writer.AddFile(entry.path(), name)) return false;
            continue;
        }
        if (fs::is_regular_file(own)) {
            if (!writer.AddFile(entry.path(), name)) return false;
        } else if (fs::is_directory(own)) {
            // Judged by what is on disk: a folder whose contents are all left out by leaveOut is
            // not empty and gets no entry of its own.
            if (fs::is_empty(entry.path(), ec)) {
                long long modified = 0;
                FileModificationSeconds(entry.path(), modified);
                std::error_code statusError;
                const fs::file_status status = fs::status(entry.path(), statusError);
                const unsigned mode =
                    statusError ? 0u : static_cast<unsigned>(status.permissions() & fs::perms::mask);
                if (!writer.AddFolder(name + "/", static_cast<std::time_t>(modified), mode)) return false;
            } else if (!ZipFolderLevel(writer, entry.path(), name + "/", leaveOut)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool ZipFolderIntoWriter(TZipStreamWriter& writer, const fs::path& folder,
                         const std::function<bool(const std::string&)>& leaveOut) {
    std::error_code ec;
    // A link to a folder is accepted as the starting point, unlike links met further down.
    if (!fs::is_directory(folder, ec)) return false;
    return ZipFolderLevel(writer, folder, "", leaveOut);
}

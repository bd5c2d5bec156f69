/*
 * Finds a file's date and four version words, choosing the source by the file's format.
 * ReadFileInfo tries a Windows program's version resource first; if the bytes are no such program,
 * it tries the record section of an ELF file and then a scan of the whole file for the marked
 * record. The search functions fill a local TWords, and the object's words are assigned only after
 * a search succeeds, so a failed read leaves them alone. The two free functions at the end turn a
 * failure into a zero version text.
 */
#include "shared/core/applicationinfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <elf.h>

#include "shared/core/AppVersionRecord.h"
#include "platform/FileOutput.h"
#include "platform/LittleEndian.h"
#include "platform/iconmod/PeImage.h"
#include "shared/core/ZyDateTime.h"
#include "platform/ZyFileReader.h"
#include "shared/core/ZyFormatDateTime.h"

namespace {

struct TWords {
    std::uint16_t major = 0, minor = 0, release = 0, build = 0;
};

bool ParseAt(const TFileReader& file, std::uint64_t offset, TWords& w) {
    unsigned char rec[kVersionRecordSize];
    if (!file.ReadAt(rec, sizeof rec, offset)) return false;
    return ParseVersionRecord(rec, w.major, w.minor, w.release, w.build);
}

// Finds the record section of an ELF file (either class, little-endian). False when the file is
// no such ELF file or has no record section.
template <typename Ehdr, typename Shdr>
bool FindInElfSections(const TFileReader& file, std::uint64_t fileSize, TWords& w) {
    Ehdr eh{};
    if (!file.ReadAt(&eh, sizeof eh, 0)) return false;
    // The table is read straight into an array of Shdr, so the entry size must match exactly. The
    // name section's index must lie inside the table because it is used as a subscript below.
    if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum) return false;
    const auto tableEnd = static_cast<unsigned long long>(eh.e_shoff) +
                          static_cast<unsigned long long>(eh.e_shnum) * sizeof(Shdr);
    if (tableEnd > fileSize) return false;
    std::vector<Shdr> sections(eh.e_shnum);
    if (!file.ReadAt(sections.data(), sections.size() * sizeof(Shdr), eh.e_shoff)) return false;
    const Shdr& names = sections[eh.e_shstrndx];
    const auto namesEnd = static_cast<unsigned long long>(names.sh_offset) + names.sh_size;
    // The 16 MiB limit keeps a damaged header from causing a huge allocation for the name table.
    if (names.sh_size == 0 || names.sh_size > (1u << 24) || namesEnd > fileSize) return false;
    // The extra zero byte ends the last name even when the section itself lacks a terminator, so
    // strcmp stays inside the buffer.
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    if (!file.ReadAt(nameTable.data(), names.sh_size, names.sh_offset)) return false;
    for (const Shdr& s : sections) {
        if (s.sh_name >= names.sh_size) continue;
        if (std::strcmp(nameTable.data() + s.sh_name, kVersionRecordSection) != 0) continue;
        // A NOBITS section takes no space in the file, so its offset does not lead to data of its
        // own.
        if (s.sh_type == SHT_NOBITS || s.sh_size < kVersionRecordSize) continue;
        if (static_cast<unsigned long long>(s.sh_offset) + kVersionRecordSize > fileSize) continue;
        // A section with the right name but no valid record does not end the search; the next ones
        // are still tried.
        if (ParseAt(file, s.sh_offset, w)) return true;
    }
    return false;
}

bool FindInElf(const TFileReader& file, TWords& w) {
    const std::uint64_t fileSize = file.Size();
    unsigned char ident[EI_NIDENT];
    if (fileSize < sizeof(Elf64_Ehdr) || !file.ReadAt(ident, sizeof ident, 0)) return false;
    // The headers are used without byte swapping, hence little-endian files only.
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) return false;
    if (ident[EI_CLASS] == ELFCLASS64) return FindInElfSections<Elf64_Ehdr, Elf64_Shdr>(file, fileSize, w);
    if (ident[EI_CLASS] == ELFCLASS32) return FindInElfSections<Elf32_Ehdr, Elf32_Shdr>(file, fileSize, w);
    return false;
}

// Looks through the whole file for the first valid record (any file format).
bool ScanFile(const TFileReader& file, TWords& w) {
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<unsigned char> buf;
    buf.reserve(kChunk + kVersionRecordSize);
    std::uint64_t offset = 0;
    const unsigned char* marker = versionrecord::kMarker;
    for (;;) {
        const std::size_t keep = buf.size();
        buf.resize(keep + kChunk);
        const long long r = file.ReadSomeAt(buf.data() + keep, kChunk, offset);
        if (r < 0) return false;
        buf.resize(keep + static_cast<std::size_t>(r));
        offset += static_cast<std::uint64_t>(r);
        auto it = buf.begin();
        for (;;) {
            it = std::search(it, buf.end(), marker, marker + sizeof versionrecord::kMarker);
            // A marker too close to the end of the buffer is left for the next round, when the
            // rest of its record has been read.
            if (it == buf.end() || static_cast<std::size_t>(buf.end() - it) < kVersionRecordSize) break;
            if (ParseVersionRecord(&*it, w.major, w.minor, w.release, w.build)) return true;
            // Moves on by one byte only, since a real record may begin inside a false match.
            ++it;
        }
        if (r == 0) return false;
        // Keep a tail that may hold the start of a record cut by the chunk border.
        const std::size_t tail = std::min(buf.size(), kVersionRecordSize - 1);
        buf.erase(buf.begin(), buf.end() - static_cast<std::ptrdiff_t>(tail));
    }
}

constexpr std::uint16_t kResourceVersion = 16;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;

// The fixed file information of a VS_VERSIONINFO block: the value of its root node, after the
// header (length, value length, type), the key "VS_VERSION_INFO" in UTF-16 and the padding to a
// double word. False when the block has no value or the value lacks the signature.
bool FixedFileInfo(const std::string& block, TWords& w) {
    if (block.size() < 6) return false;
    const std::size_t valueLength = Get16(block, 2);
    // With the usual key, the 15 characters take bytes 6 to 35 and the terminator is at 36;
    // skipping it gives 38, and rounding up to a multiple of four gives 40, where the value
    // starts.
    std::size_t at = 6;
    while (at + 1 < block.size() && Get16(block, at) != 0) at += 2;
    at += 2;
    at = (at + 3) & ~std::size_t{3};
    if (valueLength < kFixedInfoSize || at + kFixedInfoSize > block.size()) return false;
    if (Get32(block, at) != kFixedInfoSignature) return false;
    // Each double word packs two version words, the more significant first: 0x00020005 gives major
    // 2 and minor 5.
    const std::uint32_t high = Get32(block, at + 8);
    const std::uint32_t low = Get32(block, at + 12);
    w.major = static_cast<std::uint16_t>(high >> 16);
    w.minor = static_cast<std::uint16_t>(high & 0xFFFF);
    w.release = static_cast<std::uint16_t>(low >> 16);
    w.build = static_cast<std::uint16_t>(low & 0xFFFF);
    return true;
}

// Reads the whole file when it starts as a Windows program does ("MZ").
bool ReadWindowsProgram(const TFileReader& file, std::string& bytes) {
    char head[2];
    if (file.Size() < 64 || !file.ReadAt(head, sizeof head, 0) || head[0] != 'M' || head[1] != 'Z') return false;
    bytes.resize(static_cast<std::size_t>(file.Size()));
    return file.ReadAt(bytes.data(), bytes.size(), 0);
}

// Only NotAProgram lets the caller go on to the record searches; the other three settle the
// result.
enum class TPeVersion { NotAProgram, NoResource, NoFixedInfo, Found };

// The version resource of a Windows program (its first one, whatever name and language).
TPeVersion FindInWindowsProgram(const std::string& bytes, TWords& w) {
    TPeImage image;
    std::string error;
    if (!image.Parse(bytes, error)) return TPeVersion::NotAProgram;
    for (const TResourceItem& item : image.Resources()) {
        if (item.Type.IsName || item.Type.Id != kResourceVersion) continue;
        // The first version resource decides, even when it has no usable fixed information; later
        // ones are not tried.
        return FixedFileInfo(item.Data, w) ? TPeVersion::Found : TPeVersion::NoFixedInfo;
    }
    return TPeVersion::NoResource;
}

}  // namespace

bool TApplicationInfo::ReadFileInfo(const std::string& fileName) {
    try {
        long long modified = 0;
        if (!FileModificationSeconds(fileName, modified)) return false;
        const TDateTime written = UnixToDateTime(modified);
        // The whole part of a TDateTime is the day and the fraction is the time, so truncation
        // leaves the date alone. FileDate is set before the file is opened and therefore stays set
        // when a later step fails.
        FileDate = DateTimeToStr(std::trunc(written));

        TFileReader file;
        if (!file.Open(fileName)) return false;
        TWords w;
        std::string program;
        if (ReadWindowsProgram(file, program)) {
            // A Windows program keeps its version in its version resource.
            switch (FindInWindowsProgram(program, w)) {
                case TPeVersion::NoResource:
                    return false;
                case TPeVersion::NoFixedInfo:
                    return true;
                case TPeVersion::Found:
                    Major = w.major;
                    Minor = w.minor;
                    Release = w.release;
                    Build = w.build;
                    return true;
                case TPeVersion::NotAProgram:
                    // A file that starts with "MZ" but does not parse is treated like any other
                    // file below.
                    break;
            }
        }
        // The section lookup reads little and goes first; the full scan also covers files that are
        // not ELF or have lost their section table.
        if (!FindInElf(file, w) && !ScanFile(file, w)) return false;
        Major = w.major;
        Minor = w.minor;
        Release = w.release;
        Build = w.build;
        return true;
    } catch (...) {
        // Any exception, such as a failed allocation while loading a large program, counts as a
        // file without a version.
        return false;
    }
}

std::string TApplicationInfo::VersionText() const {
    return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release) + "." +
           std::to_string(Build);
}

std::string GetFileVersionString(const std::string& filePath) {
    TApplicationInfo info;
    if (!info.ReadFileInfo(filePath)) return "0.0.0.0";
    return std::to_string(info.Major) + "." + std::to_string(info.Minor) + "." + std::to_string(info.Release) + "." +
           std::to_string(info.Build);
}

std::string GetShortVersionString(const std::string& filePath) {
    TApplicationInfo info;
    if (!info.ReadFileInfo(filePath)) return "0.0";
    return std::to_string(info.Major) + "." + std::to_string(info.Minor);
}

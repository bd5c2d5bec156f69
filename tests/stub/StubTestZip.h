/*
 * Builds ZIP archives in memory field by field, so that a header can be made to contradict the
 * data it describes. A test gets a ZipItem from one of the small makers, changes fields on it if
 * it wants damage, and hands a list of items to BuildZip. BuildZip writes a local header and the
 * data for each item, collects the matching directory entries alongside, and closes with the
 * directory and the end record. Nothing is shared between calls; zlib supplies the checksum and
 * the compression.
 */
#pragma once
// Hand-written ZIP archives for the stub's tests: Info-ZIP refuses to store the names and
// damaged fields the tests need ("../x", absolute names, wrong CRCs, symlinks with any target).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

namespace stubtest {

struct ZipItem {
    std::string name;
    std::string data;
    bool deflate = false;
    uint16_t versionMadeBy = 0x031E;             // Unix, version 3.0
    uint32_t externalAttributes = 0100644u << 16;  // regular file rw-r--r--
    uint16_t flags = 0;
    // Only the label changes, the bytes still follow `deflate`: a Stored item with method 14
    // carries plain bytes marked as 14.
    std::optional<uint16_t> method;              // overrides the method field only
    std::optional<uint32_t> crc;                 // overrides the stored CRC
    std::optional<uint32_t> uncompressedSize;    // overrides the stored size
    // BuildZip writes an extra length of 0 in the directory, so with this set the two headers
    // differ and the data's start can be found only from the local one.
    std::string localExtra;                      // extra field of the local header only
};

inline ZipItem Stored(std::string name, std::string data) {
    ZipItem item;
    item.name = std::move(name);
    item.data = std::move(data);
    return item;
}

inline ZipItem Deflated(std::string name, std::string data) {
    ZipItem item = Stored(std::move(name), std::move(data));
    item.deflate = true;
    return item;
}

inline ZipItem Symlink(const std::string& name, const std::string& target) {
    ZipItem item;
    item.name = name;
    item.data = target;
    // The upper 16 bits hold the Unix mode, here the symbolic link type with rwxrwxrwx; the link's
    // target is the entry's data.
    item.externalAttributes = 0120777u << 16;
    return item;
}

// ZIP stores the checksum of the unpacked bytes, so this is given the original data for deflated
// items too.
inline uint32_t Crc(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string RawDeflate(const std::string& data) {
    z_stream s{};
    // Negative window bits make zlib write a bare deflate stream without its own header and
    // trailer, which is what ZIP method 8 holds.
    if (deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the worst case, so the single Z_FINISH call below can end the stream;
    // with too little room it would not return Z_STREAM_END.
    std::string out(deflateBound(&s, data.size()) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    // Checked only after deflateEnd, so the zlib state is freed on failure as well.
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

// Appends the low 16 bits with the low byte first, as ZIP requires: 0x031E becomes 1E 03. Higher
// bits are dropped.
inline void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// Builds an archive meant to follow `prefixLength` bytes of program: every offset counts from
// the start of the whole file, as "zip -A" leaves them.
inline std::string BuildZip(const std::vector<ZipItem>& items, uint64_t prefixLength = 0,
                            const std::string& comment = {}) {
    std::string body;
    std::string directory;
    for (const auto& item : items) {
        const std::string packed = item.deflate ? RawDeflate(item.data) : item.data;
        const uint16_t method = item.method.value_or(item.deflate ? 8 : 0);
        const uint32_t crc = item.crc.value_or(Crc(item.data));
        const uint32_t size = item.uncompressedSize.value_or(static_cast<uint32_t>(item.data.size()));
        // Must be taken before this item's header is appended. With a prefix of 1000, a first item
        // "a.txt" stored as "hi" gets 1000 and takes 30 + 5 + 2 bytes, so the next one gets 1037.
        const uint32_t offset = static_cast<uint32_t>(prefixLength + body.size());

        Put32(body, 0x04034b50);
        Put16(body, 20);
        Put16(body, item.flags);
        Put16(body, method);
        Put16(body, 0);
        Put16(body, 0x21);
        Put32(body, crc);
        // The packed size has no override and is always the true one, so an entry with a false CRC
        // or size does not hide where the next begins.
        Put32(body, static_cast<uint32_t>(packed.size()));
        Put32(body, size);
        Put16(body, static_cast<uint32_t>(item.name.size()));
        Put16(body, static_cast<uint32_t>(item.localExtra.size()));
        body += item.name;
        body += item.localExtra;
        body += packed;

        Put32(directory, 0x02014b50);
        Put16(directory, item.versionMadeBy);
        Put16(directory, 20);
        Put16(directory, item.flags);
        Put16(directory, method);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, static_cast<uint32_t>(packed.size()));
        Put32(directory, size);
        Put16(directory, static_cast<uint32_t>(item.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, item.externalAttributes);
        Put32(directory, offset);
        directory += item.name;
    }
    std::string out = body + directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(items.size()));
    Put16(out, static_cast<uint32_t>(items.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    // The directory follows the last entry's data, so its start is the prefix plus the whole body,
    // counted from the start of the file like the entry offsets.
    Put32(out, static_cast<uint32_t>(prefixLength + body.size()));
    Put16(out, static_cast<uint32_t>(comment.size()));
    out += comment;
    return out;
}

}  // namespace stubtest

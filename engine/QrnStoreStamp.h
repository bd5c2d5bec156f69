#pragma once
// What a stored row of tblData was made from (TQrnStoreStamp), kept for every row in one row of
// tblSetting, so that a refresh stores again only what changed; and the digests it compares.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <unordered_map>

#include "engine/ProjectSchema.h"  // kStoredFileStampsRow, the row that keeps the stamps

class TProjectStore;
struct TDbSource;
struct TFileIdentity;

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

// A digest in its text form, as a rule 64 lowercase hexadecimal digits, held as its 32 bytes: a
// catalog's stamps hold two for each of tens of thousands of files. Any other text (none is made
// here, but a row may hold one) is kept as it is; either way it reads back as the text it was.
class TQrnDigestText {
public:
    TQrnDigestText() = default;
    TQrnDigestText(std::string_view text) { assign(text); }
    TQrnDigestText(const std::string& text) { assign(text); }
    TQrnDigestText(const char* text) { assign(text); }
    TQrnDigestText(const TQrnDigestText& other) { *this = other; }
    TQrnDigestText(TQrnDigestText&&) noexcept = default;
    TQrnDigestText& operator=(const TQrnDigestText& other);
    TQrnDigestText& operator=(TQrnDigestText&&) noexcept = default;

    void assign(std::string_view text);
    void clear() { assign(std::string_view()); }
    bool empty() const { return !hex_ && !other_; }
    std::string str() const;
    void AppendTo(std::string& text) const;

    bool operator==(const TQrnDigestText& other) const;
    bool operator!=(const TQrnDigestText& other) const { return !(*this == other); }
    bool operator==(std::string_view text) const;
    bool operator!=(std::string_view text) const { return !(*this == text); }
    bool operator==(const std::string& text) const { return *this == std::string_view(text); }
    bool operator!=(const std::string& text) const { return !(*this == std::string_view(text)); }

private:
    static constexpr std::size_t kBytes = 32;
    std::array<unsigned char, kBytes> bytes_{};
    std::unique_ptr<std::string> other_;  // a text that is no such digest; null when empty or hex_
    bool hex_ = false;
};

// What a stored row was made from: size, modification time (ns) and SHA-256 of the source file,
// and a digest of the settings that shaped the stored bytes (PDF security, Office ribbon).
struct TQrnStoreStamp {
    std::int64_t size = -1;
    std::int64_t mtime = 0;
    TQrnDigestText digest;
    TQrnDigestText settings;
    bool operator==(const TQrnStoreStamp& other) const {
        return size == other.size && mtime == other.mtime && digest == other.digest && settings == other.settings;
    }
    bool operator!=(const TQrnStoreStamp& other) const { return !(*this == other); }
};
using TQrnStoreStamps = std::unordered_map<std::string, TQrnStoreStamp>;

// The row's text form: one line per stored name; names holding a line break or a tab are left
// out (such a file is stored again at each refresh). Unreadable lines are passed over.
std::string FormatStoreStamps(const TQrnStoreStamps& stamps);
// The same text for the database to read in pieces, made as it is read; the stamps must stay
// as they are until it is read.
TDbSource StoreStampsSource(const TQrnStoreStamps& stamps);
TQrnStoreStamps ParseStoreStamps(const std::string& text);
// The stamps kept in the open project database (empty when there are none or they cannot be
// read).
TQrnStoreStamps ReadStoreStamps(TProjectStore& store);
// What a data file's entry is made from, by stored name: the row (its rowid and length) and the
// stamp of the file it was stored from with the settings that shaped it. A row without a stamp
// has no key: its data file is always made again.
std::map<std::string, std::string> StoredEntryKeys(TProjectStore& source);

// A line of the records kept beside the rows: `leading` tab-separated fields, then a last field
// (a stored name) that takes the rest of the line, tabs included. False when the line has fewer
// fields or an empty last one; `fields` then holds leading + 1 entries.
bool SplitRecordLine(const std::string& line, std::size_t leading, std::vector<std::string>& fields);

// A file's identity (device, inode, size, modification and change time) as the records write it:
// five tab-separated numbers; read back from fields 1 to 5 of a line split by SplitRecordLine,
// false where one of them is no number.
std::string RecordedIdentity(const TFileIdentity& identity);
bool ReadRecordedIdentity(const std::vector<std::string>& fields, TFileIdentity& identity);

// SHA-256 of a file's bytes in hexadecimal; empty when it cannot be read.
std::string QrnFileDigest(const std::string& path);
// SHA-256 of a text in hexadecimal.
std::string QrnTextDigest(const std::string& text);
// Size and modification time of a file into the stamp (digest and settings untouched); false
// when it cannot be examined.
bool QrnSourceStamp(const std::string& path, TQrnStoreStamp& stamp);

// SHA-256 fed in pieces.
class TQrnSha256 {
public:
    TQrnSha256();
    void Add(const char* data, std::size_t size);
    std::string HexDigest();

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> ctx_;
};

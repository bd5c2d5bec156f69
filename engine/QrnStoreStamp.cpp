#include "engine/QrnStoreStamp.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

#include "engine/ProjectStore.h"
#include "platform/DbEngine.h"
#include "platform/OpenSslError.h"
#include "platform/ZyFileReader.h"
#include "platform/ZyFileSystem.h"
#include "shared/core/ZyLog.h"

namespace fs = std::filesystem;


TQrnSha256::TQrnSha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error(OpenSslFailure("SHA-256 is not available"));
}

void TQrnSha256::Add(const char* data, std::size_t size) {
    if (size > 0 && EVP_DigestUpdate(ctx_.get(), data, size) != 1) throw std::runtime_error(OpenSslFailure("SHA-256 failed"));
}

namespace {

// Two lower-case hex digits a byte, as digests are stored.
void AppendLowerHex(std::string& text, const unsigned char* bytes, std::size_t size) {
    static const char* const hex = "0123456789abcdef";
    for (std::size_t i = 0; i < size; ++i) {
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 15];
    }
}

}  // namespace

std::string TQrnSha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1) throw std::runtime_error(OpenSslFailure("SHA-256 failed"));
    // Sized once: a catalog's digests are held by the ten thousand, each in a block of its size.
    std::string text;
    text.reserve(2 * std::size_t{length});
    AppendLowerHex(text, digest, length);
    return text;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

TQrnDigestText& TQrnDigestText::operator=(const TQrnDigestText& other) {
    if (this == &other) return *this;
    bytes_ = other.bytes_;
    hex_ = other.hex_;
    other_ = other.other_ ? std::make_unique<std::string>(*other.other_) : nullptr;
    return *this;
}

void TQrnDigestText::assign(std::string_view text) {
    other_.reset();
    hex_ = text.size() == 2 * kBytes;
    for (std::size_t i = 0; hex_ && i < kBytes; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        hex_ = high >= 0 && low >= 0;
        bytes_[i] = static_cast<unsigned char>(high * 16 + low);
    }
    if (!hex_ && !text.empty()) other_ = std::make_unique<std::string>(text);
}

void TQrnDigestText::AppendTo(std::string& text) const {
    if (other_) text += *other_;
    if (hex_) AppendLowerHex(text, bytes_.data(), bytes_.size());
}

std::string TQrnDigestText::str() const {
    std::string text;
    if (hex_) text.reserve(2 * kBytes);
    AppendTo(text);
    return text;
}

bool TQrnDigestText::operator==(const TQrnDigestText& other) const {
    if (hex_ != other.hex_) return false;
    if (hex_) return bytes_ == other.bytes_;
    if (!other_ || !other.other_) return !other_ && !other.other_;
    return *other_ == *other.other_;
}

bool TQrnDigestText::operator==(std::string_view text) const {
    if (!hex_) return other_ ? *other_ == text : text.empty();
    if (text.size() != 2 * kBytes) return false;
    for (std::size_t i = 0; i < kBytes; ++i)
        if (HexValue(text[2 * i]) != bytes_[i] >> 4 || HexValue(text[2 * i + 1]) != (bytes_[i] & 15)) return false;
    return true;
}

std::string QrnTextDigest(const std::string& text) {
    TQrnSha256 sha;
    sha.Add(text.data(), text.size());
    return sha.HexDigest();
}

bool QrnSourceStamp(const std::string& path, TQrnStoreStamp& stamp) {
    // One look at the file (links followed) where its size and time asked apart would take two;
    // the time counted as the library's file clock counts it, as stamps were always written.
    TFollowedStatus status;
    if (!GetFollowedStatus(path, status) || !status.IsFile) return false;
    using std::chrono::nanoseconds;
    const auto modified = std::chrono::file_clock::from_sys(std::chrono::sys_time<nanoseconds>(nanoseconds(status.Identity.Modified)));
    stamp.size = status.Identity.Size;
    stamp.mtime = static_cast<std::int64_t>(std::chrono::duration_cast<nanoseconds>(modified.time_since_epoch()).count());
    return true;
}

std::string QrnFileDigest(const std::string& path) {
    try {
        TFileReader in;
        if (!in.Open(path)) return std::string();
        in.ReadSequentially();
        // One buffer per thread for all the digests it reads: a re-publish of a large catalog
        // reads tens of thousands of files, and a fresh buffer for each costs more than hashing.
        constexpr std::size_t kPiece = 1 << 20;
        thread_local std::unique_ptr<char[]> buffer(new char[kPiece]);
        TQrnSha256 sha;
        for (std::uint64_t offset = 0;;) {
            const long long got = in.ReadSomeAt(buffer.get(), kPiece, offset);
            if (got < 0) return std::string();
            if (got == 0) break;
            sha.Add(buffer.get(), static_cast<std::size_t>(got));
            offset += static_cast<std::uint64_t>(got);
        }
        return sha.HexDigest();
    } catch (const std::exception&) {
        return std::string();
    }
}

namespace {

using TStampEntry = TQrnStoreStamps::value_type;

void AppendStampLine(const TStampEntry& entry, std::string& text) {
    const TQrnStoreStamp& stamp = entry.second;
    text += std::to_string(stamp.size);
    text += '\t';
    text += std::to_string(stamp.mtime);
    text += '\t';
    stamp.digest.AppendTo(text);
    text += '\t';
    stamp.settings.AppendTo(text);
    text += '\t';
    text += entry.first;
    text += '\n';
}

// The stamps the text holds, sorted by name, so that the same stamps always give the same row.
std::vector<const TStampEntry*> SortedStamps(const TQrnStoreStamps& stamps) {
    std::vector<const TStampEntry*> sorted;
    sorted.reserve(stamps.size());
    for (const auto& entry : stamps)
        if (entry.first.find_first_of("\r\n\t") == std::string::npos) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return sorted;
}

// The text made a few lines at a time as it is read: a large catalog's stamps run to megabytes.
struct TStampsText {
    std::vector<const TStampEntry*> sorted;
    std::size_t next = 0;
    std::string pending = "stamps 1\n";
    std::size_t taken = 0;

    std::size_t Read(char* buffer, std::size_t want) {
        std::size_t got = 0;
        while (got < want) {
            if (taken == pending.size() && !Refill()) break;
            const std::size_t n = std::min(want - got, pending.size() - taken);
            std::memcpy(buffer + got, pending.data() + taken, n);
            got += n;
            taken += n;
        }
        return got;
    }
    bool Refill() {
        constexpr std::size_t kPiece = 64 * 1024;
        pending.clear();
        taken = 0;
        while (pending.size() < kPiece && next < sorted.size()) AppendStampLine(*sorted[next++], pending);
        return !pending.empty();
    }
};

}  // namespace

TDbSource StoreStampsSource(const TQrnStoreStamps& stamps) {
    auto text = std::make_shared<TStampsText>();
    text->sorted = SortedStamps(stamps);
    TDbSource source;
    source.size = static_cast<std::int64_t>(text->pending.size());
    std::string line;
    for (const TStampEntry* entry : text->sorted) {
        line.clear();
        AppendStampLine(*entry, line);
        source.size += static_cast<std::int64_t>(line.size());
    }
    source.read = [text](char* buffer, std::size_t want) { return text->Read(buffer, want); };
    return source;
}

std::string FormatStoreStamps(const TQrnStoreStamps& stamps) {
    TDbSource source = StoreStampsSource(stamps);
    std::string text(static_cast<std::size_t>(source.size), '\0');
    text.resize(source.read(text.data(), text.size()));
    return text;
}

bool SplitRecordLine(const std::string& line, std::size_t leading, std::vector<std::string>& fields) {
    fields.assign(leading + 1, std::string());
    std::size_t from = 0;
    for (std::size_t i = 0; i < leading; ++i) {
        const std::size_t tab = line.find('\t', from);
        if (tab == std::string::npos) return false;
        fields[i] = line.substr(from, tab - from);
        from = tab + 1;
    }
    if (from >= line.size()) return false;
    fields[leading] = line.substr(from);
    return true;
}

namespace {

constexpr std::string_view kStampsHeader = "stamps 1";

bool ReadWholeNumber(std::string_view text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// One line of the stamps' text: size, time, digest, settings and the stored name (the rest of
// the line); false for a line that is not ours.
bool ParseStampLine(std::string_view line, std::string_view& name, TQrnStoreStamp& stamp) {
    std::string_view fields[4];
    for (std::string_view& field : fields) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return false;
        field = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    if (line.empty() || !ReadWholeNumber(fields[0], stamp.size) || !ReadWholeNumber(fields[1], stamp.mtime)) return false;
    stamp.digest.assign(fields[2]);
    stamp.settings.assign(fields[3]);
    name = line;
    return true;
}

// The stamps' text taken line by line as its pieces come, each stamp handed on as it is read:
// a large catalog's stamps are never held whole as text.
class TStampLineReader {
public:
    explicit TStampLineReader(std::function<void(std::string_view, const TQrnStoreStamp&)> take) : take_(std::move(take)) {}

    void Feed(const char* data, std::size_t size) {
        std::string_view rest(data, size);
        for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
            if (carry_.empty()) {
                Line(rest.substr(0, end));
            } else {
                carry_.append(rest.data(), end);
                Line(carry_);
                carry_.clear();
            }
        }
        carry_.append(rest.data(), rest.size());
    }
    // The last line, when the text does not end with a line break.
    void End() {
        if (!carry_.empty()) Line(carry_);
        carry_.clear();
    }

private:
    void Line(std::string_view line) {
        if (state_ == TState::Header) {
            state_ = line == kStampsHeader ? TState::Stamps : TState::Foreign;
            return;
        }
        std::string_view name;
        if (state_ == TState::Stamps && ParseStampLine(line, name, stamp_)) take_(name, stamp_);
    }

    enum class TState { Header, Stamps, Foreign };
    std::function<void(std::string_view, const TQrnStoreStamp&)> take_;
    std::string carry_;
    TQrnStoreStamp stamp_;
    TState state_ = TState::Header;
};

// Every stamp of the project's stamps row handed to take, in the row's order; false (logged)
// when the row cannot be read.
bool ForEachStoredStamp(TProjectStore& store, const std::function<void(std::string_view, const TQrnStoreStamp&)>& take) {
    TStampLineReader reader(take);
    try {
        store.Settings().ReadBlob(kStoredFileStampsRow, [&reader](const char* data, std::size_t size) { reader.Feed(data, size); });
    } catch (const std::exception& e) {
        // Without them every file counts as changed: stored again, never wrongly kept.
        GetLog().ErrorWithException("The stamps of the stored files cannot be read: ", e);
        return false;
    }
    reader.End();
    return true;
}

}  // namespace

TQrnStoreStamps ParseStoreStamps(const std::string& text) {
    TQrnStoreStamps stamps;
    TStampLineReader reader([&stamps](std::string_view name, const TQrnStoreStamp& stamp) { stamps[std::string(name)] = stamp; });
    reader.Feed(text.data(), text.size());
    reader.End();
    return stamps;
}

std::string RecordedIdentity(const TFileIdentity& f) {
    return std::to_string(f.Device) + "\t" + std::to_string(f.Inode) + "\t" + std::to_string(f.Size) + "\t" +
           std::to_string(f.Modified) + "\t" + std::to_string(f.Changed);
}

bool ReadRecordedIdentity(const std::vector<std::string>& fields, TFileIdentity& identity) {
    if (fields.size() < 6) return false;
    try {
        identity.Device = std::stoull(fields[1]);
        identity.Inode = std::stoull(fields[2]);
        identity.Size = std::stoll(fields[3]);
        identity.Modified = std::stoll(fields[4]);
        identity.Changed = std::stoll(fields[5]);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TQrnStoreStamps ReadStoreStamps(TProjectStore& store) {
    TQrnStoreStamps stamps;
    const bool read = ForEachStoredStamp(store, [&stamps](std::string_view name, const TQrnStoreStamp& stamp) {
        stamps[std::string(name)] = stamp;
    });
    if (!read) stamps.clear();
    return stamps;
}

std::map<std::string, std::string> StoredEntryKeys(TProjectStore& source) {
    // The rows by key, and each stamp matched to its row as the stamps are read: no stamp is
    // held beyond its line.
    std::vector<TDbDatabase::TKeyedRowInfo> rows = source.Database().ListKeyedRows();
    const auto byKey = [](const TDbDatabase::TKeyedRowInfo& a, const TDbDatabase::TKeyedRowInfo& b) { return a.Key < b.Key; };
    if (!std::is_sorted(rows.begin(), rows.end(), byKey)) std::sort(rows.begin(), rows.end(), byKey);
    std::map<std::string, std::string> keys;
    const bool read = ForEachStoredStamp(source, [&](std::string_view name, const TQrnStoreStamp& s) {
        const auto row = std::lower_bound(rows.begin(), rows.end(), name,
                                          [](const TDbDatabase::TKeyedRowInfo& r, std::string_view key) { return r.Key < key; });
        if (row == rows.end() || row->Key != name || s.digest.empty()) return;
        keys[row->Key] = QrnTextDigest(std::to_string(row->RowId) + "\n" + std::to_string(row->Size) + "\n" +
                                       std::to_string(s.size) + "\n" + std::to_string(s.mtime) + "\n" + s.digest.str() +
                                       "\n" + s.settings.str() + "\n" + row->Key);
    });
    if (!read) keys.clear();
    return keys;
}

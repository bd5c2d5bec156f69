/*
 * Takes a Windows program file apart far enough to list its resources, and writes a copy of it
 * with other resources. Parse checks the headers and section table first, and the resource tree
 * and a rebuild rely on the limits established there. Rebuild works out addresses, file offsets
 * and sizes in a plan, and refuses programs whose other contents it could not keep consistent.
 * After planning it patches headers in a copy at their old places, then joins the part before the
 * resources, the new section and the part behind it. BuildResourceSection can also be used by
 * itself, given the address where its result will be loaded.
 */
#include "platform/iconmod/PeImage.h"

#include "platform/text/ZyUtf8.h"

#include <algorithm>
#include <map>

#include "platform/iconmod/PeBytes.h"

namespace {

constexpr size_t kCoffSize = 20;
constexpr size_t kSectionEntrySize = 40;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr int kResourceDirectory = 2;
constexpr int kSecurityDirectory = 4;
constexpr int kRelocationDirectory = 5;
constexpr int kDebugDirectory = 6;
constexpr uint32_t kInitialisedData = 0x00000040;
constexpr uint32_t kReadable = 0x40000000;
constexpr size_t kDebugEntrySize = 28;
constexpr size_t kSymbolSize = 18;

// Limits against crafted files: a resource tree whose directories point at each other many
// times over could otherwise multiply into any number of items.
constexpr size_t kMaxResources = 65536;
constexpr uint64_t kMaxResourceBytes = 256u << 20;

// Subtracting 1 flips the lowest set bit and those below it, so a single set bit leaves nothing:
// 4096 & 4095 is 0. Zero needs its own test, as it would pass the second one.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Joins surrogate pairs into one character before encoding: D83D DE00 gives 0x10000 + (0x3D << 10)
// + 0x200 = 0x1F600. A surrogate without its partner is handed to AppendUtf8 as it is, since
// resource names may hold any 16-bit units.
std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        AppendUtf8(out, c);
    }
    return out;
}

// The lead byte tells how many continuation bytes follow and holds the top bits; each continuation
// byte adds six more. A stray continuation byte, a wrong one or a sequence cut off by the end of
// the text gives false, with the units converted so far left in `out`.
bool Utf8ToUtf16(const std::string& text, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<uint8_t>(text[i]);
        uint32_t c = 0;
        size_t extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto t = static_cast<uint8_t>(text[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        i += extra + 1;
        if (c >= 0x10000) {
            // Characters beyond 16 bits become a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose
            // top bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return true;
}

char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Order of entries in a resource directory: names first, sorted by their UTF-16 units, then
// numbers ascending. The system searches both parts by halving.
struct TIdLess {
    // Names are compared unit by unit with case respected, unlike TResourceId::Matches. The maps
    // in BuildResourceSection are walked in this order, so their entries are written already
    // sorted.
    bool operator()(const TResourceId& a, const TResourceId& b) const {
        if (a.IsName != b.IsName) return a.IsName;
        if (a.IsName) return a.Name < b.Name;
        return a.Id < b.Id;
    }
};

}  // namespace

TResourceId TResourceId::FromId(uint16_t id) {
    TResourceId r;
    r.Id = id;
    return r;
}

// Text starting with '#' is a number of one to five digits from 1 to 65535: "#14" is taken, while
// "#0" and "#70000" are refused. The length limit keeps the sum far from overflow. Other text is a
// name, folded to ASCII capitals. `id` is reset first, so a failure leaves no earlier value in it.
bool TResourceId::FromText(const std::string& text, TResourceId& id) {
    id = TResourceId();
    if (text.empty()) return false;
    if (text[0] == '#') {
        if (text.size() < 2 || text.size() > 6) return false;
        uint32_t value = 0;
        for (size_t i = 1; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        }
        if (value == 0 || value > 0xFFFF) return false;
        id.Id = static_cast<uint16_t>(value);
        return true;
    }
    std::u16string name;
    if (!Utf8ToUtf16(text, name) || name.size() > 0x7FFF) return false;
    for (auto& c : name) c = UpperAscii(c);
    id.IsName = true;
    id.Name = name;
    return true;
}

std::string TResourceId::Text() const { return IsName ? Utf16ToUtf8(Name) : "#" + std::to_string(Id); }

// Folds both sides, because names read from a program keep the letters they were stored with,
// while FromText gives capitals. Letters outside ASCII must be equal unit for unit. A name and a
// number never match, even if the name spells the digits.
bool TResourceId::Matches(const TResourceId& other) const {
    if (IsName != other.IsName) return false;
    if (!IsName) return Id == other.Id;
    if (Name.size() != other.Name.size()) return false;
    for (size_t i = 0; i < Name.size(); ++i)
        if (UpperAscii(Name[i]) != UpperAscii(other.Name[i])) return false;
    return true;
}

// Adds the file up as little-endian 16-bit words, folds the carries back in and adds the file
// length at the end. The two words of the checksum field are skipped, so the result does not
// depend on what is stored there.
uint32_t PeChecksum(const std::string& file, size_t checksumOffset) {
    uint64_t sum = 0;
    const size_t size = file.size();
    for (size_t i = 0; i < size; i += 2) {
        if (i == checksumOffset || i == checksumOffset + 2) continue;
        uint32_t word = static_cast<uint8_t>(file[i]);
        // The last byte of a file of odd length counts as a word whose high byte is 0.
        if (i + 1 < size) word |= static_cast<uint32_t>(static_cast<uint8_t>(file[i + 1])) << 8;
        sum += word;
        // Returns the carry to the low end: 0xFFFF + 2 = 0x10001 becomes 1 + 1 = 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + size);
}

// Sorts the resources into a tree of type, name and language, gives every part its offset, and
// then writes. Two passes are needed because directories hold the offsets of parts placed behind
// them. The order is type directory, name directories, language directories, data entries, name
// strings, data. Child directories thus lie behind their parents, as the reader in ParseResources
// demands.
bool BuildResourceSection(const std::vector<TResourceItem>& resources, uint32_t rva,
                          const TResourceDirectoryInfo& info, std::string& section, std::string& error) {
    using TLanguages = std::map<uint16_t, const TResourceItem*>;
    using TNames = std::map<TResourceId, TLanguages, TIdLess>;
    std::map<TResourceId, TNames, TIdLess> tree;
    for (const TResourceItem& item : resources) {
        // A new slot starts as a null pointer, so a filled one means that the same type, name and
        // language came before. The tree keeps pointers into `resources`, which must stay
        // unchanged until the section is written.
        const TResourceItem*& slot = tree[item.Type][item.Name][item.Language];
        if (slot) {
            error = "two resources of type " + item.Type.Text() + ", name " + item.Name.Text() + " and language " +
                    std::to_string(item.Language);
            return false;
        }
        slot = &item;
    }

    // A directory is a 16-byte header and 8 bytes for each entry, so three types take 16 + 24 = 40
    // bytes.
    auto directorySize = [](size_t entries) { return 16 + 8 * static_cast<uint64_t>(entries); };
    uint64_t pos = directorySize(tree.size());
    // Keyed by the addresses of the inner maps. These stay valid because the tree is complete by
    // now and no longer changes.
    std::map<const void*, uint64_t> directoryAt;  // type and name maps to their directory offsets
    for (const auto& [type, names] : tree) {
        directoryAt[&names] = pos;
        pos += directorySize(names.size());
    }
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names) {
            directoryAt[&languages] = pos;
            pos += directorySize(languages.size());
        }
    std::map<const TResourceItem*, uint64_t> entryAt;
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names)
            for (const auto& [language, item] : languages) {
                entryAt[item] = pos;
                pos += 16;
            }
    std::map<std::u16string, uint64_t> stringAt;
    // A name used several times, even as both a type and a resource name, is stored once. It takes
    // a 16-bit length and its units: "ICON" needs 2 + 8 = 10 bytes.
    auto addString = [&](const TResourceId& id) {
        if (id.IsName && !stringAt.count(id.Name)) {
            stringAt[id.Name] = pos;
            pos += 2 + 2 * static_cast<uint64_t>(id.Name.size());
        }
    };
    for (const auto& [type, names] : tree) {
        addString(type);
        for (const auto& [name, languages] : names) addString(name);
    }
    pos = AlignUp(pos, 8);
    std::map<const TResourceItem*, uint64_t> dataAt;
    // The map is ordered by item address and the items lie in one vector, so the data follows the
    // order of the caller's list, not that of the tree.
    for (const auto& [item, entry] : entryAt) {
        dataAt[item] = pos;
        pos = AlignUp(pos + item->Data.size(), 8);
    }
    // Offsets must stay below 2^31 because the top bit of a directory field is a flag, and
    // addresses must fit 32 bits. Testing this before the casts and the allocation keeps the
    // narrowing below from losing bits.
    if (pos >= 0x7FFFFFFF || static_cast<uint64_t>(rva) + pos > 0xFFFFFFFFu) {
        error = "the resources would be larger than a program can hold";
        return false;
    }

    section.assign(static_cast<size_t>(pos), '\0');
    auto writeDirectory = [&](uint64_t at, size_t named, size_t numbered) {
        Set32(section, at + 4, info.TimeDateStamp);
        Set16(section, at + 8, info.MajorVersion);
        Set16(section, at + 10, info.MinorVersion);
        Set16(section, at + 12, static_cast<uint16_t>(named));
        Set16(section, at + 14, static_cast<uint16_t>(numbered));
    };
    // A set top bit in the first field marks the offset of a name string, a clear one a plain
    // number. In the second field the caller sets that bit for a subdirectory and leaves it clear
    // for a data entry.
    auto writeEntry = [&](uint64_t at, const TResourceId& id, uint32_t target) {
        Set32(section, at, id.IsName ? (0x80000000u | static_cast<uint32_t>(stringAt[id.Name])) : id.Id);
        Set32(section, at + 4, target);
    };
    // The directory header states the two counts separately. They describe the entries correctly
    // because TIdLess puts the named ones in front.
    auto counts = [](const auto& map) {
        size_t named = 0;
        for (const auto& [id, value] : map) named += id.IsName ? 1 : 0;
        return std::make_pair(named, map.size() - named);
    };
    if (tree.size() > 0xFFFF) {
        error = "too many resource types";
        return false;
    }
    auto [namedTypes, numberedTypes] = counts(tree);
    writeDirectory(0, namedTypes, numberedTypes);
    uint64_t slot = 16;
    for (const auto& [type, names] : tree) {
        const uint64_t typeDirectory = directoryAt[&names];
        writeEntry(slot, type, 0x80000000u | static_cast<uint32_t>(typeDirectory));
        slot += 8;
        auto [namedNames, numberedNames] = counts(names);
        if (names.size() > 0xFFFF) {
            error = "too many resources of type " + type.Text();
            return false;
        }
        writeDirectory(typeDirectory, namedNames, numberedNames);
        uint64_t nameSlot = typeDirectory + 16;
        for (const auto& [name, languages] : names) {
            const uint64_t nameDirectory = directoryAt[&languages];
            writeEntry(nameSlot, name, 0x80000000u | static_cast<uint32_t>(nameDirectory));
            nameSlot += 8;
            writeDirectory(nameDirectory, 0, languages.size());
            uint64_t languageSlot = nameDirectory + 16;
            for (const auto& [language, item] : languages) {
                writeEntry(languageSlot, TResourceId::FromId(language), static_cast<uint32_t>(entryAt[item]));
                languageSlot += 8;
                const uint64_t entry = entryAt[item];
                // Unlike the offsets in the directories, which count from the section's start, a
                // data entry holds a load address. A section built for one `rva` is therefore
                // wrong at any other.
                Set32(section, entry, rva + static_cast<uint32_t>(dataAt[item]));
                Set32(section, entry + 4, static_cast<uint32_t>(item->Data.size()));
                Set32(section, entry + 8, item->CodePage);
                std::copy(item->Data.begin(), item->Data.end(), section.begin() + static_cast<std::ptrdiff_t>(dataAt[item]));
            }
        }
    }
    // The strings carry their length and have no terminating zero. FromText and the 16-bit length
    // read from a file keep the size within the field.
    for (const auto& [name, at] : stringAt) {
        Set16(section, at, static_cast<uint16_t>(name.size()));
        for (size_t i = 0; i < name.size(); ++i) Set16(section, at + 2 + 2 * i, name[i]);
    }
    return true;
}

bool TPeImage::Parse(const std::string& file, std::string& error) {
    file_ = file;
    sections_.clear();
    resources_.clear();
    // -1 stands for a program without resources. ParseResources leaves it so when the directory is
    // absent, and Rebuild then adds a section.
    resourceSection_ = -1;
    return ParseHeaders(error) && ParseResources(error);
}

// Gives 0 for an entry the headers do not have, so callers treat a missing directory like an empty
// one. The cast turns a negative index into a huge one, which fails the same test.
uint32_t TPeImage::DirectoryRva(int index) const {
    return static_cast<uint32_t>(index) < directoryCount_ ? Get32(file_, DirectoryEntry(index)) : 0;
}

uint32_t TPeImage::DirectorySize(int index) const {
    return static_cast<uint32_t>(index) < directoryCount_ ? Get32(file_, DirectoryEntry(index) + 4) : 0;
}

// Goes through the headers from front to back, testing each size or offset before reading what it
// leads to. The offsets kept in members are used later without further tests, so a looser check
// here would let Rebuild read or write outside the file.
bool TPeImage::ParseHeaders(std::string& error) {
    const std::string& f = file_;
    if (f.size() < 64 || f[0] != 'M' || f[1] != 'Z') {
        error = "no DOS header";
        return false;
    }
    const uint32_t peOffset = Get32(f, 0x3C);
    // The offset is compared with the size before the subtraction, which would otherwise wrap. At
    // least 24 bytes must follow, the signature and the COFF header. The explicit length 4 keeps
    // the two zero bytes in the compared string.
    if (peOffset < 4 || peOffset > f.size() || f.size() - peOffset < 4 + kCoffSize ||
        f.compare(peOffset, 4, std::string("PE\0\0", 4)) != 0) {
        error = "no PE header (a DOS program?)";
        return false;
    }
    coffHeader_ = peOffset + 4;
    const uint16_t sectionCount = Get16(f, coffHeader_ + 2);
    const uint16_t optionalSize = Get16(f, coffHeader_ + 16);
    optionalHeader_ = coffHeader_ + kCoffSize;
    if (optionalSize < 2 || f.size() - optionalHeader_ < optionalSize) {
        error = "the optional header is missing or cut short";
        return false;
    }
    const uint16_t magic = Get16(f, optionalHeader_);
    if (magic != kMagicPe32 && magic != kMagicPe32Plus) {
        error = "an optional header of unknown kind";
        return false;
    }
    pe32Plus_ = magic == kMagicPe32Plus;
    // The fixed part of the optional header is 16 bytes longer in the 64-bit kind. The number of
    // directories is the field right before them, at 92 or 108.
    const size_t directoriesAt = pe32Plus_ ? 112 : 96;
    if (optionalSize < directoriesAt) {
        error = "the optional header is too short";
        return false;
    }
    directoryCount_ = Get32(f, optionalHeader_ + directoriesAt - 4);
    dataDirectories_ = optionalHeader_ + directoriesAt;
    // With the usual 16 directories the 64-bit kind needs 112 + 128 = 240 bytes.
    if (directoryCount_ > 16 || directoriesAt + 8 * static_cast<size_t>(directoryCount_) > optionalSize) {
        error = "the data directories do not fit the optional header";
        return false;
    }
    // These three fields sit at the same offsets in both kinds, so no distinction is needed.
    sectionAlignment_ = Get32(f, optionalHeader_ + 32);
    fileAlignment_ = Get32(f, optionalHeader_ + 36);
    sizeOfHeaders_ = Get32(f, optionalHeader_ + 60);
    // AlignUp divides by these values, so zero must not get past this point.
    if (!IsPowerOfTwo(fileAlignment_) || fileAlignment_ < 512 || fileAlignment_ > 65536 ||
        !IsPowerOfTwo(sectionAlignment_) || sectionAlignment_ < fileAlignment_) {
        error = "impossible alignments";
        return false;
    }
    if (sectionAlignment_ < 4096) {
        // Such images map file offsets one to one onto addresses; rebuilding them is not supported.
        error = "a section alignment below the page size";
        return false;
    }
    if (sectionCount == 0 || sectionCount > 96) {
        error = "an impossible number of sections";
        return false;
    }
    sectionTable_ = optionalHeader_ + optionalSize;
    const size_t tableEnd = sectionTable_ + kSectionEntrySize * sectionCount;
    if (tableEnd > f.size() || tableEnd > sizeOfHeaders_ || sizeOfHeaders_ > f.size()) {
        error = "the section table does not fit the headers";
        return false;
    }

    // Becomes the end of the last section data in the file, or of the headers if no section has
    // data. CheckDataAfterSections examines what lies behind it, and a new section's data is
    // placed from here on.
    rawEnd_ = sizeOfHeaders_;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        TSection s;
        s.Header = sectionTable_ + kSectionEntrySize * i;
        s.VirtualSize = Get32(f, s.Header + 8);
        s.VirtualAddress = Get32(f, s.Header + 12);
        s.RawSize = Get32(f, s.Header + 16);
        s.RawPointer = Get32(f, s.Header + 20);
        s.Characteristics = Get32(f, s.Header + 36);
        // A section without file data may carry any pointer. Clearing it keeps a meaningless value
        // out of the written section table.
        if (s.RawSize == 0) s.RawPointer = 0;
        if (s.RawSize != 0 && (s.RawPointer < sizeOfHeaders_ || s.RawPointer > f.size() ||
                               s.RawSize > f.size() - s.RawPointer)) {
            error = "section " + std::to_string(i + 1) + " lies outside the file";
            return false;
        }
        if (s.VirtualAddress % sectionAlignment_ != 0 || s.Span() == 0 ||
            static_cast<uint64_t>(s.VirtualAddress) + s.Span() > 0xFFFFFFFFu) {
            error = "section " + std::to_string(i + 1) + " has an impossible address";
            return false;
        }
        // Sections must ascend in address without overlapping. PlanResourceAddress relies on this
        // when it places a new section behind the last one, and PlanAddressSpace when it takes the
        // next entry as the neighbour. The sum cannot wrap, as the previous section passed the
        // test above.
        if (!sections_.empty() && s.VirtualAddress < sections_.back().VirtualAddress + sections_.back().Span()) {
            error = "the sections overlap or are out of order";
            return false;
        }
        if (s.RawSize != 0) rawEnd_ = std::max<uint64_t>(rawEnd_, static_cast<uint64_t>(s.RawPointer) + s.RawSize);
        sections_.push_back(s);
    }
    // File data of two sections must not overlap either.
    std::vector<std::pair<uint32_t, uint32_t>> raw;
    for (const TSection& s : sections_)
        if (s.RawSize != 0) raw.emplace_back(s.RawPointer, s.RawSize);
    // The order in the file may differ from the order of addresses, so the ranges are sorted by
    // file offset before neighbours are compared. Data at 0x400 of size 0x200 lets the next start
    // at 0x600 or later.
    std::sort(raw.begin(), raw.end());
    for (size_t i = 1; i < raw.size(); ++i)
        if (static_cast<uint64_t>(raw[i - 1].first) + raw[i - 1].second > raw[i].first) {
            error = "the sections overlap in the file";
            return false;
        }
    return true;
}

// Succeeds if the whole range has bytes in the file within one section. An address in the part of
// a section that exists only in memory gives false, and `offset` is then left alone. Subtracting
// instead of adding keeps large sizes from wrapping.
bool TPeImage::RvaToOffset(uint32_t rva, uint32_t size, size_t& offset) const {
    for (const TSection& s : sections_) {
        if (rva < s.VirtualAddress || rva - s.VirtualAddress >= s.Span()) continue;
        const uint32_t inside = rva - s.VirtualAddress;
        if (s.RawSize == 0 || inside > s.RawSize || size > s.RawSize - inside) return false;
        offset = static_cast<size_t>(s.RawPointer) + inside;
        return true;
    }
    return false;
}

// Tells whether a data directory other than `except`, or the program's entry point, starts in the
// address range. The planning steps ask this before they replace or move a section, since such a
// reference would then lead to the wrong bytes.
bool TPeImage::SomethingPointsInto(uint32_t begin, uint32_t end, int except) const {
    for (uint32_t i = 0; i < directoryCount_; ++i) {
        if (static_cast<int>(i) == except || i == kSecurityDirectory) continue;  // the latter is a file offset
        const uint32_t rva = DirectoryRva(static_cast<int>(i));
        if (rva != 0 && DirectorySize(static_cast<int>(i)) != 0 && rva >= begin && rva < end) return true;
    }
    const uint32_t entryPoint = Get32(file_, optionalHeader_ + 16);
    return entryPoint >= begin && entryPoint < end;
}

bool TPeImage::ParseResources(std::string& error) {
    const uint32_t rva = DirectoryRva(kResourceDirectory);
    // A program without resources is valid: the list stays empty and the call succeeds.
    if (rva == 0 || DirectorySize(kResourceDirectory) == 0) return true;
    for (size_t i = 0; i < sections_.size(); ++i)
        if (rva >= sections_[i].VirtualAddress && rva - sections_[i].VirtualAddress < sections_[i].Span())
            resourceSection_ = static_cast<int>(i);
    if (resourceSection_ < 0) {
        error = "the resource directory lies in no section";
        return false;
    }
    const TSection& section = sections_[static_cast<size_t>(resourceSection_)];
    if (section.RawSize == 0) {
        error = "the resource section has no data in the file";
        return false;
    }
    const size_t base = section.RawPointer + (rva - section.VirtualAddress);
    // File data beyond the section's address space, usually padding up to the file alignment, is
    // not counted as part of the resources.
    const size_t limit = section.RawPointer + std::min(section.RawSize, section.Span());
    // Besides refusing an empty range, this keeps `limit - base` in Fits from wrapping.
    if (base >= limit) {
        error = "the resource directory lies outside its section's data";
        return false;
    }
    uint64_t totalBytes = 0;

    // Reads the directory at `offset` (from the directory's start) on `level` 0 (types), 1
    // (names) or 2 (languages).
    struct TReader {
        TPeImage& image;
        size_t base;
        size_t limit;
        uint64_t& totalBytes;
        std::string& error;

        // Compares with what is left instead of adding, so a huge offset or size cannot wrap
        // around and pass.
        bool Fits(uint64_t offset, uint64_t size) const { return offset <= limit - base && size <= limit - base - offset; }

        bool ReadName(uint32_t field, TResourceId& id) const {
            if ((field & 0x80000000u) == 0) {
                if (field > 0xFFFF) return Fail("a resource number out of range");
                id = TResourceId::FromId(static_cast<uint16_t>(field));
                return true;
            }
            const uint32_t at = field & 0x7FFFFFFFu;
            if (!Fits(at, 2)) return Fail("a resource name outside the resources");
            const uint16_t length = Get16(image.file_, base + at);
            if (!Fits(at + 2, 2ull * length)) return Fail("a resource name outside the resources");
            id.IsName = true;
            id.Name.resize(length);
            for (uint16_t i = 0; i < length; ++i) id.Name[i] = static_cast<char16_t>(Get16(image.file_, base + at + 2 + 2 * i));
            return true;
        }

        bool Fail(const char* what) const {
            error = std::string("damaged resources: ") + what;
            return false;
        }

        // Calls itself once for each subdirectory and hands down the ids met on the way: level 0
        // supplies the type, level 1 the name, and level 2 turns its numbers into languages and
        // appends the items. Items found before a failure stay in the list.
        bool Read(uint32_t offset, int level, const TResourceId& type, const TResourceId& name) {
            if (!Fits(offset, 16)) return Fail("a directory outside the resources");
            const std::string& f = image.file_;
            const size_t at = base + offset;
            if (level == 0) {
                image.directoryInfo_.TimeDateStamp = Get32(f, at + 4);
                image.directoryInfo_.MajorVersion = Get16(f, at + 8);
                image.directoryInfo_.MinorVersion = Get16(f, at + 10);
            }
            // Named and numbered entries are read alike, as ReadName tells them apart by the top
            // bit. The sum can exceed 16 bits and is therefore taken in 32.
            const uint32_t count = static_cast<uint32_t>(Get16(f, at + 12)) + Get16(f, at + 14);
            if (!Fits(offset + 16ull, 8ull * count)) return Fail("a directory cut short");
            for (uint32_t i = 0; i < count; ++i) {
                const size_t entry = at + 16 + 8 * static_cast<size_t>(i);
                TResourceId id;
                if (!ReadName(Get32(f, entry), id)) return false;
                const uint32_t target = Get32(f, entry + 4);
                const bool isDirectory = (target & 0x80000000u) != 0;
                if (level < 2) {
                    if (!isDirectory) return Fail("data where a directory belongs");
                    const uint32_t next = target & 0x7FFFFFFFu;
                    // A child must lie at a higher offset than its parent, so no directory can
                    // contain itself. Several entries may still share one child, which is why the
                    // number of items and bytes is limited as well.
                    if (next <= offset) return Fail("a directory pointing backwards");
                    if (!Read(next, level + 1, level == 0 ? id : type, level == 1 ? id : name)) return false;
                    continue;
                }
                if (isDirectory || id.IsName) return Fail("a directory where data belongs");
                if (!Fits(target, 16)) return Fail("a data entry outside the resources");
                TResourceItem item;
                item.Type = type;
                item.Name = name;
                item.Language = id.Id;
                // The data is named by load address, not by offset within the resources, so it may
                // even lie in another section. RvaToOffset finds it; a rebuild gathers it into the
                // resource section.
                const uint32_t dataRva = Get32(f, base + target);
                const uint32_t dataSize = Get32(f, base + target + 4);
                item.CodePage = Get32(f, base + target + 8);
                size_t dataOffset = 0;
                // Empty data needs no valid address: the offset stays 0 and the copy below takes
                // no bytes.
                if (dataSize != 0 && !image.RvaToOffset(dataRva, dataSize, dataOffset))
                    return Fail("resource data outside the file");
                // Counted before the bytes are copied, so the limit takes effect before the memory
                // is used. Data shared by several entries counts each time, as each item gets its
                // own copy.
                totalBytes += dataSize;
                if (image.resources_.size() >= kMaxResources || totalBytes > kMaxResourceBytes)
                    return Fail("more resources than any program holds");
                item.Data = f.substr(dataOffset, dataSize);
                image.resources_.push_back(std::move(item));
            }
            return true;
        }
    };
    TReader reader{*this, base, limit, totalBytes, error};
    return reader.Read(0, 0, TResourceId(), TResourceId());
}

// What a rebuild works out before it writes anything.
struct TPeImage::TRebuildPlan {
    bool HasSection = false;     // the program had a resource section
    size_t Index = 0;            // the resource section's place in the section list
    uint32_t Rva = 0;            // where the new resources are loaded
    std::string Blob;            // the new resource section's data
    uint32_t NewRaw = 0;         // its size in the file
    uint32_t NewSpan = 0;        // the address space it takes
    uint64_t CertificateAt = 0;  // the signature (0 bytes: none)
    uint64_t CertificateSize = 0;
    uint64_t SymbolsAt = 0;      // the COFF symbol table with its strings (0: none)
    uint64_t SymbolsEnd = 0;
    // The byte range the new section data replaces, where the new data starts, and how far
    // everything behind the range moves.
    uint64_t CutBegin = 0;
    uint64_t CutEnd = 0;
    uint64_t NewRawPointer = 0;
    int64_t Shift = 0;
    // How far the base relocations behind the resources move in the address space.
    int64_t AddressShift = 0;

    // Converts an old file offset to the new one. If 0x2000 to 0x2600 is replaced by 0x800 bytes,
    // the shift is 0x200: 0x2600 becomes 0x2800, while 0x1000 stays.
    uint64_t Moved(uint64_t offset) const {
        return offset >= CutEnd ? static_cast<uint64_t>(static_cast<int64_t>(offset) + Shift) : offset;
    }
};

// Keeps the address of an existing resource section, or finds a place behind the last section for
// a new one. The existing section is replaced as a whole, so it must begin with the resource
// directory and hold nothing that other headers refer to.
bool TPeImage::PlanResourceAddress(TRebuildPlan& plan, std::string& error) const {
    if (plan.HasSection) {
        const TSection& section = sections_[plan.Index];
        plan.Rva = section.VirtualAddress;
        if (DirectoryRva(kResourceDirectory) != plan.Rva) {
            error = "the resources do not start their section";
            return false;
        }
        if (SomethingPointsInto(section.VirtualAddress, section.VirtualAddress + section.Span(), kResourceDirectory)) {
            error = "the resource section holds other data too";
            return false;
        }
        return true;
    }
    if (directoryCount_ <= kResourceDirectory) {
        error = "the headers have no entry for resources";
        return false;
    }
    const size_t entry = sectionTable_ + kSectionEntrySize * sections_.size();
    uint64_t firstRaw = sizeOfHeaders_;
    for (const TSection& s : sections_)
        if (s.RawSize != 0) firstRaw = std::min<uint64_t>(firstRaw, s.RawPointer);
    // The new table entry goes right behind the existing ones. Its 40 bytes must end before the
    // first section data and be zero, as some programs keep other information there. A search that
    // finds nothing returns a huge value and passes.
    if (entry + kSectionEntrySize > firstRaw || file_.find_first_not_of('\0', entry) < entry + kSectionEntrySize) {
        error = "the headers have no room for another section";
        return false;
    }
    const TSection& last = sections_.back();
    // A section at 0x5000 spanning 0x1234 ends at 0x6234, so with an alignment of 0x1000 the
    // resources go to 0x7000.
    const uint64_t behindLast = AlignUp(static_cast<uint64_t>(last.VirtualAddress) + last.Span(), sectionAlignment_);
    if (behindLast > 0xFFFFFFFFu) {
        error = "its address space has no room for the resources";
        return false;
    }
    plan.Rva = static_cast<uint32_t>(behindLast);
    return true;
}

bool TPeImage::CheckDataAfterSections(TRebuildPlan& plan, std::string& error) const {
    // A signature is dropped, a symbol table moves along, zero padding stays; anything else may
    // hold file offsets that cannot be known, so it is refused.
    if (directoryCount_ > kSecurityDirectory && DirectorySize(kSecurityDirectory) != 0) {
        // This directory alone holds a file offset instead of an address. The signature must be
        // the very end of the file, so that Rebuild can drop it by cutting the file short.
        plan.CertificateAt = DirectoryRva(kSecurityDirectory);
        plan.CertificateSize = DirectorySize(kSecurityDirectory);
        if (plan.CertificateAt < rawEnd_ || plan.CertificateAt + plan.CertificateSize != file_.size()) {
            error = "its signature does not end the file";
            return false;
        }
    }
    plan.SymbolsAt = Get32(file_, coffHeader_ + 8);
    plan.SymbolsEnd = plan.SymbolsAt;
    // A table behind the sections is measured: 18 bytes for each symbol, then the strings, whose
    // first four bytes give their size. One that starts earlier lies in bytes already accounted
    // for; its end stays equal to its start, so the scan below skips nothing for it.
    if (plan.SymbolsAt != 0 && plan.SymbolsAt >= rawEnd_) {
        const uint64_t strings = plan.SymbolsAt + kSymbolSize * static_cast<uint64_t>(Get32(file_, coffHeader_ + 12));
        plan.SymbolsEnd = strings + (strings + 4 <= file_.size() ? Get32(file_, strings) : 0);
        if (plan.SymbolsEnd > file_.size() || (plan.CertificateSize != 0 && plan.SymbolsEnd > plan.CertificateAt)) {
            error = "its symbol table lies outside the file";
            return false;
        }
    }
    const uint64_t overlayEnd = plan.CertificateSize != 0 ? plan.CertificateAt : file_.size();
    for (uint64_t at = rawEnd_; at < overlayEnd; ++at) {
        if (plan.SymbolsAt != 0 && at >= plan.SymbolsAt && at < plan.SymbolsEnd) {
            // Jumps to the table's last byte, and the loop's increment then moves on behind it.
            at = plan.SymbolsEnd - 1;
            continue;
        }
        if (file_[at] != '\0') {
            error = "it carries data after its last section (an appended archive?); its icon must be changed "
                    "before anything is appended";
            return false;
        }
    }
    return true;
}

// Chooses the bytes to replace. For an existing section that is its file data; for a new one it is
// the empty range at the end of the sections, with padding up to the file alignment in front of
// the new data.
bool TPeImage::PlanFileLayout(TRebuildPlan& plan, uint64_t fileSize, std::string& error) const {
    plan.CutBegin = rawEnd_;
    plan.CutEnd = rawEnd_;
    plan.NewRawPointer = AlignUp(rawEnd_, fileAlignment_);
    if (plan.HasSection) {
        plan.CutBegin = sections_[plan.Index].RawPointer;
        plan.CutEnd = plan.CutBegin + sections_[plan.Index].RawSize;
        plan.NewRawPointer = plan.CutBegin;
    }
    // Padding plus new size minus removed size, negative when the resources shrink. Replacing
    // 0x600 bytes by 0x400 gives -0x200. A new section of 0x600 behind 0x2210, aligned to 0x2400,
    // gives 0x1F0 + 0x600 = 0x7F0.
    plan.Shift = static_cast<int64_t>(plan.NewRawPointer - plan.CutBegin) + plan.NewRaw -
                 static_cast<int64_t>(plan.CutEnd - plan.CutBegin);
    // `fileSize` is the size without the signature. File offsets in the headers have 32 bits, so
    // the result must stay within them.
    if (fileSize + static_cast<uint64_t>(std::max<int64_t>(plan.Shift, 0)) > 0xFFFFFFFFu) {
        error = "the program would grow too large";
        return false;
    }
    return true;
}

bool TPeImage::PlanAddressSpace(TRebuildPlan& plan, std::string& error) const {
    // The section behind the resources may only be the base relocations, which move to stay
    // right behind them; any other must not move.
    const size_t index = plan.Index;
    if (plan.HasSection && index + 1 < sections_.size()) {
        const TSection& next = sections_[index + 1];
        const uint64_t newEnd = AlignUp(static_cast<uint64_t>(plan.Rva) + plan.NewSpan, sectionAlignment_);
        const uint32_t relocations = DirectoryRva(kRelocationDirectory);
        // Relocations can move because the program's headers refer to them through their directory
        // entry, which WritePointersAndSizes updates. They must be the last section, start it, fit
        // in it and share it with nothing else that is referred to.
        const bool nextIsRelocations = index + 2 == sections_.size() && relocations == next.VirtualAddress &&
                                       DirectorySize(kRelocationDirectory) <= next.Span() &&
                                       !SomethingPointsInto(next.VirtualAddress, next.VirtualAddress + next.Span(),
                                                            kRelocationDirectory);
        if (nextIsRelocations) {
            // With resources at 0x8000 spanning 0x1800 and an alignment of 0x1000, the new end is
            // 0xA000; relocations at 0x9000 move by 0x1000. The shift is negative when the
            // resources shrink by whole pages.
            plan.AddressShift = static_cast<int64_t>(newEnd) - next.VirtualAddress;
        } else if (newEnd > next.VirtualAddress) {
            error = "its resource section cannot grow: another section follows it";
            return false;
        }
    }

    // The sections and the image size must stay within the 32-bit address space.
    uint64_t spaceEnd = static_cast<uint64_t>(plan.Rva) + plan.NewSpan;
    if (plan.AddressShift != 0) spaceEnd = AlignUp(spaceEnd, sectionAlignment_) + sections_[index + 1].Span();
    // The old ends count too, so the limit holds for whichever of the two layouts reaches further.
    for (const TSection& s : sections_) spaceEnd = std::max<uint64_t>(spaceEnd, static_cast<uint64_t>(s.VirtualAddress) + s.Span());
    if (AlignUp(spaceEnd, sectionAlignment_) > 0xFFFFFFFFu) {
        error = "its address space has no room for the resources";
        return false;
    }
    return true;
}

// Writes the changed table entries into `src` and returns the new layout. `sections_` keeps the
// old one, which WritePointersAndSizes still needs to find things in the uncut copy.
std::vector<TPeImage::TSection> TPeImage::WriteSectionTable(const TRebuildPlan& plan, std::string& src) const {
    const size_t index = plan.Index;
    std::vector<TSection> layout = sections_;
    for (size_t i = 0; i < layout.size(); ++i) {
        TSection& s = layout[i];
        // The resource section is filled in below. For a new section the index equals the number
        // of sections, so nothing is skipped.
        if (i == index) continue;
        if (s.RawSize != 0) s.RawPointer = static_cast<uint32_t>(plan.Moved(s.RawPointer));
        if (plan.HasSection && i > index) s.VirtualAddress = static_cast<uint32_t>(s.VirtualAddress + plan.AddressShift);
        Set32(src, s.Header + 12, s.VirtualAddress);
        Set32(src, s.Header + 20, s.RawPointer);
    }
    TSection resourceSection;
    resourceSection.Header = plan.HasSection ? sections_[index].Header : sectionTable_ + kSectionEntrySize * sections_.size();
    resourceSection.VirtualAddress = plan.Rva;
    resourceSection.VirtualSize = plan.NewSpan;
    resourceSection.RawSize = plan.NewRaw;
    resourceSection.RawPointer = static_cast<uint32_t>(plan.NewRawPointer);
    resourceSection.Characteristics =
        plan.HasSection ? sections_[index].Characteristics : (kInitialisedData | kReadable);
    // Without a movable section behind it, the address space up to the next section stays the
    // resource section's, so no gap opens between sections.
    if (plan.HasSection && index + 1 < layout.size() && plan.AddressShift == 0)
        resourceSection.VirtualSize = std::max(plan.NewSpan, layout[index + 1].VirtualAddress - plan.Rva);
    if (plan.HasSection) {
        layout[index] = resourceSection;
    } else {
        layout.push_back(resourceSection);
        // The name field is exactly eight bytes, padded with zeros. An existing section keeps its
        // name and flags, as neither is written in that case.
        static const char kName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
        std::copy(kName, kName + 8, src.begin() + static_cast<std::ptrdiff_t>(resourceSection.Header));
        Set32(src, resourceSection.Header + 36, resourceSection.Characteristics);
        Set16(src, coffHeader_ + 2, static_cast<uint16_t>(layout.size()));
    }
    Set32(src, resourceSection.Header + 8, resourceSection.VirtualSize);
    Set32(src, resourceSection.Header + 12, resourceSection.VirtualAddress);
    Set32(src, resourceSection.Header + 16, resourceSection.RawSize);
    Set32(src, resourceSection.Header + 20, resourceSection.RawPointer);
    return layout;
}

// Updates what refers to file offsets or addresses outside the section table. It must run before
// Rebuild cuts the copy, since the places it writes to are found by the old offsets.
void TPeImage::WritePointersAndSizes(const TRebuildPlan& plan, const std::vector<TSection>& layout,
                                     std::string& src) const {
    Set32(src, DirectoryEntry(kResourceDirectory), plan.Rva);
    Set32(src, DirectoryEntry(kResourceDirectory) + 4, static_cast<uint32_t>(plan.Blob.size()));
    if (plan.AddressShift != 0)
        Set32(src, DirectoryEntry(kRelocationDirectory),
              static_cast<uint32_t>(DirectoryRva(kRelocationDirectory) + plan.AddressShift));
    if (plan.SymbolsAt != 0) Set32(src, coffHeader_ + 8, static_cast<uint32_t>(plan.Moved(plan.SymbolsAt)));
    // Debug entries name their data by file offset as well.
    if (directoryCount_ > kDebugDirectory && DirectorySize(kDebugDirectory) != 0) {
        size_t debug = 0;
        const uint32_t size = DirectorySize(kDebugDirectory);
        // The lookup uses the old sections, which match the still uncut `src`. A directory without
        // file data is passed over.
        if (RvaToOffset(DirectoryRva(kDebugDirectory), size, debug)) {
            for (size_t at = debug; at + kDebugEntrySize <= debug + size; at += kDebugEntrySize) {
                const uint32_t pointer = Get32(src, at + 24);
                // Zero means that the entry gives no file offset, so it must not be shifted into
                // one.
                if (pointer != 0) Set32(src, at + 24, static_cast<uint32_t>(plan.Moved(pointer)));
            }
        }
    }
    uint64_t imageEnd = 0;
    for (const TSection& s : layout) imageEnd = std::max<uint64_t>(imageEnd, static_cast<uint64_t>(s.VirtualAddress) + s.Span());
    // The image size is the end of the highest section rounded up to the section alignment.
    // PlanAddressSpace has made sure that it fits 32 bits.
    Set32(src, optionalHeader_ + 56, static_cast<uint32_t>(AlignUp(imageEnd, sectionAlignment_)));
    const TSection& resourceSection = plan.HasSection ? layout[plan.Index] : layout.back();
    if (resourceSection.Characteristics & kInitialisedData) {
        const int64_t oldRaw = plan.HasSection ? sections_[plan.Index].RawSize : 0;
        // Corrects the stated total by the difference instead of summing anew: 0x5000 with
        // resources growing from 0x600 to 0x800 becomes 0x5200. The stated total may be smaller
        // than what is subtracted, hence the signed sum and the clamp.
        const int64_t initialised = static_cast<int64_t>(Get32(src, optionalHeader_ + 8)) + plan.NewRaw - oldRaw;
        Set32(src, optionalHeader_ + 8, static_cast<uint32_t>(std::clamp<int64_t>(initialised, 0, 0xFFFFFFFF)));
    }
}

// Leaves the parsed program untouched, so it can be called again with other resources. `output` is
// first written when nothing can fail any more; after false it holds what it held before, though
// `notes` may have gained a line.
bool TPeImage::Rebuild(const std::vector<TResourceItem>& resources, std::string& output,
                       std::vector<std::string>& notes, std::string& error) const {
    TRebuildPlan plan;
    plan.HasSection = resourceSection_ >= 0;
    plan.Index = plan.HasSection ? static_cast<size_t>(resourceSection_) : sections_.size();
    if (!PlanResourceAddress(plan, error)) return false;
    // The address must be planned first, because the data entries contain it.
    if (!BuildResourceSection(resources, plan.Rva, directoryInfo_, plan.Blob, error)) return false;
    // Data of 0x1234 bytes takes 0x1400 in the file with an alignment of 0x200, while the span
    // keeps the exact size.
    plan.NewRaw = static_cast<uint32_t>(AlignUp(plan.Blob.size(), fileAlignment_));
    plan.NewSpan = static_cast<uint32_t>(std::max<size_t>(plan.Blob.size(), 1));
    if (!CheckDataAfterSections(plan, error)) return false;

    std::string src = file_;
    if (plan.CertificateSize != 0) {
        // Everything from the signature on is cut off, and its directory entry is cleared so that
        // the headers do not point past the end. This precedes PlanFileLayout, which needs the
        // shorter size.
        src.resize(plan.CertificateAt);
        Set32(src, DirectoryEntry(kSecurityDirectory), 0);
        Set32(src, DirectoryEntry(kSecurityDirectory) + 4, 0);
        notes.push_back("its signature was removed, as it cannot stay valid when the resources change");
    }
    if (!PlanFileLayout(plan, src.size(), error) || !PlanAddressSpace(plan, error)) return false;

    // Headers and pointers are set in `src` before it is cut, at their old places.
    const std::vector<TSection> layout = WriteSectionTable(plan, src);
    WritePointersAndSizes(plan, layout, src);

    // Joins the bytes before the cut, padding, the new data, its padding, and whatever followed
    // the cut. For a new section the cut is empty and the last part is what lay behind the
    // sections, such as a symbol table.
    output.assign(src, 0, plan.CutBegin);
    output.append(plan.NewRawPointer - plan.CutBegin, '\0');
    output += plan.Blob;
    output.append(plan.NewRaw - plan.Blob.size(), '\0');
    output.append(src, plan.CutEnd, std::string::npos);

    // Comes last because the sum covers the finished file. The headers lie before the cut, so the
    // field is still at its old offset. A program that had no checksum gets none.
    if (Get32(file_, ChecksumOffset()) != 0) Set32(output, ChecksumOffset(), PeChecksum(output, ChecksumOffset()));
    return true;
}

#pragma once
// Windows programs (PE32 and PE32+ images): checked when read, and written again with a new
// resource section while code and data keep their addresses.
//
// Rules kept when the resources change:
// - The resource section is rebuilt where it is. It may grow into free address space behind it;
//   a base-relocation section behind it (the usual layout of mingw and MSVC programs) moves up or
//   down with it, and the relocation directory follows. Any other section behind it that would
//   have to move makes the change impossible (refused, the program stays as it was).
// - A program without resources gets a new ".rsrc" section after its last one, when its headers
//   have room for one more section entry.
// - Section addresses stay gap-free, the image size, the size of initialised data and the
//   resource directory entry are set anew, file offsets behind the resource section (later
//   sections, the COFF symbol table, debug data) move with it.
// - A signature (certificate table) is dropped: it could not stay valid. Other data after the
//   last section (an appended archive) makes the change impossible: resources must be changed
//   before anything is appended.
// - A header checksum that was set is computed anew; one that was 0 stays 0.

#include <cstdint>
#include <string>
#include <vector>

// A resource type or name: a number or a text (stored as UTF-16).
struct TResourceId {
    bool IsName = false;
    uint16_t Id = 0;
    std::u16string Name;

    static TResourceId FromId(uint16_t id);
    // "MAINICON" becomes the name "MAINICON" (upper case, as resource compilers store names and
    // as the system looks them up); "#14" becomes the number 14. False for an empty or
    // malformed text.
    static bool FromText(const std::string& text, TResourceId& id);
    // The number as "#14", a name in UTF-8.
    std::string Text() const;
    // Names compare ignoring ASCII case, as the system's lookup does.
    bool Matches(const TResourceId& other) const;

    bool operator==(const TResourceId&) const = default;
};

// One resource: type, name, language, code page and bytes.
struct TResourceItem {
    TResourceId Type;
    TResourceId Name;
    uint16_t Language = 0;
    uint32_t CodePage = 0;
    std::string Data;

    bool operator==(const TResourceItem&) const = default;
};

// The values every directory table of a resource section carries.
struct TResourceDirectoryInfo {
    uint32_t TimeDateStamp = 0;
    uint16_t MajorVersion = 0;
    uint16_t MinorVersion = 0;
};

class TPeImage {
public:
    // Reads and checks a program file. False with the reason when it is no valid Windows program
    // or its resources are damaged.
    bool Parse(const std::string& file, std::string& error);

    const std::vector<TResourceItem>& Resources() const { return resources_; }
    bool HasResources() const { return resourceSection_ >= 0; }

    // The program with `resources` in place of its own. False with the reason when the layout
    // does not allow it. `notes` tells what else had to change (a dropped signature).
    bool Rebuild(const std::vector<TResourceItem>& resources, std::string& output, std::vector<std::string>& notes,
                 std::string& error) const;

    // Offset of the header checksum in the file.
    size_t ChecksumOffset() const { return optionalHeader_ + 64; }

private:
    struct TSection {
        size_t Header = 0;  // offset of its entry in the section table
        uint32_t VirtualSize = 0;
        uint32_t VirtualAddress = 0;
        uint32_t RawSize = 0;
        uint32_t RawPointer = 0;
        uint32_t Characteristics = 0;
        // Address space the section takes.
        uint32_t Span() const { return VirtualSize != 0 ? VirtualSize : RawSize; }
    };

    bool ParseHeaders(std::string& error);
    bool ParseResources(std::string& error);
    // File offset of `size` bytes at `rva`, when they lie in a section's file data.
    bool RvaToOffset(uint32_t rva, uint32_t size, size_t& offset) const;
    uint32_t DirectoryRva(int index) const;
    uint32_t DirectorySize(int index) const;
    size_t DirectoryEntry(int index) const { return dataDirectories_ + 8 * static_cast<size_t>(index); }
    // Some data directory other than `except` (or the entry point) lies in [begin, end).
    bool SomethingPointsInto(uint32_t begin, uint32_t end, int except) const;

    // The steps of Rebuild: where the resources go, what follows the last section, where the
    // file data goes and how far it moves, the address space, then the headers.
    struct TRebuildPlan;
    bool PlanResourceAddress(TRebuildPlan& plan, std::string& error) const;
    bool CheckDataAfterSections(TRebuildPlan& plan, std::string& error) const;
    bool PlanFileLayout(TRebuildPlan& plan, uint64_t fileSize, std::string& error) const;
    bool PlanAddressSpace(TRebuildPlan& plan, std::string& error) const;
    // The section table with the new resource section; returns the new section list.
    std::vector<TSection> WriteSectionTable(const TRebuildPlan& plan, std::string& src) const;
    // Data directories, symbol and debug pointers, image size and size of initialised data.
    void WritePointersAndSizes(const TRebuildPlan& plan, const std::vector<TSection>& layout, std::string& src) const;

    std::string file_;
    bool pe32Plus_ = false;
    size_t coffHeader_ = 0;
    size_t optionalHeader_ = 0;
    size_t dataDirectories_ = 0;
    uint32_t directoryCount_ = 0;
    size_t sectionTable_ = 0;
    uint32_t sectionAlignment_ = 0;
    uint32_t fileAlignment_ = 0;
    uint32_t sizeOfHeaders_ = 0;
    std::vector<TSection> sections_;  // ascending addresses
    int resourceSection_ = -1;        // index into sections_
    uint64_t rawEnd_ = 0;             // end of the last section's file data
    TResourceDirectoryInfo directoryInfo_;
    std::vector<TResourceItem> resources_;
};

// A resource section for `resources` that will be loaded at `rva`: sorted directories (names
// before numbers), data entries, names, then the data, each piece 8-byte aligned. False with the
// reason for two resources of the same type, name and language or a section too large.
bool BuildResourceSection(const std::vector<TResourceItem>& resources, uint32_t rva,
                          const TResourceDirectoryInfo& info, std::string& section, std::string& error);

// The checksum of a PE file, computed with the checksum field counted as 0.
uint32_t PeChecksum(const std::string& file, size_t checksumOffset);

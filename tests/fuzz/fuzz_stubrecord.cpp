// The stub's record of what it unpacked (".yarvstub.record", a file the end user can change) on
// arbitrary bytes: loading it never crashes, and a record that loads survives its own save: every
// entry written again and loaded back gives the same entries, each found by its name.

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "stub/StubRecord.h"

namespace {

struct TEntry {
    std::string name;
    uint32_t crc;
    uint64_t size, fileSize, fileTime;
};

// The entries loaded, in the record's order: each looked up by its name, as the stub does.
std::vector<TEntry> Entries(TStubRecord& record, const std::vector<std::string>& names) {
    std::vector<TEntry> entries;
    for (const std::string& name : names) {
        const TStubRecordEntry* entry = record.Find(name.c_str());
        if (!entry) fuzzsupport::Fail("a recorded name is not found");
        if (entry->nameLength != name.size() || std::memcmp(entry->name, name.data(), name.size()) != 0)
            fuzzsupport::Fail("a name finds another entry");
        entries.push_back({name, entry->crc, entry->size, entry->file.size, entry->file.time});
    }
    return entries;
}

bool Same(const std::vector<TEntry>& a, const std::vector<TEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].crc != b[i].crc || a[i].size != b[i].size ||
            a[i].fileSize != b[i].fileSize || a[i].fileTime != b[i].fileTime)
            return false;
    return true;
}

// The names of a record's lines, read apart from the parser: the field after the fifth space of
// each line up to its length. Only for records the parser accepted.
std::vector<std::string> Names(const std::string& text) {
    std::vector<std::string> names;
    size_t at = text.find('\n') + 1;
    while (at < text.size()) {
        size_t field = at;
        for (int spaces = 0; spaces < 4; ++spaces) field = text.find(' ', field) + 1;
        const size_t lengthEnd = text.find(' ', field);
        const size_t length = std::stoull(text.substr(field, lengthEnd - field));
        names.push_back(text.substr(lengthEnd + 1, length));
        at = lengthEnd + 1 + length + 1;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool entered = [] { return chdir(fuzzsupport::PrivateFolder().c_str()) == 0; }();
    if (!entered) fuzzsupport::Fail("cannot enter the private folder");

    fuzzsupport::WriteFile("loaded.record", data, size);
    TStubRecord record;
    const TStubRecordLoad load = record.Load("loaded.record");
    if (load == TStubRecordLoad::None || load == TStubRecordLoad::NotAFile) fuzzsupport::Fail("the file was not seen");
    if (load != TStubRecordLoad::Loaded) {
        if (record.Find("a") || record.Find("")) fuzzsupport::Fail("an unreadable record knows an entry");
        return 0;
    }

    // Names holding a NUL cannot be asked for; such records are only loaded.
    const std::vector<std::string> names = Names(fuzzsupport::AsString(data, size));
    for (const std::string& name : names)
        if (name.find('\0') != std::string::npos) return 0;
    const std::vector<TEntry> loaded = Entries(record, names);

    TStubRecord made;
    for (const TEntry& entry : loaded) {
        TStubFileInfo file;
        file.size = entry.fileSize;
        file.time = entry.fileTime;
        if (!made.Add(entry.name.c_str(), entry.crc, entry.size, file)) fuzzsupport::Fail("an entry cannot be added");
    }
    TStubText reason;
    if (!made.Save("saved.record", reason)) fuzzsupport::Fail(std::string("the record cannot be saved: ") + reason.c_str());
    TStubRecord again;
    if (again.Load("saved.record") != TStubRecordLoad::Loaded) fuzzsupport::Fail("a saved record does not load");
    if (!Same(Entries(again, names), loaded)) fuzzsupport::Fail("entries changed on the way through save and load");
    return 0;
}

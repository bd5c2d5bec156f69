// The stub's ZIP reader on arbitrary bytes: open, walk every entry, unpack each one into a sink,
// and check the names the stub would write to with both rule sets.

#include <cstring>

#include "tests/fuzz/FuzzSupport.h"
#include "stub/StubHelper.h"
#include "stub/ZipArchiveReader.h"

namespace {

struct TMemory {
    const uint8_t* data;
    size_t size;
};

bool ReadAt(void* context, uint64_t offset, void* buffer, size_t size) {
    const auto* memory = static_cast<const TMemory*>(context);
    if (offset > memory->size || size > memory->size - offset) return false;
    if (size) std::memcpy(buffer, memory->data + offset, size);
    return true;
}

struct TSink {
    uint64_t written = 0;
    uint32_t limit = 0;
};

bool Write(void* context, const uint8_t* data, size_t size) {
    auto* sink = static_cast<TSink*>(context);
    // Touch every byte handed out, so a pointer into freed or foreign memory shows up.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    sink->written += size;
    // The reader promises no more bytes than the entry declares.
    if (sink->written > sink->limit) fuzzsupport::Fail("more bytes than the entry's size");
    return true;
}

// An accepted name stays below the target folder: relative, no ".." part.
void CheckName(const TZipEntry& entry, bool windowsRules) {
    TStubText path;
    if (!SafeEntryName(entry.name, entry.nameLength, path, windowsRules)) return;
    const char* p = path.c_str();
    if (*p == '/' || *p == '\\') fuzzsupport::Fail("absolute name accepted");
    while (*p) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') fuzzsupport::Fail("\"..\" part accepted");
        p = *end ? end + 1 : end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemory memory{data, size};
    TZipSource source;
    source.context = &memory;
    source.readAt = ReadAt;
    source.size = size;
    TZipArchiveReader archive(source);
    if (archive.Open() != TZipResult::Ok) return 0;
    TZipEntry entry;
    uint32_t entries = 0;
    while (archive.Next(entry) == TZipResult::Ok) {
        if (++entries > archive.EntryCount()) fuzzsupport::Fail("more entries than the end record counts");
        CheckName(entry, false);
        CheckName(entry, true);
        TSink sink;
        sink.limit = entry.uncompressedSize;
        archive.Extract(entry, Write, &sink);
    }
    return 0;
}

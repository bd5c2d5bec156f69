#include "StubHelper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "StubPlatform.h"

bool SafeEntryName(const char* name, size_t length, TStubText& relativePath) {
    relativePath.Clear();
    if (length == 0 || memchr(name, '\0', length) != nullptr) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (length >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;

    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && name[i] != '/' && name[i] != '\\') continue;
        const size_t partLength = i - start;
        const char* part = name + start;
        start = i + 1;
        if (partLength == 0 || (partLength == 1 && part[0] == '.')) continue;
        if (partLength == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!relativePath.empty()) relativePath.Append('/');
        relativePath.Append(part, partLength);
    }
    return !relativePath.empty() && !relativePath.Overflowed();
}

namespace {

bool WriteToFd(void* context, const uint8_t* data, size_t size) {
    return WriteAll(*static_cast<const int*>(context), data, size);
}

}  // namespace

bool THelper::ExtractEntry(TZipArchiveReader& archive, const TZipEntry& item, const char* targetName) {
    if (item.IsDirectory()) return ForceDirectories(targetName);

    TStubText folder;
    if (const char* slash = strrchr(targetName, '/')) {
        folder.Append(targetName, static_cast<size_t>(slash - targetName));
        if (folder.Overflowed() || !ForceDirectories(folder.c_str())) return false;
        folder.Append('/');
    }
    // The part file lives in the entry's own folder, so the final rename cannot cross devices.
    TStubText partName;
    partName.Append(folder).Append(".yarvstub-").AppendNumber(static_cast<unsigned long>(getpid())).Append(".part");
    if (partName.Overflowed()) return false;

    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC;
    int fd = open(partName.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST) {
        unlink(partName.c_str());
        fd = open(partName.c_str(), flags, 0666);
    }
    if (fd < 0) return false;

    bool ok = archive.Extract(item, WriteToFd, &fd) == TZipResult::Ok;
    if (close(fd) != 0) ok = false;
    if (ok && rename(partName.c_str(), targetName) != 0) ok = false;
    if (!ok) unlink(partName.c_str());
    return ok;
}

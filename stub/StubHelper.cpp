#include "stub/StubHelper.h"

#include <cstring>

#include "stub/StubPlatform.h"

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "CON", "con.txt", "Com1 .log": a device name up to the first dot, trailing blanks ignored.
bool IsWindowsDeviceName(const char* part, size_t length) {
    size_t stem = 0;
    while (stem < length && part[stem] != '.') ++stem;
    while (stem > 0 && part[stem - 1] == ' ') --stem;
    char upper[8] = {};
    if (stem < 3 || stem > 7) return false;
    for (size_t i = 0; i < stem; ++i) upper[i] = Upper(part[i]);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices)
        if (strcmp(upper, device) == 0) return true;
    return stem == 4 && (memcmp(upper, "COM", 3) == 0 || memcmp(upper, "LPT", 3) == 0) && upper[3] >= '0' &&
           upper[3] <= '9';
}

bool IsSafeWindowsPart(const char* part, size_t length) {
    if (memchr(part, ':', length) != nullptr) return false;
    bool onlyDotsAndBlanks = true;
    for (size_t i = 0; i < length; ++i)
        if (part[i] != '.' && part[i] != ' ') onlyDotsAndBlanks = false;
    return !onlyDotsAndBlanks && !IsWindowsDeviceName(part, length);
}

}  // namespace

bool SafeEntryName(const char* name, size_t length, TStubText& relativePath, bool windowsRules) {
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
        if (windowsRules && !IsSafeWindowsPart(part, partLength)) return false;
        if (!relativePath.empty()) relativePath.Append('/');
        relativePath.Append(part, partLength);
    }
    return !relativePath.empty() && !relativePath.Overflowed();
}

namespace {

bool WriteToFile(void* context, const uint8_t* data, size_t size) {
    return static_cast<TStubOutFile*>(context)->Write(data, size);
}

}  // namespace

namespace {

bool Refuse(TExtractJob& job, const char* what, unsigned long error) {
    job.reason.Clear();
    job.reason.Append(what).Append(": ");
    AppendSystemErrorText(job.reason, error);
    return false;
}

}  // namespace

void MakeAsideName(const char* leaf, uint64_t time, unsigned n, TStubText& name) {
    name.Clear();
    const char* dot = strrchr(leaf, '.');
    if (dot == leaf) dot = nullptr;
    const size_t stem = dot ? static_cast<size_t>(dot - leaf) : strlen(leaf);
    name.Append(leaf, stem).Append(" (edited ");
    AppendLocalFileTime(name, time);
    if (n > 1) name.Append(", ").AppendNumber(n);
    name.Append(')');
    if (dot) name.Append(dot);
}

namespace {

constexpr char kPartPrefix[] = ".yarvstub-";
constexpr char kPartSuffix[] = ".part";
constexpr char kRecordPartSuffix[] = ".record.part";

}  // namespace

void MakePartName(unsigned long pid, bool record, TStubText& name) {
    name.Clear();
    name.Append(kPartPrefix).AppendNumber(pid).Append(record ? kRecordPartSuffix : kPartSuffix);
}

bool IsPartName(const char* name, unsigned long& pid) {
    const size_t prefix = sizeof kPartPrefix - 1;
    if (strncmp(name, kPartPrefix, prefix) != 0) return false;
    const char* p = name + prefix;
    pid = 0;
    size_t digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        // No process id has more digits; a longer number is no name of ours.
        if (digits == 10) return false;
        pid = pid * 10 + static_cast<unsigned long>(*p - '0');
    }
    return digits > 0 && (strcmp(p, kPartSuffix) == 0 || strcmp(p, kRecordPartSuffix) == 0);
}

namespace {

void RemoveIfLeftover(void* context, const char* name) {
    unsigned long pid = 0;
    if (!IsPartName(name, pid)) return;
    // Whatever process id the name bears (an ended process's id may be taken again, and one that
    // has ended but was not yet waited for still answers), only the lock tells a part file that is
    // being written.
    static_cast<TStubFolder*>(context)->DeleteUnlessBeingWritten(name);
}

}  // namespace

void THelper::RemoveLeftoverParts(const char* folder) {
    if (cleanedAny_ && strcmp(cleaned_.c_str(), folder) == 0) return;
    cleaned_.Clear();
    cleaned_.Append(folder);
    cleanedAny_ = !cleaned_.Overflowed();
    TStubFolder open;
    // A folder that is not there holds nothing; one that cannot be listed is left as it is.
    if (open.OpenExisting(folder)) open.ListNames(RemoveIfLeftover, &open);
}

bool THelper::UseFolder(const char* folderName, TExtractJob& job) {
    if (kKeepEntryFolderOpen && folderOpen_ && strcmp(folderName_.c_str(), folderName) == 0) return true;
    folderOpen_ = false;
    folderName_.Clear();
    folderName_.Append(folderName);
    if (!folder_.Open(folderName)) return Refuse(job, "its folder cannot be used", folder_.Error());
    folderOpen_ = !folderName_.Overflowed();
    return true;
}

bool THelper::ExtractEntry(TZipArchiveReader& archive, const TZipEntry& item, const char* targetName,
                           TExtractJob& job) {
    job.reason.Clear();
    job.asideName.Clear();
    job.written = TStubFileInfo();
    if (item.IsDirectory()) {
        TStubFolder made;
        return made.Open(targetName) || Refuse(job, "the folder cannot be used", made.Error());
    }

    TStubText folderName;
    const char* leaf = targetName;
    if (const char* slash = strrchr(targetName, '/')) {
        folderName.Append(targetName, static_cast<size_t>(slash - targetName));
        leaf = slash + 1;
    }
    if (folderName.Overflowed() || *leaf == '\0') {
        job.reason.Append("the name does not fit");
        return false;
    }
    if (!UseFolder(folderName.c_str(), job)) return false;
    // The part file lives in the entry's own folder, so the final rename cannot cross devices.
    if (partName_.empty()) MakePartName(CurrentProcessId(), false, partName_);
    const TStubText& partName = partName_;
    TStubFolder& folder = folder_;

    TStubOutFile file;
    if (!file.Create(folder, partName.c_str())) return Refuse(job, "the file cannot be made", file.Error());
    // On every failure the part file goes; closed first, as Windows deletes no open file.
    const auto dropPart = [&] {
        file.Close();
        folder.Delete(partName.c_str());
    };
    const TZipResult result = archive.Extract(item, WriteToFile, &file);
    if (result != TZipResult::Ok) {
        dropPart();
        // A refused write carries the system's reason ("No space left on device").
        if (result == TZipResult::WriteFailed) return Refuse(job, ZipResultText(result), file.Error());
        job.reason.Append(ZipResultText(result));
        return false;
    }
    if (!file.Finish()) {
        dropPart();
        return Refuse(job, ZipResultText(TZipResult::WriteFailed), file.Error());
    }
    // The end user's changed file goes aside only now that its replacement is complete.
    if (job.moveAside) {
        for (unsigned n = 1; job.asideName.empty(); ++n) {
            TStubText aside;
            MakeAsideName(leaf, job.asideTime, n, aside);
            if (aside.Overflowed() || n > 999) {
                dropPart();
                job.reason.Append("no free name to keep the changed file under");
                return false;
            }
            if (folder.RenameNoReplace(leaf, aside.c_str())) {
                job.asideName = aside;
                break;
            }
            const unsigned long error = folder.Error();
            if (IsNotFoundError(error)) break;  // gone meanwhile: nothing to keep
            if (!IsExistsError(error)) {
                dropPart();
                return Refuse(job, "the changed file cannot be kept under another name", error);
            }
        }
    }
    if (!folder.Rename(partName.c_str(), leaf)) {
        const unsigned long error = folder.Error();
        if (!job.asideName.empty()) folder.RenameNoReplace(job.asideName.c_str(), leaf);
        job.asideName.Clear();
        dropPart();
        return Refuse(job, "the file cannot be put in place", error);
    }
    const bool known = file.Info(job.written);
    // The lock is held up to here, so no other start takes the part file for a leftover.
    if (!file.Close()) return Refuse(job, ZipResultText(TZipResult::WriteFailed), file.Error());
    if (!known && !GetFileInfo(targetName, job.written)) {
        job.reason.Append("the file written cannot be found");
        return false;
    }
    return true;
}

#include "stub/StubNames.h"

#include <cstring>

namespace {

// Blanks and control characters at either end are trimmed, as the file name may carry them.
void AppendTrimmed(TStubText& out, const char* text, size_t length) {
    size_t begin = 0;
    while (begin < length && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (length > begin && static_cast<unsigned char>(text[length - 1]) <= ' ') --length;
    out.Append(text + begin, length - begin);
}

// The first ".exe" that ends the name or is followed by another "."; an ".exe" inside a word
// ("Tax.exemptions") is part of the name.
const char* FindExe(const char* name) {
    for (const char* exe = strstr(name, ".exe"); exe; exe = strstr(exe + 1, ".exe"))
        if (exe[4] == '\0' || exe[4] == '.') return exe;
    return nullptr;
}

}  // namespace

bool ComputeStubNames(const char* programPath, TStubNames& names) {
    names.AppDir.Clear();
    names.FileName.Clear();
    names.BaseName.Clear();
    names.TargetDir.Clear();

    const char* slash = strrchr(programPath, '/');
    if (!slash) return false;
    const size_t dirLength = static_cast<size_t>(slash - programPath) + 1;
    AppendTrimmed(names.AppDir, programPath, dirLength);
    AppendTrimmed(names.FileName, slash + 1, strlen(slash + 1));

    names.HasExe = false;
    names.TargetDir.Append(names.AppDir);
    if (const char* exe = FindExe(names.FileName.c_str())) {
        names.HasExe = true;
        names.BaseName.Append(names.FileName.c_str(), static_cast<size_t>(exe - names.FileName.c_str()));
        names.TargetDir.Append(names.BaseName);
    } else {
        names.TargetDir.Append(names.FileName).Append("_dir");
    }
    return !names.AppDir.Overflowed() && !names.FileName.Overflowed() &&
           !names.BaseName.Overflowed() && !names.TargetDir.Overflowed() && !names.AppDir.empty();
}

bool IsUsableBaseName(const TStubText& baseName) {
    for (size_t i = 0; i < baseName.size(); ++i)
        if (baseName[i] != '.' && baseName[i] != ' ') return true;
    return false;
}

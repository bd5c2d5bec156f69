/*
 * Builds and splits the one-line form of a recent project and finds a path in a list of such
 * lines, each parsed through SetEntry.
 */
#include "Korputil.h"

#include "ZyfilePath.h"
#include "ZyfileText.h"

std::string TKorpProjectFile::MakeEntry(const std::string& name, const std::string& path) {
    return name + kRecentEntrySeparator + path;
}

void TKorpProjectFile::SetEntry(const std::string& text) {
    const std::string entry = TrimText(text);
    // The first separator splits and later ones stay in the path: "A#+###/b" gives Name "A" and
    // Path "/b".
    const std::size_t at = entry.find(kRecentEntrySeparator);
    if (at == std::string::npos) {
        Name.clear();
        Path = entry;
    } else {
        Name = entry.substr(0, at);
        Path = entry.substr(at + std::string(kRecentEntrySeparator).size());
    }
    // Serves bare paths and lines that begin with the separator.
    if (Name.empty()) Name = ExtractFileNameNoExt(Path);
}

int IndexOfRecentPath(const TStrings& lines, const std::string& path) {
    // Exact: on this file system two paths that differ only in case are two projects.
    const std::string wanted = TrimText(path);
    TKorpProjectFile entry;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        entry.SetEntry(lines[i]);
        if (TrimText(entry.Path) == wanted) return static_cast<int>(i);
    }
    return -1;
}

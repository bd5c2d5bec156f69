/*
 * Turns the stored lines of recent projects into entries ready to show. ReadRecentProjects loads
 * the lines, lets ResolveRecentEntries tidy them and stores the result if it differs;
 * RecentProjectEntries then shortens the list and checks each file. The loops split their lines
 * with one TKorpProjectFile that is reused from line to line.
 */
#include "generator/YarvRecentProjects.h"

#include <filesystem>

#include "engine/ProjectFolders.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/Zyreg.h"
#include "shared/core/inidrell.h"
#include "shared/core/ZyfileText.h"

std::string TKorpProjectFile::MakeEntry(const std::string& name, const std::string& path) {
    return name + kRecentEntrySeparator + path;
}

// Splits at the first separator: "Demo#+###/p/demo.qrn" has it at 4, so the path starts at 4 + 5 =
// 9. Both branches set both fields, so nothing of an earlier line survives in a reused object.
void TKorpProjectFile::SetEntry(const std::string& text) {
    const std::string entry = TrimText(text);
    const std::size_t at = entry.find(kRecentEntrySeparator);
    if (at == std::string::npos) {
        Name.clear();
        Path = entry;
    } else {
        Name = entry.substr(0, at);
        Path = entry.substr(at + std::string(kRecentEntrySeparator).size());
    }
    // Also covers a line that begins with the separator, not just a bare path.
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

TStrings ResolveRecentEntries(const TStrings& lines, bool& changed) {
    changed = false;
    TStrings resolved;
    TStrings paths;
    TKorpProjectFile entry;
    for (const std::string& line : lines) {
        entry.SetEntry(line);
        // SetEntry trims only the ends of the whole line, so blanks right after the separator
        // would still be in the path.
        const std::string path = TrimText(entry.Path);
        const bool relative = !path.empty() && !std::filesystem::path(path).is_absolute();
        const std::string absolute = relative ? AbsoluteProjectPath(path) : path;
        bool seen = false;
        // Comparing the absolute forms merges mixed spellings: with /w as the current folder,
        // "a.qrn" followed by "/w/a.qrn" leaves one line.
        for (const std::string& known : paths) seen = seen || known == absolute;
        if (seen) {
            changed = true;
            continue;
        }
        paths.push_back(absolute);
        if (relative) {
            changed = true;
            resolved.push_back(TKorpProjectFile::MakeEntry(entry.Name, absolute));
        } else {
            resolved.push_back(line);
        }
    }
    return resolved;
}

TStrings ReadRecentProjects(TDrellIni& ini) {
    ini.LastOpenedFiles->Read();
    bool changed = false;
    TStrings lines = ResolveRecentEntries(ini.LastOpenedFiles->GetStrings(), changed);
    if (changed) ini.LastOpenedFiles->SetStrings(lines);
    return lines;
}

std::vector<TRecentProject> RecentProjectEntries(int keep) {
    GetLog().Debug("Fill recent projects (" + std::to_string(keep) + ")...");
    TStrings lines;
    if (TDrellIni* ini = GetDrellIni()) lines = ReadRecentProjects(*ini);
    // Shortens the local copy only; a longer stored list keeps its further lines.
    if (lines.size() > static_cast<std::size_t>(kRecentListMax)) lines.resize(kRecentListMax);
    std::vector<TRecentProject> entries;
    TKorpProjectFile entry;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        entry.SetEntry(lines[i]);
        entries.push_back({entry.Name, entry.Path, FileExists(entry.Path)});
        GetLog().Debug("Added RecentItem " + std::to_string(i + 1) + ": " + entry.Name + " - " + entry.Path);
    }
    return entries;
}

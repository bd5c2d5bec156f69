#include "generator/YarvRecentProjects.h"

#include <string>

#include "generator/Korputil.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "engine/acrdbUtilsSplit.h"
#include "shared/core/inidrell.h"

std::vector<TRecentProject> RecentProjectEntries(int keep) {
    GetLog().Debug("Fill recent projects (" + std::to_string(keep) + ")...");
    TStrings lines;
    if (TDrellIni* ini = GetDrellIni()) lines = ReadRecentProjects(*ini);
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

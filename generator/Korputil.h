#pragma once
// TKorpProjectFile: one entry of the recent-project list (the setting LastOpenedFiles): the
// project's name and its file, kept in one line as name + "#+###" + path. A line without the
// separator is a bare path; its name is then the file name without extension.

#include <string>

#include "ZyTypes.h"

constexpr const char* kRecentEntrySeparator = "#+###";
constexpr int kRecentListMax = 15;

class TKorpProjectFile {
public:
    static std::string MakeEntry(const std::string& name, const std::string& path);
    void SetEntry(const std::string& text);
    const std::string& GetName() const { return Name; }
    const std::string& GetPath() const { return Path; }

    std::string Name;
    std::string Path;
};

// The index of the first line whose path equals path (both trimmed, compared exactly); -1 for none.
int IndexOfRecentPath(const TStrings& lines, const std::string& path);

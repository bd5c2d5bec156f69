#pragma once
// The recent projects (the setting LastOpenedFiles): TKorpProjectFile, one entry of the list,
// keeps the project's name and its file in one line as name + "#+###" + path (a line without the
// separator is a bare path, its name the file name without extension); the list read and tidied;
// the entries the main window and the File menu show.

#include <string>
#include <vector>

#include "generator/YarvMainView.h"
#include "platform/ZyTypes.h"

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

// The lines with every relative path made absolute against the current folder and every later
// line of a path already listed dropped (the first keeps its place and name). Lines that need no
// change stay as they are; changed is set when anything changed.
TStrings ResolveRecentEntries(const TStrings& lines, bool& changed);

class TDrellIni;
// Reads the setting LastOpenedFiles again; relative entries left by earlier versions are
// resolved and merged once here, and the setting is written back when that changed anything.
TStrings ReadRecentProjects(TDrellIni& ini);

// The entries of a recent list (at most kRecentListMax), each marked whether its file exists;
// keep only goes into the log line.
std::vector<TRecentProject> RecentProjectEntries(int keep);

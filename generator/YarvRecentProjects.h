#pragma once
// The recent-project lists of the main window and the File menu, read from the setting
// LastOpenedFiles.

#include <vector>

#include "generator/YarvMainView.h"

// The entries of a recent list (at most kRecentListMax), each marked whether its file exists;
// keep only goes into the log line.
std::vector<TRecentProject> RecentProjectEntries(int keep);

#pragma once
// The recent-project lists of the intro sheet and of the File menu: each entry shows the
// project's name over its file, in red when the file is gone.

#include <QListWidget>

#include <vector>

#include "generator/YarvMainView.h"

// Fills a recent-project list (see IYarvMainView::ShowRecentProjects): the first item (the
// heading) and the last keep - 1 items stay, the entries go in between.
void FillRecentProjectList(QListWidget* list, int keep, const std::vector<TRecentProject>& entries);

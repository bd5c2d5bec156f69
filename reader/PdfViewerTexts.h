#pragma once
// The text ids of the viewer control's own texts (menus, bars, panes, tool tips, search
// progress), by the names the control gives them. The window hands them to the control, which
// translates itself into the language of its locale.

#include <QHash>
#include <QString>

const QHash<QString, int>& PdfViewerTextIds();

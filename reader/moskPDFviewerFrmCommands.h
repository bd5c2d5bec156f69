#pragma once
// What the viewer window switches in the PDF viewer control from the project settings: the
// command states, bars and panes, in the order they are applied, and the settings log line.
// Pure functions; the window applies the steps through TPDFViewerHelper.

#include <string>
#include <vector>

class TQrnConfig;

// The command flags taken from the project settings when the document is opened.
struct TViewerCommandFlags {
    bool Rotate = false;            // PDFRotateView
    bool Zoom = false;              // PDFZoom
    bool Find = false;              // PDFFind
    bool Print = false;             // PDFAllowPrinting
    bool PageLayout = false;        // PDFPageLayout
    bool PageNavigation = false;    // PDFPageNavigation
    bool Bookmarks = false;         // PDFBookmarks
    bool BookmarksOnOpen = false;   // PDFBookmarksOnOpen
    bool Thumbnails = false;        // PDFThumbnails
    bool ThumbnailsOnOpen = false;  // PDFThumbnailsOnOpen
    bool MenuBar = false;           // PDFMenubar
    bool SearchPane = false;        // PDFSearchPane
    bool Select = false;            // PDFSelect
    bool FormFilling = false;       // PDFAllowFormFilling
};

TViewerCommandFlags CommandFlagsFromConfig(const TQrnConfig& config);

// One command state: a named command (Number 0) or a numbered one.
struct TCommandStateStep {
    std::string Name;
    int Number = 0;
    bool Online = false;
    // "Commands["Print"].State" or "Commands[#33412].State".
    std::string Path() const;
};

// Every command state in the order it is set; a later step for the same command overrides an
// earlier one. changesAllowed: SavePDFChanges on and the data file opened with write permission.
// changesRefused: SavePDFChanges on, but the data file was opened without write permission, so
// nothing the user changes could be written back: form filling is off as well (the user would
// fill in a form whose values are lost at closing).
std::vector<TCommandStateStep> CommandStateSteps(const TViewerCommandFlags& flags, bool snapshotTool,
                                                 bool otherPanes, bool changesAllowed, bool changesRefused);

// One bar or pane made visible or hidden.
struct TViewItemStep {
    std::string Name;
    bool Visible = false;
};

// The bar shown with the markup commands when changes are allowed (nothing otherwise).
std::vector<TViewItemStep> ChangeBarSteps(bool changesAllowed);
// The bars and panes, each set once. A bookmarks or thumbnails pane is shown when its
// on-open flag is on, hidden when its own flag is off (whatever the control's earlier state),
// and left as it is otherwise.
std::vector<TViewItemStep> ViewItemSteps(const TViewerCommandFlags& flags);

// "Settings RZFPLNB+T+MSSK-Lang 2" with every flag on: one letter per flag, upper case (or +)
// for on.
std::string SettingsLine(const TViewerCommandFlags& flags);

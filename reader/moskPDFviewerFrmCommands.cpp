/*
 * Turns the project's viewer settings into ordered lists of steps that switch commands, bars and
 * panes of the PDF viewer control, plus one log line that sums the settings up.
 * CommandFlagsFromConfig picks the flags out of the configuration first; the step lists and the
 * log line are then built from those flags and a few booleans of the caller. The functions share
 * no state and only return values, so the caller has to apply each list from front to back for its
 * overrides to work.
 */
#include "reader/moskPDFviewerFrmCommands.h"

#include <initializer_list>

#include "engine/clQrnConfig.h"

namespace {

void AddNamed(std::vector<TCommandStateStep>& steps, std::initializer_list<const char*> names, bool online) {
    for (const char* name : names) steps.push_back({name, 0, online});
}

// The number must not be 0: Path() would then fall back to the empty name and yield
// Commands[""].State.
void AddNumbered(std::vector<TCommandStateStep>& steps, std::initializer_list<int> numbers, bool online) {
    for (int number : numbers) steps.push_back({"", number, online});
}

}  // namespace

TViewerCommandFlags CommandFlagsFromConfig(const TQrnConfig& config) {
    TViewerCommandFlags flags;
    flags.Rotate = config.PDFRotateView;
    flags.Zoom = config.PDFZoom;
    flags.Find = config.PDFFind;
    flags.Print = config.PDFAllowPrinting;
    flags.PageLayout = config.PDFPageLayout;
    flags.PageNavigation = config.PDFPageNavigation;
    flags.Bookmarks = config.PDFBookmarks;
    flags.BookmarksOnOpen = config.PDFBookmarksOnOpen;
    flags.Thumbnails = config.PDFThumbnails;
    flags.ThumbnailsOnOpen = config.PDFThumbnailsOnOpen;
    flags.MenuBar = config.PDFMenubar;
    flags.SearchPane = config.PDFSearchPane;
    flags.Select = config.PDFSelect;
    flags.FormFilling = config.PDFAllowFormFilling;
    return flags;
}

// A non-zero number wins over the name: {"", 33292, true} gives Commands[#33292].State, while
// {"Find", 0, true} gives Commands["Find"].State.
std::string TCommandStateStep::Path() const {
    if (Number != 0) return "Commands[#" + std::to_string(Number) + "].State";
    return "Commands[\"" + Name + "\"].State";
}

// Some commands occur twice, so the order of the blocks matters. A command that must stay Offline
// in every case may not be named again with true in a later block.
std::vector<TCommandStateStep> CommandStateSteps(const TViewerCommandFlags& flags, bool snapshotTool,
                                                 bool otherPanes, bool changesAllowed, bool changesRefused) {
    std::vector<TCommandStateStep> steps;
    // Everything that would let a document leave the reader or open another one.
    AddNamed(steps,
             {"About", "AddBookmark", "AddNote", "AddNoteToSelText", "CheckForUpdates", "CopyFullFileName",
              "CropPages", "Cut", "DeletePages", "DeleteReply", "DocumentOptions", "DocumentProperties",
              "ExportToImage", "ExtractPages", "GoToHomePage", "HelpContents", "Open", "OpenContainingFolder",
              "OpenPopup", "OpenURL", "RecentsList", "Save", "SaveAs", "SaveCopyAs", "SendMail",
              "ShowCmdCustomizeDialog", "SuportForum", "TextboxTool", "ToggleCommentingBar"},
             false);
    // The markup tools start Offline; the last rows bring them back when changes are allowed.
    AddNamed(steps,
             {"ArrowTool", "CalloutTool", "CloudTool", "CrossOutTextTool", "Delete", "HighlightTextTool", "LineTool",
              "OvalTool", "PencilTool", "PolygonTool", "PolyLineTool", "RectangleTool", "StampTool",
              "StickyNoteTool", "TypewriterTool", "UnderlineTextTool"},
             false);
    // Copying hangs on the same flag as selecting, so both go when Select is off.
    // Snapshot.SelectEntirePage follows this flag too, not snapshotTool.
    AddNamed(steps,
             {"Copy", "CopyAsFormattedText", "CopyAsPlainText", "CopyAsRichContent", "SelectAll",
              "Snapshot.SelectEntirePage", "SelectTool"},
             flags.Select);
    AddNamed(steps, {"Find", "FindCaseSensitive", "FindEdit", "FindWholeWords"}, flags.Find);
    AddNamed(steps,
             {"FirstPage", "GoBack", "GoBackDoc", "GoForward", "GoForwardDoc", "GoToPage", "LastPage", "NextPage",
              "PrevPage"},
             flags.PageNavigation);
    AddNamed(steps,
             {"LoupeTool", "PanAndZoomTool", "ToggleZoomBar", "Zoom100", "Zoom1200", "Zoom150", "Zoom1600",
              "Zoom200", "Zoom2400", "Zoom25", "Zoom3200", "Zoom400", "Zoom50", "Zoom6400", "Zoom75", "Zoom800",
              "ZoomIn", "ZoomInTool", "ZoomOut", "ZoomOutTool", "ZoomTo", "ZoomTools"},
             flags.Zoom);
    AddNamed(steps, {"Print"}, flags.Print);
    AddNamed(steps, {"RotateCCW", "RotateCW"}, flags.Rotate);
    AddNamed(steps, {"ToggleBookmarksPane"}, flags.Bookmarks);
    AddNamed(steps, {"ToggleThumbnailsPane"}, flags.Thumbnails);
    // Without the search pane the View menu has no entry for it.
    AddNamed(steps, {"ToggleSearchPane"}, flags.SearchPane);
    // Form fields can be filled in where the project allows it (and the document itself), unless
    // the values could not be kept.
    AddNamed(steps, {"FillForms"}, flags.FormFilling && !changesRefused);
    AddNamed(steps, {"SnapshotTool"}, snapshotTool);
    AddNumbered(steps, {33412}, snapshotTool);
    // For ToggleCommentsPane this value is provisional: changesAllowed turns it on further down
    // even when otherPanes is false.
    AddNamed(steps, {"TipAttachmentsContains", "TipLayersContains", "TipFieldsContains", "ToggleCommentsPane"},
             otherPanes);
    AddNumbered(steps, {33292}, otherPanes);
    AddNamed(steps,
             {"RotatePages", "FileAttachmentTool", "SendMailZip", "SendMailGroup", "NewBlankDocument",
              "NewDocumentFromText", "NewDocumentFromRTF", "NewDocumentFromImage", "NewDocumentFromScanner",
              "AddFileAttachment", "InsertPages", "InsertEmptyPages", "EraserTool", "ResetAllSettings",
              "ImportAllSettings", "ExportAllSettings", "Close", "CloseAll", "SummarizeAnnots", "ExportAnnots",
              "ImportComments"},
             false);
    // None of these numbers comes up again below, so they end Offline whatever changesAllowed is.
    AddNumbered(steps, {57670, 33350, 36515, 33317, 33316, 36008, 36006, 36007, 36023, 57637, 36048, 57600}, false);
    // Has to stay behind the fixed Offline blocks. With changesAllowed, LineTool is in the list
    // twice, first with false and then with true, and so ends Online; EraserTool goes the same
    // way. If this block came first, the false steps would win and the markup tools would stay
    // off.
    if (changesAllowed) {
        AddNumbered(steps, {36349, 33314}, true);
        AddNamed(steps,
                 {"CloudTool", "EraserTool", "LineTool", "OvalTool", "PencilTool", "PolygonTool", "PolyLineTool",
                  "StampTool", "TextBoxTool", "TypewriterTool", "HighlightTextTool", "StickyNoteTool", "CalloutTool",
                  "CrossOutTextTool", "UnderlineTextTool", "ArrowTool", "RectangleTool", "ToggleCommentsPane",
                  "Delete"},
                 true);
        AddNamed(steps, {"FileAttachmentTool"}, false);
    } else {
        // No other block sets these two numbers, so this case needs its own step; without it they
        // would keep whatever state the control had.
        AddNumbered(steps, {36349, 33314}, false);
    }
    return steps;
}

// The empty list leaves the bar as it is: no step hides it when changes are not allowed.
std::vector<TViewItemStep> ChangeBarSteps(bool changesAllowed) {
    if (!changesAllowed) return {};
    return {{"CommentAndMarkup", true}};
}

std::vector<TViewItemStep> ViewItemSteps(const TViewerCommandFlags& flags) {
    std::vector<TViewItemStep> steps = {
        {"RotateView", flags.Rotate},   {"Zoom", flags.Zoom},           {"Standard", flags.Select},
        {"Find", flags.Find},           {"PagesLayout", flags.PageLayout}, {"PagesNavigation", flags.PageNavigation},
    };
    // A pane the publisher did not allow must not stay open from an earlier state, as its toggle
    // command is Offline and the user could not close it.
    if (flags.BookmarksOnOpen)
        steps.push_back({"Bookmarks", true});
    else if (!flags.Bookmarks)
        steps.push_back({"Bookmarks", false});
    // Same three cases as for the bookmarks: ThumbnailsOnOpen adds a show step even if Thumbnails
    // is off, both off adds a hide step, and Thumbnails alone adds nothing.
    if (flags.ThumbnailsOnOpen)
        steps.push_back({"Thumbnails", true});
    else if (!flags.Thumbnails)
        steps.push_back({"Thumbnails", false});
    steps.push_back({"File", flags.Print});
    steps.push_back({"Menu", flags.MenuBar});
    // Hidden at the start even when flags.SearchPane is on; among the steps, that flag only
    // decides the state of ToggleSearchPane.
    steps.push_back({"Search", false});
    return steps;
}

std::string SettingsLine(const TViewerCommandFlags& flags) {
    std::string line = "Settings ";
    auto add = [&line](bool on, char upper, char lower) { line += on ? upper : lower; };
    add(flags.Rotate, 'R', 'r');
    add(flags.Zoom, 'Z', 'z');
    add(flags.Find, 'F', 'f');
    add(flags.Print, 'P', 'p');
    add(flags.PageLayout, 'L', 'l');
    add(flags.PageNavigation, 'N', 'n');
    add(flags.Bookmarks, 'B', 'b');
    add(flags.BookmarksOnOpen, '+', '-');
    add(flags.Thumbnails, 'T', 't');
    add(flags.ThumbnailsOnOpen, '+', '-');
    add(flags.MenuBar, 'M', 'm');
    add(flags.SearchPane, 'S', 's');
    // The letter S is used twice and only its position tells the search pane from selecting, so
    // the order of these calls is part of the format. All flags off gives "Settings
    // rzfplnb-t-mssK-Lang 2".
    add(flags.Select, 'S', 's');
    line += "K-Lang 2";
    return line;
}

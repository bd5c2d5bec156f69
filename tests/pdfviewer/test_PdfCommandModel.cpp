// The viewer control's command model without any display: command states by name and number,
// bars and panes globally and per document, the "Modified" mark, refused paths, observers,
// markup checks and the cosmetic settings in the registry store.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "pdfviewer/PDFViewerHelper.h"
#include "pdfviewer/PdfCommandModel.h"
#include "platform/RegistryStore.h"
#include "tests/common/TestSupport.h"

using namespace testsupport;

namespace {

// The name goes between the quotes as it stands, with no escaping: Print gives
// Commands["Print"].State, and an empty name gives Commands[""].State, which the model has to
// refuse.
std::string CommandPath(const std::string& name) { return "Commands[\"" + name + "\"].State"; }
// The # tells the model that a number follows and not a quoted name. 33412 gives
// Commands[#33412].State, and a negative number keeps its minus sign, which the refused cases
// below make use of.
std::string NumberPath(int number) { return "Commands[#" + std::to_string(number) + "].State"; }

// Every command name the reader sets, as it spells them.
const std::vector<std::string> kReaderCommands = {
    "About", "AddBookmark", "AddNote", "AddNoteToSelText", "CheckForUpdates", "CopyFullFileName",
    "CropPages", "Cut", "DeletePages", "DeleteReply", "DocumentOptions", "DocumentProperties",
    "ExportToImage", "ExtractPages", "GoToHomePage", "HelpContents", "Open", "OpenContainingFolder",
    "OpenPopup", "OpenURL", "RecentsList", "Save", "SaveAs", "SaveCopyAs", "SendMail",
    "ShowCmdCustomizeDialog", "SuportForum", "TextboxTool", "ToggleCommentingBar", "ArrowTool",
    "CalloutTool", "CloudTool", "CrossOutTextTool", "Delete", "HighlightTextTool", "LineTool",
    "OvalTool", "PencilTool", "PolygonTool", "PolyLineTool", "RectangleTool", "StampTool",
    "StickyNoteTool", "TypewriterTool", "UnderlineTextTool", "Copy", "CopyAsFormattedText",
    "CopyAsPlainText", "CopyAsRichContent", "SelectAll", "Snapshot.SelectEntirePage", "SelectTool",
    "Find", "FindCaseSensitive", "FindEdit", "FirstPage", "GoBack", "GoBackDoc", "GoForward",
    "GoForwardDoc", "GoToPage", "LastPage", "NextPage", "PrevPage", "LoupeTool", "PanAndZoomTool",
    "ToggleZoomBar", "Zoom100", "Zoom1200", "Zoom150", "Zoom1600", "Zoom200", "Zoom2400", "Zoom25",
    "Zoom3200", "Zoom400", "Zoom50", "Zoom6400", "Zoom75", "Zoom800", "ZoomIn", "ZoomInTool",
    "ZoomOut", "ZoomOutTool", "ZoomTo", "ZoomTools", "Print", "RotateCCW", "RotateCW",
    "ToggleBookmarksPane", "ToggleThumbnailsPane", "SnapshotTool", "TipAttachmentsContains",
    "TipLayersContains", "TipFieldsContains", "ToggleCommentsPane", "RotatePages",
    "FileAttachmentTool", "SendMailZip", "SendMailGroup", "NewBlankDocument", "NewDocumentFromText",
    "NewDocumentFromRTF", "NewDocumentFromImage", "NewDocumentFromScanner", "AddFileAttachment",
    "InsertPages", "InsertEmptyPages", "EraserTool", "ResetAllSettings", "ImportAllSettings",
    "ExportAllSettings", "Close", "CloseAll", "SummarizeAnnots", "ExportAnnots", "ImportComments",
    "TextBoxTool"};

// The numbers must lead to different commands: a test below counts the ids it finds against the
// length of this list, so adding a second number for a command already here would make it fail.
const std::vector<int> kReaderNumbers = {33412, 33292, 57670, 33350, 36515, 33317, 33316, 36008,
                                         36006, 36007, 36023, 57637, 36048, 57600, 36349, 33314};

}  // namespace

// The list holds both TextboxTool and TextBoxTool, which are one command. Each pass ends with the
// command Online, so the second spelling starts from the same state as the first.
TEST(PdfCommandModel, EveryReaderCommandIsSetByNameAndReadBack) {
    TPdfCommandModel model;
    for (const std::string& name : kReaderCommands) {
        SCOPED_TRACE(name);
        // A negative id means the name is unknown. The test stops here in that case, because
        // setting the state of an unknown command throws.
        ASSERT_GE(TPdfCommandModel::FindCommand(name), 0);
        model.SetProperty(CommandPath(name), TPdfValue::Text("Offline"));
        // Offline comes first and Online second, so both states are seen to be written whatever
        // the command started with.
        EXPECT_FALSE(model.IsOnline(name));
        EXPECT_EQ(model.GetProperty(CommandPath(name)).AsText(), "Offline");
        model.SetProperty(CommandPath(name), TPdfValue::Text("Online"));
        EXPECT_TRUE(model.IsOnline(name));
    }
}

TEST(PdfCommandModel, NamesIgnoreCaseAndNumbersReachTheSameCommands) {
    TPdfCommandModel model;
    EXPECT_EQ(TPdfCommandModel::FindCommand("TextboxTool"), TPdfCommandModel::FindCommand("TextBoxTool"));
    EXPECT_EQ(TPdfCommandModel::FindCommand("print"), TPdfCommandModel::FindCommand("PRINT"));
    // The value ignores case as well, and the model reads back its own spelling: "offline" goes in
    // and "Offline" comes out. The fixed words of the path, such as "commands" and "state", may
    // also be in any case.
    model.SetProperty(CommandPath("TextboxTool"), TPdfValue::Text("offline"));
    EXPECT_FALSE(model.IsOnline("TextBoxTool"));
    EXPECT_EQ(model.GetProperty("commands[\"TEXTBOXTOOL\"].state").AsText(), "Offline");

    std::set<int> ids;
    for (int number : kReaderNumbers) {
        SCOPED_TRACE(number);
        const int id = TPdfCommandModel::FindCommandNumber(number);
        ASSERT_GE(id, 0);
        // The states alone would not show two numbers sharing a command, since every command
        // touched here stays Offline. Collecting the ids does show it: a shared id would leave the
        // set smaller than the list.
        ids.insert(id);
        model.SetProperty(NumberPath(number), TPdfValue::Text("Offline"));
        EXPECT_FALSE(model.IsOnline(id));
        EXPECT_EQ(model.GetProperty(NumberPath(number)).AsText(), "Offline");
    }
    EXPECT_EQ(ids.size(), kReaderNumbers.size());  // each number is its own command
    // A numbered command that has a name is the same command under both addresses.
    model.SetProperty(CommandPath("SnapshotToClipboard"), TPdfValue::Text("Online"));
    // The loop left 33412 Offline, so Online can come here only from the set by name just before.
    EXPECT_EQ(model.GetProperty(NumberPath(33412)).AsText(), "Online");
}

// All cases run against one model with one open document, so a path under that document is refused
// for its own fault and not because the document is absent.
TEST(PdfCommandModel, BadPathsAndValuesFailAndChangeNothing) {
    TPdfCommandModel model;
    const int doc = model.AddDocument();
    const std::string d = "Documents[#" + std::to_string(doc) + "].";
    struct Case {
        std::string path;
        TPdfValue value;
    };
    // The first cases break the command path itself: unknown or empty name, unknown number, no
    // number, wrong last word, trailing dot, lost quote. The others pair a known address with a
    // value it does not take: "On" is not a state, a byte cannot set a state, visibility takes 0
    // or 1 but not 2, and LocaleID takes a number but no text.
    const std::vector<Case> cases = {
        {CommandPath("NoSuchCommand"), TPdfValue::Text("Offline")},
        {CommandPath(""), TPdfValue::Text("Offline")},
        {NumberPath(1), TPdfValue::Text("Offline")},
        {NumberPath(-33412), TPdfValue::Text("Offline")},
        {"Commands[#].State", TPdfValue::Text("Offline")},
        {"Commands[\"Print\"].Stat", TPdfValue::Text("Offline")},
        {"Commands[\"Print\"].State.", TPdfValue::Text("Offline")},
        {"Commands[\"Print].State", TPdfValue::Text("Offline")},
        {CommandPath("Print"), TPdfValue::Text("On")},
        {CommandPath("Print"), TPdfValue::Byte(0)},
        {"", TPdfValue::Text("1")},
        {"View.Bars[\"NoSuchBar\"].Visible", TPdfValue::Byte(0)},
        {"View.Bars[\"Search\"].Visible", TPdfValue::Byte(1)},             // a pane, not a bar
        {"View.Panes[\"Menu\"].Visible", TPdfValue::Byte(0)},              // a bar, not a pane
        {"View.Panes[\"Bookmarks\"].Visible", TPdfValue::Byte(1)},         // needs a document
        {d + "View.Bars[\"Menu\"].Visible", TPdfValue::Byte(0)},           // global: no document
        {"Documents[#999].View.Panes[\"Bookmarks\"].Visible", TPdfValue::Byte(1)},
        {"Documents[#-1].View.Panes[\"Bookmarks\"].Visible", TPdfValue::Byte(1)},
        {d + "View.Panes[\"Bookmarks\"].Visible", TPdfValue::Byte(2)},
        {d + "View.Panes[\"Bookmarks\"].Visible", TPdfValue::Text("yes")},
        {d + "View.Panes[\"Bookmarks\"].Shown", TPdfValue::Byte(1)},
        {"International.LocaleID", TPdfValue::Text("German")},
        {"International.Locale", TPdfValue::Int(1031)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_THROW(model.SetProperty(c.path, c.value), EPdfControlError);
    }
    // These values are what a new model holds, and each is one that a refused set above would have
    // changed had it been applied before the throw: Print to Offline, Bookmarks and Search to
    // shown, Menu to hidden. A document of -1 stands for no document and serves for global items.
    EXPECT_TRUE(model.IsOnline("Print"));
    EXPECT_FALSE(model.IsVisible("Bookmarks", doc));
    EXPECT_TRUE(model.IsVisible("Menu", -1));
    EXPECT_FALSE(model.IsVisible("Search", -1));
    EXPECT_EQ(model.LocaleId(), 0);
    EXPECT_THROW(model.GetProperty(CommandPath("NoSuchCommand")), EPdfControlError);
}

TEST(PdfCommandModel, PerDocumentItemsBelongToTheirDocumentAndGlobalOnesToAll) {
    TPdfCommandModel model;
    const int a = model.AddDocument();
    const int b = model.AddDocument();
    EXPECT_NE(a, b);
    // The document added last becomes the active one.
    EXPECT_EQ(model.ActiveDocument(), b);
    // Writes the path from the given kind without checking it against the item, so the caller must
    // pass "Bars" or "Panes" correctly. With document 3, "Panes" and "Bookmarks" it gives
    // Documents[#3].View.Panes["Bookmarks"].Visible.
    const auto path = [](int doc, const char* kind, const char* name) {
        return "Documents[#" + std::to_string(doc) + "].View." + kind + "[\"" + name + "\"].Visible";
    };
    model.SetProperty(path(a, "Panes", "Bookmarks"), TPdfValue::Byte(1));
    model.SetProperty(path(b, "Bars", "PagesNavigation"), TPdfValue::Byte(0));
    model.SetProperty("View.Panes[\"Search\"].Visible", TPdfValue::Byte(1));
    // Visibility also takes the text "0" in place of the byte, though reading it back below gives
    // a byte.
    model.SetProperty("View.Bars[\"File\"].Visible", TPdfValue::Text("0"));

    EXPECT_TRUE(model.IsVisible("Bookmarks", a));
    // Bookmarks starts hidden and PagesNavigation starts visible, so in both pairs the document
    // that was not set still shows its starting value.
    EXPECT_FALSE(model.IsVisible("Bookmarks", b));
    EXPECT_TRUE(model.IsVisible("PagesNavigation", a));
    EXPECT_FALSE(model.IsVisible("PagesNavigation", b));
    EXPECT_TRUE(model.IsVisible("Search", a));
    EXPECT_TRUE(model.IsVisible("Search", b));
    EXPECT_FALSE(model.IsVisible("File", -1));
    EXPECT_EQ(model.GetProperty(path(a, "Panes", "bookmarks")).AsByte(), 1);
    EXPECT_EQ(model.GetProperty("view.bars[\"file\"].visible").AsByte(), 0);

    // Removing the active document hands the active place to the one still open. After the last is
    // removed, the active id is -1.
    model.RemoveDocument(b);
    EXPECT_EQ(model.ActiveDocument(), a);
    EXPECT_THROW(model.SetProperty(path(b, "Panes", "Bookmarks"), TPdfValue::Byte(1)), EPdfControlError);
    model.RemoveDocument(a);
    EXPECT_EQ(model.ActiveDocument(), -1);
    // The new id is above b although no document is open any more, so a path kept from a closed
    // document cannot reach a later one.
    EXPECT_GT(model.AddDocument(), b);  // ids are not reused
}

// The twenty-one bars and panes by what their marks do: a bar is reached under View.Bars, a pane
// under View.Panes; a global one has no document in its path and shows for every document, the
// others for their own document only. No other name is known.
TEST(PdfCommandModel, ViewItemTableHasTheTwentyOneNamesWithTheirMarks) {
    struct Group {
        const char* what;
        bool pane;
        bool global;
        std::vector<std::string> names;
    };
    const std::vector<Group> groups = {
        {"global bars", false, true,
         {"Menu", "Tab", "Status", "File", "Standard", "RotateView", "Zoom", "Find", "CommentAndMarkup", "Promoting",
          "Properties"}},
        {"bars of a document", false, false, {"Options", "PagesLayout", "PagesNavigation", "Launch"}},
        {"the global pane", true, true, {"Search"}},
        {"panes of a document", true, false, {"Bookmarks", "Thumbnails", "Layers", "Fields", "Comments"}},
    };
    TPdfCommandModel model;
    const int a = model.AddDocument();
    const int b = model.AddDocument();
    // A set, so a name listed in two groups would count once. The groups hold 11, 4, 1 and 5
    // names, which makes the 21 checked after the loop.
    std::set<std::string> names;
    for (const Group& group : groups) {
        for (const std::string& name : group.names) {
            SCOPED_TRACE(std::string(group.what) + ": " + name);
            names.insert(name);
            // The helper finds bar or pane and global or not from the name alone. It drops the
            // document for a global item: Menu gives View.Bars["Menu"].Visible even though a is
            // passed.
            const std::string path = TPDFViewerHelper::GetViewPath(name, a);
            EXPECT_EQ(path, (group.global ? "" : "Documents[#" + std::to_string(a) + "].") + "View." +
                                (group.pane ? "Panes" : "Bars") + "[\"" + name + "\"].Visible");
            // The order matters. For a global item both paths are the same, so the later 1
            // replaces this 0 and the item shows for b too; for an item of a document, b keeps its
            // 0. Setting b last would hide a global item for a as well.
            model.SetProperty(TPDFViewerHelper::GetViewPath(name, b), TPdfValue::Byte(0));
            model.SetProperty(path, TPdfValue::Byte(1));
            EXPECT_TRUE(model.IsVisible(name, a));
            EXPECT_EQ(model.IsVisible(name, b), group.global);
            model.SetProperty(path, TPdfValue::Byte(0));
            EXPECT_FALSE(model.IsVisible(name, a));
        }
    }
    EXPECT_EQ(names.size(), 21u);
    // The loop above proved that the listed names work; this is the other direction, that the
    // table holds no name outside the list.
    for (const TPdfViewItemInfo& item : PdfViewItemTable()) EXPECT_TRUE(names.count(item.Name)) << item.Name;
    // The helper answers with an empty path instead of throwing, both for an unknown name and for
    // an item of a document when no document is given. SetProperty refuses an empty path, so the
    // error still shows up there.
    EXPECT_EQ(TPDFViewerHelper::GetViewPath("Toolbox", a), "");
    EXPECT_EQ(TPDFViewerHelper::GetViewPath("Bookmarks", -1), "");
}

TEST(PdfCommandModel, ModifiedIsADocumentProperty) {
    TPdfCommandModel model;
    EXPECT_THROW(model.GetDocumentProperty(-1, "Modified"), EPdfControlError);
    const int doc = model.AddDocument();
    EXPECT_EQ(model.GetDocumentProperty(doc, "Modified").AsByte(), 0);
    // Property names ignore case, like the paths do.
    model.SetDocumentProperty(doc, "modified", TPdfValue::Byte(1));
    EXPECT_TRUE(model.IsModified(doc));
    EXPECT_EQ(model.GetDocumentProperty(doc, "Modified").AsByte(), 1);
    EXPECT_THROW(model.SetDocumentProperty(doc, "Title", TPdfValue::Byte(1)), EPdfControlError);
    // One document was added, so doc + 1 belongs to no open document.
    EXPECT_THROW(model.SetDocumentProperty(doc + 1, "Modified", TPdfValue::Byte(0)), EPdfControlError);
    model.SetDocumentProperty(doc, "Modified", TPdfValue::Byte(0));
    EXPECT_FALSE(model.IsModified(doc));
}

TEST(PdfCommandModel, ObserversHearEachRealChangeOnce) {
    TPdfCommandModel model;
    std::vector<TPdfChange> seen;
    // Registered before the document is added, so that the adding itself is the first change
    // heard. Six actions follow and five are reported, as the repeated Offline changes nothing.
    const int handle = model.AddObserver([&](const TPdfChange& c) { seen.push_back(c); });
    const int doc = model.AddDocument();
    model.SetProperty(CommandPath("Print"), TPdfValue::Text("Offline"));
    model.SetProperty(CommandPath("Print"), TPdfValue::Text("Offline"));  // no change
    model.SetProperty("Documents[#" + std::to_string(doc) + "].View.Panes[\"Thumbnails\"].Visible",
                      TPdfValue::Byte(1));
    model.SetModified(doc, true);
    model.SetProperty("International.LocaleID", TPdfValue::Int(1031));
    // The test must stop here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].Kind, TPdfChangeKind::Documents);
    EXPECT_EQ(seen[1].Kind, TPdfChangeKind::Command);
    EXPECT_EQ(seen[1].Command, TPdfCommandModel::FindCommand("Print"));
    EXPECT_EQ(seen[2].Kind, TPdfChangeKind::ViewItem);
    EXPECT_EQ(seen[2].ViewItem, FindPdfViewItem("Thumbnails"));
    EXPECT_EQ(seen[2].Document, doc);
    EXPECT_EQ(seen[3].Kind, TPdfChangeKind::Modified);
    EXPECT_EQ(seen[4].Kind, TPdfChangeKind::Locale);
    EXPECT_EQ(model.LocaleId(), 1031);
    model.RemoveObserver(handle);
    // This is a real change, from true to false, and would be reported if the observer were still
    // registered.
    model.SetModified(doc, false);
    EXPECT_EQ(seen.size(), 5u);
}

TEST(PdfCommandModel, MarkupsNeedAnOpenDocumentAnOnlineToolAndSoundGeometry) {
    TPdfCommandModel model;
    TPdfMarkup highlight;
    highlight.Kind = TPdfMarkupKind::Highlight;
    highlight.Rects = {{10, 10, 100, 20}};
    // No document has been added yet, so the id 1 is refused although the markup itself is sound.
    EXPECT_THROW(model.CheckMarkup(1, highlight), EPdfControlError);
    const int doc = model.AddDocument();
    EXPECT_NO_THROW(model.CheckMarkup(doc, highlight));
    // A kind of markup depends on the command of its tool: with HighlightTextTool offline, the
    // same highlight that passed above is refused.
    model.SetProperty(CommandPath("HighlightTextTool"), TPdfValue::Text("Offline"));
    EXPECT_THROW(model.CheckMarkup(doc, highlight), EPdfControlError);

    struct Case {
        TPdfMarkupKind kind;
        std::vector<TPdfRect> rects;
        std::vector<TPdfPoint> points;
        bool good;
    };
    // Shows what each kind needs: an underline at least one rectangle, an arrow not three points,
    // a polygon three points and not two, a callout a point besides its rectangle. In the inverted
    // rectangle the third number, 5, lies below the first, 10. A coordinate that is not a number
    // spoils the whole markup.
    const std::vector<Case> cases = {
        {TPdfMarkupKind::Underline, {}, {}, false},
        {TPdfMarkupKind::Underline, {{10, 10, 5, 20}}, {}, false},  // inverted
        {TPdfMarkupKind::Line, {}, {{0, 0}, {10, 10}}, true},
        {TPdfMarkupKind::Arrow, {}, {{0, 0}, {10, 10}, {20, 20}}, false},
        {TPdfMarkupKind::Polygon, {}, {{0, 0}, {10, 10}}, false},
        {TPdfMarkupKind::Polygon, {}, {{0, 0}, {10, 10}, {0, 10}}, true},
        {TPdfMarkupKind::Pencil, {}, {{0, 0}, {1, 1}}, true},
        {TPdfMarkupKind::Callout, {{10, 10, 50, 30}}, {}, false},
        {TPdfMarkupKind::Callout, {{10, 10, 50, 30}}, {{0, 0}}, true},
        {TPdfMarkupKind::Line, {}, {{0, 0}, {std::nan(""), 1}}, false},
    };
    for (const Case& c : cases) {
        TPdfMarkup m;
        m.Kind = c.kind;
        m.Rects = c.rects;
        m.Points = c.points;
        std::string why;
        // Checks the geometry alone, with no model, document or command state involved. The reason
        // given back in why is printed when the result is not the expected one.
        EXPECT_EQ(PdfMarkupIsWellFormed(m, why), c.good) << PdfMarkupCommand(c.kind) << " " << why;
    }
}

TEST(PdfCommandModel, CosmeticSettingsGoToTheRegistryAndNothingElseDoes) {
    ScopedRegistry registry;
    // Load and save take the hive as the first part of the location, in the short form here or as
    // HKEY_CURRENT_USER further down. The registry object is given the key without it.
    const std::string location = std::string("HKCU\\") + kPdfCtrlSettingsKey;
    {
        // This model ends with the block, so what the fresh model reads later can come only from
        // the registry.
        TPdfCommandModel model;
        model.LoadSettings(location);  // nothing stored yet: defaults stay
        EXPECT_EQ(model.Settings().ZoomMode, TPdfZoomMode::FitWidth);
        TPdfCosmeticSettings s;
        s.ZoomMode = TPdfZoomMode::Fixed;
        s.ZoomPercent = 150;
        s.Layout = TPdfPageLayout::Facing;
        s.PaneWidth = 300;
        model.SetSettings(s);
        // Two changes that are not cosmetic, made before saving so that they would be stored if
        // saving took in too much. The value names and the fresh model's Print and Menu are
        // checked for that below.
        model.SetProperty(CommandPath("Print"), TPdfValue::Text("Offline"));
        model.SetProperty("View.Bars[\"Menu\"].Visible", TPdfValue::Byte(0));
        model.SaveSettings(location);
    }
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kPdfCtrlSettingsKey));
    TStrings names;
    ASSERT_TRUE(reg.GetValueNames(names));
    // Compared as sets, so the order of the names does not matter, but one value too many or too
    // few fails.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"Layout", "PaneWidth", "ZoomMode", "ZoomPercent"}));

    TPdfCommandModel fresh;
    fresh.LoadSettings("HKEY_CURRENT_USER\\" + std::string(kPdfCtrlSettingsKey));
    EXPECT_EQ(fresh.Settings().ZoomMode, TPdfZoomMode::Fixed);
    EXPECT_EQ(fresh.Settings().ZoomPercent, 150);
    EXPECT_EQ(fresh.Settings().Layout, TPdfPageLayout::Facing);
    EXPECT_EQ(fresh.Settings().PaneWidth, 300);
    EXPECT_TRUE(fresh.IsOnline("Print"));
    EXPECT_TRUE(fresh.IsVisible("Menu", -1));

    // Stored values out of range come back in range.
    TRegistry w;
    ASSERT_TRUE(w.OpenKey(kPdfCtrlSettingsKey, true));
    // The two values are mended in different ways: a zoom of 999999 is brought down to the upper
    // limit of 6400, while 7, which is no layout, becomes Continuous. The model held 150 and
    // Facing before, so neither result is left over from the earlier load.
    ASSERT_TRUE(w.WriteInteger("ZoomPercent", 999999));
    ASSERT_TRUE(w.WriteInteger("Layout", 7));
    fresh.LoadSettings(location);
    EXPECT_EQ(fresh.Settings().ZoomPercent, 6400);
    EXPECT_EQ(fresh.Settings().Layout, TPdfPageLayout::Continuous);

    // A location must begin with a known hive, so a bare key path and HKXX are refused. Saving
    // under HKLM is refused too, even with the right settings key behind it.
    EXPECT_THROW(fresh.LoadSettings("Software\\NoHive"), EPdfControlError);
    EXPECT_THROW(fresh.SaveSettings("HKXX\\Software\\X"), EPdfControlError);
    EXPECT_THROW(fresh.SaveSettings(std::string("HKLM\\") + kPdfCtrlSettingsKey), EPdfControlError);
}

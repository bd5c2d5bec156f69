/*
 * Keeps the state of the viewer's commands, bars, panes and documents, its locale and its cosmetic
 * settings, and tells observers when something changes. Two constant tables define the commands
 * and view items; a position in them is the identifier used throughout, and the flag vectors run
 * parallel to them. Property paths are parsed into such positions before any state is touched. The
 * setters compare first, store the new value and only then notify, so observers read the new
 * state. Settings loaded from the registry pass through the same limits as those set directly.
 * Refused input raises EPdfControlError.
 */
#include "pdfviewer/PdfCommandModel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <unordered_map>

#include "platform/RegistryStore.h"

namespace {

// Works byte by byte on a copy. The cast to unsigned char is needed because tolower is undefined
// for negative values, which bytes above 127 can be where char is signed.
std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

}  // namespace

// A row's position is the command's identifier and its place in online_, so code should look
// commands up and not keep fixed positions. Names must differ by more than case, as FindCommand
// keeps the first of two equal ones. A row with an empty name is reached by its number only.
const std::vector<TPdfCommandInfo>& PdfCommandTable() {
    // Names as the reader passes them. Look-up ignores case, so "TextboxTool" and "TextBoxTool"
    // are one command. Numbered commands the control recognises but offers nothing for (they
    // stand for features this control does not have, such as new documents, paste, help and the
    // export formats) have no name; the reader switches them off by number.
    static const std::vector<TPdfCommandInfo> table = {
        // File and application
        {"About"}, {"CheckForUpdates"}, {"Close"}, {"CloseAll"}, {"CopyFullFileName"},
        {"DocumentOptions"}, {"DocumentProperties"}, {"ExportAllSettings"}, {"ExportToImage"},
        {"ExtractPages"}, {"GoToHomePage"}, {"HelpContents"}, {"ImportAllSettings"},
        {"NewBlankDocument"}, {"NewDocumentFromImage"}, {"NewDocumentFromRTF"},
        {"NewDocumentFromScanner"}, {"NewDocumentFromText"}, {"Open"}, {"OpenContainingFolder"},
        {"OpenURL"}, {"Print"}, {"RecentsList"}, {"ResetAllSettings"}, {"Save"}, {"SaveAs"},
        {"SaveCopyAs"}, {"SendMail"}, {"SendMailGroup"}, {"SendMailZip"}, {"ShowCmdCustomizeDialog"},
        {"SuportForum"},
        // Our print dialog offers printing into a file only while this is Online.
        {"PrintToFile", 33350},
        // Pages
        {"CropPages"}, {"DeletePages"}, {"InsertEmptyPages"}, {"InsertPages"}, {"RotatePages"},
        // Edit and selection
        {"Copy"}, {"CopyAsFormattedText"}, {"CopyAsPlainText"}, {"CopyAsRichContent"}, {"Cut"},
        {"SelectAll"}, {"SelectTool"}, {"HandTool"}, {"SnapshotTool"}, {"Snapshot.SelectEntirePage"},
        // The snapshot tool copies its picture to the clipboard only while this is Online.
        {"SnapshotToClipboard", 33412},
        // Find
        {"Find"}, {"FindCaseSensitive"}, {"FindEdit"}, {"FindWholeWords"},
        // Navigation
        {"FirstPage"}, {"GoBack"}, {"GoBackDoc"}, {"GoForward"}, {"GoForwardDoc"}, {"GoToPage"},
        {"LastPage"}, {"NextPage"}, {"PrevPage"},
        // Zoom, layout and rotation of the view
        {"FitPage"}, {"FitWidth"}, {"LoupeTool"}, {"PanAndZoomTool"}, {"ToggleZoomBar"},
        {"Zoom25"}, {"Zoom50"}, {"Zoom75"}, {"Zoom100"}, {"Zoom150"}, {"Zoom200"}, {"Zoom400"},
        {"Zoom800"}, {"Zoom1200"}, {"Zoom1600"}, {"Zoom2400"}, {"Zoom3200"}, {"Zoom6400"},
        {"ZoomIn"}, {"ZoomInTool"}, {"ZoomOut"}, {"ZoomOutTool"}, {"ZoomTo"}, {"ZoomTools"},
        {"LayoutContinuous"}, {"LayoutSinglePage"}, {"LayoutFacing"},
        {"RotateCCW"}, {"RotateCW"},
        // Panes
        {"ToggleBookmarksPane"}, {"ToggleThumbnailsPane"}, {"ToggleCommentsPane"}, {"ToggleSearchPane"},
        {"TipAttachmentsContains"}, {"TipFieldsContains"}, {"TipLayersContains"},
        // The View menu's "Other Panes" (layers, fields, attachments, comments).
        {"OtherPanes", 33292},
        // Comments and markup
        {"AddBookmark"}, {"AddFileAttachment"}, {"AddNote"}, {"AddNoteToSelText"}, {"ArrowTool"},
        {"CalloutTool"}, {"CloudTool"}, {"CrossOutTextTool"}, {"Delete"}, {"DeleteReply"},
        {"EraserTool"}, {"ExportAnnots"}, {"FileAttachmentTool"}, {"HighlightTextTool"},
        {"ImportComments"}, {"LineTool"}, {"OpenPopup"}, {"OvalTool"}, {"PencilTool"},
        {"PolygonTool"}, {"PolyLineTool"}, {"RectangleTool"}, {"StampTool"}, {"StickyNoteTool"},
        {"SummarizeAnnots"}, {"TextBoxTool"}, {"ToggleCommentingBar"}, {"TypewriterTool"},
        {"UnderlineTextTool"},
        // Filling in the document's form fields (also needs the document's own permission).
        {"FillForms"},
        // Takes back the markups added in this session, newest first.
        {"Undo", 33314},
        // Edits the text and colour of the selected comment.
        {"AnnotProperties", 36349},
        // Recognised by number only.
        {"", 33316}, {"", 33317}, {"", 36006}, {"", 36007}, {"", 36008}, {"", 36023}, {"", 36048},
        {"", 36515}, {"", 57600}, {"", 57637}, {"", 57670},
    };
    return table;
}

// A row's position is the index into globalVisible_ and into the Visible flags of each document.
// Bars and panes share one set of names, so no bar may be named like a pane; FindPdfViewItem does
// not tell them apart and would return the first.
const std::vector<TPdfViewItemInfo>& PdfViewItemTable() {
    static const std::vector<TPdfViewItemInfo> table = {
        {"Menu", false, true, true},       {"Tab", false, true, false},
        {"Status", false, true, true},     {"File", false, true, true},
        {"Standard", false, true, true},   {"RotateView", false, true, true},
        {"Zoom", false, true, true},       {"Find", false, true, true},
        {"CommentAndMarkup", false, true, false},
        {"Promoting", false, true, false}, {"Properties", false, true, false},
        {"Options", false, false, false},  {"PagesLayout", false, false, true},
        {"PagesNavigation", false, false, true}, {"Launch", false, false, false},
        {"Search", true, true, false},
        {"Bookmarks", true, false, false}, {"Thumbnails", true, false, false},
        {"Layers", true, false, false},    {"Fields", true, false, false},
        {"Comments", true, false, false},
    };
    return table;
}

// Returns -1 for an unknown name. IsVisible answers that with false, while SetVisible and
// ParsePath raise an error.
int FindPdfViewItem(const std::string& name) {
    const std::string key = Lower(name);
    const auto& table = PdfViewItemTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (Lower(table[i].Name) == key) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------

TPdfCommandModel::TPdfCommandModel()
    : online_(PdfCommandTable().size(), true), globalVisible_(PdfViewItemTable().size(), false) {
    // Commands all start Online. The defaults of items kept per document are copied here too;
    // those places are never read and only keep the positions in line with the table.
    const auto& items = PdfViewItemTable();
    for (std::size_t i = 0; i < items.size(); ++i) globalVisible_[i] = items[i].DefaultVisible;
}

int TPdfCommandModel::FindCommand(const std::string& name) {
    // Built once, on the first call, with lower-case keys, and shared by all models. Rows without
    // a name are left out, so an empty name finds nothing.
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> m;
        const auto& table = PdfCommandTable();
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].Name[0] != '\0') m.emplace(Lower(table[i].Name), static_cast<int>(i));
        return m;
    }();
    if (name.empty()) return -1;
    const auto it = index.find(Lower(name));
    return it == index.end() ? -1 : it->second;
}

int TPdfCommandModel::FindCommandNumber(int number) {
    // Zero is turned away before the scan, so it can never select a row.
    if (number == 0) return -1;
    const auto& table = PdfCommandTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].Number == number) return static_cast<int>(i);
    return -1;
}

// An unknown command counts as Offline. This lets the overload by name pass on the -1 of a failed
// look-up unchecked.
bool TPdfCommandModel::IsOnline(int command) const {
    return command >= 0 && command < static_cast<int>(online_.size()) && online_[command];
}

bool TPdfCommandModel::IsOnline(const std::string& name) const { return IsOnline(FindCommand(name)); }

// Unlike IsOnline, this raises an error for an unknown command.
void TPdfCommandModel::SetOnline(int command, bool online) {
    if (command < 0 || command >= static_cast<int>(online_.size()))
        throw EPdfControlError("Unknown command");
    // Setting the same state again is silent, so an observer that writes back the value it was
    // told of does not start an endless round.
    if (online_[command] == online) return;
    online_[command] = online;
    TPdfChange change;
    change.Kind = TPdfChangeKind::Command;
    change.Command = command;
    Notify(change);
}

// For callers that need the document to exist: an unknown number raises an error here, whereas the
// plain queries below answer false.
TPdfCommandModel::TDocumentState& TPdfCommandModel::Document(int document) {
    const auto it = documents_.find(document);
    if (it == documents_.end()) throw EPdfControlError("No document #" + std::to_string(document));
    return it->second;
}

const TPdfCommandModel::TDocumentState& TPdfCommandModel::Document(int document) const {
    const auto it = documents_.find(document);
    if (it == documents_.end()) throw EPdfControlError("No document #" + std::to_string(document));
    return it->second;
}

bool TPdfCommandModel::IsVisible(int viewItem, int document) const {
    const auto& items = PdfViewItemTable();
    if (viewItem < 0 || viewItem >= static_cast<int>(items.size())) return false;
    // For a global item the document number is ignored, even if no such document exists.
    if (items[viewItem].Global) return globalVisible_[viewItem];
    const auto it = documents_.find(document);
    return it != documents_.end() && it->second.Visible[viewItem];
}

bool TPdfCommandModel::IsVisible(const std::string& name, int document) const {
    return IsVisible(FindPdfViewItem(name), document);
}

void TPdfCommandModel::SetVisible(int viewItem, int document, bool visible) {
    const auto& items = PdfViewItemTable();
    if (viewItem < 0 || viewItem >= static_cast<int>(items.size()))
        throw EPdfControlError("Unknown bar or pane");
    // The document is looked up only for items kept per document, so only those raise an error for
    // an unknown number. A global item can be switched with no document open.
    std::vector<bool>& flags = items[viewItem].Global ? globalVisible_ : Document(document).Visible;
    if (flags[viewItem] == visible) return;
    flags[viewItem] = visible;
    TPdfChange change;
    change.Kind = TPdfChangeKind::ViewItem;
    change.ViewItem = viewItem;
    // A change of a global item belongs to no single document, which -1 tells the observers.
    change.Document = items[viewItem].Global ? -1 : document;
    Notify(change);
}

int TPdfCommandModel::AddDocument() {
    // Numbers only count up, so the number of a removed document is not given to a later one.
    const int id = nextDocument_++;
    TDocumentState state;
    const auto& items = PdfViewItemTable();
    state.Visible.resize(items.size(), false);
    // Each document begins with the table's defaults and not with the current state of another
    // document.
    for (std::size_t i = 0; i < items.size(); ++i) state.Visible[i] = items[i].DefaultVisible;
    documents_.emplace(id, std::move(state));
    // The new document becomes the active one before observers hear of it.
    active_ = id;
    TPdfChange change;
    change.Kind = TPdfChangeKind::Documents;
    change.Document = id;
    Notify(change);
    return id;
}

void TPdfCommandModel::RemoveDocument(int document) {
    // Removing an unknown document is allowed; it does nothing and notifies nobody.
    if (documents_.erase(document) == 0) return;
    // When the active document goes, the highest remaining number takes over, which is the one
    // added last: with 1, 2 and 3 open, removing 3 activates 2. With none left it is -1. Removing
    // another document leaves the active one alone.
    if (active_ == document) active_ = documents_.empty() ? -1 : documents_.rbegin()->first;
    TPdfChange change;
    change.Kind = TPdfChangeKind::Documents;
    // The document is already gone when observers get this number. Adding sends the same kind of
    // change, so HasDocument tells the two apart.
    change.Document = document;
    Notify(change);
}

bool TPdfCommandModel::HasDocument(int document) const { return documents_.count(document) != 0; }

bool TPdfCommandModel::IsModified(int document) const {
    const auto it = documents_.find(document);
    return it != documents_.end() && it->second.Modified;
}

void TPdfCommandModel::SetModified(int document, bool modified) {
    // An unknown document raises an error here, whereas IsModified answers false for it.
    TDocumentState& state = Document(document);
    if (state.Modified == modified) return;
    state.Modified = modified;
    TPdfChange change;
    change.Kind = TPdfChangeKind::Modified;
    change.Document = document;
    Notify(change);
}

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

// A small reader over a path text; key words compare ignoring case.
class TPathReader {
public:
    // Keeps a reference and no copy, so the text must outlive the reader.
    explicit TPathReader(const std::string& path) : path_(path) {}

    bool AtEnd() const { return pos_ == path_.size(); }

    // Consumes the word when the path continues with it.
    bool Take(const char* word) {
        const std::string w = word;
        // The position never passes the end of the text, so this subtraction cannot wrap around.
        if (path_.size() - pos_ < w.size()) return false;
        for (std::size_t i = 0; i < w.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(path_[pos_ + i])) !=
                std::tolower(static_cast<unsigned char>(w[i])))
                return false;
        // The position moves only after a full match. A failed attempt consumes nothing, and
        // ParsePath can try one alternative after another.
        pos_ += w.size();
        return true;
    }

    // "#<decimal>" inside brackets.
    bool TakeNumber(long long& number) {
        if (!Take("#")) return false;
        const std::size_t start = pos_;
        bool negative = false;
        if (pos_ < path_.size() && path_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        long long n = 0;
        std::size_t digits = 0;
        // Twelve digits at most keep the value far inside the range of long long. A thirteenth
        // digit stays unread, and the caller then fails to find the closing bracket.
        while (pos_ < path_.size() && std::isdigit(static_cast<unsigned char>(path_[pos_])) && digits < 12) {
            n = n * 10 + (path_[pos_] - '0');
            ++pos_;
            ++digits;
        }
        if (digits == 0) {
            // Steps back over the "#" as well, so that a failed attempt leaves the reader where it
            // was.
            pos_ = start - 1;
            return false;
        }
        number = negative ? -n : n;
        return true;
    }

    // A name between two double-quote characters.
    bool TakeQuoted(std::string& name) {
        if (!Take("\"")) return false;
        const std::size_t end = path_.find('"', pos_);
        // The opening quote stays consumed in this case, so the caller has to give up on the path;
        // both uses in ParsePath do so by raising an error.
        if (end == std::string::npos) return false;
        name = path_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }

private:
    const std::string& path_;
    std::size_t pos_ = 0;
};

// ParsePath fills in only the fields that belong to the kind of path. The others stay -1, and for
// a view item a Document of -1 means that the item is global.
struct TParsedPath {
    enum Kind { kCommand, kViewItem, kLocale } PathKind = kCommand;
    int Command = -1;
    int ViewItem = -1;
    int Document = -1;
};

[[noreturn]] void BadPath(const std::string& path, const std::string& why) {
    throw EPdfControlError("Invalid path '" + path + "': " + why);
}

TParsedPath ParsePath(const std::string& path) {
    TPathReader r(path);
    TParsedPath parsed;
    if (r.Take("Commands[")) {
        long long number = 0;
        std::string name;
        if (r.TakeNumber(number)) {
            // Up to twelve digits get this far, so the range is checked before the number is
            // narrowed to int.
            if (number <= 0 || number > 0x7FFFFFFF) BadPath(path, "unknown command number");
            parsed.Command = TPdfCommandModel::FindCommandNumber(static_cast<int>(number));
            if (parsed.Command < 0) BadPath(path, "unknown command number");
        } else if (r.TakeQuoted(name)) {
            parsed.Command = TPdfCommandModel::FindCommand(name);
            if (parsed.Command < 0) BadPath(path, "unknown command");
        } else {
            BadPath(path, "command name or number expected");
        }
        // The text must end here, so a path with anything after the property is refused.
        if (!r.Take("].State") || !r.AtEnd()) BadPath(path, "\"].State\" expected");
        parsed.PathKind = TParsedPath::kCommand;
        return parsed;
    }
    if (r.Take("International.LocaleID")) {
        if (!r.AtEnd()) BadPath(path, "unexpected text");
        parsed.PathKind = TParsedPath::kLocale;
        return parsed;
    }
    bool perDocument = false;
    if (r.Take("Documents[")) {
        long long number = 0;
        if (!r.TakeNumber(number) || !r.Take("].")) BadPath(path, "document number expected");
        // Only the range is checked here. Whether the document exists is up to SetProperty and
        // GetProperty, as parsing knows nothing of the model's state.
        if (number < 0 || number > 0x7FFFFFFF) BadPath(path, "unknown document");
        parsed.Document = static_cast<int>(number);
        perDocument = true;
    }
    bool pane = false;
    if (r.Take("View.Bars[")) {
        pane = false;
    } else if (r.Take("View.Panes[")) {
        pane = true;
    } else {
        BadPath(path, "unknown property");
    }
    std::string name;
    if (!r.TakeQuoted(name) || !r.Take("].Visible") || !r.AtEnd())
        BadPath(path, "name and \"].Visible\" expected");
    parsed.ViewItem = FindPdfViewItem(name);
    if (parsed.ViewItem < 0) BadPath(path, "unknown bar or pane");
    const TPdfViewItemInfo& info = PdfViewItemTable()[parsed.ViewItem];
    // The look-up by name covers bars and panes alike, so the kind written in the path is compared
    // with the table.
    if (info.Pane != pane) BadPath(path, pane ? "not a pane" : "not a bar");
    // Equality catches both wrong pairings at once: a global item with a document, and an item
    // kept per document without one.
    if (info.Global == perDocument)
        BadPath(path, info.Global ? "a global item has no document" : "a document is needed");
    parsed.PathKind = TParsedPath::kViewItem;
    return parsed;
}

// Takes text only, in any case. A number such as 1 is refused, although VisibleFromValue accepts
// it.
bool StateFromValue(const TPdfValue& value) {
    if (value.IsText()) {
        const std::string s = Lower(value.AsText());
        if (s == "online") return true;
        if (s == "offline") return false;
    }
    throw EPdfControlError("Invalid command state (\"Online\" or \"Offline\" expected)");
}

bool VisibleFromValue(const TPdfValue& value) {
    if (value.IsByte() || value.IsInt()) {
        const std::int32_t v = value.AsInt();
        // A number other than 0 or 1 is not taken as true; it falls through to the error at the
        // end.
        if (v == 0 || v == 1) return v == 1;
    } else if (value.IsText()) {
        const std::string s = Lower(value.AsText());
        if (s == "1" || s == "true") return true;
        if (s == "0" || s == "false") return false;
    }
    throw EPdfControlError("Invalid visibility (1 or 0 expected)");
}

}  // namespace

void TPdfCommandModel::SetProperty(const std::string& path, const TPdfValue& value) {
    const TParsedPath parsed = ParsePath(path);
    switch (parsed.PathKind) {
        case TParsedPath::kCommand:
            // The value is converted before SetOnline runs, so a bad value raises its error with
            // the state unchanged.
            SetOnline(parsed.Command, StateFromValue(value));
            return;
        case TParsedPath::kViewItem: {
            const bool visible = VisibleFromValue(value);
            if (parsed.Document >= 0 && !HasDocument(parsed.Document))
                throw EPdfControlError("No document #" + std::to_string(parsed.Document));
            SetVisible(parsed.ViewItem, parsed.Document, visible);
            return;
        }
        case TParsedPath::kLocale: {
            std::int32_t id = 0;
            if (value.IsInt() || value.IsByte()) {
                id = value.AsInt();
            } else if (value.IsText()) {
                const std::string& text = value.AsText();
                // The whole text has to be a number that fits 32 bits. "1033" passes; "1033x"
                // stops before its end, "+1033" is refused because from_chars takes no plus sign,
                // and a number too large sets the error code. The result goes to a local variable,
                // so a failure leaves the current locale alone.
                const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
                if (ec != std::errc() || end != text.data() + text.size() || text.empty())
                    throw EPdfControlError("Invalid locale id");
            } else {
                throw EPdfControlError("Invalid locale id");
            }
            if (id == localeId_) return;
            localeId_ = id;
            TPdfChange change;
            change.Kind = TPdfChangeKind::Locale;
            Notify(change);
            return;
        }
    }
}

TPdfValue TPdfCommandModel::GetProperty(const std::string& path) const {
    const TParsedPath parsed = ParsePath(path);
    switch (parsed.PathKind) {
        case TParsedPath::kCommand:
            return TPdfValue::Text(IsOnline(parsed.Command) ? "Online" : "Offline");
        case TParsedPath::kViewItem:
            // IsVisible would answer false for an unknown document, which could not be told from a
            // hidden item, so the error is raised here.
            if (parsed.Document >= 0 && !HasDocument(parsed.Document))
                throw EPdfControlError("No document #" + std::to_string(parsed.Document));
            return TPdfValue::Byte(IsVisible(parsed.ViewItem, parsed.Document) ? 1 : 0);
        case TParsedPath::kLocale:
            return TPdfValue::Int(localeId_);
    }
    return {};
}

void TPdfCommandModel::SetDocumentProperty(int document, const std::string& name, const TPdfValue& value) {
    Document(document);  // raises for an unknown document
    // "modified" is the only property, in any case. The document is checked first, so an unknown
    // document is the error reported when both are wrong.
    if (Lower(name) != "modified") throw EPdfControlError("Unknown document property '" + name + "'");
    SetModified(document, VisibleFromValue(value));
}

TPdfValue TPdfCommandModel::GetDocumentProperty(int document, const std::string& name) const {
    const TDocumentState& state = Document(document);
    if (Lower(name) != "modified") throw EPdfControlError("Unknown document property '" + name + "'");
    return TPdfValue::Byte(state.Modified ? 1 : 0);
}

// Throws at the first condition that fails and returns quietly when the markup may be added; the
// model itself is not changed. The order is document, command, then the markup's own shape.
void TPdfCommandModel::CheckMarkup(int document, const TPdfMarkup& markup) const {
    if (!HasDocument(document)) throw EPdfControlError("No document is open");
    const char* command = PdfMarkupCommand(markup.Kind);
    // Each kind of markup depends on the command that creates it, so switching that command
    // Offline also blocks markups passed in by code. A command name missing from the table counts
    // as Offline too.
    if (!IsOnline(command)) throw EPdfControlError(std::string("Command ") + command + " is Offline");
    std::string why;
    if (!PdfMarkupIsWellFormed(markup, why)) throw EPdfControlError("Markup refused: " + why);
}

// ---------------------------------------------------------------------------------------------
// Cosmetic settings

void TPdfCommandModel::SetSettings(const TPdfCosmeticSettings& settings) {
    TPdfCosmeticSettings s = settings;
    // LoadSettings casts stored numbers straight to the enumerations, so values outside them can
    // arrive here and are replaced by a default.
    const int mode = static_cast<int>(s.ZoomMode);
    if (mode < 0 || mode > 2) s.ZoomMode = TPdfZoomMode::FitWidth;
    // Numbers are moved to the nearest limit instead of being refused: a zoom of 5 becomes 10, and
    // 9000 becomes 6400.
    s.ZoomPercent = std::clamp(s.ZoomPercent, 10, 6400);
    const int layout = static_cast<int>(s.Layout);
    if (layout < 0 || layout > 2) s.Layout = TPdfPageLayout::Continuous;
    s.PaneWidth = std::clamp(s.PaneWidth, 80, 2000);
    // Compared after the limits are applied, so asking for 9000 while the zoom is 6400 counts as
    // no change and notifies nobody.
    const bool same = s.ZoomMode == settings_.ZoomMode && s.ZoomPercent == settings_.ZoomPercent &&
                      s.Layout == settings_.Layout && s.PaneWidth == settings_.PaneWidth;
    settings_ = s;
    if (same) return;
    TPdfChange change;
    change.Kind = TPdfChangeKind::Settings;
    Notify(change);
}

namespace {

// "HKCU\Software\..." into root and key.
void SplitRegistryLocation(const std::string& location, RegRoot& root, std::string& key) {
    // Splits at the first backslash only: "HKCU\Software\App" gives the root HKCU and the key
    // "Software\App".
    const std::size_t sep = location.find('\\');
    if (sep == std::string::npos || !RegRootFromName(location.substr(0, sep), root))
        throw EPdfControlError("Invalid registry location '" + location + "'");
    key = location.substr(sep + 1);
    // A location that names just a root is refused, so settings are never read from or written to
    // the root itself.
    if (NormalizeRegKeyPath(key).empty()) throw EPdfControlError("Invalid registry location '" + location + "'");
}

}  // namespace

void TPdfCommandModel::LoadSettings(const std::string& source) {
    RegRoot root = HKEY_CURRENT_USER;
    std::string key;
    SplitRegistryLocation(source, root, key);
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    if (!reg.OpenKeyReadOnly(key)) return;  // nothing stored yet
    // Starts from the current settings, so a value that cannot be read keeps what it has now.
    TPdfCosmeticSettings s = settings_;
    std::int32_t v = 0;
    if (reg.ReadInteger("ZoomMode", v)) s.ZoomMode = static_cast<TPdfZoomMode>(v);
    if (reg.ReadInteger("ZoomPercent", v)) s.ZoomPercent = v;
    if (reg.ReadInteger("Layout", v)) s.Layout = static_cast<TPdfPageLayout>(v);
    if (reg.ReadInteger("PaneWidth", v)) s.PaneWidth = v;
    // All values are handed over together, so observers hear of one change at most, and the limits
    // are applied to what was stored.
    SetSettings(s);
}

void TPdfCommandModel::SaveSettings(const std::string& destination) const {
    RegRoot root = HKEY_CURRENT_USER;
    std::string key;
    SplitRegistryLocation(destination, root, key);
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(root);
    if (!reg.OpenKey(key, true)) throw EPdfControlError("Cannot open '" + destination + "': " + reg.LastError());
    // The names and the number format have to match what LoadSettings reads. Writing stops at the
    // first failure, so the values before it may already be stored when the error is raised.
    const bool ok = reg.WriteInteger("ZoomMode", static_cast<std::int32_t>(settings_.ZoomMode)) &&
                    reg.WriteInteger("ZoomPercent", settings_.ZoomPercent) &&
                    reg.WriteInteger("Layout", static_cast<std::int32_t>(settings_.Layout)) &&
                    reg.WriteInteger("PaneWidth", settings_.PaneWidth);
    if (!ok) throw EPdfControlError("Cannot write '" + destination + "': " + reg.LastError());
}

// ---------------------------------------------------------------------------------------------

int TPdfCommandModel::AddObserver(TObserver observer) {
    // Handles only count up, so an old handle cannot remove an observer that was added later.
    const int handle = nextObserver_++;
    observers_.emplace_back(handle, std::move(observer));
    return handle;
}

void TPdfCommandModel::RemoveObserver(int handle) {
    // An unknown handle has no effect. The others keep their order, so observers are called in the
    // order in which they were added.
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [handle](const auto& o) { return o.first == handle; }),
                     observers_.end());
}

void TPdfCommandModel::Notify(const TPdfChange& change) {
    // A copy: an observer may add or remove observers.
    const auto observers = observers_;
    // An observer removed during this round is still called in it, and one added now hears only of
    // later changes. If an observer changes the model itself, that inner change reaches everyone
    // before the outer one has gone round. An exception from an observer keeps the rest from being
    // called, though the new state is already stored.
    for (const auto& o : observers) o.second(change);
}

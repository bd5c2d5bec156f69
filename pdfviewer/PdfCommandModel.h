#pragma once
// The command model of our PDF viewer control: every command with its state, the bars and panes
// with their visibility (global, or per open document), the documents' "Modified" marks, the
// locale and the cosmetic settings. Headless; the Qt control only observes it, so a command's
// state decides everything that can reach it.
//
// Paths (names and key words compare ignoring case):
//   Commands["Print"].State             "Online" / "Offline"
//   Commands[#33412].State              the same by number
//   View.Bars["Menu"].Visible           a global bar or pane
//   Documents[#3].View.Panes["Bookmarks"].Visible
//   International.LocaleID
// An unknown path, name, document or value raises EPdfControlError and changes nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pdfviewer/PdfControlTypes.h"

// Where the control keeps its cosmetic settings by default (under HKEY_CURRENT_USER).
inline constexpr const char* kPdfCtrlSettingsKey = "Software\\Corvantis_PDF_Viewer\\CtrlSettings";

// One command: its name (empty for commands known only by number) and its number (0: none).
struct TPdfCommandInfo {
    const char* Name = "";
    int Number = 0;
};

// Every command of the control, in a fixed order; indexes into this table are command ids.
const std::vector<TPdfCommandInfo>& PdfCommandTable();

// One bar or pane: "global" items have no document prefix in their path.
struct TPdfViewItemInfo {
    const char* Name = "";
    bool Pane = false;
    bool Global = false;
    bool DefaultVisible = false;
};

// The 21 bars and panes.
const std::vector<TPdfViewItemInfo>& PdfViewItemTable();
// Index into PdfViewItemTable, -1 when unknown (ignoring case).
int FindPdfViewItem(const std::string& name);

// Zoom modes and page layouts of the cosmetic settings.
enum class TPdfZoomMode : int { Fixed = 0, FitWidth = 1, FitPage = 2 };
enum class TPdfPageLayout : int { Continuous = 0, SinglePage = 1, Facing = 2 };

// What the control keeps in the registry: how the user likes to look at documents, never what
// the publisher allows.
struct TPdfCosmeticSettings {
    TPdfZoomMode ZoomMode = TPdfZoomMode::FitWidth;
    int ZoomPercent = 100;           // for TPdfZoomMode::Fixed, 10 to 6400
    TPdfPageLayout Layout = TPdfPageLayout::Continuous;
    int PaneWidth = 220;             // pixels, 80 to 2000
};

// What changed, for the observers.
enum class TPdfChangeKind { Command, ViewItem, Modified, Documents, Locale, Settings };

struct TPdfChange {
    TPdfChangeKind Kind = TPdfChangeKind::Command;
    int Command = -1;        // Command: the command id
    int ViewItem = -1;       // ViewItem: index into PdfViewItemTable
    int Document = -1;       // ViewItem (per-document items), Modified, Documents
};

class TPdfCommandModel {
public:
    using TObserver = std::function<void(const TPdfChange&)>;

    TPdfCommandModel();
    TPdfCommandModel(const TPdfCommandModel&) = delete;
    TPdfCommandModel& operator=(const TPdfCommandModel&) = delete;

    // Commands. Ids are indexes into PdfCommandTable(); -1 when unknown.
    static int FindCommand(const std::string& name);
    static int FindCommandNumber(int number);
    bool IsOnline(int command) const;
    // False for an unknown name.
    bool IsOnline(const std::string& name) const;
    void SetOnline(int command, bool online);

    // Bars and panes. A per-document item needs an open document id; a global one ignores it.
    bool IsVisible(int viewItem, int document) const;
    bool IsVisible(const std::string& name, int document) const;
    // Raises for an unknown document (per-document items only).
    void SetVisible(int viewItem, int document, bool visible);

    // Documents: ids are never reused within one model.
    int AddDocument();
    void RemoveDocument(int document);
    bool HasDocument(int document) const;
    // The most recently added document still open, -1 when none.
    int ActiveDocument() const { return active_; }
    bool IsModified(int document) const;
    void SetModified(int document, bool modified);

    // The object model's paths.
    void SetProperty(const std::string& path, const TPdfValue& value);
    TPdfValue GetProperty(const std::string& path) const;
    // Document properties ("Modified").
    void SetDocumentProperty(int document, const std::string& name, const TPdfValue& value);
    TPdfValue GetDocumentProperty(int document, const std::string& name) const;

    // Refuses (raises) a markup whose tool command is Offline, for a document that is not open,
    // or with broken geometry.
    void CheckMarkup(int document, const TPdfMarkup& markup) const;

    int LocaleId() const { return localeId_; }

    const TPdfCosmeticSettings& Settings() const { return settings_; }
    // Values out of range are brought into range.
    void SetSettings(const TPdfCosmeticSettings& settings);
    // From and to a registry location "HKCU\<key>" or "HKEY_CURRENT_USER\<key>" (also HKLM for
    // reading). A missing key leaves the settings as they are; a location that cannot be named
    // or written raises.
    void LoadSettings(const std::string& source);
    void SaveSettings(const std::string& destination) const;

    // Observers are called after every change, in the order they were added.
    int AddObserver(TObserver observer);
    void RemoveObserver(int handle);

private:
    struct TDocumentState {
        std::vector<bool> Visible;   // by view item; global items unused
        bool Modified = false;
    };

    void Notify(const TPdfChange& change);
    TDocumentState& Document(int document);
    const TDocumentState& Document(int document) const;

    std::vector<bool> online_;
    std::vector<bool> globalVisible_;
    std::map<int, TDocumentState> documents_;
    int nextDocument_ = 1;
    int active_ = -1;
    std::int32_t localeId_ = 0;
    TPdfCosmeticSettings settings_;
    std::vector<std::pair<int, TObserver>> observers_;
    int nextObserver_ = 1;
};

#pragma once
// IYarvMainView: all that the presenters of the main window (TYarvMainController) ask of the
// window. A control is named by its objectName (the names are YarvMainControls.h); the window
// owns the widgets and knows their kinds, so the presenters need neither the widget members nor
// Qt's widget classes. The binding table (YarvMainBinding.h) goes through this interface only,
// and tests put a stand-in view in the window's place.
//
// A name the window does not have is a fault of the caller: the calls throw std::logic_error.
// Where a part of the window is more than one control (the ribbon's pages, the page area's
// sheets, the File menu, the recent-project list, the data page's file list, the logging button,
// the picture boxes, the busy and helper windows) the window offers named operations and keeps
// the widget logic.
//
// Events come back the same way: a presenter hands the window a handler for a control's event
// (OnClicked, OnToggled, ...). The window runs every handler inside a guard: an exception that
// escapes it (such as a control name the window does not have) is logged and shown in an error
// box, and the program goes on.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ListItemView.h"
#include "generator/YarvSplashTiming.h"
#include "engine/acrdbUtils.h"

class TLanguage;
class TWorkProgress;

// One entry of a recent-project list.
struct TRecentProject {
    std::string Name;
    std::string Path;
    bool Exists = false;  // a project whose file is gone is shown in red
};

// How a picture box shows its picture: at its own size, or fitted into the box's designed size
// (the box shrinks to the picture's shape while it shows one).
enum class TPictureFit { Natural, IntoBox };

// The busy windows: the progress window of project work, the animation of a publish run.
enum class TBusyLook { Progress, Publish };

// The panels of the File menu's right side.
enum class TFileMenuPanel { Recent, Create, Copy };

// An entry of a list the publisher clicked: the value it carries (a project file) and its text id.
struct TListEntryClick {
    std::string Value;
    int Tag = 0;
};

class IYarvMainView {
public:
    virtual ~IYarvMainView() = default;

    // The text of a text field.
    virtual std::string ControlText(std::string_view control) const = 0;
    // silent: the field's signals are blocked while the text changes.
    virtual void SetControlText(std::string_view control, const std::string& text, bool silent) = 0;

    // Whether a check box or radio button is checked.
    virtual bool ControlChecked(std::string_view control) const = 0;
    // silent: without the control's rule (its signals are blocked). A radio button can be
    // unchecked too, which leaves its group with none checked.
    virtual void SetControlChecked(std::string_view control, bool checked, bool silent) = 0;

    // Whether the control itself is enabled, whatever its parents are (the window takes input
    // away from its children while a worker runs).
    virtual bool ControlEnabled(std::string_view control) const = 0;
    virtual void SetControlEnabled(std::string_view control, bool enabled) = 0;
    // Whether the control takes input: enabled itself and all its parents.
    virtual bool ControlUsable(std::string_view control) const = 0;
    // Presses a button as the user would: nothing happens when it does not take input.
    virtual void ClickControl(std::string_view control) = 0;

    // Choice lists (combo boxes): the chosen entry (-1: none), its text, the number of entries.
    virtual int ChoiceIndex(std::string_view control) const = 0;
    virtual std::string ChoiceText(std::string_view control) const = 0;
    virtual int ChoiceCount(std::string_view control) const = 0;
    virtual void SetChoiceIndex(std::string_view control, int index, bool silent) = 0;
    // Chooses the first entry with exactly this text; false (nothing changed) when none has it.
    virtual bool SelectChoice(std::string_view control, const std::string& text, bool silent) = 0;
    // Replaces the entries of a choice list (none chosen after, unless the list chooses its first).
    virtual void SetChoiceEntries(std::string_view control, const std::vector<std::string>& texts) = 0;

    // Number fields (spin boxes).
    virtual int ControlValue(std::string_view control) const = 0;
    virtual void SetControlValue(std::string_view control, int value) = 0;

    // Check lists: the texts of the checked entries in list order; checking exactly the first
    // entry of each given text (the others unchecked), without the list's rule.
    virtual std::vector<std::string> CheckedEntries(std::string_view control) const = 0;
    virtual void SetCheckedEntries(std::string_view control, const std::vector<std::string>& texts) = 0;
    // Replaces the entries of a check list: each one checkable by the user, none checked.
    virtual void SetCheckListEntries(std::string_view control, const std::vector<std::string>& texts) = 0;

    // Whether a control is shown by its own flag (a control on a sheet not shown counts as shown).
    virtual bool ControlVisible(std::string_view control) const = 0;
    virtual void SetControlVisible(std::string_view control, bool visible) = 0;
    // The text a label shows (rich text, such as a link, is shown as such).
    virtual void SetLabelText(std::string_view control, const std::string& text) = 0;
    // The hint (tool tip) of a control.
    virtual void SetControlHint(std::string_view control, const std::string& text) = 0;
    // The size a control has now.
    virtual int ControlWidth(std::string_view control) const = 0;
    virtual int ControlHeight(std::string_view control) const = 0;
    // Whether a picture box holds a picture.
    virtual bool ControlHasPicture(std::string_view control) const = 0;

    // The window's title, shown in the ribbon's caption as well.
    virtual void ShowCaption(const std::string& caption) = 0;

    // The ribbon's pages, named by their page widgets: a name that is no page of the ribbon
    // throws. RibbonPageAt: the page of a tab index, empty for none.
    virtual void SetRibbonPageEnabled(std::string_view page, bool enabled) = 0;
    virtual std::string ActiveRibbonPage() const = 0;
    // Runs the ribbon's page-change events when the page changes.
    virtual void SetActiveRibbonPage(std::string_view page) = 0;
    virtual std::string RibbonPageAt(int index) const = 0;

    // The page area's sheets: the shown one (empty: none) and showing one; a name that is no
    // sheet of the page area throws.
    virtual std::string ShownSheet() const = 0;
    virtual void ShowSheet(std::string_view sheet) = 0;
    // The sheets are reached through the ribbon only: their tabs are hidden.
    virtual void HideSheetTabs() = 0;
    // Stacks the page area over the ribbon and the File menu's frame over both.
    virtual void RaiseFileMenuOverPages() = 0;

    // The File menu's drop-down frame. Opening raises it over the page area; the File button
    // shows the state without running its command.
    virtual bool FileMenuOpen() const = 0;
    virtual void SetFileMenuOpen(bool open) = 0;

    // A recent-project list: its first item (the heading) and its last keep - 1 items stay, the
    // entries go in after the heading.
    virtual void ShowRecentProjects(std::string_view list, int keep, const std::vector<TRecentProject>& entries) = 0;

    // The data page's file list. Entries carry the engine item they show (IListItem::Data);
    // update fills or changes them through the engine's list interface.
    virtual void SetDataListHeadings(const std::string& name, const std::string& details) = 0;
    virtual void ClearDataList() = 0;
    virtual void UpdateDataList(const std::function<void(IListItems&)>& update) = 0;
    // Sorts by the first column, ascending.
    virtual void SortDataList() = 0;
    // The engine items of the selected entries in selection order, and of the current entry
    // (nullptr: none).
    virtual std::vector<const void*> SelectedDataEntries() const = 0;
    virtual const void* CurrentDataEntry() const = 0;
    virtual void RemoveSelectedDataEntries() = 0;

    // A publish button shows whether its publication exists: a tick in place of its own picture
    // (its property "Published" says which).
    virtual void ShowPublished(std::string_view button, bool published) = 0;

    // The logging button: checked and its picture follow the log's state.
    virtual void ShowLoggingState(bool on) = 0;

    // ---- Picture boxes
    // Decodes encoded picture bytes ("jpeg", "bmp", "ico") into the box, with a bound on the
    // memory the decoding may take. False when they do not decode: the box stays empty and error
    // says why.
    virtual bool ShowPicture(std::string_view box, const TPictureBytes& bytes, const char* format, TPictureFit fit,
                             std::string& error) = 0;
    // Empties the box; IntoBox gives it its designed size again.
    virtual void ClearPicture(std::string_view box, TPictureFit fit) = 0;
    // The picture a box shows, encoded at its full size in the format; empty for an empty box
    // and when it cannot be encoded.
    virtual TPictureBytes EncodedPicture(std::string_view box, const char* format) const = 0;

    // ---- Events of the controls, by name (a name of the wrong kind throws std::logic_error)
    // A button, a clickable picture or label, or a menu item was clicked.
    virtual void OnClicked(std::string_view control, std::function<void()> handler) = 0;
    // A check box or radio button changed its state (also when code sets it without silence).
    virtual void OnToggled(std::string_view control, std::function<void(bool)> handler) = 0;
    // The publisher chose an entry of a choice list (not when code sets it).
    virtual void OnActivated(std::string_view control, std::function<void(int)> handler) = 0;
    // A text field's text changed (also when code sets it without silence).
    virtual void OnTextChanged(std::string_view control, std::function<void(const std::string&)> handler) = 0;
    // The selection of a list changed.
    virtual void OnSelectionChanged(std::string_view control, std::function<void()> handler) = 0;
    // An entry of a list was clicked.
    virtual void OnEntryClicked(std::string_view control, std::function<void(const TListEntryClick&)> handler) = 0;
    // The publisher checked or unchecked an entry of a check list (not when code sets it).
    virtual void OnEntryCheckedByUser(std::string_view control, std::function<void()> handler) = 0;
    // A link of a label was clicked.
    virtual void OnLinkActivated(std::string_view control, std::function<void(const std::string&)> handler) = 0;
    // The ribbon's events: a page is about to change (from, to), a page changed (its index), the
    // help button.
    virtual void OnRibbonPageChanging(std::function<void(int, int)> handler) = 0;
    virtual void OnRibbonPageChanged(std::function<void(int)> handler) = 0;
    virtual void OnRibbonHelp(std::function<void()> handler) = 0;

    // ---- The File menu's panels
    // The menu's frame was shown.
    virtual void OnFileMenuShown(std::function<void()> handler) = 0;
    // Shows a panel: the recent projects (filled again), the new-project form (emptied, the last
    // project's folder proposed) or the copy form (the last project proposed).
    virtual void ShowFileMenuPanel(TFileMenuPanel panel) = 0;
    // The project file the copy form proposes (empty: none).
    virtual std::string ProjectToCopy() const = 0;

    // ---- Busy: the wait cursor, no input to the window's controls, and the busy window of that
    // look shown over the window (EndBusyLook undoes all of it). work: the work whose step,
    // count and Cancel button the busy window shows; nullptr: the animation alone.
    virtual void ShowBusyLook(TBusyLook look, TWorkProgress* work) = 0;
    virtual void EndBusyLook(TBusyLook look) = 0;

    // ---- The windows beside the main window
    // The splash: shown with the version (returns after its first step), closed, hidden.
    virtual void ShowSplash(const std::string& versionText, const TSplashTiming& timing) = 0;
    virtual void CloseSplash() = 0;
    virtual void HideSplash() = 0;
    // The busy windows, the start help and the log window, made once (the start help shows the
    // program's own help).
    virtual void CreateHelperWindows(const std::string& programFile) = 0;
    virtual bool HasStartHelp() const = 0;
    virtual bool StartHelpShown() const = 0;
    // Shows the start help (its "do not display" box unticked) in front of the window.
    virtual void ShowStartHelp() = 0;
    virtual void RaiseStartHelp() = 0;
    virtual void ActivateStartHelp() = 0;
    // The start help was closed.
    virtual void OnStartHelpClosed(std::function<void()> handler) = 0;
    // The About window of the program file, until it is closed.
    virtual void ShowAbout(const std::string& programFile) = 0;

    // ---- The window itself
    // Translates every control by its text id.
    virtual void TranslateControls(TLanguage& language) = 0;
    // Closes the window from the event loop, after the command that asks for it.
    virtual void CloseWindowLater() = 0;
};

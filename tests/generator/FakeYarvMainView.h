/*
 * Keeps a window's state as plain data, so that presenters can be driven and looked at without
 * widgets on screen. Calls that name a control go through one checked lookup into a map which the
 * constructor fills and nothing later extends. Registration appends handlers to the control's
 * record or to view-wide lists; a change stores its new state first and then runs a copy of the
 * matching handlers, so a handler that reads the view sees the new state. The data list, the
 * ribbon and the file menu have their own members beside the map. A test acts through the methods
 * for the publisher's hand and then reads the public fields or a control's record.
 */
#pragma once
// TFakeYarvMainView: a stand-in for the generator's main window, without widgets. It holds the
// controls the presenters name (YarvMainControls.h) with their kinds and plain state, keeps the
// handlers the presenters hand it, and runs them the way the window's controls would: a check
// set without silence runs its toggled handlers, a click runs nothing on a control that takes no
// input, a choice runs its handlers only when the publisher makes it. A name it does not have,
// or one used as the wrong kind of control, throws std::logic_error, as the window does; the
// handlers' exceptions are not caught here, so a test sees them.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "generator/YarvMainControls.h"
#include "generator/YarvMainView.h"

namespace gentest {

// Presenters see only the interface, while tests also use the publisher's methods and the public
// fields. Both sides work on the same records, so what a presenter sets is what a later click or
// choice meets.
class TFakeYarvMainView : public IYarvMainView {
public:
    // One record serves all kinds of control, and which fields matter depends on Kind. The kind
    // checks in the accessors keep a presenter from, say, storing a number in a check box.
    struct TControl {
        TControlKind Kind = TControlKind::Widget;
        std::string Text;
        std::string Hint;
        bool Checked = false;
        bool Enabled = true;
        bool Visible = true;
        int Value = 0;
        // Position of the chosen entry in Entries, or -1 for no choice. Setters store it
        // unchecked, so readers must test the range as ChoiceText does.
        int Index = -1;
        std::vector<std::string> Entries;
        // Runs parallel to Entries in a check list: element i tells whether entry i is checked.
        // SetCheckListEntries sizes both together; a drop-down choice fills Entries alone and
        // leaves this empty.
        std::vector<bool> EntryChecked;
        // The encoded bytes as they were handed in, not the decoded image. Empty means that the
        // box shows no picture.
        TPictureBytes Picture;
        // The format the bytes were decoded with, kept because EncodedPicture has to decode them
        // again.
        std::string PictureFormat;
        std::vector<std::function<void()>> Clicked;
        std::vector<std::function<void(bool)>> Toggled;
        std::vector<std::function<void(int)>> Activated;
        std::vector<std::function<void(const std::string&)>> TextChanged;
        std::vector<std::function<void()>> SelectionChanged;
        std::vector<std::function<void(const TListEntryClick&)>> EntryClicked;
        std::vector<std::function<void()>> EntryCheckedByUser;
        std::vector<std::function<void(const std::string&)>> LinkActivated;
        std::vector<TRecentProject> Recent;
        bool Published = false;
    };

    // One entry of the data list.
    struct TEntry final : IListItem {
        // The caller's own object behind the entry. The view only hands the pointer back: it
        // neither reads through it nor frees it.
        const void* Item = nullptr;
        std::string Caption;
        std::vector<std::string> SubItems;
        bool Selected = false;
        const void* Data() const override { return Item; }
        void SetData(const void* data) override { Item = data; }
        void SetCaption(const std::string& caption) override { Caption = caption; }
        void SetImageIndex(int) override {}
        int SubItemCount() const override { return static_cast<int>(SubItems.size()); }
        void AddSubItem(const std::string& text) override { SubItems.push_back(text); }
        // The column must have been added with AddSubItem before: at() throws std::out_of_range
        // for an index past the end, and a negative one becomes a huge size_t and throws too.
        void SetSubItem(int index, const std::string& text) override { SubItems.at(static_cast<std::size_t>(index)) = text; }
    };

    TFakeYarvMainView() {
        // This is the one place where operator[] may create records. Lookups use find() instead,
        // so a misspelt name throws rather than quietly adding a control.
        for (const TControlName& control : kMainWindowControls) controls_[control.Name].Kind = control.Kind;
        // The ribbon's pages in the window's order.
        ribbon_ = {YarvControl::AdvPageStart, YarvControl::AdvPagePublish, YarvControl::AdvPageExtras,
                   YarvControl::AdvPageHelp};
        // Written directly and not through SetActiveRibbonPage: this is the starting state, not a
        // change of page.
        activeRibbonPage_ = 0;
        shownSheet_ = YarvControl::AdvTabSheetIntro;
    }

    // ---- The publisher's hand
    // A click as the publisher makes it: nothing when the control takes no input; a checkable
    // control turns over first.
    void Click(std::string_view name) {
        // The lookup comes before the test for input, so a wrong name or kind throws even while
        // the window takes no input.
        TControl& c = Control(name, {TControlKind::Button, TControlKind::Check, TControlKind::ClickLabel,
                                     TControlKind::MenuItem});
        if (!ControlUsable(name)) return;
        // Toggled handlers run inside this call, before the Clicked ones. Clicking an unchecked
        // box runs Toggled with true first, and the Clicked handlers then already read it as
        // checked.
        if (c.Kind == TControlKind::Check) SetControlChecked(name, !c.Checked, false);
        for (const auto& handler : Copy(c.Clicked)) handler();
    }
    // Typing the text that is already there runs no handler, because SetControlText returns early
    // on equal text.
    void Type(std::string_view name, const std::string& text) { SetControlText(name, text, false); }
    void Choose(std::string_view name, int index) {
        TControl& c = Control(name, {TControlKind::Choice});
        // Stored before the handlers run, so ChoiceText inside one gives the new entry. Choosing
        // the same index again still runs them, unlike typing the same text or setting the same
        // check.
        c.Index = index;
        for (const auto& handler : Copy(c.Activated)) handler(index);
    }
    // Checks or unchecks an entry of a check list as the publisher does.
    void CheckEntryByUser(std::string_view name, const std::string& text, bool checked) {
        // Entries are found by their exact text; of two equal texts the first is taken.
        TControl& c = Control(name, {TControlKind::List});
        const auto at = std::find(c.Entries.begin(), c.Entries.end(), text);
        if (at == c.Entries.end()) throw std::logic_error("No entry " + text);
        c.EntryChecked[static_cast<std::size_t>(at - c.Entries.begin())] = checked;
        // These handlers get no argument and must ask CheckedEntries for the state, so the flag
        // has to be stored by now.
        for (const auto& handler : Copy(c.EntryCheckedByUser)) handler();
    }
    void ClickEntry(std::string_view name, const TListEntryClick& entry) {
        // The click is passed on as the test built it; it is not compared with the entries the
        // list holds.
        for (const auto& handler : Copy(Control(name, {TControlKind::List}).EntryClicked)) handler(entry);
    }
    void ClickLink(std::string_view name, const std::string& link) {
        for (const auto& handler : Copy(Control(name, {TControlKind::Label}).LinkActivated)) handler(link);
    }
    // Selects data-list entries by position, as the publisher does.
    void SelectDataEntries(std::initializer_list<int> positions) {
        // Clearing first makes the positions the whole new selection, so an empty list deselects
        // everything. The handlers run once for the whole change, not once for each entry.
        for (TEntry& entry : dataList_) entry.Selected = false;
        for (int at : positions) dataList_.at(static_cast<std::size_t>(at)).Selected = true;
        // The entries live in dataList_, but their selection handlers hang on the ListViewFiles
        // control, where OnSelectionChanged put them.
        for (const auto& handler : Copy(Control(YarvControl::ListViewFiles, {TControlKind::List}).SelectionChanged))
            handler();
    }
    // Moves the ribbon to a page as the publisher does (the ribbon's events run).
    void ChooseRibbonPage(std::string_view page) { SetActiveRibbonPage(page); }

    // ---- What the window shows
    TControl& Control(std::string_view name) { return Control(name, {}); }
    // A view of the live list: references to its entries can become invalid when a later update
    // adds, deletes or sorts.
    const std::vector<TEntry>& DataList() const { return dataList_; }
    std::string Caption;
    TFileMenuPanel FileMenuPanel = TFileMenuPanel::Recent;
    std::string ProjectToCopyPath;
    std::vector<TBusyLook> BusyLooks;  // shown and not yet ended
    // The window-wide switch that the busy looks turn. It lies over each control's own Enabled
    // flag and leaves that flag as it was.
    bool InputEnabled = true;
    bool LoggingOn = false;
    bool CloseAsked = false;
    int Translations = 0;
    bool SplashShown = false;
    bool HelperWindowsMade = false;
    bool StartHelpVisible = false;
    std::string AboutShownFor;

    // ---- IYarvMainView
    std::string ControlText(std::string_view control) const override { return Get(control, {TControlKind::Text}).Text; }
    void SetControlText(std::string_view control, const std::string& text, bool silent) override {
        TControl& c = Control(control, {TControlKind::Text});
        // Equal text ends here even when silence was not asked for. This also lets a handler write
        // the same text back without starting an endless round.
        if (c.Text == text) return;
        c.Text = text;
        if (!silent) {
            for (const auto& handler : Copy(c.TextChanged)) handler(text);
        }
    }
    bool ControlChecked(std::string_view control) const override { return Get(control, {TControlKind::Check}).Checked; }
    void SetControlChecked(std::string_view control, bool checked, bool silent) override {
        TControl& c = Control(control, {TControlKind::Check});
        // Setting the state a control already has runs nothing: with Checked true, a further call
        // with true leaves the Toggled handlers alone.
        if (c.Checked == checked) return;
        c.Checked = checked;
        if (!silent) {
            for (const auto& handler : Copy(c.Toggled)) handler(checked);
        }
    }
    bool ControlEnabled(std::string_view control) const override { return Get(control, {}).Enabled; }
    void SetControlEnabled(std::string_view control, bool enabled) override { Control(control, {}).Enabled = enabled; }
    // Differs from ControlEnabled during a busy look: a control with Enabled true still answers
    // true there, but false here because InputEnabled is off.
    bool ControlUsable(std::string_view control) const override { return InputEnabled && Get(control, {}).Enabled; }
    // A click made by the program takes the publisher's path, so a control that takes no input
    // ignores it too.
    void ClickControl(std::string_view control) override { Click(control); }
    int ChoiceIndex(std::string_view control) const override { return Get(control, {TControlKind::Choice}).Index; }
    std::string ChoiceText(std::string_view control) const override {
        const TControl& c = Get(control, {TControlKind::Choice});
        // With three entries, indexes 0 to 2 give a text; -1 or 3 gives an empty string instead of
        // reading outside the vector.
        return c.Index >= 0 && c.Index < static_cast<int>(c.Entries.size()) ? c.Entries[static_cast<std::size_t>(c.Index)]
                                                                             : std::string();
    }
    int ChoiceCount(std::string_view control) const override {
        return static_cast<int>(Get(control, {TControlKind::Choice}).Entries.size());
    }
    // The unnamed last argument is the wish for silence. It can be ignored because setting a
    // choice from the program runs no handlers here in either case.
    void SetChoiceIndex(std::string_view control, int index, bool) override {
        Control(control, {TControlKind::Choice}).Index = index;
    }
    bool SelectChoice(std::string_view control, const std::string& text, bool) override {
        TControl& c = Control(control, {TControlKind::Choice});
        const auto at = std::find(c.Entries.begin(), c.Entries.end(), text);
        // An unknown text leaves the earlier choice standing, and the caller learns of it only
        // through the result.
        if (at == c.Entries.end()) return false;
        c.Index = static_cast<int>(at - c.Entries.begin());
        return true;
    }
    void SetChoiceEntries(std::string_view control, const std::vector<std::string>& texts) override {
        TControl& c = Control(control, {TControlKind::Choice});
        c.Entries = texts;
        // New entries drop the earlier choice even if its text is still among them: two texts give
        // index 0, none gives -1.
        c.Index = texts.empty() ? -1 : 0;
    }
    int ControlValue(std::string_view control) const override { return Get(control, {TControlKind::Number}).Value; }
    void SetControlValue(std::string_view control, int value) override {
        Control(control, {TControlKind::Number}).Value = value;
    }
    std::vector<std::string> CheckedEntries(std::string_view control) const override {
        const TControl& c = Get(control, {TControlKind::List});
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < c.Entries.size(); ++i) {
            // Indexing by i relies on EntryChecked being as long as Entries. The result follows
            // the list's order, not the order in which entries were checked.
            if (c.EntryChecked[i]) texts.push_back(c.Entries[i]);
        }
        return texts;
    }
    void SetCheckedEntries(std::string_view control, const std::vector<std::string>& texts) override {
        TControl& c = Control(control, {TControlKind::List});
        // Unchecking all first makes the texts the complete new set. Texts the list does not hold
        // are skipped, whereas CheckEntryByUser throws for them.
        std::fill(c.EntryChecked.begin(), c.EntryChecked.end(), false);
        for (const std::string& text : texts) {
            const auto at = std::find(c.Entries.begin(), c.Entries.end(), text);
            if (at != c.Entries.end()) c.EntryChecked[static_cast<std::size_t>(at - c.Entries.begin())] = true;
        }
    }
    void SetCheckListEntries(std::string_view control, const std::vector<std::string>& texts) override {
        TControl& c = Control(control, {TControlKind::List});
        c.Entries = texts;
        // Resized together with Entries to keep the two parallel. No check is carried over, not
        // even for a text that stays in the list.
        c.EntryChecked.assign(texts.size(), false);
    }
    bool ControlVisible(std::string_view control) const override { return Get(control, {}).Visible; }
    void SetControlVisible(std::string_view control, bool visible) override { Control(control, {}).Visible = visible; }
    void SetLabelText(std::string_view control, const std::string& text) override {
        // Shares the Text field with edit controls, but ControlText accepts only the Text kind, so
        // a test reads a label through Control(name).Text.
        Control(control, {TControlKind::Label, TControlKind::Picture, TControlKind::ClickLabel}).Text = text;
    }
    void SetControlHint(std::string_view control, const std::string& text) override { Control(control, {}).Hint = text; }
    // Fixed sizes in place of a layout: 128 without a picture, 32 with one. The height returns the
    // same number, so each control counts as square.
    int ControlWidth(std::string_view control) const override { return Get(control, {}).Picture.empty() ? 128 : 32; }
    int ControlHeight(std::string_view control) const override { return ControlWidth(control); }
    bool ControlHasPicture(std::string_view control) const override {
        return !Get(control, {TControlKind::Picture}).Picture.empty();
    }
    void ShowCaption(const std::string& caption) override { Caption = caption; }
    void SetRibbonPageEnabled(std::string_view page, bool enabled) override {
        Control(page, {TControlKind::RibbonPage}).Enabled = enabled;
    }
    std::string ActiveRibbonPage() const override { return ribbon_[static_cast<std::size_t>(activeRibbonPage_)]; }
    void SetActiveRibbonPage(std::string_view page) override {
        // Called only for its check: an unknown name, or one that is no ribbon page, throws before
        // anything has changed.
        Control(page, {TControlKind::RibbonPage});
        const int index = static_cast<int>(std::find(ribbon_.begin(), ribbon_.end(), page) - ribbon_.begin());
        if (index == activeRibbonPage_) return;
        const int from = activeRibbonPage_;
        // Moved before both rounds of handlers, so the old page reaches them only as the first
        // argument. Going from the first page to the second runs the changing handlers with (0,
        // 1), then the changed ones with 1, and ActiveRibbonPage already names the second page in
        // both.
        activeRibbonPage_ = index;
        for (const auto& handler : Copy(ribbonChanging_)) handler(from, index);
        for (const auto& handler : Copy(ribbonChanged_)) handler(index);
    }
    std::string RibbonPageAt(int index) const override {
        return index >= 0 && index < static_cast<int>(ribbon_.size()) ? ribbon_[static_cast<std::size_t>(index)]
                                                                      : std::string();
    }
    std::string ShownSheet() const override { return shownSheet_; }
    void ShowSheet(std::string_view sheet) override {
        // The result is not needed; the call makes a wrong sheet name throw before shownSheet_ is
        // replaced.
        Control(sheet, {TControlKind::Sheet});
        shownSheet_ = std::string(sheet);
    }
    void HideSheetTabs() override {}
    void RaiseFileMenuOverPages() override {}
    bool FileMenuOpen() const override { return fileMenuOpen_; }
    void SetFileMenuOpen(bool open) override {
        // Worked out before the flag is overwritten, since only the step from closed to open
        // counts. Opening an open menu, or closing it, runs no handlers.
        const bool opens = open && !fileMenuOpen_;
        fileMenuOpen_ = open;
        if (opens) {
            for (const auto& handler : Copy(fileMenuShown_)) handler();
        }
    }
    void ShowRecentProjects(std::string_view list, int, const std::vector<TRecentProject>& entries) override {
        Control(list, {TControlKind::List}).Recent = entries;
    }
    void SetDataListHeadings(const std::string&, const std::string&) override {}
    void ClearDataList() override { dataList_.clear(); }
    void UpdateDataList(const std::function<void(IListItems&)>& update) override {
        // A wrapper around the live list that exists only during this call. The callback's changes
        // take effect at once, and it must not keep the wrapper afterwards.
        TItems items{dataList_};
        update(items);
    }
    void SortDataList() override {
        // Captions are compared byte by byte, so "Zoo" comes before "apple". Entries with equal
        // captions keep their order, and selection moves along with each entry.
        std::stable_sort(dataList_.begin(), dataList_.end(),
                         [](const TEntry& a, const TEntry& b) { return a.Caption < b.Caption; });
    }
    std::vector<const void*> SelectedDataEntries() const override {
        std::vector<const void*> entries;
        for (const TEntry& entry : dataList_) {
            if (entry.Selected) entries.push_back(entry.Item);
        }
        return entries;
    }
    const void* CurrentDataEntry() const override {
        const std::vector<const void*> selected = SelectedDataEntries();
        // The first selected entry in list order stands for the current one: after
        // SelectDataEntries({2, 0}) it is the entry at position 0. Without a selection the result
        // is null.
        return selected.empty() ? nullptr : selected.front();
    }
    void RemoveSelectedDataEntries() override {
        // The remaining entries keep their order. The objects behind the removed ones are left
        // alone, and no selection handlers run.
        dataList_.erase(std::remove_if(dataList_.begin(), dataList_.end(), [](const TEntry& e) { return e.Selected; }),
                        dataList_.end());
    }
    void ShowPublished(std::string_view button, bool published) override {
        Control(button, {TControlKind::Button}).Published = published;
    }
    void ShowLoggingState(bool on) override { LoggingOn = on; }
    bool ShowPicture(std::string_view box, const TPictureBytes& bytes, const char* format, TPictureFit fit,
                     std::string& error) override {
        // Emptying the box first means that a failed decode leaves no picture, rather than the
        // previous one.
        ClearPicture(box, fit);
        // Decoded only to learn whether the bytes are a picture; the image is then dropped and the
        // bytes themselves are stored.
        const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                              static_cast<int>(bytes.size()), format);
        if (image.isNull()) {
            error = "the picture cannot be decoded";
            return false;
        }
        TControl& c = Control(box, {TControlKind::Picture});
        c.Picture = bytes;
        // Copied into a std::string, so format must not be null once the picture has decoded.
        c.PictureFormat = format;
        return true;
    }
    void ClearPicture(std::string_view box, TPictureFit) override {
        TControl& c = Control(box, {TControlKind::Picture});
        c.Picture.clear();
        c.PictureFormat.clear();
    }
    TPictureBytes EncodedPicture(std::string_view box, const char* format) const override {
        const TControl& c = Get(box, {TControlKind::Picture});
        if (c.Picture.empty()) return {};
        // The stored bytes are decoded and encoded anew, so the result may differ from what
        // ShowPicture received even in the same format. An empty result means either no picture or
        // a failed encoding.
        const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(c.Picture.data()),
                                              static_cast<int>(c.Picture.size()), c.PictureFormat.c_str());
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, format)) return {};
        return TPictureBytes(encoded.begin(), encoded.end());
    }
    void OnClicked(std::string_view control, std::function<void()> handler) override {
        // Accepts the same kinds as Click, so each handler taken here can be reached by a click.
        // Handlers add up and run in the order they were registered; there is no call to remove
        // one.
        Control(control, {TControlKind::Button, TControlKind::Check, TControlKind::ClickLabel, TControlKind::MenuItem})
            .Clicked.push_back(std::move(handler));
    }
    void OnToggled(std::string_view control, std::function<void(bool)> handler) override {
        Control(control, {TControlKind::Check}).Toggled.push_back(std::move(handler));
    }
    void OnActivated(std::string_view control, std::function<void(int)> handler) override {
        Control(control, {TControlKind::Choice}).Activated.push_back(std::move(handler));
    }
    void OnTextChanged(std::string_view control, std::function<void(const std::string&)> handler) override {
        Control(control, {TControlKind::Text}).TextChanged.push_back(std::move(handler));
    }
    void OnSelectionChanged(std::string_view control, std::function<void()> handler) override {
        Control(control, {TControlKind::List}).SelectionChanged.push_back(std::move(handler));
    }
    void OnEntryClicked(std::string_view control, std::function<void(const TListEntryClick&)> handler) override {
        Control(control, {TControlKind::List}).EntryClicked.push_back(std::move(handler));
    }
    void OnEntryCheckedByUser(std::string_view control, std::function<void()> handler) override {
        Control(control, {TControlKind::List}).EntryCheckedByUser.push_back(std::move(handler));
    }
    void OnLinkActivated(std::string_view control, std::function<void(const std::string&)> handler) override {
        Control(control, {TControlKind::Label}).LinkActivated.push_back(std::move(handler));
    }
    void OnRibbonPageChanging(std::function<void(int, int)> handler) override {
        // Page handlers belong to the view and not to a control, so they are kept outside the map.
        ribbonChanging_.push_back(std::move(handler));
    }
    void OnRibbonPageChanged(std::function<void(int)> handler) override { ribbonChanged_.push_back(std::move(handler)); }
    void OnRibbonHelp(std::function<void()> handler) override { ribbonHelp_.push_back(std::move(handler)); }
    void OnFileMenuShown(std::function<void()> handler) override { fileMenuShown_.push_back(std::move(handler)); }
    void ShowFileMenuPanel(TFileMenuPanel panel) override { FileMenuPanel = panel; }
    std::string ProjectToCopy() const override { return ProjectToCopyPath; }
    void ShowBusyLook(TBusyLook look, TWorkProgress*) override {
        BusyLooks.push_back(look);
        // Turns off input for the whole window; until it is back, Click returns without running
        // handlers. The progress object is not used.
        InputEnabled = false;
    }
    void EndBusyLook(TBusyLook look) override {
        // Takes out one entry at most, so a look shown twice needs two calls to leave the list. A
        // look that is not there is passed over.
        const auto at = std::find(BusyLooks.begin(), BusyLooks.end(), look);
        if (at != BusyLooks.end()) BusyLooks.erase(at);
        InputEnabled = true;
    }
    void ShowSplash(const std::string&, const TSplashTiming&) override { SplashShown = true; }
    void CloseSplash() override { SplashShown = false; }
    void HideSplash() override { SplashShown = false; }
    void CreateHelperWindows(const std::string&) override { HelperWindowsMade = true; }
    bool HasStartHelp() const override { return HelperWindowsMade; }
    bool StartHelpShown() const override { return StartHelpVisible; }
    // Becomes true only after CreateHelperWindows; before that there is no help window to show,
    // and the flag stays false.
    void ShowStartHelp() override { StartHelpVisible = HelperWindowsMade; }
    void RaiseStartHelp() override {}
    void ActivateStartHelp() override {}
    void OnStartHelpClosed(std::function<void()> handler) override { startHelpClosed_.push_back(std::move(handler)); }
    void ShowAbout(const std::string& programFile) override { AboutShownFor = programFile; }
    void TranslateControls(TLanguage&) override { ++Translations; }
    // Only notes the wish, so the view stays usable and the test can go on reading it.
    void CloseWindowLater() override { CloseAsked = true; }

private:
    // Gives a presenter's update callback access to the entries through the list interface. It
    // holds a reference, not a copy, so each call works on the view's own vector.
    struct TItems final : IListItems {
        explicit TItems(std::vector<TEntry>& entries) : Entries(entries) {}
        int Count() const override { return static_cast<int>(Entries.size()); }
        IListItem& Item(int index) override { return Entries.at(static_cast<std::size_t>(index)); }
        // Not range-checked, unlike Item: index must lie between 0 and Count() - 1. Later entries
        // move up by one, which a loop that deletes has to allow for.
        void Delete(int index) override { Entries.erase(Entries.begin() + index); }
        // The vector may move its entries when it grows, so references from earlier Add or Item
        // calls must not be used after this.
        IListItem& Add() override { return Entries.emplace_back(); }
        std::vector<TEntry>& Entries;
    };

    // Handlers are copied before they run: one may hand the view new handlers.
    template <typename T>
    static std::vector<T> Copy(const std::vector<T>& handlers) {
        // A push_back during the loop could reallocate the vector being walked. With the copy, a
        // handler added meanwhile is first run at the next event.
        return handlers;
    }
    TControl& Control(std::string_view name, std::initializer_list<TControlKind> kinds) {
        // Casting const away is allowed because this method is not const, so the record belongs to
        // a map that may be changed. It keeps the lookup and the kind check in one place.
        return const_cast<TControl&>(Get(name, kinds));
    }
    const TControl& Get(std::string_view name, std::initializer_list<TControlKind> kinds) const {
        const auto found = controls_.find(std::string(name));
        if (found == controls_.end()) throw std::logic_error("The main window has no control " + std::string(name));
        // An empty list of kinds accepts every control, as the calls for hints, visibility and
        // enabling need. Otherwise the kind must be among those given: asking for Text on a check
        // box throws.
        if (kinds.size() > 0 && std::find(kinds.begin(), kinds.end(), found->second.Kind) == kinds.end())
            throw std::logic_error("The control " + std::string(name) + " is not of the kind asked for");
        return found->second;
    }

    // A std::map leaves its elements in place, so a reference from Control stays good while
    // handlers run and use other controls.
    std::map<std::string, TControl, std::less<>> controls_;
    // The position of a page here is the index that the ribbon handlers and RibbonPageAt use, so
    // reordering changes what those numbers mean.
    std::vector<std::string> ribbon_;
    int activeRibbonPage_ = 0;
    std::string shownSheet_;
    bool fileMenuOpen_ = false;
    // The order here is the order shown, and SelectDataEntries counts its positions by it; after a
    // sort the same position may mean another entry.
    std::vector<TEntry> dataList_;
    std::vector<std::function<void(int, int)>> ribbonChanging_;
    std::vector<std::function<void(int)>> ribbonChanged_;
    std::vector<std::function<void()>> ribbonHelp_;
    std::vector<std::function<void()>> fileMenuShown_;
    std::vector<std::function<void()>> startHelpClosed_;
};

}  // namespace gentest

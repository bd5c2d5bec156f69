#pragma once
// TYarvNavigator: the main window's page switching and ribbon state. It shows the sheets of the
// page area (the 14 page-show operations), keeps the ribbon's pages, toolbars and buttons enabled
// as the open project allows, follows the ribbon's page changes and shows the window's caption.
//
// It reads only the shared project state and the view: a presenter writes what the ribbon
// depends on into the state and asks for the ribbon to be brought up to date, and a presenter
// that has work to do when its page is shown registers it here (OnSheetShown,
// OnRibbonPageEntered) instead of being asked by name. Presenters call the navigator; the
// navigator calls no presenter.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class IYarvMainView;
class TYarvProjectState;

class TYarvNavigator {
public:
    TYarvNavigator(IYarvMainView& view, TYarvProjectState& state);
    TYarvNavigator(const TYarvNavigator&) = delete;
    TYarvNavigator& operator=(const TYarvNavigator&) = delete;

    // ---- Ribbon state
    void UpdateRibbonState(bool projectOpen);

    // ---- Page-show operations
    void ShowBasicPage();
    void ShowDataPage();
    void ShowPdfOptionsPage();
    void ShowExeOptionsPage();
    void ShowFlashOptionsPage();
    void ShowVideoOptionsPage();
    void ShowPowerPointOptionsPage();
    void ShowExcelOptionsPage();
    void ShowPicturesPage();
    void ShowLanguagesPage();
    void ShowPreparePublishPage();
    void ShowHelpPage();
    void ShowGeneratorLanguagePage();
    void ShowIntroPage();
    // Shows the page-area sheet of that name.
    void ActivateSheet(std::string_view sheet);

    // ---- The ribbon's page events
    void RibbonPageChanged(int index);
    void RibbonPageChanging(int fromIndex, int toIndex);

    // ---- Help topics
    // The help topic of the ribbon page shown (of the File menu while it is open).
    void OpenRibbonHelp();
    void OpenHelpTopic(const std::string& topic);
    // The address OpenHelpTopic opens.
    std::string HelpTopicAddress(const std::string& topic) const;

    // The window's caption: the product's title, after the project's file name when one is open.
    void SetWindowCaption(const std::string& projectName, const std::string& projectFile);

    // ---- Work of other parts when a page is shown
    // Runs before the sheet of that name is shown by its page-show operation.
    void OnSheetShown(std::string_view sheet, std::function<void()> work);
    // Runs when the publisher enters the ribbon page of that name, and on RefreshRibbonPage.
    void OnRibbonPageEntered(std::string_view page, std::function<void()> work);
    // Runs the work registered for the ribbon page (its state is brought up to date).
    void RefreshRibbonPage(std::string_view page);

private:
    // The ribbon state brought up to date, then the sheet shown: all a plain page command does.
    void ShowSheetPage(std::string_view sheet);
    static void Run(const std::map<std::string, std::vector<std::function<void()>>, std::less<>>& works,
                    std::string_view name);

    IYarvMainView& view_;
    TYarvProjectState& state_;
    std::map<std::string, std::vector<std::function<void()>>, std::less<>> sheetShown_;
    std::map<std::string, std::vector<std::function<void()>>, std::less<>> ribbonPageEntered_;
};

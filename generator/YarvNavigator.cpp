/*
 * Turns page commands and ribbon events into calls on the view. Most page commands go through
 * ShowSheetPage, which updates the ribbon, runs the work registered for the sheet and then shows
 * it; the basic, data, generator language and intro pages have their own sequences. Enabling is
 * worked out afresh from the shared state at each call to UpdateRibbonState, so a change in that
 * state reaches the ribbon at the next call. Work is registered by name in two separate maps, one
 * for sheets and one for ribbon pages, and both are run by Run. Help addresses are built from the
 * version and language held in the state.
 */
#include "generator/YarvNavigator.h"

#include "generator/YarvRecentProjects.h"
#include "generator/YarvMainControls.h"
#include "generator/YarvMainView.h"
#include "generator/YarvProjectState.h"
#include "generator/YarvRecentProjects.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileShell.h"
#include "engine/ProjectNames.h"
#include "engine/ProjectFolders.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

TYarvNavigator::TYarvNavigator(IYarvMainView& view, TYarvProjectState& state) : view_(view), state_(state) {}

// ---------------------------------------------------------------------------------------------
// Ribbon state

void TYarvNavigator::UpdateRibbonState(bool projectOpen) {

    // These two pages and their toolbars do not depend on a project, so they stay usable on the
    // intro page as well.
    view_.SetRibbonPageEnabled(YarvControl::AdvPageExtras, true);
    view_.SetRibbonPageEnabled(YarvControl::AdvPageHelp, true);
    for (const char* bar : {YarvControl::AdvToolBarHelp, YarvControl::AdvToolBarDiv, YarvControl::AdvToolBarOnline, YarvControl::AdvToolBarInfo}) {
        view_.SetControlEnabled(bar, true);
    }

    view_.SetRibbonPageEnabled(YarvControl::AdvPageStart, projectOpen);
    for (const char* bar : {YarvControl::AdvToolBarBasic, YarvControl::AdvToolBarData, YarvControl::AdvToolBarScreens}) view_.SetControlEnabled(bar, projectOpen);

    view_.SetControlEnabled(YarvControl::CheckBoxAllowSaveAndMarkupTools, true);

    const bool video = state_.Config && state_.Config->IsVideoProject;
    // There may be no active list, which counts as zero files. An open project with 0 files keeps
    // publishing disabled; with 1 file it becomes available.
    const IQrnFileList* list = state_.ActiveList();
    const int items = list ? list->Count() : 0;
    const bool publish = projectOpen && items >= 1;
    view_.SetRibbonPageEnabled(YarvControl::AdvPagePublish, publish);
    view_.SetControlEnabled(YarvControl::AdvToolBarPublish, publish);

    // A video project needs none of the per-type tests below. The early return also leaves the two
    // extract-all boxes as they are.
    if (video) {
        for (const char* b : {YarvControl::AdvGlowButtonDataEXE, YarvControl::AdvGlowButtonDataFlash, YarvControl::AdvGlowButtonDataPDF,
                              YarvControl::AdvGlowButtonDataPPT, YarvControl::AdvGlowButtonDataExcel}) {
            view_.SetControlEnabled(b, false);
        }
        view_.SetControlEnabled(YarvControl::AdvGlowButtonVideo, true);
        return;
    }
    // Without a file collection each of the type buttons below is disabled, since every test
    // starts with the null check.
    const TQrnFiles* files = state_.Files.get();
    view_.SetControlEnabled(YarvControl::AdvGlowButtonDataPDF, files && files->HasPdf());
    view_.SetControlEnabled(YarvControl::AdvGlowButtonDataFlash, files && files->HasSwf());
    view_.SetControlEnabled(YarvControl::AdvGlowButtonDataEXE, files && files->HasExe());
    // A project that carries the PowerPoint viewer gets no PowerPoint options.
    view_.SetControlEnabled(YarvControl::AdvGlowButtonDataPPT, files && files->HasPowerPoint() && !files->HasPowerPointViewer());
    view_.SetControlEnabled(YarvControl::AdvGlowButtonDataExcel, files && files->HasXlsx());
    view_.SetControlEnabled(YarvControl::AdvGlowButtonVideo, false);
    // A file with its own data file is not extracted with all the others.
    const bool ownDataFile = view_.ControlChecked(YarvControl::TrCheckBoxEveryFileInItsOwnQrf);
    for (const char* box : {YarvControl::TrCheckBoxExtractAllPPT, YarvControl::TrCheckBoxExtractAllExcel}) {
        // The tick is removed while the option is on, but not put back when the option goes off:
        // the boxes then become usable and stay unticked.
        if (ownDataFile) view_.SetControlChecked(box, false, false);
        view_.SetControlEnabled(box, !ownDataFile);
    }
}

// ---------------------------------------------------------------------------------------------
// Page-show operations

void TYarvNavigator::ActivateSheet(std::string_view sheet) {
    // Switches the sheet and nothing else: no ribbon update and no registered work. Callers that
    // need those do them first.
    view_.ShowSheet(sheet);
}

void TYarvNavigator::ShowSheetPage(std::string_view sheet) {
    // Passing true treats a project as open, so this path is for pages of an open project. The
    // registered work runs after the ribbon update and before the switch, so the sheet appears
    // with its contents already prepared.
    UpdateRibbonState(true);
    Run(sheetShown_, sheet);
    ActivateSheet(sheet);
}

void TYarvNavigator::ShowBasicPage() {
    UpdateRibbonState(true);
    SetWindowCaption(GetProjectNameFromPath(state_.ProjectFile), state_.ProjectFile);
    ActivateSheet(YarvControl::AdvTabSheetBasic);
    // The basic page belongs to the Start tab: a project opened from the intro page (whose tab
    // is Help) or from the command line shows that tab too.
    if (view_.ActiveRibbonPage() != YarvControl::AdvPageStart) view_.SetActiveRibbonPage(YarvControl::AdvPageStart);
}

// Rebuilds the list at each showing: headings in the current language, then the old rows cleared,
// then the active list fills in its own. With no active list the cleared table is simply shown.
// Work registered with OnSheetShown is not run here.
void TYarvNavigator::ShowDataPage() {
    UpdateRibbonState(true);
    GetLog().Debug("Open Data page...");
    TLanguage& lang = GetLang();
    view_.SetDataListHeadings(lang.GetText(GeneratorText::MediaFileColumn), lang.GetText(GeneratorText::StateColumn));
    view_.ClearDataList();
    if (IQrnFileList* list = state_.ActiveList()) view_.UpdateDataList([list](IListItems& items) { list->UpdateListView(items); });
    ActivateSheet(YarvControl::AdvTabSheetData);
}

void TYarvNavigator::ShowPdfOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataPDF); }
void TYarvNavigator::ShowExeOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataExe); }
void TYarvNavigator::ShowFlashOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataFlash); }
void TYarvNavigator::ShowVideoOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataVideo); }
void TYarvNavigator::ShowPowerPointOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataPPT); }
void TYarvNavigator::ShowExcelOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataExcel); }

void TYarvNavigator::ShowPicturesPage() {
    ShowSheetPage(YarvControl::AdvTabSheetScreenImages);
}

void TYarvNavigator::ShowLanguagesPage() { ShowSheetPage(YarvControl::AdvTabSheetScreenLanguages); }
void TYarvNavigator::ShowPreparePublishPage() { ShowSheetPage(YarvControl::AdvTabSheetPreparePublish); }
void TYarvNavigator::ShowHelpPage() { ShowSheetPage(YarvControl::AdvTabSheetHelp); }

// Leaves the ribbon state alone, because UpdateRibbonState(true) would enable the Start page even
// with no project open.
void TYarvNavigator::ShowGeneratorLanguagePage() { ActivateSheet(YarvControl::AdvTabSheetGeneratorLang); }

// The state shown when no project is open: up to three recent projects, the project pages disabled
// and the caption reduced to the product title.
void TYarvNavigator::ShowIntroPage() {
    view_.ShowRecentProjects(YarvControl::AdvVerticalPolyListRecentProjectsIntro, 3, RecentProjectEntries(3));
    ActivateSheet(YarvControl::AdvTabSheetIntro);
    UpdateRibbonState(false);
    SetWindowCaption("", "");
    view_.SetActiveRibbonPage(YarvControl::AdvPageHelp);
}

// ---------------------------------------------------------------------------------------------
// The ribbon's page events

void TYarvNavigator::RibbonPageChanged(int index) {
    // With no project open a page change leaves the sheet alone, so the Help tab can be active
    // while the intro sheet stays in view.
    if (!state_.ProjectOpen) return;
    const std::string page = view_.RibbonPageAt(index);
    if (page == YarvControl::AdvPagePublish) {
        // Runs the work registered for the ribbon page. The next call then runs the work
        // registered for the sheet, which is kept in the other map.
        RefreshRibbonPage(YarvControl::AdvPagePublish);
        ShowPreparePublishPage();
    } else if (page == YarvControl::AdvPageExtras) {
        ShowGeneratorLanguagePage();
    } else if (page == YarvControl::AdvPageHelp) {
        ShowHelpPage();
    }
}

void TYarvNavigator::RibbonPageChanging(int fromIndex, int toIndex) {
    // Page changes reported before the window is ready are ignored, so they cannot bring up the
    // basic page early.
    if (!state_.WindowReady) return;
    // Entering the Start page always shows the basic data, whatever sheet was shown before.
    if (fromIndex != toIndex && view_.RibbonPageAt(toIndex) == YarvControl::AdvPageStart) ShowBasicPage();
}

void TYarvNavigator::SetWindowCaption(const std::string& projectName, const std::string& projectFile) {
    const std::string title = GetLang().GetText(GeneratorText::ProductTitle);
    std::string caption = title;
    // An empty project name gives the bare title, whatever the file is. Otherwise the file name is
    // preferred to the project name: "work/demo.abc" gives "demo.abc - " and the title, and an
    // empty file path gives the project name in its place.
    if (!projectName.empty()) {
        caption = (projectFile.empty() ? projectName : ExtractFileName(projectFile)) + " - " + title;
    }
    view_.ShowCaption(caption);
}

// ---------------------------------------------------------------------------------------------
// Help topics

std::string TYarvNavigator::HelpTopicAddress(const std::string& topic) const {
    // No separator is put before the topic, so it must bring its own slash. With language number 1
    // and "/index.html?tab_publish.htm" the address ends in
    // "/generator/help1/index.html?tab_publish.htm".
    return GetHelpBaseAddress() + state_.HelpVersionText + "/generator/help" + state_.HelpLanguageNumber + topic;
}

void TYarvNavigator::OpenHelpTopic(const std::string& topic) { OpenDocument(HelpTopicAddress(topic)); }

void TYarvNavigator::OpenRibbonHelp() {
    std::string topic = "?overview.htm";
    const std::string page = view_.ActiveRibbonPage();
    if (page == YarvControl::AdvPageStart) {
        topic = "?tab___start.htm";
    } else if (page == YarvControl::AdvPagePublish) {
        topic = "?tab_publish.htm";
    } else if (page == YarvControl::AdvPageExtras) {
        topic = "?tab___extras.htm";
    } else if (page == YarvControl::AdvPageHelp) {
        topic = "?tab___help.htm";
    }
    // Tested last so that an open File menu wins over the ribbon page behind it. A page that
    // matches none of the names above keeps the overview topic.
    if (view_.FileMenuOpen()) topic = "?tab_file.htm";
    OpenHelpTopic("/index.html" + topic);
}

// ---------------------------------------------------------------------------------------------
// Work of other parts when a page is shown

void TYarvNavigator::OnSheetShown(std::string_view sheet, std::function<void()> work) {
    // Several pieces of work may share a name and run in the order they were registered. Nothing
    // removes them, so whatever a function captures must stay valid for as long as the navigator
    // can run it.
    sheetShown_[std::string(sheet)].push_back(std::move(work));
}

void TYarvNavigator::OnRibbonPageEntered(std::string_view page, std::function<void()> work) {
    ribbonPageEntered_[std::string(page)].push_back(std::move(work));
}

void TYarvNavigator::RefreshRibbonPage(std::string_view page) { Run(ribbonPageEntered_, page); }

void TYarvNavigator::Run(const std::map<std::string, std::vector<std::function<void()>>, std::less<>>& works,
                         std::string_view name) {
    // The maps use std::less<>, so the lookup takes the string_view without building a string. A
    // name with nothing registered is normal and does nothing.
    const auto found = works.find(name);
    if (found == works.end()) return;
    // Work must not register more work under the same name while it runs: growing the vector could
    // invalidate this loop.
    for (const std::function<void()>& work : found->second) work();
}

// The ribbon of the main window: its state, the page-show operations, the ribbon page handlers,
// the help topics and the handlers of the ribbon's controls.

#include <QCoreApplication>

#include "generator/YarvRecentProjects.h"
#include "generator/YarvMainControls.h"
#include "generator/YarvMainController.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileShell.h"
#include "shared/core/ZyfileText.h"
#include "shared/core/Zymsg.h"
#include "engine/ProjectNames.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

// ---------------------------------------------------------------------------------------------
// Ribbon state

void TYarvWindowPresenter::UpdateRibbonState(bool projectOpen) {

    view_.SetRibbonPageEnabled(YarvControl::AdvPageExtras, true);
    view_.SetRibbonPageEnabled(YarvControl::AdvPageHelp, true);
    for (const char* bar : {YarvControl::AdvToolBarHelp, YarvControl::AdvToolBarDiv, YarvControl::AdvToolBarOnline, YarvControl::AdvToolBarInfo}) {
        view_.SetControlEnabled(bar, true);
    }

    view_.SetRibbonPageEnabled(YarvControl::AdvPageStart, projectOpen);
    for (const char* bar : {YarvControl::AdvToolBarBasic, YarvControl::AdvToolBarData, YarvControl::AdvToolBarScreens}) view_.SetControlEnabled(bar, projectOpen);

    view_.SetControlEnabled(YarvControl::CheckBoxAllowSaveAndMarkupTools, true);

    const bool video = state_.Config && state_.Config->IsVideoProject;
    const IQrnFileList* list = state_.ActiveList();
    const int items = list ? list->Count() : 0;
    const bool publish = projectOpen && items >= 1;
    view_.SetRibbonPageEnabled(YarvControl::AdvPagePublish, publish);
    view_.SetControlEnabled(YarvControl::AdvToolBarPublish, publish);

    if (video) {
        for (const char* b : {YarvControl::AdvGlowButtonDataEXE, YarvControl::AdvGlowButtonDataFlash, YarvControl::AdvGlowButtonDataPDF,
                              YarvControl::AdvGlowButtonDataPPT, YarvControl::AdvGlowButtonDataExcel}) {
            view_.SetControlEnabled(b, false);
        }
        view_.SetControlEnabled(YarvControl::AdvGlowButtonVideo, true);
        return;
    }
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
        if (ownDataFile) view_.SetControlChecked(box, false, false);
        view_.SetControlEnabled(box, !ownDataFile);
    }
}







// ---------------------------------------------------------------------------------------------
// Page-show operations

void TYarvWindowPresenter::ActivateSheet(std::string_view sheet) {
    view_.ShowSheet(sheet);
}

void TYarvWindowPresenter::ShowSheetPage(std::string_view sheet) {
    UpdateRibbonState(true);
    ActivateSheet(sheet);
}

void TYarvWindowPresenter::ShowBasicPage() {
    UpdateRibbonState(true);
    SetWindowCaption(GetProjectNameFromPath(state_.ProjectFile), state_.ProjectFile);
    ActivateSheet(YarvControl::AdvTabSheetBasic);
    // The basic page belongs to the Start tab: a project opened from the intro page (whose tab
    // is Help) or from the command line shows that tab too.
    if (view_.ActiveRibbonPage() != YarvControl::AdvPageStart) view_.SetActiveRibbonPage(YarvControl::AdvPageStart);
}

void TYarvWindowPresenter::ShowDataPage() {
    UpdateRibbonState(true);
    GetLog().Debug("Open Data page...");
    TLanguage& lang = GetLang();
    view_.SetDataListHeadings(lang.GetText(GeneratorText::MediaFileColumn), lang.GetText(GeneratorText::StateColumn));
    view_.ClearDataList();
    if (IQrnFileList* list = state_.ActiveList()) view_.UpdateDataList([list](IListItems& items) { list->UpdateListView(items); });
    ActivateSheet(YarvControl::AdvTabSheetData);
}

void TYarvWindowPresenter::ShowPdfOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataPDF); }
void TYarvWindowPresenter::ShowExeOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataExe); }
void TYarvWindowPresenter::ShowFlashOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataFlash); }
void TYarvWindowPresenter::ShowVideoOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataVideo); }
void TYarvWindowPresenter::ShowPowerPointOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataPPT); }
void TYarvWindowPresenter::ShowExcelOptionsPage() { ShowSheetPage(YarvControl::AdvTabSheetDataExcel); }

void TYarvWindowPresenter::ShowPicturesPage() {
    UpdateRibbonState(true);
    Pictures().RefreshPictureButtons();
    ActivateSheet(YarvControl::AdvTabSheetScreenImages);
}

void TYarvWindowPresenter::ShowLanguagesPage() { ShowSheetPage(YarvControl::AdvTabSheetScreenLanguages); }
void TYarvWindowPresenter::ShowPreparePublishPage() { ShowSheetPage(YarvControl::AdvTabSheetPreparePublish); }
void TYarvWindowPresenter::ShowHelpPage() { ShowSheetPage(YarvControl::AdvTabSheetHelp); }

void TYarvWindowPresenter::ShowGeneratorLanguagePage() { ActivateSheet(YarvControl::AdvTabSheetGeneratorLang); }

void TYarvWindowPresenter::ShowIntroPage() {
    view_.ShowRecentProjects(YarvControl::AdvVerticalPolyListRecentProjectsIntro, 3, RecentProjectEntries(3));
    ActivateSheet(YarvControl::AdvTabSheetIntro);
    UpdateRibbonState(false);
    SetWindowCaption("", "");
    view_.SetActiveRibbonPage(YarvControl::AdvPageHelp);
}

// ---------------------------------------------------------------------------------------------
// Ribbon page handlers and window commands

void TYarvWindowPresenter::RibbonPageChanged(int index) {
    if (!state_.ProjectOpen) return;
    const std::string page = view_.RibbonPageAt(index);
    if (page == YarvControl::AdvPagePublish) {
        Publish().PublishPageState();
        ShowPreparePublishPage();
    } else if (page == YarvControl::AdvPageExtras) {
        ShowGeneratorLanguagePage();
    } else if (page == YarvControl::AdvPageHelp) {
        ShowHelpPage();
    }
}

void TYarvWindowPresenter::RibbonPageChanging(int fromIndex, int toIndex) {
    if (!state_.WindowReady) return;
    // Entering the Start page always shows the basic data, whatever sheet was shown before.
    if (fromIndex != toIndex && view_.RibbonPageAt(toIndex) == YarvControl::AdvPageStart) ShowBasicPage();
}

std::string TYarvWindowPresenter::HelpTopicAddress(const std::string& topic) const {
    return GetHelpBaseAddress() + state_.HelpVersionText + "/generator/help" + state_.HelpLanguageNumber + topic;
}

void TYarvWindowPresenter::OpenHelpTopic(const std::string& topic) { OpenDocument(HelpTopicAddress(topic)); }

void TYarvWindowPresenter::OpenRibbonHelp() {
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
    if (view_.FileMenuOpen()) topic = "?tab_file.htm";
    OpenHelpTopic("/index.html" + topic);
}







void TYarvWindowPresenter::QuickstartClick() {
    // The button turns "show at start" over (it is down while the setting is on) and shows the
    // start help now.
    bool on = !view_.ControlChecked(YarvControl::AdvGlowButtonQuickstart);
    if (TDrellIni* ini = GetDrellIni()) {
        on = !ini->ShowHelpAtStart->GetBoolean();
        ini->ShowHelpAtStart->SetBoolean(on);
    }
    view_.SetControlChecked(YarvControl::AdvGlowButtonQuickstart, on, true);
    ShowStartHelp();
    view_.ActivateStartHelp();
}

void TYarvWindowPresenter::ShowStartHelp() {
    if (!view_.HasStartHelp()) CreateStartHelpAndLogWindows();
    view_.ShowStartHelp();
}

void TYarvWindowPresenter::StartHelpClosed() {
    // A ticked "do not display" box turned the setting off: the button follows it.
    if (TDrellIni* ini = GetDrellIni()) {
        view_.SetControlChecked(YarvControl::AdvGlowButtonQuickstart, ini->ShowHelpAtStart->GetBoolean(), true);
    }
}

void TYarvWindowPresenter::WebClick() { OpenDocument(GetProductWebAddress()); }

void TYarvWindowPresenter::AboutClick() { view_.ShowAbout(ProgramFile()); }



// ---------------------------------------------------------------------------------------------
// Recent projects

void TYarvWindowPresenter::FillRecentList(std::string_view list, int keep) {
    view_.ShowRecentProjects(list, keep, RecentProjectEntries(keep));
}

// ---------------------------------------------------------------------------------------------
// The handlers of the controls' events





void TYarvWindowPresenter::ConnectEvents() {
    const struct {
        const char* Button;
        void (TYarvWindowPresenter::*Command)();
    } commands[] = {
        // Start page
        {YarvControl::AdvGlowButtonBasic, &TYarvWindowPresenter::ShowBasicPage},
        {YarvControl::AdvGlowButtonData, &TYarvWindowPresenter::ShowDataPage},
        {YarvControl::AdvGlowButtonDataPDF, &TYarvWindowPresenter::ShowPdfOptionsPage},
        {YarvControl::AdvGlowButtonDataEXE, &TYarvWindowPresenter::ShowExeOptionsPage},
        {YarvControl::AdvGlowButtonDataFlash, &TYarvWindowPresenter::ShowFlashOptionsPage},
        {YarvControl::AdvGlowButtonVideo, &TYarvWindowPresenter::ShowVideoOptionsPage},
        {YarvControl::AdvGlowButtonDataPPT, &TYarvWindowPresenter::ShowPowerPointOptionsPage},
        {YarvControl::AdvGlowButtonDataExcel, &TYarvWindowPresenter::ShowExcelOptionsPage},
        {YarvControl::AdvGlowButtonScreenImages, &TYarvWindowPresenter::ShowPicturesPage},
        {YarvControl::AdvGlowButtonScreenLanguages, &TYarvWindowPresenter::ShowLanguagesPage},
        // Extras and Help pages
        {YarvControl::AdvGlowButtonExtrasLanguage, &TYarvWindowPresenter::ShowGeneratorLanguagePage},
        {YarvControl::AdvGlowButtonQuickstart, &TYarvWindowPresenter::QuickstartClick},
        {YarvControl::AdvGlowButtonWeb, &TYarvWindowPresenter::WebClick},
        {YarvControl::AdvGlowButtonAbout, &TYarvWindowPresenter::AboutClick},
    };
    for (const auto& c : commands) OnCommand(c.Button, [this, command = c.Command] { (this->*command)(); });
    OnCommand(YarvControl::AdvGlowButtonOnlineHelp, [this] { OpenHelpTopic("/index.html"); });
    // File button and quick-access toolbar
    OnCommand(YarvControl::AdvShapeButtonFile, [this] { Project().FileButtonClick(); });
    OnCommand(YarvControl::AdvGlowButtonMiniNewLic, [this] { Project().OpenProjectDialog(); });
    OnCommand(YarvControl::AdvGlowButtonMiniSaveLic, [this] { Project().SaveProjectClick(); });
    // The ribbon's own events
    view_.OnRibbonPageChanging([this](int from, int to) { RibbonPageChanging(from, to); });
    view_.OnRibbonPageChanged([this](int index) { RibbonPageChanged(index); });
    view_.OnRibbonHelp([this] {
        if (!IsBusy()) OpenRibbonHelp();
    });

    // Help topics of the pages
    const struct {
        const char* Button;
        const char* Topic;
    } topics[] = {
        {YarvControl::JvTransparentButtonOnlineHelpWelcome, "/index.html?other_menus.htm"},
        {YarvControl::JvTransparentButtonPDF, "/index.html?import_pdf_files.htm"},
        {YarvControl::JvTransparentButtonPPT, "/index.html?convert_ppt.htm"},
        {YarvControl::JvTransparentButtonXLSX, "/index.html?excel_files.htm"},
        {YarvControl::JvTransparentButtonWord, "/index.html?convert_officedocuments.htm"},
        {YarvControl::JvTransparentButtonVideo, "/index.html?import_video_files.htm"},
        {YarvControl::JvTransparentButtonAudio, "/native_mp3.htm"},
        {YarvControl::JvTransparentButtonImage, "/native_jpg_image.htm"},
        {YarvControl::JvTransparentButtonExe, "/index.html?Import_EXE_Files.htm"},
        {YarvControl::JvTransparentButtonHTML, "/index.html?html_executable_zuvidod.htm"},
        {YarvControl::JvTransparentButtonHowToUseMenu, "/index.html?menu_creator.htm"},
        {YarvControl::JvLinkLabelRamDiskLink, "/index.html?virtualzone.htm"},
    };
    for (const auto& t : topics) OnCommand(t.Button, [this, topic = std::string(t.Topic)] { OpenHelpTopic(topic); });

    ConnectExtras();
}

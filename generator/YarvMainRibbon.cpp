// The ribbon of the main window: its state, the silent setters, the page-show operations, the
// ribbon page handlers and the help topics.

#include <QCoreApplication>

#include "Korputil.h"
#include "YarvMainController.h"
#include "YarvRecentProjects.h"
#include "ZyFileDialogs.h"
#include "ZyHidden.h"
#include "ZyLog.h"
#include "ZyfilePath.h"
#include "ZyfileShell.h"
#include "ZyfileText.h"
#include "Zymsg.h"
#include "acrdbUtilsSplit.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"
#include "inidrell.h"
#include "language.h"
#include "texts/GeneratorTextIds.h"

namespace {

bool StartFileIsPowerPointViewer(const TQrnFiles* files) {
    return files != nullptr && files->StartFileIsPowerPointViewer();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ribbon state

void TYarvMainController::UpdateRibbonState(bool projectOpen) {
    IYarvMainView& v = view_;

    v.SetRibbonPageEnabled("AdvPageExtras", true);
    v.SetRibbonPageEnabled("AdvPageHelp", true);
    for (const char* bar : {"AdvToolBarHelp", "AdvToolBarDiv", "AdvToolBarOnline", "AdvToolBarInfo"}) {
        v.SetControlEnabled(bar, true);
    }

    v.SetRibbonPageEnabled("AdvPageStart", projectOpen);
    for (const char* bar : {"AdvToolBarBasic", "AdvToolBarData", "AdvToolBarScreens"}) v.SetControlEnabled(bar, projectOpen);

    v.SetControlEnabled("CheckBoxAllowSaveAndMarkupTools", true);

    const bool video = Config && Config->IsVideoProject;
    const IQrnFileList* list = ActiveList();
    const int items = list ? list->Count() : 0;
    const bool publish = projectOpen && items >= 1;
    v.SetRibbonPageEnabled("AdvPagePublish", publish);
    v.SetControlEnabled("AdvToolBarPublish", publish);

    if (video) {
        for (const char* b : {"AdvGlowButtonDataEXE", "AdvGlowButtonDataFlash", "AdvGlowButtonDataPDF",
                              "AdvGlowButtonDataPPT", "AdvGlowButtonDataExcel"}) {
            v.SetControlEnabled(b, false);
        }
        v.SetControlEnabled("AdvGlowButtonVideo", true);
        return;
    }
    const TQrnFiles* files = Files.get();
    v.SetControlEnabled("AdvGlowButtonDataPDF", files && files->HasPdf());
    v.SetControlEnabled("AdvGlowButtonDataFlash", files && files->HasSwf());
    v.SetControlEnabled("AdvGlowButtonDataEXE", files && files->HasExe());
    // A project that carries the PowerPoint viewer gets no PowerPoint options.
    v.SetControlEnabled("AdvGlowButtonDataPPT", files && files->HasPowerPoint() && !files->HasPowerPointViewer());
    v.SetControlEnabled("AdvGlowButtonDataExcel", files && files->HasXlsx());
    v.SetControlEnabled("AdvGlowButtonVideo", false);
    // A file with its own data file is not extracted with all the others.
    const bool ownDataFile = v.ControlChecked("TrCheckBoxEveryFileInItsOwnQrf");
    for (const char* box : {"TrCheckBoxExtractAllPPT", "TrCheckBoxExtractAllExcel"}) {
        if (ownDataFile) v.SetControlChecked(box, false, false);
        v.SetControlEnabled(box, !ownDataFile);
    }
}

void TYarvMainController::CheckStartFileCompatibility() {
    IYarvMainView& v = view_;
    const char* compatibility = "TrCheckBoxCompatibilityMode";
    if (StartFileIsPowerPointViewer(Files.get())) {
        v.SetControlChecked(compatibility, true, false);
        v.SetControlEnabled(compatibility, false);
    } else if (v.ControlChecked(compatibility) && !v.ControlEnabled(compatibility)) {
        // Forced on for the PowerPoint viewer before: released, and the EXE options return to
        // the state of the chosen run mode.
        v.SetControlChecked(compatibility, false, false);
        if (v.ControlChecked("TrRadioButtonRunEXERAMDisk")) {
            RamDiskChosen();
        } else if (v.ControlChecked("TrRadioButtonRunEXEWithoutRAMDisk")) {
            TempFolderChosen();
        }
    }
    UpdateRibbonState(true);
}

void TYarvMainController::RamDiskChosen() {
    IYarvMainView& v = view_;
    v.SetControlEnabled("TrCheckBoxExeDeleteAllFiles", false);
    v.SetControlEnabled("TrCheckBoxExeRunUnprotected", false);
    v.SetControlEnabled("TrCheckBoxRegisterDLLOCX", true);
    v.SetControlEnabled("TrCheckBoxCompatibilityMode", true);
    if (StartFileIsPowerPointViewer(Files.get())) {
        v.SetControlChecked("TrCheckBoxCompatibilityMode", true, false);
        v.SetControlEnabled("TrCheckBoxCompatibilityMode", false);
    }
    v.SetControlChecked("TrCheckBoxExeDeleteAllFiles", false, false);
    v.SetControlChecked("TrCheckBoxExeRunUnprotected", false, false);
    v.SetControlEnabled("TrCheckBoxDisplayVirtualFiles", true);
}

void TYarvMainController::TempFolderChosen() {
    IYarvMainView& v = view_;
    v.SetControlEnabled("TrCheckBoxExeDeleteAllFiles", true);
    v.SetControlEnabled("TrCheckBoxExeRunUnprotected", true);
    for (const char* box : {"TrCheckBoxRegisterDLLOCX", "TrCheckBoxCompatibilityMode", "TrCheckBoxDisplayVirtualFiles"}) {
        v.SetControlEnabled(box, false);
        v.SetControlChecked(box, false, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Page-show operations

void TYarvMainController::ActivateSheet(std::string_view sheet) {
    IYarvMainView& v = view_;
    v.ShowSheet(sheet);
}

void TYarvMainController::ShowSheetPage(std::string_view sheet) {
    UpdateRibbonState(true);
    ActivateSheet(sheet);
}

void TYarvMainController::ShowBasicPage() {
    UpdateRibbonState(true);
    SetWindowCaption(GetProjectNameFromPath(ProjectFile), ProjectFile);
    ActivateSheet("AdvTabSheetBasic");
    // The basic page belongs to the Start tab: a project opened from the intro page (whose tab
    // is Help) or from the command line shows that tab too.
    IYarvMainView& v = view_;
    if (v.ActiveRibbonPage() != "AdvPageStart") v.SetActiveRibbonPage("AdvPageStart");
}

void TYarvMainController::ShowDataPage() {
    UpdateRibbonState(true);
    GetLog().Debug("Open Data page...");
    TLanguage& lang = GetLang();
    IYarvMainView& v = view_;
    v.SetDataListHeadings(lang.GetText(GeneratorText::MediaFileColumn), lang.GetText(GeneratorText::StateColumn));
    v.ClearDataList();
    if (IQrnFileList* list = ActiveList()) v.UpdateDataList([list](IListItems& items) { list->UpdateListView(items); });
    ActivateSheet("AdvTabSheetData");
}

void TYarvMainController::ShowPdfOptionsPage() { ShowSheetPage("AdvTabSheetDataPDF"); }
void TYarvMainController::ShowExeOptionsPage() { ShowSheetPage("AdvTabSheetDataExe"); }
void TYarvMainController::ShowFlashOptionsPage() { ShowSheetPage("AdvTabSheetDataFlash"); }
void TYarvMainController::ShowVideoOptionsPage() { ShowSheetPage("AdvTabSheetDataVideo"); }
void TYarvMainController::ShowPowerPointOptionsPage() { ShowSheetPage("AdvTabSheetDataPPT"); }
void TYarvMainController::ShowExcelOptionsPage() { ShowSheetPage("AdvTabSheetDataExcel"); }

void TYarvMainController::ShowPicturesPage() {
    UpdateRibbonState(true);
    RefreshPictureButtons();
    ActivateSheet("AdvTabSheetScreenImages");
}

void TYarvMainController::ShowLanguagesPage() { ShowSheetPage("AdvTabSheetScreenLanguages"); }
void TYarvMainController::ShowPreparePublishPage() { ShowSheetPage("AdvTabSheetPreparePublish"); }
void TYarvMainController::ShowHelpPage() { ShowSheetPage("AdvTabSheetHelp"); }

void TYarvMainController::ShowGeneratorLanguagePage() { ActivateSheet("AdvTabSheetGeneratorLang"); }

void TYarvMainController::ShowIntroPage() {
    IYarvMainView& v = view_;
    v.ShowRecentProjects("AdvVerticalPolyListRecentProjectsIntro", 3, RecentProjectEntries(3));
    ActivateSheet("AdvTabSheetIntro");
    UpdateRibbonState(false);
    SetWindowCaption("", "");
    v.SetActiveRibbonPage("AdvPageHelp");
}

void TYarvMainController::RefreshPictureButtons() {
    TLanguage& lang = GetLang();
    IYarvMainView& v = view_;
    const struct {
        const char* Box;
        const char* Add;
        const char* Remove;
    } pictures[] = {
        {"ImageSplash", "AdvGlowButtonImageSplash_Add", "AdvGlowButtonImageSplash_Remove"},
        {"ImageIcon", "AdvGlowButtonImageIcon_Add", "AdvGlowButtonImageIcon_Remove"},
    };
    for (const auto& p : pictures) {
        const bool empty = !v.ControlHasPicture(p.Box);
        v.SetControlVisible(p.Add, empty);
        v.SetControlVisible(p.Remove, !empty);
        v.SetControlHint(p.Add, lang.GetText(GeneratorText::AddImage));
        v.SetControlHint(p.Remove, lang.GetText(GeneratorText::RemoveImage));
    }
}

// ---------------------------------------------------------------------------------------------
// Ribbon page handlers and window commands

void TYarvMainController::RibbonPageChanged(int index) {
    if (!ProjectOpen) return;
    const IYarvMainView& v = view_;
    const std::string page = v.RibbonPageAt(index);
    if (page == "AdvPagePublish") {
        PublishPageState();
        ShowPreparePublishPage();
    } else if (page == "AdvPageExtras") {
        ShowGeneratorLanguagePage();
    } else if (page == "AdvPageHelp") {
        ShowHelpPage();
    }
}

void TYarvMainController::RibbonPageChanging(int fromIndex, int toIndex) {
    if (!WindowReady) return;
    // Entering the Start page always shows the basic data, whatever sheet was shown before.
    const IYarvMainView& v = view_;
    if (fromIndex != toIndex && v.RibbonPageAt(toIndex) == "AdvPageStart") ShowBasicPage();
}

std::string TYarvMainController::HelpTopicAddress(const std::string& topic) const {
    return GetHelpBaseAddress() + HelpVersionText + "/generator/help" + HelpLanguageNumber + topic;
}

void TYarvMainController::OpenHelpTopic(const std::string& topic) { OpenDocument(HelpTopicAddress(topic)); }

void TYarvMainController::OpenRibbonHelp() {
    const IYarvMainView& v = view_;
    std::string topic = "?overview.htm";
    const std::string page = v.ActiveRibbonPage();
    if (page == "AdvPageStart") {
        topic = "?tab___start.htm";
    } else if (page == "AdvPagePublish") {
        topic = "?tab_publish.htm";
    } else if (page == "AdvPageExtras") {
        topic = "?tab___extras.htm";
    } else if (page == "AdvPageHelp") {
        topic = "?tab___help.htm";
    }
    if (v.FileMenuOpen()) topic = "?tab_file.htm";
    OpenHelpTopic("/index.html" + topic);
}

void TYarvMainController::FileButtonClick() {
    // The File button opens and closes the File menu's drop-down frame.
    IYarvMainView& v = view_;
    const bool open = !v.FileMenuOpen();
    RefreshFileMenu();
    ProjectJustOpened = false;
    v.SetFileMenuOpen(open);
}

void TYarvMainController::CloseFileMenu() {
    if (Closing) return;
    if (view_.FileMenuOpen()) FileButtonClick();
    QCoreApplication::processEvents();
}

void TYarvMainController::ShowFileMenuState() {
    view_.ShowFileMenuPanel(TFileMenuPanel::Recent);
    view_.SetControlEnabled("ImageTextItemSave", ProjectOpen);
    view_.SetControlEnabled("ImageTextItemClose", ProjectOpen);
}

void TYarvMainController::QuickstartClick() {
    // The button turns "show at start" over (it is down while the setting is on) and shows the
    // start help now.
    IYarvMainView& v = view_;
    bool on = !v.ControlChecked("AdvGlowButtonQuickstart");
    if (TDrellIni* ini = GetDrellIni()) {
        on = !ini->ShowHelpAtStart->GetBoolean();
        ini->ShowHelpAtStart->SetBoolean(on);
    }
    v.SetControlChecked("AdvGlowButtonQuickstart", on, true);
    ShowStartHelp();
    v.ActivateStartHelp();
}

void TYarvMainController::ShowStartHelp() {
    if (!view_.HasStartHelp()) CreateStartHelpAndLogWindows();
    view_.ShowStartHelp();
}

void TYarvMainController::StartHelpClosed() {
    // A ticked "do not display" box turned the setting off: the button follows it.
    if (TDrellIni* ini = GetDrellIni()) {
        IYarvMainView& v = view_;
        v.SetControlChecked("AdvGlowButtonQuickstart", ini->ShowHelpAtStart->GetBoolean(), true);
    }
}

void TYarvMainController::WebClick() { OpenDocument(GetProductWebAddress()); }

void TYarvMainController::AboutClick() { view_.ShowAbout(ProgramFile()); }

void TYarvMainController::OpenProjectDialog() {
    TFileDialogRequest request;
    if (TDrellIni* ini = GetDrellIni()) request.InitialFolder = ExtractFilePath(ini->LastProjectFile->GetString());
    request.DefaultExtension = "qrn";
    request.Filter = ProjectFileFilter();
    std::string chosen;
    if (!RunOpenFileDialog(request, chosen)) return;
    if (!CloseProject()) return;
    TOpenProjectRequest open;
    open.File = chosen;
    open.AddToRecentList = true;
    if (OpenProject(open)) {
        AfterProjectOpened();
    } else {
        ShowOpenFailure();
    }
}

// ---------------------------------------------------------------------------------------------
// Recent projects

void TYarvMainController::FillRecentList(std::string_view list, int keep) {
    IYarvMainView& v = view_;
    v.ShowRecentProjects(list, keep, RecentProjectEntries(keep));
}

// ---------------------------------------------------------------------------------------------
// The handlers of the controls' events

void TYarvMainController::OnCommand(std::string_view control, std::function<void()> command) {
    // Every command passes the busy guard: nothing starts while a worker runs.
    view_.OnClicked(control, [this, command = std::move(command)] {
        if (!IsBusy()) command();
    });
}

void TYarvMainController::ConnectEvents() {
    ConnectRibbon();
    ConnectPublishPage();
    ConnectOptionPages();
    ConnectPagesArea();
    ConnectProjectCommands();
    ConnectDataPage();
}

void TYarvMainController::ConnectRibbon() {
    IYarvMainView& v = view_;
    const struct {
        const char* Button;
        void (TYarvMainController::*Command)();
    } commands[] = {
        // Start page
        {"AdvGlowButtonBasic", &TYarvMainController::ShowBasicPage},
        {"AdvGlowButtonData", &TYarvMainController::ShowDataPage},
        {"AdvGlowButtonDataPDF", &TYarvMainController::ShowPdfOptionsPage},
        {"AdvGlowButtonDataEXE", &TYarvMainController::ShowExeOptionsPage},
        {"AdvGlowButtonDataFlash", &TYarvMainController::ShowFlashOptionsPage},
        {"AdvGlowButtonVideo", &TYarvMainController::ShowVideoOptionsPage},
        {"AdvGlowButtonDataPPT", &TYarvMainController::ShowPowerPointOptionsPage},
        {"AdvGlowButtonDataExcel", &TYarvMainController::ShowExcelOptionsPage},
        {"AdvGlowButtonScreenImages", &TYarvMainController::ShowPicturesPage},
        {"AdvGlowButtonScreenLanguages", &TYarvMainController::ShowLanguagesPage},
        // Extras and Help pages
        {"AdvGlowButtonExtrasLanguage", &TYarvMainController::ShowGeneratorLanguagePage},
        {"AdvGlowButtonQuickstart", &TYarvMainController::QuickstartClick},
        {"AdvGlowButtonWeb", &TYarvMainController::WebClick},
        {"AdvGlowButtonAbout", &TYarvMainController::AboutClick},
    };
    for (const auto& c : commands) OnCommand(c.Button, [this, command = c.Command] { (this->*command)(); });
    OnCommand("AdvGlowButtonOnlineHelp", [this] { OpenHelpTopic("/index.html"); });
    // File button and quick-access toolbar
    OnCommand("AdvShapeButtonFile", [this] { FileButtonClick(); });
    OnCommand("AdvGlowButtonMiniNewLic", [this] { OpenProjectDialog(); });
    OnCommand("AdvGlowButtonMiniSaveLic", [this] { SaveProjectClick(); });
    // The ribbon's own events
    v.OnRibbonPageChanging([this](int from, int to) { RibbonPageChanging(from, to); });
    v.OnRibbonPageChanged([this](int index) { RibbonPageChanged(index); });
    v.OnRibbonHelp([this] {
        if (!IsBusy()) OpenRibbonHelp();
    });

    // Help topics of the pages
    const struct {
        const char* Button;
        const char* Topic;
    } topics[] = {
        {"JvTransparentButtonOnlineHelpWelcome", "/index.html?other_menus.htm"},
        {"JvTransparentButtonPDF", "/index.html?import_pdf_files.htm"},
        {"JvTransparentButtonPPT", "/index.html?convert_ppt.htm"},
        {"JvTransparentButtonXLSX", "/index.html?excel_files.htm"},
        {"JvTransparentButtonWord", "/index.html?convert_officedocuments.htm"},
        {"JvTransparentButtonVideo", "/index.html?import_video_files.htm"},
        {"JvTransparentButtonAudio", "/native_mp3.htm"},
        {"JvTransparentButtonImage", "/native_jpg_image.htm"},
        {"JvTransparentButtonExe", "/index.html?Import_EXE_Files.htm"},
        {"JvTransparentButtonHTML", "/index.html?html_executable_zuvidod.htm"},
        {"JvTransparentButtonHowToUseMenu", "/index.html?menu_creator.htm"},
        {"JvLinkLabelRamDiskLink", "/index.html?virtualzone.htm"},
    };
    for (const auto& t : topics) OnCommand(t.Button, [this, topic = std::string(t.Topic)] { OpenHelpTopic(topic); });

    // EXE page: the run-mode rules run when a radio button becomes checked.
    v.OnToggled("TrRadioButtonRunEXERAMDisk", [this](bool on) {
        if (on) RamDiskChosen();
    });
    v.OnToggled("TrRadioButtonRunEXEWithoutRAMDisk", [this](bool on) {
        if (on) TempFolderChosen();
    });
}

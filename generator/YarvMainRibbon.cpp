// The ribbon of the main window: its state, the silent setters, the page-show operations, the
// ribbon page handlers and the help topics.

#include <QCheckBox>
#include <QRadioButton>
#include <QSignalBlocker>

#include "generator/Korputil.h"
#include "generator/YarvMainController.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileShell.h"
#include "shared/core/ZyfileText.h"
#include "shared/core/Zymsg.h"
#include "generator/about.h"
#include "engine/acrdbUtilsSplit.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "generator/mainNewFrm.h"
#include "generator/starthelpFrm.h"
#include "texts/GeneratorTextIds.h"

namespace {

// Without a file list the answer is false, so both callers can pass Files.get() before a project
// has filled it.
bool StartFileIsPowerPointViewer(const TQrnFiles* files) {
    return files != nullptr && files->StartFileIsPowerPointViewer();
}

// The entries of a recent list from the setting LastOpenedFiles (at most kRecentListMax).
std::vector<TRecentProject> RecentProjectEntries(int keep) {
    // The argument keep appears in the log line only. The length is bounded by kRecentListMax, and
    // the callers hand keep to the display separately: the intro page asks for 3, may receive more
    // entries here, and passes the 3 on with them.
    GetLog().Debug("Fill recent projects (" + std::to_string(keep) + ")...");
    TStrings lines;
    // Without the settings object the lines stay empty, and the result is an empty list rather
    // than an error.
    if (TDrellIni* ini = GetDrellIni()) lines = ReadRecentProjects(*ini);
    if (lines.size() > static_cast<std::size_t>(kRecentListMax)) lines.resize(kRecentListMax);
    std::vector<TRecentProject> entries;
    TKorpProjectFile entry;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        entry.SetEntry(lines[i]);
        // A project whose file is gone keeps its place in the list; the third field records
        // whether the file existed when the list was built.
        entries.push_back({entry.Name, entry.Path, FileExists(entry.Path)});
        GetLog().Debug("Added RecentItem " + std::to_string(i + 1) + ": " + entry.Name + " - " + entry.Path);
    }
    return entries;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ribbon state

void TYarvMainController::UpdateRibbonState(bool projectOpen) {
    // Works from the general to the special: pages that are on in every state, then those that
    // need a project, then Publish, which also needs a file, then the buttons of single file
    // types. An open project with 0 files therefore has Start enabled and Publish disabled.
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
    // A missing list counts as 0 files, which keeps Publish off.
    const IQrnFileList* list = ActiveList();
    const int items = list ? list->Count() : 0;
    const bool publish = projectOpen && items >= 1;
    v.SetRibbonPageEnabled("AdvPagePublish", publish);
    v.SetControlEnabled("AdvToolBarPublish", publish);

    // A video project is settled here. The early return leaves the two "extract all" boxes below
    // as they are and keeps the file type checks from enabling the buttons just disabled.
    if (video) {
        for (const char* b : {"AdvGlowButtonDataEXE", "AdvGlowButtonDataFlash", "AdvGlowButtonDataPDF",
                              "AdvGlowButtonDataPPT", "AdvGlowButtonDataExcel"}) {
            v.SetControlEnabled(b, false);
        }
        v.SetControlEnabled("AdvGlowButtonVideo", true);
        return;
    }
    // Files can be null, so each condition below tests the pointer first; without a file list
    // these buttons are off.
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
        // The tick is removed only while the own-data-file option is on. Turning that option off
        // enables the box again but does not bring an earlier tick back.
        if (ownDataFile) v.SetControlChecked(box, false, false);
        v.SetControlEnabled(box, !ownDataFile);
    }
}

// No separate flag remembers that the compatibility box was forced on: ticked and disabled
// together are the mark. TempFolderChosen also disables the box but unticks it, so that state is
// not mistaken for a forced one. Changes to the enabled state or tick elsewhere must keep this
// distinction.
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
        // RamDiskChosen enables the compatibility box but does not untick it, which is why the
        // tick goes first. TempFolderChosen disables it again, as that run mode requires.
        if (v.ControlChecked("TrRadioButtonRunEXERAMDisk")) {
            RamDiskChosen();
        } else if (v.ControlChecked("TrRadioButtonRunEXEWithoutRAMDisk")) {
            TempFolderChosen();
        }
    }
    UpdateRibbonState(true);
}

// The blocker holds back the box's signals until the method returns, so handlers connected to its
// toggling do not run for a value set by the program. A null box is ignored.
void TYarvMainController::SetCheckedSilently(QCheckBox* box, bool value) {
    if (box == nullptr) return;
    const QSignalBlocker blocker(box);
    box->setChecked(value);
}

// The blocker covers this button alone. An auto-exclusive neighbour that loses its check through
// this call still emits its own signals.
void TYarvMainController::SetRadioCheckedSilently(QRadioButton* button, bool value) {
    if (button == nullptr) return;
    const QSignalBlocker blocker(button);
    button->setChecked(value);
}

void TYarvMainController::RamDiskChosen() {
    // Options that do not apply to this run mode are disabled and also unticked, so no choice
    // stays set where the user cannot reach it. The tick of the register box is left as it was.
    IYarvMainView& v = view_;
    v.SetControlEnabled("TrCheckBoxExeDeleteAllFiles", false);
    v.SetControlEnabled("TrCheckBoxExeRunUnprotected", false);
    v.SetControlEnabled("TrCheckBoxRegisterDLLOCX", true);
    v.SetControlEnabled("TrCheckBoxCompatibilityMode", true);
    // Must follow the general enabling above, which would otherwise unlock the box that the viewer
    // needs ticked and fixed.
    if (StartFileIsPowerPointViewer(Files.get())) {
        v.SetControlChecked("TrCheckBoxCompatibilityMode", true, false);
        v.SetControlEnabled("TrCheckBoxCompatibilityMode", false);
    }
    v.SetControlChecked("TrCheckBoxExeDeleteAllFiles", false, false);
    v.SetControlChecked("TrCheckBoxExeRunUnprotected", false, false);
    v.SetControlEnabled("TrCheckBoxDisplayVirtualFiles", true);
}

void TYarvMainController::TempFolderChosen() {
    // Mirror image of RamDiskChosen: the delete and unprotected options open up, while the three
    // options of the other mode are locked and cleared. The two boxes that open up keep their
    // present ticks.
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

QWidget* TYarvMainController::ActiveSheet() const {
    // The view knows the shown sheet by name, and the widget is found among the window's children
    // by that object name. The result is null when no sheet is shown or no child bears the name.
    const IYarvMainView& v = view_;
    const std::string sheet = v.ShownSheet();
    return sheet.empty() ? nullptr : view_.findChild<QWidget*>(QString::fromStdString(sheet));
}

// Switches the sheet and nothing else; callers that need the ribbon brought up to date do that
// themselves or use ShowSheetPage.
void TYarvMainController::ActivateSheet(std::string_view sheet) {
    IYarvMainView& v = view_;
    v.ShowSheet(sheet);
}

// Passes true to UpdateRibbonState, so it is meant for the time a project is open; ShowIntroPage
// takes its own path with false.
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
    // RibbonPageChanging calls this method when the Start page is entered, so the page is switched
    // only if another one is active.
    if (v.ActiveRibbonPage() != "AdvPageStart") v.SetActiveRibbonPage("AdvPageStart");
}

void TYarvMainController::ShowDataPage() {
    UpdateRibbonState(true);
    GetLog().Debug("Open Data page...");
    TLanguage& lang = GetLang();
    IYarvMainView& v = view_;
    // The headings are fetched at each showing and so follow a change of the program language.
    v.SetDataListHeadings(lang.GetText(GeneratorText::MediaFileColumn), lang.GetText(GeneratorText::StateColumn));
    v.ClearDataList();
    // The list writes its rows through the IListItems the view supplies. The clearing before it
    // leaves an empty table when there is no active list.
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

// Goes straight to ActivateSheet, so unlike its neighbours it leaves the ribbon state untouched.
void TYarvMainController::ShowGeneratorLanguagePage() { ActivateSheet("AdvTabSheetGeneratorLang"); }

void TYarvMainController::ShowIntroPage() {
    IYarvMainView& v = view_;
    v.ShowRecentProjects("AdvVerticalPolyListRecentProjectsIntro", 3, RecentProjectEntries(3));
    ActivateSheet("AdvTabSheetIntro");
    // False turns off the Start and Publish pages whatever the file list still holds, while Extras
    // and Help stay usable.
    UpdateRibbonState(false);
    SetWindowCaption("", "");
    // RibbonPageChanged ignores page changes while ProjectOpen is false. With the flag still set,
    // its Help branch would replace the intro sheet with the help sheet.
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
        // Add and Remove share one condition, so exactly one of the pair is made visible for each
        // box. Every change to a picture must be followed by this method, or the wrong button
        // stays.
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
    // Without a project a change of page leaves the shown sheet alone. The Start page has no
    // branch below because RibbonPageChanging handles it.
    if (!ProjectOpen) return;
    const IYarvMainView& v = view_;
    const std::string page = v.RibbonPageAt(index);
    if (page == "AdvPagePublish") {
        // Reads the settings and checks the work folder first, so the publish buttons are up to
        // date when the sheet appears.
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
    // The page is compared by name, so the order of the pages can change freely. Equal indexes
    // mean no real change, and the current sheet stays.
    if (fromIndex != toIndex && v.RibbonPageAt(toIndex) == "AdvPageStart") ShowBasicPage();
}

std::string TYarvMainController::HelpTopicAddress(const std::string& topic) const {
    // No separator is added before the topic, so it must bring its own leading slash, as
    // OpenRibbonHelp supplies.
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
    // Tested last because the File menu can be open over any page, and its topic then takes
    // precedence.
    if (v.FileMenuOpen()) topic = "?tab_file.htm";
    OpenHelpTopic("/index.html" + topic);
}

void TYarvMainController::FileButtonClick() {
    // The File button opens and closes the File menu's drop-down frame.
    IYarvMainView& v = view_;
    // The wanted state is fixed before the refresh, and ProjectJustOpened is cleared after it, so
    // RefreshFileMenu still runs with the old flag.
    const bool open = !v.FileMenuOpen();
    RefreshFileMenu();
    ProjectJustOpened = false;
    v.SetFileMenuOpen(open);
}

void TYarvMainController::QuickstartClick() {
    // The button turns "show at start" over (it is down while the setting is on) and shows the
    // start help now.
    IYarvMainView& v = view_;
    bool on = !v.ControlChecked("AdvGlowButtonQuickstart");
    if (TDrellIni* ini = GetDrellIni()) {
        // The stored setting decides, and the button's own state counts only when there are no
        // settings. A stored true becomes false and the button goes up, yet the help window is
        // still shown this time.
        on = !ini->ShowHelpAtStart->GetBoolean();
        ini->ShowHelpAtStart->SetBoolean(on);
    }
    v.SetControlChecked("AdvGlowButtonQuickstart", on, true);
    ShowStartHelp();
    if (startHelp_) startHelp_->activateWindow();
}

void TYarvMainController::ShowStartHelp() {
    // The window is created at first need. The second test covers a creation that left no window.
    if (!startHelp_) CreateStartHelpAndLogWindows();
    if (!startHelp_) return;
    // Its "do not display" box starts unticked at every showing, as at start-up.
    if (auto* help = qobject_cast<TFormStartHelp*>(startHelp_.data())) help->TrCheckBoxDoNotDisplay->setChecked(false);
    startHelp_->show();
    // Showing a window that is already visible does not bring it forward, hence the raise.
    startHelp_->raise();
}

void TYarvMainController::StartHelpClosed() {
    // A ticked "do not display" box turned the setting off: the button follows it.
    if (TDrellIni* ini = GetDrellIni()) {
        IYarvMainView& v = view_;
        v.SetControlChecked("AdvGlowButtonQuickstart", ini->ShowHelpAtStart->GetBoolean(), true);
    }
}

void TYarvMainController::WebClick() { OpenDocument(GetProductWebAddress()); }

void TYarvMainController::AboutClick() {
    TfrmAboutBox about(&view_);
    about.ShowAbout(ProgramFile());
}

void TYarvMainController::OpenProjectDialog() {
    TFileDialogRequest request;
    // Without settings the initial folder is left unset.
    if (TDrellIni* ini = GetDrellIni()) request.InitialFolder = ExtractFilePath(ini->LastProjectFile->GetString());
    request.DefaultExtension = "qrn";
    request.Filter = ProjectFileFilter();
    std::string chosen;
    if (!RunOpenFileDialog(request, chosen)) return;
    // The current project is closed only after a file was chosen, so cancelling the dialog leaves
    // it open. If the close is refused, the chosen file is dropped and nothing changes.
    if (!CloseProject()) return;
    TOpenProjectRequest open;
    open.File = chosen;
    open.AddToRecentList = true;
    // The earlier project is already closed at this point, whichever way the opening ends.
    if (OpenProject(open)) {
        AfterProjectOpened();
    } else {
        ShowOpenFailure();
    }
}

// ---------------------------------------------------------------------------------------------
// Recent projects


void TYarvMainController::FillRecentList(QListWidget* list, int keep) {
    // This overload fills a given list widget directly and ignores null; the one below addresses
    // the list by name through the view.
    if (list == nullptr) return;
    FillRecentProjectList(list, keep, RecentProjectEntries(keep));
}

void TYarvMainController::FillRecentList(std::string_view list, int keep) {
    IYarvMainView& v = view_;
    v.ShowRecentProjects(list, keep, RecentProjectEntries(keep));
}

// The ribbon of the main window: its state, the silent setters, the page-show operations, the
// ribbon page handlers and the help topics.

#include <QHBoxLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Korputil.h"
#include "ListViewAdapter.h"
#include "YarvMainController.h"
#include "ZyFileDialogs.h"
#include "ZyHidden.h"
#include "ZyLog.h"
#include "ZyfilePath.h"
#include "ZyfileShell.h"
#include "ZyfileText.h"
#include "Zymsg.h"
#include "about.h"
#include "acrdbUtilsSplit.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"
#include "inidrell.h"
#include "language.h"
#include "languageForms.h"
#include "mainNewFrm.h"

namespace {

bool StartFileIsPowerPointViewer(const TQrnFiles* files) {
    return files != nullptr && LowerCaseText(files->GetStartFileName()) == "pptview.exe";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ribbon state

void TYarvMainController::UpdateRibbonState(bool projectOpen) {
    TFormYarvMain& v = view_;
    TRibbonPager* pager = v.AdvToolBarPagerMain;

    pager->SetPageEnabled(v.AdvPageExtras, true);
    pager->SetPageEnabled(v.AdvPageHelp, true);
    for (QGroupBox* bar : {v.AdvToolBarHelp, v.AdvToolBarDiv, v.AdvToolBarOnline, v.AdvToolBarInfo}) bar->setEnabled(true);

    pager->SetPageEnabled(v.AdvPageStart, projectOpen);
    for (QGroupBox* bar : {v.AdvToolBarBasic, v.AdvToolBarData, v.AdvToolBarScreens}) bar->setEnabled(projectOpen);

    v.CheckBoxAllowSaveAndMarkupTools->setEnabled(true);

    const bool video = Config && Config->IsVideoProject;
    const int items = video ? (VideoFiles ? VideoFiles->Count() : 0) : (Files ? Files->Count() : 0);
    const bool publish = projectOpen && items >= 1;
    pager->SetPageEnabled(v.AdvPagePublish, publish);
    v.AdvToolBarPublish->setEnabled(publish);

    if (video) {
        for (QToolButton* b : {v.AdvGlowButtonDataEXE, v.AdvGlowButtonDataFlash, v.AdvGlowButtonDataPDF,
                               v.AdvGlowButtonDataPPT, v.AdvGlowButtonDataExcel}) {
            b->setEnabled(false);
        }
        v.AdvGlowButtonVideo->setEnabled(true);
        return;
    }
    const TQrnFiles* files = Files.get();
    v.AdvGlowButtonDataPDF->setEnabled(files && files->HasPdf());
    v.AdvGlowButtonDataFlash->setEnabled(files && files->HasSwf());
    v.AdvGlowButtonDataEXE->setEnabled(files && files->HasExe());
    // A project that carries the PowerPoint viewer gets no PowerPoint options.
    v.AdvGlowButtonDataPPT->setEnabled(files && files->HasPowerPoint() && !files->HasPowerPointViewer());
    v.AdvGlowButtonDataExcel->setEnabled(files && files->HasXlsx());
    v.AdvGlowButtonVideo->setEnabled(false);
    // A file with its own data file is not extracted with all the others.
    IYarvMainView& controls = view_;
    const bool ownDataFile = controls.ControlChecked("TrCheckBoxEveryFileInItsOwnQrf");
    for (const char* box : {"TrCheckBoxExtractAllPPT", "TrCheckBoxExtractAllExcel"}) {
        if (ownDataFile) controls.SetControlChecked(box, false, false);
        controls.SetControlEnabled(box, !ownDataFile);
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

void TYarvMainController::SetCheckedSilently(QCheckBox* box, bool value) {
    if (box == nullptr) return;
    const QSignalBlocker blocker(box);
    box->setChecked(value);
}

void TYarvMainController::SetRadioCheckedSilently(QRadioButton* button, bool value) {
    if (button == nullptr) return;
    const QSignalBlocker blocker(button);
    button->setChecked(value);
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

QWidget* TYarvMainController::ActiveSheet() const { return view_.AdvPageControlMain->currentWidget(); }

void TYarvMainController::ActivateSheet(QWidget* sheet) {
    if (view_.AdvPageControlMain->currentWidget() != sheet) view_.AdvPageControlMain->setCurrentWidget(sheet);
}

void TYarvMainController::ShowBasicPage() {
    UpdateRibbonState(true);
    SetWindowCaption(GetProjectNameFromPath(ProjectFile), ProjectFile);
    ActivateSheet(view_.AdvTabSheetBasic);
    // The basic page belongs to the Start tab: a project opened from the intro page (whose tab
    // is Help) or from the command line shows that tab too.
    if (view_.AdvToolBarPagerMain->ActivePage() != view_.AdvPageStart) {
        view_.AdvToolBarPagerMain->SetActivePage(view_.AdvPageStart);
    }
}

void TYarvMainController::ShowDataPage() {
    UpdateRibbonState(true);
    GetLog().Debug("Open Data page...");
    TLanguage& lang = GetLang();
    QTreeWidget* list = view_.ListViewFiles;
    list->headerItem()->setText(0, TextOf(lang, 1666));
    list->headerItem()->setText(1, TextOf(lang, 1667));
    list->clear();
    if (Config && Config->IsVideoProject) {
        if (VideoFiles) {
            TListViewItems items(list);
            VideoFiles->UpdateListView(items);
        }
    } else if (Files) {
        TListViewItems items(list);
        Files->UpdateListView(items);
    }
    ActivateSheet(view_.AdvTabSheetData);
}

void TYarvMainController::ShowPdfOptionsPage() {
    UpdateRibbonState(true);
    ActivateSheet(view_.AdvTabSheetDataPDF);
}

void TYarvMainController::ShowExeOptionsPage() {
    UpdateRibbonState(true);
    ActivateSheet(view_.AdvTabSheetDataExe);
}

void TYarvMainController::ShowFlashOptionsPage() {
    UpdateRibbonState(true);
    ActivateSheet(view_.AdvTabSheetDataFlash);
}

void TYarvMainController::ShowVideoOptionsPage() {
    UpdateRibbonState(true);
    ActivateSheet(view_.AdvTabSheetDataVideo);
}

void TYarvMainController::ShowPowerPointOptionsPage() {
    UpdateRibbonState(true);
    ActivateSheet(view_.AdvTabSheetDataPPT);
}

void TYarvMainController::ShowExcelOptionsPage() {
    UpdateRibbonState(true);
    ActivateSheet(view_.AdvTabSheetDataExcel);
}

void TYarvMainController::ShowPicturesPage() {
    UpdateRibbonState(true);
    RefreshPictureButtons();
    ActivateSheet(view_.AdvTabSheetScreenImages);
}

void TYarvMainController::ShowLanguagesPage() {
    UpdateRibbonState(true);
    ActivateSheet(view_.AdvTabSheetScreenLanguages);
}

void TYarvMainController::ShowPreparePublishPage() {
    UpdateRibbonState(true);
    ActivateSheet(view_.AdvTabSheetPreparePublish);
}

void TYarvMainController::ShowHelpPage() {
    UpdateRibbonState(true);
    ActivateSheet(view_.AdvTabSheetHelp);
}

void TYarvMainController::ShowGeneratorLanguagePage() { ActivateSheet(view_.AdvTabSheetGeneratorLang); }

void TYarvMainController::ShowIntroPage() {
    FillRecentList(view_.AdvVerticalPolyListRecentProjectsIntro, 3);
    ActivateSheet(view_.AdvTabSheetIntro);
    UpdateRibbonState(false);
    SetWindowCaption("", "");
    view_.AdvToolBarPagerMain->SetActivePage(view_.AdvPageHelp);
}

void TYarvMainController::RefreshPictureButtons() {
    TLanguage& lang = GetLang();
    const struct {
        QLabel* Box;
        QToolButton* Add;
        QToolButton* Remove;
    } pictures[] = {
        {view_.ImageSplash, view_.AdvGlowButtonImageSplash_Add, view_.AdvGlowButtonImageSplash_Remove},
        {view_.ImageIcon, view_.AdvGlowButtonImageIcon_Add, view_.AdvGlowButtonImageIcon_Remove},
    };
    for (const auto& p : pictures) {
        const bool empty = p.Box->pixmap().isNull();
        p.Add->setVisible(empty);
        p.Remove->setVisible(!empty);
        p.Add->setToolTip(TextOf(lang, 1842));
        p.Remove->setToolTip(TextOf(lang, 1841));
    }
}

// ---------------------------------------------------------------------------------------------
// Ribbon page handlers and window commands

void TYarvMainController::RibbonPageChanged(int index) {
    if (!ProjectOpen) return;
    QWidget* page = view_.AdvToolBarPagerMain->widget(index);
    if (page == view_.AdvPagePublish) {
        PublishPageState();
        ShowPreparePublishPage();
    } else if (page == view_.AdvPageExtras) {
        ShowGeneratorLanguagePage();
    } else if (page == view_.AdvPageHelp) {
        ShowHelpPage();
    }
}

void TYarvMainController::RibbonPageChanging(int fromIndex, int toIndex) {
    if (!WindowReady) return;
    // Entering the Start page always shows the basic data, whatever sheet was shown before.
    if (fromIndex != toIndex && view_.AdvToolBarPagerMain->widget(toIndex) == view_.AdvPageStart) ShowBasicPage();
}

std::string TYarvMainController::HelpTopicAddress(const std::string& topic) const {
    return GetHelpBaseAddress() + HelpVersionText + "/generator/help" + HelpLanguageNumber + topic;
}

void TYarvMainController::OpenHelpTopic(const std::string& topic) { OpenDocument(HelpTopicAddress(topic)); }

void TYarvMainController::OpenRibbonHelp() {
    std::string topic = "?overview.htm";
    QWidget* page = view_.AdvToolBarPagerMain->ActivePage();
    if (page == view_.AdvPageStart) {
        topic = "?tab___start.htm";
    } else if (page == view_.AdvPagePublish) {
        topic = "?tab_publish.htm";
    } else if (page == view_.AdvPageExtras) {
        topic = "?tab___extras.htm";
    } else if (page == view_.AdvPageHelp) {
        topic = "?tab___help.htm";
    }
    if (view_.FrameFileMain->isVisibleTo(&view_)) topic = "?tab_file.htm";
    OpenHelpTopic("/index.html" + topic);
}

void TYarvMainController::FileButtonClick() {
    // The File button opens and closes the File menu's drop-down frame.
    const bool open = !view_.FrameFileMain->isVisibleTo(&view_);
    RefreshFileMenu();
    ProjectJustOpened = false;
    view_.FrameFileMain->setVisible(open);
    if (open) view_.FrameFileMain->raise();
    const QSignalBlocker blocker(view_.AdvShapeButtonFile);
    view_.AdvShapeButtonFile->setChecked(open);
}

void TYarvMainController::QuickstartClick() {
    bool on = !view_.AdvGlowButtonQuickstart->isChecked();
    if (TDrellIni* ini = GetDrellIni()) {
        on = !ini->ShowHelpAtStart->GetBoolean();
        ini->ShowHelpAtStart->SetBoolean(on);
    }
    const QSignalBlocker blocker(view_.AdvGlowButtonQuickstart);
    view_.AdvGlowButtonQuickstart->setChecked(on);
}

void TYarvMainController::WebClick() { OpenDocument(GetProductWebAddress()); }

void TYarvMainController::AboutClick() {
    TfrmAboutBox about(&view_);
    about.ShowAbout(ProgramFile());
}

void TYarvMainController::OpenProjectDialog() {
    TFileDialogRequest request;
    if (TDrellIni* ini = GetDrellIni()) request.InitialFolder = ExtractFilePath(ini->LastProjectFile->GetString());
    request.DefaultExtension = "qrn";
    request.Filter = "Halvery Files|*.qrn|Any file|*.*";
    std::string chosen;
    if (!RunOpenFileDialog(request, chosen)) return;
    CloseProject();
    TOpenProjectRequest open;
    open.File = chosen;
    open.AddToRecentList = true;
    if (OpenProject(open)) {
        AfterProjectOpened();
    } else {
        ShowErrorBox(GetLang().GetText(1607));
    }
}

// ---------------------------------------------------------------------------------------------
// Recent projects

namespace {

// The two lines of a recent entry: the project's name over its file.
QWidget* RecentEntryWidget(const TKorpProjectFile& entry, bool exists) {
    auto* widget = new QWidget();
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(6, 2, 6, 2);
    column->setSpacing(0);
    auto* caption = new QLabel(QString::fromStdString(entry.Name), widget);
    caption->setObjectName("Caption");
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto* description = new QLabel(QString::fromStdString(entry.Path), widget);
    description->setObjectName("Description");
    // A project whose file is gone is shown in red.
    caption->setStyleSheet(exists ? QString() : QStringLiteral("color: rgb(255, 0, 0);"));
    description->setStyleSheet(exists ? QStringLiteral("color: rgb(128, 128, 128);") : QStringLiteral("color: rgb(255, 81, 81);"));
    column->addWidget(caption);
    column->addWidget(description);
    return widget;
}

}  // namespace

void TYarvMainController::FillRecentList(QListWidget* list, int keep) {
    if (list == nullptr) return;
    GetLog().Debug("Fill recent projects (" + std::to_string(keep) + ")...");
    // The first item (the heading) and the last keep - 1 items stay.
    while (list->count() > keep && list->count() > 1) delete list->takeItem(1);
    TStrings lines;
    if (TDrellIni* ini = GetDrellIni()) lines = ReadRecentProjects(*ini);
    if (lines.size() > static_cast<std::size_t>(kRecentListMax)) lines.resize(kRecentListMax);
    TKorpProjectFile entry;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        entry.SetEntry(lines[i]);
        auto* item = new QListWidgetItem();
        item->setData(Qt::UserRole, QString::fromStdString(entry.Path));
        item->setToolTip(QString::fromStdString(entry.Path));
        item->setSizeHint(QSize(10, 40));
        const int index = static_cast<int>(i) + 1;
        list->insertItem(index, item);
        list->setItemWidget(item, RecentEntryWidget(entry, FileExists(entry.Path)));
        GetLog().Debug("Added RecentItem " + std::to_string(index) + ": " + entry.Name + " - " + entry.Path);
    }
}

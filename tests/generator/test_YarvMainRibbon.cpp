// The main window's ribbon: its state over project states and file kinds, the start-file rule,
// the silent setters, the page-show operations, the ribbon page handlers and the help topics.

#include <algorithm>
#include <stdexcept>

#include "tests/generator/GeneratorTestSupport.h"
#include "generator/YarvOptionRules.h"
#include "shared/core/ZyHidden.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/gui/languageForms.h"
#include "generator/starthelpFrm.h"

using namespace gentest;

namespace {

// Builds a new main window for each test, puts files, videos and settings straight into the
// controller's state, and then runs a navigator operation, a rule or a button click and reads the
// widgets back. Changing the state alone does not refresh the window, so the tests call
// UpdateRibbonState or a page's Show operation before they check. What leaves the window is read
// from the fixture's records: shell calls, file dialogs, message boxes and the Recorder's list of
// commands. Tests that switch the language to a local object switch it back to the fixture's own
// before they end.
class Ribbon : public GeneratorFixture {
protected:
    // The base is set up before the window is made, so MakeWindow runs on a finished fixture. A
    // test that needs another state changes it afterwards, through C() and V().
    void SetUp() override {
        GeneratorFixture::SetUp();
        window = MakeWindow();
    }
    TYarvMainController& C() { return window->Controller(); }
    TFormYarvMain& V() { return *window; }

    // Appends in the given order, so on an empty list GetItem(0) is the first name passed. Only
    // the list in memory changes: the names stand for no files on disk, and the ribbon and the
    // data page stay as they were until the test updates them.
    void AddFiles(const std::vector<const char*>& names) {
        for (const char* name : names) {
            TQrnFile& file = C().State().Files->Add();
            file.Filename = name;
            file.State = TQrnState::Stored;
        }
    }
    // Videos live in a list of their own, beside Files. Which of the two lists the ribbon and the
    // data page go by is decided by Config->IsVideoProject, so a test that adds a video also sets
    // that flag.
    void AddVideo(const char* name) {
        TQrnVideoFile* video = &C().State().VideoFiles->Add();
        video->Filename = name;
        video->State = TQrnState::Stored;
    }
    bool PageEnabled(QWidget* page) { return V().Ribbon->AdvToolBarPagerMain->IsPageEnabled(page); }
    // Gives the targets in the order they were opened and leaves out shell calls of other kinds.
    // The record keeps growing during a test, so a test that checks several buttons in turn calls
    // shell->ClearCalls() before each one.
    std::vector<std::string> OpenedTargets() {
        std::vector<std::string> targets;
        for (const auto& call : shell->Calls())
            if (call.Kind == TShellCall::TKind::Open) targets.push_back(call.Target);
        return targets;
    }

    // As a member of the derived class, the window is destroyed before the members of the base
    // fixture, so it cannot outlive anything the base holds for it.
    std::unique_ptr<TFormYarvMain> window;
};

// ---------------------------------------------------------------------------------------------
// UpdateRibbonState

TEST_F(Ribbon, UpdateRibbonStateOverProjectStatesAndFileKinds) {
    // The seven flags at the end are the expected results, in this order: publish page, then the
    // PDF, EXE, Flash, PowerPoint, Excel and video buttons. The rows fix some less obvious cases:
    // pptx turns the PowerPoint button on but ppt does not, xlsx counts but xls does not, and the
    // PowerPoint viewer counts as an EXE. In a video project the document files no longer count,
    // and publishing needs at least one video, while the video button is on even without one.
    struct Case {
        const char* what;
        bool projectOpen;
        bool video;
        std::vector<const char*> files;
        int videos;
        bool publish, pdf, exe, flash, ppt, excel, videoButton;
    } cases[] = {
        {"no project", false, false, {}, 0, false, false, false, false, false, false, false},
        {"no project, files left in the list", false, false, {"a.pdf"}, 0, false, true, false, false, false, false, false},
        {"empty file list", true, false, {}, 0, false, false, false, false, false, false, false},
        {"pdf and pptx", true, false, {"doc.pdf", "sub\\deck.pptx"}, 0, true, true, false, false, true, false, false},
        {"pdf, ppt and the viewer", true, false, {"doc.pdf", "deck.ppt", "pptview.exe"}, 0, true, true, true, false, false, false, false},
        {"swf, exe and xlsx", true, false, {"movie.swf", "tool.exe", "sheet.xlsx"}, 0, true, false, true, true, false, true, false},
        {"xls is no Excel file here", true, false, {"old.xls"}, 0, true, false, false, false, false, false, false},
        {"video project with a video", true, true, {"doc.pdf"}, 1, true, false, false, false, false, false, true},
        {"video project without videos", true, true, {"doc.pdf"}, 0, false, false, false, false, false, false, true},
    };
    // One window serves all the rows, so both lists are emptied and the video flag is set again
    // each time. Otherwise the files of one row would turn on buttons in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C().State().Files->Clear();
        C().State().VideoFiles->Clear();
        C().State().Config->IsVideoProject = c.video;
        AddFiles(c.files);
        for (int i = 0; i < c.videos; ++i) AddVideo("clip.mp4");
        // The argument alone says whether a project is open. The second row passes false with a
        // PDF still listed: the PDF button keeps its own enabled state, while the Start page
        // around it and the publish page are off.
        C().Navigator().UpdateRibbonState(c.projectOpen);

        // The Extras and Help pages and the bars checked here stay usable in every row, with or
        // without a project.
        EXPECT_TRUE(PageEnabled(V().Ribbon->AdvPageExtras));
        EXPECT_TRUE(PageEnabled(V().Ribbon->AdvPageHelp));
        for (QGroupBox* bar : {V().Ribbon->AdvToolBarHelp, V().Ribbon->AdvToolBarDiv, V().Ribbon->AdvToolBarOnline, V().Ribbon->AdvToolBarInfo}) {
            EXPECT_TRUE(bar->isEnabled()) << bar->objectName().toStdString();
        }
        EXPECT_EQ(PageEnabled(V().Ribbon->AdvPageStart), c.projectOpen);
        for (QGroupBox* bar : {V().Ribbon->AdvToolBarBasic, V().Ribbon->AdvToolBarData, V().Ribbon->AdvToolBarScreens}) {
            // This is the effective state, which includes the page around the bar, unlike the
            // isEnabledTo checks further down that stop at a given ancestor.
            EXPECT_EQ(bar->isEnabled(), c.projectOpen) << bar->objectName().toStdString();
        }
        EXPECT_EQ(PageEnabled(V().Ribbon->AdvPagePublish), c.publish);
        // isEnabledTo leaves the state of the named ancestor out of the answer. The bar is
        // therefore checked for its own flag, not merely for sitting on a page that has been
        // turned off.
        EXPECT_EQ(V().Ribbon->AdvToolBarPublish->isEnabledTo(V().Ribbon->AdvPagePublish), c.publish);
        EXPECT_TRUE(V().Pdf->CheckBoxAllowSaveAndMarkupTools->isEnabledTo(window.get()));
        // The buttons' own state (the Start page itself is off without a project).
        auto own = [&](QWidget* w) { return w->isEnabledTo(V().Ribbon->AdvToolBarData); };
        EXPECT_EQ(own(V().Ribbon->AdvGlowButtonDataPDF), c.pdf);
        EXPECT_EQ(own(V().Ribbon->AdvGlowButtonDataEXE), c.exe);
        EXPECT_EQ(own(V().Ribbon->AdvGlowButtonDataFlash), c.flash);
        EXPECT_EQ(own(V().Ribbon->AdvGlowButtonDataPPT), c.ppt);
        EXPECT_EQ(own(V().Ribbon->AdvGlowButtonDataExcel), c.excel);
        EXPECT_EQ(own(V().Ribbon->AdvGlowButtonVideo), c.videoButton);
    }
}

// The option works one way only. Turning it on clears and disables both boxes; turning it off
// makes them usable again but does not bring the ticks back, so the publisher has to set them
// anew.
TEST_F(Ribbon, OwnDataFileOptionClearsTheExtractAllBoxes) {
    AddFiles({"deck.pptx"});
    V().PowerPoint->ExtractAll->setChecked(true);
    V().Excel->ExtractAll->setChecked(true);
    C().Navigator().UpdateRibbonState(true);
    EXPECT_TRUE(V().PowerPoint->ExtractAll->isChecked());  // enabled, keeping its state
    EXPECT_TRUE(V().PowerPoint->ExtractAll->isEnabledTo(window.get()));

    V().Data->TrCheckBoxEveryFileInItsOwnQrf->setChecked(true);
    C().Navigator().UpdateRibbonState(true);
    // Both boxes are affected although the list holds only a PowerPoint file, so the option does
    // not depend on which Office files the project has.
    for (QCheckBox* box : {V().PowerPoint->ExtractAll, V().Excel->ExtractAll}) {
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabledTo(window.get()));
    }
    V().Data->TrCheckBoxEveryFileInItsOwnQrf->setChecked(false);
    C().Navigator().UpdateRibbonState(true);
    EXPECT_TRUE(V().PowerPoint->ExtractAll->isEnabledTo(window.get()));
    EXPECT_FALSE(V().PowerPoint->ExtractAll->isChecked());
}

TEST_F(Ribbon, DisablingTheActivePageDoesNotMoveTheRibbon) {
    C().State().ProjectOpen = true;
    AddFiles({"doc.pdf"});
    C().Navigator().UpdateRibbonState(true);
    V().Ribbon->AdvToolBarPagerMain->SetActivePage(V().Ribbon->AdvPagePublish);
    int changes = 0;
    // Connected only after the publish page has been activated, so that this change is not counted
    // and the counter stays at zero unless the updates below move the ribbon.
    QObject::connect(V().Ribbon->AdvToolBarPagerMain, &TRibbonPager::PageChanged, [&](int) { ++changes; });
    C().State().Files->Clear();
    C().Navigator().UpdateRibbonState(true);  // the publish page goes off while it is shown
    EXPECT_FALSE(PageEnabled(V().Ribbon->AdvPagePublish));
    // A page may be disabled and active at once. Moving to another page here would run the
    // page-change handler and replace the sheet the publisher is looking at.
    EXPECT_EQ(V().Ribbon->AdvToolBarPagerMain->ActivePage(), V().Ribbon->AdvPagePublish);
    EXPECT_EQ(changes, 0);
    C().Navigator().UpdateRibbonState(false);
    EXPECT_EQ(V().Ribbon->AdvToolBarPagerMain->ActivePage(), V().Ribbon->AdvPagePublish);
    EXPECT_EQ(changes, 0);
}

// ---------------------------------------------------------------------------------------------
// CheckStartFileCompatibility and the silent setters

TEST_F(Ribbon, PowerPointViewerAsStartFileForcesCompatibilityMode) {
    AddFiles({"pptview.exe", "doc.pdf"});
    QCheckBox* compat = V().Exe->TrCheckBoxCompatibilityMode;
    V().Exe->TrRadioButtonRunEXERAMDisk->setChecked(true);  // its rule runs: compatibility mode usable
    // Without this the later check that the box is disabled would prove nothing, since the box
    // might have been disabled from the start.
    ASSERT_TRUE(compat->isEnabledTo(window.get()));

    C().State().Files->SetStartFile(&C().State().Files->GetItem(0));
    // Takes the view, the state and the navigator because it does three things: it reads the start
    // file, sets and locks the box, and brings the ribbon up to date.
    CheckStartFileCompatibility(C().View(), C().State(), C().Navigator());
    EXPECT_TRUE(compat->isChecked());
    EXPECT_FALSE(compat->isEnabledTo(window.get()));
    EXPECT_TRUE(PageEnabled(V().Ribbon->AdvPageStart));  // the ribbon was updated for an open project

    // The Virtual Zone rule keeps it forced.
    RamDiskChosen(C().View(), C().State());
    EXPECT_TRUE(compat->isChecked());
    EXPECT_FALSE(compat->isEnabledTo(window.get()));

    // Another start file releases it; the run mode's rule runs again.
    V().Exe->TrCheckBoxExeDeleteAllFiles->setChecked(true);
    C().State().Files->SetStartFile(&C().State().Files->GetItem(1));
    CheckStartFileCompatibility(C().View(), C().State(), C().Navigator());
    EXPECT_FALSE(compat->isChecked());
    EXPECT_TRUE(compat->isEnabledTo(window.get()));
    // The tick put into this box before the start file changed is a probe. The RAM disk's rule
    // clears the box, so finding it empty shows that the rule ran again when the forced mode was
    // released.
    EXPECT_FALSE(V().Exe->TrCheckBoxExeDeleteAllFiles->isChecked());

    // A compatibility mode the publisher chose stays.
    compat->setChecked(true);
    // The start file is still the PDF and the box is enabled, so there is no forced mode left to
    // release. If the rule cleared the box whenever the start file is an ordinary one, it would
    // wipe out the publisher's own choice.
    CheckStartFileCompatibility(C().View(), C().State(), C().Navigator());
    EXPECT_TRUE(compat->isChecked());
    EXPECT_TRUE(compat->isEnabledTo(window.get()));
}

// The viewer in a subfolder of the base folder is the viewer too: the fill of an opened project
// and the start-file rule agree, so the forced compatibility mode survives the open, and one the
// publisher set for another start file stays set.
TEST_F(Ribbon, CompatibilityModeSurvivesTheFillWhateverFolderTheViewerIsIn) {
    // The viewer is recognised by the whole last part of the path, without regard to case.
    // "Viewer\PPTVIEW.EXE" matches; "mypptview.exe" only ends with the name and "pptview.exe.pdf"
    // only begins with it, so a comparison of the end or the beginning of the path alone would
    // give wrong answers here.
    const struct {
        const char* start;
        bool viewer;
    } cases[] = {{"pptview.exe", true}, {"viewer\\pptview.exe", true}, {"Viewer\\PPTVIEW.EXE", true},
                 {"mypptview.exe", false}, {"pptview.exe.pdf", false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.start);
        C().State().Files->Clear();
        AddFiles({test.start, "doc.pdf"});
        C().State().Files->SetStartFile(&C().State().Files->GetItem(0));
        EXPECT_EQ(C().State().Files->StartFileIsPowerPointViewer(), test.viewer);
        // The RAM disk is chosen because the temporary folder's rule disables the compatibility
        // box for any ordinary start file. The enabled state checked below would then no longer
        // tell a viewer from another file.
        C().State().Config->ExtractToRamDisk = true;
        C().State().Config->CompatibilityMode = true;
        C().Form().FillFormFromConfig();
        EXPECT_TRUE(V().Exe->TrCheckBoxCompatibilityMode->isChecked());
        // The box is ticked in every row, since the setting is stored as true. Only its being
        // locked shows that the mode is forced rather than chosen.
        EXPECT_EQ(V().Exe->TrCheckBoxCompatibilityMode->isEnabledTo(window.get()), !test.viewer);
        // Now the stored setting is false. With the viewer as start file the fill still shows the
        // box ticked, because the rule wins over the setting; with "mypptview.exe" the box stays
        // empty, as stored.
        C().State().Config->CompatibilityMode = false;
        C().Form().FillFormFromConfig();
        EXPECT_EQ(V().Exe->TrCheckBoxCompatibilityMode->isChecked(), test.viewer);
    }
}

// The counterpart to the release under the RAM disk: there the box becomes usable again, here it
// ends up cleared and still disabled. Releasing the forced mode therefore means applying the rule
// of the run mode in force, not simply enabling the box.
TEST_F(Ribbon, ReleasedCompatibilityModeFollowsTheTemporaryFolderRule) {
    AddFiles({"pptview.exe", "tool.exe"});
    V().Exe->TrRadioButtonRunEXEWithoutRAMDisk->setChecked(true);
    C().State().Files->SetStartFile(&C().State().Files->GetItem(0));
    CheckStartFileCompatibility(C().View(), C().State(), C().Navigator());
    // The viewer forces the mode even with the temporary folder chosen, although that run mode's
    // own rule turns the box off. The start file's rule has the last word as long as the viewer is
    // the start file.
    ASSERT_TRUE(V().Exe->TrCheckBoxCompatibilityMode->isChecked());
    C().State().Files->SetStartFile(&C().State().Files->GetItem(1));
    CheckStartFileCompatibility(C().View(), C().State(), C().Navigator());
    // The temporary-folder rule: compatibility mode off and disabled, delete-all usable.
    EXPECT_FALSE(V().Exe->TrCheckBoxCompatibilityMode->isChecked());
    EXPECT_FALSE(V().Exe->TrCheckBoxCompatibilityMode->isEnabledTo(window.get()));
    EXPECT_TRUE(V().Exe->TrCheckBoxExeDeleteAllFiles->isEnabledTo(window.get()));
}

TEST_F(Ribbon, SilentSettersDoNotRunTheClickRule) {
    int boxRuns = 0;
    int radioRuns = 0;
    QObject::connect(V().PowerPoint->AllowSave, &QCheckBox::toggled, [&](bool) { ++boxRuns; });
    QObject::connect(V().Exe->TrRadioButtonRunEXERAMDisk, &QRadioButton::toggled, [&](bool) { ++radioRuns; });
    // The third argument asks for the silent way: the control changes but its toggled signal does
    // not reach the connected handlers. The form fill can use this to show a stored value without
    // setting off the rule that belongs to a click.
    V().SetControlChecked("TrCheckBoxAllowSavePPT", true, true);
    EXPECT_TRUE(V().PowerPoint->AllowSave->isChecked());
    V().SetControlChecked("TrRadioButtonRunEXERAMDisk", true, true);
    EXPECT_TRUE(V().Exe->TrRadioButtonRunEXERAMDisk->isChecked());
    EXPECT_EQ(boxRuns, 0);
    EXPECT_EQ(radioRuns, 0);
    // The rule of the radio button did not run either: the delete option stays usable.
    EXPECT_TRUE(V().Exe->TrCheckBoxExeDeleteAllFiles->isEnabledTo(window.get()));
    V().PowerPoint->AllowSave->setChecked(false);  // set by code the ordinary way: the rule runs
    // The cross-check for the zeros above: the connection does work, and the count goes from 0 to
    // 1 as soon as the box is changed without the silent flag.
    EXPECT_EQ(boxRuns, 1);
}

// ---------------------------------------------------------------------------------------------
// Page-show operations

TEST_F(Ribbon, EveryPageShowActivatesItsSheet) {
    C().State().ProjectOpen = true;
    C().State().ProjectFile = "/projects/Demo.qrn";
    using Show = void (TYarvNavigator::*)();
    // ribbonOpen is the state the Start page should have after the page is shown. The language and
    // intro pages have false, the others true.
    const struct {
        Show show;
        QWidget* sheet;
        bool ribbonOpen;  // UpdateRibbonState(true) ran
    } pages[] = {
        {&TYarvNavigator::ShowBasicPage, V().Basic->AdvTabSheetBasic, true},
        {&TYarvNavigator::ShowDataPage, V().Data->AdvTabSheetData, true},
        {&TYarvNavigator::ShowPdfOptionsPage, V().Pdf->AdvTabSheetDataPDF, true},
        {&TYarvNavigator::ShowExeOptionsPage, V().Exe->AdvTabSheetDataExe, true},
        {&TYarvNavigator::ShowFlashOptionsPage, V().Flash->AdvTabSheetDataFlash, true},
        {&TYarvNavigator::ShowVideoOptionsPage, V().Video->AdvTabSheetDataVideo, true},
        {&TYarvNavigator::ShowPowerPointOptionsPage, V().PowerPoint->Sheet, true},
        {&TYarvNavigator::ShowExcelOptionsPage, V().Excel->Sheet, true},
        {&TYarvNavigator::ShowPicturesPage, V().Pictures->AdvTabSheetScreenImages, true},
        {&TYarvNavigator::ShowLanguagesPage, V().Languages->AdvTabSheetScreenLanguages, true},
        {&TYarvNavigator::ShowPreparePublishPage, V().PublishInfo->AdvTabSheetPreparePublish, true},
        {&TYarvNavigator::ShowHelpPage, V().AdvTabSheetHelp, true},
        {&TYarvNavigator::ShowGeneratorLanguagePage, V().GeneratorLanguage->AdvTabSheetGeneratorLang, false},
        {&TYarvNavigator::ShowIntroPage, V().Intro->AdvTabSheetIntro, false},
    };
    // The table above has fourteen rows and the window fifteen sheets. A sheet added to or taken
    // from the window changes this number, which is a reminder to look at the table as well.
    EXPECT_EQ(V().AdvPageControlMain->count(), 15);
    for (const auto& page : pages) {
        SCOPED_TRACE(page.sheet->objectName().toStdString());
        // For the basic page this turns the Start page off first, so finding it on afterwards can
        // only come from ShowBasicPage. For the intro page it is turned on first and has to be off
        // afterwards.
        C().Navigator().UpdateRibbonState(!page.ribbonOpen);  // the opposite, to see whether it ran
        C().State().ProjectOpen = page.sheet != V().Intro->AdvTabSheetIntro;  // the intro page is shown without a project
        (C().Navigator().*page.show)();
        EXPECT_EQ(V().ActiveSheet(), page.sheet);
        // The generator language page is left out of this check; its false in the table only picks
        // the state the ribbon starts from.
        if (page.sheet != V().GeneratorLanguage->AdvTabSheetGeneratorLang) {
            EXPECT_EQ(PageEnabled(V().Ribbon->AdvPageStart), page.ribbonOpen);
        }
    }
    // The intro page shows the bare title and the Help ribbon page.
    EXPECT_EQ(V().windowTitle(), "Corvantis");
    // These checks read what the last row of the table left behind, so ShowIntroPage has to stay
    // the last entry.
    EXPECT_EQ(V().Ribbon->AdvToolBarPagerMain->ActivePage(), V().Ribbon->AdvPageHelp);
    // The basic page names the project file in the caption.
    C().State().ProjectOpen = true;
    C().Navigator().ShowBasicPage();
    // The caption takes only the file name from the path: "/projects/Demo.qrn" gives "Demo.qrn"
    // before the program's name.
    EXPECT_EQ(V().windowTitle(), "Demo.qrn - Corvantis");
    // The title is shown once, by the window's frame; the ribbon keeps it without drawing it.
    EXPECT_EQ(V().Ribbon->AdvToolBarPagerMain->Caption(), "Demo.qrn - Corvantis");
    EXPECT_FALSE(V().Ribbon->AdvToolBarPagerMain->CaptionLabel->isVisibleTo(window.get()));
}

TEST_F(Ribbon, DataPageListsTheProjectsFiles) {
    AddFiles({"doc.pdf", "deck.pptx"});
    // The list is built when the page is shown. Later changes to the files, the start file or the
    // project kind appear only after another ShowDataPage call, which is why the call is repeated
    // below.
    C().Navigator().ShowDataPage();
    QTreeWidget* list = V().Data->ListViewFiles;
    EXPECT_EQ(list->headerItem()->text(0), "Media File");
    EXPECT_EQ(list->headerItem()->text(1), "State");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "doc.pdf");
    // The start file is marked by a picture of its own; every entry has one, so captions line up.
    C().State().Files->SetStartFileByName("doc.pdf");
    C().Navigator().ShowDataPage();
    // The icons are turned into images of one size because QIcon has no comparison of its own,
    // while QImage compares the pixels.
    const QImage start = list->topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
    const QImage other = list->topLevelItem(1)->icon(0).pixmap(16, 16).toImage();
    EXPECT_FALSE(start.isNull());
    EXPECT_FALSE(other.isNull());
    EXPECT_NE(start, other);
    // A video project lists its videos instead.
    C().State().Config->IsVideoProject = true;
    AddVideo("clip.mp4");
    C().Navigator().ShowDataPage();
    // The two document files are still in the project's file list. One entry instead of three
    // shows that the videos replace the documents in the view and are not added to them, and that
    // the old rows were removed.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "clip.mp4");
}

TEST_F(Ribbon, DataListEntriesLeadBackToTheirFiles) {
    AddFiles({"a.pdf", "b.exe", "c.docx"});
    C().Navigator().ShowDataPage();
    IYarvMainView& view = V();
    QTreeWidget* list = V().Data->ListViewFiles;
    // Finds a row by its exact caption in the first column, so the test does not depend on the
    // order of the rows. It gives a null pointer if there is no such row.
    auto entryNamed = [&](const char* name) {
        return list->findItems(QString::fromLatin1(name), Qt::MatchExactly, 0).value(0);
    };
    const void* pdf = C().State().Files->FindByFilename("a.pdf");
    const void* exe = C().State().Files->FindByFilename("b.exe");
    const void* docx = C().State().Files->FindByFilename("c.docx");
    // Without a selection, Set as start takes the current entry.
    list->clearSelection();
    // Making an item current normally selects it as well. NoUpdate keeps the selection empty,
    // which is the case wanted here: a current entry with nothing selected.
    list->setCurrentItem(entryNamed("b.exe"), 0, QItemSelectionModel::NoUpdate);
    EXPECT_TRUE(view.SelectedDataEntries().empty());
    EXPECT_EQ(view.CurrentDataEntry(), exe);
    C().Data().SetSelectedAsStart();
    EXPECT_EQ(C().State().Files->GetStartFileName(), "b.exe");
    // The selected entries give their files, and only they are removed.
    entryNamed("c.docx")->setSelected(true);
    entryNamed("a.pdf")->setSelected(true);
    std::vector<const void*> selected = view.SelectedDataEntries();
    // Both sides are sorted because only the set of selected files matters. The rows were selected
    // in the order c.docx, a.pdf, and the view may hand them back in another.
    std::sort(selected.begin(), selected.end());
    std::vector<const void*> expected{pdf, docx};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    // Takes rows out of the widget only. A command that removes files has to change the project's
    // list itself, and needs the entries from SelectedDataEntries before the rows are gone.
    view.RemoveSelectedDataEntries();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "b.exe");
    EXPECT_EQ(C().State().Files->Count(), 3);  // the list in memory changes only through the commands
}

TEST_F(Ribbon, ViewTakesPagesSheetsAndListsByTheirOwnNamesOnly) {
    IYarvMainView& view = V();
    // Each ribbon page by its name, and back from its tab index.
    for (QWidget* page : {V().Ribbon->AdvPageStart, V().Ribbon->AdvPagePublish, V().Ribbon->AdvPageExtras, V().Ribbon->AdvPageHelp}) {
        const std::string name = page->objectName().toStdString();
        SCOPED_TRACE(name);
        // Disabling and enabling by name is done before the page is activated, so each page is
        // back in use when SetActiveRibbonPage is tried on it.
        view.SetRibbonPageEnabled(name, false);
        EXPECT_FALSE(PageEnabled(page));
        view.SetRibbonPageEnabled(name, true);
        view.SetActiveRibbonPage(name);
        EXPECT_EQ(V().Ribbon->AdvToolBarPagerMain->ActivePage(), page);
        EXPECT_EQ(view.ActiveRibbonPage(), name);
        EXPECT_EQ(view.RibbonPageAt(V().Ribbon->AdvToolBarPagerMain->indexOf(page)), name);
    }
    // An index just outside either end gives an empty name instead of an exception, so callers can
    // pass on a tab index without checking it first.
    EXPECT_EQ(view.RibbonPageAt(-1), "");
    EXPECT_EQ(view.RibbonPageAt(V().Ribbon->AdvToolBarPagerMain->count()), "");
    // A name of another kind or another part of the window is refused, and nothing changes.
    view.ShowSheet("AdvTabSheetData");
    // Each refused name is wrong in its own way: a ribbon page given as a sheet, a name that does
    // not exist, a sheet given as a ribbon page, and a tool bar given as a page. The sheet shown
    // beforehand gives a known state to compare with.
    EXPECT_THROW(view.ShowSheet("AdvPageStart"), std::logic_error);
    EXPECT_THROW(view.ShowSheet("AdvTabSheetNone"), std::logic_error);
    EXPECT_EQ(view.ShownSheet(), "AdvTabSheetData");
    EXPECT_EQ(V().ActiveSheet(), V().Data->AdvTabSheetData);
    EXPECT_THROW(view.SetRibbonPageEnabled("AdvTabSheetBasic", false), std::logic_error);
    EXPECT_THROW(view.SetActiveRibbonPage("AdvToolBarBasic"), std::logic_error);
    // The Help page is active because it came last in the loop above; changing the order there
    // changes the name expected here.
    EXPECT_EQ(view.ActiveRibbonPage(), "AdvPageHelp");
    EXPECT_THROW(view.ShowRecentProjects("ListViewFiles", 3, {}), std::logic_error);
    EXPECT_THROW(view.ControlHasPicture("EditProductname"), std::logic_error);
    EXPECT_THROW(view.SetControlVisible("NoSuchButton", true), std::logic_error);
}

TEST_F(Ribbon, PicturesPageShowsAddOrRemoveByPicture) {
    C().Navigator().ShowPicturesPage();
    // The window is not on the screen in this test, so isVisible would be false for everything.
    // isVisibleTo asks whether the button would show if the window did, which also needs the
    // pictures sheet to be the current one.
    EXPECT_TRUE(V().Pictures->AdvGlowButtonImageSplash_Add->isVisibleTo(window.get()));
    EXPECT_FALSE(V().Pictures->AdvGlowButtonImageSplash_Remove->isVisibleTo(window.get()));
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    // The picture is put straight into the label, past the commands that would load one. The
    // buttons are switched by the next ShowPicturesPage, which looks at whether the label holds a
    // picture.
    V().Pictures->ImageSplash->setPixmap(picture);
    C().Navigator().ShowPicturesPage();
    EXPECT_FALSE(V().Pictures->AdvGlowButtonImageSplash_Add->isVisibleTo(window.get()));
    EXPECT_TRUE(V().Pictures->AdvGlowButtonImageSplash_Remove->isVisibleTo(window.get()));
    EXPECT_EQ(V().Pictures->AdvGlowButtonImageIcon_Add->toolTip(), "Add Image");
    EXPECT_EQ(V().Pictures->AdvGlowButtonImageSplash_Remove->toolTip(), "Remove Image");
}

TEST_F(Ribbon, RibbonButtonsShowTheirPages) {
    C().State().ProjectOpen = true;
    // One file of each kind, because click() does nothing on a disabled button and
    // UpdateRibbonState enables a data button only if the list holds a matching file.
    AddFiles({"doc.pdf", "deck.pptx", "tool.exe", "movie.swf", "sheet.xlsx"});
    C().Navigator().UpdateRibbonState(true);
    const struct {
        QToolButton* button;
        QWidget* sheet;
    } buttons[] = {
        {V().Ribbon->AdvGlowButtonBasic, V().Basic->AdvTabSheetBasic},
        {V().Ribbon->AdvGlowButtonData, V().Data->AdvTabSheetData},
        {V().Ribbon->AdvGlowButtonDataPDF, V().Pdf->AdvTabSheetDataPDF},
        {V().Ribbon->AdvGlowButtonDataEXE, V().Exe->AdvTabSheetDataExe},
        {V().Ribbon->AdvGlowButtonDataFlash, V().Flash->AdvTabSheetDataFlash},
        {V().Ribbon->AdvGlowButtonDataPPT, V().PowerPoint->Sheet},
        {V().Ribbon->AdvGlowButtonDataExcel, V().Excel->Sheet},
        {V().Ribbon->AdvGlowButtonScreenImages, V().Pictures->AdvTabSheetScreenImages},
        {V().Ribbon->AdvGlowButtonScreenLanguages, V().Languages->AdvTabSheetScreenLanguages},
        {V().Ribbon->AdvGlowButtonExtrasLanguage, V().GeneratorLanguage->AdvTabSheetGeneratorLang},
    };
    for (const auto& b : buttons) {
        b.button->click();
        EXPECT_EQ(V().ActiveSheet(), b.sheet) << b.button->objectName().toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Ribbon page handlers

TEST_F(Ribbon, RibbonPageChangesWithAndWithoutProject) {
    TRibbonPager* pager = V().Ribbon->AdvToolBarPagerMain;
    C().Navigator().ShowIntroPage();
    // No project: selecting the Extras page changes nothing in the page area.
    pager->SetActivePage(V().Ribbon->AdvPageExtras);
    EXPECT_EQ(V().ActiveSheet(), V().Intro->AdvTabSheetIntro);

    C().State().ProjectOpen = true;
    // The publish page can be used only with something to publish, so the PDF is needed for the
    // selection further down.
    AddFiles({"doc.pdf"});
    C().Navigator().UpdateRibbonState(true);
    pager->SetActivePage(V().Ribbon->AdvPageHelp);
    EXPECT_EQ(V().ActiveSheet(), V().AdvTabSheetHelp);
    pager->SetActivePage(V().Ribbon->AdvPageExtras);
    EXPECT_EQ(V().ActiveSheet(), V().GeneratorLanguage->AdvTabSheetGeneratorLang);
    pager->SetActivePage(V().Ribbon->AdvPagePublish);
    EXPECT_EQ(V().ActiveSheet(), V().PublishInfo->AdvTabSheetPreparePublish);
    // Selecting the publish page does more than change the sheet: it also has the state of that
    // page worked out, and this is the last command it gives.
    EXPECT_EQ(Recorder(V()).Calls.back(), "PublishPageState");
    // Back to the Start page: the basic data, not the page shown before.
    C().Navigator().ShowPdfOptionsPage();
    pager->SetActivePage(V().Ribbon->AdvPageStart);
    EXPECT_EQ(V().ActiveSheet(), V().Basic->AdvTabSheetBasic);
}

TEST_F(Ribbon, PageChangingWaitsForTheWindow) {
    // Until the window is ready, a change of the ribbon page leaves the sheet alone. The Show
    // operations are not held back, so the PDF page called directly still appears and has to stay.
    C().State().WindowReady = false;
    C().Navigator().ShowPdfOptionsPage();
    V().Ribbon->AdvToolBarPagerMain->SetActivePage(V().Ribbon->AdvPageStart);
    EXPECT_EQ(V().ActiveSheet(), V().Pdf->AdvTabSheetDataPDF);
}

// ---------------------------------------------------------------------------------------------
// Help topics

TEST_F(Ribbon, HelpTopicsOpenTheDocumentedAddresses) {
    const std::string base = GetHelpBaseAddress() + "5.0/generator/help2000";
    // This stops the test before back() is called on an empty string, which is undefined. The
    // closing slash matters because the version folder is appended to the address without a
    // separator.
    ASSERT_FALSE(GetHelpBaseAddress().empty());
    EXPECT_EQ(GetHelpBaseAddress().back(), '/');
    const struct {
        QAbstractButton* button;
        const char* topic;
    } buttons[] = {
        {V().Ribbon->AdvGlowButtonOnlineHelp, "/index.html"},
        {V().Intro->JvTransparentButtonOnlineHelpWelcome, "/index.html?other_menus.htm"},
        {V().Data->JvTransparentButtonPDF, "/index.html?import_pdf_files.htm"},
        {V().Data->JvTransparentButtonPPT, "/index.html?convert_ppt.htm"},
        {V().Data->JvTransparentButtonXLSX, "/index.html?excel_files.htm"},
        {V().Data->JvTransparentButtonWord, "/index.html?convert_officedocuments.htm"},
        {V().Data->JvTransparentButtonVideo, "/index.html?import_video_files.htm"},
        {V().Data->JvTransparentButtonAudio, "/native_mp3.htm"},
        {V().Data->JvTransparentButtonImage, "/native_jpg_image.htm"},
        {V().Data->JvTransparentButtonExe, "/index.html?Import_EXE_Files.htm"},
        {V().Data->JvTransparentButtonHTML, "/index.html?html_executable_zuvidod.htm"},
        {V().Data->JvTransparentButtonHowToUseMenu, "/index.html?menu_creator.htm"},
    };
    for (const auto& b : buttons) {
        // With the record emptied before each click, the comparison with a list of one target also
        // shows that a button opens exactly one address.
        shell->ClearCalls();
        b.button->click();
        EXPECT_EQ(OpenedTargets(), std::vector<std::string>{base + b.topic}) << b.button->objectName().toStdString();
    }
    shell->ClearCalls();
    // The signal is sent by hand, so this covers the handler behind the link but not the mouse
    // click on the label.
    emit V().Exe->JvLinkLabelRamDiskLink->clicked();
    EXPECT_EQ(OpenedTargets(), std::vector<std::string>{base + "/index.html?virtualzone.htm"});

    // German as generator language: help1000.
    C().State().HelpLanguageNumber = "1000";
    shell->ClearCalls();
    V().Ribbon->AdvGlowButtonOnlineHelp->click();
    EXPECT_EQ(OpenedTargets(), std::vector<std::string>{GetHelpBaseAddress() + "5.0/generator/help1000/index.html"});
}

TEST_F(Ribbon, RibbonHelpGlyphOpensThePagesTopic) {
    const std::string base = GetHelpBaseAddress() + "5.0/generator/help2000/index.html";
    TRibbonPager* pager = V().Ribbon->AdvToolBarPagerMain;
    C().State().ProjectOpen = true;
    AddFiles({"doc.pdf"});
    C().Navigator().UpdateRibbonState(true);
    const struct {
        QWidget* page;
        const char* topic;
    } pages[] = {
        {V().Ribbon->AdvPageStart, "?tab___start.htm"},
        {V().Ribbon->AdvPagePublish, "?tab_publish.htm"},
        {V().Ribbon->AdvPageExtras, "?tab___extras.htm"},
        {V().Ribbon->AdvPageHelp, "?tab___help.htm"},
    };
    for (const auto& p : pages) {
        // The page is activated before the record is emptied, so nothing the page change itself
        // may open is taken for the help topic.
        pager->SetActivePage(p.page);
        shell->ClearCalls();
        emit pager->HelpClicked();
        EXPECT_EQ(OpenedTargets(), std::vector<std::string>{base + p.topic});
    }
    // With the File menu open the topic is the File menu's, whatever the page.
    V().Ribbon->AdvShapeButtonFile->click();
    // The visible File menu is what makes the next help topic differ, so the test stops here if
    // the button did not open it.
    ASSERT_TRUE(V().FrameFileMain->isVisibleTo(window.get()));
    // It covers the whole width under the tab row: no part of the ribbon shows beside it.
    window->show();
    window->resize(1300, 800);
    // Showing and resizing only queue layout work. The events have to run before the geometry is
    // read, or the menu would still have its old size.
    QApplication::processEvents();
    EXPECT_EQ(V().FrameFileMain->geometry().left(), 0);
    EXPECT_EQ(V().FrameFileMain->width(), V().width());
    shell->ClearCalls();
    emit pager->HelpClicked();
    EXPECT_EQ(OpenedTargets(), std::vector<std::string>{base + "?tab_file.htm"});
    // Searched in the whole record because opening the menu need not be the last command recorded
    // by now.
    EXPECT_NE(std::find(Recorder(V()).Calls.begin(), Recorder(V()).Calls.end(), "RefreshFileMenu"),
              Recorder(V()).Calls.end());
    V().Ribbon->AdvShapeButtonFile->click();
    EXPECT_FALSE(V().FrameFileMain->isVisibleTo(window.get()));
}

TEST_F(Ribbon, WebButtonOpensTheHomePage) {
    V().Ribbon->AdvGlowButtonWeb->click();
    EXPECT_EQ(OpenedTargets(), std::vector<std::string>{GetProductWebAddress()});
}

// ---------------------------------------------------------------------------------------------
// Window commands

TEST_F(Ribbon, QuickstartButtonShowsTheStartHelpAndInvertsTheSetting) {
    TDrellIni ini;
    SetDrellIni(&ini);
    ini.ShowHelpAtStart->SetBoolean(true);
    // The start help is one of the secondary windows, so they are created before the test asks for
    // it.
    C().Window().CreateSecondaryWindows();
    auto* help = qobject_cast<TFormStartHelp*>(V().StartHelpWindow());
    ASSERT_NE(help, nullptr);
    window->show();
    // Brings the button in line with the setting, which is true. A click turns a checkable button
    // over, so button and setting have to start equal to stay equal.
    V().Ribbon->AdvGlowButtonQuickstart->setChecked(true);

    V().Ribbon->AdvGlowButtonQuickstart->click();
    EXPECT_TRUE(help->isVisible());
    // The setting goes through these values in the test: true at first, false after the first
    // click, true after the second, false when the ticked box is closed, and true after the third.
    // A plain close with the box empty changes nothing.
    EXPECT_FALSE(ini.ShowHelpAtStart->GetBoolean());
    EXPECT_FALSE(V().Ribbon->AdvGlowButtonQuickstart->isChecked());
    help->ButtonClose->click();
    EXPECT_FALSE(help->isVisible());

    // Shown again, though it no longer opens at start; a ticked box turns the setting off again
    // when it closes, and the button follows.
    V().Ribbon->AdvGlowButtonQuickstart->click();
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(ini.ShowHelpAtStart->GetBoolean());
    EXPECT_TRUE(V().Ribbon->AdvGlowButtonQuickstart->isChecked());
    EXPECT_FALSE(help->TrCheckBoxDoNotDisplay->isChecked());
    help->TrCheckBoxDoNotDisplay->setChecked(true);
    help->ButtonClose->click();
    EXPECT_FALSE(ini.ShowHelpAtStart->GetBoolean());
    EXPECT_FALSE(V().Ribbon->AdvGlowButtonQuickstart->isChecked());

    V().Ribbon->AdvGlowButtonQuickstart->click();
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->TrCheckBoxDoNotDisplay->isChecked());  // unticked at every showing
    help->ButtonClose->click();
    // A second settings object reads the stored value anew, so this shows that the change was
    // written out and not just kept in the first object.
    TDrellIni fresh;  // what the next start reads
    EXPECT_TRUE(fresh.ShowHelpAtStart->GetBoolean());
}

TEST_F(Ribbon, OpenProjectDialogCancelledOrFailing) {
    TDrellIni ini;
    SetDrellIni(&ini);
    ini.LastProjectFile->SetString("/projects/old/Last.qrn");
    C().State().ProjectOpen = true;
    C().State().ProjectFile = "/projects/old/Last.qrn";

    // No answer is waiting in dialogs.Answers, which the fixture treats as a cancelled dialog.
    V().Ribbon->AdvGlowButtonMiniNewLic->click();  // cancelled: nothing else happens
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    // The dialog starts in the folder of the last project file, with its closing slash:
    // "/projects/old/Last.qrn" gives "/projects/old/".
    EXPECT_EQ(dialogs.Shown[0].InitialFolder, "/projects/old/");
    EXPECT_EQ(dialogs.Shown[0].DefaultExtension, "qrn");
    EXPECT_EQ(dialogs.Shown[0].Filter, "Halvery Files|*.qrn|Any file|*.*");
    EXPECT_TRUE(C().State().ProjectOpen);
    EXPECT_TRUE(Recorder(V()).Opened.empty());

    // The opening itself is only recorded here, and this flag decides whether it reports success.
    Recorder(V()).OpenSucceeds = false;
    dialogs.Answers.push_back("/projects/new/Other.qrn");
    V().Ribbon->AdvGlowButtonMiniNewLic->click();
    // The old project is closed before the new one is tried and does not come back when that
    // fails, so the publisher is left without an open project.
    EXPECT_FALSE(C().State().ProjectOpen);  // the current project was closed first
    ASSERT_EQ(Recorder(V()).Opened.size(), 1u);
    EXPECT_EQ(Recorder(V()).Opened[0].File, "/projects/new/Other.qrn");
    EXPECT_TRUE(Recorder(V()).Opened[0].AddToRecentList);
    // Calling back() on an empty list is undefined, so the test stops here if no message was
    // shown.
    ASSERT_FALSE(boxes.Shown.empty());
    EXPECT_EQ(boxes.Shown.back().Text, "The file cannot be opened");

    Recorder(V()).OpenSucceeds = true;
    dialogs.Answers.push_back("/projects/new/Other.qrn");
    V().Ribbon->AdvGlowButtonMiniNewLic->click();
    EXPECT_EQ(V().ActiveSheet(), V().Basic->AdvTabSheetBasic);
    EXPECT_EQ(V().Ribbon->AdvToolBarPagerMain->ActivePage(), V().Ribbon->AdvPageStart);
    // The mark is set only after an opening that worked and lasts until the File button is used,
    // as the next click shows.
    EXPECT_TRUE(C().State().ProjectJustOpened);
    // The File button clears the just-opened mark.
    V().Ribbon->AdvShapeButtonFile->click();
    EXPECT_FALSE(C().State().ProjectJustOpened);
}

TEST_F(Ribbon, ButtonsOfARowShareOnePictureSizeAndTheLanguageButtonsDiffer) {
    // Every ribbon button shows a picture of the full size, so the captions of a row line up.
    for (QWidget* page : {V().Ribbon->AdvPageStart, V().Ribbon->AdvPagePublish, V().Ribbon->AdvPageExtras, V().Ribbon->AdvPageHelp}) {
        for (QToolButton* button : page->findChildren<QToolButton*>()) {
            // Only the large buttons with a caption below the picture are held to the common size;
            // small buttons on the same page are passed over.
            if (button->toolButtonStyle() != Qt::ToolButtonTextUnderIcon) continue;
            EXPECT_EQ(button->iconSize(), QSize(32, 32)) << button->objectName().toStdString();
            const QSize shown = button->icon().actualSize(QSize(32, 32));
            // QIcon scales a picture down to the size asked for but not up, so a picture that is
            // too small shows here as less than 32. The longer side is taken so that pictures that
            // are not square, such as 32 by 24, pass too.
            EXPECT_EQ(std::max(shown.width(), shown.height()), 32) << button->objectName().toStdString();
        }
    }
    // Language, Languages and About each have a picture of their own.
    auto image = [](QToolButton* b) { return b->icon().pixmap(32, 32).toImage(); };
    EXPECT_NE(image(V().Ribbon->AdvGlowButtonExtrasLanguage), image(V().Ribbon->AdvGlowButtonScreenLanguages));
    EXPECT_NE(image(V().Ribbon->AdvGlowButtonExtrasLanguage), image(V().Ribbon->AdvGlowButtonAbout));
    EXPECT_NE(image(V().Ribbon->AdvGlowButtonScreenLanguages), image(V().Ribbon->AdvGlowButtonAbout));
}

TEST_F(Ribbon, QuickAccessSaveRunsTheSaveCommand) {
    V().Ribbon->AdvGlowButtonMiniSaveLic->click();
    EXPECT_EQ(Recorder(V()).Calls.back(), "SaveProjectClick");
}

TEST_F(Ribbon, TranslationOfTheMainWindow) {
    TLanguage german("de", &GeneratorTextTable());
    // Only makes the language the current one. The captions change when TranslateMainWindow writes
    // them into the widgets, so every switch needs both calls.
    SetLang(&german);
    C().Languages().TranslateMainWindow();
    TRibbonPager* pager = V().Ribbon->AdvToolBarPagerMain;
    EXPECT_EQ(pager->tabText(pager->indexOf(V().Ribbon->AdvPageHelp)).toStdString(), german.GetText(1879));
    EXPECT_EQ(V().Ribbon->AdvGlowButtonPublishEXE->text().toStdString(), german.GetText(1827));
    EXPECT_EQ(V().Ribbon->AdvGlowButtonBasic->toolTip().toStdString(), german.GetText(1926));
    EXPECT_EQ(V().Ribbon->AdvGlowButtonDataExcel->toolTip().toStdString(), german.GetText(1234));
    EXPECT_EQ(V().Ribbon->AdvToolBarData->title().toStdString(), german.GetText(1902));
    EXPECT_EQ(V().Ribbon->AdvToolBarBasic->title().toStdString(), german.GetText(522));
    // A fixed word beside the lookups: comparing with GetText alone would also pass if the table
    // gave the wrong text, since both sides come from the same place.
    EXPECT_EQ(V().Ribbon->AdvToolBarBasic->title(), "Grunddaten");
    // The quick-access buttons have no captions; their hints say what they do.
    EXPECT_EQ(V().Ribbon->AdvGlowButtonMiniNewLic->toolTip(), "Projekt öffnen");
    EXPECT_EQ(V().Ribbon->AdvGlowButtonMiniSaveLic->toolTip(), "Projekt speichern");
    EXPECT_EQ(V().Data->ListViewFiles->headerItem()->text(0).toStdString(), german.GetText(1666));
    EXPECT_EQ(V().Intro->AdvVerticalPolyListRecentProjectsIntro->item(0)->text().toStdString(), german.GetText(1864));
    EXPECT_TRUE(V().Intro->HTMLabelWelcome->text().contains("Corvantis"));
    EXPECT_EQ(V().Ribbon->mnuSetLogpath->text().toStdString(), german.GetText(221));
    // The German table is a local object and has to be replaced before the test returns.
    // Translating again also shows that the way back works, and that no German text is left in the
    // captions checked.
    SetLang(&lang);
    C().Languages().TranslateMainWindow();
    EXPECT_EQ(V().Ribbon->AdvGlowButtonPublishEXE->text(), "Publish EXE");
    EXPECT_EQ(V().Intro->HTMLabelWelcome->text(), "<FONT size='14'>Welcome to <b>Corvantis</b></FONT>");
}

// The choice lists are filled by name at the first show: each list gets its own entries in the
// chosen language, the publication languages all unchecked and checkable by the user.
TEST_F(Ribbon, ChoiceListsGetTheirOwnEntries) {
    TLanguage german("de", &GeneratorTextTable());
    SetLang(&german);
    C().Window().FillChoiceLists();
    const auto texts = [](QComboBox* combo) {
        std::vector<std::string> result;
        for (int i = 0; i < combo->count(); ++i) result.push_back(combo->itemText(i).toStdString());
        return result;
    };
    // The vectors are compared entry by entry, so the order counts as well as the texts. A list
    // filled with another list's entries, or in another order, fails.
    EXPECT_EQ(texts(V().Flash->ComboBoxControlBar), (std::vector<std::string>{german.GetText(1421), german.GetText(1422),
                                                                        german.GetText(1423), german.GetText(1424),
                                                                        german.GetText(1425)}));
    EXPECT_EQ(texts(V().Flash->ComboBoxPlayerSize), (std::vector<std::string>{german.GetText(1440), german.GetText(1441),
                                                                        german.GetText(1442), german.GetText(1443)}));
    const std::vector<std::string> languages = texts(V().Languages->ComboBoxDefaultLanguage);
    // Both sizes are checked before the loop because it indexes the two lists together up to 21.
    ASSERT_EQ(languages.size(), 21u);
    ASSERT_EQ(V().Languages->CheckListBoxLanguages->count(), 21);
    for (int i = 0; i < 21; ++i) {
        const QListWidgetItem* item = V().Languages->CheckListBoxLanguages->item(i);
        // Row for row the two lists name the same language, so an index in one can be used in the
        // other.
        EXPECT_EQ(item->text().toStdString(), languages[static_cast<std::size_t>(i)]);
        EXPECT_EQ(item->checkState(), Qt::Unchecked);
        EXPECT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
    }
    // Filled again, the lists hold each entry once.
    C().Window().FillChoiceLists();
    // Filling replaces the entries. If they were only appended, the lists would now hold 8 and 42.
    EXPECT_EQ(V().Flash->ComboBoxPlayerSize->count(), 4);
    EXPECT_EQ(V().Languages->CheckListBoxLanguages->count(), 21);
    SetLang(&lang);
}

// The window's minimum width counts every ribbon button at the width its caption needs in the
// current language, also for the pages whose tab is not active while the language changes.
TEST_F(Ribbon, SmallestWindowFitsEveryRibbonPageAfterTranslation) {
    TLanguage german("de", &GeneratorTextTable());
    TRibbonPager* pager = V().Ribbon->AdvToolBarPagerMain;
    pager->SetActivePage(V().Ribbon->AdvPageHelp);
    window->show();
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }));
    // German first, then the fixture's own language, so the widths are worked out anew both for a
    // change to other captions and for the change back. It also leaves the fixture's language set
    // at the end.
    for (TLanguage* language : {&german, &lang}) {
        SetLang(language);
        C().Languages().TranslateMainWindow();
        pager->SetActivePage(V().Ribbon->AdvPageHelp);
        // The window cannot become smaller than its minimum size, so asking for one pixel brings
        // it to exactly the width under test.
        window->resize(1, 1);
        // The condition never comes true, so the wait runs its full time and lets the pending
        // layout work finish before anything is measured.
        WaitUntil([] { return false; }, 30);
        for (QWidget* page : {V().Ribbon->AdvPageStart, V().Ribbon->AdvPagePublish, V().Ribbon->AdvPageExtras, V().Ribbon->AdvPageHelp}) {
            pager->SetActivePage(page);
            WaitUntil([] { return false; }, 30);
            for (QToolButton* button : page->findChildren<QToolButton*>()) {
                if (button->toolButtonStyle() != Qt::ToolButtonTextUnderIcon) continue;
                // The size hint follows the caption in the current language. A narrower button
                // would cut the caption off, which is what a minimum width worked out from the old
                // captions would lead to.
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << button->text().toStdString() << " at window width " << window->width();
                // A lower limit that holds whatever the caption, so a button with a very short
                // text does not shrink below the others.
                EXPECT_GE(button->width(), 72) << button->objectName().toStdString();
            }
        }
    }
}

}  // namespace

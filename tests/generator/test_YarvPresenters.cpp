// The presenters of the generator's main window on a stand-in view, without widgets: the fill of
// the controls from the settings and the read back, the pages' rules, the commands behind their
// controls and the busy guard. The same presenters run on the real window in the other window
// tests.

#include <string>

#include "tests/generator/FakeYarvMainView.h"
#include "tests/generator/GeneratorTestSupport.h"
#include "generator/YarvPictureBoxes.h"
#include "generator/YarvMainControls.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"

using namespace gentest;
namespace C = YarvControl;

namespace {

class Presenters : public GeneratorFixture {
protected:
    void SetUp() override {
        GeneratorFixture::SetUp();
        controller = std::make_unique<TYarvMainController>(view, FastEnvironment(), factory);
        controller->ConnectEvents();
        s().WindowReady = true;
        s().VersionMajor = 5;
        s().VersionMinor = 2;
        controller->Window().FillChoiceLists();
    }
    void TearDown() override {
        controller.reset();
        GeneratorFixture::TearDown();
    }
    TYarvProjectState& s() { return controller->State(); }
    TRecording& record() { return dynamic_cast<TRecordingProjectPresenter&>(controller->Project()).Record; }
    // An open project whose file list holds the given files.
    void OpenWith(std::initializer_list<const char*> files) {
        s().ProjectOpen = true;
        s().ProjectFile = "/projects/Show.qrn";
        for (const char* name : files) {
            TQrnFile& file = s().Files->Add();
            file.Filename = name;
            file.State = TQrnState::Stored;
            file.BlobState = TQrnBlobState::Current;
        }
    }

    TFakeYarvMainView view;
    TYarvPresenterFactory factory = RecordingFactory();
    std::unique_ptr<TYarvMainController> controller;
};

TEST_F(Presenters, FillShowsTheSettingsAndTheReadBackSeesOnlyTheEdits) {
    TQrnConfig& config = *s().Config;
    config.Productname = "Manual";
    config.ExtractToRamDisk = false;
    config.PDFAllowPrinting = true;
    config.PlayerSizeType = 3;
    config.PlayerWidth = 1024;
    config.PlayerHeight = 700;
    config.UseControlBar = true;
    config.ControlBarPosition = 2;
    config.Languages = "de;fr";
    config.DefaultLanguage = "fr";
    s().PublicationName = "ManualOut";
    controller->Form().FillFormFromConfig();

    EXPECT_EQ(view.ControlText(C::EditProductname), "Manual");
    EXPECT_EQ(view.ControlText(C::EditOutputname), "ManualOut");
    EXPECT_TRUE(view.ControlChecked(C::TrCheckBoxAllowPrinting));
    // The temporary-folder run mode, with its rule: the RAM-disk-only boxes are off and disabled.
    EXPECT_TRUE(view.ControlChecked(C::TrRadioButtonRunEXEWithoutRAMDisk));
    EXPECT_FALSE(view.ControlChecked(C::TrRadioButtonRunEXERAMDisk));
    EXPECT_FALSE(view.ControlEnabled(C::TrCheckBoxRegisterDLLOCX));
    // Computed controls: the custom player size with its fields, the control bar, the languages.
    EXPECT_EQ(view.ChoiceIndex(C::ComboBoxPlayerSize), 3);
    EXPECT_EQ(view.ControlValue(C::EditWidth), 1024);
    EXPECT_TRUE(view.ControlEnabled(C::EditWidth));
    EXPECT_EQ(view.ChoiceIndex(C::ComboBoxControlBar), 2);
    // The lists show each language in its own name.
    EXPECT_EQ(view.CheckedEntries(C::CheckListBoxLanguages), (std::vector<std::string>{"Deutsch", "Français"}));
    EXPECT_EQ(view.ChoiceText(C::ComboBoxDefaultLanguage), "Français");

    // The first read takes the normal form; after it only an edit is a change.
    controller->Form().FillConfigFromForm();
    s().SettingsChanged = false;
    EXPECT_FALSE(controller->Form().FillConfigFromForm());
    view.Type(C::EditProductname, "Handbook");
    view.Choose(C::ComboBoxPlayerSize, 1);
    EXPECT_TRUE(controller->Form().FillConfigFromForm());
    EXPECT_EQ(config.Productname, "Handbook");
    EXPECT_EQ(config.PlayerSizeType, 1);
    EXPECT_EQ(config.PlayerWidth, 0);  // only the custom size keeps its own
    EXPECT_FALSE(view.ControlEnabled(C::EditWidth));
    EXPECT_EQ(config.Languages, "de;fr");
}

TEST_F(Presenters, PublicationNameTakesNoFileNameCharacterAndNoExe) {
    view.Type(C::EditOutputname, "My:Show?.exe");
    EXPECT_EQ(view.ControlText(C::EditOutputname), "MyShow");
}

TEST_F(Presenters, OptionRules) {
    OpenWith({"a.pptx", "b.xlsx"});
    // The own-data-file box on a per-type page carries the other four along and takes the Office
    // pages' extract boxes away.
    view.Control(C::TrCheckBoxExtractAllPPT).Checked = true;
    view.Click(C::TrCheckBoxEveryFileInItsOwnQrf_PDF);
    for (const char* box : {C::TrCheckBoxEveryFileInItsOwnQrf, C::TrCheckBoxEveryFileInItsOwnQrf_PPT,
                            C::TrCheckBoxEveryFileInItsOwnQrf_Excel, C::TrCheckBoxEveryFileInItsOwnQrf_Flash}) {
        EXPECT_TRUE(view.ControlChecked(box)) << box;
    }
    EXPECT_FALSE(view.ControlChecked(C::TrCheckBoxExtractAllPPT));
    EXPECT_FALSE(view.ControlEnabled(C::TrCheckBoxExtractAllPPT));
    view.Click(C::TrCheckBoxEveryFileInItsOwnQrf_Flash);
    EXPECT_FALSE(view.ControlChecked(C::TrCheckBoxEveryFileInItsOwnQrf));
    EXPECT_TRUE(view.ControlEnabled(C::TrCheckBoxExtractAllExcel));

    // Run modes: the RAM disk takes away deleting and unprotected running.
    view.Control(C::TrCheckBoxExeDeleteAllFiles).Checked = true;
    view.Click(C::TrRadioButtonRunEXERAMDisk);
    EXPECT_FALSE(view.ControlChecked(C::TrCheckBoxExeDeleteAllFiles));
    EXPECT_FALSE(view.ControlEnabled(C::TrCheckBoxExeDeleteAllFiles));
    EXPECT_TRUE(view.ControlEnabled(C::TrCheckBoxRegisterDLLOCX));

    // An Office permission marks the stored files of its type for refresh.
    s().PendingFormChange = false;
    view.Click(C::TrCheckBoxAllowSavePPT);
    EXPECT_TRUE(s().PendingFormChange);
    EXPECT_EQ(s().Files->FindByFilename("a.pptx")->BlobState, TQrnBlobState::Refresh);
    EXPECT_NE(s().Files->FindByFilename("b.xlsx")->BlobState, TQrnBlobState::Refresh);

    // The viewer's address is offered only with the viewer.
    view.Click(C::TrCheckBoxAllowPPTViewer);
    EXPECT_TRUE(view.ControlEnabled(C::EditPPTViewerDownloadURL));
}

TEST_F(Presenters, RibbonFollowsTheProjectsFiles) {
    OpenWith({"manual.pdf", "tool.exe"});
    controller->Navigator().ShowDataPage();
    EXPECT_EQ(view.ShownSheet(), C::AdvTabSheetData);
    EXPECT_TRUE(view.ControlEnabled(C::AdvGlowButtonDataPDF));
    EXPECT_TRUE(view.ControlEnabled(C::AdvGlowButtonDataEXE));
    EXPECT_FALSE(view.ControlEnabled(C::AdvGlowButtonDataPPT));
    EXPECT_TRUE(view.ControlEnabled(C::AdvPagePublish));
    // The data list shows the project's files; a selection enables the file buttons.
    ASSERT_EQ(view.DataList().size(), 2u);
    EXPECT_FALSE(view.ControlEnabled(C::BitBtnDelete));
    view.SelectDataEntries({0});
    EXPECT_TRUE(view.ControlEnabled(C::BitBtnDelete));
    EXPECT_TRUE(view.ControlEnabled(C::BitBtnSetAsStart));

    s().ProjectOpen = false;
    controller->Navigator().ShowIntroPage();
    EXPECT_EQ(view.ShownSheet(), C::AdvTabSheetIntro);
    EXPECT_FALSE(view.ControlEnabled(C::AdvPageStart));
    EXPECT_EQ(view.ActiveRibbonPage(), C::AdvPageHelp);
}

TEST_F(Presenters, CommandsRunThroughTheirControlsUnlessBusy) {
    OpenWith({"manual.pdf"});
    view.Click(C::AdvGlowButtonMiniSaveLic);
    view.Click(C::BitBtnReadFilesFromBasepath);
    view.Click(C::AdvGlowButtonPreparePublish);
    EXPECT_EQ(record().Calls, (std::vector<std::string>{"SaveProjectClick", "ReadFilesFromFolder", "PreparePublish",
                                                         "PublishPageState"}));
    // While a worker runs no command starts, and the busy look takes the input away.
    record().Calls.clear();
    controller->Window().BeginBusy();
    ASSERT_EQ(view.BusyLooks.size(), 1u);
    EXPECT_FALSE(view.InputEnabled);
    view.Control(C::AdvGlowButtonMiniSaveLic).Clicked.front()();  // as a queued click would
    EXPECT_TRUE(record().Calls.empty());
    controller->Window().EndBusy();
    EXPECT_TRUE(view.BusyLooks.empty());
    view.Click(C::AdvGlowButtonMiniSaveLic);
    EXPECT_EQ(record().Calls, (std::vector<std::string>{"SaveProjectClick"}));
}

TEST_F(Presenters, FileMenuOpensWithTheRecentProjectsAndTheProjectsItems) {
    view.Click(C::AdvShapeButtonFile);
    EXPECT_TRUE(view.FileMenuOpen());
    EXPECT_EQ(view.FileMenuPanel, TFileMenuPanel::Recent);
    EXPECT_FALSE(view.ControlEnabled(C::ImageTextItemSave));
    EXPECT_FALSE(view.ControlEnabled(C::ImageTextItemClose));
    // A recent entry closes the menu and opens its project.
    view.ClickEntry(C::AdvVerticalPolyListRecentProjects, {"/projects/Other.qrn", 0});
    EXPECT_FALSE(view.FileMenuOpen());
    ASSERT_EQ(record().Opened.size(), 1u);
    EXPECT_EQ(record().Opened[0].File, "/projects/Other.qrn");
    // The intro page's "Create new project" opens the menu on the new-project form.
    view.ClickEntry(C::AdvVerticalPolyListRecentProjectsIntro, {"", 1610});
    EXPECT_TRUE(view.FileMenuOpen());
    EXPECT_EQ(view.FileMenuPanel, TFileMenuPanel::Create);
}

TEST_F(Presenters, StoredPicturesThatDoNotDecodeLeaveEmptyBoxes) {
    ShowStoredPictures(controller->View(), controller->State(), TPictureBytes{1, 2, 3}, TPictureBytes{4, 5});
    EXPECT_FALSE(view.ControlHasPicture(C::ImageSplash));
    EXPECT_FALSE(view.ControlHasPicture(C::ImageIcon));
    EXPECT_TRUE(view.ControlVisible(C::AdvGlowButtonImageSplash_Add));
    EXPECT_FALSE(view.ControlVisible(C::AdvGlowButtonImageSplash_Remove));
    EXPECT_TRUE(IconPictureBytes(controller->View(), controller->State()).empty());
}

TEST_F(Presenters, LanguagesKeepOneCheckedAndTheDefaultAmongThem) {
    view.CheckEntryByUser(C::CheckListBoxLanguages, "Deutsch", true);
    view.CheckEntryByUser(C::CheckListBoxLanguages, "Deutsch", false);
    // The last one unchecked: English comes back, and becomes the default.
    EXPECT_EQ(view.CheckedEntries(C::CheckListBoxLanguages), (std::vector<std::string>{"English"}));
    EXPECT_EQ(view.ChoiceText(C::ComboBoxDefaultLanguage), "English");
    // A default chosen is checked too.
    view.Choose(C::ComboBoxDefaultLanguage, view.ChoiceCount(C::ComboBoxDefaultLanguage) - 1);
    EXPECT_EQ(view.CheckedEntries(C::CheckListBoxLanguages).size(), 2u);
}

// The stand-in view refuses what the window refuses: a name it does not have, or a control of
// another kind than the call needs.
TEST_F(Presenters, WrongNamesAndKindsAreRefused) {
    EXPECT_THROW(view.ControlText("EditNoSuchField"), std::logic_error);
    EXPECT_THROW(view.ControlText(C::TrCheckBoxAllowPrinting), std::logic_error);
    EXPECT_THROW(view.SetControlChecked(C::EditProductname, true, false), std::logic_error);
    EXPECT_THROW(view.OnActivated(C::EditProductname, [](int) {}), std::logic_error);
}

}  // namespace

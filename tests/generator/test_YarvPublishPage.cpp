// The publish page and the per-type option pages of the main window (offscreen): the publish
// buttons' states, the messages of the publish thread's codes, and the rules that tie the
// option pages' controls together.

#include "tests/generator/GeneratorTestSupport.h"
#include "engine/PublishJob.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <filesystem>

#include "platform/DbEngine.h"
#include "engine/ResultCodes.h"
#include "engine/acrdbUtils.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"

namespace fs = std::filesystem;
using namespace gentest;
using namespace testsupport;

namespace {

// Checks what the main window's publish and option pages show after files, flags or controls
// change, without a user. The PublishPage fixture opens a window on a project path in a temporary
// folder; its tests lay out work and publication folders, call the publish or project controller,
// and read back the ribbon, the result page and the message boxes and shell calls noted in `boxes`
// and `shell`. The OptionPages fixture changes check boxes and reads back the controls tied to
// them. A control can be changed with its signals, as a click would, or silently through
// SetControlChecked(), and many tests rest on that difference.
class PublishPage : public GeneratorFixture {
protected:
    void SetUp() override {
        GeneratorFixture::SetUp();
        window = std::make_unique<TFormYarvMain>(FastEnvironment());
        // Set-up writes no project file. The path and the publication name are enough to lead to
        // the folder "Show" beside it, which FillWork() and the tests fill.
        c().State().ProjectFile = (dir / "Show.qrn").string();
        c().State().PublicationName = "Show";
        c().State().ProjectOpen = true;
        // The record takes the form's normal reading, so that only the unsaved-changes flag a
        // case sets counts as a change.
        c().Form().FillConfigFromForm();
        // Cleared last, so that nothing done during set-up, the form reading included, is left as
        // an unsaved change.
        c().State().SettingsChanged = false;
    }
    TYarvMainController& c() { return window->Controller(); }
    TFormYarvMain& v() { return *window; }
    // The contents are placeholders, enough where only the presence of the files counts. Without
    // the data file the work folder holds the player alone, which is ready only when every file
    // has its own data file.
    void FillWork(bool dataFile = true) {
        WriteFileText(dir / "Show" / "Work" / "Show.exe", "player");
        if (dataFile) WriteFileText(dir / "Show" / "Work" / "Show.qrf", "data");
    }
    // Not the opposite of PublishDisabled(): both demand that all four buttons agree. With three
    // buttons enabled and one disabled both return false, so a mixed state fails a test whichever
    // state it expects.
    bool PublishEnabled() {
        return v().Ribbon->AdvGlowButtonPublishCD->isEnabled() && v().Ribbon->AdvGlowButtonPublishUSB->isEnabled() &&
               v().Ribbon->AdvGlowButtonPublishEXE->isEnabled() && v().Ribbon->AdvGlowButtonPublishTest->isEnabled();
    }
    bool PublishDisabled() {
        return !v().Ribbon->AdvGlowButtonPublishCD->isEnabled() && !v().Ribbon->AdvGlowButtonPublishUSB->isEnabled() &&
               !v().Ribbon->AdvGlowButtonPublishEXE->isEnabled() && !v().Ribbon->AdvGlowButtonPublishTest->isEnabled();
    }

    // Declared before the window, so destroyed after it: the folder still exists while the window
    // closes.
    TempDir dir{"publishpage"};
    std::unique_ptr<TFormYarvMain> window;
};

}  // namespace

TEST_F(PublishPage, ButtonStatesFollowWorkFolderAndChanges) {
    // Each row departs from "prepared" in what its name says. The last two rows have the same
    // files, a player and no data file, and differ only in ownDataFiles, which turns the expected
    // result from not ready to ready.
    struct Case {
        const char* name;
        bool fill, dataFile, ownDataFiles, outdated, changed;
        bool ready;
    } cases[] = {
        {"prepared", true, true, false, false, false, true},
        {"no work folder", false, false, false, false, false, false},
        {"work folder outdated", true, true, false, true, false, false},
        {"unsaved change", true, true, false, false, true, false},
        {"player without data file", true, false, false, false, false, false},
        {"one data file per file: player alone", true, false, true, false, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share one folder. Without this, "no work folder" would still find the files of
        // "prepared".
        fs::remove_all(dir / "Show");
        if (k.fill) FillWork(k.dataFile);
        // The box shows the project's setting (a box that differs would be an unsaved change).
        c().State().Config->EveryFileInItsOwnQrf = k.ownDataFiles;
        // The last argument sets the box silently, so the page's change handling does not run and
        // the case keeps exactly the flags written below.
        v().SetControlChecked("TrCheckBoxEveryFileInItsOwnQrf", k.ownDataFiles, true);
        // Written in every pass, because PublishPageState() can raise this flag itself: the
        // "unsaved change" case would otherwise hand an outdated work folder to the next case.
        c().State().WorkFolderOutdated = k.outdated;
        c().State().SettingsChanged = k.changed;
        c().Publish().PublishPageState();
        EXPECT_EQ(k.ready ? PublishEnabled() : PublishDisabled(), true);
        // Preparing stays possible in every case, since it is the way out of a missing or outdated
        // work folder.
        EXPECT_TRUE(v().Ribbon->AdvGlowButtonPreparePublish->isEnabled());
        // isHidden() looks at the label's own state. isVisible() would not do here, as it is false
        // for any child of a window that is not shown.
        EXPECT_EQ(!v().PublishInfo->LabelInfoPublishCD->isHidden(), k.ready);
        EXPECT_FALSE(v().PublishInfo->LabelInfoPreparePublish->isHidden());
        // A changed setting makes the work folder outdated until the next prepare.
        if (k.changed) {
            EXPECT_TRUE(c().State().WorkFolderOutdated);
        }
    }
}

TEST_F(PublishPage, ExistingPublicationShowsTickAndIsNotMadeAgain) {
    FillWork();
    // The folder holds no player and no data file, yet the CD counts as published. The odd file
    // also serves as proof further down: a publication made again would not contain it.
    WriteFileText(dir / "Show" / "Publish CD" / "earlier.txt", "made before");
    c().Publish().PublishPageState();
    EXPECT_TRUE(v().Ribbon->AdvGlowButtonPublishCD->property("Published").toBool());
    EXPECT_FALSE(v().Ribbon->AdvGlowButtonPublishUSB->property("Published").toBool());
    // The earlier publication stays; only the result page is shown.
    c().Publish().PublishCommand(kPublishKindCD);
    EXPECT_TRUE(fs::exists(dir / "Show" / "Publish CD" / "earlier.txt"));
    EXPECT_EQ(v().ActiveSheet(), v().PublishResult->AdvTabSheetPublish);
    EXPECT_EQ(v().PublishResult->LabelPublishCDEXE->text().toStdString(), "Publish CD");
    EXPECT_TRUE(c().State().PreparedSinceSave);
    EXPECT_TRUE(boxes.Shown.empty());
    // The output folder and the test run go through the shell.
    c().Publish().OpenFolderClick();
    c().Publish().PublishTestClick();
    // One call for each of the two clicks; neither may end in a message box instead.
    ASSERT_EQ(shell->Calls().size(), 2u);
    EXPECT_TRUE(boxes.Shown.empty());
}

// The EXE result page's download hint: a click on its link opens the file-hosting service.
TEST_F(PublishPage, DownloadLinkOfTheExeResultOpensTheService) {
    // The window has to be shown and laid out for real, because the clicks below use the label's
    // size and isVisible() needs every parent to be visible.
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();  // the first show's start-up
    // Set again after the start-up events have run, so that the result page is shown for an open
    // project whatever the start-up left in the flag.
    c().State().ProjectOpen = true;
    // No publish runs in this test, so the kind is put in place by hand for ShowPublishResult() to
    // pick the EXE page.
    c().State().PublishKind = kPublishKindEXE;
    c().Publish().ShowPublishResult();
    QApplication::processEvents();
    QLabel* hint = v().PublishResult->HTMLabelHintPublishEXEDownload;
    ASSERT_TRUE(hint->isVisible());
    // Clicked where the user would: along the label's lines until the pointer meets the link.
    shell->ClearCalls();
    // Tries points from (1, 2) on, 3 pixels apart across and 4 down. Both loops stop at the first
    // shell call, so the count of one checked afterwards also means that a single click makes a
    // single call. If no point meets the link, the count stays at zero and the test fails.
    for (int y = 2; y < hint->height() && shell->Calls().empty(); y += 4) {
        for (int x = 1; x < hint->width() && shell->Calls().empty(); x += 3) {
            const QPointF at(x, y);
            const QPointF global = hint->mapToGlobal(at);
            // A label follows a link when the button is released after a press on it, so both
            // events are sent. The press reports the left button as held down, the release reports
            // none.
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(hint, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(hint, &release);
        }
    }
    ASSERT_EQ(shell->Calls().size(), 1u);
    EXPECT_EQ(shell->Calls()[0].Kind, TShellCall::TKind::Open);
    // rfind() from position 0 can match only at the very start, so this is a prefix test. Only the
    // scheme is fixed, not the service's address.
    EXPECT_EQ(shell->Calls()[0].Target.rfind("https://", 0), 0u) << shell->Calls()[0].Target;
}

// Each picture of the explanation page presses its own ribbon button, and a button that takes no
// input is not pressed through its picture either.
TEST_F(PublishPage, PicturesOfTheExplanationPageRunTheirButtons) {
    // This test needs the window from MakeWindow(), whose commands the recorder notes. The
    // fixture's window goes first, so the two do not exist side by side; from here on c() and v()
    // must not be used, since they dereference the pointer just emptied.
    window.reset();
    auto w = MakeWindow();
    TRecording& rec = Recorder(*w);
    TYarvProjectState& state = w->Controller().State();
    // The state belongs to the window's controller, so the values from set-up went with the old
    // window and are entered again.
    state.ProjectFile = (dir / "Show.qrn").string();
    state.PublicationName = "Show";
    state.ProjectOpen = true;
    // A Qt widget takes input only if all its parents are enabled too, so the walk goes from each
    // button up to the top window. Enabling the button alone would have no effect inside a
    // disabled toolbar.
    const auto enableButtons = [&w] {
        for (QWidget* b : std::initializer_list<QWidget*>{w->Ribbon->AdvGlowButtonPreparePublish, w->Ribbon->AdvGlowButtonPublishCD,
                                                          w->Ribbon->AdvGlowButtonPublishEXE, w->Ribbon->AdvGlowButtonPublishUSB,
                                                          w->Ribbon->AdvGlowButtonPublishTest}) {
            for (QWidget* p = b; p != nullptr; p = p->parentWidget()) p->setEnabled(true);
        }
    };
    // The recorder notes a publish as "DoPublish " followed by the number of its kind. The
    // test-run picture has no row, because its result is a shell call and not a recorded command.
    const struct {
        TClickableLabel* picture;
        std::string call;
    } cases[] = {
        {w->PublishInfo->AdvGDIPPictureInfoPreparePublish, "PreparePublish"},
        {w->PublishInfo->AdvGDIPPictureInfoPublishCD, "DoPublish " + std::to_string(kPublishKindCD)},
        {w->PublishInfo->AdvGDIPPictureInfoPublishEXE, "DoPublish " + std::to_string(kPublishKindEXE)},
        {w->PublishInfo->AdvGDIPPictureInfoPublishUSB, "DoPublish " + std::to_string(kPublishKindUSB)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.call);
        // Repeated for each picture, since a command may have changed the button states in the
        // pass before.
        enableButtons();
        rec.Calls.clear();
        emit k.picture->clicked();
        const auto& calls = rec.Calls;
        // The first count asks for the picture's own command exactly once; the second asks that no
        // other prepare or publish command came with it. Other recorded calls are tolerated.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), k.call), 1);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& c) { return c == "PreparePublish" || c.rfind("DoPublish", 0) == 0; }),
                  1);
    }
    enableButtons();
    emit w->PublishInfo->AdvGDIPPictureInfoTest->clicked();
    // The shell's list has not been cleared in this test, so a size of one also shows that the
    // four pictures before made no shell call.
    ASSERT_EQ(shell->Calls().size(), 1u);
    EXPECT_EQ(shell->Calls()[0].Request.Program, (dir / "Show" / "Work" / "Show.exe").string());

    // Only the toolbar is disabled, while the buttons' own setting stays enabled. The pictures
    // must therefore respect the state a button inherits from its parent.
    w->Ribbon->AdvToolBarPublish->setEnabled(false);
    rec.Calls.clear();
    emit w->PublishInfo->AdvGDIPPictureInfoPublishCD->clicked();
    emit w->PublishInfo->AdvGDIPPictureInfoTest->clicked();
    EXPECT_TRUE(rec.Calls.empty());
    // Still the one call from the test run above; the second click added none.
    EXPECT_EQ(shell->Calls().size(), 1u);
}

TEST_F(PublishPage, TestRunThatCannotStartThePlayerSaysSo) {
    FillWork();
    const std::string player = (dir / "Show" / "Work" / "Show.exe").string();
    // The start is still noted in the shell's calls but reported as failed. The setting stays for
    // the whole test, so the second run cannot start either, whichever message it gives.
    shell->SetStartSucceeds(false);
    c().Publish().PublishTestClick();
    ASSERT_EQ(shell->Calls().size(), 1u);
    EXPECT_EQ(shell->Calls()[0].Request.Program, player);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "The test run could not start the player " + player + ".");

    // A Windows player: without wine the message says what is missing (wine's own folders
    // count too, so a machine with wine gets the first message).
    WriteFileText(player, std::string("MZ\x90\0", 4) + std::string(60, '\0'));
    // getenv() gives null when the variable is not set, and its pointer may become invalid with
    // setenv(). The value is therefore copied before PATH is changed.
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    setenv("PATH", "/nonexistent", 1);
    // Asked while PATH leads nowhere, under the same conditions as the click that follows, so the
    // expected text agrees with what the page itself finds.
    const bool wineInstalled = !FindWine().empty();
    c().Publish().PublishTestClick();
    // Put back before the next ASSERT: a failed one leaves the test at once, and later tests in
    // this process would run without a usable PATH.
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Text,
              wineInstalled ? "The test run could not start the player " + player + "."
                            : "The player " + player + " is a Windows program. Install wine to run it on this system.");
}

TEST_F(PublishPage, PublishCodesGiveTheirMessages) {
    // The trailing slash matters to the expected text, because the folder goes into the message of
    // code 1202 exactly as given.
    const std::string folder = "/p/Show/Publish CD/";
    // Success (0) and a code without a message (42) both give an empty text, so an empty text
    // alone does not mean that the publish succeeded.
    const struct {
        int code;
        std::string text;
    } cases[] = {
        {0, ""},
        {1201, "Some files cannot be copied into the target folder"},
        {1202, "The target path /p/Show/Publish CD/ does not exist and cannot be created."},
        {1203, "Some files cannot be copied into the target folder"},
        {1204, "Some files cannot be copied into the target folder"},  // shown like 1203
        {42, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(ResultMessageText(PublishResultMessage(k.code, folder), lang), k.text);
    }
}

TEST_F(PublishPage, FailedPublicationShowsMessageAndLeavesNoFolder) {
    FillWork();
    // A file where the publication folder must go: it cannot be made.
    WriteFileText(dir / "Show" / "Publish CD", "in the way");
    c().State().PublishKind = kPublishKindCD;
    c().Publish().DoPublish(kPublishKindCD);
    // Read straight after the call, so DoPublish() must have its result ready when it returns.
    EXPECT_NE(c().State().LastPublishResult, 0);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Corvantis");
    // Asks for a folder and not for mere existence, because the file put in the way may still be
    // there under the same name.
    EXPECT_FALSE(fs::is_directory(dir / "Show" / "Publish CD"));
}

// ---------------------------------------------------------------------------------------------
// Option pages

class OptionPages : public GeneratorFixture {
protected:
    void SetUp() override {
        GeneratorFixture::SetUp();
        // No project path, name or file list is set here; a test that needs a configuration or
        // files puts them into the state itself.
        window = MakeWindow();
    }
    TFormYarvMain& v() { return *window; }
    TYarvMainController& c() { return window->Controller(); }
    // The same setting as shown on the Data, PDF, PowerPoint, Excel and Flash pages, in that
    // order, so the position of a wrong value in a failed comparison tells the page.
    std::vector<bool> OwnDataBoxes() {
        return {v().Data->TrCheckBoxEveryFileInItsOwnQrf->isChecked(), v().Pdf->TrCheckBoxEveryFileInItsOwnQrf_PDF->isChecked(),
                v().PowerPoint->OwnDataFile->isChecked(), v().Excel->OwnDataFile->isChecked(),
                v().Flash->TrCheckBoxEveryFileInItsOwnQrf_Flash->isChecked()};
    }
    std::unique_ptr<TFormYarvMain> window;
};

TEST_F(OptionPages, OwnDataFileBoxesAgreeAndRuleExtractAll) {
    // The steps build on each other and must keep their order. Unchecking on the Flash page frees
    // the Extract-All boxes, while unchecking the master leaves them disabled. The first step
    // clears their ticks, and no later step brings them back, not even the one that enables them.
    struct Step {
        const char* action;
        std::function<void(TFormYarvMain&)> act;
        bool state;            // all five boxes
        bool extractChecked;   // both Extract-All boxes
        bool extractEnabled;
    } steps[] = {
        {"check on the PDF page", [](TFormYarvMain& w) { w.Pdf->TrCheckBoxEveryFileInItsOwnQrf_PDF->setChecked(true); },
         true, false, false},
        {"uncheck on the Flash page", [](TFormYarvMain& w) { w.Flash->TrCheckBoxEveryFileInItsOwnQrf_Flash->setChecked(false); },
         false, false, true},
        {"check on the Excel page", [](TFormYarvMain& w) { w.Excel->OwnDataFile->setChecked(true); },
         true, false, false},
        {"uncheck the master", [](TFormYarvMain& w) { w.Data->TrCheckBoxEveryFileInItsOwnQrf->setChecked(false); },
         false, false, false},  // left as they are until the next ribbon update
        {"check the master", [](TFormYarvMain& w) { w.Data->TrCheckBoxEveryFileInItsOwnQrf->setChecked(true); },
         true, false, false},
    };
    // Both start checked, so that the first step has a tick to clear.
    v().PowerPoint->ExtractAll->setChecked(true);
    v().Excel->ExtractAll->setChecked(true);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.action);
        s.act(v());
        EXPECT_EQ(OwnDataBoxes(), std::vector<bool>(5, s.state));
        EXPECT_EQ(v().PowerPoint->ExtractAll->isChecked(), s.extractChecked);
        EXPECT_EQ(v().Excel->ExtractAll->isChecked(), s.extractChecked);
        EXPECT_EQ(v().PowerPoint->ExtractAll->isEnabled(), s.extractEnabled);
        EXPECT_EQ(v().Excel->ExtractAll->isEnabled(), s.extractEnabled);
    }
    // Boxes that disagree (set apart silently) all take the clicked box's state.
    v().SetControlChecked("TrCheckBoxEveryFileInItsOwnQrf", false, true);
    // The last step left all five checked, and the silent change took only the master out.
    // Unchecking here is a real change of this box, so its signal is sent and the other three
    // checked boxes must follow.
    v().PowerPoint->OwnDataFile->setChecked(false);
    EXPECT_EQ(OwnDataBoxes(), std::vector<bool>(5, false));
}

TEST_F(OptionPages, ViewerRunModeSizeAndDownloadRules) {
    TFormYarvMain& w = v();
    // PDF viewer: the viewer's options follow the box; the others stay.
    w.Pdf->TrCheckBoxUseMoskPDFViewer->setChecked(true);
    // The box was checked just before, because Qt sends no toggled signal when a box is set to the
    // state it already has.
    w.Pdf->TrCheckBoxUseMoskPDFViewer->setChecked(false);
    for (QWidget* control : std::initializer_list<QWidget*>{w.Pdf->EditPDFOpenPassword, w.Pdf->TrCheckBoxAllowFormFilling,
                                                            w.Pdf->TrCheckBoxAllowPrinting, w.Pdf->TrCheckBoxPDFMenubar,
                                                            w.Pdf->TrCheckBoxPDFZoom, w.Pdf->TrCheckBoxPDFSearchPane}) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_TRUE(w.Pdf->TrCheckBoxAllowSelect->isEnabled());
    EXPECT_TRUE(w.Pdf->TrCheckBoxPDFBookmarksOnOpen->isEnabled());
    w.Pdf->TrCheckBoxUseMoskPDFViewer->setChecked(true);
    EXPECT_TRUE(w.Pdf->TrCheckBoxPDFMenubar->isEnabled());

    // Run mode: temporary folder, then the Virtual Zone.
    w.Exe->TrCheckBoxRegisterDLLOCX->setChecked(true);
    // Both options are ticked beforehand, so that the change of run mode has something to clear.
    w.Exe->TrCheckBoxCompatibilityMode->setChecked(true);
    w.Exe->TrRadioButtonRunEXEWithoutRAMDisk->setChecked(true);
    EXPECT_FALSE(w.Exe->TrCheckBoxRegisterDLLOCX->isChecked());
    EXPECT_FALSE(w.Exe->TrCheckBoxCompatibilityMode->isChecked());
    EXPECT_FALSE(w.Exe->TrCheckBoxDisplayVirtualFiles->isEnabled());
    EXPECT_TRUE(w.Exe->TrCheckBoxExeDeleteAllFiles->isEnabled());
    // Now the options of the temporary-folder mode are ticked, to see them cleared on the way back
    // to the RAM disk.
    w.Exe->TrCheckBoxExeDeleteAllFiles->setChecked(true);
    w.Exe->TrCheckBoxExeRunUnprotected->setChecked(true);
    w.Exe->TrRadioButtonRunEXERAMDisk->setChecked(true);
    // Going back makes the options available again but does not restore their earlier ticks: each
    // is enabled and unchecked.
    EXPECT_TRUE(w.Exe->TrCheckBoxRegisterDLLOCX->isEnabled());
    EXPECT_FALSE(w.Exe->TrCheckBoxRegisterDLLOCX->isChecked());
    EXPECT_TRUE(w.Exe->TrCheckBoxCompatibilityMode->isEnabled());
    EXPECT_FALSE(w.Exe->TrCheckBoxCompatibilityMode->isChecked());
    EXPECT_FALSE(w.Exe->TrCheckBoxExeDeleteAllFiles->isChecked());
    EXPECT_FALSE(w.Exe->TrCheckBoxExeRunUnprotected->isChecked());
    EXPECT_FALSE(w.Exe->TrCheckBoxExeDeleteAllFiles->isEnabled());

    // Player size: only the customised size enables width and height; the numbers stay.
    if (w.Flash->ComboBoxPlayerSize->count() == 0) c().Window().FillChoiceLists();
    // A recognisable width, compared again after all four sizes have been chosen.
    w.Flash->EditWidth->setValue(900);
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        w.Flash->ComboBoxPlayerSize->setCurrentIndex(index);
        // Setting the index from code does not send activated(), which Qt keeps for the user's
        // choice, so it is sent by hand.
        emit w.Flash->ComboBoxPlayerSize->activated(index);
        for (QWidget* control : std::initializer_list<QWidget*>{w.Flash->LabelWidth, w.Flash->EditWidth, w.Flash->UpDownWidth, w.Flash->LabelHeight,
                                                                w.Flash->EditHeight, w.Flash->UpDownHeight}) {
            // Of the indexes 0 to 3 only the last, the customised size, may enable the six
            // controls.
            EXPECT_EQ(control->isEnabled(), index == 3) << control->objectName().toStdString();
        }
    }
    EXPECT_EQ(w.Flash->EditWidth->value(), 900);

    // Viewer download addresses: enabled exactly while the viewer is allowed; the text stays.
    const struct {
        QCheckBox* box;
        QLineEdit* edit;
    } viewers[] = {{w.PowerPoint->AllowViewer, w.PowerPoint->ViewerDownloadURL},
                   {w.Excel->AllowViewer, w.Excel->ViewerDownloadURL}};
    for (const auto& k : viewers) {
        k.edit->setText("https://example.org/viewer");
        k.box->setChecked(true);
        EXPECT_TRUE(k.edit->isEnabled());
        k.box->setChecked(false);
        EXPECT_FALSE(k.edit->isEnabled());
        EXPECT_EQ(k.edit->text().toStdString(), "https://example.org/viewer");
    }
}

TEST_F(OptionPages, ViewerLinksFollowTheBoxesWhenTheFormIsFilled) {
    c().State().Config = std::make_unique<TQrnConfig>();
    c().State().Config->SetDefaults();
    // The order covers a change in both directions. Since each pass starts with both boxes
    // checked, the passes with false require the fill to uncheck the box and disable its address
    // as well.
    for (bool allowed : {false, true, false}) {
        SCOPED_TRACE(allowed);
        // The user's last clicks left both boxes checked; the project says otherwise.
        v().PowerPoint->AllowViewer->setChecked(true);
        v().Excel->AllowViewer->setChecked(true);
        c().State().Config->PPTAllowPPTViewer = allowed;
        c().State().Config->ExcelAllowXLSViewer = allowed;
        c().Form().FillFormFromConfig();
        EXPECT_EQ(v().PowerPoint->AllowViewer->isChecked(), allowed);
        EXPECT_EQ(v().PowerPoint->ViewerDownloadURL->isEnabled(), allowed);
        EXPECT_EQ(v().Excel->AllowViewer->isChecked(), allowed);
        EXPECT_EQ(v().Excel->ViewerDownloadURL->isEnabled(), allowed);
    }
}

TEST_F(OptionPages, OfficePermissionsMarkTheirFilesForRefresh) {
    TempDir base("officebase");
    // The content does not matter here: the test tells the files apart by their extensions, with
    // .pptx and .ppt expected to behave differently.
    for (const char* name : {"a.pptx", "b.pptx", "c.ppt", "d.xlsx"}) WriteFileText(base / name, "x");
    c().State().Files = std::make_unique<TQrnFiles>();
    c().State().Files->ReadFolder(base.str() + "/", true, "Show", (base / "Show.qrn").string());
    // As stored files with current copies.
    for (int i = 0; i < c().State().Files->Count(); ++i) {
        (*c().State().Files)[i].State = TQrnState::Stored;
        (*c().State().Files)[i].BlobState = TQrnBlobState::Current;
    }
    // The name must be one of the files read above, because the result of the search is
    // dereferenced directly. The lambda returns C strings, hence the STREQ comparisons.
    auto status = [&](const std::string& name) {
        return c().State().Files->FindByFilename(name)->BlobState == TQrnBlobState::Refresh ? "refresh" : "ok";
    };

    v().SetControlChecked("TrCheckBoxAllowPrintingPPT", true, true);
    EXPECT_STREQ(status("a.pptx"), "ok");  // set silently: nothing marked
    // The silent call above left the box checked, so this is a change that sends its signal. It
    // marks both .pptx files, but neither the .ppt nor the workbook.
    v().PowerPoint->AllowPrinting->setChecked(false);
    EXPECT_STREQ(status("a.pptx"), "refresh");
    EXPECT_STREQ(status("b.pptx"), "refresh");
    EXPECT_STREQ(status("c.ppt"), "ok");
    EXPECT_STREQ(status("d.xlsx"), "ok");
    EXPECT_TRUE(c().State().PendingFormChange);
    // toggle() is a change whatever state the box starts in. The workbook, untouched by the
    // PowerPoint option, is marked only now.
    v().Excel->AllowCutCopy->toggle();
    EXPECT_STREQ(status("d.xlsx"), "refresh");
}

TEST_F(PublishPage, PrepareStopsForADataFileInUseAndClearsLeftStagingFolders) {
    // Only the player is a placeholder here: the data file has to be a real database, which a
    // store can open and hold.
    FillWork(false);
    const fs::path data = dir / "Show" / "Work" / "Show.qrf";
    ASSERT_TRUE(CreateProjectDatabase(data.string()));
    // One finished publication and two kinds of leftovers, ".staging" and ".staging-old". All
    // three must outlast the stopped prepares and go together at the end.
    WriteFileText(dir / "Show" / "Publish CD" / "Show.exe", "published");
    WriteFileText(dir / "Show" / "Publish CD.staging" / "Show.qrf", "left by a killed publish");
    WriteFileText(dir / "Show" / "Publish EXE.staging-old" / "Show.exe", "left by a killed publish");
    {
        // A reader with write rights holds the data file: nothing is deleted, the box names it.
        TProjectStore reader("reader");
        // The store holds the file until the end of this block, so the first prepare meets a file
        // in use and the second, after the block, does not.
        reader.OpenOrThrow(data.string(), TDbOpenMode::Exclusive);
        c().Project().PreparePublish();
        EXPECT_FALSE(c().State().LastPrepareSucceeded);
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Text, "\"" + data.string() + "\"\nPlease close the Corvantis Player.");
        EXPECT_TRUE(fs::exists(dir / "Show" / "Publish CD" / "Show.exe"));
        EXPECT_TRUE(fs::exists(dir / "Show" / "Publish CD.staging"));
        EXPECT_TRUE(fs::exists(data));
    }
    // Without the reader a prepare that does not complete (here: no start file) still leaves
    // the earlier publications as they were; they go once a new work folder is complete, with
    // what killed runs left.
    boxes.Shown.clear();
    c().Project().PreparePublish();
    EXPECT_FALSE(c().State().LastPrepareSucceeded);
    EXPECT_TRUE(fs::exists(dir / "Show" / "Publish CD" / "Show.exe"));
    // Called directly, because neither prepare above gets as far as clearing. The project file's
    // path is enough for it to find the publication and staging folders.
    EXPECT_TRUE(ClearEarlierPublications(c().State().ProjectFile).Cleared());
    for (const char* gone : {"Publish CD", "Publish CD.staging", "Publish EXE.staging-old"})
        EXPECT_FALSE(fs::exists(dir / "Show" / gone)) << gone;
}

TEST_F(PublishPage, PublishStopsForADataFileInUseAndKeepsThePublication) {
    FillWork();
    // Here the file in use belongs to the publication to be replaced, not to the work folder as in
    // the prepare test.
    const fs::path data = dir / "Show" / "Publish CD" / "Show.qrf";
    // FillWork() makes only the work folder, so the publication folder must exist before the
    // database is created in it.
    fs::create_directories(data.parent_path());
    ASSERT_TRUE(CreateProjectDatabase(data.string()));
    TProjectStore reader("reader");
    reader.OpenOrThrow(data.string(), TDbOpenMode::Exclusive);
    // Called directly, since PublishCommand() only shows the result page when a publication
    // already exists.
    c().Publish().DoPublish(kPublishKindCD);
    EXPECT_EQ(c().State().LastPublishResult, kPublishDataFileInUse);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "\"" + data.string() + "\"\nPlease close the Corvantis Player.");
    EXPECT_EQ(boxes.Shown[0].Caption, "Corvantis");
    EXPECT_TRUE(fs::exists(data));
    // Whether or not the publish got as far as staging, a stopped run must leave no such folder
    // behind.
    EXPECT_FALSE(fs::exists(dir / "Show" / "Publish CD.staging"));
}

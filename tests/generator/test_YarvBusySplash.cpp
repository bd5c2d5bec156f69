// The busy bracket and guard with the two progress windows, the splash window and its steps,
// the about box, and the recent-project list of the intro page.

#include <QLayout>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <thread>

#include "generator/YarvBusy.h"
#include "tests/generator/GeneratorTestSupport.h"
#include "generator/YarvRecentProjects.h"
#include "engine/ThreadBase.h"
#include "shared/core/ZyfilePath.h"
#include "generator/about.h"
#include "shared/gui/languageForms.h"
#include "engine/WorkProgress.h"
#include "generator/progressFrm.h"

using namespace gentest;
using namespace testsupport;

namespace {

// Fixture that puts a real, visible main window on screen at a known position before each test,
// since the tests compare window positions and ask isVisible(), which is true only for shown
// widgets. Tests drive the busy bracket through C() and then read the state back from the window's
// own widgets.
class Busy : public GeneratorFixture {
protected:
    void SetUp() override {
        GeneratorFixture::SetUp();
        window = MakeWindow();
        window->move(100, 80);
        window->show();
        // Delivers the pending move and show events, so the tests start from settled geometry.
        QCoreApplication::processEvents();
    }
    TYarvMainController& C() { return window->Controller(); }
    // The ribbon and the page area take no input while busy; the window itself stays enabled
    // so that boxes it owns can be answered.
    void ExpectInput(bool enabled) {
        EXPECT_EQ(window->IsInputEnabled(), enabled);
        EXPECT_EQ(window->Ribbon->AdvToolBarPagerMain->isEnabled(), enabled);
        EXPECT_EQ(window->AdvPageControlMain->isEnabled(), enabled);
        EXPECT_EQ(window->Ribbon->AdvGlowButtonMiniSaveLic->isEnabled(), enabled);
        EXPECT_TRUE(window->isEnabled());
    }
    std::unique_ptr<TFormYarvMain> window;
};

TEST_F(Busy, BracketDisablesTheWindowAndShowsTheProgressWindow) {
    C().Window().BeginBusy();
    // The same progress window object is read before and after EndBusy, so the test sees it being
    // hidden and its animation stopped.
    TFormProgress* progress = window->ProgressWindow();
    EXPECT_TRUE(C().Window().IsBusy());
    ExpectInput(false);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->FlashPlayerControlProgress->IsPlaying());
    EXPECT_EQ(progress->size(), QSize(300, 144));
    // Centred horizontally over the main window: half of the width left over is added to the
    // window's own x.
    EXPECT_EQ(progress->x(), window->x() + (window->width() - progress->width()) / 2);
    EXPECT_FALSE(window->ProgressGifWindow()->isVisible());  // never both
    C().Window().EndBusy();
    EXPECT_FALSE(C().Window().IsBusy());
    ExpectInput(true);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(progress->FlashPlayerControlProgress->IsPlaying());

    C().Window().BeginBusyGif();
    TFormProgressGif* gif = window->ProgressGifWindow();
    ExpectInput(false);
    EXPECT_TRUE(gif->isVisible());
    EXPECT_TRUE(gif->JvGIFAnimator->IsPlaying());
    EXPECT_EQ(gif->size(), QSize(212, 34));
    EXPECT_EQ(gif->x(), window->x() + (window->width() - gif->width()) / 2);
    EXPECT_FALSE(progress->isVisible());
    C().Window().EndBusyGif();
    ExpectInput(true);
    EXPECT_FALSE(gif->isVisible());
    EXPECT_FALSE(gif->JvGIFAnimator->IsPlaying());
}

TEST_F(Busy, NarrowWindowPutsTheProgressWindowFurtherLeft) {
    // Both the minimum size and the layout's size constraint are lifted, because either one could
    // keep the window wider than the 200 pixels asked for below.
    window->setMinimumSize(0, 0);
    window->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    window->resize(200, 400);
    QCoreApplication::processEvents();
    C().Window().BeginBusy();
    EXPECT_LT(window->ProgressWindow()->x(), window->x());
    // The offset may become negative and must not be clamped to the window's edge: at a width of
    // 200 it is (200 - 300) / 2 = -50, so the progress window starts 50 pixels left of the main
    // window.
    EXPECT_EQ(window->ProgressWindow()->x(), window->x() + (window->width() - 300) / 2);
    C().Window().EndBusy();
}

TEST_F(Busy, ScopeEndsTheBracketAfterAnError) {
    try {
        // The throw unwinds this block, so the scope's destructor has already run when the handler
        // is entered. The checks after the handler therefore see what the destructor did, with no
        // explicit EndBusy.
        TBusyScope busy(C().View(), C().State());
        ExpectInput(false);
        throw std::runtime_error("open failed");
    } catch (const std::runtime_error&) {
    }
    ExpectInput(true);
    EXPECT_FALSE(C().Window().IsBusy());
    EXPECT_FALSE(window->ProgressWindow()->isVisible());
    {
        // The Publish kind brings up the GIF window instead of the normal progress window. The
        // extra braces end the scope before the next check.
        TBusyScope busy(C().View(), C().State(), TBusyScope::TKind::Publish);
        EXPECT_TRUE(window->ProgressGifWindow()->isVisible());
    }
    EXPECT_FALSE(window->ProgressGifWindow()->isVisible());
}

TEST_F(Busy, GuardRefusesCommandsAndCloseRequests) {
    // With a project open, the same click reaches the data page at the end of the test, so its
    // refusal in the middle comes from the busy state and not from a missing project.
    C().State().ProjectOpen = true;
    C().Navigator().ShowIntroPage();
    int closedSignals = 0;
    QObject::connect(window.get(), &TFormYarvMain::Closed, [&] { ++closedSignals; });
    C().Window().BeginBusy();
    // A local child of the window: it is destroyed at the end of the test body and leaves the
    // parent's child list, before the fixture deletes the window.
    QWidget box(window.get(), Qt::Dialog);  // a message box the window owns stays usable
    EXPECT_TRUE(box.isEnabled());
    // Emitting the signal directly goes past the disabled state of the button, which would swallow
    // a real click. What is tested here is the check behind the button.
    emit window->Ribbon->AdvGlowButtonData->clicked();  // a command that arrives anyway
    EXPECT_EQ(window->ActiveSheet(), window->Intro->AdvTabSheetIntro);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closedSignals, 0);
    // A refused close must leave no trace in the state, and the same window must still close
    // normally once the bracket has ended.
    EXPECT_FALSE(C().State().Closing);
    C().Window().EndBusy();
    emit window->Ribbon->AdvGlowButtonData->clicked();
    EXPECT_EQ(window->ActiveSheet(), window->Data->AdvTabSheetData);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(closedSignals, 1);
}

// Worker that takes long enough for the event loop to be observed while it runs, and then leaves a
// recognisable result code.
class TSleepyWorker : public TWorkerThread {
public:
    // Done in this class and not left to a base destructor: by then the part that overrides
    // Execute would already be gone while the thread might still need it.
    ~TSleepyWorker() override { JoinOnDestroy(); }

protected:
    void Execute() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ResultCode = 7;
    }
};

TEST_F(Busy, WorkerWaitKeepsEventsFlowing) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    TSleepyWorker worker;
    int result = 0;
    {
        TBusyScope busy(C().View(), C().State());
        result = C().Window().RunWorker(worker);
    }
    EXPECT_EQ(result, 7);
    // A 10 ms timer could fire about 20 times during the 200 ms sleep. Asking for only 3 leaves
    // room for a slow machine, yet still fails if waiting for the worker blocks the event loop.
    EXPECT_GE(ticks, 3);
    EXPECT_FALSE(worker.Busy);
}

// ---------------------------------------------------------------------------------------------
// Splash

TEST(SplashSteps, TextsAndIntervals) {
    const char* texts[] = {"Loading database...",         "Loading Multimedia Environment...",
                           "Loading Encription...",       "Loading Skins...",
                           "Loading Flash components...", "Checking Flash environment...",
                           "Initializing Multimedia Environment...", "Starting..."};
    // Lower and upper limit in seconds, one pair per step. Steps count from 1, so step n is found
    // at index n - 1.
    const int bounds[][2] = {{4, 8}, {3, 5}, {3, 5}, {5, 9}, {4, 7}, {2, 4}, {5, 10}, {6, 12}};
    for (int step = 1; step <= 8; ++step) {
        EXPECT_EQ(SplashStepText(step), texts[step - 1]);
        EXPECT_EQ(SplashStepMinSeconds(step), bounds[step - 1][0]);
        EXPECT_EQ(SplashStepMaxSeconds(step), bounds[step - 1][1]);
    }
    // Steps past the eighth have no text and share the limits 5 and 10.
    for (int step : {9, 10, 100}) {
        EXPECT_EQ(SplashStepText(step), "");
        EXPECT_EQ(SplashStepMinSeconds(step), 5);
        EXPECT_EQ(SplashStepMaxSeconds(step), 10);
    }
    // lower * 1000 plus a draw below (upper - lower) * 1000.
    EXPECT_EQ(SplashNextIntervalMs(1, 0), 4000);
    // The draw is taken modulo the span. Step 1 spans 4 to 8 seconds, so 3999 gives 4000 + 3999 =
    // 7999, while 4000 wraps to 0 and gives 4000 again.
    EXPECT_EQ(SplashNextIntervalMs(1, 3999), 7999);
    EXPECT_EQ(SplashNextIntervalMs(1, 4000), 4000);
    EXPECT_EQ(SplashNextIntervalMs(8, 5999), 11999);
    EXPECT_EQ(SplashNextIntervalMs(6, 12345), 2000 + 12345 % 2000);
    // The largest 32-bit int is among the draws, because it would overflow if the lower limit were
    // added before the modulo. The upper limit itself is never reached.
    for (int draw : {0, 1, 777777, 2147483647}) {
        for (int step = 1; step <= 12; ++step) {
            const int ms = SplashNextIntervalMs(step, draw);
            EXPECT_GE(ms, SplashStepMinSeconds(step) * 1000);
            EXPECT_LT(ms, SplashStepMaxSeconds(step) * 1000);
        }
    }
}

TEST(Splash, FirstTickEndsTheWaitAndLaterStepsFollow) {
    App();
    TLanguage lang("en", &GeneratorTextTable());
    SetLang(&lang);
    TSplashTiming timing;
    // Short intervals here and below let the splash run through its steps in milliseconds instead
    // of seconds.
    timing.FirstIntervalMs = 30;
    std::vector<int> asked;
    timing.NextIntervalMs = [&](int step) {
        asked.push_back(step);
        return 5;
    };
    TfrmSplash splash(nullptr, timing);
    EXPECT_EQ(splash.size(), QSize(514, 322));
    splash.ShowSplashWindow("5.0.1.2");
    // No events are processed between the call above and this check, so ShowSplashWindow itself
    // waits for the first tick before it returns.
    EXPECT_TRUE(splash.Ticked());
    EXPECT_EQ(splash.StepCounter(), 1);
    EXPECT_EQ(splash.LabelProgress->text(), "Loading database...");
    EXPECT_EQ(splash.LabelVersion->text(), "Version 5.0.1.2");
    EXPECT_TRUE(splash.LabelCopyright->text().endsWith("Tarnwick. All rights reserved."));
    EXPECT_TRUE(splash.isVisible());
    EXPECT_TRUE(WaitUntil([&] { return splash.StepCounter() >= 10; }));
    EXPECT_EQ(splash.LabelProgress->text(), "");  // from step 9 on
    // The first interval is given separately; the callback is first asked when step 1 is already
    // showing.
    EXPECT_EQ(asked.front(), 1);
    splash.CloseSplash();
    EXPECT_FALSE(splash.TimerX->isActive());
    EXPECT_FALSE(splash.isVisible());
    // The language object lives on this test's stack, so it is withdrawn before it is destroyed.
    SetLang(nullptr);
}

// ---------------------------------------------------------------------------------------------
// About box

TEST(AboutBox, VersionLineAndAcknowledgement) {
    App();
    TLanguage lang("en", &GeneratorTextTable());
    SetLang(&lang);
    TfrmAboutBox about;
    about.FillAbout(QCoreApplication::applicationFilePath().toStdString());
    EXPECT_EQ(about.windowTitle(), "Info about Corvantis");
    EXPECT_EQ(about.ProductName->text(), "About Corvantis");
    // Only the shape of the line is checked, three version numbers, a build number and some text
    // after the slash, so a new version does not break the test.
    EXPECT_TRUE(QRegularExpression("^Version \\d+\\.\\d+\\.\\d+ Build \\d+ / .+$").match(about.Version->text()).hasMatch())
        << about.Version->text().toStdString();
    for (const char* library : {"Qt", "poppler", "qpdf", "SQLCipher", "libzip", "OpenSSL"}) {
        EXPECT_TRUE(about.LabelTracker->text().contains(library)) << library;
    }
    EXPECT_FALSE(about.LabelTracker->text().contains("PDF-XChange"));
    EXPECT_EQ(about.LabelAcknoledge->text().toStdString(), lang.GetText(1299));
    SetLang(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Recent projects

TEST(RecentEntries, NameAndPath) {
    TKorpProjectFile entry;
    // An entry is a name, the separator #+### and a path; the spaces around the whole entry are
    // dropped. Without a name, whether the separator is there or not, the name comes from the file
    // name without its extension, as the next two entries show.
    entry.SetEntry("  Demo#+###/projects/Demo.qrn ");
    EXPECT_EQ(entry.GetName(), "Demo");
    EXPECT_EQ(entry.GetPath(), "/projects/Demo.qrn");
    entry.SetEntry("/projects/Bare Name.qrn");
    EXPECT_EQ(entry.GetName(), "Bare Name");
    EXPECT_EQ(entry.GetPath(), "/projects/Bare Name.qrn");
    entry.SetEntry("#+###/x/Unnamed.qrn");
    EXPECT_EQ(entry.GetName(), "Unnamed");
    EXPECT_EQ(TKorpProjectFile::MakeEntry("A", "/p/A.qrn"), "A#+###/p/A.qrn");
    const TStrings lines = {"A#+###/p/A.qrn", "/p/B.qrn", "C#+### /P/c.QRN "};
    // Trimmed, but exact: paths that differ only in case are different files here.
    EXPECT_EQ(IndexOfRecentPath(lines, "/p/B.qrn"), 1);
    // Spaces are ignored on both sides: the stored path has one before and one after it, the path
    // looked for has one in front. A path that is not found gives -1.
    EXPECT_EQ(IndexOfRecentPath(lines, " /P/c.QRN"), 2);
    EXPECT_EQ(IndexOfRecentPath(lines, "/p/b.qrn"), -1);
    EXPECT_EQ(IndexOfRecentPath(lines, "/p/D.qrn"), -1);
}

// The work panel: the step, "n of m files" and, for a long file or a step without files, its
// bytes; after Cancel it says it stops (no "after this file": the work stops at its next block).
TEST_F(Busy, WorkPanelShowsTheFilesAndBytesOfALongStepInBothLanguages) {
    TWorkProgress work;
    TWorkProgressPanel* panel = window->ProgressWindow()->WorkProgressPanel;
    panel->Attach(&work);
    // Refreshes the panel by hand before reading both labels, so the result does not depend on
    // when the panel would update itself.
    const auto shown = [&] {
        panel->Refresh();
        return panel->LabelWorkStep->text().toStdString() + " | " + panel->LabelWorkCount->text().toStdString();
    };
    work.Begin(TWorkStep::StoringFiles, 315);
    work.Next("film.mp4");
    EXPECT_EQ(shown(), "Storing files | 1 of 315 files");
    // Shifting by 20 multiplies by 1,048,576, the size of the panel's MB: 120 << 20 is 125,829,120
    // bytes and is shown as 120.
    work.Bytes(120LL << 20, 300LL << 20);
    EXPECT_EQ(shown(), "Storing files | 1 of 315 files \u00B7 120 of 300 MB");
    work.Next("small.txt");
    // A file of 4000 bytes is too small for a byte display, and the figures of the film before it
    // must not linger.
    work.Bytes(0, 4000);
    EXPECT_EQ(shown(), "Storing files | 2 of 315 files");
    // Begun without a number of files, so the count disappears and the bytes stand alone.
    work.Begin(TWorkStep::CompactingProject);
    work.Bytes(150LL << 20, 600LL << 20);
    EXPECT_EQ(shown(), "Compacting the project | 150 of 600 MB");

    lang.SetLanguage(std::to_string(kLanguageGerman));
    EXPECT_EQ(shown(), "Das Projekt wird komprimiert | 150 von 600 MB");
    panel->ButtonWorkCancel->click();
    EXPECT_TRUE(work.Cancelled());
    // Read without a refresh: the click itself must change the label at once.
    EXPECT_EQ(panel->LabelWorkStep->text().toStdString(), "Wird angehalten ...");
    lang.SetLanguage(std::to_string(kLanguageEnglish));
    EXPECT_EQ(shown(), "Stopping... | 150 of 600 MB");
    // Cancelling only marks the work as cancelled; the exception comes when the working code asks
    // through this call.
    EXPECT_THROW(work.ThrowIfCancelled(), TWorkCancelled);
    // The panel belongs to the window, which outlives this test body, so it must let go of the
    // local work object first.
    panel->Attach(nullptr);
}

TEST_F(Busy, IntroPageListsAtMostFifteenRecentProjects) {
    TempDir dir("recent");
    const std::string present = (dir / "Present.qrn").string();
    WriteFileText(present, "x");
    TDrellIni ini;
    SetDrellIni(&ini);
    // Makes 17 entries, one existing file, one missing and 15 more, which is two above the limit.
    TStrings lines = {"Present#+###" + present, (dir / "Gone.qrn").string()};
    for (int i = 0; i < 15; ++i) lines.push_back("P" + std::to_string(i) + "#+###/none/P" + std::to_string(i) + ".qrn");
    ini.LastOpenedFiles->SetStrings(lines);
    ini.LastOpenedFiles->Write();

    QListWidget* list = window->Intro->AdvVerticalPolyListRecentProjectsIntro;
    C().Navigator().ShowIntroPage();
    // Three fixed items plus 15 recent projects. The first recent project is at row 1, after a
    // fixed item, and the list's order is kept.
    ASSERT_EQ(list->count(), 3 + 15);
    auto caption = [&](int row) {
        return list->itemWidget(list->item(row))->findChild<QLabel*>("Caption");
    };
    EXPECT_EQ(caption(1)->text(), "Present");
    EXPECT_EQ(caption(2)->text(), "Gone");  // a bare path: the file name
    EXPECT_TRUE(caption(2)->styleSheet().contains("255, 0, 0"));  // missing: red
    EXPECT_FALSE(caption(1)->styleSheet().contains("255, 0, 0"));
    // The caption shows only the name; the full path travels with the item as its user data.
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).toString().toStdString(), present);
    // The fixed items stay in place; filling again does not pile up entries.
    C().Navigator().ShowIntroPage();
    ASSERT_EQ(list->count(), 18);
    EXPECT_EQ(list->item(0)->data(kTagRole).toInt(), 1864);
    EXPECT_EQ(list->item(17)->data(kTagRole).toInt(), 1610);
    ini.LastOpenedFiles->SetStrings({});
    ini.LastOpenedFiles->Write();
    C().Navigator().ShowIntroPage();
    // An empty recent list leaves just the three fixed items, with none of the earlier entries
    // left behind.
    EXPECT_EQ(list->count(), 3);
}

}  // namespace

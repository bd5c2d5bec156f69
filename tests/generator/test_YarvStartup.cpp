// Start-up and shut-down of the generator: the program block with its single instance, what
// start-up leaves behind (log, file-type registration), the splash before the intro page, the
// command line, closing with a never-saved project, and the restart after the lock is released.

#include <QLabel>

#include <filesystem>

#include "tests/generator/GeneratorTestSupport.h"
#include "platform/RegistryStore.h"
#include "generator/YarvProgram.h"
#include "platform/ZyInstanceLock.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"

using namespace gentest;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Gives "<missing>" both when the key can't be opened and when the value isn't there, so a failed
// comparison shows which text was expected instead of stopping the test. An empty name asks for
// the key's default value, which is how the file-type keys are read further down.
std::string ReadRegString(const std::string& key, const std::string& name) {
    TRegistry reg;
    std::string value;
    if (!reg.OpenKeyReadOnly(key) || !reg.ReadString(name, value)) return "<missing>";
    return value;
}

bool KeyExists(const std::string& key) {
    TRegistry reg;
    return reg.KeyExists(key);
}

// Fixture for tests that either drive a whole run through RunGenerator or make a bare window with
// MakeWindow and call its controller directly. Messages shown on the way are collected in
// boxes.Shown, and answers to questions are taken from boxes.Answers.
class Startup : public GeneratorFixture {
protected:
    // Only describes a run; nothing starts until the result is passed to RunGenerator. A test sets
    // the WindowCreated and Running callbacks in between. Arguments begin with the program name,
    // as in argv.
    TGeneratorRun Run(TStrings arguments = {"yarvgenerator"}) {
        TGeneratorRun run;
        run.Environment = FastEnvironment(std::move(arguments));
        run.InstallQtPresenters = false;
        return run;
    }
    // Copies the texts so that a test can look for one message without depending on how many
    // others were shown, or in which order.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.Shown) texts.push_back(box.Text);
        return texts;
    }
};

TEST_F(Startup, StartUpLeavesLogAndFileTypeAndShowsSplashThenIntro) {
    // Has to come before the run: the checks of the .qrn keys and of the desktop entry after
    // RunGenerator rest on it.
    SetDesktopFileTypeRegistration(true);
    {
        // Logging on, so the start-up lines reach a file.
        TRegistry reg;
        // The true lets OpenKey create the key, as no earlier run is assumed. The enclosing block
        // ends the registry object's life before the generator opens the same key.
        ASSERT_TRUE(reg.OpenKey(kGeneratorLogKey, true));
        ASSERT_TRUE(reg.WriteInteger("LoggingEnabled", 1));
    }
    TGeneratorRun run = Run();
    std::string logFolder;
    bool splashSeen = false;
    bool ran = false;
    // WindowCreated is called while the splash is up and the main window is still hidden. The
    // lambdas write to locals by reference, so these must live until RunGenerator returns.
    run.WindowCreated = [&](TFormYarvMain& window) {
        TYarvMainController& c = window.Controller();
        // A failed ASSERT leaves only this lambda, not the test. splashSeen then stays false and
        // the check after the run reports it too.
        ASSERT_NE(window.Splash(), nullptr);
        splashSeen = window.Splash()->isVisible() && window.Splash()->StepCounter() == 1 &&
                     window.Splash()->LabelProgress->text() == "Loading database...";
        EXPECT_TRUE(window.Splash()->LabelVersion->text().startsWith("Version "));
        // These three compare addresses: the window has to work with the very objects the global
        // accessors return, not with equal copies.
        EXPECT_EQ(&GetLog(), c.Window().Log());
        EXPECT_EQ(GetDrellIni(), c.Window().Settings());
        EXPECT_EQ(&GetLang(), c.Window().Language());
        // rfind with start position 0 can match only at the beginning, so a result of 0 means
        // "starts with". What follows the opening bracket is left open.
        EXPECT_EQ(GetLog().GetHeader().rfind("Corvantis-Generator " + c.State().VersionText + " (", 0), 0u);
        // Taken now because the log is reset when the run ends; the files in the folder are read
        // after that.
        logFolder = GetLog().GetLogPath();
        EXPECT_EQ(GetMessageCaption(), "Corvantis");
        EXPECT_TRUE(c.State().WindowReady);
        EXPECT_FALSE(window.isVisible());  // the splash came first
    };
    // Running is called once the main window has been shown, so the checks here see the state that
    // start-up leaves to the user.
    run.Running = [&](TFormYarvMain& window) {
        TYarvMainController& c = window.Controller();
        ran = true;
        EXPECT_EQ(window.ActiveSheet(), window.Intro->AdvTabSheetIntro);
        EXPECT_EQ(window.Ribbon->AdvToolBarPagerMain->ActivePage(), window.Ribbon->AdvPageHelp);
        EXPECT_FALSE(window.Ribbon->AdvToolBarPagerMain->IsPageEnabled(window.Ribbon->AdvPageStart));
        EXPECT_EQ(window.windowTitle(), "Corvantis");
        EXPECT_TRUE(c.State().WindowShown);
        EXPECT_FALSE(window.AdvPageControlMain->tabBar()->isVisible());
        EXPECT_EQ(window.GeneratorLanguage->ComboBoxLanguage->currentText(), "English");
        EXPECT_EQ(window.Languages->CheckListBoxLanguages->count(), 21);
        EXPECT_EQ(window.Flash->ComboBoxControlBar->count(), 5);
        EXPECT_EQ(window.Flash->ComboBoxPlayerSize->itemText(3), "Start with customized size");
        EXPECT_TRUE(window.Ribbon->AdvGlowButtonQuickstart->isChecked());  // ShowHelpAtStart is on by default
        // Either outcome counts as the splash being gone: the window has dropped it, or it still
        // exists but is hidden. The test waits because this happens some time after the main
        // window appears.
        EXPECT_TRUE(WaitUntil([&] { return !window.Splash() || !window.Splash()->isVisible(); }));
        // Closing the window ends the run; without it RunGenerator would not return.
        window.close();
    };
    EXPECT_EQ(RunGenerator(run), 0);
    // Both flags are checked because a callback that is never called would take its expectations
    // with it and the test would pass without them.
    EXPECT_TRUE(splashSeen);
    EXPECT_TRUE(ran);

    // The file type: registry values and the desktop's entry.
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    // The two keys form a chain: ".qrn" names the type "Corvantis.project", and that type's open
    // command starts this program with -f and the quoted file. Opening a project from the desktop
    // thus goes through the same -f switch as the command line tests below, and the quotes keep a
    // path with spaces in one argument.
    EXPECT_EQ(ReadRegString("Software\\Classes\\.qrn", ""), "Corvantis.project");
    EXPECT_EQ(ReadRegString("Software\\Classes\\Corvantis.project\\shell\\open\\command", ""),
              "\"" + program + "\" -f \"%1\"");
    // XDG_DATA_HOME must be set when this runs, as its value goes straight into the path.
    const fs::path desktopEntry = fs::path(std::getenv("XDG_DATA_HOME")) / "applications" / "corvantis-project.desktop";
    ASSERT_TRUE(fs::exists(desktopEntry));
    EXPECT_NE(ReadFileText(desktopEntry).find(" -f "), std::string::npos);

    // The log: its settings in the registry, its file with the start-up lines, ended.
    EXPECT_EQ(ReadRegString(kGeneratorLogKey, "LogFileNameEnding"), ".log");
    ASSERT_FALSE(logFolder.empty());
    std::string text;
    // The name of the log file isn't known here, only its folder, so every file in it is joined.
    // The order of the files is not defined, which is why the checks look for single pieces of
    // text and not for their sequence.
    for (const auto& entry : fs::directory_iterator(logFolder)) text += ReadFileText(entry.path());
    EXPECT_NE(text.find("Operating system: "), std::string::npos);
    EXPECT_NE(text.find(" works "), std::string::npos);
    EXPECT_NE(text.find("Fshow end"), std::string::npos);
    EXPECT_TRUE(GetLog().GetHeader().empty());  // the inert log again
    EXPECT_EQ(GetDrellIni(), nullptr);

    // The player is missing beside the test program: text 1869, start-up went on.
    const auto texts = BoxTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "The file yarvplayer.exe is missing. The software needs to be reinstalled."),
              texts.end());
    // The lock is free again.
    TInstanceLock lock(kGeneratorInstanceName);
    // Acquire would be refused if the finished run still held the lock under this name.
    EXPECT_EQ(lock.Acquire(), TInstanceLockResult::Acquired);
}

TEST_F(Startup, UnattendedRunShowsNoSplashAndDoesNotWaitForIt) {
    // The splash's own timing (3 s before its first step) is in force; an unattended run shows
    // no window, so it makes no splash and does not wait for one.
    TGeneratorRun run = Run({"yarvgenerator", "-re", "-f", "missing.qrn"});
    // Puts the default timing in place of the one FastEnvironment chose. With the fast timing, a
    // run that wrongly waited for a splash would hardly be noticed.
    run.Environment.SplashTiming = TSplashTiming{};
    bool created = false;
    run.WindowCreated = [&](TFormYarvMain& window) {
        created = true;
        EXPECT_EQ(window.Splash(), nullptr);
    };
    EXPECT_EQ(RunGenerator(run), kExitOpenFailed);
    // Shows that the window was made although the project could not be opened, so the check for a
    // null splash did take place.
    EXPECT_TRUE(created);
}

TEST_F(Startup, SecondInstanceIsRefusedInTheCurrentLanguageWithoutLog) {
    {
        TDrellIni ini;
        // The language is stored before the run, and the block ends the settings object before
        // RunGenerator makes its own. The refusal must pick the language up from there.
        ini.SetLanguage(kLanguageGerman);
    }
    // Stands for the running instance and must stay alive until the end of the test. The lock
    // works within one process as well, so no second program is needed.
    TInstanceLock first(kGeneratorInstanceName);
    ASSERT_EQ(first.Acquire(), TInstanceLockResult::Acquired);
    TGeneratorRun run = Run();
    bool windowMade = false;
    run.WindowCreated = [&](TFormYarvMain&) { windowMade = true; };
    EXPECT_EQ(RunGenerator(run), kExitSecondInstance);
    EXPECT_FALSE(windowMade);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    // The expected text is looked up by number and language in the table, so a changed translation
    // doesn't break the test, while a message in English would.
    EXPECT_EQ(boxes.Shown[0].Text, GeneratorTextTable().FindText(1382, kLanguageGerman));
    EXPECT_EQ(boxes.Shown[0].Caption, "Corvantis");
    // The log's key is made by a normal start-up. Its absence shows that the refusal comes before
    // the log is set up.
    EXPECT_FALSE(KeyExists(kGeneratorLogKey));
    EXPECT_TRUE(GetLog().GetHeader().empty());
    // The refused run must not release a lock that it never got.
    EXPECT_TRUE(first.IsHeld());
}

// The project name decides whether there is a project part at all; the file decides what it says.
// "Demo" with "/projects/other name.qrn" gives "other name.qrn - Corvantis": the folder is dropped
// and the file name wins over the project name. The name itself appears only when there is no
// file, and a file without a name gives the bare program caption.
TEST_F(Startup, WindowCaption) {
    auto window = MakeWindow();
    const struct {
        const char* name;
        const char* file;
        const char* caption;
    } cases[] = {
        {"", "", "Corvantis"},
        {"", "/projects/Demo.qrn", "Corvantis"},
        {"Demo", "/projects/Demo.qrn", "Demo.qrn - Corvantis"},
        {"Demo", "", "Demo - Corvantis"},
        {"Demo", "/projects/other name.qrn", "other name.qrn - Corvantis"},
    };
    // One window serves all rows, so each call also has to replace the caption left by the row
    // before.
    for (const auto& c : cases) {
        window->Controller().Navigator().SetWindowCaption(c.name, c.file);
        EXPECT_EQ(window->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(window->Ribbon->AdvToolBarPagerMain->Caption().toStdString(), c.caption);
    }
}

// ---------------------------------------------------------------------------------------------
// Command line

class CommandLine : public GeneratorFixture {
protected:
    // The window's first show with the given arguments.
    std::unique_ptr<TFormYarvMain> Show(TStrings arguments, bool openSucceeds = true) {
        arguments.insert(arguments.begin(), "yarvgenerator");
        auto window = MakeWindow(arguments);
        // The recorder stands in for the project commands and must be set up before FormShow,
        // which already opens the file given with -f.
        Recorder(*window).OpenSucceeds = openSucceeds;
        Recorder(*window).PrepareSucceeds = prepareSucceeds;
        // The count belongs to the fixture, not to one window: it adds up the closings of all
        // windows a test makes with Show.
        QObject::connect(window.get(), &TFormYarvMain::Closed, [this] { ++closed; });
        // Calls the controller's show handler directly, then lets Qt deliver what was posted, so
        // that work queued by the handler is done before the test looks at the window.
        window->Controller().FormShow();
        QCoreApplication::processEvents();
        return window;
    }
    int closed = 0;
    bool prepareSucceeds = true;
};

// Of several -f switches the last one counts, and the letter case matters: -F is not -f. A value
// of blanks only counts as no file, yet a real value keeps its blanks, so " b.qrn " arrives with
// both.
TEST_F(CommandLine, OpenOnStart) {
    struct Case {
        TStrings args;
        std::string opened;  // empty: nothing opened
    } cases[] = {
        {{"-f", "a.qrn"}, "a.qrn"},
        {{"-f", "a.qrn", "-f", "b.qrn"}, "b.qrn"},
        {{"-f"}, ""},
        {{"-F", "a.qrn"}, ""},
        {{"-f", "   "}, ""},
        {{"-f", " b.qrn "}, " b.qrn "},  // handed over untrimmed
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto window = Show(c.args);
        auto& rec = Recorder(*window);
        if (c.opened.empty()) {
            EXPECT_TRUE(rec.Opened.empty());
            EXPECT_EQ(window->ActiveSheet(), window->Intro->AdvTabSheetIntro);
            continue;
        }
        ASSERT_EQ(rec.Opened.size(), 1u);
        EXPECT_EQ(rec.Opened[0].File, c.opened);
        EXPECT_TRUE(rec.Opened[0].Name.empty());
        EXPECT_FALSE(rec.Opened[0].IsNew);
        EXPECT_TRUE(rec.Opened[0].AddToRecentList);
        EXPECT_TRUE(window->Controller().State().ProjectOpen);
        EXPECT_EQ(window->ActiveSheet(), window->Basic->AdvTabSheetBasic);
        EXPECT_FALSE(window->Controller().State().Closing);
    }
    // Covers all rows together: without -re, an unusable switch is passed over without a message.
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(CommandLine, ProjectThatCannotBeOpened) {
    auto window = Show({"-f", "missing.qrn"}, false);
    EXPECT_FALSE(window->Controller().State().ProjectOpen);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "The file cannot be opened");
    EXPECT_EQ(window->ActiveSheet(), window->Intro->AdvTabSheetIntro);

    // The unattended run with such a project ends at once with exit code 2: no window waits, and
    // the message names the file and why. The engine's publishing job does the work, not the
    // window's commands.
    boxes.Shown.clear();
    // A second window while the first still lives. The box list was emptied before, so the count
    // of one below belongs to this run alone.
    auto unattended = Show({"-re", "-f", "missing.qrn", "-pf", "exe"}, false);
    EXPECT_TRUE(Recorder(*unattended).Calls.empty());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    // The relative name from the command line is reported as a full path, based on the current
    // folder.
    EXPECT_EQ(boxes.Shown[0].Text, "The file cannot be opened - open: \"" + (fs::current_path() / "missing.qrn").string() +
                                       "\": the file does not exist");
    EXPECT_TRUE(unattended->Controller().State().Closing);
    EXPECT_EQ(unattended->Controller().State().ExitCode, 2);
    // Closed is signalled later than FormShow returns, hence the wait. Only this window may close;
    // if the first had closed as well, the count would be 2.
    EXPECT_TRUE(WaitUntil([&] { return closed == 1; }));
}

// -re is found wherever it stands, so the strict rules hold even when it comes last. A switch is
// never taken as the value of the one before it: in "-f -re" the -f has no value and the run is
// unattended, which makes that an error. Publish kinds ignore letter case, while switches don't.
TEST(GeneratorCommandLineRead, SwitchesValuesAndRefusals) {
    struct Case {
        TStrings args;
        bool unattended;
        std::string file;
        int kind;
        std::string error;  // start of the reason; empty: accepted
        TStrings ignored;   // without -re: what is passed over
    } cases[] = {
        {{"-re", "-f", "x.qrn", "-pf", "EXE"}, true, "x.qrn", kPublishKindEXE, "", {}},
        {{"-f", "x.qrn", "-pf", "cd", "-re"}, true, "x.qrn", kPublishKindCD, "", {}},
        {{"-re", "-f", "x.qrn", "-pf", "Usb"}, true, "x.qrn", kPublishKindUSB, "", {}},
        {{"-re", "-f", "x.qrn"}, true, "x.qrn", 0, "", {}},
        {{"-f", "a.qrn", "-f", " b.qrn "}, false, " b.qrn ", 0, "", {}},
        {{}, false, "", 0, "", {}},
        // With -re the rules are strict.
        {{"-re", "-f", "x.qrn", "-pf", "zip"}, true, "x.qrn", 0, "unknown publish kind \"zip\"", {}},
        {{"-re", "-f", "x.qrn", "-pf"}, true, "x.qrn", 0, "the switch -pf needs a value", {}},
        {{"-re", "-f", "-pf", "exe"}, true, "", 0, "the switch -f needs a value", {}},
        {{"-re", "-F", "a.qrn"}, true, "", 0, "unknown switch \"-F\"", {}},
        {{"-re", "-f", "a.qrn", "-platform", "offscreen"}, true, "", 0, "unknown switch \"-platform\"", {}},
        {{"-re", "-f", "  "}, true, "  ", 0, "-re needs a project file", {}},
        {{"-re", "x.qrn"}, true, "", 0, "unexpected argument \"x.qrn\"", {}},
        // Without it nothing is refused: what is not recognised is passed over.
        {{"-F", "a.qrn"}, false, "", 0, "",
         {"\"-F\" ignored: not a switch of the generator",
          "\"a.qrn\" ignored: not a switch of the generator (a project file goes after -f)"}},
        {{"-f", "-re"}, true, "", 0, "the switch -f needs a value", {}},
        {{"-pf", "exe", "-f", "x.qrn"}, false, "x.qrn", 0, "",
         {"\"-pf\" ignored: works only with -re", "\"exe\" ignored: the value of -pf, which works only with -re"}},
        {{"x.qrn"}, false, "", 0, "",
         {"\"x.qrn\" ignored: not a switch of the generator (a project file goes after -f)"}},
        {{"-f", "x.qrn", "-f"}, false, "x.qrn", 0, "", {"\"-f\" ignored: the switch has no value"}},
        {{"-platform", "offscreen", "-f", "x.qrn"}, false, "x.qrn", 0, "",
         {"\"-platform\" ignored: not a switch of the generator",
          "\"offscreen\" ignored: not a switch of the generator (a project file goes after -f)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TStrings args = c.args;
        args.insert(args.begin(), "yarvgenerator");
        const TGeneratorCommandLine line = ReadGeneratorCommandLine(args);
        // The expected reason is only a beginning, and an empty one matches every text. The next
        // check closes that gap: an accepted line must have no error at all, and a refused one
        // must have some.
        EXPECT_EQ(line.Error.rfind(c.error, 0), 0u) << line.Error;
        EXPECT_EQ(line.Error.empty(), c.error.empty()) << line.Error;
        // For a refused line only the reason is compared; the other columns of such a row are not
        // looked at.
        if (!c.error.empty()) continue;
        EXPECT_EQ(line.Unattended, c.unattended);
        EXPECT_EQ(line.ProjectFile, c.file);
        EXPECT_EQ(line.PublishKind, c.kind);
        EXPECT_EQ(line.Ignored, c.ignored);
        EXPECT_FALSE(line.Help);
    }
    EXPECT_TRUE(ReadGeneratorCommandLine({"yarvgenerator", "-h"}).Help);
    EXPECT_TRUE(ReadGeneratorCommandLine({"yarvgenerator", "-f", "x.qrn", "--help"}).Help);
    // Help is recognised even after a switch that is otherwise unknown.
    EXPECT_TRUE(ReadGeneratorCommandLine({"yarvgenerator", "-F", "--help"}).Help);
}

// ---------------------------------------------------------------------------------------------
// Closing

TEST_F(Startup, NeverSavedNewProjectIsDeletedAtClose) {
    // The base folder's name comes from the project file: "Fresh.qrn" goes with "Fresh files".
    // Each window lives in its own block, so the file checks run after it has been destroyed.
    TempDir dir("proj");
    const std::string created = (dir / "Fresh.qrn").string();
    const std::string saved = (dir / "Saved.qrn").string();
    WriteFileText(created, "x");
    WriteFileText(saved, "x");
    // The base folders offered to them: the empty one goes with the never saved project; one
    // with a file in it, or one of a saved project, stays.
    fs::create_directories(dir / "Fresh files");
    fs::create_directories(dir / "Saved files");
    {
        auto window = MakeWindow();
        // The state is set by hand and FormClose is called directly, which passes by the question
        // of FormCloseQuery. NewProject is what decides: true deletes the file, false keeps it.
        window->Controller().State().ProjectFile = created;
        window->Controller().State().NewProject = true;
        window->Controller().Window().FormClose();
        EXPECT_TRUE(window->Controller().State().Closing);
    }
    EXPECT_FALSE(fs::exists(created));
    EXPECT_FALSE(fs::exists(dir / "Fresh files"));
    {
        auto window = MakeWindow();
        window->Controller().State().ProjectFile = saved;
        window->Controller().State().NewProject = false;  // saved once in this run
        window->Controller().Window().FormClose();
    }
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_TRUE(fs::exists(dir / "Saved files"));
    // The first window removed both the file and its folder, so they are made again, this time
    // with a file of the user's in the folder.
    WriteFileText(created, "x");
    WriteFileText(dir / "Fresh files" / "mine.txt", "kept");
    {
        auto window = MakeWindow();
        window->Controller().State().ProjectFile = created;
        window->Controller().State().NewProject = true;
        window->Controller().Window().FormClose();
    }
    EXPECT_TRUE(fs::exists(dir / "Fresh files" / "mine.txt"));
}

// Each question takes one entry from boxes.Answers, so an answer is queued right before the call
// that will ask. The true or false of FormCloseQuery says whether the window may close.
TEST_F(Startup, ClosingAsksToSaveAChangedProject) {
    auto window = MakeWindow();
    auto& c = window->Controller();
    c.State().ProjectOpen = true;
    c.State().SettingsChanged = true;
    // Don't save closes; Cancel keeps the window; Save closes only when the save worked.
    boxes.Answers.push_back(MsgBox::IdNo);
    EXPECT_TRUE(c.FormCloseQuery());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Project has changed. Should it be saved?");
    EXPECT_EQ(boxes.Shown[0].Flags & MsgBox::ButtonsMask, MsgBox::YesNoCancel);
    EXPECT_TRUE(Recorder(*window).Calls.empty());
    boxes.Answers.push_back(MsgBox::IdCancel);
    // Set before the answer Cancel to show that a cancelled close also drops the restart;
    // otherwise a later ordinary close would start the program again.
    c.State().RestartAfterClose = true;
    EXPECT_FALSE(c.FormCloseQuery());
    EXPECT_FALSE(c.State().RestartAfterClose);
    EXPECT_TRUE(Recorder(*window).Calls.empty());
    boxes.Answers.push_back(MsgBox::IdYes);
    EXPECT_TRUE(c.FormCloseQuery());
    // Yes goes through the same command as the save button. It is the only call recorded so far,
    // since No and Cancel save nothing.
    EXPECT_EQ(Recorder(*window).Calls, std::vector<std::string>{"SaveProjectClick"});
    Recorder(*window).SaveSucceeds = false;
    boxes.Answers.push_back(MsgBox::IdYes);
    EXPECT_FALSE(c.FormCloseQuery());
    // Nothing changed: no question (the form shows what the settings hold).
    c.Form().FillFormFromConfig();
    // Filling the form and reading it back makes form and settings agree, so comparing them finds
    // no change. The flag is cleared last, so that nothing these two steps do to it can count as a
    // change.
    c.Form().FillConfigFromForm();
    c.State().SettingsChanged = false;
    EXPECT_TRUE(c.FormCloseQuery());
    // Four boxes for No, Cancel, Yes and the Yes whose save failed; the last call added none.
    EXPECT_EQ(boxes.Shown.size(), 4u);
}

// A shell that notes whether the generator's lock was free when the new instance was started.
class TLockProbeShell : public IShell {
public:
    // Tries the lock at the moment of the start, which is the only time that matters: a new
    // instance started earlier would be refused as a second one. The probe is a local, so it is
    // gone again when Start returns. No process is started, and the null result says so.
    TProcessPtr Start(const TProcessStart& request) override {
        Programs.push_back(request.Program);
        TInstanceLock probe(kGeneratorInstanceName);
        LockFreeAtStart = probe.Acquire() == TInstanceLockResult::Acquired;
        return nullptr;
    }
    TProcessPtr Open(const std::string& target) override {
        Opened.push_back(target);
        return nullptr;
    }
    std::vector<std::string> Programs;
    std::vector<std::string> Opened;
    // Starts as false, so a restart that never happens fails the test as well.
    bool LockFreeAtStart = false;
};

TEST_F(Startup, RestartStartsTheProgramOnceAfterTheLockIsReleased) {
    // Shared with SetShell, so the test can still read what was noted after the generator has
    // ended.
    auto probe = std::make_shared<TLockProbeShell>();
    SetShell(probe);
    TGeneratorRun run;
    run.Environment = FastEnvironment();
    run.InstallQtPresenters = false;
    run.Running = [](TFormYarvMain& window) {
        // The request must be in place before the close, because RunGenerator acts on it only once
        // the window is gone.
        window.Controller().State().RestartAfterClose = true;
        window.close();
    };
    EXPECT_EQ(RunGenerator(run), 0);
    // Compares the whole list, so a second start would fail here just like a wrong program.
    EXPECT_EQ(probe->Programs, std::vector<std::string>{QCoreApplication::applicationFilePath().toStdString()});
    EXPECT_TRUE(probe->LockFreeAtStart);
    // No restart without the request.
    probe->Programs.clear();
    // Uses the same probe with an emptied list. It also shows that the request from the first run
    // doesn't carry over into the next one.
    run.Running = [](TFormYarvMain& window) { window.close(); };
    EXPECT_EQ(RunGenerator(run), 0);
    EXPECT_TRUE(probe->Programs.empty());
}

TEST_F(Startup, WindowCanBeMadeAndDroppedRepeatedly) {
    // The window never ends the process: two runs in one process, each ending normally.
    for (int i = 0; i < 2; ++i) {
        // A fresh description for each round. The second round can return 0 only if the first gave
        // the instance lock back; otherwise it would end with kExitSecondInstance.
        TGeneratorRun run;
        run.Environment = FastEnvironment();
        run.InstallQtPresenters = false;
        run.Running = [](TFormYarvMain& window) { window.close(); };
        EXPECT_EQ(RunGenerator(run), 0);
    }
}

}  // namespace

#pragma once
// TYarvWindowPresenter: the main window's own part: start-up and shut-down (FormCreate, its part
// of the first show, FormActivate, FormClose, FormDestroy; the process-wide log, settings and
// translation objects are made and ended here; the process itself is never ended: the program
// block returns ExitCode), the command line, the busy bracket (BeginBusy/EndBusy,
// BeginBusyGif/EndBusyGif over YarvBusy.h, whose depth the state keeps for the busy guard that
// refuses commands and close requests while a worker runs), the ribbon's commands (the pages
// themselves, the ribbon's state and the help topics belong to TYarvNavigator), the start help,
// the logging button and the update check.

#include <QObject>

#include <memory>
#include <string>
#include <string_view>

#include "generator/YarvGeneratorNames.h"
#include "generator/YarvPresenter.h"
#include "generator/YarvSplashTiming.h"
#include "platform/ZyTypes.h"

class TDrellIni;
class TInstanceLock;
class TLanguage;
class TLog;
class TWorkerThread;
class TWorkProgress;

// What the program block hands the main window; tests change the delays and the program file.
struct TGeneratorEnvironment {
    // The generator's own program file (version, file-type registration, restart, player
    // folder); empty: the running program.
    std::string ProgramFile;
    // The command line as given (index 0 the program), copied before Qt saw it.
    TStrings Arguments;
    // The arguments Qt left once it took its own options ("-platform NAME", ...): those the
    // window reads; empty: Arguments.
    TStrings OwnArguments;
    TSplashTiming SplashTiming;
    // The splash closes at the first activation of the main window, or this long after its
    // first show, whichever comes first (a window manager may never activate a window behind a
    // stay-on-top splash).
    int SplashCloseAfterShowMs = 1500;
};


class TYarvWindowPresenter : public QObject, public TYarvPresenter {
    Q_OBJECT

public:
    TYarvWindowPresenter(const TYarvPresenterParts& parts, TGeneratorEnvironment environment);
    ~TYarvWindowPresenter() override;

    void ConnectEvents() override;

    const TGeneratorEnvironment& Environment() const { return environment_; }
    // The arguments the window reads (OwnArguments, or Arguments when there are none).
    const TStrings& CommandLineArguments() const;
    // The generator's own program file.
    std::string ProgramFile() const;

    // The single-instance lock handed over by the program block; released at the very end.
    std::unique_ptr<TInstanceLock> InstanceSemaphore;

    // Process-wide services made by FormCreate (and installed with SetLog, SetDrellIni, SetLang).
    TLog* Log() const { return log_.get(); }
    TDrellIni* Settings() const { return settings_.get(); }
    TLanguage* Language() const { return language_.get(); }

    // ---- Start-up and shut-down
    void FormCreate();
    // Creates the busy windows, the start help and the log window (the program block does it
    // after FormCreate).
    void CreateSecondaryWindows();
    // The window's part of its first show (the controller runs the parts in order, FormShow):
    // the sheets' tabs hidden (false, and nothing else, after a failed FormCreate); the start
    // page with the choice lists, the start help and the splash's end; the command line, which
    // runs an unattended run or gives the project file to open (empty: none); the recent list.
    bool BeginFirstShow();
    void ShowStartPage();
    std::string RunCommandLine();
    void EndFirstShow();
    void FormActivate();
    // The publisher kept the window open (the close question was cancelled or the save failed).
    void CloseRefused();
    void FormClose();
    // Frees the project objects, releases the lock, starts the program again when asked, ends
    // the settings object and the log. Runs once; later calls do nothing.
    void FormDestroy();
    // Closes the main window from the event loop (the normal end sequence follows).
    void TerminateApplication();

    // Start-up's fill of the choice lists (publication languages, control bar positions, player
    // sizes).
    void FillChoiceLists();

    // ---- Busy bracket and guard (YarvBusy.h; presenters use TBusyScope)
    // progress: the work whose step, count and Cancel button the busy window shows; nullptr:
    // the animation alone (an open, for instance).
    void BeginBusy(TWorkProgress* progress = nullptr);
    void EndBusy();
    void BeginBusyGif(TWorkProgress* progress = nullptr);
    void EndBusyGif();
    bool IsBusy() const;
    // Runs a worker (Start, then a wait that keeps the window's events flowing every 40 ms);
    // returns its result code. The caller brackets it with BeginBusy or BeginBusyGif.
    int RunWorker(TWorkerThread& worker);
    // The window's event pump for waits (40 ms steps).
    static void PumpEvents();

    // ---- Ribbon and window commands
    void QuickstartClick();
    // Shows the start help (made first when there is none yet) in front of the window.
    void ShowStartHelp();
    // The start help was closed: the Quickstart button shows the setting ShowHelpAtStart again.
    void StartHelpClosed();
    void WebClick();
    void AboutClick();
    // Fills a recent-project list of the window from the setting LastOpenedFiles, keeping its
    // first item and its last keep - 1 items.
    void FillRecentList(std::string_view list, int keep);

    // ---- Logging menu, update check, start help and log window (YarvWindowExtras.cpp)
    void ToggleLogging();
    // The logging button's checked state and picture follow the log.
    void ShowLoggingState();
    void ChooseLogFolder();
    void RunUpdateCheck();
    // The start help and the log window, made once at start-up (CreateSecondaryWindows).
    void CreateStartHelpAndLogWindows();

private:
    // The unattended run ("-re"): the engine's publishing job; sets ExitCode.
    void RunUnattended(const struct TGeneratorCommandLine& commandLine);
    void LogStartupFacts();
    void RegisterProjectFileType();
    void CheckPlayerProgram();
    void ConnectExtras();

    TGeneratorEnvironment environment_;
    std::unique_ptr<TLog> log_;
    std::unique_ptr<TDrellIni> settings_;
    std::unique_ptr<TLanguage> language_;
    bool destroyed_ = false;
};

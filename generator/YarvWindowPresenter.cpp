// Start-up and shut-down of the generator's main window.

#include "generator/YarvWindowPresenter.h"
#include "generator/YarvMainControls.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "engine/ProjectFolders.h"
#include "engine/PublishJob.h"
#include "engine/ResultCodes.h"
#include "engine/ThreadBase.h"
#include "shared/core/TextTable.h"
#include "generator/YarvUnattended.h"
#include "shared/core/ZyCommandLine.h"
#include "shared/core/ZyHidden.h"
#include "platform/ZyFileSystem.h"
#include "platform/ZyInstanceLock.h"
#include "platform/ZyOsInfo.h"
#include "platform/ZyUserInfo.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileShell.h"
#include "shared/core/ZyfileText.h"
#include "shared/core/Zymsg.h"
#include "shared/core/applicationinfo.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnVideoFile.h"
#include "engine/clQrnfile.h"
#include "shared/core/drellLanguage.h"
#include "shared/gui/ZyQtTranslations.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "generator/YarvBusy.h"
#include "generator/YarvLanguageChoices.h"
#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
#include "generator/YarvProjectPaths.h"
#include "generator/YarvProjectState.h"
#include "texts/GeneratorTextIds.h"

namespace {

// A name for the start-up log lines: "unknown" when the system does not know it.
std::string KnownOrUnknown(const std::string& name) { return name.empty() ? std::string("unknown") : name; }

}  // namespace

TYarvWindowPresenter::TYarvWindowPresenter(const TYarvPresenterParts& parts, TGeneratorEnvironment environment)
    : TYarvPresenter(parts), environment_(std::move(environment)) {
    // Reads environment_, since the parameter has been moved from by now. The flag is set here and
    // not in FormCreate, whose resets leave it alone.
    state_.UnattendedRun = IsUnattendedRun(environment_.Arguments);
}

bool TYarvWindowPresenter::IsBusy() const { return state_.IsBusy(); }

// Covers an end without an earlier FormDestroy call; after one, destroyed_ makes this call do
// nothing.
TYarvWindowPresenter::~TYarvWindowPresenter() { FormDestroy(); }

// The reference points into environment_ and is good for as long as the presenter lives. The test
// for an unattended run reads the full Arguments instead.
const TStrings& TYarvWindowPresenter::CommandLineArguments() const {
    return environment_.OwnArguments.empty() ? environment_.Arguments : environment_.OwnArguments;
}

std::string TYarvWindowPresenter::ProgramFile() const {
    return environment_.ProgramFile.empty() ? ProgramPath() : environment_.ProgramFile;
}

// ---------------------------------------------------------------------------------------------
// FormCreate

void TYarvWindowPresenter::FormCreate() {
    // The flags get their start values before the try block, so Closing and CreateFailed are true
    // after this method only if the catch below set them.
    state_.ProjectOpen = state_.Closing = state_.Activated = state_.WindowShown = state_.RestartAfterClose = false;
    state_.NewProject = state_.SettingsChanged = state_.WorkFolderOutdated = state_.PreparedSinceSave = state_.PendingFormChange = false;
    state_.ProjectJustOpened = state_.CreateFailed = false;
    state_.ProjectFile.clear();
    state_.PublishKind = kPublishKindNone;
    state_.Store.Close();
    try {
        view_.RaiseFileMenuOverPages();

        // The state owns the project objects, not this class; FormDestroy frees them there.
        state_.Config = std::make_unique<TQrnConfig>();
        state_.Config->SetDefaults();
        state_.Files = std::make_unique<TQrnFiles>();
        state_.VideoFiles = std::make_unique<TQrnVideoFiles>();

        // The generator's own version.
        TApplicationInfo info;
        // The version is read before the log is made, because the log's title carries it.
        // HelpVersionText keeps major and minor only: 7 and 3 give "7.3".
        info.ReadFileInfo(ProgramFile());
        state_.VersionMajor = info.Major;
        state_.VersionMinor = info.Minor;
        state_.VersionText = info.VersionText();
        state_.HelpVersionText = std::to_string(info.Major) + "." + std::to_string(info.Minor);
        state_.FileDateText = info.FileDate;

        // The process log, its folder moved out of the program folder.
        log_ = std::make_unique<TLog>("HKEY_CURRENT_USER", kGeneratorLogKey,
                                      "Corvantis-Generator " + state_.VersionText + " (" + state_.FileDateText + ")", "");
        // The folder is moved before SetLog installs the object, so what is written through
        // GetLog() already goes to the new place. SetLog gets a bare pointer while log_ keeps the
        // ownership, which is why FormDestroy must take the pointer back.
        log_->MoveLogFolderBesideProgram(kGeneratorTitle);
        SetLog(log_.get());
        log_->SetSpecialDebugKey(GetSpecialDebugKey());
        log_->SetSpecialDebugWindow(20000);
        // Only a lock that was handed over but is not held gives the warning; a null pointer is
        // passed over silently. Start-up goes on in both cases.
        if (InstanceSemaphore && !InstanceSemaphore->IsHeld()) {
            log_->Warn("The single-instance lock could not be taken; a second generator is not prevented.");
        }
        LogStartupFacts();

        SetMessageCaption(kGeneratorTitle);
        // The settings have to exist before the language object, whose number is read from them.
        settings_ = std::make_unique<TDrellIni>(TDrellIniKind::Generator);
        settings_->SyncValues(0);
        SetDrellIni(settings_.get());

        RegisterProjectFileType();

        // A negative language number counts as 0: -1 becomes "0", while 1000 stays "1000".
        language_ = std::make_unique<TLanguage>(std::to_string(std::max(0, settings_->GetLanguage())),
                                                &GeneratorTextTable());
        language_->DetectSystemLanguage();
        SetLang(language_.get());
        // German takes help number 1000; every other language falls to 2000.
        state_.HelpLanguageNumber = language_->GetLanguageId() == kLanguageGerman ? "1000" : "2000";
        QGuiApplication::setApplicationDisplayName(
            QString::fromStdString(language_->GetText(GeneratorText::ProductTitle)));
        navigator_.SetWindowCaption("", "");

        // Index 0 is the program itself, so {program, -f, a.qrn} logs "-f" and "a.qrn". The size
        // test also keeps begin() + 1 within range when the list is empty.
        if (environment_.Arguments.size() > 1) {
            const TStrings params(environment_.Arguments.begin() + 1, environment_.Arguments.end());
            log_->LogStrings(3, "Params are: ", params);
        }
        // Only a window run passes arguments over; an unattended one was refused before.
        for (const std::string& ignored : ReadGeneratorCommandLine(CommandLineArguments()).Ignored)
            log_->Warn("Command line: " + ignored);

        // The splash promises the window; an unattended run shows none and so waits for no
        // splash step.
        if (!IsUnattendedRun(environment_.Arguments)) view_.ShowSplash(state_.VersionText, environment_.SplashTiming);
        // Message boxes carried kGeneratorTitle up to here; now they take the translated title, or
        // keep the constant if that is empty. This has to come before CheckPlayerProgram, whose
        // box uses GetMessageCaption().
        const std::string title = QGuiApplication::applicationDisplayName().toStdString();
        SetMessageCaption(title.empty() ? kGeneratorTitle : title);

        CheckPlayerProgram();
    } catch (const std::exception& e) {
        // GetLog() is used and not log_, which is still null if the failure came before the log
        // was made. The process is not ended here: CreateFailed makes BeginFirstShow return false,
        // Closing makes FormActivate leave early, and ExitCode 1 is left for the program's end.
        GetLog().Error(std::string("Error in creating main form, terminating...: ") + e.what());
        state_.Closing = true;
        state_.CreateFailed = true;
        state_.ExitCode = 1;
    }
    // Set on both paths, so also after a failed start.
    state_.WindowReady = true;
}

// Writes through log_ directly, so it may run only once FormCreate has made the log. The user is
// put in lower case and the computer in upper case: "Anna" on "pc-7" gives "User anna works on
// PC-7", and a computer without a known name appears as "UNKNOWN".
void TYarvWindowPresenter::LogStartupFacts() {
    const std::string os = GetOSVersionName();
    log_->Info("Operating system: " + (os.empty() ? std::string("<could not be determined>") : os));
    const std::string user = LowerCaseText(KnownOrUnknown(CurrentUserName()));
    const std::string computer = UpperCaseText(KnownOrUnknown(ComputerName()));
    if (IsRemoteSession()) {
        log_->Info("User " + user + " works in a Terminal Service Session from " +
                   UpperCaseText(KnownOrUnknown(RemoteClientAddress())) + " on server " + computer);
    } else {
        log_->Info("User " + user + " works on " + computer);
    }
}

// A project opened from the shell comes back through RunCommandLine, which reads the same switch
// "f". The quotes round %1 keep a path with blanks, such as C:\My Files\a.qrn, one argument.
void TYarvWindowPresenter::RegisterProjectFileType() {
    // The open command passes the file after the switch "f"; it is written at every start.
    RegisterFileExtension("qrn", "Corvantis.project", ProgramFile(), "Corvantis Project", 1, " -f \"%1\"",
                          {{"de", GetLang().GetTextIn(GeneratorText::ProjectFileTypeName, kLanguageGerman)}});
}

// A missing player is reported but does not stop the start. The player is looked for beside the
// program, so C:\Gen\yarv.exe leads to C:\Gen\yarvplayer.exe; with the Dbg setting on, the path in
// PlayerFile replaces that one entirely.
void TYarvWindowPresenter::CheckPlayerProgram() {
    std::string player = IncludeBackslash(ExtractFilePath(ProgramFile())) + "yarvplayer.exe";
    if (settings_ && settings_->Dbg->GetBoolean()) player = settings_->PlayerFile->GetString();
    if (FileExists(player)) return;
    TMessageBoxRequest box;
    box.Text = GetLang().GetTextFmt(GeneratorText::ProgramFileMissing, {"yarvplayer.exe"});
    box.Caption = GetMessageCaption();
    box.Flags = MsgBox::Ok | MsgBox::IconError;
    GetMessageBoxPresenter().Show(box);
}

void TYarvWindowPresenter::CreateSecondaryWindows() { CreateStartHelpAndLogWindows(); }

// ---------------------------------------------------------------------------------------------
// The first show, FormActivate

bool TYarvWindowPresenter::BeginFirstShow() {
    GetLog().Debug("Fshow");
    if (state_.CreateFailed) return false;
    view_.HideSheetTabs();
    view_.SetControlVisible(YarvControl::AdvTabSheetIntro, true);
    return true;
}

void TYarvWindowPresenter::ShowStartPage() {
    state_.WindowShown = true;
    // Needs the language installed by FormCreate, since the entries are texts from GetLang().
    FillChoiceLists();

    const bool showHelp = settings_ && settings_->ShowHelpAtStart->GetBoolean();
    view_.SetControlChecked(YarvControl::AdvGlowButtonQuickstart, showHelp, false);
    ShowLoggingState();

    navigator_.ShowIntroPage();
    // Handles the waiting events now, so the page just shown can be painted before the start help
    // opens.
    QCoreApplication::processEvents();
    if (showHelp && view_.HasStartHelp()) ShowStartHelp();
    // The splash goes at the first activation, or shortly after this first show.
    QTimer::singleShot(std::max(0, environment_.SplashCloseAfterShowMs), this, [this] { view_.CloseSplash(); });
}

void TYarvWindowPresenter::EndFirstShow() {
    FillRecentList(YarvControl::AdvVerticalPolyListRecentProjectsIntro, 3);
    // With a project open by now, the page on view is left as it is; otherwise the intro page is
    // shown once more.
    if (!state_.ProjectOpen) navigator_.ShowIntroPage();
    GetLog().Debug("Fshow end");
}

std::string TYarvWindowPresenter::RunCommandLine() {
    const TStrings& args = CommandLineArguments();
    // The switch "re" is tested first and so wins over "f": the project is published by
    // RunUnattended, and the empty result tells the caller that there is nothing to open in the
    // window.
    if (HasSwitch(args, "re")) {
        RunUnattended(ReadGeneratorCommandLine(args));
        // Closing is set before the close is asked for, so an activation arriving in between does
        // nothing in FormActivate. TerminateApplication only schedules the close, and this method
        // still returns normally.
        state_.Closing = true;
        TerminateApplication();
        return {};
    }
    const std::string file = GetSwitchValue(args, "f", "");
    // Trimming only decides whether a file was given: a value of blanks alone counts as none,
    // whereas " a.qrn" is returned with its blank.
    if (TrimText(file).empty()) return {};
    return file;  // as given, untrimmed
}

// Blocks until RunPublishJob is done, then turns its result into at most one error box, lines in
// the log and on stderr, and the exit code.
void TYarvWindowPresenter::RunUnattended(const TGeneratorCommandLine& commandLine) {
    view_.HideSplash();
    TPublishRequest request;
    request.ProjectFile = AbsoluteProjectPath(commandLine.ProjectFile);
    // Without a kind on the command line, Kinds keeps the request's own default.
    if (commandLine.PublishKind != kPublishKindNone) request.Kinds = {commandLine.PublishKind};
    request.GeneratorMajorVersion = state_.VersionMajor;
    request.GeneratorMinorVersion = state_.VersionMinor;
    request.LanguageCode = TdrellLanguage::CodeOfId(GetLang().GetLanguageId());
    request.Pump = [] { PumpEvents(); };
    const TPublishJobResult result = RunPublishJob(request);

    // The message the window would show, followed by what failed; then every further problem.
    std::string message;
    // Picks the general message by the stage that failed. Any other outcome, such as a failed
    // preparation whose SaveCode is kSaveOk, leaves it empty, and the boxes below then use the
    // problem's own text or FileNotOpened.
    if (result.Code == kJobOpenFailed) {
        message = result.ProjectInUse
                      ? GetLang().GetTextFmt(GeneratorText::ProjectInUse, {"\"" + result.ProjectFile + "\""})
                      : GetLang().GetText(GeneratorText::FileNotOpened);
    } else if (result.Code == kJobPrepareFailed && result.SaveCode != kSaveOk) {
        message = ResultMessageText(SaveResultMessage(result.SaveCode, result.SaveCause), GetLang());
    } else if (result.Code == kJobPublishFailed && !result.PublishCodes.empty()) {
        // The last entry is the one reported, and its kind selects the folder named in the
        // message. The test for an empty list above is what makes back() permissible.
        const auto& [kind, code] = result.PublishCodes.back();
        message = ResultMessageText(PublishResultMessage(code, PublishFolderOf(result.ProjectFile, kind)), GetLang());
    }
    bool messageShown = false;
    // The first fatal problem goes into the box and the others become lines. For a warning W and
    // then fatal problems F1 and F2, W is logged as a warning, F1 is shown as "message - F1" and
    // F2 is logged as an error; W and F2 also go to stderr.
    for (const TPublishProblem& problem : result.Problems) {
        if (problem.Fatal && !messageShown) {
            ShowErrorBox(message.empty() ? PublishProblemText(problem) : message + " - " + PublishProblemText(problem));
            messageShown = true;
            continue;
        }
        const std::string line = UnattendedProblemLine(problem);
        if (problem.Fatal) {
            GetLog().Error(line);
        } else {
            GetLog().Warn(line);
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
    // A failure that listed no fatal problem still gets its box; a success with warnings alone
    // gets none.
    if (!messageShown && !result.Succeeded())
        ShowErrorBox(message.empty() ? GetLang().GetText(GeneratorText::FileNotOpened) : message);
    state_.ExitCode = result.Code;
}

void TYarvWindowPresenter::FormActivate() {
    GetLog().Debug("Factivated");
    // The window is activated again whenever the user returns to it, but the steps below belong to
    // the first time only. Closing is also true after a failed FormCreate and after an unattended
    // run.
    if (state_.Activated || state_.Closing) return;
    GetLog().Debug("Factivated(1)");
    view_.CloseSplash();
    // The main window has just become active, so a start help shown at start is raised again.
    if (view_.StartHelpShown() && settings_ && settings_->ShowHelpAtStart->GetBoolean()) view_.RaiseStartHelp();
    state_.Activated = true;
    GetLog().Debug("Factivated(2)");
}

// ---------------------------------------------------------------------------------------------
// Closing

void TYarvWindowPresenter::CloseRefused() {
    // A restart asked for by the language change waits for the next close.
    state_.RestartAfterClose = false;
}

void TYarvWindowPresenter::FormClose() {
    state_.Closing = true;
    try {
        // The store has to let go of the project before the deletion below, as Windows may refuse
        // to delete a file that is still open.
        state_.Store.Close();
        if (state_.NewProject) {
            // A project made in this run and never saved does not survive the run.
            GetLog().Info("Deleting new project...");
            if (DeleteFileNow(state_.ProjectFile)) {
                GetLog().Info("  deleted.");
            } else {
                GetLog().Warn("  Delete failed!");
            }
            // Called whether or not the deletion worked; after a successful one the folder no
            // longer holds the project file.
            RemoveUnusedOfferedFolder(state_.ProjectFile);
        }
        // The installed pointer is taken back before the object goes, or it would point to a
        // deleted language. FormDestroy then finds language_ null and skips its own block.
        if (language_) {
            SetLang(nullptr);
            language_.reset();
        }
    } catch (...) {
        // Closing goes on whatever happened here.
    }
}

void TYarvWindowPresenter::FormDestroy() {
    // The flag is set before the work, so a run broken off by an exception is not repeated by the
    // destructor.
    if (destroyed_) return;
    destroyed_ = true;
    try {
        state_.Store.Close();
        state_.Config.reset();
        state_.Files.reset();
        state_.VideoFiles.reset();
        // The lock goes first, so the new instance of a restart finds it free.
        if (InstanceSemaphore) {
            InstanceSemaphore->Release();
            InstanceSemaphore.reset();
        }
        if (state_.RestartAfterClose) ShellOpen(ProgramFile());
        if (language_) {
            SetLang(nullptr);
            language_.reset();
        }
        if (settings_) {
            SetDrellIni(nullptr);
            settings_.reset();
        }
        // The log goes last, so it is still installed while the language and the settings are
        // ended. EndLogging needs the living object and therefore comes before the reset.
        if (log_) {
            log_->EndLogging();
            SetLog(nullptr);
            log_.reset();
        }
    } catch (...) {
        // Nothing may escape the end of the window.
    }
}

void TYarvWindowPresenter::TerminateApplication() { view_.CloseWindowLater(); }

// ---------------------------------------------------------------------------------------------
// Caption and translation


// ---------------------------------------------------------------------------------------------
// Choice lists filled at the first show

void TYarvWindowPresenter::FillChoiceLists() {
    TLanguage& lang = GetLang();
    // The languages a publication can be offered in.
    const TStrings names = SortedLanguageNames({kLanguageGerman, kLanguageEnglish, 90000, 30000, 40000, 70000, 60000, 80000,
                                                100000, 110000, 120000, 130000, 140000, 150000, 160000, 170000, 180000,
                                                190000, 200000, 210000, 230000});
    // Both controls get the same sorted list, so a given position means the same language in each.
    view_.SetCheckListEntries(YarvControl::CheckListBoxLanguages, names);
    view_.SetChoiceEntries(YarvControl::ComboBoxDefaultLanguage, names);
    const auto texts = [&lang](std::initializer_list<int> ids) {
        TStrings result;
        for (int id : ids) result.push_back(lang.GetText(id));
        return result;
    };
    // The order of the texts is the order of the entries: index 0 shows text 1421 and index 4 text
    // 1425.
    view_.SetChoiceEntries(YarvControl::ComboBoxControlBar, texts({TextId(1421), TextId(1422), TextId(1423), TextId(1424), TextId(1425)}));
    view_.SetChoiceEntries(YarvControl::ComboBoxPlayerSize, texts({TextId(1440), TextId(1441), TextId(1442), TextId(1443)}));
}

// ---------------------------------------------------------------------------------------------
// Busy bracket

void TYarvWindowPresenter::BeginBusy(TWorkProgress* progress) { BeginBusyLook(view_, state_, TBusyLook::Progress, progress); }

// Pairs with BeginBusy, since both name TBusyLook::Progress; BeginBusyGif and EndBusyGif share
// Publish. A bracket opened by one pair must be closed by the same pair.
void TYarvWindowPresenter::EndBusy() { EndBusyLook(view_, state_, TBusyLook::Progress); }

void TYarvWindowPresenter::BeginBusyGif(TWorkProgress* progress) { BeginBusyLook(view_, state_, TBusyLook::Publish, progress); }

void TYarvWindowPresenter::EndBusyGif() { EndBusyLook(view_, state_, TBusyLook::Publish); }

void TYarvWindowPresenter::PumpEvents() { PumpWindowEvents(); }

// The caller is held until the worker ends, yet window events are handled meanwhile, so a click
// can enter another handler before this returns. The caller's busy bracket is what lets such a
// handler see IsBusy() as true.
int TYarvWindowPresenter::RunWorker(TWorkerThread& worker) { return worker.RunAndWait([] { PumpEvents(); }); }


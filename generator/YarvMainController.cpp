// Start-up and shut-down of the generator's main window.

#include "YarvMainController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ProjectFolders.h"
#include "PublishJob.h"
#include "ResultCodes.h"
#include "ThreadBase.h"
#include "TextTable.h"
#include "YarvUnattended.h"
#include "ZyCommandLine.h"
#include "ZyHidden.h"
#include "ZyImageHelpers.h"
#include "ZyFileSystem.h"
#include "ZyInstanceLock.h"
#include "ZyOsInfo.h"
#include "ZyUserInfo.h"
#include "ZyLog.h"
#include "ZyfilePath.h"
#include "ZyfileShell.h"
#include "ZyfileText.h"
#include "Zymsg.h"
#include "applicationinfo.h"
#include "clQrnConfig.h"
#include "clQrnVideoFile.h"
#include "clQrnfile.h"
#include "drellLanguage.h"
#include "ZyQtTranslations.h"
#include "inidrell.h"
#include "language.h"
#include "languageForms.h"
#include "mainNewFrm.h"
#include "progressFrm.h"
#include "texts/GeneratorTextIds.h"

namespace {

// A name for the start-up log lines: "unknown" when the system does not know it.
std::string KnownOrUnknown(const std::string& name) { return name.empty() ? std::string("unknown") : name; }

}  // namespace

TYarvMainController::TYarvMainController(TFormYarvMain& view, TGeneratorEnvironment environment)
    : view_(view), environment_(std::move(environment)) {
    // The project objects exist from the start, so every command can run on a fresh window.
    Config = std::make_unique<TQrnConfig>();
    Config->SetDefaults();
    Files = std::make_unique<TQrnFiles>();
    VideoFiles = std::make_unique<TQrnVideoFiles>();
    const IYarvMainView& v = view_;
    SplashBoxWidth = v.ControlWidth("ImageSplash");
    SplashBoxHeight = v.ControlHeight("ImageSplash");
}

TYarvMainController::~TYarvMainController() { FormDestroy(); }

const TStrings& TYarvMainController::CommandLineArguments() const {
    return environment_.OwnArguments.empty() ? environment_.Arguments : environment_.OwnArguments;
}

std::string TYarvMainController::ProgramFile() const {
    return environment_.ProgramFile.empty() ? ProgramPath() : environment_.ProgramFile;
}

// ---------------------------------------------------------------------------------------------
// FormCreate

void TYarvMainController::FormCreate() {
    ProjectOpen = Closing = Activated = WindowShown = RestartAfterClose = false;
    NewProject = SettingsChanged = WorkFolderOutdated = PreparedSinceSave = PendingFormChange = false;
    ProjectJustOpened = CreateFailed = false;
    ProjectFile.clear();
    PublishKind = kPublishKindNone;
    Store.Close();
    try {
        IYarvMainView& v = view_;
        SplashBoxWidth = v.ControlWidth("ImageSplash");
        SplashBoxHeight = v.ControlHeight("ImageSplash");
        v.RaiseFileMenuOverPages();

        Config = std::make_unique<TQrnConfig>();
        Config->SetDefaults();
        Files = std::make_unique<TQrnFiles>();
        VideoFiles = std::make_unique<TQrnVideoFiles>();

        // The generator's own version.
        TApplicationInfo info;
        info.ReadFileInfo(ProgramFile());
        VersionMajor = info.Major;
        VersionMinor = info.Minor;
        VersionText = info.VersionText();
        HelpVersionText = std::to_string(info.Major) + "." + std::to_string(info.Minor);
        FileDateText = info.FileDate;

        // The process log, its folder moved out of the program folder.
        log_ = std::make_unique<TLog>("HKEY_CURRENT_USER", kGeneratorLogKey,
                                      "Corvantis-Generator " + VersionText + " (" + FileDateText + ")", "");
        log_->MoveLogFolderBesideProgram(kGeneratorTitle);
        SetLog(log_.get());
        log_->SetSpecialDebugKey(GetSpecialDebugKey());
        log_->SetSpecialDebugWindow(20000);
        if (InstanceSemaphore && !InstanceSemaphore->IsHeld()) {
            log_->Warn("The single-instance lock could not be taken; a second generator is not prevented.");
        }
        LogStartupFacts();

        SetMessageCaption(kGeneratorTitle);
        settings_ = std::make_unique<TDrellIni>(TDrellIniKind::Generator);
        settings_->SyncValues(0);
        SetDrellIni(settings_.get());

        RegisterProjectFileType();

        language_ = std::make_unique<TLanguage>(std::to_string(std::max(0, settings_->GetLanguage())),
                                                &GeneratorTextTable());
        language_->DetectSystemLanguage();
        SetLang(language_.get());
        HelpLanguageNumber = language_->GetLanguageId() == kLanguageGerman ? "1000" : "2000";
        QGuiApplication::setApplicationDisplayName(
            QString::fromStdString(language_->GetText(GeneratorText::ProductTitle)));
        SetWindowCaption("", "");

        if (environment_.Arguments.size() > 1) {
            const TStrings params(environment_.Arguments.begin() + 1, environment_.Arguments.end());
            log_->LogStrings(3, "Params are: ", params);
        }
        // Only a window run passes arguments over; an unattended one was refused before.
        for (const std::string& ignored : ReadGeneratorCommandLine(CommandLineArguments()).Ignored)
            log_->Warn("Command line: " + ignored);

        // The splash promises the window; an unattended run shows none and so waits for no
        // splash step.
        if (!IsUnattendedRun(environment_.Arguments)) {
            splash_ = new TfrmSplash(&view_, environment_.SplashTiming);
            splash_->ShowSplashWindow(VersionText);
        }
        const std::string title = QGuiApplication::applicationDisplayName().toStdString();
        SetMessageCaption(title.empty() ? kGeneratorTitle : title);

        CheckPlayerProgram();
    } catch (const std::exception& e) {
        GetLog().Error(std::string("Error in creating main form, terminating...: ") + e.what());
        Closing = true;
        CreateFailed = true;
        ExitCode = 1;
    }
    WindowReady = true;
}

void TYarvMainController::LogStartupFacts() {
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

void TYarvMainController::RegisterProjectFileType() {
    // The open command passes the file after the switch "f"; it is written at every start.
    RegisterFileExtension("qrn", "Corvantis.project", ProgramFile(), "Corvantis Project", 1, " -f \"%1\"");
}

void TYarvMainController::CheckPlayerProgram() {
    std::string player = IncludeBackslash(ExtractFilePath(ProgramFile())) + "yarvplayer.exe";
    if (settings_ && settings_->Dbg->GetBoolean()) player = settings_->PlayerFile->GetString();
    if (FileExists(player)) return;
    TMessageBoxRequest box;
    box.Text = GetLang().GetTextFmt(GeneratorText::ProgramFileMissing, {"yarvplayer.exe"});
    box.Caption = GetMessageCaption();
    box.Flags = MsgBox::Ok | MsgBox::IconError;
    GetMessageBoxPresenter().Show(box);
}

void TYarvMainController::CreateSecondaryWindows() {
    ProgressWindow();
    ProgressGifWindow();
    CreateStartHelpAndLogWindows();
}

TFormProgress* TYarvMainController::ProgressWindow() {
    if (!progress_) progress_ = std::make_unique<TFormProgress>(&view_);
    return progress_.get();
}

TFormProgressGif* TYarvMainController::ProgressGifWindow() {
    if (!progressGif_) progressGif_ = std::make_unique<TFormProgressGif>(&view_);
    return progressGif_.get();
}

// ---------------------------------------------------------------------------------------------
// FormShow, FormActivate

void TYarvMainController::FormShow() {
    GetLog().Debug("Fshow");
    if (CreateFailed) return;

    ResetProject();
    IYarvMainView& v = view_;
    v.HideSheetTabs();
    v.SetControlVisible("AdvTabSheetIntro", true);

    FillGeneratorLanguageList();
    TranslateMainWindow();
    WindowShown = true;
    FillChoiceLists();

    const bool showHelp = settings_ && settings_->ShowHelpAtStart->GetBoolean();
    v.SetControlChecked("AdvGlowButtonQuickstart", showHelp, false);
    ShowLoggingState();

    ShowIntroPage();
    QCoreApplication::processEvents();
    if (showHelp && startHelp_) ShowStartHelp();
    // The splash goes at the first activation, or shortly after this first show.
    QTimer::singleShot(std::max(0, environment_.SplashCloseAfterShowMs), this, [this] {
        if (splash_) splash_->CloseSplash();
    });

    RunCommandLine();

    FillRecentList("AdvVerticalPolyListRecentProjectsIntro", 3);
    if (!ProjectOpen) ShowIntroPage();
    GetLog().Debug("Fshow end");
}

void TYarvMainController::RunCommandLine() {
    const TStrings& args = CommandLineArguments();
    if (HasSwitch(args, "re")) {
        RunUnattended(ReadGeneratorCommandLine(args));
        Closing = true;
        TerminateApplication();
        return;
    }
    const std::string file = GetSwitchValue(args, "f", "");
    if (TrimText(file).empty()) return;
    TOpenProjectRequest request;
    request.File = file;  // as given, untrimmed
    request.AddToRecentList = true;
    if (OpenProject(request)) {
        ProjectOpen = true;
        ShowBasicPage();
    } else {
        ProjectOpen = false;
        ShowOpenFailure();
    }
}

void TYarvMainController::RunUnattended(const TGeneratorCommandLine& commandLine) {
    if (splash_) splash_->hide();
    TPublishRequest request;
    request.ProjectFile = AbsoluteProjectPath(commandLine.ProjectFile);
    if (commandLine.PublishKind != kPublishKindNone) request.Kinds = {commandLine.PublishKind};
    request.GeneratorMajorVersion = VersionMajor;
    request.GeneratorMinorVersion = VersionMinor;
    request.LanguageCode = TdrellLanguage::CodeOfId(GetLang().GetLanguageId());
    request.Pump = [] { PumpEvents(); };
    const TPublishJobResult result = RunPublishJob(request);

    // The message the window would show, followed by what failed; then every further problem.
    std::string message;
    if (result.Code == kJobOpenFailed) {
        message = result.ProjectInUse
                      ? GetLang().GetTextFmt(GeneratorText::ProjectInUse, {"\"" + result.ProjectFile + "\""})
                      : GetLang().GetText(GeneratorText::FileNotOpened);
    } else if (result.Code == kJobPrepareFailed && result.SaveCode != kSaveOk) {
        message = ResultMessageText(SaveResultMessage(result.SaveCode), GetLang());
    } else if (result.Code == kJobPublishFailed && !result.PublishCodes.empty()) {
        const auto& [kind, code] = result.PublishCodes.back();
        message = ResultMessageText(PublishResultMessage(code, PublishFolderOf(result.ProjectFile, kind)), GetLang());
    }
    bool messageShown = false;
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
    if (!messageShown && !result.Succeeded())
        ShowErrorBox(message.empty() ? GetLang().GetText(GeneratorText::FileNotOpened) : message);
    ExitCode = result.Code;
}

void TYarvMainController::FormActivate() {
    GetLog().Debug("Factivated");
    if (Activated || Closing) return;
    GetLog().Debug("Factivated(1)");
    if (splash_) splash_->CloseSplash();
    if (startHelp_ && startHelp_->isVisible() && settings_ && settings_->ShowHelpAtStart->GetBoolean()) {
        startHelp_->raise();
    }
    Activated = true;
    GetLog().Debug("Factivated(2)");
}

// ---------------------------------------------------------------------------------------------
// Closing

bool TYarvMainController::FormCloseQuery() {
    if (AskToSaveChanges()) return true;
    // A restart asked for by the language change waits for the next close.
    RestartAfterClose = false;
    return false;
}

void TYarvMainController::FormClose() {
    Closing = true;
    try {
        Store.Close();
        if (NewProject) {
            // A project made in this run and never saved does not survive the run.
            GetLog().Info("Deleting new project...");
            if (DeleteFileNow(ProjectFile)) {
                GetLog().Info("  deleted.");
            } else {
                GetLog().Warn("  Delete failed!");
            }
        }
        if (language_) {
            SetLang(nullptr);
            language_.reset();
        }
    } catch (...) {
        // Closing goes on whatever happened here.
    }
}

void TYarvMainController::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    try {
        Store.Close();
        Config.reset();
        Files.reset();
        VideoFiles.reset();
        // The lock goes first, so the new instance of a restart finds it free.
        if (InstanceSemaphore) {
            InstanceSemaphore->Release();
            InstanceSemaphore.reset();
        }
        if (RestartAfterClose) ShellOpen(ProgramFile());
        if (language_) {
            SetLang(nullptr);
            language_.reset();
        }
        if (settings_) {
            SetDrellIni(nullptr);
            settings_.reset();
        }
        if (log_) {
            log_->EndLogging();
            SetLog(nullptr);
            log_.reset();
        }
    } catch (...) {
        // Nothing may escape the end of the window.
    }
}

void TYarvMainController::TerminateApplication() {
    // Queued: the close runs from the event loop, after the command that asked for it.
    QMetaObject::invokeMethod(&view_, "close", Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Caption and translation

void TYarvMainController::SetWindowCaption(const std::string& projectName, const std::string& projectFile) {
    const std::string title = GetLang().GetText(GeneratorText::ProductTitle);
    std::string caption = title;
    if (!projectName.empty()) {
        caption = (projectFile.empty() ? projectName : ExtractFileName(projectFile)) + " - " + title;
    }
    view_.ShowCaption(caption);
}

void TYarvMainController::TranslateMainWindow() {
    TLanguage& lang = GetLang();
    // Qt's own texts (message box buttons, standard dialogs) follow the chosen language.
    InstallQtTranslations(lang.GetLanguageId());
    TranslateForm(lang, &view_);
    IYarvMainView& v = view_;
    v.SetLabelText("HTMLabelWelcome",
                   lang.GetTextFmt(GeneratorText::Welcome, {lang.GetText(GeneratorText::WelcomeProductName)}));
    const struct {
        const char* Button;
        int Text;
    } hints[] = {
        {"AdvGlowButtonBasic", TextId(1926)},
        {"AdvGlowButtonData", TextId(1927)},
        {"AdvGlowButtonDataPDF", TextId(1928)},
        {"AdvGlowButtonDataEXE", TextId(1929)},
        {"AdvGlowButtonDataFlash", TextId(1930)},
        {"AdvGlowButtonVideo", TextId(1931)},
        {"AdvGlowButtonScreenImages", TextId(1934)},
        {"AdvGlowButtonPreparePublish", TextId(1937)},
        {"AdvGlowButtonPublishTest", TextId(1938)},
        {"AdvGlowButtonPublishCD", TextId(1939)},
        {"AdvGlowButtonPublishUSB", TextId(1940)},
        {"AdvGlowButtonPublishEXE", TextId(1941)},
        {"AdvGlowButtonExtrasLanguage", TextId(1955)},
        {"AdvGlowButtonExtrasLogin", TextId(1956)},
        {"AdvGlowButtonOnlineHelp", TextId(1959)},
        {"AdvGlowButtonQuickstart", TextId(1960)},
        {"AdvGlowButtonCheckUpdates", TextId(1961)},
        {"AdvGlowButtonWeb", TextId(1962)},
        {"AdvGlowButtonAbout", TextId(1965)},
        {"AdvGlowButtonDataPPT", TextId(1233)},
        {"AdvGlowButtonDataExcel", TextId(1234)},
        {"AdvGlowButtonMiniNewLic", TextId(1863)},
        {"AdvGlowButtonMiniSaveLic", TextId(1862)},
    };
    for (const auto& hint : hints) v.SetControlHint(hint.Button, lang.GetText(hint.Text));
}

// ---------------------------------------------------------------------------------------------
// Choice lists filled at the first show

namespace {

QStringList SortedNames(std::initializer_list<int> ids) {
    QStringList names;
    for (int id : ids) names << QString::fromStdString(TdrellLanguage::DisplayNameOfId(id));
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

TStrings ToStrings(const QStringList& list) {
    TStrings result;
    for (const QString& s : list) result.push_back(s.toStdString());
    return result;
}

}  // namespace

void TYarvMainController::FillGeneratorLanguageList() {
    // The languages of the generator's own user interface.
    const TStrings list = ToStrings(SortedNames({kLanguageGerman, kLanguageEnglish, 230000, 60000, 180000, 190000, 210000}));
    IYarvMainView& v = view_;
    v.SetChoiceEntries("ComboBoxLanguage", list);
    const int stored = settings_ ? settings_->GetLanguage() : GetLang().GetLanguageId();
    int index = TdrellLanguage::IndexInList(std::to_string(stored), list);
    if (index < 0) index = TdrellLanguage::IndexInList(std::to_string(kLanguageEnglish), list);
    if (index < 0) index = 0;
    v.SetChoiceIndex("ComboBoxLanguage", index, false);
    const int id = LanguageIdFromName(list[static_cast<std::size_t>(index)]);
    GetLang().SetLanguage(std::to_string(id));
    HelpLanguageNumber = GetLang().GetLanguageId() == kLanguageGerman ? "1000" : "2000";
}

void TYarvMainController::FillChoiceLists() {
    TLanguage& lang = GetLang();
    // The languages a publication can be offered in.
    const TStrings names = ToStrings(SortedNames({kLanguageGerman, kLanguageEnglish, 90000, 30000, 40000, 70000, 60000, 80000, 100000, 110000,
                     120000, 130000, 140000, 150000, 160000, 170000, 180000, 190000, 200000, 210000, 230000}));
    IYarvMainView& v = view_;
    v.SetCheckListEntries("CheckListBoxLanguages", names);
    v.SetChoiceEntries("ComboBoxDefaultLanguage", names);
    const auto texts = [&lang](std::initializer_list<int> ids) {
        TStrings result;
        for (int id : ids) result.push_back(lang.GetText(id));
        return result;
    };
    v.SetChoiceEntries("ComboBoxControlBar", texts({TextId(1421), TextId(1422), TextId(1423), TextId(1424), TextId(1425)}));
    v.SetChoiceEntries("ComboBoxPlayerSize", texts({TextId(1440), TextId(1441), TextId(1442), TextId(1443)}));
}

// ---------------------------------------------------------------------------------------------
// Busy bracket

void TYarvMainController::BeginBusy(TWorkProgress* work) {
    ++busyDepth_;
    view_.setCursor(Qt::WaitCursor);
    view_.SetInputEnabled(false);
    TFormProgress* progress = ProgressWindow();
    progress->ShowWork(work);
    progress->FlashPlayerControlProgress->Play();
    progress->PlaceOnFirstShow(&view_);
    // Centred horizontally on the main window; the top stays where the placement put it.
    progress->move(view_.x() + (view_.width() - progress->width()) / 2, progress->y());
    progress->show();
}

void TYarvMainController::EndBusy() {
    view_.unsetCursor();
    view_.SetInputEnabled(true);
    if (progress_) {
        progress_->FlashPlayerControlProgress->Stop();
        progress_->ShowWork(nullptr);
        progress_->hide();
    }
    if (busyDepth_ > 0) --busyDepth_;
    QCoreApplication::processEvents();
}

void TYarvMainController::BeginBusyGif(TWorkProgress* work) {
    ++busyDepth_;
    view_.setCursor(Qt::WaitCursor);
    view_.SetInputEnabled(false);
    TFormProgressGif* progress = ProgressGifWindow();
    progress->ShowWork(work);
    progress->JvGIFAnimator->Play();
    progress->PlaceOnFirstShow(&view_);
    progress->move(view_.x() + (view_.width() - progress->width()) / 2, progress->y());
    progress->show();
}

void TYarvMainController::EndBusyGif() {
    view_.unsetCursor();
    view_.SetInputEnabled(true);
    if (progressGif_) {
        progressGif_->JvGIFAnimator->Stop();
        progressGif_->ShowWork(nullptr);
        progressGif_->hide();
    }
    if (busyDepth_ > 0) --busyDepth_;
    QCoreApplication::processEvents();
}

void TYarvMainController::PumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, kWorkerWaitStepMs); }

int TYarvMainController::RunWorker(TWorkerThread& worker) { return worker.RunAndWait([] { PumpEvents(); }); }

TProjectState TYarvMainController::ProjectState() {
    if (!Config) {
        Config = std::make_unique<TQrnConfig>();
        Config->SetDefaults();
    }
    if (!Files) Files = std::make_unique<TQrnFiles>();
    if (!VideoFiles) VideoFiles = std::make_unique<TQrnVideoFiles>();
    return TProjectState{*Config, *Files, *VideoFiles, Store};
}

TBusyScope::TBusyScope(TYarvMainController& controller, TKind kind, TWorkProgress* progress)
    : controller_(controller), kind_(kind) {
    if (kind_ == TKind::Progress) {
        controller_.BeginBusy(progress);
    } else {
        controller_.BeginBusyGif(progress);
    }
}

TBusyScope::~TBusyScope() {
    try {
        if (kind_ == TKind::Progress) {
            controller_.EndBusy();
        } else {
            controller_.EndBusyGif();
        }
    } catch (...) {
        // An end of busy never throws out of a clean-up.
    }
}

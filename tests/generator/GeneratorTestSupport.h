#pragma once
// Shared pieces of the generator's window tests: one QApplication for the test program, a
// fixture that puts every outside effect behind a double (registry in a private folder,
// recorded message boxes, file dialogs and shell calls), and a controller that records the
// project commands instead of running them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TextTable.h"
#include "YarvMainController.h"
#include "ZyFileDialogs.h"
#include "ZyFileTypes.h"
#include "ZyProcessRecorder.h"
#include "Zymsg.h"
#include "inidrell.h"
#include "language.h"
#include "mainNewFrm.h"

namespace gentest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "generator_test";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Lets the event loop run until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Fast splash for tests.
inline TGeneratorEnvironment FastEnvironment(TStrings arguments = {"yarvgenerator"}) {
    TGeneratorEnvironment env;
    env.Arguments = std::move(arguments);
    env.SplashTiming.FirstIntervalMs = 10;
    env.SplashTiming.NextIntervalMs = [](int) { return 10; };
    env.SplashCloseAfterShowMs = 20;
    return env;
}

// Records the project commands of the window instead of running them.
class TRecordingController : public TYarvMainController {
public:
    using TYarvMainController::TYarvMainController;

    bool OpenProject(const TOpenProjectRequest& request) override {
        Opened.push_back(request);
        Calls.push_back("OpenProject " + request.File);
        return OpenSucceeds;
    }
    void ReadFilesFromFolder() override { Calls.push_back("ReadFilesFromFolder"); }
    void PreparePublish() override {
        Calls.push_back("PreparePublish");
        LastPrepareSucceeded = PrepareSucceeds;
    }
    void DoPublish(int kind) override { Calls.push_back("DoPublish " + std::to_string(kind)); }
    void PublishPageState() override { Calls.push_back("PublishPageState"); }
    void SaveProjectClick() override {
        Calls.push_back("SaveProjectClick");
        LastSaveSucceeded = SaveSucceeds;
    }
    void RefreshFileMenu() override { Calls.push_back("RefreshFileMenu"); }

    bool OpenSucceeds = true;
    bool PrepareSucceeds = true;
    bool SaveSucceeds = true;
    std::vector<TOpenProjectRequest> Opened;
    std::vector<std::string> Calls;
};

inline TControllerFactory RecordingFactory() {
    return [](TFormYarvMain& view, const TGeneratorEnvironment& env) -> std::unique_ptr<TYarvMainController> {
        return std::make_unique<TRecordingController>(view, env);
    };
}

class GeneratorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        SetDesktopFileTypeRegistration(false);
        SetShell(shell);
        SetLang(&lang);
    }
    void TearDown() override {
        SetLang(nullptr);
        SetDrellIni(nullptr);
        SetShell(nullptr);
        SetDesktopFileTypeRegistration(true);
    }

    // A window with a recording controller that never went through start-up.
    std::unique_ptr<TFormYarvMain> MakeWindow(TStrings arguments = {"yarvgenerator"}) {
        auto window = std::make_unique<TFormYarvMain>(FastEnvironment(std::move(arguments)), RecordingFactory());
        window->Controller().WindowReady = true;
        window->Controller().HelpVersionText = "5.0";
        return window;
    }
    static TRecordingController& Recorder(TFormYarvMain& window) {
        return static_cast<TRecordingController&>(window.Controller());
    }

    testsupport::ScopedRegistry registry;
    TRecordingMessageBoxPresenter boxes;
    TScopedMessageBoxPresenter boxScope{&boxes};
    TRecordingFileDialogPresenter dialogs;
    TScopedFileDialogPresenter dialogScope{&dialogs};
    std::shared_ptr<TRecordingShell> shell = std::make_shared<TRecordingShell>();
    TLanguage lang{"en", &GeneratorTextTable()};
};

// A window with the real controller, settings file and choice lists, as the project and flow
// tests drive it. The derived fixture sets up what it needs, then calls OpenRealWindow.
class RealWindowFixture : public GeneratorFixture {
protected:
    void OpenRealWindow(int versionMajor, int versionMinor) {
        SetDrellIni(&ini);
        window = std::make_unique<TFormYarvMain>(
            FastEnvironment(), [](TFormYarvMain& view, const TGeneratorEnvironment& env) {
                return std::make_unique<TYarvMainController>(view, env);
            });
        c().WindowReady = true;
        c().VersionMajor = versionMajor;
        c().VersionMinor = versionMinor;
        c().FillChoiceLists();
    }
    void TearDown() override {
        if (window) {
            c().Store.Close();
            c().NewProject = false;
        }
        window.reset();
        GeneratorFixture::TearDown();
    }
    TYarvMainController& c() { return window->Controller(); }
    TFormYarvMain& v() { return *window; }

    TDrellIni ini;
    std::unique_ptr<TFormYarvMain> window;
};

}  // namespace gentest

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

#include "tests/common/TestSupport.h"
#include "shared/core/TextTable.h"
#include "generator/YarvMainController.h"
#include "shared/gui/ZyFileDialogs.h"
#include "platform/ZyFileTypes.h"
#include "platform/ZyProcessRecorder.h"
#include "shared/core/Zymsg.h"
#include "shared/core/inidrell.h"
#include "shared/core/language.h"
#include "generator/YarvMainWindow.h"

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

// What the recording presenters saw: the project, data-page and publish commands, in order.
struct TRecording {
    bool OpenSucceeds = true;
    bool PrepareSucceeds = true;
    bool SaveSucceeds = true;
    std::vector<TOpenProjectRequest> Opened;
    std::vector<std::string> Calls;
};

// Presenters that record those commands instead of running them.
class TRecordingProjectPresenter : public TYarvProjectPresenter {
public:
    TRecordingProjectPresenter(const TYarvPresenterParts& parts, TRecording& record)
        : TYarvProjectPresenter(parts), Record(record) {}

    bool OpenProject(const TOpenProjectRequest& request) override {
        Record.Opened.push_back(request);
        Record.Calls.push_back("OpenProject " + request.File);
        return Record.OpenSucceeds;
    }
    void SaveProjectClick() override {
        Record.Calls.push_back("SaveProjectClick");
        state_.LastSaveSucceeded = Record.SaveSucceeds;
    }
    void RefreshFileMenu() override { Record.Calls.push_back("RefreshFileMenu"); }
    void PreparePublish() override {
        Record.Calls.push_back("PreparePublish");
        state_.LastPrepareSucceeded = Record.PrepareSucceeds;
    }

    TRecording& Record;
};

class TRecordingDataPresenter : public TYarvDataPresenter {
public:
    TRecordingDataPresenter(const TYarvPresenterParts& parts, TRecording& record)
        : TYarvDataPresenter(parts), record_(record) {}
    void ReadFilesFromFolder() override { record_.Calls.push_back("ReadFilesFromFolder"); }

private:
    TRecording& record_;
};

class TRecordingPublishPresenter : public TYarvPublishPresenter {
public:
    TRecordingPublishPresenter(const TYarvPresenterParts& parts, TRecording& record)
        : TYarvPublishPresenter(parts), record_(record) {}
    void DoPublish(int kind) override { record_.Calls.push_back("DoPublish " + std::to_string(kind)); }
    void PublishPageState() override { record_.Calls.push_back("PublishPageState"); }

private:
    TRecording& record_;
};

// The recording presenters of one window share one record, which lives as long as the window's
// project presenter.
inline TYarvPresenterFactory RecordingFactory() {
    auto record = std::make_shared<TRecording>();
    TYarvPresenterFactory factory;
    factory.Project = [record](const TYarvPresenterParts& parts) -> std::unique_ptr<TYarvProjectPresenter> {
        struct TOwning : TRecordingProjectPresenter {
            TOwning(const TYarvPresenterParts& p, std::shared_ptr<TRecording> r)
                : TRecordingProjectPresenter(p, *r), Keep(std::move(r)) {}
            std::shared_ptr<TRecording> Keep;
        };
        return std::make_unique<TOwning>(parts, record);
    };
    factory.Data = [record](const TYarvPresenterParts& parts) -> std::unique_ptr<TYarvDataPresenter> {
        return std::make_unique<TRecordingDataPresenter>(parts, *record);
    };
    factory.Publish = [record](const TYarvPresenterParts& parts) -> std::unique_ptr<TYarvPublishPresenter> {
        return std::make_unique<TRecordingPublishPresenter>(parts, *record);
    };
    return factory;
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
        window->Controller().State().WindowReady = true;
        window->Controller().State().HelpVersionText = "5.0";
        return window;
    }
    // The record of a window made with RecordingFactory.
    static TRecording& Recorder(TFormYarvMain& window) {
        return dynamic_cast<TRecordingProjectPresenter&>(window.Controller().Project()).Record;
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
        window = std::make_unique<TFormYarvMain>(FastEnvironment());
        c().State().WindowReady = true;
        c().State().VersionMajor = versionMajor;
        c().State().VersionMinor = versionMinor;
        c().Window().FillChoiceLists();
    }
    void TearDown() override {
        if (window) {
            c().State().Store.Close();
            c().State().NewProject = false;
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

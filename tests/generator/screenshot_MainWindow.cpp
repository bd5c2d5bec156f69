// A picture of the main window for people to look at (not compared): the generator starts as
// usual, and once it is up the window is drawn into a PNG file named by CORVANTIS_SCREENSHOT
// (run under a virtual X server by the test list; any platform works).

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>

#include <cstdlib>

#include "tests/generator/GeneratorTestSupport.h"
#include "generator/YarvProgram.h"
#include "engine/clQrnfile.h"

using namespace gentest;

namespace {

TEST(Screenshot, MainWindow) {
    App();
    const char* target = std::getenv("CORVANTIS_SCREENSHOT");
    testsupport::TempDir fallback("shot");
    const QString file = target != nullptr ? QString::fromLocal8Bit(target)
                                           : QString::fromStdString((fallback / "main-window.png").string());
    SetDesktopFileTypeRegistration(false);
    TRecordingMessageBoxPresenter boxes;
    TScopedMessageBoxPresenter boxScope(&boxes);
    SetShell(std::make_shared<TRecordingShell>());

    TGeneratorRun run;
    run.Environment = FastEnvironment();
    run.InstallQtPresenters = false;
    bool saved = false;
    bool savedSecond = false;
    run.Running = [&](TFormYarvMain& window) {
        window.resize(1180, 780);
        WaitUntil([&] { return !window.Splash() || !window.Splash()->isVisible(); });
        WaitUntil([] { return false; }, 300);  // let the window settle and draw
        saved = window.grab().save(file, "PNG");
        // A second picture: the PDF options of an open project.
        TYarvMainController& c = window.Controller();
        c.State().ProjectOpen = true;
        TQrnFile& pdf = c.State().Files->Add();
        pdf.Filename = "manual.pdf";
        c.Navigator().ShowPdfOptionsPage();
        window.Ribbon->AdvToolBarPagerMain->SetActivePage(window.Ribbon->AdvPageStart);
        c.Navigator().ShowPdfOptionsPage();
        WaitUntil([] { return false; }, 200);
        QString second = file;
        second.replace(".png", "-pdf-options.png");
        savedSecond = window.grab().save(second, "PNG");
        window.close();
    };
    EXPECT_EQ(RunGenerator(run), 0);
    EXPECT_TRUE(saved) << file.toStdString();
    EXPECT_TRUE(savedSecond);
    SetShell(nullptr);
    SetDesktopFileTypeRegistration(true);
}

}  // namespace

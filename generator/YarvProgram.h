#pragma once
// The generator's program block: one running instance at a time, the main window and its
// companions, the event loop, and the exit code. It needs a QApplication and never ends the
// process itself: main returns what RunGenerator returns.

#include <functional>

#include "generator/YarvMainController.h"
#include "generator/YarvUnattended.h"
#include "generator/YarvMainWindow.h"

// Exit codes of the program block: YarvUnattended.h.

struct TGeneratorRun {
    TGeneratorEnvironment Environment;
    // Message boxes and file dialogs through Qt windows owned by the main window (the program);
    // tests keep the presenters they installed. An unattended run ("-re") answers its boxes
    // itself (YarvUnattended.h) either way.
    bool InstallQtPresenters = true;
    // Presenters put in place of the standard ones (tests); empty: the generator's own.
    TYarvPresenterFactory Presenters;
    // Called once the windows exist, before the event loop (tests look at start-up here).
    std::function<void(TFormYarvMain&)> WindowCreated;
    // Called from the event loop once the window's first show has been handled.
    std::function<void(TFormYarvMain&)> Running;
};

// Runs the generator until its main window closes; returns the exit code.
int RunGenerator(const TGeneratorRun& run);

// yarvgenerator: the program block. The arguments are copied before Qt sees them (Qt removes
// the ones it knows), and the process ends by returning from main.

#include <QApplication>

#include <cstdlib>

#include "YarvProgram.h"
#include "ZyCommandLine.h"

int main(int argc, char* argv[]) {
    const TStrings arguments = ArgumentsFromArgv(argc, argv);
    SetProgramArguments(arguments);
    // An unattended run needs no display.
    const bool hasDisplay = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (HasSwitch(arguments, "re") && !hasDisplay && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    TGeneratorRun run;
    run.Environment.Arguments = arguments;
    return RunGenerator(run);
}

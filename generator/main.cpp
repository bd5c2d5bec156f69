// yarvgenerator: the program block. The arguments are copied before Qt sees them (Qt removes
// the ones it knows), and the process ends by returning from main.

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "YarvProgram.h"
#include "ZyCommandLine.h"

int main(int argc, char* argv[]) {
    const TStrings arguments = ArgumentsFromArgv(argc, argv);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--help") {
            std::fputs(GeneratorUsageText("yarvgenerator").c_str(), stdout);
            return kExitOk;
        }
    }
    SetProgramArguments(arguments);
    // An unattended run needs no display: the same window code runs on Qt's offscreen platform.
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const bool hasDisplay = isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
    if (IsUnattendedRun(arguments) && !hasDisplay && !isSet("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    TGeneratorRun run;
    run.Environment.Arguments = arguments;
    return RunGenerator(run);
}

// yarvgenerator: the program block. The arguments are copied and checked before Qt sees them (Qt
// removes the ones it knows, and aborts without a display), and the process ends by returning
// from main.

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "YarvProgram.h"
#include "ZyCommandLine.h"

int main(int argc, char* argv[]) {
    const TStrings arguments = ArgumentsFromArgv(argc, argv);
    const TGeneratorCommandLine commandLine = ReadGeneratorCommandLine(arguments);
    if (commandLine.Help && commandLine.Error.empty()) {
        std::fputs(GeneratorUsageText("yarvgenerator").c_str(), stdout);
        return kExitOk;
    }
    if (!commandLine.Error.empty()) {
        std::fprintf(stderr, "yarvgenerator: %s\n\n%s", commandLine.Error.c_str(),
                     GeneratorUsageText("yarvgenerator").c_str());
        return kExitCommandLineWrong;
    }
    SetProgramArguments(arguments);
    // An unattended run never needs a display: the same window code runs on Qt's offscreen
    // platform, unless a platform was asked for explicitly.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (commandLine.Unattended && (platform == nullptr || *platform == '\0')) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    TGeneratorRun run;
    run.Environment.Arguments = arguments;
    return RunGenerator(run);
}

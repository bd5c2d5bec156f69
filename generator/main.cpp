// yarvgenerator: the program block. The arguments are copied and checked before Qt sees them (Qt
// removes the ones it knows, and aborts without a display), and the process ends by returning
// from main.

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "YarvProgram.h"
#include "ZyCommandLine.h"

namespace {

// Qt's notes while it starts an unattended run (a runtime folder it had to choose, and the like)
// would come before the log exists; standard error carries only the run's own lines, so they are
// left out. Errors of Qt itself still go to standard error. The program block routes Qt's
// messages to the log once it has one.
void StartupQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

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
    if (commandLine.Unattended) qInstallMessageHandler(StartupQtMessage);
    QApplication app(argc, argv);
    TGeneratorRun run;
    run.Environment.Arguments = arguments;
    return RunGenerator(run);
}

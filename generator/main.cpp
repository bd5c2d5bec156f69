// yarvgenerator: the program block. The arguments are copied and checked before Qt sees them (Qt
// removes the ones it knows), and the process ends by returning from main.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "generator/YarvProgram.h"
#include "platform/FileOutput.h"
#include "platform/ZyMemory.h"
#include "shared/core/ZyCommandLine.h"

namespace {

// Qt's notes while it starts an unattended run (a runtime folder it had to choose, and the like)
// would come before the log exists; standard error carries only the run's own lines, so they are
// left out. Errors of Qt itself still go to standard error. The program block routes Qt's
// messages to the log once it has one.
void StartupQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// A window that cannot open its display: Qt would abort the process. The generator ends with a
// message and its exit code instead.
[[noreturn]] void EndWithoutDisplay(const std::string& why) {
    std::fprintf(stderr,
                 "yarvgenerator: no display can be opened, so the window cannot be shown (%s).\n"
                 "Publishing without a window: yarvgenerator -re -f PROJECT.qrn -pf exe|cd|usb\n",
                 why.c_str());
    std::fflush(stderr);
    std::_Exit(kExitNoDisplay);
}

void WindowStartQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) EndWithoutDisplay(message.simplified().toStdString());
    if (type == QtCriticalMsg || type == QtWarningMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The platform Qt is asked for on the command line ("-platform NAME") or by QT_QPA_PLATFORM;
// empty when Qt chooses its own.
std::string ChosenPlatform(const TStrings& arguments) {
    std::string platform = GetSwitchValue(arguments, "platform", GetSwitchValue(arguments, "-platform", ""));
    if (platform.empty() && EnvironmentSet("QT_QPA_PLATFORM")) platform = std::getenv("QT_QPA_PLATFORM");
    return platform;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The save's threads (storing, data files, PDF securing) each took a pool of their own and
    // kept what they freed: some 20 MB more at 50,000 files.
    LimitHeapPools();
    LetWritesFailAtTheSizeLimit();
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
    if (commandLine.Unattended) {
        // An unattended run never needs a display: the same window code runs on Qt's offscreen
        // platform, unless a platform was asked for explicitly.
        if (!EnvironmentSet("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qInstallMessageHandler(StartupQtMessage);
    } else {
        // Qt's own choice on this system needs an X or Wayland display.
        if (ChosenPlatform(arguments).empty() && !EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY"))
            EndWithoutDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
        qInstallMessageHandler(WindowStartQtMessage);
    }
    QApplication app(argc, argv);
    if (!commandLine.Unattended) qInstallMessageHandler(nullptr);
    TGeneratorRun run;
    run.Environment.Arguments = arguments;
    // What is left once Qt has taken its own options: the arguments the window looks at.
    run.Environment.OwnArguments = ArgumentsFromArgv(argc, argv);
    return RunGenerator(run);
}

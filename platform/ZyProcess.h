#pragma once
// Starting other programs and handing documents or addresses to the desktop's opener.
//
// A program is always started with an argument vector (posix_spawn), never through a shell
// string, so no argument can change what is run: blanks, quotes and shell characters reach the
// child unchanged. "Open a document or address" runs `xdg-open` with the target as its one
// argument. The child gets default signal handling and none of our descriptors beyond the
// standard three (a lock or database file must not outlive us in a child).
//
// Everything goes through IShell, so tests and windows can put a recording double
// (ZyProcessRecorder.h) in place of the real one. Waiting blocks only the calling thread; on the
// thread that installed an event pump (the window's event loop) the wait runs the pump between
// its steps, so the window keeps drawing. Headless code installs none.

#include <functional>
#include <memory>
#include <string>

#include "platform/ZyTypes.h"

// Show modes (the Windows show-window constants). Programs here manage their own windows; the
// mode is carried along so callers and test doubles can see what was asked for.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;

// The step of a wait when no event pump asks for another one.
constexpr int kProcessWaitStepMs = 500;

// One program start.
struct TProcessStart {
    // A path to the program, or a bare name looked up in PATH.
    std::string Program;
    // Each entry reaches the program as one argument, byte for byte.
    TStrings Arguments;
    // Folder the program starts in; empty keeps ours. A folder that does not exist makes the
    // start fail.
    std::string WorkingFolder;
    int ShowMode = SW_SHOWNORMAL;
    // Empty: the program writes to our standard output and error. Otherwise both go into this
    // file (made, or emptied, for the program; mode 0600), so a helper program run on our
    // behalf never writes into the output of whoever started us.
    std::string OutputFile;
};

// A started process. The owner may wait for it; dropping the object leaves the process running
// (it is reaped in the background when it ends).
class IProcess {
public:
    virtual ~IProcess() = default;
    virtual int Pid() const = 0;
    // Waits up to timeoutMs milliseconds (negative: without limit); true when the process has
    // ended.
    virtual bool WaitFor(int timeoutMs) = 0;
    // The exit status once ended (128 + signal number when it was killed); -1 before, and when
    // the status could not be learned.
    virtual int ExitCode() const = 0;
};
using TProcessPtr = std::unique_ptr<IProcess>;

// The seam for starting processes and opening documents.
class IShell {
public:
    virtual ~IShell() = default;
    // Starts the program; nullptr when no process was started (missing program, bad folder).
    virtual TProcessPtr Start(const TProcessStart& request) = 0;
    // Hands a document, folder or address to the desktop's opener; the opener's process, or
    // nullptr when it could not be started.
    virtual TProcessPtr Open(const std::string& target) = 0;
};

// True when the file begins with "MZ": a Windows program (the players are), which runs here
// through wine.
bool IsWindowsProgram(const std::string& file);
// The wine program that starts Windows programs: "wine" or "wine64" looked up in `searchPath`
// (a PATH value), else the first executable of `knownPlaces`; empty when there is none.
std::string FindWineIn(const std::string& searchPath, const TStrings& knownPlaces);
// FindWineIn with the process's PATH and the places distributions install wine to.
std::string FindWine();

// The real shell: posix_spawn and xdg-open. A Windows program is started as wine's first
// argument (the rest follow unchanged); without wine it is not started and the log says why.
class TPosixShell : public IShell {
public:
    // `findWine` tells where wine is (empty: not installed).
    explicit TPosixShell(std::function<std::string()> findWine = FindWine) : findWine_(std::move(findWine)) {}
    TProcessPtr Start(const TProcessStart& request) override;
    TProcessPtr Open(const std::string& target) override;

private:
    TProcessPtr Spawn(const TProcessStart& request);
    std::function<std::string()> findWine_;
};

// The process-wide shell. Never null: the real shell stands in until SetShell installs another;
// SetShell(nullptr) restores the real one. Callers keep the pointer for the length of a call, so
// a shell replaced meanwhile stays alive until they are done.
std::shared_ptr<IShell> GetShell();
void SetShell(std::shared_ptr<IShell> shell);

// The window's event processing, run between the steps of a wait on the thread that installed
// it (stepMs apart). Installing replaces an earlier pump; ClearEventPump removes it.
using TEventPump = std::function<void()>;
void SetEventPump(TEventPump pump, int stepMs = 40);
void ClearEventPump();

// Waits until the process has ended and returns its exit code. On the pump's thread it waits in
// steps and runs the pump after each; anywhere else it simply blocks.
int WaitForProcessEnd(IProcess& process);

// The argument xdg-open is given for a target: a relative path that begins with "-" gets "./" in
// front, so the opener never takes it for an option.
std::string OpenerArgument(const std::string& target);

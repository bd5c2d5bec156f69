#pragma once
// The generator's unattended run ("-re"): exit codes, and the message boxes that nobody answers.
//
// An unattended run shows no box: every box is written to the log and to standard error, and
// every question gets a fixed answer, logged with it: more than 250 MB of data (text 1229) ->
// Yes, so the run goes on; every other question (1971 details of a failed import, 1920 renaming
// the PDF file, 1813 saving on close, ...) -> No.

#include <string>

#include "platform/ZyTypes.h"
#include "shared/core/Zymsg.h"

struct TPublishProblem;

// Exit codes of the generator. Interactive runs end with kExitOk.
constexpr int kExitOk = 0;
constexpr int kExitSecondInstance = 1;  // another generator runs; text 1382 was shown
constexpr int kExitCreateFailed = 1;    // the main window could not be made
constexpr int kExitOpenFailed = 2;      // unattended: the project could not be opened
constexpr int kExitPrepareFailed = 3;   // unattended: the prepare failed, nothing was published
constexpr int kExitPublishFailed = 4;   // unattended: the publish thread failed (1201 to 1204)

constexpr int kExitCommandLineWrong = 1;  // the command line was refused; nothing was touched
constexpr int kExitNoDisplay = 1;         // the window needs a display and none could be opened

// Whether the command line asks for an unattended run.
bool IsUnattendedRun(const TStrings& arguments);

// The command line, read before Qt starts.
struct TGeneratorCommandLine {
    bool Help = false;              // "--help" or "-h"
    bool Unattended = false;        // "-re"
    std::string ProjectFile;        // "-f", as given
    int PublishKind = 0;            // "-pf": kPublishKindCD/EXE/USB, 0 for none
    std::string Error;              // not empty: refused, with this reason (only with "-re")
    // Without "-re": the arguments that are not the generator's, each with why it is passed over
    // ("\"-F\" ignored: not a switch of the generator"); the window opens regardless.
    TStrings Ignored;
};
// Switches: -f FILE, -re, -pf exe|cd|usb (any case), -h, --help.
// With -re the rules are strict: refused are any other argument, a switch without its value (also
// when the next argument is one of the switches), an unknown publish kind and -re without -f.
// Without -re nothing is refused: "-f" takes the next argument as its value (the last one wins,
// "-f" as the very last argument opens nothing), and every other argument, "-pf" with its value
// among them, is listed in Ignored.
TGeneratorCommandLine ReadGeneratorCommandLine(const TStrings& arguments);

// The line an unattended run writes for a problem of the publishing job.
std::string UnattendedProblemLine(const TPublishProblem& problem);

// The usage text of "--help".
std::string GeneratorUsageText(const std::string& programName);

class TUnattendedMessageBoxPresenter final : public IMessageBoxPresenter {
public:
    int Show(const TMessageBoxRequest& request) override;
    // The fixed answer to a question (MsgBox::IdYes or MsgBox::IdNo).
    static int AnswerFor(const std::string& questionText);
};

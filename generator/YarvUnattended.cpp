/*
 * Reads the generator's command line and stands in for the message boxes when nobody is there to
 * answer them. The switch -re selects one of two readers: the strict one stops at the first wrong
 * argument and fills Error, the other goes on and collects what it cannot use in Ignored. During
 * an unattended run TUnattendedMessageBoxPresenter turns each box into one line for the log and
 * standard error and returns an answer at once. It recognises a question by its wording, so the
 * answers depend on the language texts.
 */
#include "generator/YarvUnattended.h"

#include <cstdio>

#include "engine/PublishJob.h"
#include "engine/ResultCodes.h"
#include "engine/ThreadCopyDeployFiles.h"
#include "shared/core/ZyCommandLine.h"
#include "shared/core/ZyfileText.h"
#include "shared/core/ZyLog.h"
#include "shared/core/language.h"

namespace {

// The language number handed to GetTextIn to get the English wording.
constexpr int kEnglish = 20000;

// The question about more than 250 MB of data, the only one an unattended run answers Yes.
constexpr int kLargeDataQuestion = 1229;

// The text up to its first value place ("$1"), so a filled-in text is still recognised.
std::string FixedPart(const std::string& text) { return text.substr(0, text.find('$')); }

// Tests whether the shown text begins with the fixed part of the given text, in the current
// language or in English. A text such as "Found $1 MB" is compared as "Found ", so the filled-in
// value does not matter. An empty fixed part is skipped, because it would match every question.
bool IsText(const std::string& shown, int textId) {
    const TLanguage& lang = GetLang();
    for (const std::string& candidate : {lang.GetText(textId), lang.GetTextIn(textId, kEnglish)}) {
        const std::string fixed = FixedPart(candidate);
        if (!fixed.empty() && shown.compare(0, fixed.size(), fixed) == 0) return true;
    }
    return false;
}

// The text is passed as an argument and not as the format, so percent signs in paths or messages
// print as they are. The flush makes the line appear even if the run ends abruptly afterwards.
void Report(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

// The same test picks the reader in ReadGeneratorCommandLine, so the two agree on what an
// unattended run is.
bool IsUnattendedRun(const TStrings& arguments) { return HasSwitch(arguments, "re"); }

namespace {

// Without "-re": what the window takes (-f and its value, -h) and what it passes over.
TGeneratorCommandLine ReadInteractiveCommandLine(const TStrings& arguments) {
    TGeneratorCommandLine line;
    const auto ignore = [&line](const std::string& argument, const std::string& why) {
        line.Ignored.push_back("\"" + argument + "\" ignored: " + why);
    };
    // Starts at 1, because the first argument is the program's own name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            line.Help = true;
        } else if (argument == "-f") {
            if (i + 1 >= arguments.size()) {
                ignore(argument, "the switch has no value");
                continue;
            }
            // The next argument is taken whatever it looks like: "-f -h" gives a project file
            // named "-h" and leaves Help unset.
            line.ProjectFile = arguments[++i];
        } else if (argument == "-pf") {
            ignore(argument, "works only with -re");
            // The value is used up together with its switch, so "-pf exe" gives two notes and
            // "exe" is not reported as a misplaced project file.
            if (i + 1 < arguments.size()) ignore(arguments[++i], "the value of -pf, which works only with -re");
        } else if (!argument.empty() && argument[0] == '-') {
            ignore(argument, "not a switch of the generator");
        } else {
            ignore(argument, "not a switch of the generator (a project file goes after -f)");
        }
    }
    return line;
}

}  // namespace

TGeneratorCommandLine ReadGeneratorCommandLine(const TStrings& arguments) {
    if (!HasSwitch(arguments, "re")) return ReadInteractiveCommandLine(arguments);
    TGeneratorCommandLine line;
    // Compares whole arguments, so a file name that merely starts with a dash, such as "-old.qrn",
    // can still be the value of -f.
    const auto isSwitch = [](const std::string& text) {
        return text == "-f" || text == "-re" || text == "-pf" || text == "-h" || text == "--help";
    };
    bool haveFile = false;
    // Ends at the first error, so Error names the earliest problem; fields read before it keep
    // their values.
    for (std::size_t i = 1; i < arguments.size() && line.Error.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            line.Help = true;
        } else if (argument == "-re") {
            line.Unattended = true;
        } else if (argument == "-f" || argument == "-pf") {
            if (i + 1 >= arguments.size() || isSwitch(arguments[i + 1])) {
                line.Error = "the switch " + argument + " needs a value";
                break;
            }
            const std::string& value = arguments[++i];
            if (argument == "-f") {
                line.ProjectFile = value;
                haveFile = true;
                continue;
            }
            const std::string kind = LowerCaseText(value);
            // Upper and lower case count the same, so "USB" becomes "usb" and gives
            // kPublishKindUSB. Zero doubles as the mark for an unknown word, which the next line
            // turns into an error.
            line.PublishKind = kind == "exe" ? kPublishKindEXE : kind == "cd" ? kPublishKindCD : kind == "usb" ? kPublishKindUSB : 0;
            if (line.PublishKind == 0) line.Error = "unknown publish kind \"" + value + "\" (exe, cd or usb)";
        } else if (!argument.empty() && argument[0] == '-') {
            line.Error = "unknown switch \"" + argument + "\"";
        } else {
            line.Error = "unexpected argument \"" + argument + "\" (a project file goes after -f)";
        }
    }
    // Checked after the loop because -f may stand anywhere. A request for help needs no project,
    // and a file name made only of blanks counts as none.
    if (line.Error.empty() && !line.Help && (!haveFile || TrimText(line.ProjectFile).empty())) {
        line.Error = "-re needs a project file: -f PROJECT.qrn";
    }
    return line;
}

// Uses the same "Unattended: kind:" form as Show, so problems and boxes read alike on standard
// error.
std::string UnattendedProblemLine(const TPublishProblem& problem) {
    return std::string(problem.Fatal ? "Unattended: error: " : "Unattended: warning: ") + PublishProblemText(problem);
}

// The switches and exit codes are written out by hand here, so a change to either reader or to the
// exit constants has to be repeated in this text.
std::string GeneratorUsageText(const std::string& programName) {
    return "Usage: " + programName + " [-f PROJECT.qrn]\n"
           "       " + programName + " -re -f PROJECT.qrn [-pf exe|cd|usb]\n"
           "\n"
           "  -f FILE     open the project file FILE (a relative path is taken from the current\n"
           "              folder)\n"
           "  -re         with -f: prepare the project unattended and end; no window waits\n"
           "  -pf KIND    with -re: then publish it as one program (exe), for a CD (cd) or\n"
           "              for a USB drive (usb)\n"
           "  -h, --help  show this text\n"
           "\n"
           "Unattended runs work without a display. Their messages go to the log and to standard\n"
           "error; questions get fixed answers (more than 250 MB of data: Yes; all others: No).\n"
           "Without -re, an argument that is not one of these is noted in the log and passed\n"
           "over, and the window opens; Qt's own options (-platform NAME, ...) work as well.\n"
           "Without a display the window cannot open: a message on standard error, exit code 1.\n"
           "With -re, an unknown switch, a switch without its value or an unknown publish kind\n"
           "prints this text on standard error and ends with exit code 1; nothing is touched.\n"
           "Every failure names on standard error what failed: the project file and why, each file\n"
           "of the base folder that could not be stored and why, or the publication folder.\n"
           "Exit codes: 0 success, 1 wrong command line, no display, another generator runs or\n"
           "start-up failed, 2 the project could not be opened, 3 reading the base folder or the\n"
           "prepare failed (nothing published), 4 the publish failed.\n";
}

// No is the default, so a question added later is declined until it is named here.
int TUnattendedMessageBoxPresenter::AnswerFor(const std::string& questionText) {
    return IsText(questionText, kLargeDataQuestion) ? MsgBox::IdYes : MsgBox::IdNo;
}

// A question returns early with its answer; any other box is reported and counts as confirmed with
// OK, even an error.
int TUnattendedMessageBoxPresenter::Show(const TMessageBoxRequest& request) {
    const bool question = IsQuestionBox(request);
    if (question) {
        const int answer = AnswerFor(request.Text);
        const std::string line =
            "Unattended: question \"" + request.Text + "\" answered " + (answer == MsgBox::IdYes ? "Yes" : "No");
        GetLog().Info(line);
        Report(line);
        return answer;
    }
    // The mask strips the button bits, so the icon can be compared as a plain value.
    const unsigned icon = request.Flags & MsgBox::IconMask;
    const std::string kind = icon == MsgBox::IconError     ? "error"
                             : icon == MsgBox::IconWarning ? "warning"
                                                           : "message";
    std::string line = "Unattended: " + kind + ": " + request.Text;
    // The cause is taken only for an error box, so a warning shown earlier does not use it up.
    if (icon == MsgBox::IconError) {
        // The documented text says what to do; the engine's recorded cause says what happened.
        if (const std::string cause = TakeFailureCause(); !cause.empty()) line += " (" + cause + ")";
        GetLog().Error(line);
    } else {
        GetLog().Info(line);
    }
    Report(line);
    return MsgBox::IdOk;
}

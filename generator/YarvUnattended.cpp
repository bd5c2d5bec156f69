#include "YarvUnattended.h"

#include <cstdio>

#include "ResultCodes.h"
#include "ZyCommandLine.h"
#include "ZyLog.h"
#include "language.h"

namespace {

constexpr int kEnglish = 20000;

// The question about more than 250 MB of data, the only one an unattended run answers Yes.
constexpr int kLargeDataQuestion = 1229;

// The text up to its first value place ("$1"), so a filled-in text is still recognised.
std::string FixedPart(const std::string& text) { return text.substr(0, text.find('$')); }

bool IsText(const std::string& shown, int textId) {
    const TLanguage& lang = GetLang();
    for (const std::string& candidate : {lang.GetText(textId), lang.GetTextIn(textId, kEnglish)}) {
        const std::string fixed = FixedPart(candidate);
        if (!fixed.empty() && shown.compare(0, fixed.size(), fixed) == 0) return true;
    }
    return false;
}

void Report(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

bool IsUnattendedRun(const TStrings& arguments) { return HasSwitch(arguments, "re"); }

std::string GeneratorUsageText(const std::string& programName) {
    return "Usage: " + programName + " [-f PROJECT.qrn]\n"
           "       " + programName + " -re -f PROJECT.qrn [-pf exe|cd|usb]\n"
           "\n"
           "  -f FILE     open the project file FILE\n"
           "  -re         with -f: prepare the project unattended and end; no window waits\n"
           "  -pf KIND    with -re: then publish it as one program (exe), for a CD (cd) or\n"
           "              for a USB drive (usb)\n"
           "  --help      show this text\n"
           "\n"
           "Unattended runs work without a display. Their messages go to the log and to standard\n"
           "error; questions get fixed answers (more than 250 MB of data: Yes; all others: No).\n"
           "Exit codes: 0 success, 1 another generator runs or start-up failed, 2 the project\n"
           "could not be opened, 3 the prepare failed (nothing published), 4 the publish failed.\n";
}

int TUnattendedMessageBoxPresenter::AnswerFor(const std::string& questionText) {
    return IsText(questionText, kLargeDataQuestion) ? MsgBox::IdYes : MsgBox::IdNo;
}

int TUnattendedMessageBoxPresenter::Show(const TMessageBoxRequest& request) {
    const bool question = (request.Flags & MsgBox::ButtonsMask) == MsgBox::YesNo;
    if (question) {
        const int answer = AnswerFor(request.Text);
        const std::string line =
            "Unattended: question \"" + request.Text + "\" answered " + (answer == MsgBox::IdYes ? "Yes" : "No");
        GetLog().Info(line);
        Report(line);
        return answer;
    }
    const unsigned icon = request.Flags & MsgBox::IconMask;
    const std::string kind = icon == MsgBox::IconError     ? "error"
                             : icon == MsgBox::IconWarning ? "warning"
                                                           : "message";
    std::string line = "Unattended: " + kind + ": " + request.Text;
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

/*
 * Turns calls for information, error, warning and question boxes into a TMessageBoxRequest and
 * passes it to the presenter installed at that moment, whose return value is the answer. With no
 * presenter installed, a fallback writes the box to the log and answers at once. Presenter and
 * variant are process-wide atomics, and the shared caption sits behind a mutex. The variant
 * changes only the flags of information and error boxes.
 */
#include "shared/core/Zymsg.h"

#include <atomic>
#include <mutex>

#include "shared/core/ZyLog.h"
#include "shared/core/ZyfileText.h"

namespace {

// Without a window system a box can only be logged; it is answered at once so that nothing
// headless waits for a user who is not there.
class TLoggingMessageBoxPresenter : public IMessageBoxPresenter {
public:
    int Show(const TMessageBoxRequest& request) override {
        // A YesNoCancel box also gets IdNo here, not a cancel answer, so callers must treat No as
        // the harmless choice.
        const bool question = IsQuestionBox(request);
        GetLog().Warn("Message box without a window (" + request.Caption + "): " + request.Text +
                      (question ? " -> answered No" : ""));
        return question ? MsgBox::IdNo : MsgBox::IdOk;
    }
};

TLoggingMessageBoxPresenter& LoggingPresenter() {
    static TLoggingMessageBoxPresenter presenter;
    return presenter;
}

// Not owned: whoever installs a presenter must keep it alive until it is replaced and no Show call
// is still running on it. Null selects the logging fallback.
std::atomic<IMessageBoxPresenter*> gPresenter{nullptr};
std::atomic<TMessageBoxVariant> gVariant{TMessageBoxVariant::Generator};

// Mutex and caption are function-local statics, built on first use, so they also work when called
// during static initialization of another source file.
std::mutex& CaptionMutex() {
    static std::mutex m;
    return m;
}
std::string& CaptionStore() {
    static std::string caption;
    return caption;
}

// The caption of a box that uses MessageCaption: "Hestrel" when nobody has set one yet.
std::string CaptionForBox() {
    std::lock_guard<std::mutex> lock(CaptionMutex());
    std::string& caption = CaptionStore();
    // The default is stored, not just returned: after the first such box GetMessageCaption gives
    // the default instead of an empty text. Setting an empty caption brings the default back at
    // the next box.
    if (caption.empty()) caption = kDefaultMessageCaption;
    return caption;
}

int Present(const std::string& text, const std::string& caption, unsigned flags, bool lower) {
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = caption;
    request.Flags = flags;
    request.LowerStayOnTop = lower;
    return GetMessageBoxPresenter().Show(request);
}

bool IsReader() { return gVariant.load() == TMessageBoxVariant::Reader; }

constexpr unsigned kWindowFlags = MsgBox::TopMost | MsgBox::SetForeground;

}  // namespace

bool IsQuestionBox(const TMessageBoxRequest& request) {
    // Masked first because icon and window flags share the same word and would make a plain
    // comparison fail.
    const unsigned buttons = request.Flags & MsgBox::ButtonsMask;
    return buttons == MsgBox::YesNo || buttons == MsgBox::YesNoCancel;
}

void SetMessageBoxPresenter(IMessageBoxPresenter* presenter) { gPresenter.store(presenter); }

IMessageBoxPresenter& GetMessageBoxPresenter() {
    IMessageBoxPresenter* presenter = gPresenter.load();
    return presenter ? *presenter : LoggingPresenter();
}

int TRecordingMessageBoxPresenter::Show(const TMessageBoxRequest& request) {
    Shown.push_back(request);
    // Boxes that ask nothing take no entry from Answers. With Answers = {IdYes}, an information
    // box and two questions return IdOk, IdYes and DefaultAnswer.
    if (!IsQuestionBox(request)) return MsgBox::IdOk;
    if (Answers.empty()) return DefaultAnswer;
    const int answer = Answers.front();
    Answers.pop_front();
    return answer;
}

// The exchange installs the new presenter and remembers the old one in one step. Nested scopes
// must end in reverse order, or a stale pointer is restored.
TScopedMessageBoxPresenter::TScopedMessageBoxPresenter(IMessageBoxPresenter* presenter)
    : previous_(gPresenter.exchange(presenter)) {}

TScopedMessageBoxPresenter::~TScopedMessageBoxPresenter() { gPresenter.store(previous_); }

void SetMessageBoxVariant(TMessageBoxVariant variant) { gVariant.store(variant); }
TMessageBoxVariant GetMessageBoxVariant() { return gVariant.load(); }

std::string GetMessageCaption() {
    std::lock_guard<std::mutex> lock(CaptionMutex());
    // The copy is made while the lock is held, so no reference to the shared string gets out.
    return CaptionStore();
}

void SetMessageCaption(const std::string& caption) {
    std::lock_guard<std::mutex> lock(CaptionMutex());
    CaptionStore() = caption;
}

void ShowInfoBoxCaption(const std::string& text, const std::string& caption) {
    if (IsReader())
        Present(text, caption, MsgBox::IconInformation, false);
    else
        Present(text, caption, MsgBox::IconInformation | MsgBox::Ok | kWindowFlags, false);
}

void ShowInfoBox(const std::string& text) { ShowInfoBoxCaption(text, CaptionForBox()); }

void ShowErrorBoxCaption(const std::string& text, const std::string& caption) {
    if (IsReader())
        Present(text, caption, MsgBox::IconError, true);
    else
        Present(text, caption, MsgBox::IconError | MsgBox::Ok | kWindowFlags, true);
}

void ShowErrorBox(const std::string& text) { ShowErrorBoxCaption(text, CaptionForBox()); }

void ShowWarningBox(const std::string& text) {
    // Uses the same flags in both variants, unlike the information and error boxes.
    Present(text, CaptionForBox(), MsgBox::IconWarning | MsgBox::Ok | kWindowFlags, true);
}

int AskQuestionBoxCaption(const std::string& text, const std::string& caption) {
    return Present(text, caption, MsgBox::IconQuestion | MsgBox::YesNo, true);
}

int AskQuestionBoxDetails(const std::string& text, const std::string& caption, const std::string& details) {
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = caption;
    request.Flags = MsgBox::IconQuestion | MsgBox::YesNo;
    request.LowerStayOnTop = true;
    request.Details = details;
    return GetMessageBoxPresenter().Show(request);
}

int AskQuestionBox(const std::string& text) { return AskQuestionBoxCaption(text, CaptionForBox()); }

// Every answer other than IdYes counts as no, including the fallback's IdNo.
bool AskYesNo(const std::string& text) { return AskQuestionBox(text) == MsgBox::IdYes; }

int AskYesNoCancel(const std::string& text, const std::vector<std::string>& buttonTexts) {
    TMessageBoxRequest request;
    request.Text = text;
    request.Caption = CaptionForBox();
    request.Flags = MsgBox::IconQuestion | MsgBox::YesNoCancel;
    request.LowerStayOnTop = true;
    request.ButtonTexts = buttonTexts;
    return GetMessageBoxPresenter().Show(request);
}

std::string ZeroPaddedIntToStr(long long number, int width) { return ZeroPad(number, width); }

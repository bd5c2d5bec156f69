#pragma once
// Zymsg: the one way the programs tell the user something or ask a yes/no question -- modal
// message boxes with the process-wide caption MessageCaption.
//
// The boxes go through a presenter: the programs install the Qt presenter (ZymsgQt.h) owned by
// their main window; tests install TRecordingMessageBoxPresenter. Without an installed presenter
// a box is written to the log and answered at once (OK, or No for a question), so nothing
// headless ever blocks.
//
// Each box is described by the Windows flag word of its icon, buttons and window flags (the
// vocabulary below), e.g. 0x50040 for information, 0x50010 for errors, 0x50030 for warnings and
// 0x24 for questions; presenters and tests read the same words. Texts are UTF-8.

#include <deque>
#include <string>
#include <vector>

// Flag words and button ids of the boxes (the Windows values).
namespace MsgBox {
constexpr unsigned Ok = 0x0;
constexpr unsigned YesNoCancel = 0x3;
constexpr unsigned YesNo = 0x4;
constexpr unsigned IconError = 0x10;
constexpr unsigned IconQuestion = 0x20;
constexpr unsigned IconWarning = 0x30;
constexpr unsigned IconInformation = 0x40;
constexpr unsigned SetForeground = 0x10000;
constexpr unsigned TopMost = 0x40000;

constexpr unsigned ButtonsMask = 0xF;
constexpr unsigned IconMask = 0xF0;

constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdYes = 6;
constexpr int IdNo = 7;
}  // namespace MsgBox

// One box to show.
struct TMessageBoxRequest {
    std::string Text;
    std::string Caption;
    unsigned Flags = 0;             // MsgBox flag word
    bool LowerStayOnTop = false;    // make our stay-on-top windows normal while the box is up
    // The buttons' own texts in their order (Yes, No, Cancel); empty: the presenter's standard
    // texts.
    std::vector<std::string> ButtonTexts;
    // The whole text behind the box's expandable details; empty: the box has none.
    std::string Details;
};

// Whether the box asks a question (Yes/No, or Yes/No/Cancel).
bool IsQuestionBox(const TMessageBoxRequest& request);

// Shows a box modally and returns the id of the button that closed it (MsgBox::IdOk, IdYes,
// IdNo, IdCancel).
class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter() = default;
    virtual int Show(const TMessageBoxRequest& request) = 0;
};

// Installs the presenter of the process (not owned); nullptr restores the logging default.
void SetMessageBoxPresenter(IMessageBoxPresenter* presenter);
IMessageBoxPresenter& GetMessageBoxPresenter();

// Records every box and answers its questions from a queue (then DefaultAnswer; IdOk for OK
// boxes).
class TRecordingMessageBoxPresenter : public IMessageBoxPresenter {
public:
    int Show(const TMessageBoxRequest& request) override;

    std::vector<TMessageBoxRequest> Shown;
    std::deque<int> Answers;                  // answers to questions, first in first out
    int DefaultAnswer = MsgBox::IdNo;         // answer to a question when the queue is empty
};

// Installs a presenter for the lifetime of the object and restores the previous one.
class TScopedMessageBoxPresenter {
public:
    explicit TScopedMessageBoxPresenter(IMessageBoxPresenter* presenter);
    ~TScopedMessageBoxPresenter();
    TScopedMessageBoxPresenter(const TScopedMessageBoxPresenter&) = delete;
    TScopedMessageBoxPresenter& operator=(const TScopedMessageBoxPresenter&) = delete;

private:
    IMessageBoxPresenter* previous_ = nullptr;
};

// The reader's boxes differ: its information and error boxes are neither top-most nor forced to
// the foreground (flag words 0x40 and 0x10). The reader selects its variant at start-up.
enum class TMessageBoxVariant { Generator, Reader };
void SetMessageBoxVariant(TMessageBoxVariant variant);
TMessageBoxVariant GetMessageBoxVariant();

// MessageCaption: empty at start; a box that finds it empty sets it to "Hestrel" first. Each
// program's start-up sets it to its title.
constexpr const char* kDefaultMessageCaption = "Hestrel";
std::string GetMessageCaption();
void SetMessageCaption(const std::string& caption);

// The boxes. Captionless forms use MessageCaption.
void ShowInfoBox(const std::string& text);
void ShowInfoBoxCaption(const std::string& text, const std::string& caption);
void ShowErrorBox(const std::string& text);
void ShowErrorBoxCaption(const std::string& text, const std::string& caption);
void ShowWarningBox(const std::string& text);
// Yes/No questions: MsgBox::IdYes or MsgBox::IdNo.
int AskQuestionBox(const std::string& text);
int AskQuestionBoxCaption(const std::string& text, const std::string& caption);
// The same question with the whole of a long list in the box's expandable details.
int AskQuestionBoxDetails(const std::string& text, const std::string& caption, const std::string& details);
// True exactly when the answer is Yes.
bool AskYesNo(const std::string& text);
// A question with three buttons whose texts are given (Yes, No, Cancel in this order):
// MsgBox::IdYes, IdNo or IdCancel. Without a window it is answered No.
int AskYesNoCancel(const std::string& text, const std::vector<std::string>& buttonTexts);

// Decimal text with zeros in front up to the width; never cut (ZeroPad).
std::string ZeroPaddedIntToStr(long long number, int width);

#pragma once
// TYarvPresenter: what the presenters of the generator's main window have in common. A presenter
// owns the commands and rules of one part of the window; it reaches the window only through
// IYarvMainView (by control name or named operation), shares the project state with the others,
// shows pages and brings the ribbon up to date through the navigator (TYarvNavigator), and keeps
// the settings record and the controls in step through the settings form (TYarvProjectForm).
//
// A presenter never calls another presenter (scripts/check_code_size.py refuses a presenter that
// includes another's header, directly or through others). What one part needs of another it
// finds in the shared state, which the other part writes, or in a small service both take
// (YarvOptionRules.h, YarvPictureBoxes.h, YarvLanguageChoices.h, YarvProjectForm.h); work that
// spans several parts (the window's first show, the close question) the controller runs part by
// part.

#include <functional>
#include <string_view>

class IYarvMainView;
class TYarvProjectForm;
class TYarvProjectState;
class TYarvNavigator;

// What every presenter is made with.
struct TYarvPresenterParts {
    IYarvMainView& View;
    TYarvProjectState& State;
    TYarvNavigator& Navigator;
    TYarvProjectForm& Form;
};

class TYarvPresenter {
public:
    explicit TYarvPresenter(const TYarvPresenterParts& parts);
    virtual ~TYarvPresenter() = default;
    TYarvPresenter(const TYarvPresenter&) = delete;
    TYarvPresenter& operator=(const TYarvPresenter&) = delete;

    // Hands the window the handlers of this part's controls (the controller calls it once).
    virtual void ConnectEvents() = 0;

protected:
    // Whether a worker runs (commands wait for it to end).
    bool IsBusy() const;
    // A command of a control: runs unless a worker runs (the busy guard).
    void OnCommand(std::string_view control, std::function<void()> command);

    IYarvMainView& view_;
    TYarvProjectState& state_;
    // Page switching and the ribbon's state.
    TYarvNavigator& navigator_;
    // The settings record and the controls in step.
    TYarvProjectForm& form_;
};

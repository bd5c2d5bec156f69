#pragma once
// TYarvPresenter: what the presenters of the generator's main window have in common. A presenter
// owns the commands and rules of one part of the window; it reaches the window only through
// IYarvMainView (by control name or named operation), shares the project state with the others,
// shows pages and brings the ribbon up to date through the navigator (TYarvNavigator), and
// reaches the few commands of another part it needs through the window's controller, which made
// them all.

#include <functional>
#include <string_view>

class IYarvMainView;
class TYarvMainController;
class TYarvProjectState;
class TYarvNavigator;
class TYarvWindowPresenter;
class TYarvProjectPresenter;
class TYarvDataPresenter;
class TYarvPublishPresenter;
class TYarvPicturesPresenter;
class TYarvLanguagesPresenter;
class TYarvOptionsPresenter;

// What every presenter is made with.
struct TYarvPresenterParts {
    IYarvMainView& View;
    TYarvProjectState& State;
    TYarvNavigator& Navigator;
    TYarvMainController& Controller;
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
    // The other parts of the window.
    TYarvWindowPresenter& Window() const;
    TYarvProjectPresenter& Project() const;
    TYarvDataPresenter& Data() const;
    TYarvPublishPresenter& Publish() const;
    TYarvPicturesPresenter& Pictures() const;
    TYarvLanguagesPresenter& Languages() const;
    TYarvOptionsPresenter& Options() const;
    // Whether a worker runs (commands wait for it to end).
    bool IsBusy() const;
    // A command of a control: runs unless a worker runs (the busy guard).
    void OnCommand(std::string_view control, std::function<void()> command);

    IYarvMainView& view_;
    TYarvProjectState& state_;
    // Page switching and the ribbon's state.
    TYarvNavigator& navigator_;

private:
    TYarvMainController& controller_;
};

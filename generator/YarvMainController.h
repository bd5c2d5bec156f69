#pragma once
// TYarvMainController: the controller of the generator's main window (TFormYarvMain), and the
// one place where its parts are put together. It owns the project state (TYarvProjectState)
// and the presenters of the window's parts, each made with the window's view interface, the
// state, the navigator (TYarvNavigator: page switching and ribbon state) and the settings form
// (TYarvProjectForm: the settings record and the controls in step):
//   - TYarvWindowPresenter: start-up and shut-down, busy bracket, ribbon, help, logging;
//   - TYarvProjectPresenter: project life cycle, File menu, basic page, settings and controls;
//   - TYarvDataPresenter: the data page;
//   - TYarvPublishPresenter: prepare, publish and the publish pages;
//   - TYarvPicturesPresenter, TYarvLanguagesPresenter, TYarvOptionsPresenter: those pages.
// The presenters never call each other: what spans several parts of the window (its first show,
// the question before it closes) is run here, part by part, in its order. The window makes its
// controller and owns it; the presenters know the window only as IYarvMainView. Everything runs on the main thread, and all of it works on a window that is
// never shown (or on a stand-in view), which is how the tests drive it.

#include <functional>
#include <memory>

#include "generator/YarvDataPresenter.h"
#include "generator/YarvLanguagesPresenter.h"
#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
#include "generator/YarvOptionsPresenter.h"
#include "generator/YarvPicturesPresenter.h"
#include "generator/YarvProjectForm.h"
#include "generator/YarvProjectPresenter.h"
#include "generator/YarvProjectState.h"
#include "generator/YarvPublishPresenter.h"
#include "generator/YarvWindowPresenter.h"


// Replacements of the presenters whose commands tests want to see (an empty one: the standard
// presenter).
struct TYarvPresenterFactory {
    std::function<std::unique_ptr<TYarvProjectPresenter>(const TYarvPresenterParts&)> Project;
    std::function<std::unique_ptr<TYarvDataPresenter>(const TYarvPresenterParts&)> Data;
    std::function<std::unique_ptr<TYarvPublishPresenter>(const TYarvPresenterParts&)> Publish;
};

class TYarvMainController {
public:
    TYarvMainController(IYarvMainView& view, TGeneratorEnvironment environment,
                        const TYarvPresenterFactory& factory = {});
    ~TYarvMainController();
    TYarvMainController(const TYarvMainController&) = delete;
    TYarvMainController& operator=(const TYarvMainController&) = delete;

    // Hands the window the handlers of its controls' events, part by part (the window calls it
    // once, when its controls exist).
    void ConnectEvents();

    // ---- What several parts take part in
    // The window's first show: the window's start page, a fresh project, the generator's
    // languages, then the project of the command line (or the unattended run).
    void FormShow();
    // Whether the window may close: false when the publisher cancelled the question about
    // changes, or asked to save and the save was refused or failed.
    bool FormCloseQuery();

    IYarvMainView& View() const { return view_; }
    TYarvProjectState& State() { return state_; }
    TYarvNavigator& Navigator() { return navigator_; }
    TYarvProjectForm& Form() { return form_; }
    TYarvWindowPresenter& Window() const { return *window_; }
    TYarvProjectPresenter& Project() const { return *project_; }
    TYarvDataPresenter& Data() const { return *data_; }
    TYarvPublishPresenter& Publish() const { return *publish_; }
    TYarvPicturesPresenter& Pictures() const { return *pictures_; }
    TYarvLanguagesPresenter& Languages() const { return *languages_; }
    TYarvOptionsPresenter& Options() const { return *options_; }

private:
    IYarvMainView& view_;
    // Made first and ended last: every presenter works on it.
    TYarvProjectState state_;
    TYarvNavigator navigator_;
    TYarvProjectForm form_;
    std::unique_ptr<TYarvWindowPresenter> window_;
    std::unique_ptr<TYarvProjectPresenter> project_;
    std::unique_ptr<TYarvDataPresenter> data_;
    std::unique_ptr<TYarvPublishPresenter> publish_;
    std::unique_ptr<TYarvPicturesPresenter> pictures_;
    std::unique_ptr<TYarvLanguagesPresenter> languages_;
    std::unique_ptr<TYarvOptionsPresenter> options_;
};

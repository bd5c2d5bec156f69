/*
 * Builds the presenters of the main window over one shared state, navigator and settings form, and
 * runs the steps that span several of them. Every presenter gets the same references through the
 * parts record, so what one writes to the state the others can see. The constructor has to finish
 * before ConnectEvents, which goes through each presenter; FormShow and FormCloseQuery then call
 * them in a fixed order and pass results from one to the next.
 */
#include "generator/YarvMainController.h"

#include "generator/YarvMainView.h"

TYarvMainController::TYarvMainController(IYarvMainView& view, TGeneratorEnvironment environment,
                                         const TYarvPresenterFactory& factory)
    : view_(view), navigator_(view, state_), form_(view, state_, navigator_) {
    // The state, navigator and form are declared before the presenters, so they are already built
    // here and outlive them.
    const TYarvPresenterParts parts{view, state_, navigator_, form_};
    window_ = std::make_unique<TYarvWindowPresenter>(parts, std::move(environment));
    project_ = factory.Project ? factory.Project(parts) : std::make_unique<TYarvProjectPresenter>(parts);
    data_ = factory.Data ? factory.Data(parts) : std::make_unique<TYarvDataPresenter>(parts);
    publish_ = factory.Publish ? factory.Publish(parts) : std::make_unique<TYarvPublishPresenter>(parts);
    pictures_ = std::make_unique<TYarvPicturesPresenter>(parts);
    languages_ = std::make_unique<TYarvLanguagesPresenter>(parts);
    options_ = std::make_unique<TYarvOptionsPresenter>(parts);
}

TYarvMainController::~TYarvMainController() {
    // The end sequence runs while every presenter still exists.
    window_->FormDestroy();
}

void TYarvMainController::ConnectEvents() {
    window_->ConnectEvents();
    publish_->ConnectEvents();
    options_->ConnectEvents();
    pictures_->ConnectEvents();
    languages_->ConnectEvents();
    project_->ConnectEvents();
    data_->ConnectEvents();
}

void TYarvMainController::FormShow() {
    // When this returns false nothing below runs, so a later show does not reset the project that
    // is open.
    if (!window_->BeginFirstShow()) return;
    project_->ResetProject();
    languages_->FillGeneratorLanguageList();
    languages_->TranslateMainWindow();
    window_->ShowStartPage();
    // An unattended run ends the program here; a project named on the command line opens.
    const std::string file = window_->RunCommandLine();
    if (!file.empty()) project_->OpenFromCommandLine(file);
    window_->EndFirstShow();
}

bool TYarvMainController::FormCloseQuery() {
    if (project_->AskToSaveChanges()) return true;
    window_->CloseRefused();
    return false;
}

#include "generator/YarvMainController.h"

#include "generator/YarvMainView.h"

TYarvMainController::TYarvMainController(IYarvMainView& view, TGeneratorEnvironment environment,
                                         const TYarvPresenterFactory& factory)
    : view_(view), navigator_(view, state_) {
    const TYarvPresenterParts parts{view, state_, navigator_, *this};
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

// ---------------------------------------------------------------------------------------------
// TYarvPresenter

TYarvPresenter::TYarvPresenter(const TYarvPresenterParts& parts)
    : view_(parts.View), state_(parts.State), navigator_(parts.Navigator), controller_(parts.Controller) {}

TYarvWindowPresenter& TYarvPresenter::Window() const { return controller_.Window(); }
TYarvProjectPresenter& TYarvPresenter::Project() const { return controller_.Project(); }
TYarvDataPresenter& TYarvPresenter::Data() const { return controller_.Data(); }
TYarvPublishPresenter& TYarvPresenter::Publish() const { return controller_.Publish(); }
TYarvPicturesPresenter& TYarvPresenter::Pictures() const { return controller_.Pictures(); }
TYarvLanguagesPresenter& TYarvPresenter::Languages() const { return controller_.Languages(); }
TYarvOptionsPresenter& TYarvPresenter::Options() const { return controller_.Options(); }

bool TYarvPresenter::IsBusy() const { return state_.IsBusy(); }

void TYarvPresenter::OnCommand(std::string_view control, std::function<void()> command) {
    // Every command passes the busy guard: nothing starts while a worker runs.
    view_.OnClicked(control, [this, command = std::move(command)] {
        if (!IsBusy()) command();
    });
}

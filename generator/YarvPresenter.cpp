#include "generator/YarvPresenter.h"

#include <utility>

#include "generator/YarvMainView.h"
#include "generator/YarvProjectState.h"

TYarvPresenter::TYarvPresenter(const TYarvPresenterParts& parts)
    : view_(parts.View), state_(parts.State), navigator_(parts.Navigator), form_(parts.Form) {}

bool TYarvPresenter::IsBusy() const { return state_.IsBusy(); }

void TYarvPresenter::OnCommand(std::string_view control, std::function<void()> command) {
    // Every command passes the busy guard: nothing starts while a worker runs.
    view_.OnClicked(control, [this, command = std::move(command)] {
        if (!IsBusy()) command();
    });
}

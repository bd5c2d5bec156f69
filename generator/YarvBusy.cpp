/*
 * Pairs the busy window with a depth count in the project state, through two functions or a scope
 * object that calls them.
 */
#include "generator/YarvBusy.h"

#include <QCoreApplication>

#include "engine/ThreadBase.h"
#include "generator/YarvProjectState.h"

void BeginBusyLook(IYarvMainView& view, TYarvProjectState& state, TBusyLook look, TWorkProgress* progress) {
    ++state.BusyDepth;
    view.ShowBusyLook(look, progress);
}

void EndBusyLook(IYarvMainView& view, TYarvProjectState& state, TBusyLook look) {
    view.EndBusyLook(look);
    // Never drops below zero, even for an end without a begin.
    if (state.BusyDepth > 0) --state.BusyDepth;
    // Runs after the count has dropped, so the waiting events are handled with this bracket
    // already closed.
    QCoreApplication::processEvents();
}

void PumpWindowEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, kWorkerWaitStepMs); }

TBusyScope::TBusyScope(IYarvMainView& view, TYarvProjectState& state, TKind kind, TWorkProgress* progress)
    : view_(view), state_(state), look_(kind == TKind::Progress ? TBusyLook::Progress : TBusyLook::Publish) {
    BeginBusyLook(view_, state_, look_, progress);
}

TBusyScope::~TBusyScope() {
    try {
        EndBusyLook(view_, state_, look_);
    } catch (...) {
        // An end of busy never throws out of a clean-up.
    }
}

#pragma once
// The busy bracket of the main window: while a worker runs, the window shows a busy window and
// refuses commands and close requests (the busy guard reads TYarvProjectState::IsBusy). Brackets
// nest; each begin has its end.

#include "generator/YarvMainView.h"

class TWorkProgress;
class TYarvProjectState;

// Shows the busy look and counts the bracket in the state.
void BeginBusyLook(IYarvMainView& view, TYarvProjectState& state, TBusyLook look, TWorkProgress* progress);
// Ends the busy look and the bracket, then lets the window's waiting events run.
void EndBusyLook(IYarvMainView& view, TYarvProjectState& state, TBusyLook look);

// The window's event pump for waits on a worker (40 ms steps).
void PumpWindowEvents();

// Brackets a project operation: busy now, no longer busy when the scope ends, whatever happens.
class TBusyScope {
public:
    enum class TKind { Progress, Publish };
    TBusyScope(IYarvMainView& view, TYarvProjectState& state, TKind kind = TKind::Progress,
               TWorkProgress* progress = nullptr);
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    IYarvMainView& view_;
    TYarvProjectState& state_;
    TBusyLook look_;
};

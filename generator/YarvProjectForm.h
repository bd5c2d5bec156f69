#pragma once
// TYarvProjectForm: the settings-to-form mapping of the main window, which every part that needs
// the settings record and the controls in step takes: FillFormFromConfig shows the project's
// settings in the pages' controls, FillConfigFromForm copies the controls back into the record
// and tells whether anything changed. The binding table (YarvMainBinding.h) does the controls
// that show a setting as it is, this class the ones whose value is computed (publication name,
// project file and dates, player size, control bar, languages). It works on the view and the
// shared project state only; the controller makes one and hands it to the presenters.

class IYarvMainView;
class TYarvNavigator;
class TYarvProjectState;

class TYarvProjectForm {
public:
    TYarvProjectForm(IYarvMainView& view, TYarvProjectState& state, TYarvNavigator& navigator)
        : view_(view), state_(state), navigator_(navigator) {}
    TYarvProjectForm(const TYarvProjectForm&) = delete;
    TYarvProjectForm& operator=(const TYarvProjectForm&) = delete;

    // Settings record -> controls (every bound control starts from one defined state first).
    void FillFormFromConfig();
    void ResetBoundControls();
    void FillChoicesFromConfig();
    // Controls -> settings record; true when the record changed, a command changed the project
    // (PendingFormChange) or it was changed before (SettingsChanged, which it then sets).
    bool FillConfigFromForm();

private:
    IYarvMainView& view_;
    TYarvProjectState& state_;
    TYarvNavigator& navigator_;
};

#pragma once
// The binding table of the main window's settings pages: which project setting (a TQrnConfig
// field, by its name in the settings document) each control shows, the control's name and the
// text id it is shown with. The one table drives the three directions:
//   - FillBoundControls: settings -> controls (FillFormFromConfig),
//   - ReadBoundControls: controls -> settings (FillConfigFromForm),
//   - ResetBoundControls: every bound control to its defined state (empty, unchecked, no run
//     mode chosen) before a fill.
// Controls whose value is computed (the publication name, the project file and its dates, the
// choice lists, the languages, the pictures) are not in the table; the controller handles them
// after the table.
//
// The rows are in fill order, and the order matters: a check box's rule runs when the fill
// changes it, and the run mode's rule and the start file's rule change boxes filled before them.
// The one rule that must run between two rows is the StartFileRule row.

#include <functional>
#include <variant>
#include <vector>

#include "engine/clQrnConfig.h"

class IYarvMainView;

enum class TBindKind {
    Text,           // a text field shows a text setting
    Check,          // a check box shows a flag; its rule runs when the fill changes it
    CheckSilent,    // a check box filled without its rule
    RunMode,        // a flag shown by two radio buttons: Control for true, Partner for false
    StartFileRule,  // no setting: the start file's rule runs here during the fill
};

using TBoundField = std::variant<std::monostate, std::string TQrnConfig::*, bool TQrnConfig::*>;

struct TFormBinding {
    const char* Setting = "";     // the setting's name in the settings document
    TBindKind Kind = TBindKind::Text;
    TBoundField Field;
    const char* Control = "";     // the control's objectName
    // The text id the control is shown with: a box's own caption, a text field's label; 0 none.
    int Tag = 0;
    const char* Partner = nullptr;     // RunMode: the radio button checked for false
    const char* EmptyShows = nullptr;  // Text: what the field shows for an empty setting

    bool HasSetting() const { return Field.index() != 0; }
};

const std::vector<TFormBinding>& MainFormBindings();

// startFileRule runs where the table has its StartFileRule row.
void FillBoundControls(IYarvMainView& view, const TQrnConfig& config, const std::function<void()>& startFileRule);
// True when a setting took a different value.
bool ReadBoundControls(const IYarvMainView& view, TQrnConfig& config);
void ResetBoundControls(IYarvMainView& view);

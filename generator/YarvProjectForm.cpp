// The settings-to-form mapping of the main window. Settings and controls meet only here: the
// binding table (YarvMainBinding.cpp) does the controls that show a setting as it is, this file
// the ones whose value is computed (publication name, project file and dates, player size,
// control bar, languages).

#include <algorithm>
#include <string>
#include <vector>

#include "generator/YarvProjectForm.h"
#include "generator/YarvLanguageChoices.h"
#include "generator/YarvMainBinding.h"
#include "generator/YarvMainControls.h"
#include "generator/YarvMainView.h"
#include "generator/YarvOptionRules.h"
#include "generator/YarvProjectState.h"
#include "engine/ProjectFolders.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"
#include "shared/core/drellLanguage.h"

namespace {

// The combo index and TQrnConfig::PlayerSizeType are the same number: FillConfigFromForm stores
// the index unchanged, so the order of the combo's entries is part of the stored settings.
constexpr int kPlayerSizeCustomIndex = 3;
// Shown in the width and height boxes whenever the size is not the custom one. FillConfigFromForm
// stores 0 for those sizes, so these two numbers reach the record only with the custom size.
constexpr int kDefaultPlayerWidth = 870;
constexpr int kDefaultPlayerHeight = 640;

// Combo index of a control-bar position (1 top, 2 bottom, 3 left, 4 right); -1 outside 1 to 4.
int ControlBarIndexOfPosition(int position) {
    // Index 0 of the combo means no bar, so it never comes from here. This table and
    // ControlBarPositionOfIndex must stay each other's inverse: position 3 gives index 1, and
    // index 1 gives position 3 again. If only one side changed, filling the form and reading it
    // back would move the bar.
    switch (position) {
        case 1:
            return 4;
        case 2:
            return 2;
        case 3:
            return 1;
        case 4:
            return 3;
        default:
            return -1;
    }
}

// Returns 0 for index 0 (no bar) and for -1 (nothing chosen); FillConfigFromForm takes 0 as "bar
// off".
int ControlBarPositionOfIndex(int index) {
    switch (index) {
        case 1:
            return 3;
        case 2:
            return 2;
        case 3:
            return 4;
        case 4:
            return 1;
        default:
            return 0;
    }
}

// Notes whether a computed setting changed.
class TExtract {
public:
    // Compares before it assigns, so writing the same value again does not count as a change.
    // Callers name the type (Take<std::int32_t>) where the setting and the value could deduce
    // different ones; the value is then converted before the comparison.
    template <typename T>
    void Take(T& setting, const T& value) {
        if (!(setting == value)) {
            setting = value;
            Changed = true;
        }
    }
    // Goes only from false to true, so one TExtract can collect the outcome of a whole series of
    // Take calls.
    bool Changed = false;
};

// Accepts null for a state without a file list and answers false then.
bool StartFileNamesPowerPointViewer(const TQrnFiles* files) {
    return files != nullptr && files->StartFileIsPowerPointViewer();
}

}  // namespace

// Puts the controls into one starting state, so that nothing of the previously shown project stays
// behind where the next fill sets no value. The call with the leading :: goes to the binding
// table's free function; without the :: this method would be looked up instead.
void TYarvProjectForm::ResetBoundControls() {
    ::ResetBoundControls(view_);
    for (const char* edit : {YarvControl::EditOutputname, YarvControl::EditQrnFilePath, YarvControl::EditQrnFileCreationDate, YarvControl::EditQrnFileModifyDate}) {
        view_.SetControlText(edit, std::string(), true);
    }
    // The per-type copies of the own-data-file box show the master's state, which is unchecked now.
    for (const char* box : {YarvControl::TrCheckBoxEveryFileInItsOwnQrf_PDF, YarvControl::TrCheckBoxEveryFileInItsOwnQrf_PPT,
                            YarvControl::TrCheckBoxEveryFileInItsOwnQrf_Excel, YarvControl::TrCheckBoxEveryFileInItsOwnQrf_Flash}) {
        view_.SetControlChecked(box, false, true);
    }
    // The addresses are open for editing only while the matching viewer is allowed;
    // FillFormFromConfig sets both again from the check boxes after the fill.
    view_.SetControlEnabled(YarvControl::EditPPTViewerDownloadURL, false);
    view_.SetControlEnabled(YarvControl::EditExcelViewerDownloadURL, false);
    // The boxes the run modes' rules disable start enabled.
    for (const char* box : {YarvControl::TrCheckBoxExeDeleteAllFiles, YarvControl::TrCheckBoxExeRunUnprotected, YarvControl::TrCheckBoxRegisterDLLOCX,
                            YarvControl::TrCheckBoxCompatibilityMode, YarvControl::TrCheckBoxDisplayVirtualFiles}) {
        view_.SetControlEnabled(box, true);
    }
    // An empty combo has no entry 0 to choose, so it gets -1.
    for (const char* combo : {YarvControl::ComboBoxPlayerSize, YarvControl::ComboBoxControlBar}) {
        view_.SetChoiceIndex(combo, view_.ChoiceCount(combo) > 0 ? 0 : -1, true);
    }
    view_.SetChoiceIndex(YarvControl::ComboBoxDefaultLanguage, -1, true);
    view_.SetCheckedEntries(YarvControl::CheckListBoxLanguages, {});
    view_.SetControlValue(YarvControl::EditWidth, kDefaultPlayerWidth);
    view_.SetControlValue(YarvControl::EditHeight, kDefaultPlayerHeight);
}

// Works in a fixed order: reset, bound controls, computed values, enabled states. The enabled
// states come last because some of them are read from the check boxes just filled. Without a
// settings record it returns before the reset and leaves the controls as they are.
void TYarvProjectForm::FillFormFromConfig() {
    GetLog().Debug("Filling Config in Form...");
    if (!state_.Config) return;
    const TQrnConfig& c = *state_.Config;
    ResetBoundControls();

    // The function passed along carries the start file's rules, which need the file list and the
    // navigator besides the view and the record. A start file that is the PowerPoint viewer forces
    // compatibility mode on and locks its box; ResetBoundControls enables the box again for the
    // next project.
    FillBoundControls(view_, c, [this] {
        if (StartFileNamesPowerPointViewer(state_.Files.get())) {
            view_.SetControlChecked(YarvControl::TrCheckBoxCompatibilityMode, true, false);
            view_.SetControlEnabled(YarvControl::TrCheckBoxCompatibilityMode, false);
        }
        CheckStartFileCompatibility(view_, state_, navigator_);
    });

    // Computed values
    view_.SetControlText(YarvControl::EditOutputname, state_.PublicationName, false);
    view_.SetControlText(YarvControl::EditQrnFilePath, state_.ProjectFile, false);
    view_.SetControlText(YarvControl::EditQrnFileCreationDate, DateToIsoText(c.CreationDate), false);
    view_.SetControlText(YarvControl::EditQrnFileModifyDate, DateToIsoText(c.LastModifyDate), false);
    FillChoicesFromConfig();

    // Enabled states: what a filled form offers, and the rules of boxes the fill may not have
    // changed (the reset unchecked them silently).
    for (const char* control : {YarvControl::EditVideoStreamingURL, YarvControl::LabelVideoStreamingURL, YarvControl::TrCheckBoxSnapShotTool,
                                YarvControl::TrCheckBoxAllowSavePPT, YarvControl::TrCheckBoxAllowSaveExcel}) {
        view_.SetControlEnabled(control, true);
    }
    // Follows the record, while the two address boxes below follow their check boxes as the form
    // shows them now.
    SetPdfViewerOptionsEnabled(view_, c.UseMoskPDFViewer);
    view_.SetControlEnabled(YarvControl::EditPPTViewerDownloadURL, view_.ControlChecked(YarvControl::TrCheckBoxAllowPPTViewer));
    view_.SetControlEnabled(YarvControl::EditExcelViewerDownloadURL, view_.ControlChecked(YarvControl::TrCheckBoxAllowExcelViewer));

    GetLog().Debug("Config filled in form");
}

// Expects a settings record: it dereferences state_.Config without a test, which
// FillFormFromConfig has made before calling.
void TYarvProjectForm::FillChoicesFromConfig() {
    const TQrnConfig& c = *state_.Config;

    // Player size: only the custom size shows its own width and height.
    const int sizeIndex = (c.PlayerSizeType >= 1 && c.PlayerSizeType <= 3) ? c.PlayerSizeType : 0;
    // A stored type outside 1 to 3 shows entry 0. Type 7, for example, gives index 0 with 870 x
    // 640 in the size boxes, while type 3 shows the record's own width and height.
    view_.SetChoiceIndex(YarvControl::ComboBoxPlayerSize, sizeIndex, false);
    view_.SetControlValue(YarvControl::EditWidth, c.PlayerSizeType == 3 ? c.PlayerWidth : kDefaultPlayerWidth);
    view_.SetControlValue(YarvControl::EditHeight, c.PlayerSizeType == 3 ? c.PlayerHeight : kDefaultPlayerHeight);
    // Asks the combo for its index again instead of using sizeIndex, so the size boxes follow what
    // is really chosen.
    SetFlashSizeEnabled(view_, view_.ChoiceIndex(YarvControl::ComboBoxPlayerSize) == kPlayerSizeCustomIndex);

    // Publication languages and the default one
    TStrings tokens;
    // The record keeps the languages as codes separated by semicolons, while the list box is
    // checked by display name. A token without a display name is left out.
    SplitToList(c.Languages, ";", tokens);
    std::vector<std::string> names;
    for (const std::string& token : tokens) {
        std::string name = TdrellLanguage::DisplayNameOf(TrimText(token));
        if (!name.empty()) names.push_back(std::move(name));
    }
    view_.SetCheckedEntries(YarvControl::CheckListBoxLanguages, names);
    // Clears the choice first, so a default language without a display name leaves the combo empty
    // and does not keep an earlier selection.
    view_.SetChoiceIndex(YarvControl::ComboBoxDefaultLanguage, -1, true);
    const std::string defaultName = TdrellLanguage::DisplayNameOf(c.DefaultLanguage);
    if (!defaultName.empty()) view_.SelectChoice(YarvControl::ComboBoxDefaultLanguage, defaultName, true);

    // Control bar: none, or the index of its position
    if (!c.UseControlBar) {
        view_.SetChoiceIndex(YarvControl::ComboBoxControlBar, 0, false);
    } else {
        const int index = ControlBarIndexOfPosition(c.ControlBarPosition);
        // A position outside 1 to 4 has no entry, and the combo then stays as it was.
        if (index >= 0) view_.SetChoiceIndex(YarvControl::ComboBoxControlBar, index, false);
    }
}

// Reads the controls back in the reverse direction of FillFormFromConfig and collects in x whether
// a value differs. The result also takes in changes noted earlier, so true does not mean that this
// call found one.
bool TYarvProjectForm::FillConfigFromForm() {
    GetLog().Debug("Extracting from form...");
    bool result = state_.PendingFormChange;
    // The note is used up by this call, even when there is no record; from then on the change
    // lives in SettingsChanged, if a record exists.
    state_.PendingFormChange = false;
    if (!state_.Config) return result;
    TQrnConfig& c = *state_.Config;
    TExtract x;

    // Set directly and not through x.Take: the time differs on nearly every call and would make
    // each one report a change.
    c.LastModifyDate = Now();
    // A project last written by another generator version counts as changed here. On opening,
    // ShowLoadedProject clears that mark again after its own call.
    x.Take<std::int32_t>(c.GeneratorMajorVersion, state_.VersionMajor);
    x.Take<std::int32_t>(c.GeneratorMinorVersion, state_.VersionMinor);
    if (ReadBoundControls(view_, c)) x.Changed = true;
    {
        // A name that is no usable file name keeps the old one (or the project's name).
        std::string name = TrimText(view_.ControlText(YarvControl::EditOutputname));
        if (!IsValidPublicationName(name)) {
            // The name already in the state comes first; the project's name is used only when that
            // one is not valid either.
            name = IsValidPublicationName(state_.PublicationName) ? state_.PublicationName : state_.GetProjectName();
        }
        x.Take(state_.PublicationName, name);
    }

    // No selection (-1) is stored as type 0.
    const int sizeIndex = std::max(view_.ChoiceIndex(YarvControl::ComboBoxPlayerSize), 0);
    x.Take<std::int32_t>(c.PlayerSizeType, sizeIndex);
    // Only the custom size keeps numbers. With index 3 and 1000 in the box the record gets 1000;
    // with index 1 it gets 0, whatever the box shows.
    x.Take<std::int32_t>(c.PlayerWidth, sizeIndex == kPlayerSizeCustomIndex ? view_.ControlValue(YarvControl::EditWidth) : 0);
    x.Take<std::int32_t>(c.PlayerHeight, sizeIndex == kPlayerSizeCustomIndex ? view_.ControlValue(YarvControl::EditHeight) : 0);
    {
        const int bar = view_.ChoiceIndex(YarvControl::ComboBoxControlBar);
        const int position = ControlBarPositionOfIndex(bar);
        x.Take(c.UseControlBar, position != 0);
        // With the bar off the stored position stays untouched, so the record still knows the last
        // one.
        if (position != 0) x.Take<std::int32_t>(c.ControlBarPosition, position);
    }
    {
        std::string first;
        std::string list;
        // Yields the checked languages as a code list, and the code that stands in when the chosen
        // default cannot be used.
        CollectProjectLanguages(view_, first, list);
        std::string defaultLanguage = first;
        if (view_.ChoiceIndex(YarvControl::ComboBoxDefaultLanguage) >= 0) {
            defaultLanguage = TdrellLanguage::CodeOfId(LanguageIdFromName(view_.ChoiceText(YarvControl::ComboBoxDefaultLanguage)));
        }
        // The default must be one of the publication's languages. With the list "de;en" and "fr"
        // chosen as default, the stored default becomes the code in first.
        if (defaultLanguage.empty() || !TdrellLanguage::CodeListHasCode(list, defaultLanguage)) defaultLanguage = first;
        x.Take(c.Languages, list);
        x.Take(c.DefaultLanguage, defaultLanguage);
    }

    if (x.Changed) result = true;
    GetLog().Debug(std::string("Settings changed: ") + (result ? "true" : "false"));
    // SettingsChanged is sticky: once set, each later call returns true, even if no control
    // differs any more, until other code clears the flag. The log line above shows the result
    // before this flag is added.
    if (state_.SettingsChanged) result = true;
    if (result) state_.SettingsChanged = true;
    GetLog().Debug("Form Extracted.");
    return result;
}

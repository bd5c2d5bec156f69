// The settings-to-form mapping of the main window: FillFormFromConfig shows the project's
// settings in the pages' controls, FillConfigFromForm copies the controls back into the record
// and tells whether anything changed. Settings and controls meet only here: the binding table
// (YarvMainBinding.cpp) does the controls that show a setting as it is, this file the ones
// whose value is computed (publication name, project file and dates, player size, control bar,
// languages).

#include <algorithm>
#include <string>
#include <vector>

#include "YarvMainBinding.h"
#include "YarvMainControls.h"
#include "YarvMainController.h"
#include "YarvProjectPaths.h"
#include "ZyLog.h"
#include "Zyfile.h"
#include "acrdbUtilsSplit.h"
#include "clQrnConfig.h"
#include "clQrnfile.h"
#include "drellLanguage.h"

namespace {

constexpr int kPlayerSizeCustomIndex = 3;
constexpr int kDefaultPlayerWidth = 870;
constexpr int kDefaultPlayerHeight = 640;

// Combo index of a control-bar position (1 top, 2 bottom, 3 left, 4 right); -1 outside 1 to 4.
int ControlBarIndexOfPosition(int position) {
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
    template <typename T>
    void Take(T& setting, const T& value) {
        if (!(setting == value)) {
            setting = value;
            Changed = true;
        }
    }
    bool Changed = false;
};

bool StartFileNamesPowerPointViewer(const TQrnFiles* files) {
    return files != nullptr && files->StartFileIsPowerPointViewer();
}

}  // namespace

void TYarvProjectPresenter::ResetBoundControls() {
    IYarvMainView& v = view_;
    ::ResetBoundControls(v);
    for (const char* edit : {YarvControl::EditOutputname, YarvControl::EditQrnFilePath, YarvControl::EditQrnFileCreationDate, YarvControl::EditQrnFileModifyDate}) {
        v.SetControlText(edit, std::string(), true);
    }
    // The per-type copies of the own-data-file box show the master's state, which is unchecked now.
    for (const char* box : {YarvControl::TrCheckBoxEveryFileInItsOwnQrf_PDF, YarvControl::TrCheckBoxEveryFileInItsOwnQrf_PPT,
                            YarvControl::TrCheckBoxEveryFileInItsOwnQrf_Excel, YarvControl::TrCheckBoxEveryFileInItsOwnQrf_Flash}) {
        v.SetControlChecked(box, false, true);
    }
    v.SetControlEnabled(YarvControl::EditPPTViewerDownloadURL, false);
    v.SetControlEnabled(YarvControl::EditExcelViewerDownloadURL, false);
    // The boxes the run modes' rules disable start enabled.
    for (const char* box : {YarvControl::TrCheckBoxExeDeleteAllFiles, YarvControl::TrCheckBoxExeRunUnprotected, YarvControl::TrCheckBoxRegisterDLLOCX,
                            YarvControl::TrCheckBoxCompatibilityMode, YarvControl::TrCheckBoxDisplayVirtualFiles}) {
        v.SetControlEnabled(box, true);
    }
    for (const char* combo : {YarvControl::ComboBoxPlayerSize, YarvControl::ComboBoxControlBar}) {
        v.SetChoiceIndex(combo, v.ChoiceCount(combo) > 0 ? 0 : -1, true);
    }
    v.SetChoiceIndex(YarvControl::ComboBoxDefaultLanguage, -1, true);
    v.SetCheckedEntries(YarvControl::CheckListBoxLanguages, {});
    v.SetControlValue(YarvControl::EditWidth, kDefaultPlayerWidth);
    v.SetControlValue(YarvControl::EditHeight, kDefaultPlayerHeight);
}

void TYarvProjectPresenter::FillFormFromConfig() {
    GetLog().Debug("Filling Config in Form...");
    if (!state_.Config) return;
    const TQrnConfig& c = *state_.Config;
    IYarvMainView& v = view_;
    ResetBoundControls();

    FillBoundControls(v, c, [this, &v] {
        if (StartFileNamesPowerPointViewer(state_.Files.get())) {
            v.SetControlChecked(YarvControl::TrCheckBoxCompatibilityMode, true, false);
            v.SetControlEnabled(YarvControl::TrCheckBoxCompatibilityMode, false);
        }
        Options().CheckStartFileCompatibility();
    });

    // Computed values
    v.SetControlText(YarvControl::EditOutputname, state_.PublicationName, false);
    v.SetControlText(YarvControl::EditQrnFilePath, state_.ProjectFile, false);
    v.SetControlText(YarvControl::EditQrnFileCreationDate, DateToIsoText(c.CreationDate), false);
    v.SetControlText(YarvControl::EditQrnFileModifyDate, DateToIsoText(c.LastModifyDate), false);
    FillChoicesFromConfig();

    // Enabled states: what a filled form offers, and the rules of boxes the fill may not have
    // changed (the reset unchecked them silently).
    for (const char* control : {YarvControl::EditVideoStreamingURL, YarvControl::LabelVideoStreamingURL, YarvControl::TrCheckBoxSnapShotTool,
                                YarvControl::TrCheckBoxAllowSavePPT, YarvControl::TrCheckBoxAllowSaveExcel}) {
        v.SetControlEnabled(control, true);
    }
    Options().SetPdfViewerOptionsEnabled(c.UseMoskPDFViewer);
    v.SetControlEnabled(YarvControl::EditPPTViewerDownloadURL, v.ControlChecked(YarvControl::TrCheckBoxAllowPPTViewer));
    v.SetControlEnabled(YarvControl::EditExcelViewerDownloadURL, v.ControlChecked(YarvControl::TrCheckBoxAllowExcelViewer));

    GetLog().Debug("Config filled in form");
}

void TYarvProjectPresenter::FillChoicesFromConfig() {
    const TQrnConfig& c = *state_.Config;
    IYarvMainView& v = view_;

    // Player size: only the custom size shows its own width and height.
    const int sizeIndex = (c.PlayerSizeType >= 1 && c.PlayerSizeType <= 3) ? c.PlayerSizeType : 0;
    v.SetChoiceIndex(YarvControl::ComboBoxPlayerSize, sizeIndex, false);
    v.SetControlValue(YarvControl::EditWidth, c.PlayerSizeType == 3 ? c.PlayerWidth : kDefaultPlayerWidth);
    v.SetControlValue(YarvControl::EditHeight, c.PlayerSizeType == 3 ? c.PlayerHeight : kDefaultPlayerHeight);
    Options().SetFlashSizeEnabled(v.ChoiceIndex(YarvControl::ComboBoxPlayerSize) == kPlayerSizeCustomIndex);

    // Publication languages and the default one
    TStrings tokens;
    SplitToList(c.Languages, ";", tokens);
    std::vector<std::string> names;
    for (const std::string& token : tokens) {
        std::string name = TdrellLanguage::DisplayNameOf(TrimText(token));
        if (!name.empty()) names.push_back(std::move(name));
    }
    v.SetCheckedEntries(YarvControl::CheckListBoxLanguages, names);
    v.SetChoiceIndex(YarvControl::ComboBoxDefaultLanguage, -1, true);
    const std::string defaultName = TdrellLanguage::DisplayNameOf(c.DefaultLanguage);
    if (!defaultName.empty()) v.SelectChoice(YarvControl::ComboBoxDefaultLanguage, defaultName, true);

    // Control bar: none, or the index of its position
    if (!c.UseControlBar) {
        v.SetChoiceIndex(YarvControl::ComboBoxControlBar, 0, false);
    } else {
        const int index = ControlBarIndexOfPosition(c.ControlBarPosition);
        if (index >= 0) v.SetChoiceIndex(YarvControl::ComboBoxControlBar, index, false);
    }
}

bool TYarvProjectPresenter::FillConfigFromForm() {
    GetLog().Debug("Extracting from form...");
    bool result = state_.PendingFormChange;
    state_.PendingFormChange = false;
    if (!state_.Config) return result;
    TQrnConfig& c = *state_.Config;
    IYarvMainView& v = view_;
    TExtract x;

    c.LastModifyDate = Now();
    x.Take<std::int32_t>(c.GeneratorMajorVersion, state_.VersionMajor);
    x.Take<std::int32_t>(c.GeneratorMinorVersion, state_.VersionMinor);
    if (ReadBoundControls(v, c)) x.Changed = true;
    {
        // A name that is no usable file name keeps the old one (or the project's name).
        std::string name = TrimText(v.ControlText(YarvControl::EditOutputname));
        if (!IsValidPublicationName(name)) {
            name = IsValidPublicationName(state_.PublicationName) ? state_.PublicationName : state_.GetProjectName();
        }
        x.Take(state_.PublicationName, name);
    }

    const int sizeIndex = std::max(v.ChoiceIndex(YarvControl::ComboBoxPlayerSize), 0);
    x.Take<std::int32_t>(c.PlayerSizeType, sizeIndex);
    x.Take<std::int32_t>(c.PlayerWidth, sizeIndex == kPlayerSizeCustomIndex ? v.ControlValue(YarvControl::EditWidth) : 0);
    x.Take<std::int32_t>(c.PlayerHeight, sizeIndex == kPlayerSizeCustomIndex ? v.ControlValue(YarvControl::EditHeight) : 0);
    {
        const int bar = v.ChoiceIndex(YarvControl::ComboBoxControlBar);
        const int position = ControlBarPositionOfIndex(bar);
        x.Take(c.UseControlBar, position != 0);
        if (position != 0) x.Take<std::int32_t>(c.ControlBarPosition, position);
    }
    {
        std::string first;
        std::string list;
        Languages().CollectProjectLanguages(first, list);
        std::string defaultLanguage = first;
        if (v.ChoiceIndex(YarvControl::ComboBoxDefaultLanguage) >= 0) {
            defaultLanguage = TdrellLanguage::CodeOfId(LanguageIdFromName(v.ChoiceText(YarvControl::ComboBoxDefaultLanguage)));
        }
        if (defaultLanguage.empty() || !TdrellLanguage::CodeListHasCode(list, defaultLanguage)) defaultLanguage = first;
        x.Take(c.Languages, list);
        x.Take(c.DefaultLanguage, defaultLanguage);
    }

    if (x.Changed) result = true;
    GetLog().Debug(std::string("Settings changed: ") + (result ? "true" : "false"));
    if (state_.SettingsChanged) result = true;
    if (result) state_.SettingsChanged = true;
    GetLog().Debug("Form Extracted.");
    return result;
}

// The settings-to-form mapping of the main window: FillFormFromConfig shows the project's
// settings in the pages' controls, FillConfigFromForm copies the controls back into the record
// and tells whether anything changed. Settings and controls meet only here: the binding table
// (YarvMainBinding.cpp) does the controls that show a setting as it is, this file the ones
// whose value is computed (publication name, project file and dates, player size, control bar,
// languages).

#include <algorithm>
#include <string>
#include <vector>

#include "generator/YarvMainBinding.h"
#include "generator/YarvMainController.h"
#include "generator/YarvProjectPaths.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zyfile.h"
#include "engine/acrdbUtilsSplit.h"
#include "engine/clQrnConfig.h"
#include "engine/clQrnfile.h"
#include "shared/core/drellLanguage.h"
#include "generator/mainNewFrm.h"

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

void TYarvMainController::ResetBoundControls() {
    IYarvMainView& v = view_;
    ::ResetBoundControls(v);
    for (const char* edit : {"EditOutputname", "EditQrnFilePath", "EditQrnFileCreationDate", "EditQrnFileModifyDate"}) {
        v.SetControlText(edit, std::string(), true);
    }
    // The per-type copies of the own-data-file box show the master's state, which is unchecked now.
    for (const char* box : {"TrCheckBoxEveryFileInItsOwnQrf_PDF", "TrCheckBoxEveryFileInItsOwnQrf_PPT",
                            "TrCheckBoxEveryFileInItsOwnQrf_Excel", "TrCheckBoxEveryFileInItsOwnQrf_Flash"}) {
        v.SetControlChecked(box, false, true);
    }
    v.SetControlEnabled("EditPPTViewerDownloadURL", false);
    v.SetControlEnabled("EditExcelViewerDownloadURL", false);
    // The boxes the run modes' rules disable start enabled.
    for (const char* box : {"TrCheckBoxExeDeleteAllFiles", "TrCheckBoxExeRunUnprotected", "TrCheckBoxRegisterDLLOCX",
                            "TrCheckBoxCompatibilityMode", "TrCheckBoxDisplayVirtualFiles"}) {
        v.SetControlEnabled(box, true);
    }
    for (const char* combo : {"ComboBoxPlayerSize", "ComboBoxControlBar"}) {
        v.SetChoiceIndex(combo, v.ChoiceCount(combo) > 0 ? 0 : -1, true);
    }
    v.SetChoiceIndex("ComboBoxDefaultLanguage", -1, true);
    v.SetCheckedEntries("CheckListBoxLanguages", {});
    v.SetControlValue("EditWidth", kDefaultPlayerWidth);
    v.SetControlValue("EditHeight", kDefaultPlayerHeight);
}

void TYarvMainController::FillFormFromConfig() {
    GetLog().Debug("Filling Config in Form...");
    if (!Config) return;
    const TQrnConfig& c = *Config;
    IYarvMainView& v = view_;
    ResetBoundControls();

    FillBoundControls(v, c, [this, &v] {
        if (StartFileNamesPowerPointViewer(Files.get())) {
            v.SetControlChecked("TrCheckBoxCompatibilityMode", true, false);
            v.SetControlEnabled("TrCheckBoxCompatibilityMode", false);
        }
        CheckStartFileCompatibility();
    });

    // Computed values
    v.SetControlText("EditOutputname", PublicationName, false);
    v.SetControlText("EditQrnFilePath", ProjectFile, false);
    v.SetControlText("EditQrnFileCreationDate", DateToIsoText(c.CreationDate), false);
    v.SetControlText("EditQrnFileModifyDate", DateToIsoText(c.LastModifyDate), false);
    FillChoicesFromConfig();

    // Enabled states: what a filled form offers, and the rules of boxes the fill may not have
    // changed (the reset unchecked them silently).
    for (const char* control : {"EditVideoStreamingURL", "LabelVideoStreamingURL", "TrCheckBoxSnapShotTool",
                                "TrCheckBoxAllowSavePPT", "TrCheckBoxAllowSaveExcel"}) {
        v.SetControlEnabled(control, true);
    }
    SetPdfViewerOptionsEnabled(c.UseMoskPDFViewer);
    v.SetControlEnabled("EditPPTViewerDownloadURL", v.ControlChecked("TrCheckBoxAllowPPTViewer"));
    v.SetControlEnabled("EditExcelViewerDownloadURL", v.ControlChecked("TrCheckBoxAllowExcelViewer"));

    GetLog().Debug("Config filled in form");
}

void TYarvMainController::FillChoicesFromConfig() {
    const TQrnConfig& c = *Config;
    IYarvMainView& v = view_;

    // Player size: only the custom size shows its own width and height.
    const int sizeIndex = (c.PlayerSizeType >= 1 && c.PlayerSizeType <= 3) ? c.PlayerSizeType : 0;
    v.SetChoiceIndex("ComboBoxPlayerSize", sizeIndex, false);
    v.SetControlValue("EditWidth", c.PlayerSizeType == 3 ? c.PlayerWidth : kDefaultPlayerWidth);
    v.SetControlValue("EditHeight", c.PlayerSizeType == 3 ? c.PlayerHeight : kDefaultPlayerHeight);
    SetFlashSizeEnabled(v.ChoiceIndex("ComboBoxPlayerSize") == kPlayerSizeCustomIndex);

    // Publication languages and the default one
    TStrings tokens;
    SplitToList(c.Languages, ";", tokens);
    std::vector<std::string> names;
    for (const std::string& token : tokens) {
        std::string name = TdrellLanguage::DisplayNameOf(TrimText(token));
        if (!name.empty()) names.push_back(std::move(name));
    }
    v.SetCheckedEntries("CheckListBoxLanguages", names);
    v.SetChoiceIndex("ComboBoxDefaultLanguage", -1, true);
    const std::string defaultName = TdrellLanguage::DisplayNameOf(c.DefaultLanguage);
    if (!defaultName.empty()) v.SelectChoice("ComboBoxDefaultLanguage", defaultName, true);

    // Control bar: none, or the index of its position
    if (!c.UseControlBar) {
        v.SetChoiceIndex("ComboBoxControlBar", 0, false);
    } else {
        const int index = ControlBarIndexOfPosition(c.ControlBarPosition);
        if (index >= 0) v.SetChoiceIndex("ComboBoxControlBar", index, false);
    }
}

bool TYarvMainController::FillConfigFromForm() {
    GetLog().Debug("Extracting from form...");
    bool result = PendingFormChange;
    PendingFormChange = false;
    if (!Config) return result;
    TQrnConfig& c = *Config;
    IYarvMainView& v = view_;
    TExtract x;

    c.LastModifyDate = Now();
    x.Take<std::int32_t>(c.GeneratorMajorVersion, VersionMajor);
    x.Take<std::int32_t>(c.GeneratorMinorVersion, VersionMinor);
    if (ReadBoundControls(v, c)) x.Changed = true;
    {
        // A name that is no usable file name keeps the old one (or the project's name).
        std::string name = TrimText(v.ControlText("EditOutputname"));
        if (!IsValidPublicationName(name)) {
            name = IsValidPublicationName(PublicationName) ? PublicationName : GetProjectName();
        }
        x.Take(PublicationName, name);
    }

    const int sizeIndex = std::max(v.ChoiceIndex("ComboBoxPlayerSize"), 0);
    x.Take<std::int32_t>(c.PlayerSizeType, sizeIndex);
    x.Take<std::int32_t>(c.PlayerWidth, sizeIndex == kPlayerSizeCustomIndex ? v.ControlValue("EditWidth") : 0);
    x.Take<std::int32_t>(c.PlayerHeight, sizeIndex == kPlayerSizeCustomIndex ? v.ControlValue("EditHeight") : 0);
    {
        const int bar = v.ChoiceIndex("ComboBoxControlBar");
        const int position = ControlBarPositionOfIndex(bar);
        x.Take(c.UseControlBar, position != 0);
        if (position != 0) x.Take<std::int32_t>(c.ControlBarPosition, position);
    }
    {
        std::string first;
        std::string list;
        CollectProjectLanguages(first, list);
        std::string defaultLanguage = first;
        if (v.ChoiceIndex("ComboBoxDefaultLanguage") >= 0) {
            defaultLanguage = TdrellLanguage::CodeOfId(LanguageIdFromName(v.ChoiceText("ComboBoxDefaultLanguage")));
        }
        if (defaultLanguage.empty() || !TdrellLanguage::CodeListHasCode(list, defaultLanguage)) defaultLanguage = first;
        x.Take(c.Languages, list);
        x.Take(c.DefaultLanguage, defaultLanguage);
    }

    if (x.Changed) result = true;
    GetLog().Debug(std::string("Settings changed: ") + (result ? "true" : "false"));
    if (SettingsChanged) result = true;
    if (result) SettingsChanged = true;
    GetLog().Debug("Form Extracted.");
    return result;
}

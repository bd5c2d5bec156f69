// The settings-to-form mapping of the main window: FillFormFromConfig shows the project's
// settings in the pages' controls, FillConfigFromForm copies the controls back into the record
// and tells whether anything changed. Settings and controls meet only here: the binding table
// (YarvMainBinding.cpp) does the controls that show a setting as it is, this file the ones
// whose value is computed (publication name, project file and dates, player size, control bar,
// languages).

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <string>

#include "YarvMainBinding.h"
#include "YarvMainController.h"
#include "YarvProjectPaths.h"
#include "ZyComboHelpers.h"
#include "ZyLog.h"
#include "Zyfile.h"
#include "acrdbUtilsSplit.h"
#include "clQrnConfig.h"
#include "clQrnfile.h"
#include "drellLanguage.h"
#include "mainNewFrm.h"

namespace {

constexpr int kPlayerSizeCustomIndex = 3;
constexpr int kDefaultPlayerWidth = 870;
constexpr int kDefaultPlayerHeight = 640;

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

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

// The start file (by its file name, in any folder) is the PowerPoint viewer.
bool StartFileNamesPowerPointViewer(const TQrnFiles* files) {
    return files != nullptr && LowerCaseText(ExtractFileName(files->GetStartFileName())) == "pptview.exe";
}

}  // namespace

void TYarvMainController::ResetBoundControls() {
    TFormYarvMain& v = view_;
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
    {
        const QSignalBlocker a(v.ComboBoxPlayerSize);
        const QSignalBlocker b(v.ComboBoxControlBar);
        const QSignalBlocker c(v.ComboBoxDefaultLanguage);
        const QSignalBlocker d(v.CheckListBoxLanguages);
        v.ComboBoxPlayerSize->setCurrentIndex(v.ComboBoxPlayerSize->count() > 0 ? 0 : -1);
        v.ComboBoxControlBar->setCurrentIndex(v.ComboBoxControlBar->count() > 0 ? 0 : -1);
        v.ComboBoxDefaultLanguage->setCurrentIndex(-1);
        for (int i = 0; i < v.CheckListBoxLanguages->count(); ++i) {
            v.CheckListBoxLanguages->item(i)->setCheckState(Qt::Unchecked);
        }
    }
    v.EditWidth->setValue(kDefaultPlayerWidth);
    v.EditHeight->setValue(kDefaultPlayerHeight);
}

void TYarvMainController::FillFormFromConfig() {
    GetLog().Debug("Filling Config in Form...");
    if (!Config) return;
    const TQrnConfig& c = *Config;
    TFormYarvMain& v = view_;
    ResetBoundControls();

    FillBoundControls(v, c, [this] {
        if (StartFileNamesPowerPointViewer(Files.get())) {
            view_.SetControlChecked("TrCheckBoxCompatibilityMode", true, false);
            view_.SetControlEnabled("TrCheckBoxCompatibilityMode", false);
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
    TFormYarvMain& v = view_;

    // Player size: only the custom size shows its own width and height.
    const int sizeIndex = (c.PlayerSizeType >= 1 && c.PlayerSizeType <= 3) ? c.PlayerSizeType : 0;
    v.ComboBoxPlayerSize->setCurrentIndex(sizeIndex);
    v.UpDownWidth->setValue(c.PlayerSizeType == 3 ? c.PlayerWidth : kDefaultPlayerWidth);
    v.UpDownHeight->setValue(c.PlayerSizeType == 3 ? c.PlayerHeight : kDefaultPlayerHeight);
    SetFlashSizeEnabled(v.ComboBoxPlayerSize->currentIndex() == kPlayerSizeCustomIndex);

    // Publication languages and the default one
    {
        QListWidget* list = v.CheckListBoxLanguages;
        const QSignalBlocker blocker(list);
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
        TStrings tokens;
        SplitToList(c.Languages, ";", tokens);
        for (const std::string& token : tokens) {
            const QString name = Q(TdrellLanguage::DisplayNameOf(TrimText(token)));
            if (name.isEmpty()) continue;
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->text() == name) {
                    list->item(i)->setCheckState(Qt::Checked);
                    break;
                }
            }
        }
        const QSignalBlocker comboBlocker(v.ComboBoxDefaultLanguage);
        v.ComboBoxDefaultLanguage->setCurrentIndex(-1);
        const std::string defaultName = TdrellLanguage::DisplayNameOf(c.DefaultLanguage);
        if (!defaultName.empty()) SelectComboItem(v.ComboBoxDefaultLanguage, defaultName);
    }

    // Control bar: none, or the index of its position
    if (!c.UseControlBar) {
        v.ComboBoxControlBar->setCurrentIndex(0);
    } else {
        const int index = ControlBarIndexOfPosition(c.ControlBarPosition);
        if (index >= 0) v.ComboBoxControlBar->setCurrentIndex(index);
    }
}

bool TYarvMainController::FillConfigFromForm() {
    GetLog().Debug("Extracting from form...");
    bool result = PendingFormChange;
    PendingFormChange = false;
    if (!Config) return result;
    TQrnConfig& c = *Config;
    TFormYarvMain& v = view_;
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

    const int sizeIndex = v.ComboBoxPlayerSize->currentIndex() < 0 ? 0 : v.ComboBoxPlayerSize->currentIndex();
    x.Take<std::int32_t>(c.PlayerSizeType, sizeIndex);
    x.Take<std::int32_t>(c.PlayerWidth, sizeIndex == kPlayerSizeCustomIndex ? v.UpDownWidth->value() : 0);
    x.Take<std::int32_t>(c.PlayerHeight, sizeIndex == kPlayerSizeCustomIndex ? v.UpDownHeight->value() : 0);
    {
        const int bar = v.ComboBoxControlBar->currentIndex();
        const int position = ControlBarPositionOfIndex(bar);
        x.Take(c.UseControlBar, position != 0);
        if (position != 0) x.Take<std::int32_t>(c.ControlBarPosition, position);
    }
    {
        std::string first;
        std::string list;
        CollectProjectLanguages(first, list);
        std::string defaultLanguage = first;
        if (v.ComboBoxDefaultLanguage->currentIndex() >= 0) {
            defaultLanguage = TdrellLanguage::CodeOfId(LanguageIdFromName(S(v.ComboBoxDefaultLanguage->currentText())));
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

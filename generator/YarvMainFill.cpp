// The settings-to-form mapping of the main window: FillFormFromConfig shows the project's
// settings in the pages' controls, FillConfigFromForm copies the controls back into the record
// and tells whether anything changed. Settings and controls meet only here.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <string>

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

// Download pages of the two Office viewers, used when a project has none.
constexpr const char* kDefaultPPTViewerDownloadURL =
    "https://www.microsoft.com/en-us/download/details.aspx?id=13";
constexpr const char* kDefaultExcelViewerDownloadURL =
    "https://www.microsoft.com/en-us/download/details.aspx?id=10";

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

void UncheckRadio(QRadioButton* button) {
    const QSignalBlocker blocker(button);
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

// Reads one control back and notes whether the setting changed.
class TExtract {
public:
    template <typename T>
    void Take(T& setting, const T& value) {
        if (!(setting == value)) {
            setting = value;
            Changed = true;
        }
    }
    void Text(std::string& setting, const QLineEdit* edit) { Take(setting, S(edit->text())); }
    void Box(bool& setting, const QCheckBox* box) { Take(setting, box->isChecked()); }
    bool Changed = false;
};

}  // namespace

void TYarvMainController::ResetBoundControls() {
    TFormYarvMain& v = view_;
    for (QLineEdit* edit :
         {v.EditProductname, v.EditOEM, v.EditOutputname, v.EditAppVersion, v.EditQrnFilePath, v.EditQrnFileCreationDate,
          v.EditQrnFileModifyDate, v.EditBasepath, v.EditVideoCodecLink, v.EditVideoCodecName, v.EditVideoStreamingURL,
          v.EditExeStartParam, v.EditPDFOpenPassword, v.EditPPTViewerDownloadURL, v.EditExcelViewerDownloadURL}) {
        const QSignalBlocker blocker(edit);
        edit->clear();
    }
    for (QCheckBox* box :
         {v.TrCheckBoxEveryFileInItsOwnQrf, v.TrCheckBoxExeExtractAllFiles, v.TrCheckBoxExeDeleteAllFiles,
          v.TrCheckBoxExeRunUnprotected, v.TrCheckBoxShowProgress, v.TrCheckBoxRegisterDLLOCX,
          v.TrCheckBoxCompatibilityMode, v.TrCheckBoxDisplayVirtualFiles, v.CheckBoxOtherPannels, v.TrCheckBoxSnapShotTool,
          v.CheckBoxAllowSaveAndMarkupTools, v.TrCheckBoxUseMoskPDFViewer, v.TrCheckBoxAllowPrinting,
          v.TrCheckBoxAllowFormFilling, v.TrCheckBoxAllowSelect, v.TrCheckBoxUnencryptedPDF, v.TrCheckBoxPDFMenubar,
          v.TrCheckBoxPDFRotateView, v.TrCheckBoxPDFZoom, v.TrCheckBoxPDFFind, v.TrCheckBoxPDFPageLayout,
          v.TrCheckBoxPDFPageNavigation, v.TrCheckBoxPDFBookmarks, v.TrCheckBoxPDFBookmarksOnOpen,
          v.TrCheckBoxPDFThumbnails, v.TrCheckBoxPDFThumbnailsOnOpen, v.TrCheckBoxPDFSearchPane,
          v.TrCheckBoxPDFExtractAllFiles, v.TrCheckBoxPDFStartFromInstFolder, v.TrCheckBoxAllowPrint,
          v.TrCheckBoxUseRelative, v.CheckBoxConvertAllHyperlinks, v.TrCheckBoxMaintainOriginalPath,
          v.TrCheckBoxAllowSavePPT, v.TrCheckBoxAllowCutCopyPPT, v.TrCheckBoxAllowPrintingPPT,
          v.TrCheckBoxStartPresentationPPT, v.TrCheckBoxAllowPPTViewer, v.TrCheckBoxExtractAllPPT,
          v.TrCheckBoxAllowSaveExcel, v.TrCheckBoxAllowCutCopyExcel, v.TrCheckBoxAllowPrintingExcel,
          v.TrCheckBoxAllowExcelViewer, v.TrCheckBoxExtractAllExcel}) {
        SetCheckedSilently(box, false);
    }
    v.EditPPTViewerDownloadURL->setEnabled(false);
    v.EditExcelViewerDownloadURL->setEnabled(false);
    for (QCheckBox* box : {v.TrCheckBoxExeDeleteAllFiles, v.TrCheckBoxExeRunUnprotected, v.TrCheckBoxRegisterDLLOCX,
                           v.TrCheckBoxCompatibilityMode, v.TrCheckBoxDisplayVirtualFiles}) {
        box->setEnabled(true);
    }
    // Neither run mode chosen, so filling always runs the chosen one's rule.
    UncheckRadio(v.TrRadioButtonRunEXERAMDisk);
    UncheckRadio(v.TrRadioButtonRunEXEWithoutRAMDisk);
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

    // Basic and video page
    v.EditProductname->setText(Q(c.Productname));
    v.EditOEM->setText(Q(c.OEM));
    v.EditVideoCodecLink->setText(Q(c.VideoCodecLink));
    v.EditVideoCodecName->setText(Q(c.VideoCodecName));
    v.EditVideoStreamingURL->setText(Q(c.VideoStreamingStartURL));
    v.EditVideoStreamingURL->setEnabled(true);
    v.LabelVideoStreamingURL->setEnabled(true);
    v.EditOutputname->setText(Q(PublicationName));
    v.EditQrnFilePath->setText(Q(ProjectFile));
    v.EditQrnFileCreationDate->setText(Q(DateToIsoText(c.CreationDate)));
    v.EditQrnFileModifyDate->setText(Q(DateToIsoText(c.LastModifyDate)));

    // Data page (the own-data-file box's rule brings the per-type boxes along)
    v.EditBasepath->setText(Q(c.BasePath));
    v.TrCheckBoxEveryFileInItsOwnQrf->setChecked(c.EveryFileInItsOwnQrf);

    // EXE page: the three boxes, then the run mode with its rule, then the boxes the rule may
    // have cleared show their own settings again.
    v.EditExeStartParam->setText(Q(c.ExeStartParam));
    v.TrCheckBoxExeExtractAllFiles->setChecked(c.ExeExtractAllFiles);
    v.TrCheckBoxExeDeleteAllFiles->setChecked(c.ExeDeleteAllFiles);
    v.TrCheckBoxExeRunUnprotected->setChecked(c.ExeRunUnprotected);
    if (c.ExtractToRamDisk) {
        v.TrRadioButtonRunEXERAMDisk->setChecked(true);
        v.TrCheckBoxExeDeleteAllFiles->setEnabled(false);
        v.TrCheckBoxExeRunUnprotected->setEnabled(false);
    } else {
        v.TrRadioButtonRunEXEWithoutRAMDisk->setChecked(true);
        v.TrCheckBoxExeDeleteAllFiles->setEnabled(true);
        v.TrCheckBoxExeRunUnprotected->setEnabled(true);
    }
    v.CheckBoxOtherPannels->setChecked(c.EnableOtherPanes);
    v.TrCheckBoxShowProgress->setChecked(c.ShowProgressWindow);
    v.TrCheckBoxRegisterDLLOCX->setChecked(c.RegisterDLLOCX);
    v.TrCheckBoxCompatibilityMode->setChecked(c.CompatibilityMode);
    if (Files && LowerCaseText(ExtractFileName(Files->GetStartFileName())) == "pptview.exe") {
        v.TrCheckBoxCompatibilityMode->setChecked(true);
        v.TrCheckBoxCompatibilityMode->setEnabled(false);
    }
    v.TrCheckBoxDisplayVirtualFiles->setChecked(c.AllowDisplayVirtualFiles);
    v.TrCheckBoxSnapShotTool->setChecked(c.SnapShotTool);
    v.TrCheckBoxSnapShotTool->setEnabled(true);
    v.EditAppVersion->setText(Q(c.AppVersion));
    v.CheckBoxAllowSaveAndMarkupTools->setChecked(c.SavePDFChanges);

    CheckStartFileCompatibility();

    // Flash page
    const int sizeIndex = (c.PlayerSizeType >= 1 && c.PlayerSizeType <= 3) ? c.PlayerSizeType : 0;
    v.ComboBoxPlayerSize->setCurrentIndex(sizeIndex);
    v.UpDownWidth->setValue(c.PlayerSizeType == 3 ? c.PlayerWidth : kDefaultPlayerWidth);
    v.UpDownHeight->setValue(c.PlayerSizeType == 3 ? c.PlayerHeight : kDefaultPlayerHeight);
    SetFlashSizeEnabled(v.ComboBoxPlayerSize->currentIndex() == kPlayerSizeCustomIndex);
    v.TrCheckBoxAllowPrint->setChecked(c.AllowPrint);

    // Languages page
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

    // Flash page: paths, hyperlinks and the control bar
    v.TrCheckBoxUseRelative->setChecked(c.UseAlwaysRelative);
    v.CheckBoxConvertAllHyperlinks->setChecked(c.ConvertAllHyperlinks);
    v.TrCheckBoxMaintainOriginalPath->setChecked(c.MaintainOriginalPath);
    if (!c.UseControlBar) {
        v.ComboBoxControlBar->setCurrentIndex(0);
    } else {
        const int index = ControlBarIndexOfPosition(c.ControlBarPosition);
        if (index >= 0) v.ComboBoxControlBar->setCurrentIndex(index);
    }

    // PDF page
    v.EditPDFOpenPassword->setText(Q(c.PDFOpenPassword));
    v.TrCheckBoxUseMoskPDFViewer->setChecked(c.UseMoskPDFViewer);
    v.TrCheckBoxAllowPrinting->setChecked(c.PDFAllowPrinting);
    v.TrCheckBoxAllowFormFilling->setChecked(c.PDFAllowFormFilling);
    v.TrCheckBoxAllowSelect->setChecked(c.PDFSelect);
    v.TrCheckBoxUnencryptedPDF->setChecked(c.DoNotEncryptPDFs);
    v.TrCheckBoxPDFMenubar->setChecked(c.PDFMenubar);
    v.TrCheckBoxPDFRotateView->setChecked(c.PDFRotateView);
    v.TrCheckBoxPDFZoom->setChecked(c.PDFZoom);
    v.TrCheckBoxPDFFind->setChecked(c.PDFFind);
    v.TrCheckBoxPDFPageLayout->setChecked(c.PDFPageLayout);
    v.TrCheckBoxPDFPageNavigation->setChecked(c.PDFPageNavigation);
    v.TrCheckBoxPDFBookmarks->setChecked(c.PDFBookmarks);
    v.TrCheckBoxPDFBookmarksOnOpen->setChecked(c.PDFBookmarksOnOpen);
    v.TrCheckBoxPDFThumbnails->setChecked(c.PDFThumbnails);
    v.TrCheckBoxPDFThumbnailsOnOpen->setChecked(c.PDFThumbnailsOnOpen);
    v.TrCheckBoxPDFSearchPane->setChecked(c.PDFSearchPane);
    v.TrCheckBoxPDFExtractAllFiles->setChecked(c.PDFExtractAllFiles);
    v.TrCheckBoxPDFStartFromInstFolder->setChecked(c.PDFStartFromInstFolder);
    SetPdfViewerOptionsEnabled(c.UseMoskPDFViewer);

    // PowerPoint and Excel pages: permissions silently, so no stored file is marked for refresh
    SetCheckedSilently(v.TrCheckBoxAllowSavePPT, c.PPTAllowSave);
    SetCheckedSilently(v.TrCheckBoxAllowCutCopyPPT, c.PPTAllowCopyCut);
    SetCheckedSilently(v.TrCheckBoxAllowPrintingPPT, c.PPTAllowPrinting);
    v.TrCheckBoxAllowSavePPT->setEnabled(true);
    v.TrCheckBoxStartPresentationPPT->setChecked(c.PPTStartPresentation);
    v.TrCheckBoxAllowPPTViewer->setChecked(c.PPTAllowPPTViewer);
    v.TrCheckBoxExtractAllPPT->setChecked(c.PPTExtractAll);
    v.EditPPTViewerDownloadURL->setText(
        Q(TrimText(c.PPTViewerDownloadURL).empty() ? kDefaultPPTViewerDownloadURL : c.PPTViewerDownloadURL));
    SetCheckedSilently(v.TrCheckBoxAllowSaveExcel, c.ExcelAllowSave);
    SetCheckedSilently(v.TrCheckBoxAllowCutCopyExcel, c.ExcelAllowCopyCut);
    SetCheckedSilently(v.TrCheckBoxAllowPrintingExcel, c.ExcelAllowPrinting);
    v.TrCheckBoxAllowSaveExcel->setEnabled(true);
    v.TrCheckBoxAllowExcelViewer->setChecked(c.ExcelAllowXLSViewer);
    v.TrCheckBoxExtractAllExcel->setChecked(c.ExcelExtractAll);
    v.EditExcelViewerDownloadURL->setText(
        Q(TrimText(c.ExcelViewerDownloadURL).empty() ? kDefaultExcelViewerDownloadURL : c.ExcelViewerDownloadURL));
    // The boxes may have been unchecked silently by the reset: their click rule is applied here.
    v.EditPPTViewerDownloadURL->setEnabled(v.TrCheckBoxAllowPPTViewer->isChecked());
    v.EditExcelViewerDownloadURL->setEnabled(v.TrCheckBoxAllowExcelViewer->isChecked());

    GetLog().Debug("Config filled in form");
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

    x.Text(c.Productname, v.EditProductname);
    x.Text(c.OEM, v.EditOEM);
    {
        // A name that is no usable file name keeps the old one (or the project's name).
        std::string name = TrimText(S(v.EditOutputname->text()));
        if (!IsValidPublicationName(name)) {
            name = IsValidPublicationName(PublicationName) ? PublicationName : GetProjectName();
        }
        x.Take(PublicationName, name);
    }
    x.Text(c.AppVersion, v.EditAppVersion);
    x.Text(c.BasePath, v.EditBasepath);
    x.Box(c.EveryFileInItsOwnQrf, v.TrCheckBoxEveryFileInItsOwnQrf);
    x.Text(c.VideoCodecLink, v.EditVideoCodecLink);
    x.Text(c.VideoCodecName, v.EditVideoCodecName);
    x.Text(c.VideoStreamingStartURL, v.EditVideoStreamingURL);
    x.Text(c.ExeStartParam, v.EditExeStartParam);
    x.Box(c.ExeExtractAllFiles, v.TrCheckBoxExeExtractAllFiles);
    x.Box(c.ExeDeleteAllFiles, v.TrCheckBoxExeDeleteAllFiles);
    x.Box(c.ExeRunUnprotected, v.TrCheckBoxExeRunUnprotected);
    x.Take(c.ExtractToRamDisk, !v.TrRadioButtonRunEXEWithoutRAMDisk->isChecked());
    x.Box(c.ShowProgressWindow, v.TrCheckBoxShowProgress);
    x.Box(c.RegisterDLLOCX, v.TrCheckBoxRegisterDLLOCX);
    x.Box(c.CompatibilityMode, v.TrCheckBoxCompatibilityMode);
    x.Box(c.AllowDisplayVirtualFiles, v.TrCheckBoxDisplayVirtualFiles);
    x.Box(c.EnableOtherPanes, v.CheckBoxOtherPannels);
    x.Box(c.SnapShotTool, v.TrCheckBoxSnapShotTool);
    x.Box(c.SavePDFChanges, v.CheckBoxAllowSaveAndMarkupTools);
    x.Text(c.PDFOpenPassword, v.EditPDFOpenPassword);
    x.Box(c.UseMoskPDFViewer, v.TrCheckBoxUseMoskPDFViewer);
    x.Box(c.PDFAllowPrinting, v.TrCheckBoxAllowPrinting);
    x.Box(c.PDFAllowFormFilling, v.TrCheckBoxAllowFormFilling);
    x.Box(c.PDFSelect, v.TrCheckBoxAllowSelect);
    x.Box(c.DoNotEncryptPDFs, v.TrCheckBoxUnencryptedPDF);
    x.Box(c.PDFMenubar, v.TrCheckBoxPDFMenubar);
    x.Box(c.PDFRotateView, v.TrCheckBoxPDFRotateView);
    x.Box(c.PDFZoom, v.TrCheckBoxPDFZoom);
    x.Box(c.PDFFind, v.TrCheckBoxPDFFind);
    x.Box(c.PDFPageLayout, v.TrCheckBoxPDFPageLayout);
    x.Box(c.PDFPageNavigation, v.TrCheckBoxPDFPageNavigation);
    x.Box(c.PDFBookmarks, v.TrCheckBoxPDFBookmarks);
    x.Box(c.PDFBookmarksOnOpen, v.TrCheckBoxPDFBookmarksOnOpen);
    x.Box(c.PDFThumbnails, v.TrCheckBoxPDFThumbnails);
    x.Box(c.PDFThumbnailsOnOpen, v.TrCheckBoxPDFThumbnailsOnOpen);
    x.Box(c.PDFSearchPane, v.TrCheckBoxPDFSearchPane);
    x.Box(c.PDFExtractAllFiles, v.TrCheckBoxPDFExtractAllFiles);
    x.Box(c.PDFStartFromInstFolder, v.TrCheckBoxPDFStartFromInstFolder);

    const int sizeIndex = v.ComboBoxPlayerSize->currentIndex() < 0 ? 0 : v.ComboBoxPlayerSize->currentIndex();
    x.Take<std::int32_t>(c.PlayerSizeType, sizeIndex);
    x.Take<std::int32_t>(c.PlayerWidth, sizeIndex == kPlayerSizeCustomIndex ? v.UpDownWidth->value() : 0);
    x.Take<std::int32_t>(c.PlayerHeight, sizeIndex == kPlayerSizeCustomIndex ? v.UpDownHeight->value() : 0);
    x.Box(c.AllowPrint, v.TrCheckBoxAllowPrint);
    x.Box(c.UseAlwaysRelative, v.TrCheckBoxUseRelative);
    x.Box(c.ConvertAllHyperlinks, v.CheckBoxConvertAllHyperlinks);
    x.Box(c.MaintainOriginalPath, v.TrCheckBoxMaintainOriginalPath);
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
    x.Box(c.PPTAllowSave, v.TrCheckBoxAllowSavePPT);
    x.Box(c.PPTAllowCopyCut, v.TrCheckBoxAllowCutCopyPPT);
    x.Box(c.PPTAllowPrinting, v.TrCheckBoxAllowPrintingPPT);
    x.Box(c.PPTStartPresentation, v.TrCheckBoxStartPresentationPPT);
    x.Box(c.PPTAllowPPTViewer, v.TrCheckBoxAllowPPTViewer);
    x.Box(c.PPTExtractAll, v.TrCheckBoxExtractAllPPT);
    x.Text(c.PPTViewerDownloadURL, v.EditPPTViewerDownloadURL);
    x.Box(c.ExcelAllowSave, v.TrCheckBoxAllowSaveExcel);
    x.Box(c.ExcelAllowCopyCut, v.TrCheckBoxAllowCutCopyExcel);
    x.Box(c.ExcelAllowPrinting, v.TrCheckBoxAllowPrintingExcel);
    x.Box(c.ExcelAllowXLSViewer, v.TrCheckBoxAllowExcelViewer);
    x.Box(c.ExcelExtractAll, v.TrCheckBoxExtractAllExcel);
    x.Text(c.ExcelViewerDownloadURL, v.EditExcelViewerDownloadURL);

    if (x.Changed) result = true;
    GetLog().Debug(std::string("Settings changed: ") + (result ? "true" : "false"));
    if (SettingsChanged) result = true;
    if (result) SettingsChanged = true;
    GetLog().Debug("Form Extracted.");
    return result;
}

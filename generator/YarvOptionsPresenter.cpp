// The rules of the per-type option pages (PDF, EXE, Flash, video, PowerPoint, Excel).

#include "YarvOptionsPresenter.h"
#include "YarvMainControls.h"

#include "YarvMainController.h"
#include "clQrnfile.h"

namespace {

bool StartFileIsPowerPointViewer(const TQrnFiles* files) {
    return files != nullptr && files->StartFileIsPowerPointViewer();
}

// The index of "Start with customized size" in the player-size list.
constexpr int kPlayerSizeCustom = 3;

// The one-data-file-per-file option: the setting's own box (on the data page, never visible) and
// its copies on the per-type pages.
constexpr const char* kOwnDataFileMaster = YarvControl::TrCheckBoxEveryFileInItsOwnQrf;
constexpr const char* kOwnDataFileCopies[] = {YarvControl::TrCheckBoxEveryFileInItsOwnQrf_PDF, YarvControl::TrCheckBoxEveryFileInItsOwnQrf_PPT,
                                              YarvControl::TrCheckBoxEveryFileInItsOwnQrf_Excel,
                                              YarvControl::TrCheckBoxEveryFileInItsOwnQrf_Flash};
// The Office pages' extract-all boxes, which such a file cannot use.
constexpr const char* kOfficeExtractAll[] = {YarvControl::TrCheckBoxExtractAllPPT, YarvControl::TrCheckBoxExtractAllExcel};

}  // namespace

void TYarvOptionsPresenter::OwnDataFileMasterClicked() {
    IYarvMainView& v = view_;
    const bool on = v.ControlChecked(kOwnDataFileMaster);
    for (const char* box : kOwnDataFileCopies) v.SetControlChecked(box, on, true);
    if (on) {
        // A file kept in a data file of its own cannot be extracted as a whole folder.
        for (const char* box : kOfficeExtractAll) {
            v.SetControlChecked(box, false, false);
            v.SetControlEnabled(box, false);
        }
    }
}

void TYarvOptionsPresenter::OwnDataFileBoxClicked(bool checked) {
    IYarvMainView& v = view_;
    // The master takes the clicked box's state (not merely the opposite of its own), so the five
    // boxes agree again even if something had set them apart.
    v.SetControlChecked(kOwnDataFileMaster, checked, true);
    for (const char* box : kOwnDataFileCopies) v.SetControlChecked(box, checked, true);
    for (const char* box : kOfficeExtractAll) {
        if (checked) v.SetControlChecked(box, false, false);
        v.SetControlEnabled(box, !checked);
    }
}

void TYarvOptionsPresenter::SetPdfViewerOptionsEnabled(bool on) {
    IYarvMainView& v = view_;
    for (const char* control : {YarvControl::EditPDFOpenPassword, YarvControl::TrCheckBoxAllowFormFilling, YarvControl::TrCheckBoxAllowPrinting,
                                YarvControl::TrCheckBoxPDFMenubar, YarvControl::TrCheckBoxPDFRotateView, YarvControl::TrCheckBoxPDFZoom, YarvControl::TrCheckBoxPDFFind,
                                YarvControl::TrCheckBoxPDFPageLayout, YarvControl::TrCheckBoxPDFPageNavigation, YarvControl::TrCheckBoxPDFBookmarks,
                                YarvControl::TrCheckBoxPDFThumbnails, YarvControl::TrCheckBoxPDFSearchPane}) {
        v.SetControlEnabled(control, on);
    }
}

void TYarvOptionsPresenter::SetFlashSizeEnabled(bool on) {
    IYarvMainView& v = view_;
    for (const char* control : {YarvControl::LabelWidth, YarvControl::EditWidth, YarvControl::LabelHeight, YarvControl::EditHeight}) v.SetControlEnabled(control, on);
}

void TYarvOptionsPresenter::OfficePermissionClicked(const std::string& extension) {
    // The permissions are written into the stored copy of such files, so each must be made again.
    if (!state_.Files) return;
    state_.Files->MarkTypeForRefresh(extension);
    state_.PendingFormChange = true;
}

void TYarvOptionsPresenter::ConnectEvents() {
    IYarvMainView& v = view_;
    v.OnToggled(kOwnDataFileMaster, [this](bool) { OwnDataFileMasterClicked(); });
    for (const char* box : kOwnDataFileCopies) v.OnToggled(box, [this](bool on) { OwnDataFileBoxClicked(on); });
    v.OnToggled(YarvControl::TrCheckBoxUseMoskPDFViewer, [this](bool on) { SetPdfViewerOptionsEnabled(on); });
    v.OnActivated(YarvControl::ComboBoxPlayerSize, [this](int index) { SetFlashSizeEnabled(index == kPlayerSizeCustom); });
    for (const char* box : {YarvControl::TrCheckBoxAllowSavePPT, YarvControl::TrCheckBoxAllowCutCopyPPT, YarvControl::TrCheckBoxAllowPrintingPPT}) {
        v.OnToggled(box, [this](bool) { OfficePermissionClicked("PPTX"); });
    }
    for (const char* box : {YarvControl::TrCheckBoxAllowSaveExcel, YarvControl::TrCheckBoxAllowCutCopyExcel, YarvControl::TrCheckBoxAllowPrintingExcel}) {
        v.OnToggled(box, [this](bool) { OfficePermissionClicked("XLSX"); });
    }
    // The viewers' download addresses are used only when the viewer is offered.
    v.OnToggled(YarvControl::TrCheckBoxAllowPPTViewer, [this](bool on) { view_.SetControlEnabled(YarvControl::EditPPTViewerDownloadURL, on); });
    v.OnToggled(YarvControl::TrCheckBoxAllowExcelViewer,
                [this](bool on) { view_.SetControlEnabled(YarvControl::EditExcelViewerDownloadURL, on); });
    // EXE page: the run-mode rules run when a radio button becomes checked.
    v.OnToggled(YarvControl::TrRadioButtonRunEXERAMDisk, [this](bool on) {
        if (on) RamDiskChosen();
    });
    v.OnToggled(YarvControl::TrRadioButtonRunEXEWithoutRAMDisk, [this](bool on) {
        if (on) TempFolderChosen();
    });
}

void TYarvOptionsPresenter::CheckStartFileCompatibility() {
    IYarvMainView& v = view_;
    const char* compatibility = YarvControl::TrCheckBoxCompatibilityMode;
    if (StartFileIsPowerPointViewer(state_.Files.get())) {
        v.SetControlChecked(compatibility, true, false);
        v.SetControlEnabled(compatibility, false);
    } else if (v.ControlChecked(compatibility) && !v.ControlEnabled(compatibility)) {
        // Forced on for the PowerPoint viewer before: released, and the EXE options return to
        // the state of the chosen run mode.
        v.SetControlChecked(compatibility, false, false);
        if (v.ControlChecked(YarvControl::TrRadioButtonRunEXERAMDisk)) {
            RamDiskChosen();
        } else if (v.ControlChecked(YarvControl::TrRadioButtonRunEXEWithoutRAMDisk)) {
            TempFolderChosen();
        }
    }
    Window().UpdateRibbonState(true);
}

void TYarvOptionsPresenter::RamDiskChosen() {
    IYarvMainView& v = view_;
    v.SetControlEnabled(YarvControl::TrCheckBoxExeDeleteAllFiles, false);
    v.SetControlEnabled(YarvControl::TrCheckBoxExeRunUnprotected, false);
    v.SetControlEnabled(YarvControl::TrCheckBoxRegisterDLLOCX, true);
    v.SetControlEnabled(YarvControl::TrCheckBoxCompatibilityMode, true);
    if (StartFileIsPowerPointViewer(state_.Files.get())) {
        v.SetControlChecked(YarvControl::TrCheckBoxCompatibilityMode, true, false);
        v.SetControlEnabled(YarvControl::TrCheckBoxCompatibilityMode, false);
    }
    v.SetControlChecked(YarvControl::TrCheckBoxExeDeleteAllFiles, false, false);
    v.SetControlChecked(YarvControl::TrCheckBoxExeRunUnprotected, false, false);
    v.SetControlEnabled(YarvControl::TrCheckBoxDisplayVirtualFiles, true);
}

void TYarvOptionsPresenter::TempFolderChosen() {
    IYarvMainView& v = view_;
    v.SetControlEnabled(YarvControl::TrCheckBoxExeDeleteAllFiles, true);
    v.SetControlEnabled(YarvControl::TrCheckBoxExeRunUnprotected, true);
    for (const char* box : {YarvControl::TrCheckBoxRegisterDLLOCX, YarvControl::TrCheckBoxCompatibilityMode, YarvControl::TrCheckBoxDisplayVirtualFiles}) {
        v.SetControlEnabled(box, false);
        v.SetControlChecked(box, false, false);
    }
}

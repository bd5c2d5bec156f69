// The rules of the per-type option pages (PDF, EXE, Flash, video, PowerPoint, Excel).

#include "generator/YarvOptionsPresenter.h"
#include "generator/YarvMainControls.h"

#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
#include "generator/YarvProjectState.h"
#include "engine/clQrnfile.h"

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
    const bool on = view_.ControlChecked(kOwnDataFileMaster);
    for (const char* box : kOwnDataFileCopies) view_.SetControlChecked(box, on, true);
    if (on) {
        // A file kept in a data file of its own cannot be extracted as a whole folder.
        for (const char* box : kOfficeExtractAll) {
            view_.SetControlChecked(box, false, false);
            view_.SetControlEnabled(box, false);
        }
    }
}

void TYarvOptionsPresenter::OwnDataFileBoxClicked(bool checked) {
    // The master takes the clicked box's state (not merely the opposite of its own), so the five
    // boxes agree again even if something had set them apart.
    view_.SetControlChecked(kOwnDataFileMaster, checked, true);
    for (const char* box : kOwnDataFileCopies) view_.SetControlChecked(box, checked, true);
    for (const char* box : kOfficeExtractAll) {
        if (checked) view_.SetControlChecked(box, false, false);
        view_.SetControlEnabled(box, !checked);
    }
}

void TYarvOptionsPresenter::SetPdfViewerOptionsEnabled(bool on) {
    for (const char* control : {YarvControl::EditPDFOpenPassword, YarvControl::TrCheckBoxAllowFormFilling, YarvControl::TrCheckBoxAllowPrinting,
                                YarvControl::TrCheckBoxPDFMenubar, YarvControl::TrCheckBoxPDFRotateView, YarvControl::TrCheckBoxPDFZoom, YarvControl::TrCheckBoxPDFFind,
                                YarvControl::TrCheckBoxPDFPageLayout, YarvControl::TrCheckBoxPDFPageNavigation, YarvControl::TrCheckBoxPDFBookmarks,
                                YarvControl::TrCheckBoxPDFThumbnails, YarvControl::TrCheckBoxPDFSearchPane}) {
        view_.SetControlEnabled(control, on);
    }
}

void TYarvOptionsPresenter::SetFlashSizeEnabled(bool on) {
    for (const char* control : {YarvControl::LabelWidth, YarvControl::EditWidth, YarvControl::LabelHeight, YarvControl::EditHeight}) view_.SetControlEnabled(control, on);
}

void TYarvOptionsPresenter::OfficePermissionClicked(const std::string& extension) {
    // The permissions are written into the stored copy of such files, so each must be made again.
    if (!state_.Files) return;
    state_.Files->MarkTypeForRefresh(extension);
    state_.PendingFormChange = true;
}

void TYarvOptionsPresenter::ConnectEvents() {
    view_.OnToggled(kOwnDataFileMaster, [this](bool) { OwnDataFileMasterClicked(); });
    for (const char* box : kOwnDataFileCopies) view_.OnToggled(box, [this](bool on) { OwnDataFileBoxClicked(on); });
    view_.OnToggled(YarvControl::TrCheckBoxUseMoskPDFViewer, [this](bool on) { SetPdfViewerOptionsEnabled(on); });
    view_.OnActivated(YarvControl::ComboBoxPlayerSize, [this](int index) { SetFlashSizeEnabled(index == kPlayerSizeCustom); });
    for (const char* box : {YarvControl::TrCheckBoxAllowSavePPT, YarvControl::TrCheckBoxAllowCutCopyPPT, YarvControl::TrCheckBoxAllowPrintingPPT}) {
        view_.OnToggled(box, [this](bool) { OfficePermissionClicked("PPTX"); });
    }
    for (const char* box : {YarvControl::TrCheckBoxAllowSaveExcel, YarvControl::TrCheckBoxAllowCutCopyExcel, YarvControl::TrCheckBoxAllowPrintingExcel}) {
        view_.OnToggled(box, [this](bool) { OfficePermissionClicked("XLSX"); });
    }
    // The viewers' download addresses are used only when the viewer is offered.
    view_.OnToggled(YarvControl::TrCheckBoxAllowPPTViewer, [this](bool on) { view_.SetControlEnabled(YarvControl::EditPPTViewerDownloadURL, on); });
    view_.OnToggled(YarvControl::TrCheckBoxAllowExcelViewer,
                [this](bool on) { view_.SetControlEnabled(YarvControl::EditExcelViewerDownloadURL, on); });
    // EXE page: the run-mode rules run when a radio button becomes checked.
    view_.OnToggled(YarvControl::TrRadioButtonRunEXERAMDisk, [this](bool on) {
        if (on) RamDiskChosen();
    });
    view_.OnToggled(YarvControl::TrRadioButtonRunEXEWithoutRAMDisk, [this](bool on) {
        if (on) TempFolderChosen();
    });
}

void TYarvOptionsPresenter::CheckStartFileCompatibility() {
    const char* compatibility = YarvControl::TrCheckBoxCompatibilityMode;
    if (StartFileIsPowerPointViewer(state_.Files.get())) {
        view_.SetControlChecked(compatibility, true, false);
        view_.SetControlEnabled(compatibility, false);
    } else if (view_.ControlChecked(compatibility) && !view_.ControlEnabled(compatibility)) {
        // Forced on for the PowerPoint viewer before: released, and the EXE options return to
        // the state of the chosen run mode.
        view_.SetControlChecked(compatibility, false, false);
        if (view_.ControlChecked(YarvControl::TrRadioButtonRunEXERAMDisk)) {
            RamDiskChosen();
        } else if (view_.ControlChecked(YarvControl::TrRadioButtonRunEXEWithoutRAMDisk)) {
            TempFolderChosen();
        }
    }
    navigator_.UpdateRibbonState(true);
}

void TYarvOptionsPresenter::RamDiskChosen() {
    view_.SetControlEnabled(YarvControl::TrCheckBoxExeDeleteAllFiles, false);
    view_.SetControlEnabled(YarvControl::TrCheckBoxExeRunUnprotected, false);
    view_.SetControlEnabled(YarvControl::TrCheckBoxRegisterDLLOCX, true);
    view_.SetControlEnabled(YarvControl::TrCheckBoxCompatibilityMode, true);
    if (StartFileIsPowerPointViewer(state_.Files.get())) {
        view_.SetControlChecked(YarvControl::TrCheckBoxCompatibilityMode, true, false);
        view_.SetControlEnabled(YarvControl::TrCheckBoxCompatibilityMode, false);
    }
    view_.SetControlChecked(YarvControl::TrCheckBoxExeDeleteAllFiles, false, false);
    view_.SetControlChecked(YarvControl::TrCheckBoxExeRunUnprotected, false, false);
    view_.SetControlEnabled(YarvControl::TrCheckBoxDisplayVirtualFiles, true);
}

void TYarvOptionsPresenter::TempFolderChosen() {
    view_.SetControlEnabled(YarvControl::TrCheckBoxExeDeleteAllFiles, true);
    view_.SetControlEnabled(YarvControl::TrCheckBoxExeRunUnprotected, true);
    for (const char* box : {YarvControl::TrCheckBoxRegisterDLLOCX, YarvControl::TrCheckBoxCompatibilityMode, YarvControl::TrCheckBoxDisplayVirtualFiles}) {
        view_.SetControlEnabled(box, false);
        view_.SetControlChecked(box, false, false);
    }
}

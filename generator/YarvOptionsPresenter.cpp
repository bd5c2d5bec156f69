// The events of the per-type option pages (PDF, EXE, Flash, video, PowerPoint, Excel).

#include "generator/YarvOptionsPresenter.h"
#include "generator/YarvMainControls.h"

#include "generator/YarvMainView.h"
#include "generator/YarvOptionRules.h"
#include "generator/YarvProjectState.h"
#include "engine/clQrnfile.h"

namespace {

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

void TYarvOptionsPresenter::OfficePermissionClicked(const std::string& extension) {
    // The permissions are written into the stored copy of such files, so each must be made again.
    if (!state_.Files) return;
    state_.Files->MarkTypeForRefresh(extension);
    state_.PendingFormChange = true;
}

void TYarvOptionsPresenter::ConnectEvents() {
    view_.OnToggled(kOwnDataFileMaster, [this](bool) { OwnDataFileMasterClicked(); });
    for (const char* box : kOwnDataFileCopies) view_.OnToggled(box, [this](bool on) { OwnDataFileBoxClicked(on); });
    view_.OnToggled(YarvControl::TrCheckBoxUseMoskPDFViewer, [this](bool on) { SetPdfViewerOptionsEnabled(view_, on); });
    view_.OnActivated(YarvControl::ComboBoxPlayerSize, [this](int index) { SetFlashSizeEnabled(view_, index == kPlayerSizeCustom); });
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
        if (on) RamDiskChosen(view_, state_);
    });
    view_.OnToggled(YarvControl::TrRadioButtonRunEXEWithoutRAMDisk, [this](bool on) {
        if (on) TempFolderChosen(view_);
    });
}

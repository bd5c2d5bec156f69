// The rules of the per-type option pages (PDF, EXE, Flash, video, PowerPoint, Excel).

#include "YarvOptionsPresenter.h"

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
constexpr const char* kOwnDataFileMaster = "TrCheckBoxEveryFileInItsOwnQrf";
constexpr const char* kOwnDataFileCopies[] = {"TrCheckBoxEveryFileInItsOwnQrf_PDF", "TrCheckBoxEveryFileInItsOwnQrf_PPT",
                                              "TrCheckBoxEveryFileInItsOwnQrf_Excel",
                                              "TrCheckBoxEveryFileInItsOwnQrf_Flash"};
// The Office pages' extract-all boxes, which such a file cannot use.
constexpr const char* kOfficeExtractAll[] = {"TrCheckBoxExtractAllPPT", "TrCheckBoxExtractAllExcel"};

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
    for (const char* control : {"EditPDFOpenPassword", "TrCheckBoxAllowFormFilling", "TrCheckBoxAllowPrinting",
                                "TrCheckBoxPDFMenubar", "TrCheckBoxPDFRotateView", "TrCheckBoxPDFZoom", "TrCheckBoxPDFFind",
                                "TrCheckBoxPDFPageLayout", "TrCheckBoxPDFPageNavigation", "TrCheckBoxPDFBookmarks",
                                "TrCheckBoxPDFThumbnails", "TrCheckBoxPDFSearchPane"}) {
        v.SetControlEnabled(control, on);
    }
}

void TYarvOptionsPresenter::SetFlashSizeEnabled(bool on) {
    IYarvMainView& v = view_;
    for (const char* control : {"LabelWidth", "EditWidth", "LabelHeight", "EditHeight"}) v.SetControlEnabled(control, on);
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
    v.OnToggled("TrCheckBoxUseMoskPDFViewer", [this](bool on) { SetPdfViewerOptionsEnabled(on); });
    v.OnActivated("ComboBoxPlayerSize", [this](int index) { SetFlashSizeEnabled(index == kPlayerSizeCustom); });
    for (const char* box : {"TrCheckBoxAllowSavePPT", "TrCheckBoxAllowCutCopyPPT", "TrCheckBoxAllowPrintingPPT"}) {
        v.OnToggled(box, [this](bool) { OfficePermissionClicked("PPTX"); });
    }
    for (const char* box : {"TrCheckBoxAllowSaveExcel", "TrCheckBoxAllowCutCopyExcel", "TrCheckBoxAllowPrintingExcel"}) {
        v.OnToggled(box, [this](bool) { OfficePermissionClicked("XLSX"); });
    }
    // The viewers' download addresses are used only when the viewer is offered.
    v.OnToggled("TrCheckBoxAllowPPTViewer", [this](bool on) { view_.SetControlEnabled("EditPPTViewerDownloadURL", on); });
    v.OnToggled("TrCheckBoxAllowExcelViewer",
                [this](bool on) { view_.SetControlEnabled("EditExcelViewerDownloadURL", on); });
    // EXE page: the run-mode rules run when a radio button becomes checked.
    v.OnToggled("TrRadioButtonRunEXERAMDisk", [this](bool on) {
        if (on) RamDiskChosen();
    });
    v.OnToggled("TrRadioButtonRunEXEWithoutRAMDisk", [this](bool on) {
        if (on) TempFolderChosen();
    });
}

void TYarvOptionsPresenter::CheckStartFileCompatibility() {
    IYarvMainView& v = view_;
    const char* compatibility = "TrCheckBoxCompatibilityMode";
    if (StartFileIsPowerPointViewer(state_.Files.get())) {
        v.SetControlChecked(compatibility, true, false);
        v.SetControlEnabled(compatibility, false);
    } else if (v.ControlChecked(compatibility) && !v.ControlEnabled(compatibility)) {
        // Forced on for the PowerPoint viewer before: released, and the EXE options return to
        // the state of the chosen run mode.
        v.SetControlChecked(compatibility, false, false);
        if (v.ControlChecked("TrRadioButtonRunEXERAMDisk")) {
            RamDiskChosen();
        } else if (v.ControlChecked("TrRadioButtonRunEXEWithoutRAMDisk")) {
            TempFolderChosen();
        }
    }
    Window().UpdateRibbonState(true);
}

void TYarvOptionsPresenter::RamDiskChosen() {
    IYarvMainView& v = view_;
    v.SetControlEnabled("TrCheckBoxExeDeleteAllFiles", false);
    v.SetControlEnabled("TrCheckBoxExeRunUnprotected", false);
    v.SetControlEnabled("TrCheckBoxRegisterDLLOCX", true);
    v.SetControlEnabled("TrCheckBoxCompatibilityMode", true);
    if (StartFileIsPowerPointViewer(state_.Files.get())) {
        v.SetControlChecked("TrCheckBoxCompatibilityMode", true, false);
        v.SetControlEnabled("TrCheckBoxCompatibilityMode", false);
    }
    v.SetControlChecked("TrCheckBoxExeDeleteAllFiles", false, false);
    v.SetControlChecked("TrCheckBoxExeRunUnprotected", false, false);
    v.SetControlEnabled("TrCheckBoxDisplayVirtualFiles", true);
}

void TYarvOptionsPresenter::TempFolderChosen() {
    IYarvMainView& v = view_;
    v.SetControlEnabled("TrCheckBoxExeDeleteAllFiles", true);
    v.SetControlEnabled("TrCheckBoxExeRunUnprotected", true);
    for (const char* box : {"TrCheckBoxRegisterDLLOCX", "TrCheckBoxCompatibilityMode", "TrCheckBoxDisplayVirtualFiles"}) {
        v.SetControlEnabled(box, false);
        v.SetControlChecked(box, false, false);
    }
}

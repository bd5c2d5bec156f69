// The rules of the per-type option pages (PDF, EXE, Flash, video, PowerPoint, Excel): the
// one-data-file-per-file option shown on four pages, the PDF viewer boxes, the player size, and
// the Office permissions that make stored files be copied again. The EXE page's radio rules
// (RamDiskChosen, TempFolderChosen) live with the ribbon state they share.

#include "generator/YarvMainController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "engine/clQrnfile.h"
#include "generator/mainNewFrm.h"

namespace {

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

void TYarvMainController::OwnDataFileMasterClicked() {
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

void TYarvMainController::OwnDataFileBoxClicked(bool checked) {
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

void TYarvMainController::SetPdfViewerOptionsEnabled(bool on) {
    IYarvMainView& v = view_;
    for (const char* control : {"EditPDFOpenPassword", "TrCheckBoxAllowFormFilling", "TrCheckBoxAllowPrinting",
                                "TrCheckBoxPDFMenubar", "TrCheckBoxPDFRotateView", "TrCheckBoxPDFZoom", "TrCheckBoxPDFFind",
                                "TrCheckBoxPDFPageLayout", "TrCheckBoxPDFPageNavigation", "TrCheckBoxPDFBookmarks",
                                "TrCheckBoxPDFThumbnails", "TrCheckBoxPDFSearchPane"}) {
        v.SetControlEnabled(control, on);
    }
}

void TYarvMainController::SetFlashSizeEnabled(bool on) {
    IYarvMainView& v = view_;
    for (const char* control : {"LabelWidth", "EditWidth", "LabelHeight", "EditHeight"}) v.SetControlEnabled(control, on);
}

void TYarvMainController::OfficePermissionClicked(const std::string& extension) {
    // The permissions are written into the stored copy of such files, so each must be made again.
    if (!Files) return;
    Files->MarkTypeForRefresh(extension);
    PendingFormChange = true;
}

void TYarvMainController::ConnectOptionPages() {
    TFormYarvMain& v = view_;
    QObject::connect(v.TrCheckBoxEveryFileInItsOwnQrf, &QCheckBox::toggled, this, [this] { OwnDataFileMasterClicked(); });
    for (QCheckBox* box : {v.TrCheckBoxEveryFileInItsOwnQrf_PDF, v.TrCheckBoxEveryFileInItsOwnQrf_PPT,
                           v.TrCheckBoxEveryFileInItsOwnQrf_Excel, v.TrCheckBoxEveryFileInItsOwnQrf_Flash}) {
        QObject::connect(box, &QCheckBox::toggled, this, [this](bool on) { OwnDataFileBoxClicked(on); });
    }
    QObject::connect(v.TrCheckBoxUseMoskPDFViewer, &QCheckBox::toggled, this,
                     [this](bool on) { SetPdfViewerOptionsEnabled(on); });
    QObject::connect(v.ComboBoxPlayerSize, &QComboBox::activated, this,
                     [this](int index) { SetFlashSizeEnabled(index == kPlayerSizeCustom); });
    for (QCheckBox* box : {v.TrCheckBoxAllowSavePPT, v.TrCheckBoxAllowCutCopyPPT, v.TrCheckBoxAllowPrintingPPT}) {
        QObject::connect(box, &QCheckBox::toggled, this, [this] { OfficePermissionClicked("PPTX"); });
    }
    for (QCheckBox* box : {v.TrCheckBoxAllowSaveExcel, v.TrCheckBoxAllowCutCopyExcel, v.TrCheckBoxAllowPrintingExcel}) {
        QObject::connect(box, &QCheckBox::toggled, this, [this] { OfficePermissionClicked("XLSX"); });
    }
    QObject::connect(v.TrCheckBoxAllowPPTViewer, &QCheckBox::toggled, v.EditPPTViewerDownloadURL, &QWidget::setEnabled);
    QObject::connect(v.TrCheckBoxAllowExcelViewer, &QCheckBox::toggled, v.EditExcelViewerDownloadURL, &QWidget::setEnabled);
}

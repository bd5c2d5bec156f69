// The rules of the per-type option pages (PDF, EXE, Flash, video, PowerPoint, Excel): the
// one-data-file-per-file option shown on four pages, the PDF viewer boxes, the player size, and
// the Office permissions that make stored files be copied again. The EXE page's radio rules
// (RamDiskChosen, TempFolderChosen) live with the ribbon state they share.

#include "YarvMainController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "clQrnfile.h"
#include "mainNewFrm.h"

namespace {

// The index of "Start with customized size" in the player-size list.
constexpr int kPlayerSizeCustom = 3;

}  // namespace

void TYarvMainController::OwnDataFileMasterClicked() {
    TFormYarvMain& v = view_;
    const bool on = v.TrCheckBoxEveryFileInItsOwnQrf->isChecked();
    for (QCheckBox* box : {v.TrCheckBoxEveryFileInItsOwnQrf_PDF, v.TrCheckBoxEveryFileInItsOwnQrf_PPT,
                           v.TrCheckBoxEveryFileInItsOwnQrf_Excel, v.TrCheckBoxEveryFileInItsOwnQrf_Flash}) {
        SetCheckedSilently(box, on);
    }
    if (on) {
        // A file kept in a data file of its own cannot be extracted as a whole folder.
        for (QCheckBox* box : {v.TrCheckBoxExtractAllPPT, v.TrCheckBoxExtractAllExcel}) {
            box->setChecked(false);
            box->setEnabled(false);
        }
    }
}

void TYarvMainController::OwnDataFileBoxClicked(bool checked) {
    TFormYarvMain& v = view_;
    // The master takes the clicked box's state (not merely the opposite of its own), so the five
    // boxes agree again even if something had set them apart.
    SetCheckedSilently(v.TrCheckBoxEveryFileInItsOwnQrf, checked);
    for (QCheckBox* box : {v.TrCheckBoxEveryFileInItsOwnQrf_PDF, v.TrCheckBoxEveryFileInItsOwnQrf_PPT,
                           v.TrCheckBoxEveryFileInItsOwnQrf_Excel, v.TrCheckBoxEveryFileInItsOwnQrf_Flash}) {
        SetCheckedSilently(box, checked);
    }
    for (QCheckBox* box : {v.TrCheckBoxExtractAllPPT, v.TrCheckBoxExtractAllExcel}) {
        if (checked) box->setChecked(false);
        box->setEnabled(!checked);
    }
}

void TYarvMainController::SetPdfViewerOptionsEnabled(bool on) {
    TFormYarvMain& v = view_;
    v.EditPDFOpenPassword->setEnabled(on);
    for (QCheckBox* box : {v.TrCheckBoxAllowFormFilling, v.TrCheckBoxAllowPrinting, v.TrCheckBoxPDFMenubar,
                           v.TrCheckBoxPDFRotateView, v.TrCheckBoxPDFZoom, v.TrCheckBoxPDFFind, v.TrCheckBoxPDFPageLayout,
                           v.TrCheckBoxPDFPageNavigation, v.TrCheckBoxPDFBookmarks, v.TrCheckBoxPDFThumbnails,
                           v.TrCheckBoxPDFSearchPane}) {
        box->setEnabled(on);
    }
}

void TYarvMainController::SetFlashSizeEnabled(bool on) {
    TFormYarvMain& v = view_;
    for (QWidget* w : std::initializer_list<QWidget*>{v.LabelWidth, v.EditWidth, v.UpDownWidth, v.LabelHeight,
                                                      v.EditHeight, v.UpDownHeight}) {
        w->setEnabled(on);
    }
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

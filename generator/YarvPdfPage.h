#pragma once
// The PDF sheet (AdvTabSheetDataPDF): how PDF files are built into the publication and which
// commands and panes the reader allows. A few controls are never shown and only carry their
// settings (open password, form filling, extract all, the reader choice).

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

class TYarvPdfPage {
public:
    explicit TYarvPdfPage(QTabWidget* pages);

    QWidget* AdvTabSheetDataPDF = nullptr;
    QCheckBox* TrCheckBoxEveryFileInItsOwnQrf_PDF = nullptr;
    QCheckBox* TrCheckBoxUnencryptedPDF = nullptr;
    QCheckBox* TrCheckBoxAllowPrinting = nullptr;
    QCheckBox* TrCheckBoxAllowSelect = nullptr;
    QCheckBox* CheckBoxAllowSaveAndMarkupTools = nullptr;
    QCheckBox* TrCheckBoxPDFStartFromInstFolder = nullptr;
    QCheckBox* TrCheckBoxSnapShotTool = nullptr;
    QCheckBox* TrCheckBoxPDFMenubar = nullptr;
    QCheckBox* TrCheckBoxPDFRotateView = nullptr;
    QCheckBox* TrCheckBoxPDFZoom = nullptr;
    QCheckBox* TrCheckBoxPDFFind = nullptr;
    QCheckBox* TrCheckBoxPDFPageLayout = nullptr;
    QCheckBox* TrCheckBoxPDFPageNavigation = nullptr;
    QCheckBox* TrCheckBoxPDFBookmarks = nullptr;
    QCheckBox* TrCheckBoxPDFBookmarksOnOpen = nullptr;
    QCheckBox* TrCheckBoxPDFThumbnails = nullptr;
    QCheckBox* TrCheckBoxPDFThumbnailsOnOpen = nullptr;
    QCheckBox* TrCheckBoxPDFSearchPane = nullptr;
    QCheckBox* CheckBoxOtherPannels = nullptr;
    // Never visible, still carrying their settings.
    QLineEdit* EditPDFOpenPassword = nullptr;
    QCheckBox* TrCheckBoxAllowFormFilling = nullptr;
    QCheckBox* TrCheckBoxPDFExtractAllFiles = nullptr;
    QCheckBox* TrCheckBoxUseMoskPDFViewer = nullptr;

private:
    void BuildGroups(QWidget* body, QVBoxLayout* column);
    void BuildHiddenSettings(QWidget* body);
};

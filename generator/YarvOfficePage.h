#pragma once
// The PowerPoint sheet (AdvTabSheetDataPPT) and the Excel sheet (AdvTabSheetDataExcel) share one
// layout: a heading, then the build, security, runtime and viewer groups, and for Excel an
// advanced group that holds nothing in this build. A layout (kPowerPointPage, kExcelPage) names
// the controls of one of them.

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

struct TOfficePageLayout;
extern const TOfficePageLayout kPowerPointPage;
extern const TOfficePageLayout kExcelPage;

class TYarvOfficePage {
public:
    TYarvOfficePage(QTabWidget* pages, const TOfficePageLayout& layout);

    QWidget* Sheet = nullptr;
    // TrCheckBoxEveryFileInItsOwnQrf_PPT / _Excel
    QCheckBox* OwnDataFile = nullptr;
    QCheckBox* AllowSave = nullptr;
    QCheckBox* AllowCutCopy = nullptr;
    QCheckBox* AllowPrinting = nullptr;
    QCheckBox* StartPresentation = nullptr;  // PowerPoint only
    QCheckBox* ExtractAll = nullptr;
    QCheckBox* AllowViewer = nullptr;
    QLineEdit* ViewerDownloadURL = nullptr;
};

/*
 * Builds either Office options sheet from a table of control names and text ids. The constructor
 * walks the table from top to bottom, creates each group with its controls, and keeps pointers to
 * the controls in public members. Differences between the two pages are expressed by null names in
 * the table, which the constructor tests before it creates the control or group.
 */
#include "generator/YarvOfficePage.h"

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

// A control of an Office page: its name and its text id.
struct TPageControl {
    // Null means that the page does not have this control.
    const char* Name = nullptr;
    int Tag = 0;
};

// Both tables below fill this struct by position, so a field added, removed or moved here must be
// changed at the same place in each of them.
struct TOfficePageLayout {
    const char* SheetName;
    TPageControl Heading;
    const char* BuildGroup;
    int BuildTag;
    TPageControl OwnDataFile;
    const char* SecurityGroup;
    TPageControl AllowSave;
    TPageControl AllowCutCopy;
    TPageControl AllowPrinting;
    TPageControl SecurityNote;
    const char* RuntimeGroup;
    TPageControl StartPresentation;  // PowerPoint only
    TPageControl ExtractAll;
    const char* ViewerGroup;
    int ViewerTag;
    TPageControl AllowViewer;
    TPageControl ViewerLabel;
    const char* ViewerDownloadURL;
    const char* AdvancedGroup;  // Excel only
};

const TOfficePageLayout kPowerPointPage = {
    "AdvTabSheetDataPPT",
    {"Label62", 1211},
    "GroupBoxPPTBuildOptions", 1201,
    {"TrCheckBoxEveryFileInItsOwnQrf_PPT", 1202},
    "GroupBoxPPTSecurityOptions",
    {"TrCheckBoxAllowSavePPT", 1208},
    {"TrCheckBoxAllowCutCopyPPT", 1340},
    {"TrCheckBoxAllowPrintingPPT", 1203},
    {"Label82", 1230},
    "GroupBoxPPTRuntimeOptions",
    {"TrCheckBoxStartPresentationPPT", 1209},
    {"TrCheckBoxExtractAllPPT", 1210},
    "GroupBoxPPTViewer", 1204,
    {"TrCheckBoxAllowPPTViewer", 1205},
    {"Label64", 1206},
    "EditPPTViewerDownloadURL",
    nullptr,
};

// Shares text ids 1340, 1203, 1230 and 1210 with the PowerPoint table, so a changed text shows on
// both pages. The empty braces stand for the start-presentation box, which this page lacks.
const TOfficePageLayout kExcelPage = {
    "AdvTabSheetDataExcel",
    {"Label63", 1220},
    "GroupBoxExcelBuildOptions", 1214,
    {"TrCheckBoxEveryFileInItsOwnQrf_Excel", 1215},
    "GroupBoxExcelSecurityOptions",
    {"TrCheckBoxAllowSaveExcel", 1219},
    {"TrCheckBoxAllowCutCopyExcel", 1340},
    {"TrCheckBoxAllowPrintingExcel", 1203},
    {"Label83", 1230},
    "GroupBoxExcelRuntimeOptions",
    {},
    {"TrCheckBoxExtractAllExcel", 1210},
    "GroupBoxExcelViewer", 1216,
    {"TrCheckBoxAllowExcelViewer", 1217},
    {"Label67", 1218},
    "EditExcelViewerDownloadURL",
    "GroupBoxExcelAdvancedOptions",
};

TYarvOfficePage::TYarvOfficePage(QTabWidget* pages, const TOfficePageLayout& page) {
    // The global qualifier is needed because the member Sheet hides the helper function of the
    // same name.
    Sheet = ::Sheet(pages, page.SheetName);
    QVBoxLayout* column = SheetColumn(Sheet);
    QWidget* body = BodyOf(column);
    const auto check = [](QWidget* parent, const TPageControl& c) { return Check(parent, c.Name, TextId(c.Tag)); };
    const auto label = [](QWidget* parent, const TPageControl& c) { return Label(parent, c.Name, TextId(c.Tag)); };
    column->addWidget(Heading(body, page.Heading.Name, TextId(page.Heading.Tag)));
    auto* build = Group(body, page.BuildGroup, TextId(page.BuildTag));
    AddAll(build, OwnDataFile = check(build, page.OwnDataFile));
    // One control after the other: the order they are made in is the order of the page.
    auto* security = Group(body, page.SecurityGroup, TextId(1307));
    // Each box is created in its own statement because C++ leaves the evaluation order of function
    // arguments open; created inside the AddAll call, their order would not be fixed.
    AllowSave = check(security, page.AllowSave);
    AllowCutCopy = check(security, page.AllowCutCopy);
    AllowPrinting = check(security, page.AllowPrinting);
    QLabel* note = label(security, page.SecurityNote);
    AddAll(security, AllowSave, AllowCutCopy, AllowPrinting, note);
    auto* runtime = Group(body, page.RuntimeGroup, TextId(1309));
    // On the Excel page the name is null, so StartPresentation stays nullptr and users of the
    // class must test it first.
    if (page.StartPresentation.Name) AddAll(runtime, StartPresentation = check(runtime, page.StartPresentation));
    AddAll(runtime, ExtractAll = check(runtime, page.ExtractAll));
    auto* viewer = Group(body, page.ViewerGroup, TextId(page.ViewerTag));
    AllowViewer = check(viewer, page.AllowViewer);
    QLabel* viewerLabel = label(viewer, page.ViewerLabel);
    ViewerDownloadURL = Edit(viewer, page.ViewerDownloadURL);
    AddAll(viewer, AllowViewer, viewerLabel, ViewerDownloadURL);
    for (QGroupBox* g : {build, security, runtime, viewer}) column->addWidget(g);
    if (page.AdvancedGroup) {
        auto* advanced = Group(body, page.AdvancedGroup, TextId(1243));
        column->addWidget(advanced);
        advanced->setVisible(false);  // holds nothing in this build
    }
    // The stretch takes up the spare height, which keeps the groups together at the top of the
    // sheet.
    column->addStretch(1);
}

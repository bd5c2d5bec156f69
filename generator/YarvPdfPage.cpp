/*
 * Builds the sheet of PDF options as a heading above a grid of titled check box groups, plus some
 * controls that stay hidden. The constructor makes the sheet and its scrolled column first,
 * because the body of that column is the parent of what follows. The page only creates and places
 * controls: it sets no check states and connects no signals, so values and reactions have to come
 * from code that uses the public pointers or the object names. Object names repeat the member
 * names, so rename both together.
 */
#include "generator/YarvPdfPage.h"

#include <QGridLayout>

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

TYarvPdfPage::TYarvPdfPage(QTabWidget* pages) {
    AdvTabSheetDataPDF = Sheet(pages, "AdvTabSheetDataPDF");
    QVBoxLayout* column = SheetColumn(AdvTabSheetDataPDF);
    QWidget* body = BodyOf(column);
    // The column shows its entries in the order they are added: the heading, the grid from
    // BuildGroups, then the stretch. The hidden settings do not enter the column and take no space
    // in it.
    column->addWidget(Heading(body, "Label34", TextId(1817)));
    BuildGroups(body, column);
    BuildHiddenSettings(body);
    // Takes up the height left over on a tall window, so the groups stay together at the top.
    column->addStretch(1);
}

// Each box is created with its group as parent and then placed by AddAll, whose argument order is
// the order on screen. A box left out of AddAll would still be a child of the group, but without a
// place in its column.
void TYarvPdfPage::BuildGroups(QWidget* body, QVBoxLayout* column) {
    auto* build = Group(body, "GroupBoxPDFBuildOptions", TextId(1848));
    TrCheckBoxEveryFileInItsOwnQrf_PDF = Check(build, "TrCheckBoxEveryFileInItsOwnQrf_PDF", TextId(1241));
    TrCheckBoxUnencryptedPDF = Check(build, "TrCheckBoxUnencryptedPDF", TextId(1489));
    AddAll(build, TrCheckBoxEveryFileInItsOwnQrf_PDF, TrCheckBoxUnencryptedPDF);

    auto* security = Group(body, "GroupBoxPDFSecurityOptions", TextId(1307));
    TrCheckBoxAllowPrinting = Check(security, "TrCheckBoxAllowPrinting", TextId(1303));
    TrCheckBoxAllowSelect = Check(security, "TrCheckBoxAllowSelect", TextId(1340));
    CheckBoxAllowSaveAndMarkupTools = Check(security, "CheckBoxAllowSaveAndMarkupTools", TextId(1979));
    AddAll(security, TrCheckBoxAllowPrinting, TrCheckBoxAllowSelect, CheckBoxAllowSaveAndMarkupTools);

    auto* runtime = Group(body, "GroupBoxPDFRuntimeOptions", TextId(1309));
    TrCheckBoxPDFStartFromInstFolder = Check(runtime, "TrCheckBoxPDFStartFromInstFolder", TextId(1334));
    TrCheckBoxSnapShotTool = Check(runtime, "TrCheckBoxSnapShotTool", TextId(1376));
    AddAll(runtime, TrCheckBoxPDFStartFromInstFolder, TrCheckBoxSnapShotTool);

    auto* toolbar = Group(body, "GroupBoxPDFToolbar", TextId(1305));
    TrCheckBoxPDFMenubar = Check(toolbar, "TrCheckBoxPDFMenubar", TextId(1320));
    TrCheckBoxPDFRotateView = Check(toolbar, "TrCheckBoxPDFRotateView", TextId(1310));
    TrCheckBoxPDFZoom = Check(toolbar, "TrCheckBoxPDFZoom", TextId(1311));
    TrCheckBoxPDFFind = Check(toolbar, "TrCheckBoxPDFFind", TextId(1312));
    TrCheckBoxPDFPageLayout = Check(toolbar, "TrCheckBoxPDFPageLayout", TextId(1314));
    TrCheckBoxPDFPageNavigation = Check(toolbar, "TrCheckBoxPDFPageNavigation", TextId(1315));
    AddAll(toolbar, TrCheckBoxPDFMenubar, TrCheckBoxPDFRotateView, TrCheckBoxPDFZoom, TrCheckBoxPDFFind,
           TrCheckBoxPDFPageLayout, TrCheckBoxPDFPageNavigation);

    // Each OnOpen box stands directly below the box of its pane. Nothing here ties the two
    // together, so either can be checked without the other.
    auto* panes = Group(body, "GroupBoxPDFPanes", TextId(1313));
    TrCheckBoxPDFBookmarks = Check(panes, "TrCheckBoxPDFBookmarks", TextId(1316));
    TrCheckBoxPDFBookmarksOnOpen = Check(panes, "TrCheckBoxPDFBookmarksOnOpen", TextId(1335));
    TrCheckBoxPDFThumbnails = Check(panes, "TrCheckBoxPDFThumbnails", TextId(1317));
    TrCheckBoxPDFThumbnailsOnOpen = Check(panes, "TrCheckBoxPDFThumbnailsOnOpen", TextId(1336));
    TrCheckBoxPDFSearchPane = Check(panes, "TrCheckBoxPDFSearchPane", TextId(1321));
    CheckBoxOtherPannels = Check(panes, "CheckBoxOtherPannels", TextId(1375));
    AddAll(panes, TrCheckBoxPDFBookmarks, TrCheckBoxPDFBookmarksOnOpen, TrCheckBoxPDFThumbnails,
           TrCheckBoxPDFThumbnailsOnOpen, TrCheckBoxPDFSearchPane, CheckBoxOtherPannels);

    // Two columns: on the left build, security and runtime in rows 0 to 2; on the right the
    // toolbar group spans rows 0 and 1, beside build and security, and the panes stand in row 2
    // beside runtime. The grid has no parent until addLayout hands it to the column; the groups
    // remain children of body, the widget that column lays out.
    auto* grid = new QGridLayout();
    grid->addWidget(build, 0, 0);
    grid->addWidget(security, 1, 0);
    grid->addWidget(runtime, 2, 0);
    grid->addWidget(toolbar, 0, 1, 2, 1);
    grid->addWidget(panes, 2, 1);
    column->addLayout(grid);
}

void TYarvPdfPage::BuildHiddenSettings(QWidget* body) {
    // No member keeps this label; it can be reached only through its object name or its parent.
    QLabel* passwordLabel = Label(body, "LabelPDFOpenPassword", TextId(1302));
    EditPDFOpenPassword = Edit(body, "EditPDFOpenPassword");
    // Masks only what is displayed; text() still returns the password as typed.
    EditPDFOpenPassword->setEchoMode(QLineEdit::Password);
    TrCheckBoxAllowFormFilling = Check(body, "TrCheckBoxAllowFormFilling", TextId(1306));
    TrCheckBoxPDFExtractAllFiles = Check(body, "TrCheckBoxPDFExtractAllFiles", TextId(1322));
    TrCheckBoxUseMoskPDFViewer = Check(body, "TrCheckBoxUseMoskPDFViewer", TextId(1318));
    // Blocks input by the user; code can still set and read the check state.
    TrCheckBoxUseMoskPDFViewer->setEnabled(false);
    // The list type is spelled out because the pointers have different classes, from which no
    // common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{passwordLabel, EditPDFOpenPassword, TrCheckBoxAllowFormFilling,
                                                      TrCheckBoxPDFExtractAllFiles, TrCheckBoxUseMoskPDFViewer}) {
        // Hiding has to be explicit: a child is otherwise shown together with its parent, and as
        // no layout places these controls, they would lie over each other in the body's top left
        // corner.
        w->setVisible(false);
    }
}

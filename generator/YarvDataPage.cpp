/*
 * Builds the data sheet in code: a fixed-width column of help links beside a panel with the folder
 * row, the command buttons and the file list. The constructor creates the sheet and lays out the
 * two panels, and the build methods fill the public widget pointers as they go. No signals are
 * connected here, so the widgets' behaviour is left to whoever holds the page. Most captions are
 * given as text numbers rather than as text.
 */
#include "generator/YarvDataPage.h"

#include <QHBoxLayout>
#include <QHeaderView>

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

TYarvDataPage::TYarvDataPage(QTabWidget* pages) {
    // Must come first, because both panels are created as children of this sheet.
    AdvTabSheetData = Sheet(pages, "AdvTabSheetData");
    auto* row = new QHBoxLayout(AdvTabSheetData);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(BuildHelpPanel());
    // The stretch of 1 gives all spare width to the files panel.
    row->addWidget(BuildFilesPanel(), 1);
}

QWidget* TYarvDataPage::BuildHelpPanel() {
    // How to protect each kind of file (help topics).
    auto* panel = Named(new QWidget(AdvTabSheetData), "AdvPanelDataLeft");
    // As wide as its longest link needs in the current language, at least 190 pixels.
    panel->setMinimumWidth(190);
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    panel->setAutoFillBackground(true);
    // The selector matches the panel by object name, so its links keep their own background; a
    // renamed panel would lose the colour.
    panel->setStyleSheet("#AdvPanelDataLeft { background: #eef3fa; }");
    auto* left = new QVBoxLayout(panel);
    QLabel* heading = Heading(panel, "LabelHowToProtect", TextId(1433));
    heading->setWordWrap(true);
    left->addWidget(heading);
    JvTransparentButtonPDF = LinkButton(panel, "JvTransparentButtonPDF", TextId(1435));
    JvTransparentButtonPPT = LinkButton(panel, "JvTransparentButtonPPT", TextId(1436));
    JvTransparentButtonXLSX = LinkButton(panel, "JvTransparentButtonXLSX", TextId(1235));
    JvTransparentButtonWord = LinkButton(panel, "JvTransparentButtonWord", TextId(1434));
    JvTransparentButtonVideo = LinkButton(panel, "JvTransparentButtonVideo", TextId(1438));
    JvTransparentButtonAudio = LinkButton(panel, "JvTransparentButtonAudio", TextId(1439));
    JvTransparentButtonImage = LinkButton(panel, "JvTransparentButtonImage", TextId(1437));
    JvTransparentButtonExe = LinkButton(panel, "JvTransparentButtonExe", TextId(1471));
    // Has no text number; its caption is set directly and is the same in each language.
    JvTransparentButtonHTML = LinkButton(panel, "JvTransparentButtonHTML", 0);
    JvTransparentButtonHTML->setText("HTML");
    JvTransparentButtonHowToUseMenu = LinkButton(panel, "JvTransparentButtonHowToUseMenu", TextId(1462));
    for (QPushButton* b : {JvTransparentButtonPDF, JvTransparentButtonPPT, JvTransparentButtonXLSX, JvTransparentButtonWord,
                           JvTransparentButtonVideo, JvTransparentButtonAudio, JvTransparentButtonImage,
                           JvTransparentButtonExe, JvTransparentButtonHTML, JvTransparentButtonHowToUseMenu}) {
        // The order of this list is the order on screen, and a link left out of it would not be
        // laid out.
        left->addWidget(b);
    }
    // Takes the spare height, so the links stay together at the top.
    left->addStretch(1);
    return panel;
}

QWidget* TYarvDataPage::BuildFilesPanel() {
    auto* panel = new QWidget(AdvTabSheetData);
    panel->setObjectName("AdvPanelDataMain");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 12, 16, 12);
    column->addWidget(BuildFolderRows(panel));

    ListViewFiles = Named(new QTreeWidget(panel), "ListViewFiles");
    // Set before the widths below, since the header ignores a resize of a section it does not
    // have. The two tags that follow belong to columns 0 and 1, in that order.
    ListViewFiles->setColumnCount(2);
    ListViewFiles->setProperty(kColumnTagsProperty, QVariantList{TextId(1666), TextId(1667)});
    ListViewFiles->setRootIsDecorated(false);
    // Several files can be selected at once, so a command on the selection has to expect more than
    // one entry.
    ListViewFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewFiles->header()->resizeSection(0, 400);
    ListViewFiles->header()->resizeSection(1, 150);
    column->addWidget(ListViewFiles, 1);
    return panel;
}

QWidget* TYarvDataPage::BuildFolderRows(QWidget* panel) {
    auto* rows = Named(new QWidget(panel), "AdvPanelDataTop");
    auto* top = new QVBoxLayout(rows);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(Heading(rows, "Label31", TextId(1816)));
    top->addWidget(Label(rows, "LabelBasePath", TextId(1655)));
    auto* pathRow = new QHBoxLayout();
    EditBasepath = Edit(rows, "EditBasepath");
    ButtonSelBasepath = Button(rows, "ButtonSelBasepath", TextId(1664));
    pathRow->addWidget(EditBasepath, 1);
    pathRow->addWidget(ButtonSelBasepath);
    top->addLayout(pathRow);
    auto* buttons = new QHBoxLayout();
    BitBtnReadFilesFromBasepath = Button(rows, "BitBtnReadFilesFromBasepath", TextId(1656));
    BitBtnRefresh = Button(rows, "BitBtnRefresh", TextId(1658));
    BitBtnSetAsStart = Button(rows, "BitBtnSetAsStart", TextId(1660));
    BitBtnDelete = Button(rows, "BitBtnDelete", TextId(1662));
    // Enabled only by a selection in the list.
    for (QPushButton* b : {BitBtnRefresh, BitBtnSetAsStart, BitBtnDelete}) b->setEnabled(false);
    // Sets the order from left to right; the stretch after it keeps the buttons at the left.
    for (QPushButton* b : {BitBtnReadFilesFromBasepath, BitBtnRefresh, BitBtnSetAsStart, BitBtnDelete}) buttons->addWidget(b);
    buttons->addStretch(1);
    top->addLayout(buttons);
    // Joins no layout and stays hidden; as a child of the rows widget it is deleted with it.
    TrCheckBoxEveryFileInItsOwnQrf = Check(rows, "TrCheckBoxEveryFileInItsOwnQrf", 0);
    TrCheckBoxEveryFileInItsOwnQrf->setVisible(false);
    return rows;
}

/*
 * Builds the sheet with the start parameters and run options of a program. The option widgets are
 * made first and put into the column by the loop at the end, so the order of that list, not the
 * order of creation, gives the order on the page. No setting is loaded here.
 */
#include "generator/YarvExePage.h"

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

TYarvExePage::TYarvExePage(QTabWidget* pages) {
    AdvTabSheetDataExe = Sheet(pages, "AdvTabSheetDataExe");
    QVBoxLayout* column = SheetColumn(AdvTabSheetDataExe);
    QWidget* body = BodyOf(column);
    column->addWidget(Heading(body, "Label32", TextId(1818)));
    column->addWidget(Label(body, "LabelExeStartParam", TextId(1486)));
    EditExeStartParam = Edit(body, "EditExeStartParam");
    column->addWidget(EditExeStartParam);
    TrCheckBoxExeExtractAllFiles = Check(body, "TrCheckBoxExeExtractAllFiles", TextId(1322));
    TrCheckBoxExeDeleteAllFiles = Check(body, "TrCheckBoxExeDeleteAllFiles", TextId(1323));
    TrCheckBoxExeRunUnprotected = Check(body, "TrCheckBoxExeRunUnprotected", TextId(1324));
    // Both radio buttons have the same parent, which is what makes Qt treat them as one exclusive
    // pair: checking one clears the other.
    TrRadioButtonRunEXERAMDisk = Named(new QRadioButton(body), "TrRadioButtonRunEXERAMDisk", TextId(1352));
    TrRadioButtonRunEXEWithoutRAMDisk = Named(new QRadioButton(body), "TrRadioButtonRunEXEWithoutRAMDisk", TextId(1353));
    QLabel* ramDiskNote = Label(body, "LabelRamDiskNote", TextId(1354));
    JvLinkLabelRamDiskLink = Named(new TClickableLabel(body), "JvLinkLabelRamDiskLink", TextId(1355));
    JvLinkLabelRamDiskLink->setStyleSheet("color: #1a4f9c; text-decoration: underline;");
    TrCheckBoxShowProgress = Check(body, "TrCheckBoxShowProgress", TextId(1380));
    TrCheckBoxRegisterDLLOCX = Check(body, "TrCheckBoxRegisterDLLOCX", TextId(1381));
    TrCheckBoxCompatibilityMode = Check(body, "TrCheckBoxCompatibilityMode", TextId(1791));
    TrCheckBoxDisplayVirtualFiles = Check(body, "TrCheckBoxDisplayVirtualFiles", TextId(1384));
    // Hidden and left out of the loop below: a visible child without a place in the layout would
    // lie over the other controls. The object still exists, so its state can be read and set.
    TrCheckBoxDisplayVirtualFiles->setVisible(false);
    // The element type is spelled out because pointers to different widget classes give the
    // compiler no common type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{
             TrCheckBoxExeExtractAllFiles, TrCheckBoxExeDeleteAllFiles, TrCheckBoxExeRunUnprotected,
             TrRadioButtonRunEXERAMDisk, TrRadioButtonRunEXEWithoutRAMDisk, ramDiskNote, JvLinkLabelRamDiskLink,
             TrCheckBoxShowProgress, TrCheckBoxRegisterDLLOCX, TrCheckBoxCompatibilityMode}) {
        column->addWidget(w);
    }
    column->addStretch(1);
}

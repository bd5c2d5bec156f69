/*
 * Builds the Flash sheet from three groups stacked in one column: build options, display options
 * and link conversion. The display group comes from its own method, which fills the size members
 * and returns the group for the constructor to place. The combo boxes get no entries here, while
 * width and height start with a range and a value.
 */
#include "generator/YarvFlashPage.h"

#include <QFormLayout>

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

TYarvFlashPage::TYarvFlashPage(QTabWidget* pages) {
    AdvTabSheetDataFlash = Sheet(pages, "AdvTabSheetDataFlash");
    QVBoxLayout* column = SheetColumn(AdvTabSheetDataFlash);
    QWidget* body = BodyOf(column);
    column->addWidget(Heading(body, "Label33", TextId(1819)));

    auto* build = Group(body, "GroupBoxFlashBuildOptions", TextId(1222));
    TrCheckBoxEveryFileInItsOwnQrf_Flash = Check(build, "TrCheckBoxEveryFileInItsOwnQrf_Flash", TextId(1221));
    AddAll(build, TrCheckBoxEveryFileInItsOwnQrf_Flash);
    QWidget* display = BuildDisplayGroup(body);

    auto* conversion = Group(body, "GroupBoxFlashConversionOptions", TextId(1570));
    TrCheckBoxMaintainOriginalPath = Check(conversion, "TrCheckBoxMaintainOriginalPath", TextId(1477));
    TrCheckBoxUseRelative = Check(conversion, "TrCheckBoxUseRelative", TextId(1568));
    CheckBoxConvertAllHyperlinks = Check(conversion, "CheckBoxConvertAllHyperlinks", TextId(1567));
    AddAll(conversion, TrCheckBoxMaintainOriginalPath, TrCheckBoxUseRelative, CheckBoxConvertAllHyperlinks);

    column->addWidget(build);
    column->addWidget(display);
    column->addWidget(conversion);
    column->addStretch(1);
}

// Returns the group without adding it to the page; the constructor puts it between the other two
// groups.
QWidget* TYarvFlashPage::BuildDisplayGroup(QWidget* body) {
    auto* display = Named(new QGroupBox(body), "GroupBoxFlashDisplayOptions", TextId(1569));
    auto* form = new QFormLayout(display);
    ComboBoxPlayerSize = Named(new QComboBox(display), "ComboBoxPlayerSize");
    // A row given only one widget spans the label and field columns.
    form->addRow(ComboBoxPlayerSize);
    LabelWidth = Label(display, "LabelWidth", TextId(1444));
    EditWidth = Named(new QSpinBox(display), "EditWidth");
    LabelHeight = Label(display, "LabelHeight", TextId(1445));
    EditHeight = Named(new QSpinBox(display), "EditHeight");
    // The range must come before the values: a new QSpinBox ends at 99, so 870 and 640 would both
    // be cut to 99.
    for (QSpinBox* spin : {EditWidth, EditHeight}) spin->setRange(10, 30000);
    EditWidth->setValue(870);
    EditHeight->setValue(640);
    // Second names for the same two objects, copied once the spin boxes exist; earlier they would
    // stay null. A value set through either name shows in both.
    UpDownWidth = EditWidth;
    UpDownHeight = EditHeight;
    form->addRow(LabelWidth, EditWidth);
    form->addRow(LabelHeight, EditHeight);
    QLabel* controlBarLabel = Label(display, "Label24", TextId(1420));
    ComboBoxControlBar = Named(new QComboBox(display), "ComboBoxControlBar");
    form->addRow(controlBarLabel, ComboBoxControlBar);
    TrCheckBoxAllowPrint = Check(display, "TrCheckBoxAllowPrint", TextId(1565));
    form->addRow(TrCheckBoxAllowPrint);
    return display;
}

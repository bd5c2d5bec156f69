#include "generator/YarvBasicPage.h"

#include <QFormLayout>

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

namespace {

// A row of the form: its caption and a field.
QLineEdit* FieldRow(QFormLayout* form, QWidget* body, const char* label, int tag, const char* field) {
    QLabel* caption = Label(body, label, tag);
    QLineEdit* edit = Edit(body, field);
    form->addRow(caption, edit);
    return edit;
}

}  // namespace

TYarvBasicPage::TYarvBasicPage(QTabWidget* pages) {
    AdvTabSheetBasic = Sheet(pages, "AdvTabSheetBasic");
    QVBoxLayout* column = SheetColumn(AdvTabSheetBasic);
    QWidget* body = BodyOf(column);
    column->addWidget(Heading(body, "Label30", TextId(1815)));
    auto* form = new QFormLayout();
    EditProductname = FieldRow(form, body, "LabelProductname", TextId(1686), "EditProductname");
    EditOEM = FieldRow(form, body, "LabelOEM", TextId(1631), "EditOEM");
    EditOutputname = FieldRow(form, body, "LabelOutputname", TextId(1586), "EditOutputname");
    EditAppVersion = FieldRow(form, body, "Label39", TextId(1795), "EditAppVersion");

    // The project file's rows belong to the same form under a heading of their own, so the
    // fields of both parts start at one column.
    QLabel* projectFileHeading = Heading(body, "Label57", TextId(1896));
    form->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(projectFileHeading);
    EditQrnFilePath = FieldRow(form, body, "LabelQrnFilePath", TextId(1897), "EditQrnFilePath");
    EditQrnFileCreationDate = FieldRow(form, body, "Label58", TextId(1898), "EditQrnFileCreationDate");
    EditQrnFileModifyDate = FieldRow(form, body, "LabelQrnFileModifyDate", TextId(1899), "EditQrnFileModifyDate");
    for (QLineEdit* readOnly : {EditQrnFilePath, EditQrnFileCreationDate, EditQrnFileModifyDate}) readOnly->setReadOnly(true);
    column->addLayout(form);
    column->addStretch(1);
}

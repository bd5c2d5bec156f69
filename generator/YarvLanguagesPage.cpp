/*
 * Builds the sheet with the check list of publication languages and the combo box for the default
 * one. A delegate on the check list makes its rows taller. Both lists start without entries.
 */
#include "generator/YarvLanguagesPage.h"

#include <QApplication>
#include <QStyledItemDelegate>

#include <algorithm>

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

namespace {

// Rows of a check list with room around the check box, so the boxes of two rows never touch.
class TCheckListRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Starts from the standard size and changes only the height, so the width still follows the
    // text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QWidget* view = option.widget;
        // The view's own style is asked first, since it may differ from the application's; without
        // a view the application style serves.
        const QStyle* style = view != nullptr ? view->style() : QApplication::style();
        const int indicator = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, view);
        // The taller of check box and text plus 6 pixels is the minimum: a box of 13 and a font of
        // 16 give 22, so a standard height of 17 grows to 22 while 30 stays.
        size.setHeight(std::max(size.height(), std::max(indicator, option.fontMetrics.height()) + 6));
        return size;
    }
};

}  // namespace

TYarvLanguagesPage::TYarvLanguagesPage(QTabWidget* pages) {
    AdvTabSheetScreenLanguages = Sheet(pages, "AdvTabSheetScreenLanguages");
    QVBoxLayout* column = SheetColumn(AdvTabSheetScreenLanguages);
    QWidget* body = BodyOf(column);
    column->addWidget(Heading(body, "Label37", TextId(1822)));
    QLabel* useLabel = Label(body, "LabelUseLanguage", TextId(1671));
    CheckListBoxLanguages = Named(new QListWidget(body), "CheckListBoxLanguages");
    CheckListBoxLanguages->setMaximumWidth(320);
    CheckListBoxLanguages->setMinimumHeight(280);
    // The view does not take ownership of a delegate; the list as its parent deletes it.
    CheckListBoxLanguages->setItemDelegate(new TCheckListRowDelegate(CheckListBoxLanguages));
    QLabel* defaultLabel = Label(body, "LabelDefaultLanguage", TextId(1593));
    ComboBoxDefaultLanguage = Named(new QComboBox(body), "ComboBoxDefaultLanguage");
    ComboBoxDefaultLanguage->setMaximumWidth(320);
    for (QWidget* w : std::initializer_list<QWidget*>{useLabel, CheckListBoxLanguages, defaultLabel, ComboBoxDefaultLanguage})
        column->addWidget(w);
    column->addStretch(1);
}

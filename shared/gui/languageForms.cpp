/*
 * Puts texts of a TLanguage into living Qt widgets by walking the object tree. TranslateForm
 * starts the walk at a window's direct children, and TranslateControl handles one object: first
 * its own caption by kind, then whatever it contains. The containing step calls TranslateControl
 * again for child widgets and actions, so the two recurse together down to the leaves. The walk
 * stops at other windows, which need a TranslateForm call of their own. No state is kept between
 * calls; text ids are read afresh from properties and item data, so a form can be translated again
 * after a language change.
 */
#include "shared/gui/languageForms.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <exception>
#include <string>

#include "shared/core/ZyLog.h"
#include "shared/core/language.h"

int ControlTag(const QObject* object) {
    if (object == nullptr) return 0;
    const QVariant tag = object->property(kTagProperty);
    bool ok = false;
    // A missing property gives an invalid variant, which fails to convert and counts as 0. A text
    // that reads as a number converts too, so "12" gives 12.
    const int value = tag.toInt(&ok);
    return ok ? value : 0;
}

void SetControlTag(QObject* object, int tag) {
    if (object != nullptr) object->setProperty(kTagProperty, tag);
}

QString TextOf(TLanguage& language, int textId) { return QString::fromStdString(language.GetText(textId)); }

namespace {

// A window of its own (a menu is a popup window, but belongs to the control that shows it).
bool IsForm(const QWidget* widget) {
    // Without the menu exception a menu would count as a window, and the walk would leave its
    // items untranslated.
    return widget != nullptr && widget->isWindow() && qobject_cast<const QMenu*>(widget) == nullptr;
}

// The QTabWidget a widget is a page of, with the page's index; nullptr when it is none.
QTabWidget* OwningTabWidget(QWidget* widget, int& index) {
    index = -1;
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is the stack and
    // its grandparent the tab widget. A stacked widget used on its own fails the second cast and
    // gives nullptr.
    auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs == nullptr) return nullptr;
    index = tabs->indexOf(widget);
    return index >= 0 ? tabs : nullptr;
}

// The kind rows that need a Tag above 0.
void ApplyTaggedRows(TLanguage& language, QObject* component, int tag) {
    const QString text = TextOf(language, tag);
    if (auto* action = qobject_cast<QAction*>(component)) {
        action->setText(text);
        action->setToolTip(text);
        return;
    }
    auto* widget = qobject_cast<QWidget*>(component);
    if (widget == nullptr) return;

    if (auto* toolButton = qobject_cast<QToolButton*>(widget)) {
        toolButton->setText(text);
    } else if (auto* pushButton = qobject_cast<QPushButton*>(widget)) {
        pushButton->setText(text);
        // The hint is the text after the caption: a button with Tag 40 shows text 40 and has text
        // 41 as its tool tip. The two ids must therefore stay neighbours.
        pushButton->setToolTip(TextOf(language, tag + 1));
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        radio->setText(text);
        radio->setToolTip(text);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        check->setText(text);
        check->setToolTip(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        label->setToolTip(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlainText(text);
        plain->setToolTip(TextOf(language, tag + 1));
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        rich->setPlainText(text);
        rich->setToolTip(TextOf(language, tag + 1));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
        menu->setTitle(text);
        menu->setToolTip(text);
    }

    // A sheet or ribbon page: its caption is its tab's text.
    int index = -1;
    // Runs after the kind chain and not as a branch of it, so a group box that is also a tab page
    // gets both its title and its tab's text.
    if (QTabWidget* tabs = OwningTabWidget(widget, index)) {
        tabs->setTabText(index, text);
        tabs->setTabToolTip(index, text);
    }
    // A window: its caption is the window title.
    if (IsForm(widget)) widget->setWindowTitle(text);
}

// List items are no QObjects, so the walk over children never meets them; they carry their tags in
// a data role instead of a property.
void TranslateItemTags(TLanguage& language, QListWidget* list) {
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const int tag = item->data(kTagRole).toInt();
        if (tag <= 0) continue;
        const QString text = TextOf(language, tag);
        item->setText(text);
        item->setToolTip(text);
    }
}

// Only column 0 is translated; other columns keep their contents. The children are visited even
// when the item itself has no tag, so tagged items below an untagged group are still reached.
void TranslateTreeItem(TLanguage& language, QTreeWidgetItem* item) {
    const int tag = item->data(0, kTagRole).toInt();
    if (tag > 0) {
        const QString text = TextOf(language, tag);
        item->setText(0, text);
        item->setToolTip(0, text);
    }
    for (int i = 0; i < item->childCount(); ++i) TranslateTreeItem(language, item->child(i));
}

void TranslateColumns(TLanguage& language, QWidget* widget) {
    const QVariant columns = widget->property(kColumnTagsProperty);
    if (!columns.isValid()) return;
    const QVariantList tags = columns.toList();
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        QTreeWidgetItem* header = tree->headerItem();
        // The shorter of tag list and column count sets the end. With tags 12, 0, 15 on two
        // columns, column 0 gets text 12, column 1 keeps its caption and 15 is ignored.
        for (int c = 0; c < tags.size() && c < tree->columnCount(); ++c) {
            if (tags[c].toInt() > 0) header->setText(c, TextOf(language, tags[c].toInt()));
        }
    } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        for (int c = 0; c < tags.size() && c < table->columnCount(); ++c) {
            if (tags[c].toInt() <= 0) continue;
            QTableWidgetItem* header = table->horizontalHeaderItem(c);
            if (header == nullptr) {
                // A table has no header item for a column until one is set, so it is made here;
                // the table then owns it.
                header = new QTableWidgetItem();
                table->setHorizontalHeaderItem(c, header);
            }
            header->setText(TextOf(language, tags[c].toInt()));
        }
    }
}

// The rows that apply whatever the Tag: list columns and items, then the children in order.
void ApplyContainerRows(TLanguage& language, QObject* component) {
    // An action ends here, as only widgets are searched for columns, items and children.
    auto* widget = qobject_cast<QWidget*>(component);
    if (widget == nullptr) return;
    TranslateColumns(language, widget);
    if (auto* list = qobject_cast<QListWidget*>(widget)) TranslateItemTags(language, list);
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) TranslateTreeItem(language, tree->topLevelItem(i));
    }
    // Actions a widget holds (menu items, tool-button menus) and its child widgets, in order.
    for (QObject* child : widget->children()) {
        // Layouts and other helper objects are passed over. Qt's inner widgets are walked as well,
        // which is needed: the pages of a tab widget are reached through its untagged inner stack.
        if (qobject_cast<QWidget*>(child) != nullptr || qobject_cast<QAction*>(child) != nullptr) {
            TranslateControl(language, child);
        }
    }
    // A menu's items may be owned elsewhere; they are translated where the menu shows them.
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        for (QAction* action : menu->actions()) {
            // Actions whose parent is the menu were already translated as its children above.
            if (action->parent() != menu) TranslateControl(language, action);
        }
    }
}

}  // namespace

// Each level of the recursion has its own try block, so an exception in one control is logged
// there and its siblings are still translated. If a control's own caption throws, its contents are
// skipped.
void TranslateControl(TLanguage& language, QObject* component) {
    if (component == nullptr) return;
    try {
        const int tag = ControlTag(component);
        if (tag > 0) ApplyTaggedRows(language, component, tag);
        // A form is not a container of this walk: its controls belong to its own TranslateForm.
        if (!IsForm(qobject_cast<QWidget*>(component))) ApplyContainerRows(language, component);
    } catch (const std::exception& e) {
        GetLog().Error(std::string("Error in TranslateControl: ") + e.what());
    }
}

void TranslateControl(QObject* component) { TranslateControl(GetLang(), component); }

void TranslateForm(TLanguage& language, QWidget* form) {
    if (form == nullptr) return;
    // Read before the try block so that the handler can name the form.
    const std::string name = form->objectName().toStdString();
    try {
        // Both searches cover the whole subtree and serve only the count in the log. They include
        // the contents of owned windows, which the walk skips, so the count can be higher than the
        // number of controls visited.
        const auto widgets = form->findChildren<QWidget*>();
        const auto actions = form->findChildren<QAction*>();
        GetLog().Debug("Translating " + std::to_string(widgets.size() + actions.size()) + " components of form " +
                       name);
        // Each child walks its own subtree; the form's direct children cover everything it holds.
        for (QObject* child : form->children()) {
            // Null for an action; IsForm answers false for null, so actions pass on to the next
            // test.
            auto* widget = qobject_cast<QWidget*>(child);
            if (IsForm(widget)) continue;  // owned windows translate themselves
            if (widget != nullptr || qobject_cast<QAction*>(child) != nullptr) TranslateControl(language, child);
        }
        // The form is not handed to TranslateControl, which would set its title but not enter its
        // children, because a window ends that walk.
        const int tag = ControlTag(form);
        if (tag > 0) form->setWindowTitle(TextOf(language, tag));
    } catch (const std::exception& e) {
        GetLog().Error("Error in TrnslateForm(" + name + "): " + e.what());
    }
}

void TranslateForm(QWidget* form) { TranslateForm(GetLang(), form); }

#pragma once
// Form translation by Tag: the windows of generator and reader are built with their texts in
// one language; at run time the translation object (TLanguage, language.h) puts in the texts of
// the current language.
//
// The link between a control and its text is the control's dynamic property "Tag" (an int,
// 0 when missing): a positive Tag is the text id of the control's caption, and for buttons and
// memos Tag + 1 is the text id of its hint (tool tip). What a control shows depends on its kind:
//
//   kind (Qt class)                              caption                hint
//   QPushButton (buttons, link buttons)          text                   next
//   QToolButton (ribbon and shape buttons)       text                   unchanged
//   QLabel (labels, link and HTML labels)        text                   text
//   QPlainTextEdit, QTextEdit (memos)            the whole contents     next
//   QRadioButton, QCheckBox                      text                   text
//   QGroupBox (group boxes, ribbon toolbars)     title                  unchanged
//   a page of a QTabWidget (sheets, ribbon pages) its tab's text       its tab's tool tip: text
//   a window (isWindow())                        window title           unchanged
//   QAction (menu items), QMenu                  text / title           text
//   (text = the text of id Tag, next = the text of id Tag + 1; these rows need Tag > 0)
//
// Whatever the Tag:
//   - every widget's child widgets and actions are translated in turn (panels, sheets, frames);
//   - a QTreeWidget or QTableWidget with the property "ColumnTags" (a list of ints) gets the
//     header text of each column whose tag is above 0 from the text of its tag; a column of tag
//     0 keeps its designed caption;
//   - items of a QListWidget or QTreeWidget that carry the data role kTagRole with a tag above 0
//     get caption and tool tip from the text of that tag (image-text and group items); items of
//     tag 0 keep theirs.
//
// A text id without text gives an empty caption or hint. Failures are logged and never reach the
// window's code. Main thread only.

#include <QObject>
#include <QString>
#include <QWidget>

class TLanguage;

// The dynamic property that carries a control's text id.
constexpr const char* kTagProperty = "Tag";
// The dynamic property of a list view with the text ids of its columns (QList<int> / QVariantList).
constexpr const char* kColumnTagsProperty = "ColumnTags";
// The item data role that carries the text id of a list item.
constexpr int kTagRole = Qt::UserRole + 1018;

// The Tag of a control; 0 when it has none.
int ControlTag(const QObject* object);
void SetControlTag(QObject* object, int tag);

// TLanguage.TranslateForm: logs "Translating <n> components of form <name>" at debug level,
// translates every control the form holds, then, when the form's own Tag is above 0, its window
// title. Nothing happens for a missing form.
void TranslateForm(TLanguage& language, QWidget* form);
void TranslateForm(QWidget* form);  // with GetLang()
// TLanguage.TranslateControl: one control by its kind, then its children. Nothing happens for a
// missing control.
void TranslateControl(TLanguage& language, QObject* component);
void TranslateControl(QObject* component);  // with GetLang()

// The text of an id as a QString (UTF-8 from the translation object).
QString TextOf(TLanguage& language, int textId);

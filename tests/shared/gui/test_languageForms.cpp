// Form translation by Tag: which kinds get caption and hint, the Tag rules, containers, lists.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>
#include <type_traits>

#include "shared/core/language.h"
#include "shared/gui/languageForms.h"

namespace {

QApplication& App() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these must
    // outlast the call; as plain locals they would dangle once App() returned.
    static int argc = 1;
    static char name[] = "test_languageForms";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A translation object with loaded texts only: "T<id>" for the ids the tests use.
std::unique_ptr<TLanguage> MakeLanguage() {
    auto lang = std::make_unique<TLanguage>("en");
    // Text 777 is left out on purpose: MissingTextsAndMissingControls relies on it having no text.
    // Ids 2 and 1901 are here because hints may come from Tag + 1, as for the memo with Tag 1 and
    // the push button with Tag 1900.
    for (int id : {1, 2, 1603, 1604, 1815, 1900, 1901, 1902, 1970, 1971, 1666, 1667, 20, 21}) {
        lang->SetText(0, id, "T" + std::to_string(id));
    }
    return lang;
}

// Builds a child of `parent`, which owns it, with a designed caption and hint that a test can tell
// apart from translated, kept or emptied ones. With `tag` 0 SetControlTag is not called at all, so
// the widget is one that was never given a Tag.
template <typename W>
W* Make(QWidget* parent, const char* name, int tag, const QString& text = "designed") {
    auto* w = new W(parent);
    w->setObjectName(name);
    if (tag != 0) SetControlTag(w, tag);
    // `if constexpr` drops the call for a W that is neither button nor label, so the template
    // still compiles for widgets without setText; for those `text` is ignored.
    if constexpr (std::is_base_of_v<QAbstractButton, W> || std::is_base_of_v<QLabel, W>) w->setText(text);
    w->setToolTip("designed hint");
    return w;
}

class LanguageForms : public ::testing::Test {
protected:
    // Qt aborts when a QWidget is made before the QApplication, so each test gets it here, ahead
    // of its first form.
    void SetUp() override { App(); }
    // gtest makes a new fixture for each test, so a test may add texts or switch the language
    // without touching the others.
    std::unique_ptr<TLanguage> lang = MakeLanguage();
};

TEST_F(LanguageForms, EachKindGetsItsCaptionAndHint) {
    QWidget form;
    form.setObjectName("FormTest");
    form.setWindowTitle("designed title");
    auto* label = Make<QLabel>(&form, "Label1", 1603);
    auto* untagged = Make<QLabel>(&form, "Label2", 0);
    auto* button = Make<QPushButton>(&form, "Button1", 1900);
    // Same Tag as the push button above, so only the kind of widget differs: the push button takes
    // text 1901 as its hint, the tool button keeps the designed one.
    auto* glow = Make<QToolButton>(&form, "AdvGlowButton1", 1900);
    auto* check = Make<QCheckBox>(&form, "CheckBox1", 1970);
    auto* radio = Make<QRadioButton>(&form, "Radio1", 1604);
    auto* memo = new QPlainTextEdit("old contents", &form);
    SetControlTag(memo, 1);
    auto* group = new QGroupBox("designed group", &form);
    SetControlTag(group, 1815);
    group->setToolTip("designed hint");

    TranslateForm(*lang, &form);

    EXPECT_EQ(label->text(), "T1603");
    EXPECT_EQ(label->toolTip(), "T1603");
    EXPECT_EQ(untagged->text(), "designed");  // Tag 0: not touched
    EXPECT_EQ(untagged->toolTip(), "designed hint");
    EXPECT_EQ(button->text(), "T1900");
    EXPECT_EQ(button->toolTip(), "T1901");  // hint from Tag + 1
    EXPECT_EQ(glow->text(), "T1900");
    EXPECT_EQ(glow->toolTip(), "designed hint");  // ribbon buttons keep their hint
    EXPECT_EQ(check->text(), "T1970");
    EXPECT_EQ(check->toolTip(), "T1970");
    EXPECT_EQ(radio->text(), "T1604");
    EXPECT_EQ(radio->toolTip(), "T1604");
    EXPECT_EQ(memo->toPlainText(), "T1");  // the whole contents replaced
    EXPECT_EQ(memo->toolTip(), "T2");
    EXPECT_EQ(group->title(), "T1815");
    EXPECT_EQ(group->toolTip(), "designed hint");
    EXPECT_EQ(form.windowTitle(), "designed title");  // a form with Tag 0 keeps its caption
}

// Checks that a container without a Tag still leads to tagged controls at any depth, and that the
// Tag of a form or tab page ends up in its title or tab.
TEST_F(LanguageForms, ContainersPassOnAndFormTagSetsTheTitle) {
    QWidget form;
    SetControlTag(&form, 1815);
    auto* panel = new QWidget(&form);  // Tag 0: not translated itself, its children are
    auto* inner = new QWidget(panel);
    auto* deep = Make<QLabel>(inner, "LabelDeep", 1604);
    auto* tabs = new QTabWidget(&form);
    // Made without a parent because addTab takes the page over; from then on it belongs to the tab
    // widget and so to the form.
    auto* sheet = new QWidget();
    SetControlTag(sheet, 1902);
    tabs->addTab(sheet, "designed tab");
    auto* onSheet = Make<QCheckBox>(sheet, "CheckOnSheet", 1970);

    TranslateForm(*lang, &form);
    EXPECT_EQ(form.windowTitle(), "T1815");
    EXPECT_EQ(deep->text(), "T1604");
    // The Tag sits on the page, but its text shows on the tab: 1902 gives both the caption and the
    // hint of tab 0.
    EXPECT_EQ(tabs->tabText(0), "T1902");
    EXPECT_EQ(tabs->tabToolTip(0), "T1902");
    EXPECT_EQ(onSheet->text(), "T1970");

    // TranslateControl on one panel reaches what lies inside it.
    deep->setText("x");
    // The pass over the whole form had already set T1604, hence the "x" just before: without it
    // the check below would hold even if this call did nothing.
    TranslateControl(*lang, panel);
    EXPECT_EQ(deep->text(), "T1604");
}

TEST_F(LanguageForms, MenusColumnsAndItems) {
    QWidget form;
    auto* bar = new QMenuBar(&form);
    QMenu* menu = bar->addMenu("designed menu");
    SetControlTag(menu, 1815);
    QAction* item = menu->addAction("designed item");
    SetControlTag(item, 1603);
    // A QMenu is a window of its own in Qt although the form is its parent. Its items are still
    // expected to be translated, unlike the contents of the owned window in
    // OwnedWindowsAreLeftToTheirOwnTranslation.
    auto* popup = new QMenu(&form);  // a tool button's drop-down menu
    QAction* popupItem = popup->addAction("designed");
    SetControlTag(popupItem, 1604);

    auto* list = new QTreeWidget(&form);
    list->setColumnCount(3);
    list->setHeaderLabels({"a", "b", "c"});
    // Headers have no Tag of their own, so the list holds one per column, matched by position:
    // column 0 gets 1666, column 1 gets 1667, and 0 leaves column 2 as designed.
    list->setProperty(kColumnTagsProperty, QVariantList{1666, 1667, 0});

    auto* poly = new QListWidget(&form);
    auto* tagged = new QListWidgetItem("designed", poly);
    tagged->setData(kTagRole, 1971);
    auto* zero = new QListWidgetItem("designed", poly);
    zero->setData(kTagRole, 0);  // declared with Tag 0: keeps its caption
    // Nothing is stored under kTagRole here, so the role yields an invalid QVariant instead of a
    // stored 0; both cases must keep their caption.
    auto* runtime = new QListWidgetItem("added at run time", poly);

    auto* table = new QTableWidget(1, 3, &form);
    table->setHorizontalHeaderLabels({"x", "y", "z"});
    // Covers the other values that leave a header alone: 0 keeps "x" and the negative -1 keeps
    // "z", while 1666 between them still reaches column 1.
    table->setProperty(kColumnTagsProperty, QVariantList{0, 1666, -1});
    auto* group = new QTreeWidgetItem(list, QStringList{"designed group"});
    // A tree item with Tag 0 keeps its caption but must not stop the walk: its child with Tag 1970
    // is still translated.
    group->setData(0, kTagRole, 0);
    auto* groupChild = new QTreeWidgetItem(group, QStringList{"designed child"});
    groupChild->setData(0, kTagRole, 1970);

    TranslateForm(*lang, &form);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "x");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "T1666");
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "z");
    EXPECT_EQ(group->text(0), "designed group");
    EXPECT_EQ(groupChild->text(0), "T1970");
    EXPECT_EQ(menu->title(), "T1815");
    EXPECT_EQ(item->text(), "T1603");
    EXPECT_EQ(item->toolTip(), "T1603");
    EXPECT_EQ(popupItem->text(), "T1604");
    EXPECT_EQ(list->headerItem()->text(0), "T1666");
    EXPECT_EQ(list->headerItem()->text(1), "T1667");
    EXPECT_EQ(list->headerItem()->text(2), "c");  // column tag 0: the designed caption
    EXPECT_EQ(tagged->text(), "T1971");
    EXPECT_EQ(zero->text(), "designed");
    EXPECT_EQ(runtime->text(), "added at run time");
}

TEST_F(LanguageForms, MissingTextsAndMissingControls) {
    QWidget form;
    auto* label = Make<QLabel>(&form, "Label1", 777);  // no text 777
    TranslateForm(*lang, &form);
    // A Tag without a text empties caption and hint; the designed ones do not stay as a fallback.
    EXPECT_EQ(label->text(), "");
    EXPECT_EQ(label->toolTip(), "");
    // No expectation follows: the two calls pass by returning without a crash.
    TranslateForm(*lang, nullptr);
    TranslateControl(*lang, nullptr);
}

TEST_F(LanguageForms, OwnedWindowsAreLeftToTheirOwnTranslation) {
    QWidget form;
    // Qt::Window makes this child a top-level window although the form owns it, and that is where
    // the pass over the form has to stop.
    auto* owned = new QWidget(&form, Qt::Window);
    SetControlTag(owned, 1603);
    owned->setWindowTitle("designed");
    auto* onOwned = Make<QLabel>(owned, "LabelOwned", 1604);
    TranslateForm(*lang, &form);
    EXPECT_EQ(owned->windowTitle(), "designed");
    EXPECT_EQ(onOwned->text(), "designed");
    // Given as the root, the same window is translated in full, title and label, so the first pass
    // skipped it for being owned and not for a lack of texts.
    TranslateForm(*lang, owned);
    EXPECT_EQ(owned->windowTitle(), "T1603");
    EXPECT_EQ(onOwned->text(), "T1604");
}

TEST_F(LanguageForms, SwitchingTheLanguageTranslatesAgain) {
    QWidget form;
    auto* label = Make<QLabel>(&form, "Label1", 1603);
    // The first argument picks the language block: 0 holds the texts shown under "en", 10000 those
    // shown after SetLanguage("de"). Loading the German text alone changes nothing, as the first
    // pass still gives T1603.
    lang->SetText(10000, 1603, "Deutsch");
    TranslateForm(*lang, &form);
    EXPECT_EQ(label->text(), "T1603");
    lang->SetLanguage("de");
    // The text is looked up by Tag again, not derived from the caption shown, so a form that was
    // already translated can be translated any number of times.
    TranslateForm(*lang, &form);
    EXPECT_EQ(label->text(), "Deutsch");
}

}  // namespace

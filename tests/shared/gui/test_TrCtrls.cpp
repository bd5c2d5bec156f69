#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <stdexcept>

#include "shared/gui/TrCtrls.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_TrCtrls";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A panel that paints a "picture": a solid colour no style would use.
class TPicturePanel : public QWidget {
public:
    static inline const QColor kPicture{200, 0, 150};
    TPicturePanel() { resize(300, 200); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kPicture);
    }
};

class TrCtrlsTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

}  // namespace

TEST(RadioGroupArrangement, FormulaAndClamps) {
    struct Case {
        int count, columns, width, height, textHeight;
        std::vector<QRect> expected;
    };
    const Case cases[] = {
        // 5 items in 2 columns: 3 buttons in the first column, 2 in the second.
        // P = 3, W = (200 - 10) / 2 = 95, R = 120 - 16 - 5 = 99, B = 33, top = 16 + 0 + 1.
        {5, 2, 200, 120, 16,
         {{8, 17, 95, 33}, {8, 50, 95, 33}, {8, 83, 95, 33}, {103, 17, 95, 33}, {103, 50, 95, 33}}},
        // One column; R = 100 - 13 - 5 = 82, P = 3, B = 27, R mod P = 1 -> half of it is 0.
        {3, 1, 150, 100, 13, {{8, 14, 140, 27}, {8, 41, 140, 27}, {8, 68, 140, 27}}},
        // R mod P = 3 (R = 83, P = 4, B = 20): the spare pixels split above, 3 div 2 = 1.
        {4, 1, 110, 101, 13, {{8, 15, 100, 20}, {8, 35, 100, 20}, {8, 55, 100, 20}, {8, 75, 100, 20}}},
        // Columns 0 counts as 1, 20 as 16.
        {2, 0, 110, 60, 10, {{8, 11, 100, 22}, {8, 33, 100, 22}}},
        {2, 20, 170, 60, 10, {{8, 11, 10, 45}, {18, 11, 10, 45}}},
        // More columns than buttons: one button per column.
        {2, 3, 100, 50, 10, {{8, 11, 30, 35}, {38, 11, 30, 35}}},
        // A group too small for its font: sizes do not go negative.
        {2, 1, 5, 10, 13, {{8, 14, 0, 0}, {8, 10, 0, 0}}},
        {0, 1, 100, 100, 13, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " buttons, " << c.columns << " columns");
        EXPECT_EQ(ArrangeRadioGroupButtons(c.count, c.columns, c.width, c.height, c.textHeight), c.expected);
    }

    EXPECT_EQ(ClampRadioGroupColumns(0), 1);
    EXPECT_EQ(ClampRadioGroupColumns(-3), 1);
    EXPECT_EQ(ClampRadioGroupColumns(7), 7);
    EXPECT_EQ(ClampRadioGroupColumns(20), 16);
    EXPECT_EQ(ClampRadioGroupItemIndex(10, 3), 2);
    EXPECT_EQ(ClampRadioGroupItemIndex(-5, 3), -1);
    EXPECT_EQ(ClampRadioGroupItemIndex(1, 3), 1);
    EXPECT_EQ(ClampRadioGroupItemIndex(0, 0), -1);
}

TEST_F(TrCtrlsTest, RadioGroupPlacesItsButtonsAndClampsColumnsAndIndex) {
    TTrRadioGroup group;
    group.resize(200, 120);
    group.show();
    group.SetColumns(2);
    group.SetItems({"CD", "USB", "EXE", "Web", "Mail"});
    ASSERT_EQ(group.ButtonCount(), 5);
    const int h = QFontMetrics(group.font()).height();
    const auto places = ArrangeRadioGroupButtons(5, 2, 200, 120, h);
    int firstColumn = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(group.Button(i)->geometry(), places[i]) << i;
        EXPECT_EQ(group.Button(i)->text(), group.Items()[i]);
        EXPECT_FALSE(group.Button(i)->isHidden());
        if (group.Button(i)->x() == 8) ++firstColumn;
    }
    EXPECT_EQ(firstColumn, 3);

    group.SetColumns(0);
    EXPECT_EQ(group.Columns(), 1);
    EXPECT_EQ(group.Button(4)->x(), 8);
    group.SetColumns(20);
    EXPECT_EQ(group.Columns(), 16);
    group.SetColumns(1);

    // A resize re-arranges.
    group.resize(200, 240);
    EXPECT_EQ(group.Button(1)->geometry(), ArrangeRadioGroupButtons(5, 1, 200, 240, h)[1]);

    group.SetItems({"a", "b", "c"});
    ASSERT_EQ(group.ButtonCount(), 3);
    group.SetItemIndex(10);
    EXPECT_EQ(group.ItemIndex(), 2);
    EXPECT_TRUE(group.Button(2)->isChecked());
    group.SetItemIndex(-5);
    EXPECT_EQ(group.ItemIndex(), -1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(group.Button(i)->isChecked()) << i;

    // Fewer items lower the index to the last item.
    group.SetItemIndex(2);
    group.SetItems({"a", "b"});
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_TRUE(group.Button(1)->isChecked());
    group.ClearItems();
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(group.ButtonCount(), 0);
}

TEST_F(TrCtrlsTest, RadioGroupClicksAndIndexChanges) {
    TTrRadioGroup group;
    group.resize(200, 120);
    group.SetItems({"a", "b", "c"});
    int changed = 0;
    std::vector<int> clicked;
    QObject::connect(&group, &TCustomTrRadioGroup::Changed, [&] { ++changed; });
    QObject::connect(&group, &TCustomTrRadioGroup::ItemClicked, [&](int index) {
        // Changed comes first, with the new index already in place.
        EXPECT_EQ(group.ItemIndex(), index);
        EXPECT_EQ(changed, static_cast<int>(clicked.size()) + 1);
        clicked.push_back(index);
    });

    group.Button(1)->click();
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_EQ(clicked, std::vector<int>{1});
    EXPECT_EQ(changed, 1);

    // Clicking the chosen button again changes nothing.
    group.Button(1)->click();
    EXPECT_EQ(clicked.size(), 1u);

    group.Button(2)->click();
    EXPECT_EQ(group.ItemIndex(), 2);
    EXPECT_FALSE(group.Button(1)->isChecked());
    EXPECT_EQ(clicked.size(), 2u);

    // Setting the index in code runs the click as well; the same index does not.
    group.SetItemIndex(0);
    EXPECT_EQ(clicked, (std::vector<int>{1, 2, 0}));
    group.SetItemIndex(0);
    EXPECT_EQ(clicked.size(), 3u);

    // Bringing the buttons in line after an item change selects silently.
    group.AddItem("d");
    EXPECT_EQ(clicked.size(), 3u);
    EXPECT_TRUE(group.Button(0)->isChecked());
}

TEST_F(TrCtrlsTest, RadioGroupFilledWhileReading) {
    TTrRadioGroup group;
    group.resize(200, 120);
    group.BeginReading();
    group.SetItemIndex(1);      // before the items exist
    group.SetItems({"a", "b", "c"});
    EXPECT_EQ(group.ButtonCount(), 0);
    EXPECT_EQ(group.ItemIndex(), 1);
    group.EndReading();
    ASSERT_EQ(group.ButtonCount(), 3);
    EXPECT_TRUE(group.Button(1)->isChecked());
    EXPECT_FALSE(group.Button(0)->isHidden());

    // An index beyond the items read in is lowered when reading ends.
    TTrRadioGroup other;
    other.BeginReading();
    other.SetItemIndex(7);
    other.SetItems({"x", "y"});
    other.EndReading();
    EXPECT_EQ(other.ItemIndex(), 1);
    EXPECT_TRUE(other.Button(1)->isChecked());
}

TEST_F(TrCtrlsTest, TransparentControlsShowTheParentsPicture) {
    TPicturePanel panel;
    auto* box = new TTrCheckBox(QStringLiteral("A"), &panel);
    box->setGeometry(10, 10, 200, 30);
    auto* radio = new TTrRadioButton(QStringLiteral("B"), &panel);
    radio->setGeometry(10, 50, 200, 30);
    auto* group = new TTrGroupBox(QStringLiteral("C"), &panel);
    group->setGeometry(10, 90, 200, 100);
    panel.show();

    // Points inside each control where only background is: right of the captions, and above
    // the group's frame line.
    const QPoint inBox(200, 25), inRadio(200, 65), inGroup(150, 91);
    auto colourAt = [&](QPoint p) { return panel.grab().toImage().pixelColor(p); };

    EXPECT_TRUE(box->Transparent());
    EXPECT_TRUE(radio->Transparent());
    EXPECT_TRUE(group->Transparent());
    EXPECT_EQ(colourAt(inBox), TPicturePanel::kPicture);
    EXPECT_EQ(colourAt(inRadio), TPicturePanel::kPicture);
    EXPECT_EQ(colourAt(inGroup), TPicturePanel::kPicture);

    // Opaque: the normal look, filled with the control's window colour.
    box->SetTransparent(false);
    radio->setProperty("Transparent", false);
    group->SetTransparent(false);
    EXPECT_FALSE(box->property("Transparent").toBool());
    EXPECT_EQ(colourAt(inBox), box->palette().color(QPalette::Window));
    EXPECT_EQ(colourAt(inRadio), radio->palette().color(QPalette::Window));
    EXPECT_NE(colourAt(inGroup), TPicturePanel::kPicture);

    box->SetTransparent(true);
    EXPECT_EQ(colourAt(inBox), TPicturePanel::kPicture);
}

TEST_F(TrCtrlsTest, ControlsAreTheirStandardKinds) {
    // Form translation finds them as check boxes, radio buttons and group boxes.
    TTrRadioGroup group;
    group.SetItems({"a"});
    TTrCheckBox box;
    EXPECT_NE(qobject_cast<QCheckBox*>(&box), nullptr);
    EXPECT_NE(qobject_cast<QRadioButton*>(group.Button(0)), nullptr);
    EXPECT_NE(qobject_cast<TTrRadioButton*>(group.Button(0)), nullptr);
    EXPECT_NE(qobject_cast<QGroupBox*>(&group), nullptr);
    EXPECT_TRUE(group.Button(0)->Transparent());
}

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <functional>
#include <string>

#include "shared/gui/ProfDateTimePicker.h"
#include "shared/core/ZyDateTime.h"
#include "shared/gui/ZyDateTimePicker.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_DateTimePickers";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &e);
}
void Release(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &e);
}
void Key(QWidget* w, int key) {
    Press(w, key);
    Release(w, key);
}
void Click(QWidget* w, QPoint at) {
    const QPointF local(at);
    const QPointF global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}
void Wheel(QWidget* w) {
    QWheelEvent e(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}
void FocusOut(QWidget* w) {
    QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

// Red-dominated pixels in the picture of the control.
int RedPixels(QWidget* w) {
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++n;
        }
    return n;
}

}  // namespace

TEST(DateTimeConversion, TDateTimeAndQDateTime) {
    struct Case {
        TDateTime value;
        QDateTime expected;
    };
    const Case cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {45000.5, QDateTime(QDate(2023, 3, 15), QTime(12, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DateTimeToQDateTime(c.value), c.expected);
        EXPECT_NEAR(QDateTimeToDateTime(c.expected), c.value, 1e-9);
    }
}

TEST_F(PickerTest, ValuesAreKeptWholeWhateverTheDisplay) {
    TProfDateTimePicker picker;
    EXPECT_EQ(picker.Kind(), TDateTimeKind::Date);
    EXPECT_TRUE(picker.calendarPopup());
    EXPECT_TRUE(picker.ShowText());
    EXPECT_TRUE(picker.UpDownVisible());
    EXPECT_TRUE(picker.UpDownEnabled());
    EXPECT_TRUE(picker.Format().isEmpty());

    // 0 is an ordinary value, no error.
    picker.SetDateTime(0);
    EXPECT_EQ(picker.DateTime(), 0);
    EXPECT_EQ(picker.date(), QDate(1899, 12, 30));

    // A date picker keeps the time part of its value, also across format changes.
    const TDateTime value = EncodeDateTime(2023, 3, 15, 18, 30, 0);
    picker.SetDateTime(value);
    picker.SetFormat(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(picker.text(), QStringLiteral("15.03.2023"));
    EXPECT_NEAR(picker.DateTime(), value, 1e-9);
    EXPECT_NEAR(picker.Time(), EncodeTime(18, 30, 0), 1e-9);

    // So does a time picker with its date part.
    picker.SetKind(TDateTimeKind::Time);
    EXPECT_FALSE(picker.calendarPopup());
    picker.SetFormat(QString());
    EXPECT_NEAR(picker.DateTime(), value, 1e-9);
    picker.SetDateTime(EncodeDateTime(2020, 1, 2, 3, 4, 5));
    EXPECT_NEAR(picker.DateTime(), EncodeDateTime(2020, 1, 2, 3, 4, 5), 1e-9);

    // SetTime: a new time on the current date; the same time changes nothing.
    int changes = 0;
    QObject::connect(&picker, &QDateTimeEdit::dateTimeChanged, [&] { ++changes; });
    picker.SetTime(EncodeTime(22, 15, 0) + 40000);
    EXPECT_NEAR(picker.DateTime(), EncodeDateTime(2020, 1, 2, 22, 15, 0), 1e-9);
    EXPECT_EQ(changes, 1);
    picker.SetTime(EncodeTime(22, 15, 0) + 123);
    EXPECT_EQ(changes, 1);
}

TEST_F(PickerTest, EmptyDisplayKeepsTheValue) {
    TProfDateTimePicker picker;
    picker.SetFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    const TDateTime value = EncodeDateTime(2023, 3, 15, 9, 45, 0);
    picker.SetDateTime(value);
    picker.show();
    ASSERT_EQ(picker.text(), QStringLiteral("15.03.2023 09:45"));

    picker.SetShowText(false);
    EXPECT_TRUE(picker.text().isEmpty());
    EXPECT_NEAR(picker.DateTime(), value, 1e-9);
    // The empty display does not shrink the control.
    picker.SetShowText(true);
    const QSize shownHint = picker.sizeHint();
    picker.SetShowText(false);
    EXPECT_EQ(picker.sizeHint(), shownHint);

    // Nothing edits the value while the display is empty: keys, the wheel, leaving the field.
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_5, Qt::Key_Backspace, Qt::Key_Return})
        Key(&picker, key);
    Wheel(&picker);
    FocusOut(&picker);
    EXPECT_NEAR(picker.DateTime(), value, 1e-9);
    EXPECT_TRUE(picker.text().isEmpty());

    // A value set in code is kept and shown later.
    const TDateTime later = EncodeDateTime(2024, 12, 24, 18, 0, 0);
    picker.SetDateTime(later);
    EXPECT_TRUE(picker.text().isEmpty());
    EXPECT_NEAR(picker.DateTime(), later, 1e-9);

    // A format set meanwhile shows nothing until the display is back.
    picker.SetFormat(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(picker.text().isEmpty());
    picker.SetShowText(true);
    EXPECT_EQ(picker.text(), QStringLiteral("2024-12-24"));
    EXPECT_NEAR(picker.DateTime(), later, 1e-9);
}

TEST_F(PickerTest, DeleteEmptiesAnyOtherKeyOrAClickBringsItBack) {
    TZyDateTimePicker picker;
    picker.SetFormat(QStringLiteral("dd.MM.yyyy"));
    const TDateTime value = EncodeDate(2023, 3, 15);
    picker.SetDateTime(value);
    picker.resize(160, 28);
    picker.show();
    const QString shown = picker.text();
    ASSERT_EQ(shown, QStringLiteral("15.03.2023"));

    std::vector<int> keysUp;
    int mouseUps = 0;
    bool showTextAtKeyUp = true;
    QObject::connect(&picker, &TZyDateTimePicker::KeyUp, [&](int key, Qt::KeyboardModifiers) {
        keysUp.push_back(key);
        showTextAtKeyUp = picker.ShowText();
    });
    QObject::connect(&picker, &TZyDateTimePicker::MouseUp, [&] { ++mouseUps; });

    struct Step {
        const char* what;
        std::function<void()> act;
        bool showText;
    };
    const Step steps[] = {
        {"Delete", [&] { Key(&picker, Qt::Key_Delete); }, false},
        {"Delete again", [&] { Key(&picker, Qt::Key_Delete); }, false},
        {"a letter", [&] { Key(&picker, Qt::Key_A); }, true},
        {"Delete", [&] { Key(&picker, Qt::Key_Delete); }, false},
        {"Right arrow", [&] { Key(&picker, Qt::Key_Right); }, true},
        {"Delete", [&] { Key(&picker, Qt::Key_Delete); }, false},
        {"a click", [&] { Click(&picker, QPoint(20, 14)); }, true},
        {"Delete", [&] { Key(&picker, Qt::Key_Delete); }, false},
        {"Up arrow", [&] { Key(&picker, Qt::Key_Up); }, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const bool before = picker.ShowText();
        s.act();
        // The control's own key-up comes before the display rule.
        if (s.what != std::string("a click")) {
            EXPECT_EQ(showTextAtKeyUp, before);
        }
        EXPECT_EQ(picker.ShowText(), s.showText);
        EXPECT_EQ(picker.text(), s.showText ? shown : QString());
        // Delete never edits the field, and the key that brings the display back does not
        // edit it either.
        EXPECT_NEAR(picker.DateTime(), value, 1e-9);
    }
    EXPECT_EQ(keysUp, (std::vector<int>{Qt::Key_Delete, Qt::Key_Delete, Qt::Key_A, Qt::Key_Delete, Qt::Key_Right,
                                        Qt::Key_Delete, Qt::Key_Delete, Qt::Key_Up}));
    EXPECT_EQ(mouseUps, 1);

    // With the display shown the keys edit as usual.
    Key(&picker, Qt::Key_Up);
    EXPECT_NE(picker.DateTime(), value);
}

TEST_F(PickerTest, AFieldIsSelectedWhenTheDisplayComesBackOrTheCalendarCloses) {
    TZyDateTimePicker picker;
    picker.SetFormat(QStringLiteral("dd.MM.yyyy"));
    picker.SetDateTime(EncodeDate(2023, 3, 15));
    picker.resize(160, 28);
    picker.show();
    picker.activateWindow();
    picker.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(picker.hasFocus());
    auto* edit = picker.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);

    Key(&picker, Qt::Key_Delete);
    EXPECT_TRUE(picker.SelectFieldOnFocus());
    Key(&picker, Qt::Key_Space);
    EXPECT_FALSE(picker.SelectFieldOnFocus());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("15"));

    // The calendar: opened with a click on the drop-down arrow, then closed; afterwards the
    // field is selected again.
    edit->deselect();
    const QPointF arrow(picker.width() - 8, picker.height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, arrow, picker.mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&picker, &press);
    QApplication::processEvents();
    ASSERT_TRUE(picker.CalendarDroppedDown());
    picker.calendarWidget()->window()->hide();
    EXPECT_FALSE(picker.CalendarDroppedDown());
    QApplication::processEvents();
    EXPECT_EQ(edit->selectedText(), QStringLiteral("15"));
}

TEST_F(PickerTest, CloseUpKeyFiresForAKeyPressedElsewhere) {
    TProfDateTimePicker picker;
    std::vector<int> closeUpKeys;
    QObject::connect(&picker, &TProfDateTimePicker::CloseUpKey,
                     [&](int key, Qt::KeyboardModifiers) { closeUpKeys.push_back(key); });
    Key(&picker, Qt::Key_Right);
    EXPECT_TRUE(closeUpKeys.empty());
    Release(&picker, Qt::Key_Return);   // pressed in the calendar, released in the control
    EXPECT_EQ(closeUpKeys, std::vector<int>{Qt::Key_Return});
    Key(&picker, Qt::Key_Return);
    EXPECT_EQ(closeUpKeys.size(), 1u);
}

TEST_F(PickerTest, TextColourAppliesOnlyWhileEnabled) {
    TProfDateTimePicker picker;
    picker.SetFormat(QStringLiteral("dd.MM.yyyy"));
    picker.SetDateTime(EncodeDate(2023, 3, 15));
    picker.resize(160, 28);
    picker.show();
    EXPECT_EQ(RedPixels(&picker), 0);

    picker.SetFontColor(Qt::red);
    EXPECT_EQ(picker.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));
    EXPECT_GT(RedPixels(&picker), 0);

    picker.setEnabled(false);
    EXPECT_NE(picker.palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(RedPixels(&picker), 0);

    picker.setEnabled(true);
    picker.SetFontColor(QColor());
    EXPECT_EQ(RedPixels(&picker), 0);
}

TEST_F(PickerTest, SpinButtonsCalendarFontAndFlatLook) {
    TProfDateTimePicker picker;
    picker.SetKind(TDateTimeKind::Time);
    picker.SetFormat(QStringLiteral("HH:mm"));
    picker.SetDateTime(EncodeDateTime(2023, 3, 15, 10, 0, 0));
    EXPECT_EQ(picker.buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    picker.SetUpDownVisible(false);
    EXPECT_EQ(picker.buttonSymbols(), QAbstractSpinBox::NoButtons);
    picker.SetUpDownVisible(true);

    // Disabled spin buttons: the field can still be stepped from the keyboard.
    picker.SetUpDownEnabled(false);
    picker.setCurrentSection(QDateTimeEdit::HourSection);
    Key(&picker, Qt::Key_Up);
    EXPECT_NEAR(picker.DateTime(), EncodeDateTime(2023, 3, 15, 11, 0, 0), 1e-9);

    // The calendar of a date picker takes CalFont, also when a date format comes later.
    picker.SetKind(TDateTimeKind::Date);
    EXPECT_EQ(picker.calendarWidget(), nullptr);    // "HH:mm" has no date to pick
    picker.SetFormat(QStringLiteral("dd.MM.yyyy"));
    QFont big = picker.font();
    big.setPointSize(19);
    picker.SetCalFont(big);
    ASSERT_NE(picker.calendarWidget(), nullptr);
    EXPECT_EQ(picker.calendarWidget()->font().pointSize(), 19);
    EXPECT_EQ(picker.CalFont().pointSize(), 19);

    // The flat look draws its own thin frame in the frame colour.
    picker.resize(160, 28);
    picker.show();
    picker.SetCtl3D(false);
    EXPECT_FALSE(picker.hasFrame());
    const QImage image = picker.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 10), picker.palette().color(QPalette::WindowText));
    EXPECT_FALSE(picker.About().isEmpty());
}

TEST_F(PickerTest, CheckBoxTellsWhetherAValueIsSet) {
    TProfDateTimePicker picker;
    picker.SetFormat(QStringLiteral("dd.MM.yyyy"));
    picker.SetDateTime(EncodeDate(2023, 3, 15));
    const int plainWidth = picker.sizeHint().width();
    EXPECT_EQ(picker.CheckBox(), nullptr);
    EXPECT_TRUE(picker.Checked());

    std::vector<bool> changes;
    QObject::connect(&picker, &TProfDateTimePicker::CheckedChanged, [&](bool on) { changes.push_back(on); });
    picker.SetShowCheckbox(true);
    ASSERT_NE(picker.CheckBox(), nullptr);
    EXPECT_TRUE(picker.Checked());
    EXPECT_GT(picker.sizeHint().width(), plainWidth);  // room for the box beside the text
    picker.resize(picker.sizeHint());
    picker.show();
    QApplication::processEvents();
    auto* edit = picker.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_GE(edit->textMargins().left(), picker.CheckBox()->width());
    EXPECT_TRUE(picker.CheckBox()->isVisible());

    // The value 0 unticks the box and keeps the date; an unticked value is greyed and not edited.
    picker.SetDateTime(0);
    EXPECT_FALSE(picker.Checked());
    EXPECT_FALSE(picker.CheckBox()->isChecked());
    EXPECT_NEAR(picker.DateTime(), EncodeDate(2023, 3, 15), 1e-9);
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text),
              picker.palette().color(QPalette::Disabled, QPalette::Text));
    picker.setCurrentSection(QDateTimeEdit::DaySection);
    Key(&picker, Qt::Key_Up);
    Key(&picker, Qt::Key_5);
    EXPECT_NEAR(picker.DateTime(), EncodeDate(2023, 3, 15), 1e-9);
    EXPECT_FALSE(picker.Checked());

    // Space or a click on the box ticks it; unticking by a click works as well.
    Key(&picker, Qt::Key_Space);
    EXPECT_TRUE(picker.Checked());
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text),
              picker.palette().color(QPalette::Active, QPalette::Text));
    picker.CheckBox()->click();
    EXPECT_FALSE(picker.Checked());

    // A value set by the program (or picked in the calendar) ticks it again.
    picker.SetDateTime(EncodeDate(2024, 1, 2));
    EXPECT_TRUE(picker.Checked());
    picker.SetChecked(false);
    picker.setDateTime(QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
    EXPECT_TRUE(picker.Checked());
    EXPECT_EQ(changes, (std::vector<bool>{false, true, false, true, false, true}));

    // Without the box the value counts as set whatever the box showed.
    picker.SetChecked(false);
    picker.SetShowCheckbox(false);
    EXPECT_TRUE(picker.Checked());
    EXPECT_FALSE(picker.CheckBox()->isVisible());
    EXPECT_EQ(edit->textMargins().left(), 0);
}

TEST_F(PickerTest, F4AndAltDownOpenTheCalendar) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool opens;
    };
    const Case cases[] = {{Qt::Key_F4, Qt::NoModifier, true},
                          {Qt::Key_Down, Qt::AltModifier, true},
                          {Qt::Key_Up, Qt::AltModifier, true},
                          {Qt::Key_Down, Qt::NoModifier, false}};
    for (const Case& c : cases) {
        TZyDateTimePicker picker;
        picker.SetFormat(QStringLiteral("dd.MM.yyyy"));
        picker.SetDateTime(EncodeDate(2023, 3, 15));
        picker.resize(160, 28);
        picker.show();
        QApplication::processEvents();
        Press(&picker, c.key, c.mods);
        QApplication::processEvents();
        EXPECT_EQ(picker.CalendarDroppedDown(), c.opens) << c.key;
        if (c.opens) {
            // The calendar shows the value, and the value is unchanged by opening it.
            EXPECT_EQ(picker.calendarWidget()->selectedDate(), QDate(2023, 3, 15));
            EXPECT_NEAR(picker.DateTime(), EncodeDate(2023, 3, 15), 1e-9);
            picker.calendarWidget()->window()->hide();
        }
        Release(&picker, c.key, c.mods);
    }
    // A time picker has no calendar: F4 does nothing.
    TProfDateTimePicker timePicker;
    timePicker.SetKind(TDateTimeKind::Time);
    timePicker.show();
    Press(&timePicker, Qt::Key_F4);
    EXPECT_FALSE(timePicker.CalendarDroppedDown());
}

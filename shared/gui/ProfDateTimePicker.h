#pragma once
// TProfDateTimePicker: the date-time picker of the shared controls, a QDateTimeEdit with
//  - an empty display (ShowText false): the field shows nothing while the value stays as it is;
//    no key, wheel turn or spin button changes the value until the display is back;
//  - a custom display format (Format, Qt's format syntax; empty: the kind's default);
//  - a font for the drop-down calendar (CalFont);
//  - control over the spin buttons of a time picker (UpDownVisible, UpDownEnabled);
//  - a flat look (Ctl3D false) and a text colour (FontColor) used while the control is enabled;
//  - CloseUpKey, for a key released in the control whose press the control did not see (the key
//    that closed the drop-down calendar).
//  - a check box in the control (ShowCheckbox), ticked while a value is set (Checked): an unticked
//    box shows the value greyed and keeps it from being edited; picking or setting a value ticks
//    it, the value 0 unticks it;
//  - F4 and Alt+Down (or Alt+Up) open the calendar of a date picker, as a click on its arrow does.
// After the calendar closes, and when the display comes back while the control has the focus,
// the current field is selected again so that typing goes on at once.
//
// The value is a TDateTime (days since 1899-12-30, local time): DateTime, SetDateTime, Time,
// SetTime. Any value from the year 100 to 9999 is accepted, 0 included.

#include <QColor>
#include <QDateTimeEdit>
#include <QFont>
#include <vector>

#include "shared/core/ZyDateTime.h"

// Conversions between TDateTime and QDateTime (local time, whole milliseconds).
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);

// Date picker: a drop-down calendar; time picker: spin buttons.
enum class TDateTimeKind { Date, Time };

class QCheckBox;

class TProfDateTimePicker : public QDateTimeEdit {
    Q_OBJECT
    Q_PROPERTY(bool ShowText READ ShowText WRITE SetShowText)
    Q_PROPERTY(QString Format READ Format WRITE SetFormat)
    Q_PROPERTY(QFont CalFont READ CalFont WRITE SetCalFont)
    Q_PROPERTY(bool UpDownVisible READ UpDownVisible WRITE SetUpDownVisible)
    Q_PROPERTY(bool UpDownEnabled READ UpDownEnabled WRITE SetUpDownEnabled)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(double DateTime READ DateTime WRITE SetDateTime)
    Q_PROPERTY(QString About READ About WRITE SetAbout)
    Q_PROPERTY(bool ShowCheckbox READ ShowCheckbox WRITE SetShowCheckbox)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked NOTIFY CheckedChanged)

public:
    explicit TProfDateTimePicker(QWidget* parent = nullptr);

    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind kind);

    TDateTime DateTime() const;
    void SetDateTime(TDateTime value);
    // The time part of the value.
    TDateTime Time() const;
    // A new time part on the current date; nothing when the time part is the same.
    void SetTime(TDateTime time);

    bool ShowText() const { return showText_; }
    void SetShowText(bool showText);
    const QString& Format() const { return format_; }
    void SetFormat(const QString& format);
    // The format the control displays with while ShowText is true.
    QString EffectiveFormat() const;

    const QFont& CalFont() const { return calFont_; }
    void SetCalFont(const QFont& font);

    bool UpDownVisible() const { return upDownVisible_; }
    void SetUpDownVisible(bool visible);
    bool UpDownEnabled() const { return upDownEnabled_; }
    void SetUpDownEnabled(bool enabled);

    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool ctl3D);

    // The colour of the displayed text while enabled; invalid: the system's text colour.
    const QColor& FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& colour);

    QString About() const;
    void SetAbout(const QString&) {}

    bool ShowCheckbox() const { return showCheckbox_; }
    void SetShowCheckbox(bool show);
    // Whether a value is set; always true without a check box.
    bool Checked() const { return !showCheckbox_ || checked_; }
    void SetChecked(bool checked);
    // The check box inside the control; nullptr while ShowCheckbox is false.
    QCheckBox* CheckBox() const { return checkBox_; }

    // Opens the drop-down calendar of a date picker (what F4 and Alt+Down do).
    void DropDownCalendar();

    bool CalendarDroppedDown() const { return droppedDown_; }
    bool SelectFieldOnFocus() const { return selectFieldOnFocus_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // OnCloseUpKey: a key released in the control that was pressed elsewhere.
    void CloseUpKey(int key, Qt::KeyboardModifiers shift);
    // The check box was ticked or unticked (by the user or the program).
    void CheckedChanged(bool checked);

protected:
    virtual void DoCloseUpKey(int key, Qt::KeyboardModifiers shift);
    // Selects the current field (the first when none is current) of a shown display.
    void SelectField();
    // Notes a key as pressed in the control (for CloseUpKey); keyPressEvent does it.
    void RememberKeyDown(int key);

    QString textFromDateTime(const QDateTime& dateTime) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;
    StepEnabled stepEnabled() const override;
    bool focusNextPrevChild(bool next) override;

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyFormat();
    void ApplyCalendar();
    void ApplyUpDown();
    void ApplyFontColor();
    void ApplyCheckBox();
    void PlaceCheckBox();
    bool HasSpinButtons() const { return !calendarPopup(); }

    TDateTimeKind kind_ = TDateTimeKind::Date;
    bool showText_ = true;
    QString format_;
    QFont calFont_;
    bool upDownVisible_ = true;
    bool upDownEnabled_ = true;
    bool ctl3D_ = true;
    QColor fontColor_;
    std::vector<int> keysDown_;
    bool selectFieldOnFocus_ = false;
    bool droppedDown_ = false;
    QObject* watchedPopup_ = nullptr;
    mutable bool measuring_ = false;
    bool showCheckbox_ = false;
    bool checked_ = true;
    QCheckBox* checkBox_ = nullptr;  // a child of the control
};

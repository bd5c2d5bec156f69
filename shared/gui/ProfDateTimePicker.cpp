/*
 * A date or time field on top of QDateTimeEdit that can also hide its text, carry a check box for
 * "no value" and report keys released after the calendar closes. The base class holds the value;
 * the setters here store an option and then reapply format, palette, margins or buttons from the
 * stored state. The hidden text and the unticked box work by overriding the text, validation,
 * stepping and key handling of the base class, while the value stays in place. An event filter on
 * the calendar window tracks whether it is open.
 */
#include "shared/gui/ProfDateTimePicker.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

const QDate kMinDate(100, 1, 1);
const QDate kMaxDate(9999, 12, 31);

// Two-digit years would put every date into one century when edited.
QString WithFullYear(QString format) {
    // The second test keeps a four-digit year from being doubled: dd.MM.yy becomes dd.MM.yyyy, and
    // dd.MM.yyyy is left alone.
    if (format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

// Keys that still work while the display is empty: leaving the field, closing the window,
// opening the calendar.
bool WorksWhileEmpty(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F4:
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            return e->modifiers().testFlag(Qt::AltModifier);
        default:
            return false;
    }
}

bool OpensCalendar(const QKeyEvent* e) {
    // Alt+F4 is left out because it closes the window.
    if (e->key() == Qt::Key_F4) return !e->modifiers().testAnyFlags(Qt::AltModifier | Qt::ControlModifier);
    return (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && e->modifiers().testFlag(Qt::AltModifier);
}

// Keys that still work while the check box is unticked: those that leave the field or open the
// calendar; Space ticks the box.
bool WorksWhileUnchecked(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return true;
        default:
            return OpensCalendar(e);
    }
}

bool IsStepKey(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

}  // namespace

QDateTime DateTimeToQDateTime(TDateTime value) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// A date or time that cannot be encoded, such as an invalid QDateTime, gives 0, which SetDateTime
// reads as no value when the check box is shown.
TDateTime QDateTimeToDateTime(const QDateTime& value) {
    const QDate date = value.date();
    const QTime time = value.time();
    TDateTime result = 0;
    if (!TryEncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                           time.msec(), result))
        return 0;
    return result;
}

TProfDateTimePicker::TProfDateTimePicker(QWidget* parent) : QDateTimeEdit(parent) {
    setDateTimeRange(QDateTime(kMinDate, QTime(0, 0)), QDateTime(kMaxDate, QTime(23, 59, 59, 999)));
    calFont_ = font();
    SetKind(TDateTimeKind::Date);
    // Picking or typing a value sets it.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime&) {
        if (showCheckbox_ && !checked_) SetChecked(true);
    });
}

// The box is created the first time it is wanted and afterwards only shown or hidden. It takes its
// state before the signal is connected, so creating it reports no change, and it refuses the focus
// so that keys keep going to keyPressEvent.
void TProfDateTimePicker::SetShowCheckbox(bool show) {
    if (show == showCheckbox_) return;
    showCheckbox_ = show;
    if (show && !checkBox_) {
        checkBox_ = new QCheckBox(this);
        checkBox_->setFocusPolicy(Qt::NoFocus);
        checkBox_->setChecked(checked_);
        connect(checkBox_, &QCheckBox::toggled, this, [this](bool on) { SetChecked(on); });
    }
    if (checkBox_) checkBox_->setVisible(show);
    ApplyCheckBox();
    PlaceCheckBox();
    updateGeometry();
}

// Reached from the box, from callers and from a changed value, so it has to settle without
// looping. The box is brought into line with its signals blocked, since toggled would call back
// here; an unchanged state then ends the call before CheckedChanged is sent.
void TProfDateTimePicker::SetChecked(bool checked) {
    if (checkBox_ && checkBox_->isChecked() != checked) {
        const QSignalBlocker blocker(checkBox_);
        checkBox_->setChecked(checked);
    }
    if (checked == checked_) return;
    checked_ = checked;
    ApplyCheckBox();
    if (showCheckbox_) emit CheckedChanged(checked_);
}

void TProfDateTimePicker::ApplyCheckBox() {
    // An unticked box greys the value, as a disabled control would show it.
    QLineEdit* edit = lineEdit();
    if (Checked()) {
        edit->setPalette(QPalette());  // the control's own colours again
    } else {
        QPalette pal = palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            pal.setColor(group, QPalette::Text, pal.color(QPalette::Disabled, QPalette::Text));
        edit->setPalette(pal);
    }
    update();
}

// Lays the box over the left end of the edit and moves the text aside by a margin. A box 13 pixels
// wide starts 2 pixels in and ends at 15, which is the margin set. The edit's geometry changes
// with the control, so resizeEvent repeats this.
void TProfDateTimePicker::PlaceCheckBox() {
    QLineEdit* edit = lineEdit();
    if (!showCheckbox_ || !checkBox_) {
        edit->setTextMargins(0, 0, 0, 0);
        return;
    }
    const QSize box = checkBox_->sizeHint();
    const QRect area = edit->geometry();
    checkBox_->setGeometry(area.left() + 2, (height() - box.height()) / 2, box.width(), box.height());
    checkBox_->raise();
    edit->setTextMargins(box.width() + 2, 0, 0, 0);
}

void TProfDateTimePicker::resizeEvent(QResizeEvent* event) {
    QDateTimeEdit::resizeEvent(event);
    PlaceCheckBox();
}

// Sends the base class a press and a release at the centre of the arrow, as a real click would. It
// does nothing for a disabled or read-only control, or while the calendar is already open.
void TProfDateTimePicker::DropDownCalendar() {
    if (!calendarPopup() || !isEnabled() || isReadOnly() || droppedDown_) return;
    // The calendar opens from a press on the arrow, where QDateTimeEdit looks for it.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    if (!arrow.isValid()) return;
    const QPointF at(arrow.center());
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QDateTimeEdit::mousePressEvent(&press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QDateTimeEdit::mouseReleaseEvent(&release);
}

// The order matters: the format depends on the kind, and ApplyFormat passes the font to the
// calendar only when the popup is already switched on.
void TProfDateTimePicker::SetKind(TDateTimeKind kind) {
    kind_ = kind;
    setCalendarPopup(kind_ == TDateTimeKind::Date);
    ApplyFormat();
    ApplyUpDown();
}

TDateTime TProfDateTimePicker::DateTime() const { return QDateTimeToDateTime(dateTime()); }

void TProfDateTimePicker::SetDateTime(TDateTime value) {
    // With a check box the value 0 means "no value": the box is unticked, the value kept.
    if (showCheckbox_ && value == 0) {
        SetChecked(false);
        return;
    }
    setDateTime(DateTimeToQDateTime(value));
    // setDateTime signals only a changed value, so setting the same value again would leave the
    // box unticked without this call.
    SetChecked(true);
}

TDateTime TProfDateTimePicker::Time() const {
    const QTime t = time();
    return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// Replaces the time of day and keeps the date. An equal time returns early and therefore does not
// tick an unticked box.
void TProfDateTimePicker::SetTime(TDateTime time) {
    const QDateTime newTime = DateTimeToQDateTime(time);
    if (newTime.time() == dateTime().time()) return;
    SetDateTime(QDateTimeToDateTime(QDateTime(date(), newTime.time())));
}

// Hiding the text leaves no field to select, so with the focus here the selection is noted for the
// next focusInEvent. When the text returns, the field is selected at once, unless the calendar is
// open; then eventFilter does it after the calendar closes.
void TProfDateTimePicker::SetShowText(bool showText) {
    if (showText == showText_) return;
    showText_ = showText;
    ApplyFormat();
    if (!hasFocus()) return;
    if (!showText_) {
        selectFieldOnFocus_ = true;
    } else if (droppedDown_) {
        selectFieldOnFocus_ = false;
    } else {
        selectFieldOnFocus_ = false;
        SelectField();
    }
}

void TProfDateTimePicker::SetFormat(const QString& format) {
    if (format == format_) return;
    format_ = format;
    ApplyFormat();
}

QString TProfDateTimePicker::EffectiveFormat() const {
    if (!format_.isEmpty()) return format_;
    const QLocale locale;
    return kind_ == TDateTimeKind::Date ? WithFullYear(locale.dateFormat(QLocale::ShortFormat))
                                        : locale.timeFormat(QLocale::ShortFormat);
}

void TProfDateTimePicker::ApplyFormat() {
    // A display format without a date (or without a time) would make Qt drop that part of the
    // value or narrow its range; the value is kept whole across the change.
    const QDateTime value = dateTime();
    {
        // Without the block the changes in between could send dateTimeChanged, and its handler
        // would tick an unticked box.
        const QSignalBlocker blocker(this);
        // While the text is hidden a new format is only remembered; SetShowText comes back here
        // and applies it.
        if (showText_) {
            setDisplayFormat(EffectiveFormat());
            setDateTimeRange(QDateTime(kMinDate, QTime(0, 0)), QDateTime(kMaxDate, QTime(23, 59, 59, 999)));
        }
        // Also redraws the text: empty while ShowText is false.
        setDateTime(value);
    }
    // A format with a date brings the calendar back, which takes CalFont.
    ApplyCalendar();
    updateGeometry();
    update();
}

void TProfDateTimePicker::SetCalFont(const QFont& font) {
    calFont_ = font;
    ApplyCalendar();
}

// Gives the calendar its font and watches the window that holds it. When that window is a
// different one than before, the filter moves along, so only one is watched. The control's own
// window is excluded, because its show and hide events would be taken for the calendar's.
void TProfDateTimePicker::ApplyCalendar() {
    if (!calendarPopup()) return;
    QCalendarWidget* calendar = calendarWidget();
    if (!calendar) return;
    calendar->setFont(calFont_);
    QObject* popup = calendar->window();
    if (popup && popup != watchedPopup_ && popup != window()) {
        if (watchedPopup_) watchedPopup_->removeEventFilter(this);
        popup->installEventFilter(this);
        watchedPopup_ = popup;
    }
}

void TProfDateTimePicker::SetUpDownVisible(bool visible) {
    upDownVisible_ = visible;
    ApplyUpDown();
}

void TProfDateTimePicker::SetUpDownEnabled(bool enabled) {
    upDownEnabled_ = enabled;
    ApplyUpDown();
}

void TProfDateTimePicker::ApplyUpDown() {
    if (HasSpinButtons()) setButtonSymbols(upDownVisible_ ? UpDownArrows : NoButtons);
    update();
}

void TProfDateTimePicker::SetCtl3D(bool ctl3D) {
    if (ctl3D == ctl3D_) return;
    ctl3D_ = ctl3D;
    setFrame(ctl3D_);
    update();
}

void TProfDateTimePicker::SetFontColor(const QColor& colour) {
    fontColor_ = colour;
    ApplyFontColor();
}

void TProfDateTimePicker::ApplyFontColor() {
    // Only the enabled states take the colour: a disabled control keeps the system's look.
    QPalette pal = palette();
    const QPalette system = QPalette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Text, fontColor_.isValid() ? fontColor_ : system.color(group, QPalette::Text));
    }
    setPalette(pal);
    // The grey of an unticked field was derived from the old palette, so it is built again from
    // the new one.
    if (!Checked()) ApplyCheckBox();
}

QString TProfDateTimePicker::About() const { return QStringLiteral("TProfDateTimePicker 1.0"); }

QSize TProfDateTimePicker::sizeHint() const {
    // Measured with the text shown, so that emptying the display does not shrink the control.
    measuring_ = true;
    QSize size = QDateTimeEdit::sizeHint();
    // Has to be reset before returning: textFromDateTime would otherwise go on giving the text of
    // a field whose ShowText is false.
    measuring_ = false;
    if (showCheckbox_ && checkBox_) size.rwidth() += checkBox_->sizeHint().width() + 2;
    return size;
}

QSize TProfDateTimePicker::minimumSizeHint() const {
    measuring_ = true;
    QSize size = QDateTimeEdit::minimumSizeHint();
    measuring_ = false;
    if (showCheckbox_ && checkBox_) size.rwidth() += checkBox_->sizeHint().width() + 2;
    return size;
}

void TProfDateTimePicker::DoCloseUpKey(int key, Qt::KeyboardModifiers shift) { emit CloseUpKey(key, shift); }

void TProfDateTimePicker::SelectField() {
    // A hidden text or a format without fields leaves nothing to select.
    if (!showText_ || sectionCount() == 0) return;
    const int index = std::max(currentSectionIndex(), 0);
    setCurrentSectionIndex(index);
    setSelectedSection(sectionAt(index));
}

QString TProfDateTimePicker::textFromDateTime(const QDateTime& dateTime) const {
    if (!showText_ && !measuring_) return QString();
    return QDateTimeEdit::textFromDateTime(dateTime);
}

QDateTime TProfDateTimePicker::dateTimeFromText(const QString& text) const {
    // The empty display stands for the unchanged value.
    if (!showText_) return dateTime();
    return QDateTimeEdit::dateTimeFromText(text);
}

QValidator::State TProfDateTimePicker::validate(QString& input, int& pos) const {
    if (!showText_) return input.isEmpty() ? QValidator::Acceptable : QValidator::Invalid;
    return QDateTimeEdit::validate(input, pos);
}

// The base class also asks this before stepping by key or wheel, so a hidden or unticked field
// cannot be changed that way. Disabled buttons stop here too, which is why keyPressEvent steps by
// itself in that case.
QAbstractSpinBox::StepEnabled TProfDateTimePicker::stepEnabled() const {
    if (!showText_) return StepNone;
    if (HasSpinButtons() && !upDownEnabled_) return StepNone;
    if (!Checked()) return StepNone;
    return QDateTimeEdit::stepEnabled();
}

bool TProfDateTimePicker::focusNextPrevChild(bool next) {
    // Without fields Tab leaves the control instead of moving between fields.
    if (!showText_) return QWidget::focusNextPrevChild(next);
    return QDateTimeEdit::focusNextPrevChild(next);
}

// Keeps each held key once. Auto-repeat sends further presses, but keyReleaseEvent erases one
// entry only; a second entry would hide a later release that has no press.
void TProfDateTimePicker::RememberKeyDown(int key) {
    if (std::find(keysDown_.begin(), keysDown_.end(), key) == keysDown_.end()) keysDown_.push_back(key);
}

// Filters the keys in a fixed order. Calendar keys come first, so they also work in an unticked or
// hidden field; after them such a field lets through little more than the keys for leaving it.
// Blocked keys are accepted, so that they do not travel on to the parent.
void TProfDateTimePicker::keyPressEvent(QKeyEvent* event) {
    RememberKeyDown(event->key());
    if (OpensCalendar(event) && calendarPopup()) {
        DropDownCalendar();
        event->accept();
        return;
    }
    if (showText_ && !Checked() && !WorksWhileUnchecked(event)) {
        if (event->key() == Qt::Key_Space) SetChecked(true);
        event->accept();
        return;
    }
    if (!showText_ && !WorksWhileEmpty(event)) {
        event->accept();
        return;
    }
    // Disabled spin buttons do not stop the keyboard from stepping the field.
    if (showText_ && HasSpinButtons() && !upDownEnabled_ && IsStepKey(event->key()) &&
        !event->modifiers().testFlag(Qt::AltModifier)) {
        const int k = event->key();
        const int steps = (k == Qt::Key_PageUp || k == Qt::Key_PageDown) ? 10 : 1;
        // Calling stepBy directly goes around stepEnabled, which reports no steps here. Up adds 1
        // to the current field, PageDown subtracts 10.
        stepBy((k == Qt::Key_Up || k == Qt::Key_PageUp) ? steps : -steps);
        event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

// A release whose press was not seen here belongs to a key pressed elsewhere, as when Enter closes
// the calendar and is let go over this field; it is sent as CloseUpKey. Auto-repeat releases are
// skipped, because the key is still held.
void TProfDateTimePicker::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat()) {
        const auto it = std::find(keysDown_.begin(), keysDown_.end(), event->key());
        if (it == keysDown_.end())
            DoCloseUpKey(event->key(), event->modifiers());
        else
            keysDown_.erase(it);
    }
    QDateTimeEdit::keyReleaseEvent(event);
}

void TProfDateTimePicker::focusInEvent(QFocusEvent* event) {
    QDateTimeEdit::focusInEvent(event);
    if (!showText_) {
        selectFieldOnFocus_ = true;
    } else if (selectFieldOnFocus_) {
        selectFieldOnFocus_ = false;
        // The zero timer delays the selection until the current focus event has been handled in
        // full.
        QTimer::singleShot(0, this, [this] { SelectField(); });
    }
}

void TProfDateTimePicker::paintEvent(QPaintEvent* event) {
    QDateTimeEdit::paintEvent(event);
    if (ctl3D_) return;
    // The flat look: a thin frame in the frame colour, inside it one in the control's colour.
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // hence the -1: a width of 100 becomes 99 and paints columns 0 to 99.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Base));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TProfDateTimePicker::changeEvent(QEvent* event) {
    QDateTimeEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) ApplyUpDown();
}

// Only watches, and passes events on to the base class. A hide counts only after a show, so hiding
// a calendar that was not open selects nothing.
bool TProfDateTimePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedPopup_) {
        if (event->type() == QEvent::Show) {
            droppedDown_ = true;
        } else if (event->type() == QEvent::Hide && droppedDown_) {
            droppedDown_ = false;
            // After the calendar closes a field is selected again, once the focus is back.
            QTimer::singleShot(0, this, [this] { SelectField(); });
        }
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

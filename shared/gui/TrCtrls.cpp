/*
 * Implements a set of Qt controls that can drop their own background, and a radio group that keeps
 * one button per item text. Each control owns a TTransObject that sets its background attributes.
 * In the group, item changes and the end of reading lead to UpdateButtons, which matches the
 * buttons to the items, sets captions and selection, and arranges them. A button that becomes
 * checked travels back through ButtonToggled to ButtonClick, which stores the index and emits the
 * signals. Two flags steer this: reading_ postpones the button work, updating_ keeps a selection
 * made by UpdateButtons silent.
 */
#include "shared/gui/TrCtrls.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>
#include <exception>

#include "shared/core/ZyLog.h"

// --- TTransObject ---

TTransObject::TTransObject(QWidget* control) : control_(control) { Apply(); }

void TTransObject::SetTransparent(bool transparent) {
    if (transparent == transparent_) return;
    transparent_ = transparent;
    Apply();
    Refresh();
}

void TTransObject::Refresh() {
    if (control_) control_->update();
}

void TTransObject::Apply() {
    if (!control_) return;
    // A transparent control paints no background of its own, so the parent's painting stays
    // visible around the box and the caption; an opaque one fills with its window colour.
    control_->setAutoFillBackground(!transparent_);
    control_->setAttribute(Qt::WA_NoSystemBackground, transparent_);
    // Kept off in both modes, since setting it tells Qt that the control covers all its pixels,
    // and Qt would then not draw what lies behind.
    control_->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// --- The controls ---

TTrRadioButton::TTrRadioButton(QWidget* parent) : QRadioButton(parent) {}
// The body can stay empty: the member trans_ is built with this after the Qt base class, so its
// attributes go to a finished QWidget.
TTrRadioButton::TTrRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

TCustomTrCheckBox::TCustomTrCheckBox(QWidget* parent) : QCheckBox(parent) {}
TCustomTrCheckBox::TCustomTrCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

TCustomTrGroupBox::TCustomTrGroupBox(QWidget* parent) : QGroupBox(parent) {}
TCustomTrGroupBox::TCustomTrGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

TTrGroupButton::TTrGroupButton(QWidget* parent) : TTrRadioButton(parent) {}

// --- Radio group ---

int ClampRadioGroupColumns(int columns) {
    return std::clamp(columns, kRadioGroupMinColumns, kRadioGroupMaxColumns);
}

// The upper limit goes first, so an empty group gives -1 for whatever index: 5 with 0 items
// becomes -1.
int ClampRadioGroupItemIndex(int itemIndex, int itemCount) {
    if (itemIndex >= itemCount) itemIndex = itemCount - 1;
    if (itemIndex < -1) itemIndex = -1;
    return itemIndex;
}

// Fills column by column. With 5 buttons, 2 columns, width 210, height 100 and text height 15,
// there are 3 rows of 26 and columns of 100; top is 17, so button 4 lies at x 108, y 43.
std::vector<QRect> ArrangeRadioGroupButtons(int count, int columns, int width, int height, int textHeight) {
    std::vector<QRect> places;
    if (count <= 0) return places;
    const int c = ClampRadioGroupColumns(columns);
    // Rounded up, and at least 1 because count is positive here, so the divisions below are valid.
    const int perColumn = (count + c - 1) / c;
    const int buttonWidth = (width - 10) / c;
    const int rest = height - textHeight - 5;
    const int buttonHeight = rest / perColumn;
    const int top = textHeight + (rest % perColumn) / 2 + 1;
    places.reserve(count);
    for (int i = 0; i < count; ++i) {
        places.emplace_back((i / perColumn) * buttonWidth + 8, top + (i % perColumn) * buttonHeight,
                            std::max(buttonWidth, 0), std::max(buttonHeight, 0));
    }
    return places;
}

TCustomTrRadioGroup::TCustomTrRadioGroup(QWidget* parent) : TCustomTrGroupBox(parent) {}

TCustomTrRadioGroup::~TCustomTrRadioGroup() {
    // The buttons go first, so none of them reports to a group that is half gone.
    std::vector<TTrGroupButton*> buttons;
    // buttons_ is already empty while the deletions run, so nothing can reach a deleted button
    // through it.
    buttons.swap(buttons_);
    for (TTrGroupButton* b : buttons) delete b;
}

void TCustomTrRadioGroup::SetItems(const QStringList& items) {
    items_ = items;
    ItemsChanged();
}

void TCustomTrRadioGroup::AddItem(const QString& item) {
    items_.append(item);
    ItemsChanged();
}

void TCustomTrRadioGroup::ClearItems() {
    items_.clear();
    ItemsChanged();
}

void TCustomTrRadioGroup::ItemsChanged() {
    if (reading_) return;
    // With no items left this gives -1, and items added later do not bring the old choice back.
    if (itemIndex_ >= items_.size()) itemIndex_ = static_cast<int>(items_.size()) - 1;
    UpdateButtons();
}

// With 3 items and index 0, a call with 9 clears button 0, checks button 2 and emits
// ItemClicked(2). A change to -1 only clears the old button and emits nothing.
void TCustomTrRadioGroup::SetItemIndex(int itemIndex) {
    if (reading_) {
        itemIndex_ = itemIndex;
        return;
    }
    itemIndex = ClampRadioGroupItemIndex(itemIndex, ButtonCount());
    if (itemIndex == itemIndex_) return;
    if (itemIndex_ >= 0 && itemIndex_ < ButtonCount()) Deselect(buttons_[itemIndex_]);
    // Stored before the button is checked, because setChecked emits toggled at once and the
    // handlers then read the new index.
    itemIndex_ = itemIndex;
    if (itemIndex_ >= 0) buttons_[itemIndex_]->setChecked(true);
}

void TCustomTrRadioGroup::SetColumns(int columns) {
    columns = ClampRadioGroupColumns(columns);
    if (columns == columns_) return;
    columns_ = columns;
    ArrangeButtons();
    update();
}

void TCustomTrRadioGroup::EndReading() {
    // Cleared first, since ArrangeButtons does nothing while it is set.
    reading_ = false;
    // An index stored while reading may lie beyond the items.
    itemIndex_ = ClampRadioGroupItemIndex(itemIndex_, static_cast<int>(items_.size()));
    UpdateButtons();
}

TTrGroupButton* TCustomTrRadioGroup::Button(int index) const {
    return index >= 0 && index < ButtonCount() ? buttons_[index] : nullptr;
}

void TCustomTrRadioGroup::resizeEvent(QResizeEvent* event) {
    TCustomTrGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void TCustomTrRadioGroup::changeEvent(QEvent* event) {
    TCustomTrGroupBox::changeEvent(event);
    // The text height decides where the first row starts and how much room the rows share.
    if (event->type() == QEvent::FontChange) ArrangeButtons();
}

void TCustomTrRadioGroup::ArrangeButtons() {
    if (buttons_.empty() || reading_) return;
    const int textHeight = QFontMetrics(font()).height();
    const std::vector<QRect> places = ArrangeRadioGroupButtons(ButtonCount(), columns_, width(), height(), textHeight);
    for (int i = 0; i < ButtonCount(); ++i) {
        buttons_[i]->setGeometry(places[i]);
        // Buttons are created hidden and appear only here, once they have a place.
        buttons_[i]->setVisible(true);
    }
}

void TCustomTrRadioGroup::UpdateButtons() {
    SetButtonCount(static_cast<int>(items_.size()));
    for (int i = 0; i < ButtonCount(); ++i) buttons_[i]->setText(items_[i]);
    if (itemIndex_ >= 0 && itemIndex_ < ButtonCount()) {
        // Checking the button emits toggled; the flag makes ButtonClick return early, so
        // refreshing the items is not reported as a choice.
        updating_ = true;
        buttons_[itemIndex_]->setChecked(true);
        updating_ = false;
    } else {
        for (TTrGroupButton* b : buttons_) Deselect(b);
    }
    ArrangeButtons();
    update();
}

void TCustomTrRadioGroup::SetButtonCount(int count) {
    while (ButtonCount() < count) {
        auto* button = new TTrGroupButton(this);
        button->setVisible(false);
        button->setToolTip(QString());
        connect(button, &QAbstractButton::toggled, this, [this, button](bool checked) { ButtonToggled(button, checked); });
        buttons_.push_back(button);
    }
    // Buttons leave from the end, so the remaining ones keep their index, and each is out of the
    // list before it is deleted.
    while (ButtonCount() > count) {
        TTrGroupButton* last = buttons_.back();
        buttons_.pop_back();
        delete last;
    }
}

void TCustomTrRadioGroup::ButtonToggled(TTrGroupButton* button, bool checked) {
    // Only the button that becomes chosen reports; the one losing the choice says nothing.
    if (!checked || button->InClick) return;
    // A handler may change the choice and so check this button again; the flag stops that nested
    // round.
    button->InClick = true;
    // Exceptions from the handlers are logged here, so they do not pass into Qt's signal delivery
    // and the flag is still reset.
    try {
        if (CanModify()) ButtonClick(button);
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error in the click of radio group " + objectName().toStdString(), e);
    } catch (...) {
        GetLog().Error("Error in the click of radio group " + objectName().toStdString());
    }
    button->InClick = false;
}

void TCustomTrRadioGroup::ButtonClick(TTrGroupButton* button) {
    if (updating_) return;
    const auto it = std::find(buttons_.begin(), buttons_.end(), button);
    if (it == buttons_.end()) return;
    // For a click by the user this is where the index changes; after SetItemIndex it already has
    // this value.
    itemIndex_ = static_cast<int>(it - buttons_.begin());
    emit Changed();
    emit ItemClicked(itemIndex_);
}

// The toggled(false) caused here is ignored by ButtonToggled, so clearing a button emits no group
// signal.
void TCustomTrRadioGroup::Deselect(QAbstractButton* button) {
    if (!button->isChecked()) return;
    // The chosen button of an exclusive set cannot be cleared directly.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

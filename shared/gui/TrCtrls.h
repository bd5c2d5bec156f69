#pragma once
// TrCtrls: a check box, a radio button, a group box and a radio group whose background shows
// whatever their parent paints behind them, so that they can sit on pictures and gradients.
//
// Each control hands the question "transparent or not" to its TTransObject. Qt composes child
// widgets over their parent's painting, so a transparent control simply paints no background of
// its own and is repainted together with the parent and with siblings that move over it; an
// opaque one fills its rectangle with its palette's window colour, the normal look.
//
// The classes derive from QCheckBox, QRadioButton and QGroupBox, so form translation by Tag
// treats them as check boxes, radio buttons and group boxes (caption and hint from the text of
// their Tag).
//
// The radio group (TCustomTrRadioGroup) keeps one TTrGroupButton per item and arranges them in
// columns; the arrangement is the pure function ArrangeRadioGroupButtons.

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QRect>
#include <QStringList>
#include <vector>

// The transparency of one control.
class TTransObject {
public:
    // The control is made transparent at once.
    explicit TTransObject(QWidget* control);
    TTransObject(const TTransObject&) = delete;
    TTransObject& operator=(const TTransObject&) = delete;

    QWidget* Control() const { return control_; }
    bool Transparent() const { return transparent_; }
    // A change repaints the control with or without its own background.
    void SetTransparent(bool transparent);
    // Repaints the control over what its parent paints now.
    void Refresh();

private:
    void Apply();

    QWidget* control_ = nullptr;
    bool transparent_ = true;
};

class TTrRadioButton : public QRadioButton {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    explicit TTrRadioButton(QWidget* parent = nullptr);
    TTrRadioButton(const QString& text, QWidget* parent = nullptr);

    bool Transparent() const { return trans_.Transparent(); }
    void SetTransparent(bool transparent) { trans_.SetTransparent(transparent); }
    TTransObject& TransObject() { return trans_; }

private:
    TTransObject trans_{this};
};

class TCustomTrCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit TCustomTrCheckBox(QWidget* parent = nullptr);
    TCustomTrCheckBox(const QString& text, QWidget* parent = nullptr);

    bool Transparent() const { return trans_.Transparent(); }
    void SetTransparent(bool transparent) { trans_.SetTransparent(transparent); }
    TTransObject& TransObject() { return trans_; }

private:
    TTransObject trans_{this};
};

class TTrCheckBox : public TCustomTrCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    using TCustomTrCheckBox::TCustomTrCheckBox;
};

class TCustomTrGroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit TCustomTrGroupBox(QWidget* parent = nullptr);
    TCustomTrGroupBox(const QString& title, QWidget* parent = nullptr);

    bool Transparent() const { return trans_.Transparent(); }
    void SetTransparent(bool transparent) { trans_.SetTransparent(transparent); }
    TTransObject& TransObject() { return trans_; }

private:
    TTransObject trans_{this};
};

class TTrGroupBox : public TCustomTrGroupBox {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    using TCustomTrGroupBox::TCustomTrGroupBox;
};

// The button type of the radio group.
class TTrGroupButton : public TTrRadioButton {
    Q_OBJECT

public:
    explicit TTrGroupButton(QWidget* parent = nullptr);

    // Set while the button's click is being handled, so that a click caused by the handling
    // itself is not handled again.
    bool InClick = false;
};

// Limits of the radio group: 1 to 16 columns; an item index from -1 (none) to the last item.
constexpr int kRadioGroupMinColumns = 1;
constexpr int kRadioGroupMaxColumns = 16;
int ClampRadioGroupColumns(int columns);
int ClampRadioGroupItemIndex(int itemIndex, int itemCount);

// Places of the buttons of a radio group, button i at index i, relative to the group. With
// H = textHeight, C = columns (clamped), N = count, P = (N + C - 1) div C buttons per column,
// W = (width - 10) div C, R = height - H - 5 and B = R div P, button i lies at
// x = (i div P) * W + 8, y = H + (R mod P) div 2 + (i mod P) * B + 1, of size W x B; a size
// that would be negative (a group too small for its font) is 0. Empty for no buttons.
std::vector<QRect> ArrangeRadioGroupButtons(int count, int columns, int width, int height, int textHeight);

class TCustomTrRadioGroup : public TCustomTrGroupBox {
    Q_OBJECT

public:
    explicit TCustomTrRadioGroup(QWidget* parent = nullptr);
    ~TCustomTrRadioGroup() override;

    const QStringList& Items() const { return items_; }
    // A change of the items brings the buttons in line (unless Reading): ItemIndex is lowered
    // to the last item when it lies beyond, one button per item with the item as caption, the
    // button at ItemIndex selected, all arranged.
    void SetItems(const QStringList& items);
    void AddItem(const QString& item);
    void ClearItems();

    // -1: none. While Reading only stored; else clamped, the old button deselected and the new
    // one selected (which runs the click, as a click on the button does).
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int itemIndex);

    int Columns() const { return columns_; }
    // Clamped to 1..16; a change re-arranges the buttons.
    void SetColumns(int columns);

    // Reading: the group is being filled in one go (items, index, columns in any order); the
    // buttons are brought in line when it ends.
    bool Reading() const { return reading_; }
    void BeginReading() { reading_ = true; }
    void EndReading();

    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    TTrGroupButton* Button(int index) const;
    // Whether the user may change the choice; always so here.
    virtual bool CanModify() const { return true; }

signals:
    // A button became the chosen one: ItemIndex has changed to it.
    void Changed();
    // The group's click: after Changed, with the new ItemIndex.
    void ItemClicked(int itemIndex);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void ArrangeButtons();
    void UpdateButtons();

private:
    void ItemsChanged();
    void SetButtonCount(int count);
    void ButtonToggled(TTrGroupButton* button, bool checked);
    void ButtonClick(TTrGroupButton* button);
    static void Deselect(QAbstractButton* button);

    QStringList items_;
    std::vector<TTrGroupButton*> buttons_;   // children of the group
    int itemIndex_ = -1;
    int columns_ = 1;
    bool reading_ = false;
    bool updating_ = false;
};

class TTrRadioGroup : public TCustomTrRadioGroup {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)

public:
    using TCustomTrRadioGroup::TCustomTrRadioGroup;
};

#pragma once
// IYarvMainView: what the main window's controller asks of the window about its settings
// controls. A control is named by its objectName; the window owns the widgets and knows their
// kinds, so the controller needs neither the widget members nor Qt's widget classes for them.
// The binding table (YarvMainBinding.h) goes through this interface only.
//
// A name the window does not have is a fault of the caller: the calls throw std::logic_error.

#include <string>
#include <string_view>
#include <vector>

class IYarvMainView {
public:
    virtual ~IYarvMainView() = default;

    // The text of a text field.
    virtual std::string ControlText(std::string_view control) const = 0;
    // silent: the field's signals are blocked while the text changes.
    virtual void SetControlText(std::string_view control, const std::string& text, bool silent) = 0;

    // Whether a check box or radio button is checked.
    virtual bool ControlChecked(std::string_view control) const = 0;
    // silent: without the control's rule (its signals are blocked). A radio button can be
    // unchecked too, which leaves its group with none checked.
    virtual void SetControlChecked(std::string_view control, bool checked, bool silent) = 0;

    // Whether the control itself is enabled, whatever its parents are (the window takes input
    // away from its children while a worker runs).
    virtual bool ControlEnabled(std::string_view control) const = 0;
    virtual void SetControlEnabled(std::string_view control, bool enabled) = 0;

    // Choice lists (combo boxes): the chosen entry (-1: none), its text, the number of entries.
    virtual int ChoiceIndex(std::string_view control) const = 0;
    virtual std::string ChoiceText(std::string_view control) const = 0;
    virtual int ChoiceCount(std::string_view control) const = 0;
    virtual void SetChoiceIndex(std::string_view control, int index, bool silent) = 0;
    // Chooses the first entry with exactly this text; false (nothing changed) when none has it.
    virtual bool SelectChoice(std::string_view control, const std::string& text, bool silent) = 0;

    // Number fields (spin boxes).
    virtual int ControlValue(std::string_view control) const = 0;
    virtual void SetControlValue(std::string_view control, int value) = 0;

    // Check lists: the texts of the checked entries in list order; checking exactly the first
    // entry of each given text (the others unchecked), without the list's rule.
    virtual std::vector<std::string> CheckedEntries(std::string_view control) const = 0;
    virtual void SetCheckedEntries(std::string_view control, const std::vector<std::string>& texts) = 0;
};

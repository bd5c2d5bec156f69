#pragma once
// Combo-box helpers of the text routines.

#include <QComboBox>
#include <string>

// Index of the first item equal to the text (case-sensitive), which becomes the selected one;
// -1 when there is none (the selection stays as it was).
int SelectComboItem(QComboBox* combo, const std::string& text);
// Text of the selected item; empty when nothing is selected.
std::string GetComboText(const QComboBox* combo);

/*
 * Selects and reads combo-box items by their text, converting between std::string and QString; a
 * null combo counts as one with nothing selected.
 */
#include "shared/gui/ZyComboHelpers.h"

int SelectComboItem(QComboBox* combo, const std::string& text) {
    if (!combo) return -1;
    const QString wanted = QString::fromStdString(text);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == wanted) {
            combo->setCurrentIndex(i);
            return i;
        }
    }
    return -1;
}

std::string GetComboText(const QComboBox* combo) {
    if (!combo || combo->currentIndex() < 0) return {};
    return combo->itemText(combo->currentIndex()).toStdString();
}

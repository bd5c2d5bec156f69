#pragma once
// The Flash sheet (AdvTabSheetDataFlash): how Flash films are built in, the player's size and
// control bar, and how their links are converted. Each width and height field is one spin box
// (edit and up-down in one), so UpDownWidth is EditWidth and UpDownHeight is EditHeight.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>

class TYarvFlashPage {
public:
    explicit TYarvFlashPage(QTabWidget* pages);

    QWidget* AdvTabSheetDataFlash = nullptr;
    QCheckBox* TrCheckBoxEveryFileInItsOwnQrf_Flash = nullptr;
    QComboBox* ComboBoxPlayerSize = nullptr;
    QLabel* LabelWidth = nullptr;
    QSpinBox* EditWidth = nullptr;
    QSpinBox* UpDownWidth = nullptr;
    QLabel* LabelHeight = nullptr;
    QSpinBox* EditHeight = nullptr;
    QSpinBox* UpDownHeight = nullptr;
    QComboBox* ComboBoxControlBar = nullptr;
    QCheckBox* TrCheckBoxAllowPrint = nullptr;
    QCheckBox* TrCheckBoxMaintainOriginalPath = nullptr;
    QCheckBox* TrCheckBoxUseRelative = nullptr;
    QCheckBox* CheckBoxConvertAllHyperlinks = nullptr;

private:
    QWidget* BuildDisplayGroup(QWidget* body);
};

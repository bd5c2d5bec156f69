#pragma once
// The programs sheet (AdvTabSheetDataExe): the start parameters of a program the publication
// starts and how it runs (extracted, in a RAM disk, with progress, ...).

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "generator/YarvWidgets.h"

class TYarvExePage {
public:
    explicit TYarvExePage(QTabWidget* pages);

    QWidget* AdvTabSheetDataExe = nullptr;
    QLineEdit* EditExeStartParam = nullptr;
    QCheckBox* TrCheckBoxExeExtractAllFiles = nullptr;
    QCheckBox* TrCheckBoxExeDeleteAllFiles = nullptr;
    QCheckBox* TrCheckBoxExeRunUnprotected = nullptr;
    QRadioButton* TrRadioButtonRunEXERAMDisk = nullptr;
    QRadioButton* TrRadioButtonRunEXEWithoutRAMDisk = nullptr;
    TClickableLabel* JvLinkLabelRamDiskLink = nullptr;
    QCheckBox* TrCheckBoxShowProgress = nullptr;
    QCheckBox* TrCheckBoxRegisterDLLOCX = nullptr;
    QCheckBox* TrCheckBoxCompatibilityMode = nullptr;
    QCheckBox* TrCheckBoxDisplayVirtualFiles = nullptr;  // never visible
};

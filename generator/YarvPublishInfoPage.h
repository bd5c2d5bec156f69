#pragma once
// The publish explanation sheet (AdvTabSheetPreparePublish): a clickable picture and a text for
// each publish command (prepare, test, CD, USB, single program).

#include <QLabel>
#include <QTabWidget>

#include "generator/YarvWidgets.h"

class TYarvPublishInfoPage {
public:
    explicit TYarvPublishInfoPage(QTabWidget* pages);

    QWidget* AdvTabSheetPreparePublish = nullptr;
    TClickableLabel* AdvGDIPPictureInfoPreparePublish = nullptr;
    TClickableLabel* AdvGDIPPictureInfoTest = nullptr;
    TClickableLabel* AdvGDIPPictureInfoPublishCD = nullptr;
    TClickableLabel* AdvGDIPPictureInfoPublishUSB = nullptr;
    TClickableLabel* AdvGDIPPictureInfoPublishEXE = nullptr;
    QLabel* LabelInfoPreparePublish = nullptr;
    QLabel* LabelInfoTest = nullptr;
    QLabel* LabelInfoPublishCD = nullptr;
    QLabel* LabelInfoPublishUSB = nullptr;
    QLabel* LabelInfoPublishEXE = nullptr;
};

/*
 * Builds the explanation sheet from a table: for each row the constructor makes a picture and a
 * text, stores both in the page fields the row points to, and places them side by side in a grid.
 * No click is connected here; the widgets only get names.
 */
#include "generator/YarvPublishInfoPage.h"

#include <QGridLayout>

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

namespace {

// One row of the sheet: the command's picture and its explanation.
struct TInfoRow {
    const char* Picture;
    const char* Label;
    int Tag;
    const char* ThemeName;
    QStyle::StandardPixmap Icon;
    // Pointers to members let one loop fill differently named fields of the page.
    TClickableLabel* TYarvPublishInfoPage::*PictureField;
    QLabel* TYarvPublishInfoPage::*LabelField;
};

using P = TYarvPublishInfoPage;

// The order here is the order on the sheet: the prepare row becomes grid row 0, the EXE row grid
// row 4.
const TInfoRow kInfoRows[] = {
    {"AdvGDIPPictureInfoPreparePublish", "LabelInfoPreparePublish", TextId(1937), "view-refresh", QStyle::SP_BrowserReload,
     &P::AdvGDIPPictureInfoPreparePublish, &P::LabelInfoPreparePublish},
    {"AdvGDIPPictureInfoTest", "LabelInfoTest", TextId(1938), "media-playback-start", QStyle::SP_MediaPlay,
     &P::AdvGDIPPictureInfoTest, &P::LabelInfoTest},
    {"AdvGDIPPictureInfoPublishCD", "LabelInfoPublishCD", TextId(1939), "media-optical", QStyle::SP_DriveCDIcon,
     &P::AdvGDIPPictureInfoPublishCD, &P::LabelInfoPublishCD},
    {"AdvGDIPPictureInfoPublishUSB", "LabelInfoPublishUSB", TextId(1940), "drive-removable-media", QStyle::SP_DriveFDIcon,
     &P::AdvGDIPPictureInfoPublishUSB, &P::LabelInfoPublishUSB},
    {"AdvGDIPPictureInfoPublishEXE", "LabelInfoPublishEXE", TextId(1941), "application-x-executable", QStyle::SP_ComputerIcon,
     &P::AdvGDIPPictureInfoPublishEXE, &P::LabelInfoPublishEXE},
};

}  // namespace

TYarvPublishInfoPage::TYarvPublishInfoPage(QTabWidget* pages) {
    AdvTabSheetPreparePublish = Sheet(pages, "AdvTabSheetPreparePublish");
    QVBoxLayout* column = SheetColumn(AdvTabSheetPreparePublish);
    QWidget* body = BodyOf(column);
    auto* grid = new QGridLayout();
    int row = 0;
    for (const TInfoRow& info : kInfoRows) {
        // Sets the row's field and keeps the same pointer for the lines below.
        auto* picture = this->*info.PictureField = Named(new TClickableLabel(body), info.Picture);
        picture->setPixmap(ThemeIcon(pages, {info.ThemeName}, info.Icon, 48).pixmap(48, 48));
        // An icon may deliver a smaller pixmap than asked for; the fixed size keeps the texts
        // aligned.
        picture->setFixedSize(48, 48);
        QLabel* label = this->*info.LabelField = Label(body, info.Label, info.Tag);
        grid->addWidget(picture, row, 0);
        grid->addWidget(label, row, 1);
        ++row;
    }
    // Spare width goes to the texts, spare height below the grid.
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addStretch(1);
}

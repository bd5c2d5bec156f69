/*
 * Checks how FitImage and ClearImage treat a bare QLabel holding pixmaps of known size: the size
 * the label takes, whether it scales its contents, and that a null label is accepted.
 */
#include "shared/gui/ZyImageHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_ZyImageHelpers";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace

TEST(ZyImageHelpers, FitImageScalesLargePicturesAndGivesSmallOnesTheBox) {
    App();
    QLabel box;
    box.setAutoFillBackground(true);
    box.setPixmap(QPixmap(400, 300));
    FitImage(&box, 200, 200);
    // 400x300 in a 200x200 box: the width is the tighter limit, so both sides are halved and the
    // height becomes 150.
    EXPECT_EQ(box.size(), QSize(200, 150));
    EXPECT_TRUE(box.hasScaledContents());
    EXPECT_FALSE(box.autoFillBackground());
    EXPECT_TRUE(box.testAttribute(Qt::WA_TranslucentBackground));

    box.setPixmap(QPixmap(100, 50));
    FitImage(&box, 200, 200);
    // 100x50 fits as it is, so the label takes the whole box, and the scaling left on by the first
    // call must be switched off again.
    EXPECT_EQ(box.size(), QSize(200, 200));
    EXPECT_FALSE(box.hasScaledContents());
}

TEST(ZyImageHelpers, ClearImageRemovesThePictureAndFitThenGivesTheBox) {
    App();
    QLabel box;
    box.setPixmap(QPixmap(64, 64));
    ClearImage(&box);
    EXPECT_TRUE(box.pixmap().isNull());
    FitImage(&box, 128, 96);
    EXPECT_EQ(box.size(), QSize(128, 96));
    EXPECT_FALSE(box.hasScaledContents());
    ClearImage(nullptr);  // no crash
    FitImage(nullptr, 1, 1);
}

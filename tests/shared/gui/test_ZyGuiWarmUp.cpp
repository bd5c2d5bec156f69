// The warm-up of fonts and image plugins on a thread of its own, while the window's thread uses
// both at the same time: nothing waits for ever, both threads get what they asked for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QStyle>

#include "ZyGuiWarmUp.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_ZyGuiWarmUp";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: a QApplication destroyed among the exit-time statics crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace

TEST(ZyGuiWarmUp, RunsBesideTheWindowsThreadUsingFontsAndPictures) {
    App();
    {
        const TGuiWarmUp warmUp;
        // Meanwhile, here: a button with a text and the style's first icon, a picture read.
        QPushButton button(QStringLiteral("Save and exit"));
        button.setIcon(button.style()->standardIcon(QStyle::SP_DialogSaveButton));
        EXPECT_GT(QFontMetrics(button.font()).horizontalAdvance(button.text()), 0);
        EXPECT_FALSE(button.icon().isNull());
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QBuffer bytes;
        bytes.open(QIODevice::ReadWrite);
        ASSERT_TRUE(picture.save(&bytes, "PNG"));
        bytes.seek(0);
        QImageReader reader(&bytes);
        const QImage back = reader.read();
        EXPECT_EQ(back.size(), QSize(4, 3));
        EXPECT_EQ(back.pixel(2, 1), QColor(Qt::red).rgb());
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    // Once more on this thread: done already, nothing breaks.
    TGuiWarmUp::Run();
}

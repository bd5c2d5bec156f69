// The icons of the viewer control's commands: the theme's icons are found although the window
// asked for a standard icon of the style before the control existed, and the drawn pictures use
// no font at all (no letters, no symbol glyphs) and tell the bar buttons apart.

#include "pdfviewer/PdfCommandIcons.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "tests/common/PdfTestDocuments.h"
#include "pdfviewer/PdfViewerControl.h"

namespace {

QImage Picture(const QIcon& icon, int side = 24) { return icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32); }

bool HasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

// The commands of every bar of the control, read from the bars themselves.
QStringList BarCommands() {
    TPdfViewerControl control;
    QStringList commands;
    for (QToolBar* bar : control.findChildren<QToolBar*>())
        for (QAction* action : bar->actions()) {
            QString command = action->property("command").toString();
            if (command.isEmpty()) continue;
            // Find Next and Find Previous share the Find command.
            if (action->objectName() == QLatin1String("actFindNext")) command = QStringLiteral("FindNext");
            if (action->objectName() == QLatin1String("actFindPrevious")) command = QStringLiteral("FindPrevious");
            if (!commands.contains(command)) commands << command;
        }
    return commands;
}

}  // namespace

// Qt fixes a theme's fallback when it first looks into the theme: the reader's window asks for a
// standard icon before its viewer control exists, and the bars must still get the theme's icons.
// Runs in a process of its own, where nothing asked for an icon before.
TEST(PdfCommandIconsDeathTest, ThemeIconsAreFoundAfterTheWindowAskedForAStandardIcon) {
    if (!std::filesystem::exists("/usr/share/icons/Tango/index.theme")) GTEST_SKIP() << "the Tango icon theme is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            pdftest::App();
            // A desktop without an icon theme of its own.
            QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
            QIcon::setThemeName(QStringLiteral("hicolor"));
            // The window's Save button.
            (void)QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton);
            (void)QIcon::fromTheme(QStringLiteral("document-save")).pixmap(24);
            TPdfViewerControl control;
            const QIcon print = control.Action(QStringLiteral("Print"))->icon();
            std::exit(print.name() == QLatin1String("document-print") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PdfCommandIcons, DrawnPicturesUseNoFontAndTellTheBarButtonsApart) {
    pdftest::App();
    const QStringList commands = BarCommands();
    ASSERT_GT(commands.size(), 30);
    const QFont original = QApplication::font();

    QHash<QString, QImage> pictures;
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        const QIcon icon = PdfDrawnCommandIcon(command);
        ASSERT_FALSE(icon.isNull());
        pictures.insert(command, Picture(icon));
        EXPECT_TRUE(HasInk(pictures[command]));
    }
    // Drawn again under a very different font: a picture with a letter or a glyph would change.
    QFont other(QStringLiteral("DejaVu Serif"));
    other.setPixelSize(31);
    other.setItalic(true);
    QApplication::setFont(other);
    for (const QString& command : commands)
        EXPECT_EQ(Picture(PdfDrawnCommandIcon(command)), pictures[command]) << command.toStdString() << " draws text";
    QApplication::setFont(original);

    // Every button of the bars has a picture of its own (Undo goes back like Previous View).
    for (int i = 0; i < commands.size(); ++i)
        for (int j = i + 1; j < commands.size(); ++j) {
            if (commands[i] == QLatin1String("Undo") || commands[j] == QLatin1String("Undo")) continue;
            EXPECT_NE(pictures[commands[i]], pictures[commands[j]]) << commands[i].toStdString() << " and "
                                                                    << commands[j].toStdString();
        }

    // The Hand tool has no theme icon anywhere: it is drawn, not a glyph of some font.
    const QIcon hand = PdfCommandIcon(QStringLiteral("HandTool"));
    EXPECT_EQ(Picture(hand), pictures[QStringLiteral("HandTool")]);
    // Commands that only live in menus have no picture rather than a made-up one.
    EXPECT_TRUE(PdfDrawnCommandIcon(QStringLiteral("Zoom400")).isNull());
    EXPECT_TRUE(PdfDrawnCommandIcon(QStringLiteral("ToggleBookmarksPane")).isNull());
    // A command with a standard name and no drawing: the theme's icon, or none where it has none.
    EXPECT_EQ(PdfCommandIcon(QStringLiteral("Zoom100")).isNull(),
              QIcon::fromTheme(QStringLiteral("zoom-original")).isNull());
}

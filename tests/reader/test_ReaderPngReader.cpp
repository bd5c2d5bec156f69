// The reader's built-in PNG plugin: picture files read by name (as icons and the style's pictures
// are) decode to the same pixels, and no installed image plugin gets loaded for them; a file that
// only carries the suffix is still read by what it holds.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtPlugin>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "reader/ReaderPngReader.h"

Q_IMPORT_PLUGIN(TReaderPngPlugin)

namespace {

// A 3 x 2 RGBA picture, written by hand (zlib and the PNG chunks), with its pixels below.
constexpr char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x02\x08\x06"
    "\x00\x00\x00\x9d\x74\x66\x1a\x00\x00\x00\x1d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x08\x1b\x40"
    "\x14\x03\x97\x88\xdc\xff\x13\x29\x46\x0e\xff\x81\x00\x00\x7b\x9d\x0b\x52\xc0\x9b\xbc\x26\x00\x00\x00\x00"
    "\x49\x45\x4e\x44\xae\x42\x60\x82";
const QRgb kPixels[2][3] = {{qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128), qRgba(0, 0, 255, 0)},
                            {qRgba(10, 20, 30, 255), qRgba(200, 100, 50, 64), qRgba(255, 255, 255, 255)}};

void App() {
    static int argc = 1;
    static char name[] = "test_ReaderPngReader";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether any installed image-format plugin is mapped into this process.
bool ImagePluginLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/imageformats/") != std::string::npos;
}

bool SamePixels(const QImage& image) {
    if (image.size() != QSize(3, 2)) return false;
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            if (plain.pixel(x, y) != kPixels[y][x]) return false;
    return true;
}

// Exit code 0 when every check holds, else the number of the first that failed.
int ReadByName() {
    App();
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("picture.png"));
    if (!Write(png, QByteArray(kPng, sizeof kPng - 1))) return 10;
    QImageReader reader(png);
    if (reader.format() != "png" || reader.size() != QSize(3, 2)) return 1;
    const QImage decoded = reader.read();
    if (!SamePixels(decoded)) return 2;
    // An icon of the file (the style's and the theme's way): the picture as a pixmap shows it.
    if (QIcon(png).pixmap(QSize(3, 2)).toImage() != QPixmap::fromImage(decoded).toImage()) return 3;
    if (ImagePluginLoaded()) return 4;

    // Bytes of another format under the suffix: read by their content, as Qt always does.
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    if (!QImage(png).save(&buffer, "BMP")) return 11;
    const QString fake = dir.filePath(QStringLiteral("really-a-bitmap.png"));
    if (!Write(fake, bmp)) return 12;
    const QImage fromFake(fake);
    if (fromFake.size() != QSize(3, 2) || fromFake.pixel(0, 1) != kPixels[1][0]) return 5;
    return 0;
}

}  // namespace

// In a process of its own: nothing there has read a picture before.
TEST(ReaderPngReaderDeathTest, FilesReadByNameDecodeAsQtDoesWithoutImagePlugins) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ReadByName()), ::testing::ExitedWithCode(0), "");
}

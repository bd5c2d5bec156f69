#include "shared/gui/ZyGuiWarmUp.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>

#include <system_error>

namespace {

// A PNG of one transparent pixel.
constexpr char kDotPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06"
    "\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x00\x02\x00\x00\x05\x00\x01"
    "\x7a\x5e\xab\x3f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

}  // namespace

void TGuiWarmUp::Run(TPictureWarmUp pictures) {
    // The font database, filled from the system's font configuration.
    (void)QFontDatabase::families();
    // The image readers' list and the PNG reader (the icons' format).
    QByteArray data = QByteArray::fromRawData(kDotPng, sizeof kDotPng - 1);
    QBuffer bytes(&data);
    bytes.open(QIODevice::ReadOnly);
    QImageReader reader(&bytes, "png");
    reader.setAutoDetectImageFormat(pictures == TPictureWarmUp::EveryPlugin);
    (void)reader.read();
}

TGuiWarmUp::TGuiWarmUp(TPictureWarmUp pictures) {
    try {
        thread_ = std::thread([pictures] { Run(pictures); });
    } catch (const std::system_error&) {
        // No thread: the window's thread does it when it first needs it, as without this.
    }
}

TGuiWarmUp::~TGuiWarmUp() {
    if (thread_.joinable()) thread_.join();
}

#include "ZyGuiWarmUp.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>

#include <system_error>

void TGuiWarmUp::Run() {
    // The font database, filled from the system's font configuration.
    (void)QFontDatabase::families();
    // A picture whose format is not named: every image-format plugin is asked (and loaded).
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    QBuffer bytes;
    bytes.open(QIODevice::ReadWrite);
    dot.save(&bytes, "PNG");
    bytes.seek(0);
    QImageReader reader(&bytes);
    (void)reader.read();
}

TGuiWarmUp::TGuiWarmUp() {
    try {
        thread_ = std::thread([] { Run(); });
    } catch (const std::system_error&) {
        // No thread: the window's thread does it when it first needs it, as without this.
    }
}

TGuiWarmUp::~TGuiWarmUp() {
    if (thread_.joinable()) thread_.join();
}

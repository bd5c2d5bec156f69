/*
 * Claims PNG data by its eight leading bytes, then decodes it through a nested QImageReader on the
 * same device. A per-thread flag raised around that inner read makes the plugin answer with no
 * capabilities, so the nested reader cannot come back to this handler and recurse without end.
 * Picture dimensions are answered from the file header alone, without decoding.
 */
#include "reader/ReaderPngReader.h"

#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QIODevice>
#include <QVariant>

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
// The array also holds the literal's terminating zero, so its sizeof would be 9 and not match.
constexpr int kSignatureSize = 8;
// The signature, the header chunk's length and type, then its width and height.
constexpr int kWidthAt = 16;
constexpr int kHeaderSize = 24;

// Set while the built-in reader is asked for, so the plugin then declines and Qt takes its own.
thread_local bool readingThroughQt = false;

// Peeking leaves the device's position alone, so the decoder still finds the signature.
bool HasPngSignature(QIODevice* device) {
    return device && device->isReadable() &&
           device->peek(kSignatureSize) == QByteArray::fromRawData(kPngSignature, kSignatureSize);
}

quint32 BigEndian(const QByteArray& bytes, int at) {
    quint32 value = 0;
    // The unsigned cast stops bytes from 0x80 up sign-extending over the higher ones; 00 00 01 2C
    // gives 300.
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

class TPngHandler final : public QImageIOHandler {
public:
    bool canRead() const override {
        if (!HasPngSignature(device())) return false;
        setFormat("png");
        return true;
    }

    bool read(QImage* image) override {
        readingThroughQt = true;
        QImageReader reader(device(), "png");
        reader.setAutoDetectImageFormat(false);
        *image = reader.read();
        readingThroughQt = false;
        return !image->isNull();
    }

    bool supportsOption(ImageOption option) const override { return option == Size; }

    QVariant option(ImageOption option) const override {
        if (option != Size || !device()) return {};
        const QByteArray header = device()->peek(kHeaderSize);
        // A truncated header gives an invalid QVariant, meaning size unknown.
        if (header.size() < kHeaderSize) return {};
        return QSize(static_cast<int>(BigEndian(header, kWidthAt)), static_cast<int>(BigEndian(header, kWidthAt + 4)));
    }
};

}  // namespace

class TReaderPngPlugin final : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "ReaderPngReader.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (readingThroughQt || format != "png") return {};
        // Without a device the format name alone decides.
        if (device && !HasPngSignature(device)) return {};
        return CanRead;
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new TPngHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

#include "ReaderPngReader.moc"

/*
 * Splits an icon file into its images and joins such images into a file again. Parsing goes
 * through header, directory and image bytes in that order and stops at the first failure with a
 * text in error; images accepted before it stay in the list. IconImageSize reads at fixed offsets
 * without checks, so it needs data as ParseIconFile accepts it. BuildIconFile works out new
 * offsets and does not keep the ones read.
 */
#include "platform/iconmod/IconFile.h"

#include <cstring>

#include "platform/iconmod/PeBytes.h"

namespace {

constexpr size_t kHeaderSize = 6;
constexpr size_t kEntrySize = 16;
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// The size is tested first, so the later reads, which end at byte 24, stay inside the 29 bytes
// required: 8 of signature, 8 of chunk length and type, 13 of IHDR content.
bool CheckPng(const std::string& data, std::string& error) {
    // Signature, then the IHDR chunk with width and height.
    if (data.size() < 8 + 8 + 13 || data.compare(12, 4, "IHDR") != 0 || GetBig32(data, 8) != 13) {
        error = "a PNG image without its header";
        return false;
    }
    if (GetBig32(data, 16) == 0 || GetBig32(data, 20) == 0) {
        error = "a PNG image of no size";
        return false;
    }
    return true;
}

bool CheckBitmap(const std::string& data, std::string& error) {
    // The fields read below end at byte 16, so this test must come before them.
    if (data.size() < 40) {
        error = "an image shorter than its bitmap header";
        return false;
    }
    const uint32_t headerSize = Get32(data, 0);
    const int32_t width = static_cast<int32_t>(Get32(data, 4));
    const int32_t height = static_cast<int32_t>(Get32(data, 8));
    const uint16_t planes = Get16(data, 12);
    const uint16_t bits = Get16(data, 14);
    if (headerSize < 40 || headerSize > 124 || headerSize > data.size()) {
        error = "an image that is neither a bitmap nor a PNG";
        return false;
    }
    // The height limit is twice the width limit because an icon's bitmap counts the rows of its
    // mask as well: a 32 by 32 image states a height of 64. Negative heights are refused too.
    if (width <= 0 || width > 1024 || height <= 0 || height > 2048 || planes != 1) {
        error = "a bitmap image of impossible size";
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        error = "a bitmap image with " + std::to_string(bits) + " bits per pixel";
        return false;
    }
    return true;
}

}  // namespace

bool ParseIconFile(const std::string& bytes, std::vector<TIconImage>& images, std::string& error) {
    images.clear();
    if (bytes.size() < kHeaderSize || Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1) {
        error = "no icon file header";
        return false;
    }
    const size_t count = Get16(bytes, 4);
    if (count == 0) {
        error = "an icon file without images";
        return false;
    }
    if (count > kMaxIconImages) {
        error = "an icon file with " + std::to_string(count) + " images";
        return false;
    }
    // Three images need 6 + 3 * 16 = 54 bytes, after which every directory read in the loop is in
    // range.
    if (bytes.size() < kHeaderSize + count * kEntrySize) {
        error = "an icon file cut short in its directory";
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t at = kHeaderSize + i * kEntrySize;
        TIconImage image;
        // The cast keeps bytes above 127 from turning negative where char is signed.
        image.Width = static_cast<uint8_t>(bytes[at]);
        image.Height = static_cast<uint8_t>(bytes[at + 1]);
        image.ColorCount = static_cast<uint8_t>(bytes[at + 2]);
        image.Reserved = static_cast<uint8_t>(bytes[at + 3]);
        image.Planes = Get16(bytes, at + 4);
        image.BitCount = Get16(bytes, at + 6);
        const uint32_t size = Get32(bytes, at + 8);
        const uint32_t offset = Get32(bytes, at + 12);
        const std::string which = "image " + std::to_string(i + 1) + ": ";
        // The offset is compared with the file size before the subtraction, which could otherwise
        // wrap around. With two images the directory ends at 38, so in a file of 1000 bytes an
        // image at 38 may have up to 962 bytes.
        if (size == 0 || offset < kHeaderSize + count * kEntrySize || offset > bytes.size() ||
            size > bytes.size() - offset) {
            error = which + "its bytes lie outside the file";
            return false;
        }
        image.Data = bytes.substr(offset, size);
        std::string why;
        // Data shorter than the signature compares unequal and goes to CheckBitmap, which refuses
        // it as too short.
        const bool png = image.Data.compare(0, 8, kPngSignature, 8) == 0;
        if (!(png ? CheckPng(image.Data, why) : CheckBitmap(image.Data, why))) {
            error = which + why;
            return false;
        }
        images.push_back(std::move(image));
    }
    return true;
}

// Takes the size from the image's own header, since a directory byte cannot hold 256 or more. A
// bitmap's height is halved to leave out the mask rows: 64 gives 32.
void IconImageSize(const TIconImage& image, int& width, int& height) {
    if (image.Data.compare(0, 8, kPngSignature, 8) == 0) {
        width = static_cast<int>(GetBig32(image.Data, 16));
        height = static_cast<int>(GetBig32(image.Data, 20));
    } else {
        width = static_cast<int32_t>(Get32(image.Data, 4));
        height = static_cast<int32_t>(Get32(image.Data, 8)) / 2;
    }
}

std::string BuildIconFile(const std::vector<TIconImage>& images) {
    std::string out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<uint16_t>(images.size()));
    // Image bytes start right after the directory. Two images of 100 and 50 bytes get offsets 38
    // and 138, and the file has 188 bytes.
    uint32_t offset = static_cast<uint32_t>(kHeaderSize + images.size() * kEntrySize);
    for (const TIconImage& image : images) {
        out += static_cast<char>(image.Width);
        out += static_cast<char>(image.Height);
        out += static_cast<char>(image.ColorCount);
        out += static_cast<char>(image.Reserved);
        Put16(out, image.Planes);
        Put16(out, image.BitCount);
        Put32(out, static_cast<uint32_t>(image.Data.size()));
        Put32(out, offset);
        offset += static_cast<uint32_t>(image.Data.size());
    }
    // The order must be that of the directory entries, as their offsets were summed in it.
    for (const TIconImage& image : images) out += image.Data;
    return out;
}

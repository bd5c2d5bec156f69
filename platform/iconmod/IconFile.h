#pragma once
// Icon files (".ico"): a directory of images, each a device-independent bitmap or a PNG.

#include <cstdint>
#include <string>
#include <vector>

// One image of an icon: its directory fields as stored and its bytes.
struct TIconImage {
    uint8_t Width = 0;       // 0 means 256
    uint8_t Height = 0;      // 0 means 256
    uint8_t ColorCount = 0;
    uint8_t Reserved = 0;
    uint16_t Planes = 0;
    uint16_t BitCount = 0;
    std::string Data;        // BITMAPINFOHEADER + pixels + mask, or a PNG file

    bool operator==(const TIconImage&) const = default;
};

// The most images one icon may hold: a program numbers its icon images with 16 bits, and no
// real icon comes near this.
constexpr size_t kMaxIconImages = 1024;

// Parses an icon file and checks every image (inside the file, a bitmap or PNG header that makes
// sense). False with the reason when the bytes are no usable icon.
bool ParseIconFile(const std::string& bytes, std::vector<TIconImage>& images, std::string& error);

// The size the image has on screen: a PNG's own; a bitmap's height counts colour and mask rows,
// so it is halved (a monochrome 32 x 32 icon is stored 32 x 64). For images ParseIconFile took.
void IconImageSize(const TIconImage& image, int& width, int& height);

// The icon file of the images (header, directory, images in order).
std::string BuildIconFile(const std::vector<TIconImage>& images);

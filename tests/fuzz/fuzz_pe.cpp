// The icon tool's program parser on arbitrary bytes: a program it accepts has its main icon read
// and replaced as the tool does; a rebuilt program must parse again and carry the new icon.

#include <algorithm>
#include <tuple>

#include "tests/fuzz/FuzzSupport.h"
#include "platform/iconmod/IconGroup.h"
#include "platform/iconmod/PeImage.h"

namespace {

// A small icon: one 1x1 bitmap image with its mask.
std::vector<TIconImage> SmallIcon() {
    TIconImage image;
    image.Width = 1;
    image.Height = 1;
    image.Planes = 1;
    image.BitCount = 32;
    std::string dib(40, '\0');
    dib[0] = 40;                // header size
    dib[4] = 1;                 // width
    dib[8] = 2;                 // height (image and mask)
    dib[12] = 1;                // planes
    dib[14] = 32;               // bits per pixel
    dib += std::string(4, '\x7f');   // the pixel
    dib += std::string(4, '\0');     // the mask row
    image.Data = dib;
    return {image};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPeImage image;
    std::string error;
    if (!image.Parse(fuzzsupport::AsString(data, size), error)) return 0;

    TResourceId group;
    if (!TResourceId::FromText("MAINICON", group)) fuzzsupport::Fail("MAINICON is no resource name");
    std::vector<TIconImage> images;
    ReadIconGroup(image.Resources(), group, images, error);
    for (const TResourceItem& item : image.Resources()) {
        item.Type.Text();
        item.Name.Text();
    }

    std::vector<TResourceItem> resources = image.Resources();
    const std::vector<TIconImage> icon = SmallIcon();
    if (!ReplaceIconGroup(resources, group, icon, error)) return 0;
    std::string changed;
    std::vector<std::string> notes;
    if (!image.Rebuild(resources, changed, notes, error)) return 0;

    TPeImage rebuilt;
    if (!rebuilt.Parse(changed, error)) fuzzsupport::Fail("a rebuilt program does not parse: " + error);
    std::vector<TIconImage> read;
    if (!ReadIconGroup(rebuilt.Resources(), group, read, error) || read != icon)
        fuzzsupport::Fail("the rebuilt program does not carry the new icon: " + error);
    // Every other resource comes through unchanged (in the section's sorted order).
    std::vector<TResourceItem> expected = resources;
    std::vector<TResourceItem> actual = rebuilt.Resources();
    auto order = [](const TResourceItem& a, const TResourceItem& b) {
        return std::make_tuple(a.Type.Text(), a.Name.Text(), a.Language, a.Data) <
               std::make_tuple(b.Type.Text(), b.Name.Text(), b.Language, b.Data);
    };
    std::sort(expected.begin(), expected.end(), order);
    std::sort(actual.begin(), actual.end(), order);
    if (actual != expected) fuzzsupport::Fail("the rebuilt program's resources differ from those given");
    // A checksum that was set is set anew.
    const size_t checksumAt = rebuilt.ChecksumOffset();
    auto get32 = [](const std::string& s, size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
                                     static_cast<uint8_t>(s[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
    };
    if (get32(fuzzsupport::AsString(data, size), checksumAt) != 0 &&
        get32(changed, checksumAt) != PeChecksum(changed, checksumAt))
        fuzzsupport::Fail("the rebuilt program's checksum is wrong");
    return 0;
}

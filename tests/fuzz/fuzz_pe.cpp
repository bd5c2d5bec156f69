// The icon tool's program parser on arbitrary bytes: a program it accepts has its main icon read
// and replaced as the tool does; a rebuilt program must parse again and carry the new icon.

#include "FuzzSupport.h"
#include "IconGroup.h"
#include "PeImage.h"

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
    PeChecksum(changed, rebuilt.ChecksumOffset());
    return 0;
}

// The icon tool's icon file parser on arbitrary bytes. An icon it accepts is written again and
// must read back as the same images.

#include "tests/fuzz/FuzzSupport.h"
#include "platform/iconmod/IconFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<TIconImage> images;
    std::string error;
    if (!ParseIconFile(fuzzsupport::AsString(data, size), images, error)) return 0;
    std::vector<TIconImage> again;
    if (!ParseIconFile(BuildIconFile(images), again, error)) fuzzsupport::Fail("a written icon does not parse: " + error);
    if (again != images) fuzzsupport::Fail("the images changed on the way through writing and reading");
    return 0;
}

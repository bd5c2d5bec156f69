// The text table compiler's source reader on arbitrary text; what it accepts is translated into
// the C++ table as the build does.

#include "tests/fuzz/FuzzSupport.h"
#include "shared/core/TextTableSource.h"
#include "platform/text/ZyUtf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TTextSourceResult result = ParseTextTableSource(fuzzsupport::AsString(data, size), "fuzz.texts");
    if (!result.ok()) return 0;
    for (const TTextSourceEntry& entry : result.entries) {
        if (entry.textId < 0 || entry.textId > kMaxTextId) fuzzsupport::Fail("text id out of range");
        if (!IsValidUtf8(entry.text)) fuzzsupport::Fail("text is no UTF-8");
    }
    TextTableToCpp(result.entries, "FuzzTextTable", "fuzz.texts");
    return 0;
}

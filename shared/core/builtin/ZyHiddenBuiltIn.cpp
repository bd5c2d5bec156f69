// The built-in hidden-string table: the enciphered forms that the build made from the build
// settings (cmake/HiddenStrings.cmake). Kept out of corvantis_core because the tool that makes
// the generated header is itself built from corvantis_core.
#include "shared/core/ZyHidden.h"

#include "HiddenStrings.h"

static_assert(sizeof(corvantis_hidden::kHiddenForms) / sizeof(corvantis_hidden::kHiddenForms[0]) ==
                  kHiddenStringCount,
              "the generated table and THiddenStringId disagree");

const THiddenStringTable& BuiltInHiddenStringTable() {
    static const THiddenStringTable table = [] {
        THiddenStringTable t;
        t.DecoderKeyForm = corvantis_hidden::kDecoderKeyForm;
        t.InnerKeyForm = corvantis_hidden::kInnerKeyForm;
        for (int i = 0; i < kHiddenStringCount; ++i) t.Hidden[static_cast<std::size_t>(i)] = corvantis_hidden::kHiddenForms[i];
        return t;
    }();
    return table;
}

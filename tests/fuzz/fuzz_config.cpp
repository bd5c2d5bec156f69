// The project settings loader (TQrnConfig::LoadFromXml) on arbitrary text. Whatever it reads must
// survive its own save: saving, loading that text and saving again gives the same document.

#include "tests/fuzz/FuzzSupport.h"
#include "engine/clQrnConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQrnConfig config;
    const int result = config.LoadFromXml(fuzzsupport::AsString(data, size));
    if (result != kQrnConfigLoadOk && result != kQrnConfigLoadBadValue) return 0;
    config.GetLogLines();

    std::string saved;
    if (config.SaveToXml(saved, false) != 0) fuzzsupport::Fail("settings read could not be saved");
    TQrnConfig again;
    if (again.LoadFromXml(saved) != kQrnConfigLoadOk) fuzzsupport::Fail("saved settings do not load");
    std::string savedAgain;
    if (again.SaveToXml(savedAgain, false) != 0 || savedAgain != saved)
        fuzzsupport::Fail("settings changed on the way through save and load");
    return 0;
}

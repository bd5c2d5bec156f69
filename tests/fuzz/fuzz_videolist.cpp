// The video list loader (TQrnVideoFiles::LoadFromStream) on arbitrary text, below a small base
// folder with a clip in a subfolder, so stored names are resolved against real entries. Every
// name the list keeps must survive its own save.

#include <sstream>

#include "tests/fuzz/FuzzSupport.h"
#include "platform/text/ZyUtf8.h"
#include "engine/clQrnVideoFile.h"

namespace {

const std::string& BaseFolder() {
    static const std::string base = [] {
        const std::filesystem::path folder = fuzzsupport::PrivateFolder() / "Videos";
        std::filesystem::create_directories(folder / "Clips");
        const uint8_t clip[] = {0, 0, 0, 0x18, 'f', 't', 'y', 'p'};
        fuzzsupport::WriteFile(folder / "Clips" / "Intro.MP4", clip, sizeof clip);
        fuzzsupport::WriteFile(folder / "start.avi", clip, sizeof clip);
        return folder.string();
    }();
    return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQrnVideoFiles files;
    std::istringstream in(fuzzsupport::AsString(data, size));
    if (!files.LoadFromStream(in, BaseFolder())) return 0;
    if (files.Count() > 0) files.SetStartFileByName(files.GetItem(0).Filename);
    files.GetStartFileName();
    files.MissingFiles();

    std::ostringstream out;
    if (!files.SaveToStream(out)) fuzzsupport::Fail("a loaded list could not be saved");
    TQrnVideoFiles again;
    std::istringstream back(out.str());
    if (!again.LoadFromStream(back, BaseFolder())) fuzzsupport::Fail("a saved list does not load");
    if (again.Count() != files.Count()) fuzzsupport::Fail("the list changed its length on the way through save and load");
    for (int i = 0; i < files.Count(); ++i) {
        // A name that is no UTF-8 (a document whose declared encoding does not fit its bytes) is
        // written as 8-bit text of the old code page, so it reads back in its UTF-8 form; from
        // then on it stays as it is.
        if (IsValidUtf8(files.GetItem(i).Filename) && again.GetItem(i).Filename != files.GetItem(i).Filename)
            fuzzsupport::Fail("a name changed on the way through save and load");
    }
    // The first save may turn 8-bit names into UTF-8; from then on a save changes nothing.
    std::ostringstream out2;
    if (!again.SaveToStream(out2)) fuzzsupport::Fail("a loaded list could not be saved");
    TQrnVideoFiles third;
    std::istringstream back2(out2.str());
    std::ostringstream out3;
    if (!third.LoadFromStream(back2, BaseFolder()) || !third.SaveToStream(out3) || out3.str() != out2.str())
        fuzzsupport::Fail("the saved list keeps changing through save and load");
    return 0;
}

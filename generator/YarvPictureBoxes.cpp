// The picture boxes of the pictures page as the project's pictures.

#include "generator/YarvPictureBoxes.h"

#include <stdexcept>
#include <string>

#include "generator/YarvMainControls.h"
#include "generator/YarvMainView.h"
#include "generator/YarvProjectState.h"
#include "shared/core/ZyLog.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

namespace {

constexpr const char* kSplashBox = YarvControl::ImageSplash;
constexpr const char* kIconBox = YarvControl::ImageIcon;

}  // namespace

void ClearSplashBox(IYarvMainView& view) { view.ClearPicture(kSplashBox, TPictureFit::IntoBox); }

void ClearIconBox(IYarvMainView& view, TYarvProjectState& state) {
    view.ClearPicture(kIconBox, TPictureFit::Natural);
    // Box and bytes are emptied together, so the state holds no icon file that the box does not
    // show.
    state.IconFile.clear();
}

TPictureBytes SplashPictureBytes(const IYarvMainView& view) {
    TPictureBytes bytes = view.EncodedPicture(kSplashBox, "BMP");
    // Empty bytes alone do not tell an empty box from a failed conversion, so the box is asked
    // too. A failure is only logged, and the caller gets the same empty result as for no picture.
    if (bytes.empty() && view.ControlHasPicture(kSplashBox)) GetLog().Error("Error converting splash image.");
    return bytes;
}

TPictureBytes IconPictureBytes(const IYarvMainView& view, const TYarvProjectState& state) {
    // The box decides, not the bytes. The stored file is returned unchanged instead of being
    // encoded again from the shown picture.
    if (!view.ControlHasPicture(kIconBox)) return {};
    return state.IconFile;
}

void ShowStoredPictures(IYarvMainView& view, TYarvProjectState& state, const TPictureBytes& splash,
                        const TPictureBytes& icon) {
    std::string error;
    // Cleared first, so that a project without a splash does not keep showing the one from before.
    ClearSplashBox(view);
    if (!splash.empty() && !view.ShowPicture(kSplashBox, splash, "bmp", TPictureFit::IntoBox, error)) {
        // The exception only carries the text into the log and is not thrown, so a bad splash does
        // not keep the icon from loading.
        GetLog().ErrorWithException("Error loading image.", std::runtime_error(error));
    }
    // This empties state.IconFile, so icon must not be a reference to that same field: its bytes
    // would be gone before the check below.
    ClearIconBox(view, state);
    if (!icon.empty()) {
        if (view.ShowPicture(kIconBox, icon, "ico", TPictureFit::Natural, error)) {
            // Kept only once the box has accepted the picture; after a failure IconFile stays
            // empty.
            state.IconFile = icon;
        } else {
            GetLog().ErrorWithException("Error loading image.", std::runtime_error(error));
        }
    }
    RefreshPictureButtons(view);
}

void RefreshPictureButtons(IYarvMainView& view) {
    TLanguage& lang = GetLang();
    const struct {
        const char* Box;
        const char* Add;
        const char* Remove;
    } pictures[] = {
        {YarvControl::ImageSplash, YarvControl::AdvGlowButtonImageSplash_Add, YarvControl::AdvGlowButtonImageSplash_Remove},
        {YarvControl::ImageIcon, YarvControl::AdvGlowButtonImageIcon_Add, YarvControl::AdvGlowButtonImageIcon_Remove},
    };
    for (const auto& p : pictures) {
        // One flag drives both buttons, so exactly one of each pair is made visible. Adding or
        // removing a picture therefore has to be followed by a call of this function.
        const bool empty = !view.ControlHasPicture(p.Box);
        view.SetControlVisible(p.Add, empty);
        view.SetControlVisible(p.Remove, !empty);
        // The hints are fetched on each call, so they follow the language in use at that time.
        view.SetControlHint(p.Add, lang.GetText(GeneratorText::AddImage));
        view.SetControlHint(p.Remove, lang.GetText(GeneratorText::RemoveImage));
    }
}

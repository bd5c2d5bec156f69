#pragma once
// The two picture boxes of the pictures page as the project's pictures: the splash picture (shown
// fitted into its box, kept at full size, stored as BMP) and the program icon (the single-image
// icon file the state keeps while the box shows it). The pictures presenter changes them from
// the page's buttons; the project's open shows the stored pictures in them and the save takes
// their bytes.

#include "engine/acrdbUtils.h"

class IYarvMainView;
class TYarvProjectState;

// Empties the splash box and gives it its designed size again.
void ClearSplashBox(IYarvMainView& view);
// Empties the icon box and forgets its icon file.
void ClearIconBox(IYarvMainView& view, TYarvProjectState& state);
// The boxes' pictures for the save: the splash as BMP at its full size, the icon as the
// single-image icon file it was accepted as; empty for an empty box.
TPictureBytes SplashPictureBytes(const IYarvMainView& view);
TPictureBytes IconPictureBytes(const IYarvMainView& view, const TYarvProjectState& state);
// Puts stored pictures into the boxes after an open (empty or undecodable bytes: empty box) and
// refreshes the picture buttons.
void ShowStoredPictures(IYarvMainView& view, TYarvProjectState& state, const TPictureBytes& splash,
                        const TPictureBytes& icon);
// The page's button state (Add visible while a box is empty, Remove otherwise).
void RefreshPictureButtons(IYarvMainView& view);

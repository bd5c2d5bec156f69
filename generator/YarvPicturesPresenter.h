#pragma once
// TYarvPicturesPresenter: the pictures page: the splash picture (a JPEG file, shown fitted into
// its box, kept at full size and stored as BMP) and the program icon (the 32 x 32 image of an
// ".ico" file, kept as a single-image icon file).

#include <string>

#include "generator/YarvPresenter.h"
#include "engine/acrdbUtils.h"

class TYarvPicturesPresenter : public TYarvPresenter {
public:
    using TYarvPresenter::TYarvPresenter;

    void ConnectEvents() override;

    void AddSplashPicture();
    void RemoveSplashPicture();
    void AddIconPicture();
    void RemoveIconPicture();
    // Shows the JPEG file in the splash box, fitted; false (logged, box cleared) when it is
    // incomplete or does not decode.
    bool LoadJpegIntoImage(const std::string& file);
    // Empties the splash box and gives it its designed size again.
    void ClearSplashBox();
    // Empties the icon box and forgets its icon file.
    void ClearIconBox();
    // The boxes' pictures for the save: the splash as BMP at its full size, the icon as the
    // single-image icon file it was accepted as; empty for an empty box.
    TPictureBytes SplashPictureBytes() const;
    TPictureBytes IconPictureBytes() const;
    // Puts stored pictures into the boxes after an open (empty or undecodable bytes: empty box)
    // and refreshes the picture buttons.
    void ShowStoredPictures(const TPictureBytes& splash, const TPictureBytes& icon);
    // The page's button state (Add visible while a box is empty, Remove otherwise).
    void RefreshPictureButtons();
};

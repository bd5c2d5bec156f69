#pragma once
// TYarvPicturesPresenter: the pictures page: the splash picture (a JPEG file, shown fitted into
// its box, kept at full size and stored as BMP) and the program icon (the 32 x 32 image of an
// ".ico" file, kept as a single-image icon file). The boxes as the project's pictures (shown after
// an open, taken by the save) are YarvPictureBoxes.h.

#include <string>

#include "generator/YarvPresenter.h"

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
};

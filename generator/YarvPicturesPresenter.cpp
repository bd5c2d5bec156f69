// The pictures page of the main window: the splash picture (a JPEG file, shown fitted into its
// box, kept at full size and stored as BMP) and the program icon (the 32 x 32 image of an
// ".ico" file, kept as a single-image icon file).
//
// Pictures come from files the publisher picks: the window decodes them with a bound on the
// memory a picture may take, and the JPEG and icon structures are checked here first.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/iconmod/IconFile.h"
#include "generator/YarvMainControls.h"
#include "generator/YarvMainView.h"
#include "generator/YarvNavigator.h"
#include "generator/YarvProjectState.h"
#include "generator/YarvGeneratorNames.h"
#include "generator/YarvPicturesPresenter.h"
#include "generator/YarvPictureBoxes.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zymsg.h"
#include "engine/clQrnConfig.h"
#include "shared/core/language.h"
#include "texts/GeneratorTextIds.h"

namespace {

// The only icon size the publication accepts.
constexpr int kIconSize = 32;
constexpr const char* kPictureCaption = "Corvantis";
constexpr const char* kSplashBox = YarvControl::ImageSplash;
constexpr const char* kIconBox = YarvControl::ImageIcon;

// The whole content of a file; false (and why) when it cannot be opened.
bool ReadWholeFile(const std::string& file, TPictureBytes& bytes, std::string& error) {
    QFile source(QString::fromStdString(file));
    if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString().toStdString();
        return false;
    }
    const QByteArray content = source.readAll();
    bytes.assign(reinterpret_cast<const std::uint8_t*>(content.constData()),
                 reinterpret_cast<const std::uint8_t*>(content.constData()) + content.size());
    return true;
}

// The 32 x 32 image of an icon file (of several, the one with the most colours), as a
// single-image icon file of its own. The file is read by the icon tool's parser, which checks
// every image. Sizes lists the sizes the file holds ("48 x 48, 16 x 16"), for the message when
// none is 32 x 32.
struct TIconChoice {
    TPictureBytes File;
    std::string Sizes;
};

bool ReadIcon32(const TPictureBytes& file, TIconChoice& icon) {
    std::vector<TIconImage> images;
    std::string error;
    if (!ParseIconFile(std::string(file.begin(), file.end()), images, error)) {
        GetLog().LogAtLevel(1005, "Error getting size of icon: " + error);
        return false;
    }
    const TIconImage* chosen = nullptr;
    for (const TIconImage& image : images) {
        int width = 0;
        int height = 0;
        IconImageSize(image, width, height);
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        if (icon.Sizes.find(size) == std::string::npos) icon.Sizes += (icon.Sizes.empty() ? "" : ", ") + size;
        if (width == kIconSize && height == kIconSize && (chosen == nullptr || image.BitCount > chosen->BitCount))
            chosen = &image;
    }
    if (chosen == nullptr) return false;
    const std::string single = BuildIconFile({*chosen});
    icon.File.assign(single.begin(), single.end());
    return true;
}

// Whether the JPEG data runs complete to its end marker. The decoder fills what a cut-off file
// lacks with grey and reports no error, so the segments are walked here: every marker segment
// must fit into the data, and the compressed data after each scan header must lead to the next
// marker, the last one being the end marker (0xFF 0xD9).
bool JpegIsComplete(const TPictureBytes& data) {
    const std::uint8_t* p = data.data();
    const std::size_t size = data.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
    std::size_t at = 2;
    while (at < size) {
        if (p[at] != 0xFF) return false;
        while (at < size && p[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return false;
        const unsigned char marker = p[at++];
        if (marker == 0xD9) return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (at + 2 > size) return false;
        const std::size_t length = (std::size_t(p[at]) << 8) | p[at + 1];
        if (length < 2 || at + length > size) return false;
        at += length;
        if (marker != 0xDA) continue;
        // Compressed data: 0xFF 0x00 is a data byte, 0xFF 0xD0..0xD7 a restart marker.
        while (true) {
            if (at + 1 >= size) return false;
            if (p[at] == 0xFF && p[at + 1] != 0x00 && !(p[at + 1] >= 0xD0 && p[at + 1] <= 0xD7) && p[at + 1] != 0xFF) break;
            ++at;
        }
    }
    return false;
}

// The message for a splash file that cannot be used (the same kind of window as for an icon).
void ShowSplashRefused(const std::string& file) {
    TMessageBoxRequest request;
    request.Text = GetLang().GetTextFmt(GeneratorText::UnusableJpeg, {file});
    request.Caption = kGeneratorTitle;
    request.Flags = MsgBox::Ok;
    GetMessageBoxPresenter().Show(request);
}

// sizes: the sizes of the images the file holds, empty when it is no icon at all.
void ShowIconRefused(const std::string& sizes) {
    // A plain message window: the text and the program's title, no icon.
    TMessageBoxRequest request;
    request.Text = GetLang().GetText(GeneratorText::UnsupportedIconFormat);
    if (!sizes.empty()) request.Text += "\r\n\r\n" + GetLang().GetTextFmt(GeneratorText::IconWithout32Pixels, {sizes});
    request.Caption = kGeneratorTitle;
    request.Flags = MsgBox::Ok;
    GetMessageBoxPresenter().Show(request);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Splash picture

bool TYarvPicturesPresenter::LoadJpegIntoImage(const std::string& file) {
    ClearSplashBox(view_);
    try {
        TPictureBytes bytes;
        std::string error;
        if (!ReadWholeFile(file, bytes, error)) throw std::runtime_error(error);
        if (!JpegIsComplete(bytes)) throw std::runtime_error("the JPEG data is incomplete");
        if (!view_.ShowPicture(kSplashBox, bytes, "jpeg", TPictureFit::IntoBox, error)) throw std::runtime_error(error);
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error loading image.", e);
        ClearSplashBox(view_);
        return false;
    }
}

void TYarvPicturesPresenter::AddSplashPicture() {
    if (view_.ControlHasPicture(kSplashBox)) return;
    TFileDialogRequest request;
    request.DefaultExtension = "jpg";
    request.Filter = GetLang().GetText(GeneratorText::JpegFileFilter) + "|*.jpg;*.jpeg";
    std::string chosen;
    if (RunOpenFileDialog(request, chosen)) {
        if (LoadJpegIntoImage(chosen)) {
            if (state_.Config) state_.Config->ShowSplash = true;
        } else {
            ShowSplashRefused(chosen);
        }
    }
    RefreshPictureButtons(view_);
    state_.PendingFormChange = true;
    navigator_.UpdateRibbonState(true);
}

void TYarvPicturesPresenter::RemoveSplashPicture() {
    if (AskQuestionBoxCaption(GetLang().GetText(GeneratorText::DeleteImageQuestion), kPictureCaption) != MsgBox::IdYes)
        return;
    ClearSplashBox(view_);
    if (state_.Config) state_.Config->ShowSplash = false;
    RefreshPictureButtons(view_);
    state_.PendingFormChange = true;
    navigator_.UpdateRibbonState(true);
}

// ---------------------------------------------------------------------------------------------
// Icon

void TYarvPicturesPresenter::AddIconPicture() {
    if (view_.ControlHasPicture(kIconBox)) return;
    TFileDialogRequest request;
    request.DefaultExtension = "ico";
    request.Filter = GetLang().GetText(GeneratorText::IconFileFilter) + "|*.ico";
    std::string chosen;
    if (!RunOpenFileDialog(request, chosen)) {
        if (state_.Config) state_.Config->UseCustomIcon = false;
    } else {
        bool accepted = false;
        TPictureBytes file;
        std::string error;
        TIconChoice icon;
        if (ReadWholeFile(chosen, file, error) && ReadIcon32(file, icon)) {
            if (view_.ShowPicture(kIconBox, icon.File, "ico", TPictureFit::Natural, error)) {
                state_.IconFile = icon.File;
                accepted = true;
            } else {
                GetLog().LogAtLevel(1005, "Error getting size of icon: " + error);
            }
        }
        if (!accepted) ShowIconRefused(icon.Sizes);
        if (!view_.ControlHasPicture(kIconBox)) {
            ClearIconBox(view_, state_);
            if (state_.Config) state_.Config->UseCustomIcon = false;
        } else {
            if (state_.Config) state_.Config->UseCustomIcon = true;
        }
    }
    RefreshPictureButtons(view_);
    state_.PendingFormChange = true;
    navigator_.UpdateRibbonState(true);
}

void TYarvPicturesPresenter::RemoveIconPicture() {
    if (AskQuestionBoxCaption(GetLang().GetText(GeneratorText::DeleteImageQuestion), kPictureCaption) != MsgBox::IdYes)
        return;
    if (state_.Config) state_.Config->UseCustomIcon = false;
    ClearIconBox(view_, state_);
    RefreshPictureButtons(view_);
    state_.PendingFormChange = true;
    navigator_.UpdateRibbonState(true);
}


void TYarvPicturesPresenter::ConnectEvents() {
    // The add and remove buttons follow the boxes whenever the page is shown.
    navigator_.OnSheetShown(YarvControl::AdvTabSheetScreenImages, [this] { RefreshPictureButtons(view_); });
    OnCommand(YarvControl::AdvGlowButtonImageSplash_Add, [this] { AddSplashPicture(); });
    OnCommand(YarvControl::AdvGlowButtonImageSplash_Remove, [this] { RemoveSplashPicture(); });
    OnCommand(YarvControl::AdvGlowButtonImageIcon_Add, [this] { AddIconPicture(); });
    OnCommand(YarvControl::AdvGlowButtonImageIcon_Remove, [this] { RemoveIconPicture(); });
}

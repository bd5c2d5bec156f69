// The pictures page of the main window: the splash picture (a JPEG file, shown fitted into its
// box, kept at full size and stored as BMP) and the program icon (the 32 x 32 image of an
// ".ico" file, kept as a single-image icon file).
//
// Pictures come from files the publisher picks, so every decode runs with an allocation limit:
// a file that claims a huge size is refused instead of exhausting memory.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVariant>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/iconmod/IconFile.h"
#include "generator/YarvMainController.h"
#include "shared/gui/ZyFileDialogs.h"
#include "shared/gui/ZyImageHelpers.h"
#include "shared/core/ZyLog.h"
#include "shared/core/Zymsg.h"
#include "engine/clQrnConfig.h"
#include "shared/core/language.h"
#include "generator/mainNewFrm.h"
#include "texts/GeneratorTextIds.h"

namespace {

// Upper bound of the memory one decoded picture may take (Qt counts in megabytes).
constexpr int kPictureAllocationLimitMb = 256;
// The only icon size the publication accepts.
constexpr int kIconSize = 32;
// The property of the icon box that holds the accepted icon file.
constexpr const char* kIconBytesProperty = "IconBytes";
constexpr const char* kPictureCaption = "Corvantis";

QImage DecodePicture(const QByteArray& bytes, const char* format, QString& error) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kPictureAllocationLimitMb);
    QImage image = reader.read();
    if (image.isNull()) error = reader.errorString();
    return image;
}

// The 32 x 32 image of an icon file (of several, the one with the most colours), as a
// single-image icon file of its own. The file is read by the icon tool's parser, which checks
// every image. Sizes lists the sizes the file holds ("48 x 48, 16 x 16"), for the message when
// none is 32 x 32.
struct TIconChoice {
    QByteArray File;
    std::string Sizes;
};

bool ReadIcon32(const QByteArray& file, TIconChoice& icon) {
    std::vector<TIconImage> images;
    std::string error;
    if (!ParseIconFile(file.toStdString(), images, error)) {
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
    icon.File = QByteArray(single.data(), static_cast<qsizetype>(single.size()));
    return true;
}

// Whether the JPEG data runs complete to its end marker. The decoder fills what a cut-off file
// lacks with grey and reports no error, so the segments are walked here: every marker segment
// must fit into the data, and the compressed data after each scan header must lead to the next
// marker, the last one being the end marker (0xFF 0xD9).
bool JpegIsComplete(const QByteArray& data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype size = data.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
    qsizetype at = 2;
    while (at < size) {
        if (p[at] != 0xFF) return false;
        while (at < size && p[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return false;
        const unsigned char marker = p[at++];
        if (marker == 0xD9) return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (at + 2 > size) return false;
        const qsizetype length = (qsizetype(p[at]) << 8) | p[at + 1];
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

QByteArray ToByteArray(const TPictureBytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}
TPictureBytes ToPictureBytes(const QByteArray& bytes) {
    return TPictureBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size());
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

// FitImage inside a layout: the box may shrink below its designed size for the time it shows a
// picture, and the layout keeps the size FitImage chose (a stretched picture in a box of
// another aspect ratio would be distorted).
void FitIntoBox(QLabel* box, int width, int height) {
    box->setMinimumSize(0, 0);
    box->setMaximumSize(width, height);
    FitImage(box, width, height);
    box->setFixedSize(box->size());
}

void ClearIconBox(QLabel* box) {
    ClearImage(box);
    box->setProperty(kIconBytesProperty, QVariant());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Splash picture

void TYarvMainController::ClearSplashBox() {
    ClearImage(view_.ImageSplash);
    FitIntoBox(view_.ImageSplash, SplashBoxWidth > 0 ? SplashBoxWidth : TFormYarvMain::kSplashBoxSize,
               SplashBoxHeight > 0 ? SplashBoxHeight : TFormYarvMain::kSplashBoxSize);
}

bool TYarvMainController::LoadJpegIntoImage(const std::string& file) {
    QLabel* box = view_.ImageSplash;
    ClearSplashBox();
    try {
        QFile source(QString::fromStdString(file));
        if (!source.open(QIODevice::ReadOnly)) throw std::runtime_error(source.errorString().toStdString());
        const QByteArray bytes = source.readAll();
        if (!JpegIsComplete(bytes)) throw std::runtime_error("the JPEG data is incomplete");
        QString error;
        const QImage image = DecodePicture(bytes, "jpeg", error);
        if (image.isNull()) throw std::runtime_error(error.isEmpty() ? "the picture cannot be decoded" : error.toStdString());
        box->setPixmap(QPixmap::fromImage(image));
        FitIntoBox(box, SplashBoxWidth > 0 ? SplashBoxWidth : TFormYarvMain::kSplashBoxSize,
                   SplashBoxHeight > 0 ? SplashBoxHeight : TFormYarvMain::kSplashBoxSize);
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error loading image.", e);
        ClearSplashBox();
        return false;
    }
}

void TYarvMainController::AddSplashPicture() {
    const IYarvMainView& v = view_;
    if (v.ControlHasPicture("ImageSplash")) return;
    TFileDialogRequest request;
    request.DefaultExtension = "jpg";
    request.Filter = GetLang().GetText(GeneratorText::JpegFileFilter) + "|*.jpg;*.jpeg";
    std::string chosen;
    if (RunOpenFileDialog(request, chosen)) {
        if (LoadJpegIntoImage(chosen)) {
            if (Config) Config->ShowSplash = true;
        } else {
            ShowSplashRefused(chosen);
        }
    }
    RefreshPictureButtons();
    PendingFormChange = true;
    UpdateRibbonState(true);
}

void TYarvMainController::RemoveSplashPicture() {
    if (AskQuestionBoxCaption(GetLang().GetText(GeneratorText::DeleteImageQuestion), kPictureCaption) != MsgBox::IdYes)
        return;
    ClearSplashBox();
    if (Config) Config->ShowSplash = false;
    RefreshPictureButtons();
    PendingFormChange = true;
    UpdateRibbonState(true);
}

// ---------------------------------------------------------------------------------------------
// Icon

void TYarvMainController::AddIconPicture() {
    const IYarvMainView& v = view_;
    if (v.ControlHasPicture("ImageIcon")) return;
    QLabel* box = view_.ImageIcon;
    TFileDialogRequest request;
    request.DefaultExtension = "ico";
    request.Filter = GetLang().GetText(GeneratorText::IconFileFilter) + "|*.ico";
    std::string chosen;
    if (!RunOpenFileDialog(request, chosen)) {
        if (Config) Config->UseCustomIcon = false;
    } else {
        bool accepted = false;
        QFile source(QString::fromStdString(chosen));
        TIconChoice icon;
        if (source.open(QIODevice::ReadOnly) && ReadIcon32(source.readAll(), icon)) {
            QString error;
            const QImage image = DecodePicture(icon.File, "ico", error);
            if (!image.isNull()) {
                box->setPixmap(QPixmap::fromImage(image));
                box->setProperty(kIconBytesProperty, icon.File);
                accepted = true;
            } else {
                GetLog().LogAtLevel(1005, "Error getting size of icon: " + error.toStdString());
            }
        }
        if (!accepted) ShowIconRefused(icon.Sizes);
        if (box->pixmap().isNull()) {
            ClearIconBox(box);
            if (Config) Config->UseCustomIcon = false;
        } else {
            if (Config) Config->UseCustomIcon = true;
        }
    }
    RefreshPictureButtons();
    PendingFormChange = true;
    UpdateRibbonState(true);
}

void TYarvMainController::RemoveIconPicture() {
    if (AskQuestionBoxCaption(GetLang().GetText(GeneratorText::DeleteImageQuestion), kPictureCaption) != MsgBox::IdYes)
        return;
    if (Config) Config->UseCustomIcon = false;
    ClearIconBox(view_.ImageIcon);
    RefreshPictureButtons();
    PendingFormChange = true;
    UpdateRibbonState(true);
}

// ---------------------------------------------------------------------------------------------
// Pictures to and from the project database

TPictureBytes TYarvMainController::SplashPictureBytes() const {
    const QPixmap picture = view_.ImageSplash->pixmap();
    if (picture.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.toImage().save(&buffer, "BMP")) {
        GetLog().Error("Error converting splash image.");
        return {};
    }
    return ToPictureBytes(bytes);
}

TPictureBytes TYarvMainController::IconPictureBytes() const {
    const IYarvMainView& v = view_;
    if (!v.ControlHasPicture("ImageIcon")) return {};
    return ToPictureBytes(view_.ImageIcon->property(kIconBytesProperty).toByteArray());
}

void TYarvMainController::ShowStoredPictures(const TPictureBytes& splash, const TPictureBytes& icon) {
    QLabel* splashBox = view_.ImageSplash;
    ClearSplashBox();
    if (!splash.empty()) {
        QString error;
        const QImage image = DecodePicture(ToByteArray(splash), "bmp", error);
        if (image.isNull()) {
            GetLog().ErrorWithException("Error loading image.", std::runtime_error(error.toStdString()));
        } else {
            splashBox->setPixmap(QPixmap::fromImage(image));
            FitIntoBox(splashBox, SplashBoxWidth > 0 ? SplashBoxWidth : TFormYarvMain::kSplashBoxSize,
                       SplashBoxHeight > 0 ? SplashBoxHeight : TFormYarvMain::kSplashBoxSize);
        }
    }
    QLabel* iconBox = view_.ImageIcon;
    ClearIconBox(iconBox);
    if (!icon.empty()) {
        QString error;
        const QByteArray bytes = ToByteArray(icon);
        const QImage image = DecodePicture(bytes, "ico", error);
        if (image.isNull()) {
            GetLog().ErrorWithException("Error loading image.", std::runtime_error(error.toStdString()));
        } else {
            iconBox->setPixmap(QPixmap::fromImage(image));
            iconBox->setProperty(kIconBytesProperty, bytes);
        }
    }
    RefreshPictureButtons();
}

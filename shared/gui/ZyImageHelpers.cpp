/*
 * Sizes and clears labels that show pictures; a null label is ignored.
 */
#include "shared/gui/ZyImageHelpers.h"

#include <QLabel>
#include <QPixmap>
#include <exception>

#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"

void FitImage(QLabel* image, int boxWidth, int boxHeight) {
    if (!image) return;
    const QPixmap picture = image->pixmap();
    // A missing picture is passed as 0 x 0, so ComputeImageFit decides that case too.
    const TImageFit fit = picture.isNull() ? ComputeImageFit(0, 0, boxWidth, boxHeight)
                                           : ComputeImageFit(picture.width(), picture.height(), boxWidth, boxHeight);
    // The label itself takes the fitted size; with scaled contents on, the pixmap then fills it
    // exactly.
    image->resize(fit.Width, fit.Height);
    image->setScaledContents(fit.Stretch);
    image->setAutoFillBackground(false);
    image->setAttribute(Qt::WA_TranslucentBackground, true);
}

void ClearImage(QLabel* image) {
    try {
        if (image) image->setPixmap(QPixmap());
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error clearing picture", e);
    } catch (...) {
        GetLog().Error("Error clearing picture");
    }
}

/*
 * Builds the sheet with the splash and icon boxes side by side, each in a frame with its buttons
 * below. PictureBox returns the box and puts its frame into a list, because the layout needs the
 * frame while other code needs the box. No picture is loaded and no button connected here.
 */
#include "generator/YarvPicturesPage.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <tuple>
#include <vector>

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

namespace {

// A picture box in a frame of the designed size: a fitted picture makes the box smaller, never
// the frame, so the buttons below keep their place.
QLabel* PictureBox(QWidget* body, const char* name, std::vector<QFrame*>& frames) {
    auto* frame = new QFrame(body);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* centre = new QGridLayout(frame);
    // Read after the frame shape is set, since the width depends on it. With an edge of 1 the
    // frame is 130 x 130, which leaves exactly 128 x 128 inside for the box.
    const int edge = frame->frameWidth();
    centre->setContentsMargins(edge, edge, edge, edge);
    frame->setFixedSize(kSplashBoxSize + 2 * edge, kSplashBoxSize + 2 * edge);
    auto* box = Named(new QLabel(frame), name);
    box->setFixedSize(kSplashBoxSize, kSplashBoxSize);
    // Kept as a property because the box's own size can change when a picture is fitted, and the
    // original must remain known.
    box->setProperty(kDesignedSizeProperty, QSize(kSplashBoxSize, kSplashBoxSize));
    box->setAlignment(Qt::AlignCenter);
    centre->addWidget(box, 0, 0, Qt::AlignCenter);
    frames.push_back(frame);
    return box;
}

}  // namespace

TYarvPicturesPage::TYarvPicturesPage(QTabWidget* pages) {
    AdvTabSheetScreenImages = Sheet(pages, "AdvTabSheetScreenImages");
    QVBoxLayout* column = SheetColumn(AdvTabSheetScreenImages);
    QWidget* body = BodyOf(column);
    column->addWidget(Heading(body, "Label36", TextId(1821)));
    auto* row = new QHBoxLayout();
    // Filled in the order of the PictureBox calls: frames[0] is the splash, frames[1] the icon.
    // The loop below relies on this.
    std::vector<QFrame*> frames;
    ImageSplash = PictureBox(body, "ImageSplash", frames);
    ImageIcon = PictureBox(body, "ImageIcon", frames);
    // Add and Remove of one picture share a text id, so they differ by their icon, not their
    // caption. Both are created here; RefreshPictureButtons later shows the one that fits.
    AdvGlowButtonImageSplash_Add = GlowButton(body, "AdvGlowButtonImageSplash_Add", TextId(1648), {"list-add"}, QStyle::SP_FileDialogNewFolder);
    AdvGlowButtonImageSplash_Remove = GlowButton(body, "AdvGlowButtonImageSplash_Remove", TextId(1648), {"list-remove", "user-trash"}, QStyle::SP_TrashIcon);
    AdvGlowButtonImageIcon_Add = GlowButton(body, "AdvGlowButtonImageIcon_Add", TextId(1654), {"list-add"}, QStyle::SP_FileDialogNewFolder);
    AdvGlowButtonImageIcon_Remove = GlowButton(body, "AdvGlowButtonImageIcon_Remove", TextId(1654), {"list-remove", "user-trash"}, QStyle::SP_TrashIcon);
    // Each tuple becomes one cell, with the frame on top and its buttons below. A hidden button
    // takes no space, so the visible one stands directly under the frame.
    for (auto [frame, add, remove] : {std::tuple{frames[0], AdvGlowButtonImageSplash_Add, AdvGlowButtonImageSplash_Remove},
                                      std::tuple{frames[1], AdvGlowButtonImageIcon_Add, AdvGlowButtonImageIcon_Remove}}) {
        auto* cell = new QVBoxLayout();
        cell->addWidget(frame);
        cell->addWidget(add);
        cell->addWidget(remove);
        row->addLayout(cell);
    }
    // Keeps the cells at the left; the stretch in the column below keeps the row at the top.
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
}

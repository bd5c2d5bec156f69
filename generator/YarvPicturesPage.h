#pragma once
// The pictures sheet (AdvTabSheetScreenImages): the splash picture and the icon of the
// publication, each in a box of the designed size (kSplashBoxSize) with its add and remove
// buttons.

#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

class TYarvPicturesPage {
public:
    explicit TYarvPicturesPage(QTabWidget* pages);

    QWidget* AdvTabSheetScreenImages = nullptr;
    QLabel* ImageSplash = nullptr;
    QToolButton* AdvGlowButtonImageSplash_Add = nullptr;
    QToolButton* AdvGlowButtonImageSplash_Remove = nullptr;
    QLabel* ImageIcon = nullptr;
    QToolButton* AdvGlowButtonImageIcon_Add = nullptr;
    QToolButton* AdvGlowButtonImageIcon_Remove = nullptr;
};

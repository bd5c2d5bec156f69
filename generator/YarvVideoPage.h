#pragma once
// The video sheet (AdvTabSheetDataVideo): the streaming address and the codec a video needs.

#include <QLineEdit>
#include <QTabWidget>

class TYarvVideoPage {
public:
    explicit TYarvVideoPage(QTabWidget* pages);

    QWidget* AdvTabSheetDataVideo = nullptr;
    QLineEdit* EditVideoStreamingURL = nullptr;
    QLineEdit* EditVideoCodecLink = nullptr;
    QLineEdit* EditVideoCodecName = nullptr;
};

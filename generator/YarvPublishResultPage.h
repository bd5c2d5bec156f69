#pragma once
// The publish result sheet (AdvTabSheetPublish): what was published, the download hint of a
// single program, the button that opens the output folder, and a warning of the last run.

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

class TYarvPublishResultPage {
public:
    explicit TYarvPublishResultPage(QTabWidget* pages);

    QWidget* AdvTabSheetPublish = nullptr;
    QLabel* LabelPublishCDEXE = nullptr;
    QLabel* AdvGDIPPictureHintPublishEXEDownload = nullptr;
    QLabel* HTMLabelHintPublishEXEDownload = nullptr;
    QPushButton* JvTransparentButtonOpenFolder = nullptr;
    QLabel* LabelOpenFolderDesc = nullptr;
    // A warning of the last publish run (for example a custom icon the program could not take).
    QLabel* LabelPublishWarning = nullptr;
};

#pragma once
// The data sheet (AdvTabSheetData): on the left the help topics on how to protect each kind of
// file; on the right the base folder, the commands on the files and the list of the project's
// files (ListViewFiles).

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

class TYarvDataPage {
public:
    explicit TYarvDataPage(QTabWidget* pages);

    QWidget* AdvTabSheetData = nullptr;
    QLineEdit* EditBasepath = nullptr;
    QPushButton* ButtonSelBasepath = nullptr;
    QPushButton* BitBtnReadFilesFromBasepath = nullptr;
    QPushButton* BitBtnRefresh = nullptr;
    QPushButton* BitBtnSetAsStart = nullptr;
    QPushButton* BitBtnDelete = nullptr;
    QCheckBox* TrCheckBoxEveryFileInItsOwnQrf = nullptr;  // never visible: holds the setting
    QTreeWidget* ListViewFiles = nullptr;

    // The help topics.
    QPushButton* JvTransparentButtonPDF = nullptr;
    QPushButton* JvTransparentButtonPPT = nullptr;
    QPushButton* JvTransparentButtonXLSX = nullptr;
    QPushButton* JvTransparentButtonWord = nullptr;
    QPushButton* JvTransparentButtonVideo = nullptr;
    QPushButton* JvTransparentButtonAudio = nullptr;
    QPushButton* JvTransparentButtonImage = nullptr;
    QPushButton* JvTransparentButtonExe = nullptr;
    QPushButton* JvTransparentButtonHTML = nullptr;
    QPushButton* JvTransparentButtonHowToUseMenu = nullptr;

private:
    QWidget* BuildHelpPanel();
    QWidget* BuildFilesPanel();
    QWidget* BuildFolderRows(QWidget* panel);
};

#pragma once
// TfrmAboutBox: the generator's about box: product name, web address, version with build
// number and file date, copyright notice, acknowledgements. Made for one showing by the Info
// button and released afterwards.

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <string>

class TfrmAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAboutBox(QWidget* parent = nullptr);

    // Fills the box for the program file (caption, version line, texts) without showing it.
    void FillAbout(const std::string& programFile);
    // FillAbout, then shows the box modally.
    int ShowAbout(const std::string& programFile);

    QLabel* ImageProduct = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* JvHotLinkInfo = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    QLabel* LabelTracker = nullptr;
    QLabel* LabelAcknoledge = nullptr;
    QPushButton* OKButton = nullptr;

private:
    void FormCreate();
};

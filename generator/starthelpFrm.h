#pragma once
// TFormStartHelp: the start help of the generator, shown at start-up (while the setting
// ShowHelpAtStart is on) and by the ribbon's Quickstart button. It links to the main topics of
// the online help and to the maker's update, knowledge-base and home pages. Made once at
// start-up, then only shown and hidden.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <string>

class TFormStartHelp : public QDialog {
    Q_OBJECT

public:
    // programFile: the generator's program file (its version goes into the help addresses).
    explicit TFormStartHelp(const std::string& programFile, QWidget* parent = nullptr);

    void FormCreate();
    // Runs when the window closes: a ticked "do not display" box turns ShowHelpAtStart off.
    void FormClose();
    void ButtonCloseClick();

    // The address of a help topic page ("video_tutorial.htm").
    std::string TopicAddress(const std::string& page) const;

    void JvTransparentButtonQuickStartClick();
    void JvTransparentButtonWhichFilesClick();
    void JvTransparentButtonBootableCDClick();
    void JvTransparentButtonConvertWordClick();
    void JvTransparentButtonConvertPDFClick();
    void JvTransparentButtonConvertPPTClick();
    void JvTransparentButtonDistributeNetworkClick();
    void JvTransparentButtonCheckForUpdatesClick();
    void JvTransparentButtonKnowledgeBaseClick();
    void JvTransparentButtonHomepageClick();

    // "major.minor", "major.minor.release.build" and "1000" (German) or "2000".
    std::string HelpVersionText;
    std::string FullVersionText;
    std::string HelpLanguageNumber = "2000";

    QLabel* ImageTop = nullptr;
    QLabel* LabelInfo = nullptr;
    QLabel* LabelGettingStarted = nullptr;
    QPushButton* JvTransparentButtonQuickStart = nullptr;
    QPushButton* JvTransparentButtonWhichFiles = nullptr;
    QPushButton* JvTransparentButtonBootableCD = nullptr;
    QPushButton* JvTransparentButtonConvertWord = nullptr;
    QPushButton* JvTransparentButtonConvertPDF = nullptr;
    QPushButton* JvTransparentButtonConvertPPT = nullptr;
    QPushButton* JvTransparentButtonDistributeNetwork = nullptr;
    QLabel* LabelCheckForUpdates = nullptr;
    QLabel* LabelYourVersionIs = nullptr;
    QPushButton* JvTransparentButtonCheckForUpdates = nullptr;
    QLabel* LabelQuestions = nullptr;
    QPushButton* JvTransparentButtonKnowledgeBase = nullptr;
    QPushButton* JvTransparentButtonHomepage = nullptr;
    QCheckBox* TrCheckBoxDoNotDisplay = nullptr;
    QPushButton* ButtonClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    std::string programFile_;
};

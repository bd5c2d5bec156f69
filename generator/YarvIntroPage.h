#pragma once
// The intro sheet (AdvTabSheetIntro): the welcome text, the recent projects with "Create new
// project", and the link to the online help.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

class TYarvIntroPage {
public:
    explicit TYarvIntroPage(QTabWidget* pages);

    QWidget* AdvTabSheetIntro = nullptr;
    QLabel* HTMLabelWelcome = nullptr;
    QListWidget* AdvVerticalPolyListRecentProjectsIntro = nullptr;
    QPushButton* JvTransparentButtonOnlineHelpWelcome = nullptr;
};

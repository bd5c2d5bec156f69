#pragma once
// The main window's ribbon: the quick-access buttons, the File button and the four ribbon pages
// (Start, Publish, Extras, Help) with their toolbars and buttons. It builds its widgets into the
// window's column and holds them; the window's controller reaches them by their names.

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "generator/RibbonPager.h"

class TYarvRibbonBar {
public:
    // Builds the ribbon at the end of the window's column.
    TYarvRibbonBar(QWidget* window, QVBoxLayout* column);

    QToolButton* AdvGlowButtonMiniNewLic = nullptr;
    QToolButton* AdvGlowButtonMiniSaveLic = nullptr;
    TRibbonPager* AdvToolBarPagerMain = nullptr;
    QToolButton* AdvShapeButtonFile = nullptr;

    QWidget* AdvPageStart = nullptr;
    QWidget* AdvPagePublish = nullptr;
    QWidget* AdvPageExtras = nullptr;
    QWidget* AdvPageHelp = nullptr;

    QGroupBox* AdvToolBarBasic = nullptr;
    QGroupBox* AdvToolBarData = nullptr;
    QGroupBox* AdvToolBarScreens = nullptr;
    QGroupBox* AdvToolBarPublish = nullptr;
    QGroupBox* AdvToolBarDiv = nullptr;
    QGroupBox* AdvToolBarHelp = nullptr;
    QGroupBox* AdvToolBarOnline = nullptr;
    QGroupBox* AdvToolBarInfo = nullptr;

    QToolButton* AdvGlowButtonBasic = nullptr;
    QToolButton* AdvGlowButtonData = nullptr;
    QToolButton* AdvGlowButtonDataPDF = nullptr;
    QToolButton* AdvGlowButtonDataEXE = nullptr;
    QToolButton* AdvGlowButtonDataFlash = nullptr;
    QToolButton* AdvGlowButtonVideo = nullptr;
    QToolButton* AdvGlowButtonDataPPT = nullptr;
    QToolButton* AdvGlowButtonDataExcel = nullptr;
    QToolButton* AdvGlowButtonScreenImages = nullptr;
    QToolButton* AdvGlowButtonScreenLanguages = nullptr;
    QToolButton* AdvGlowButtonPreparePublish = nullptr;
    QToolButton* AdvGlowButtonPublishTest = nullptr;
    QToolButton* AdvGlowButtonPublishCD = nullptr;
    QToolButton* AdvGlowButtonPublishUSB = nullptr;
    QToolButton* AdvGlowButtonPublishEXE = nullptr;
    QToolButton* AdvGlowButtonExtrasLanguage = nullptr;
    QToolButton* AdvGlowButtonExtrasLogin = nullptr;
    QMenu* AdvPopupMenuLogging = nullptr;
    QAction* mnuSetLogpath = nullptr;
    QToolButton* AdvGlowButtonOnlineHelp = nullptr;
    QToolButton* AdvGlowButtonQuickstart = nullptr;
    QToolButton* AdvGlowButtonWeb = nullptr;
    QToolButton* AdvGlowButtonCheckUpdates = nullptr;
    QToolButton* AdvGlowButtonAbout = nullptr;

private:
    void BuildQuickAccess(QWidget* window, QVBoxLayout* column);
    void BuildStartPage();
    void BuildPublishPage();
    void BuildExtrasPage(QWidget* window);
    void BuildHelpPage();
};

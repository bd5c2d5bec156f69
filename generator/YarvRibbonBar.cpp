/*
 * Builds the ribbon in two parts: a top row with the quick-access buttons, and below it the pager
 * with the File button and the pages. The constructor runs the builders in a fixed order, because
 * the first one creates the pager that the others put their pages on. Each page builder works
 * alike: it makes the page, then a group's buttons, then the group that takes them, and ends with
 * a stretch. No signals are connected here, so the widgets do nothing until their user connects
 * them through the public pointers.
 */
#include "generator/YarvRibbonBar.h"

#include <QHBoxLayout>

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

TYarvRibbonBar::TYarvRibbonBar(QWidget* window, QVBoxLayout* column) {
    // Has to run first: it sets AdvToolBarPagerMain, which is still null before and which the page
    // builders and the style sheet call below use.
    BuildQuickAccess(window, column);
    BuildStartPage();
    BuildPublishPage();
    BuildExtrasPage(window);
    BuildHelpPage();
    // A style sheet set on the pager also reaches the group boxes inside it, so the toolbars need
    // no style of their own. The title sits at the bottom centre of the padding area, and the 16
    // pixels of bottom padding keep the buttons from covering it.
    AdvToolBarPagerMain->setStyleSheet(
        "QGroupBox { border: none; border-right: 1px solid #c8d2e0; margin-top: 0px; padding-bottom: 16px; }"
        "QGroupBox::title { subcontrol-origin: padding; subcontrol-position: bottom center; color: #4a5a70; }");
    // BuildQuickAccess has already added the top row to the column, so the pager lands below it.
    column->addWidget(AdvToolBarPagerMain);
}

void TYarvRibbonBar::BuildQuickAccess(QWidget* window, QVBoxLayout* column) {
    // Quick-access toolbar and the caption row the ribbon draws.
    auto* top = new QWidget(window);
    top->setObjectName("PanelRibbonTop");
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(4, 2, 4, 0);
    auto* quickAccess = Named(new QWidget(top), "AdvQuickAccessToolBar1");
    auto* quickRow = new QHBoxLayout(quickAccess);
    quickRow->setContentsMargins(0, 0, 0, 0);
    quickRow->setSpacing(0);
    AdvGlowButtonMiniNewLic = Named(new QToolButton(quickAccess), "AdvGlowButtonMiniNewLic");
    // The second argument of fromTheme is the fallback, so the button still has an icon when the
    // desktop theme lacks this name.
    AdvGlowButtonMiniNewLic->setIcon(
        QIcon::fromTheme("document-open", window->style()->standardIcon(QStyle::SP_DirOpenIcon)));
    AdvGlowButtonMiniNewLic->setAutoRaise(true);
    AdvGlowButtonMiniSaveLic = Named(new QToolButton(quickAccess), "AdvGlowButtonMiniSaveLic");
    AdvGlowButtonMiniSaveLic->setIcon(
        QIcon::fromTheme("document-save", window->style()->standardIcon(QStyle::SP_DialogSaveButton)));
    AdvGlowButtonMiniSaveLic->setAutoRaise(true);
    quickRow->addWidget(AdvGlowButtonMiniNewLic);
    quickRow->addWidget(AdvGlowButtonMiniSaveLic);
    topRow->addWidget(quickAccess);

    AdvToolBarPagerMain = new TRibbonPager(window);
    // The limit keeps the pager from taking height that the rest of the window's column needs.
    AdvToolBarPagerMain->setMaximumHeight(128);
    // The caption is the window's title, which the window manager's frame shows; the ribbon
    // keeps its text but does not draw it a second time.
    AdvToolBarPagerMain->CaptionLabel->setParent(top);
    // Changing the parent hides a widget only for the moment; without an explicit hide the label
    // would appear together with the top row. It is not added to the row's layout either, so it
    // takes no room there.
    AdvToolBarPagerMain->CaptionLabel->hide();
    // Takes up the free width, so the quick-access buttons stay at the left edge.
    topRow->addStretch(1);
    column->addWidget(top);

    AdvShapeButtonFile = Named(new QToolButton(AdvToolBarPagerMain), "AdvShapeButtonFile", TextId(1873));
    // A fixed word, not a text from the language table. It is set after the call to Named, so it
    // is the text that stands.
    AdvShapeButtonFile->setText("File");
    // A click now toggles the button, and the checked rule of the style below shows that state in
    // a darker blue.
    AdvShapeButtonFile->setCheckable(true);
    AdvShapeButtonFile->setStyleSheet(
        "QToolButton { background: #2b579a; color: white; font-weight: bold; padding: 3px 14px; border: none; }"
        "QToolButton:checked { background: #1d3f73; }");
    // The corner widget sits beside the tabs, so the File button stays visible whichever page is
    // open.
    AdvToolBarPagerMain->setCornerWidget(AdvShapeButtonFile, Qt::TopLeftCorner);
}

void TYarvRibbonBar::BuildStartPage() {
    // The page is kept in the member for outside use and in a local that serves as the parent for
    // the widgets below.
    QWidget* page = AdvPageStart = RibbonPage(AdvToolBarPagerMain, "AdvPageStart", TextId(1874));
    AdvGlowButtonBasic = GlowButton(page, "AdvGlowButtonBasic", TextId(1815), {"document-properties"}, QStyle::SP_FileDialogDetailedView);
    // ToolBar receives the current pointer values, so a group's buttons have to be created before
    // this call; a button made later would be passed as null. The same holds for the other groups.
    AdvToolBarBasic = ToolBar(page, "AdvToolBarBasic", TextId(522), {AdvGlowButtonBasic});
    AdvGlowButtonData = GlowButton(page, "AdvGlowButtonData", TextId(1816), {"folder-open"}, QStyle::SP_DirOpenIcon);
    AdvGlowButtonDataPDF = GlowButton(page, "AdvGlowButtonDataPDF", TextId(1917), {"application-pdf", "x-office-document"}, QStyle::SP_FileIcon);
    AdvGlowButtonDataEXE = GlowButton(page, "AdvGlowButtonDataEXE", TextId(1918), {"application-x-executable"}, QStyle::SP_ComputerIcon);
    AdvGlowButtonDataFlash = GlowButton(page, "AdvGlowButtonDataFlash", TextId(1919), {"applications-multimedia"}, QStyle::SP_MediaVolume);
    AdvGlowButtonVideo = GlowButton(page, "AdvGlowButtonVideo", TextId(1894), {"video-x-generic"}, QStyle::SP_MediaPlay);
    AdvGlowButtonVideo->setEnabled(false);  // as designed: a video project enables it
    AdvGlowButtonDataPPT = GlowButton(page, "AdvGlowButtonDataPPT", TextId(1212), {"x-office-presentation"}, QStyle::SP_FileDialogContentsView);
    AdvGlowButtonDataExcel = GlowButton(page, "AdvGlowButtonDataExcel", TextId(1213), {"x-office-spreadsheet"}, QStyle::SP_FileDialogListView);
    AdvToolBarData = ToolBar(page, "AdvToolBarData", TextId(1902),
                             {AdvGlowButtonData, AdvGlowButtonDataPDF, AdvGlowButtonDataEXE, AdvGlowButtonDataFlash,
                              AdvGlowButtonVideo, AdvGlowButtonDataPPT, AdvGlowButtonDataExcel});
    AdvGlowButtonScreenImages = GlowButton(page, "AdvGlowButtonScreenImages", TextId(1821), {"image-x-generic"}, QStyle::SP_DesktopIcon);
    AdvGlowButtonScreenLanguages =
        GlowButton(page, "AdvGlowButtonScreenLanguages", TextId(1822), {"internet-group-chat"}, QStyle::SP_FileDialogListView);
    AdvToolBarScreens = ToolBar(page, "AdvToolBarScreens", TextId(1903),
                                {AdvGlowButtonScreenImages, AdvGlowButtonScreenLanguages});
    // The cast is unchecked and relies on RibbonPage giving the page a horizontal layout. The
    // stretch goes in last, so spare width gathers behind the groups instead of between them.
    static_cast<QHBoxLayout*>(page->layout())->addStretch(1);
}

void TYarvRibbonBar::BuildPublishPage() {
    QWidget* page = AdvPagePublish = RibbonPage(AdvToolBarPagerMain, "AdvPagePublish", TextId(1875));
    AdvGlowButtonPreparePublish =
        GlowButton(page, "AdvGlowButtonPreparePublish", TextId(1824), {"view-refresh"}, QStyle::SP_BrowserReload);
    AdvGlowButtonPublishTest = GlowButton(page, "AdvGlowButtonPublishTest", TextId(1840), {"media-playback-start"}, QStyle::SP_MediaPlay);
    AdvGlowButtonPublishCD = GlowButton(page, "AdvGlowButtonPublishCD", TextId(1825), {"media-optical"}, QStyle::SP_DriveCDIcon);
    AdvGlowButtonPublishUSB = GlowButton(page, "AdvGlowButtonPublishUSB", TextId(1826), {"drive-removable-media"}, QStyle::SP_DriveFDIcon);
    AdvGlowButtonPublishEXE = GlowButton(page, "AdvGlowButtonPublishEXE", TextId(1827), {"application-x-executable"}, QStyle::SP_ComputerIcon);
    // One group holds the whole page: preparing and testing come first, then the three publishing
    // targets.
    AdvToolBarPublish = ToolBar(page, "AdvToolBarPublish", TextId(1905),
                                {AdvGlowButtonPreparePublish, AdvGlowButtonPublishTest, AdvGlowButtonPublishCD,
                                 AdvGlowButtonPublishUSB, AdvGlowButtonPublishEXE});
    static_cast<QHBoxLayout*>(page->layout())->addStretch(1);
}

// Needs the window, unlike the other page builders, because the logging menu is made as its child.
void TYarvRibbonBar::BuildExtrasPage(QWidget* window) {
    QWidget* page = AdvPageExtras = RibbonPage(AdvToolBarPagerMain, "AdvPageExtras", TextId(1878));
    AdvGlowButtonExtrasLanguage =
        GlowButton(page, "AdvGlowButtonExtrasLanguage", TextId(1831), {"preferences-desktop-locale"}, QStyle::SP_DesktopIcon);
    AdvGlowButtonExtrasLogin = GlowButton(page, "AdvGlowButtonExtrasLogin", TextId(1895), {"accessories-text-editor"}, QStyle::SP_FileDialogInfoView);
    // QToolButton does not take ownership of a menu given to setMenu, so the window as parent is
    // what deletes it.
    AdvPopupMenuLogging = Named(new QMenu(window), "AdvPopupMenuLogging");
    // The action starts without a text; its object name and text 221 go through Named on the next
    // line.
    mnuSetLogpath = AdvPopupMenuLogging->addAction(QString());
    Named(mnuSetLogpath, "mnuSetLogpath", TextId(221));
    AdvGlowButtonExtrasLogin->setMenu(AdvPopupMenuLogging);
    // In this mode only the arrow part opens the menu, and a click on the main part still counts
    // as a click on the button itself.
    AdvGlowButtonExtrasLogin->setPopupMode(QToolButton::MenuButtonPopup);
    AdvToolBarDiv = ToolBar(page, "AdvToolBarDiv", TextId(1908), {AdvGlowButtonExtrasLanguage, AdvGlowButtonExtrasLogin});
    static_cast<QHBoxLayout*>(page->layout())->addStretch(1);
}

void TYarvRibbonBar::BuildHelpPage() {
    QWidget* page = AdvPageHelp = RibbonPage(AdvToolBarPagerMain, "AdvPageHelp", TextId(1879));
    AdvGlowButtonOnlineHelp = GlowButton(page, "AdvGlowButtonOnlineHelp", TextId(370), {"help-browser"}, QStyle::SP_DialogHelpButton);
    AdvGlowButtonQuickstart = GlowButton(page, "AdvGlowButtonQuickstart", TextId(369), {"help-contents", "start-here"}, QStyle::SP_MessageBoxQuestion);
    AdvGlowButtonQuickstart->setCheckable(true);  // shown down while the start help opens at start
    // This page has three groups, and each is made right after its own buttons: help, online and
    // information.
    AdvToolBarHelp = ToolBar(page, "AdvToolBarHelp", TextId(1909), {AdvGlowButtonOnlineHelp, AdvGlowButtonQuickstart});
    AdvGlowButtonWeb = GlowButton(page, "AdvGlowButtonWeb", TextId(1847), {"internet-web-browser"}, QStyle::SP_DriveNetIcon);
    AdvGlowButtonCheckUpdates = GlowButton(page, "AdvGlowButtonCheckUpdates", TextId(74), {"system-software-update"}, QStyle::SP_BrowserReload);
    AdvToolBarOnline = ToolBar(page, "AdvToolBarOnline", TextId(1910), {AdvGlowButtonWeb, AdvGlowButtonCheckUpdates});
    AdvGlowButtonAbout = GlowButton(page, "AdvGlowButtonAbout", TextId(28), {"help-about", "dialog-information"}, QStyle::SP_MessageBoxInformation);
    AdvToolBarInfo = ToolBar(page, "AdvToolBarInfo", TextId(1911), {AdvGlowButtonAbout});
    static_cast<QHBoxLayout*>(page->layout())->addStretch(1);
}

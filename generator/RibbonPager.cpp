/*
 * Keeps a tab widget's page changes in step with its own signals, which also name the page that
 * was left. Each change of the current tab reaches OnCurrentChanged, which takes the old index
 * from lastIndex_. Switching a page on or off holds these signals back, so listeners see no change
 * when the current tab is disabled.
 */
#include "generator/RibbonPager.h"

#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>

TRibbonPager::TRibbonPager(QWidget* parent) : QTabWidget(parent) {
    setObjectName("AdvToolBarPagerMain");
    setDocumentMode(true);
    CaptionLabel = new QLabel(this);
    CaptionLabel->setObjectName("AdvToolBarPagerMainCaption");
    CaptionLabel->setAlignment(Qt::AlignCenter);
    HelpButton = new QToolButton(this);
    HelpButton->setObjectName("AdvToolBarPagerMainHelp");
    HelpButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarContextHelpButton));
    HelpButton->setAutoRaise(true);
    setCornerWidget(HelpButton, Qt::TopRightCorner);
    connect(HelpButton, &QToolButton::clicked, this, &TRibbonPager::HelpClicked);
    connect(this, &QTabWidget::currentChanged, this, &TRibbonPager::OnCurrentChanged);
}

int TRibbonPager::AddPage(QWidget* page) {
    const int index = addTab(page, page->objectName());
    if (lastIndex_ < 0) lastIndex_ = currentIndex();
    return index;
}

void TRibbonPager::SetPageEnabled(QWidget* page, bool enabled) {
    const int index = indexOf(page);
    // An unknown page has index -1 and is ignored.
    if (index < 0 || isTabEnabled(index) == enabled) return;
    const int current = currentIndex();
    {
        // Disabling the current tab makes the tab bar move on; it is put back unseen.
        QSignalBlocker blockTabs(this);
        // The tab widget switches its shown page on the bar's signal, so with the bar blocked the
        // page stays put while the tab jumps and returns.
        QSignalBlocker blockBar(tabBar());
        restoring_ = true;
        setTabEnabled(index, enabled);
        if (currentIndex() != current) setCurrentIndex(current);
        restoring_ = false;
    }
    // The page stays usable for reading, its controls follow the tab's state.
    page->setEnabled(enabled);
}

bool TRibbonPager::IsPageEnabled(QWidget* page) const {
    const int index = indexOf(page);
    return index >= 0 && isTabEnabled(index);
}

void TRibbonPager::SetActivePage(QWidget* page) {
    const int index = indexOf(page);
    if (index >= 0) setCurrentIndex(index);
}

void TRibbonPager::SetCaption(const QString& caption) { CaptionLabel->setText(caption); }

void TRibbonPager::OnCurrentChanged(int index) {
    if (restoring_) return;
    const int from = lastIndex_;
    // Updated before the signals, so a slot that changes the page again reports the right origin.
    lastIndex_ = index;
    emit PageChanging(from, index);
    emit PageChanged(index);
}

#pragma once
// TRibbonPager: the ribbon of the main window (AdvToolBarPagerMain): one tab per ribbon page,
// each page a row of toolbars with buttons. A page can be switched off without the tab bar
// jumping to another page (a plain QTabWidget moves away from a current tab that is disabled,
// which would run the page-change handlers of a page the publisher never chose).
//
// Signals follow the ribbon's events: PageChanging (from, to) right before PageChanged (to), and
// HelpClicked for the help glyph at the right end of the tab row. The caption label shows the
// window caption above the ribbon (the ribbon draws the caption).

#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

class TRibbonPager : public QTabWidget {
    Q_OBJECT

public:
    explicit TRibbonPager(QWidget* parent = nullptr);

    // Adds a page; its tab caption comes from the page's Tag (form translation).
    int AddPage(QWidget* page);
    // Enables or disables a page's tab and content; the active page stays active.
    void SetPageEnabled(QWidget* page, bool enabled);
    bool IsPageEnabled(QWidget* page) const;
    // Makes the page the active one (runs PageChanging and PageChanged when it changes).
    void SetActivePage(QWidget* page);
    QWidget* ActivePage() const { return currentWidget(); }

    void SetCaption(const QString& caption);
    QString Caption() const { return CaptionLabel->text(); }

    // The caption above the ribbon and the help glyph; placed by the owner.
    QLabel* CaptionLabel = nullptr;
    QToolButton* HelpButton = nullptr;

signals:
    void PageChanging(int fromIndex, int toIndex);
    void PageChanged(int index);
    void HelpClicked();

private:
    void OnCurrentChanged(int index);

    int lastIndex_ = -1;
    bool restoring_ = false;
};

/*
 * Builds the start sheet: a rich text welcome label, the list of recent projects and a help link.
 * The list gets its three fixed rows here, in the order they are created: heading 0, splitter 1,
 * "Create new project" 2. The welcome label gets no text here.
 */
#include "generator/YarvIntroPage.h"

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

TYarvIntroPage::TYarvIntroPage(QTabWidget* pages) {
    AdvTabSheetIntro = Sheet(pages, "AdvTabSheetIntro");
    QVBoxLayout* column = SheetColumn(AdvTabSheetIntro);
    QWidget* body = BodyOf(column);
    HTMLabelWelcome = Named(new QLabel(body), "HTMLabelWelcome");
    HTMLabelWelcome->setTextFormat(Qt::RichText);
    column->addWidget(HTMLabelWelcome);

    QListWidget* recent = AdvVerticalPolyListRecentProjectsIntro =
        Named(new QListWidget(body), "AdvVerticalPolyListRecentProjectsIntro");
    recent->setMaximumWidth(560);
    recent->setMinimumHeight(260);
    // The three fixed items: the section heading, the splitter and "Create new project".
    auto* heading = new QListWidgetItem(recent);
    // The row carries its text id as item data; no display text is set here.
    heading->setData(kTagRole, TextId(1864));
    // Enabled but not selectable, so the heading looks normal yet cannot become the selection.
    heading->setFlags(Qt::ItemIsEnabled);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    auto* splitter = new QListWidgetItem(recent);
    splitter->setFlags(Qt::NoItemFlags);
    // Without text the row needs a size of its own; 8 pixels of height make it a narrow gap.
    splitter->setSizeHint(QSize(10, 8));
    auto* create = new QListWidgetItem(recent);
    create->setData(kTagRole, TextId(1610));
    create->setIcon(pages->style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    column->addWidget(recent);

    JvTransparentButtonOnlineHelpWelcome = LinkButton(body, "JvTransparentButtonOnlineHelpWelcome", TextId(1882));
    column->addWidget(JvTransparentButtonOnlineHelpWelcome);
    column->addStretch(1);
}

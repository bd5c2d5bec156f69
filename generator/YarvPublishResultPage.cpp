/*
 * Builds the result sheet inside the tab widget it is given and keeps a pointer to each widget
 * that is filled or connected later. The constructor does this in one pass: it makes the sheet and
 * its column, creates the widgets on the column's body, then adds them to the column.
 */
#include "generator/YarvPublishResultPage.h"

#include "generator/YarvPageKit.h"
#include "shared/core/language.h"

TYarvPublishResultPage::TYarvPublishResultPage(QTabWidget* pages) {
    AdvTabSheetPublish = Sheet(pages, "AdvTabSheetPublish");
    QVBoxLayout* result = SheetColumn(AdvTabSheetPublish);
    QWidget* body = BodyOf(result);
    LabelPublishCDEXE = Heading(body, "LabelPublishCDEXE", 0);
    AdvGDIPPictureHintPublishEXEDownload = Named(new QLabel(body), "AdvGDIPPictureHintPublishEXEDownload");
    AdvGDIPPictureHintPublishEXEDownload->setPixmap(
        ThemeIcon(pages, {"dialog-information"}, QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    HTMLabelHintPublishEXEDownload = Named(new QLabel(body), "HTMLabelHintPublishEXEDownload");
    HTMLabelHintPublishEXEDownload->setTextFormat(Qt::RichText);
    HTMLabelHintPublishEXEDownload->setWordWrap(true);
    // The link goes through the shell seam (the controller takes linkActivated).
    HTMLabelHintPublishEXEDownload->setOpenExternalLinks(false);
    // This replaces the whole flag set, so links react to mouse and keyboard while the text itself
    // cannot be selected.
    HTMLabelHintPublishEXEDownload->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    JvTransparentButtonOpenFolder = LinkButton(body, "JvTransparentButtonOpenFolder", TextId(523));
    JvTransparentButtonOpenFolder->setIcon(ThemeIcon(pages, {"folder-open"}, QStyle::SP_DirOpenIcon));
    JvTransparentButtonOpenFolder->setIconSize(QSize(kRibbonIconSize, kRibbonIconSize));
    LabelOpenFolderDesc = Label(body, "LabelOpenFolderDesc", 0);
    LabelPublishWarning = Label(body, "LabelPublishWarning", 0);
    LabelPublishWarning->setWordWrap(true);
    LabelPublishWarning->setStyleSheet(QStringLiteral("color: #b00000;"));
    // A hidden widget takes no room in a layout, so the sheet shows no gap here until the warning
    // is made visible.
    LabelPublishWarning->setVisible(false);
    // The list order is the order from top to bottom. Its type is spelled out because QLabel and
    // QPushButton pointers give no common type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{LabelPublishCDEXE, AdvGDIPPictureHintPublishEXEDownload,
                                                      HTMLabelHintPublishEXEDownload, JvTransparentButtonOpenFolder,
                                                      LabelOpenFolderDesc, LabelPublishWarning}) {
        result->addWidget(w);
    }
    result->addStretch(1);
}

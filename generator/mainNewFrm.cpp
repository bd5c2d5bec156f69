/*
 * Builds the program's main window in code and serves it to a controller as a view. The
 * constructor lays out ribbon, File menu and page area, giving the controls object names, and then
 * creates the controller, which works on the controls by those names; an unknown name throws.
 * Handlers are wrapped by Guarded, so that an exception ends in the log and a message box, and
 * their connections are kept for the destructor. Window events such as showing, activating and
 * closing go to the controller too.
 */
#include "generator/mainNewFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QBuffer>
#include <QImageReader>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "generator/ListViewAdapter.h"
#include "generator/YarvMainController.h"
#include "shared/gui/ZyImageHelpers.h"
#include "shared/core/ZyLog.h"
#include "generator/ZyLogForm.h"
#include "shared/core/Zymsg.h"
#include "generator/about.h"
#include "generator/fileFrame.h"
#include "shared/core/language.h"
#include "shared/gui/languageForms.h"
#include "generator/progressFrm.h"
#include "generator/starthelpFrm.h"

namespace {

// The object name is the key NamedControl and NamedObject search by, so renaming a control here
// makes access by the old name throw at run time, not at compile time. No caption is set here; the
// tag just marks the widget with its text id.
template <typename T>
T* Named(T* widget, const char* name, int tag = 0) {
    widget->setObjectName(QString::fromLatin1(name));
    if (tag != 0) SetControlTag(widget, tag);
    return widget;
}

// One and a half times the default size: 10 points become 15.
QLabel* Heading(QWidget* parent, const char* name, int tag) {
    auto* label = Named(new QLabel(parent), name, tag);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Wraps by default, so that long texts do not widen a page. The constructor switches the wrapping
// off again for labels that stand before a field in a form row.
QLabel* Label(QWidget* parent, const char* name, int tag) {
    auto* label = Named(new QLabel(parent), name, tag);
    label->setWordWrap(true);
    return label;
}

QCheckBox* Check(QWidget* parent, const char* name, int tag) { return Named(new QCheckBox(parent), name, tag); }

QLineEdit* Edit(QWidget* parent, const char* name) { return Named(new QLineEdit(parent), name); }

QPushButton* Button(QWidget* parent, const char* name, int tag) { return Named(new QPushButton(parent), name, tag); }

QPushButton* LinkButton(QWidget* parent, const char* name, int tag) {
    auto* button = Button(parent, name, tag);
    MakeLinkButton(button);
    return button;
}

// Rows of a check list with room around the check box, so the boxes of two rows never touch.
class TCheckListRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Takes the height the base class asks for unless check box or text plus 6 pixels need more.
    // With a base height of 18, a check box of 20 and a font of 16 the row gets max(18, 20 + 6) =
    // 26.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QWidget* view = option.widget;
        const QStyle* style = view != nullptr ? view->style() : QApplication::style();
        const int indicator = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, view);
        size.setHeight(std::max(size.height(), std::max(indicator, option.fontMetrics.height()) + 6));
        return size;
    }
};

constexpr int kRibbonIconSize = 32;

// The size a picture box was designed with (the box fits pictures into it).
constexpr const char* kDesignedSizeProperty = "DesignedSize";
// Upper bound of the memory one decoded picture may take (Qt counts in megabytes): pictures come
// from files the publisher picks, and a file that claims a huge size is refused.
constexpr int kPictureAllocationLimitMb = 256;

// A picture of the icon theme (the desktop's, else the freedesktop theme we install), else the
// style's own; one the size of the ribbon's icons, so every caption of a row sits at one height.
QIcon ThemeIcon(const QWidget* widget, std::initializer_list<const char*> themeNames, QStyle::StandardPixmap fallback,
                int pixels = kRibbonIconSize) {
    QIcon icon;
    // The first name the theme knows wins, so the list goes from the preferred picture to the
    // makeshift; when none is known, the style's standard picture is used.
    for (const char* name : themeNames) {
        icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull()) break;
    }
    if (icon.isNull()) icon = widget->style()->standardIcon(fallback);
    const QSize size(pixels, pixels);
    // actualSize tells how large the icon can really be drawn, which may be less than asked for.
    // One side reaching the wanted size is enough: a 32 by 20 picture is returned as it is, a 16
    // by 16 one is enlarged to 32 by 32.
    const QSize available = icon.actualSize(size);
    if (available.width() >= pixels || available.height() >= pixels) return icon;
    // Only a smaller picture: scaled up once, so that it takes the row's full height.
    return QIcon(icon.pixmap(available).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A ribbon button is at least kGlowButtonWidth wide, wider where its caption needs it. The floor
// lives in the size hints rather than in setMinimumWidth: a fixed minimum width would replace the
// caption's width as the least the layout may give the button, so the window's minimum size would
// count a long caption (German) as only kGlowButtonWidth wide and cut it off.
constexpr int kGlowButtonWidth = 72;

class TGlowButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    // Raises the width alone: a hint of 50 by 60 becomes 72 by 60, one of 110 by 60 stays.
    QSize sizeHint() const override { return QToolButton::sizeHint().expandedTo(QSize(kGlowButtonWidth, 0)); }
    // Least and preferred size are the same, so a layout has no room to shrink the button below
    // its caption.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QToolButton* GlowButton(QWidget* parent, const char* name, int tag, std::initializer_list<const char*> themeNames,
                        QStyle::StandardPixmap icon) {
    // The widget is made as a TGlowButton for its size hints, but handed out as QToolButton, which
    // is what the window's fields hold.
    QToolButton* button = Named(new TGlowButton(parent), name, tag);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(ThemeIcon(parent, themeNames, icon));
    button->setIconSize(QSize(kRibbonIconSize, kRibbonIconSize));
    button->setAutoRaise(true);
    // Minimum lets the button grow sideways but not shrink below its hint; the height stays at the
    // hint.
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return button;
}

// A ribbon toolbar: a row of buttons with its caption.
QGroupBox* ToolBar(QWidget* page, const char* name, int tag, std::initializer_list<QToolButton*> buttons) {
    // The buttons are created as children of the page and move into the bar here. The page needs
    // its layout already, which RibbonPage provides, and bars appear in the order of the calls.
    auto* bar = Named(new QGroupBox(page), name, tag);
    bar->setAlignment(Qt::AlignHCenter);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    for (QToolButton* button : buttons) {
        button->setParent(bar);
        row->addWidget(button);
    }
    page->layout()->addWidget(bar);
    return bar;
}

QWidget* RibbonPage(TRibbonPager* pager, const char* name, int tag) {
    // The row layout made here is relied on later: ToolBar adds to page->layout(), and BuildRibbon
    // casts it back to QHBoxLayout to add the closing stretch.
    auto* page = Named(new QWidget(), name, tag);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    pager->AddPage(page);
    return page;
}

// A sheet of the page area: a scrolled column under a heading.
QWidget* Sheet(QTabWidget* pages, const char* name) {
    // The name serves as tab text too, which stays unseen because the tab bar is hidden. The sheet
    // comes without a layout, so the caller can choose one: SheetColumn for a scrolled column, or
    // its own row as in BuildDataPage.
    auto* sheet = Named(new QWidget(), name);
    pages->addTab(sheet, QString::fromLatin1(name));
    return sheet;
}

// Puts a scroll area into the sheet and returns the column of the body inside it. Callers fetch
// that body with BodyOf and use it as the parent of their controls.
QVBoxLayout* SheetColumn(QWidget* sheet) {
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(sheet);
    // Resizable, the body follows the width of the view, so wrapped labels reflow and scroll bars
    // appear when the content no longer fits.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setObjectName(sheet->objectName() + "Body");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    return column;
}

// Comes with a column layout that AddAll writes into. A group that needs another layout must be
// made as a bare QGroupBox, because a widget holds one layout.
QGroupBox* Group(QWidget* parent, const char* name, int tag) {
    auto* group = Named(new QGroupBox(parent), name, tag);
    auto* column = new QVBoxLayout(group);
    column->setAlignment(Qt::AlignTop);
    return group;
}

// The fold over the comma operator adds the widgets from left to right, so the argument order is
// the order on the page. It needs a group that already has a layout.
template <typename... W>
void AddAll(QGroupBox* group, W*... widgets) {
    (group->layout()->addWidget(widgets), ...);
}

// Works for a column installed directly on its widget, as SheetColumn does it: the layout's parent
// widget is then the scrolled body.
QWidget* BodyOf(QVBoxLayout* column) { return column->parentWidget(); }

}  // namespace

TFormYarvMain::TFormYarvMain(const TGeneratorEnvironment& environment, const TYarvPresenterFactory& presenters,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName("FormYarvMain");
    // Pictures the desktop's icon theme lacks come from the freedesktop theme we install.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Tango"));
    resize(1100, 760);
    auto* layout = new QVBoxLayout(this);
    // The window cannot be made smaller than its content needs in the current language, so no
    // caption of the ribbon or a page is ever cut off.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The ribbon comes first: it stands above the pages in the layout, and BuildPageArea ends by
    // raising the File menu frame that BuildRibbon creates.
    BuildRibbon();
    BuildPageArea();
    // The captions of form rows stay on one line; the form's field column takes the rest.
    for (QFormLayout* form : findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            // Rows that span both columns have no item in the label role, and a row's caption may
            // be no QLabel; the null checks pass over both.
            QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            if (auto* label = item != nullptr ? qobject_cast<QLabel*>(item->widget()) : nullptr)
                label->setWordWrap(false);
        }
    }
    // The window owns its controller, which knows the window only as its view interface.
    IYarvMainView& view = *this;
    // Created after the controls, because ConnectEvents looks them up by name and a missing one
    // throws. The controller is given a reference to this window, so the destructor has to end it
    // before the window's parts go.
    controller_ = std::make_unique<TYarvMainController>(view, environment, presenters);
    controller_->ConnectEvents();
}

TFormYarvMain::~TFormYarvMain() {
    // The controller frees the project objects and ends the services while the controls exist;
    // no control's event reaches it once it is gone.
    if (controller_) controller_->Window().FormDestroy();
    // The child controls are deleted by the QWidget destructor, after this body. Cutting the
    // connections now keeps a signal sent during that late phase from calling a handler of the
    // deleted controller.
    for (const QMetaObject::Connection& connection : handlerConnections_) disconnect(connection);
    // The start help's finished signal is not among the saved connections; emptying the function
    // it calls has the same effect.
    startHelpClosed_ = nullptr;
    controller_.reset();
}

// Builds three layers: the quick-access row, the ribbon with its pages, and the File menu frame.
// On a page the buttons are made first and then gathered by ToolBar, and a stretch after the last
// bar keeps the bars at the left.
void TFormYarvMain::BuildRibbon() {
    // Quick-access toolbar and the caption row the ribbon draws.
    auto* top = new QWidget(this);
    top->setObjectName("PanelRibbonTop");
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(4, 2, 4, 0);
    AdvQuickAccessToolBar1 = Named(new QWidget(top), "AdvQuickAccessToolBar1");
    auto* quickRow = new QHBoxLayout(AdvQuickAccessToolBar1);
    quickRow->setContentsMargins(0, 0, 0, 0);
    quickRow->setSpacing(0);
    AdvGlowButtonMiniNewLic = Named(new QToolButton(AdvQuickAccessToolBar1), "AdvGlowButtonMiniNewLic");
    AdvGlowButtonMiniNewLic->setIcon(QIcon::fromTheme("document-open", style()->standardIcon(QStyle::SP_DirOpenIcon)));
    AdvGlowButtonMiniNewLic->setAutoRaise(true);
    AdvGlowButtonMiniSaveLic = Named(new QToolButton(AdvQuickAccessToolBar1), "AdvGlowButtonMiniSaveLic");
    AdvGlowButtonMiniSaveLic->setIcon(
        QIcon::fromTheme("document-save", style()->standardIcon(QStyle::SP_DialogSaveButton)));
    AdvGlowButtonMiniSaveLic->setAutoRaise(true);
    quickRow->addWidget(AdvGlowButtonMiniNewLic);
    quickRow->addWidget(AdvGlowButtonMiniSaveLic);
    topRow->addWidget(AdvQuickAccessToolBar1);

    AdvToolBarPagerMain = new TRibbonPager(this);
    AdvToolBarPagerMain->setMaximumHeight(128);
    // The caption is the window's title, which the window manager's frame shows; the ribbon
    // keeps its text but does not draw it a second time.
    AdvToolBarPagerMain->CaptionLabel->setParent(top);
    AdvToolBarPagerMain->CaptionLabel->hide();
    topRow->addStretch(1);
    layout()->addWidget(top);

    // Checkable so that it can show the menu's state: SetFileMenuOpen sets the tick together with
    // the frame. As corner widget it stands before the page tabs.
    AdvShapeButtonFile = Named(new QToolButton(AdvToolBarPagerMain), "AdvShapeButtonFile", TextId(1873));
    AdvShapeButtonFile->setText("File");
    AdvShapeButtonFile->setCheckable(true);
    AdvShapeButtonFile->setStyleSheet(
        "QToolButton { background: #2b579a; color: white; font-weight: bold; padding: 3px 14px; border: none; }"
        "QToolButton:checked { background: #1d3f73; }");
    AdvToolBarPagerMain->setCornerWidget(AdvShapeButtonFile, Qt::TopLeftCorner);

    // Start page
    AdvPageStart = RibbonPage(AdvToolBarPagerMain, "AdvPageStart", TextId(1874));
    AdvGlowButtonBasic = GlowButton(AdvPageStart, "AdvGlowButtonBasic", TextId(1815), {"document-properties"}, QStyle::SP_FileDialogDetailedView);
    AdvToolBarBasic = ToolBar(AdvPageStart, "AdvToolBarBasic", TextId(522), {AdvGlowButtonBasic});
    AdvGlowButtonData = GlowButton(AdvPageStart, "AdvGlowButtonData", TextId(1816), {"folder-open"}, QStyle::SP_DirOpenIcon);
    AdvGlowButtonDataPDF = GlowButton(AdvPageStart, "AdvGlowButtonDataPDF", TextId(1917), {"application-pdf", "x-office-document"}, QStyle::SP_FileIcon);
    AdvGlowButtonDataEXE = GlowButton(AdvPageStart, "AdvGlowButtonDataEXE", TextId(1918), {"application-x-executable"}, QStyle::SP_ComputerIcon);
    AdvGlowButtonDataFlash = GlowButton(AdvPageStart, "AdvGlowButtonDataFlash", TextId(1919), {"applications-multimedia"}, QStyle::SP_MediaVolume);
    AdvGlowButtonVideo = GlowButton(AdvPageStart, "AdvGlowButtonVideo", TextId(1894), {"video-x-generic"}, QStyle::SP_MediaPlay);
    AdvGlowButtonVideo->setEnabled(false);  // as designed: a video project enables it
    AdvGlowButtonDataPPT = GlowButton(AdvPageStart, "AdvGlowButtonDataPPT", TextId(1212), {"x-office-presentation"}, QStyle::SP_FileDialogContentsView);
    AdvGlowButtonDataExcel = GlowButton(AdvPageStart, "AdvGlowButtonDataExcel", TextId(1213), {"x-office-spreadsheet"}, QStyle::SP_FileDialogListView);
    AdvToolBarData = ToolBar(AdvPageStart, "AdvToolBarData", TextId(1902),
                             {AdvGlowButtonData, AdvGlowButtonDataPDF, AdvGlowButtonDataEXE, AdvGlowButtonDataFlash,
                              AdvGlowButtonVideo, AdvGlowButtonDataPPT, AdvGlowButtonDataExcel});
    AdvGlowButtonScreenImages = GlowButton(AdvPageStart, "AdvGlowButtonScreenImages", TextId(1821), {"image-x-generic"}, QStyle::SP_DesktopIcon);
    AdvGlowButtonScreenLanguages =
        GlowButton(AdvPageStart, "AdvGlowButtonScreenLanguages", TextId(1822), {"internet-group-chat"}, QStyle::SP_FileDialogListView);
    AdvToolBarScreens = ToolBar(AdvPageStart, "AdvToolBarScreens", TextId(1903),
                                {AdvGlowButtonScreenImages, AdvGlowButtonScreenLanguages});
    // The cast holds because RibbonPage gives the page a QHBoxLayout. The stretch must follow the
    // last bar, or later bars would stand at the right.
    static_cast<QHBoxLayout*>(AdvPageStart->layout())->addStretch(1);

    // Publish page
    AdvPagePublish = RibbonPage(AdvToolBarPagerMain, "AdvPagePublish", TextId(1875));
    AdvGlowButtonPreparePublish =
        GlowButton(AdvPagePublish, "AdvGlowButtonPreparePublish", TextId(1824), {"view-refresh"}, QStyle::SP_BrowserReload);
    AdvGlowButtonPublishTest = GlowButton(AdvPagePublish, "AdvGlowButtonPublishTest", TextId(1840), {"media-playback-start"}, QStyle::SP_MediaPlay);
    AdvGlowButtonPublishCD = GlowButton(AdvPagePublish, "AdvGlowButtonPublishCD", TextId(1825), {"media-optical"}, QStyle::SP_DriveCDIcon);
    AdvGlowButtonPublishUSB = GlowButton(AdvPagePublish, "AdvGlowButtonPublishUSB", TextId(1826), {"drive-removable-media"}, QStyle::SP_DriveFDIcon);
    AdvGlowButtonPublishEXE = GlowButton(AdvPagePublish, "AdvGlowButtonPublishEXE", TextId(1827), {"application-x-executable"}, QStyle::SP_ComputerIcon);
    AdvToolBarPublish = ToolBar(AdvPagePublish, "AdvToolBarPublish", TextId(1905),
                                {AdvGlowButtonPreparePublish, AdvGlowButtonPublishTest, AdvGlowButtonPublishCD,
                                 AdvGlowButtonPublishUSB, AdvGlowButtonPublishEXE});
    static_cast<QHBoxLayout*>(AdvPagePublish->layout())->addStretch(1);

    // Extras page
    AdvPageExtras = RibbonPage(AdvToolBarPagerMain, "AdvPageExtras", TextId(1878));
    AdvGlowButtonExtrasLanguage =
        GlowButton(AdvPageExtras, "AdvGlowButtonExtrasLanguage", TextId(1831), {"preferences-desktop-locale"}, QStyle::SP_DesktopIcon);
    AdvGlowButtonExtrasLogin = GlowButton(AdvPageExtras, "AdvGlowButtonExtrasLogin", TextId(1895), {"accessories-text-editor"}, QStyle::SP_FileDialogInfoView);
    // The menu holds a QAction instead of a widget. It is still found by its name, through
    // NamedObject, and OnClicked connects its triggered signal.
    AdvPopupMenuLogging = Named(new QMenu(this), "AdvPopupMenuLogging");
    mnuSetLogpath = AdvPopupMenuLogging->addAction(QString());
    Named(mnuSetLogpath, "mnuSetLogpath", TextId(221));
    AdvGlowButtonExtrasLogin->setMenu(AdvPopupMenuLogging);
    // Splits the button: a press on the main part is an ordinary click, the arrow opens the menu.
    AdvGlowButtonExtrasLogin->setPopupMode(QToolButton::MenuButtonPopup);
    AdvToolBarDiv = ToolBar(AdvPageExtras, "AdvToolBarDiv", TextId(1908), {AdvGlowButtonExtrasLanguage, AdvGlowButtonExtrasLogin});
    static_cast<QHBoxLayout*>(AdvPageExtras->layout())->addStretch(1);

    // Help page
    AdvPageHelp = RibbonPage(AdvToolBarPagerMain, "AdvPageHelp", TextId(1879));
    AdvGlowButtonOnlineHelp = GlowButton(AdvPageHelp, "AdvGlowButtonOnlineHelp", TextId(370), {"help-browser"}, QStyle::SP_DialogHelpButton);
    AdvGlowButtonQuickstart = GlowButton(AdvPageHelp, "AdvGlowButtonQuickstart", TextId(369), {"help-contents", "start-here"}, QStyle::SP_MessageBoxQuestion);
    AdvGlowButtonQuickstart->setCheckable(true);  // shown down while the start help opens at start
    AdvToolBarHelp = ToolBar(AdvPageHelp, "AdvToolBarHelp", TextId(1909), {AdvGlowButtonOnlineHelp, AdvGlowButtonQuickstart});
    AdvGlowButtonWeb = GlowButton(AdvPageHelp, "AdvGlowButtonWeb", TextId(1847), {"internet-web-browser"}, QStyle::SP_DriveNetIcon);
    AdvGlowButtonCheckUpdates = GlowButton(AdvPageHelp, "AdvGlowButtonCheckUpdates", TextId(74), {"system-software-update"}, QStyle::SP_BrowserReload);
    AdvToolBarOnline = ToolBar(AdvPageHelp, "AdvToolBarOnline", TextId(1910), {AdvGlowButtonWeb, AdvGlowButtonCheckUpdates});
    AdvGlowButtonAbout = GlowButton(AdvPageHelp, "AdvGlowButtonAbout", TextId(28), {"help-about", "dialog-information"}, QStyle::SP_MessageBoxInformation);
    AdvToolBarInfo = ToolBar(AdvPageHelp, "AdvToolBarInfo", TextId(1911), {AdvGlowButtonAbout});
    static_cast<QHBoxLayout*>(AdvPageHelp->layout())->addStretch(1);

    // Set on the ribbon rather than on the window, so group boxes on the pages keep their normal
    // frame.
    AdvToolBarPagerMain->setStyleSheet(
        "QGroupBox { border: none; border-right: 1px solid #c8d2e0; margin-top: 0px; padding-bottom: 16px; }"
        "QGroupBox::title { subcontrol-origin: padding; subcontrol-position: bottom center; color: #4a5a70; }");
    layout()->addWidget(AdvToolBarPagerMain);

    // The File menu drops down over the page area; the File frame fills it.
    FrameFileMain = Named(new QFrame(this), "FrameFileMain");
    // The frame is a child of the window but not part of its layout, so it can lie over the pages;
    // PlaceFileFrame sets its position and size.
    FrameFileMain->setFrameShape(QFrame::StyledPanel);
    FrameFileMain->setAutoFillBackground(true);
    auto* frameLayout = new QVBoxLayout(FrameFileMain);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    FileFrame = new TFrameFile(FrameFileMain);
    frameLayout->addWidget(FileFrame);
    FrameFileMain->hide();
}

void TFormYarvMain::BuildPageArea() {
    AdvPageControlMain = Named(new QTabWidget(this), "AdvPageControlMain");
    AdvPageControlMain->setDocumentMode(true);
    // Sheets are reached only through the ribbon.
    AdvPageControlMain->tabBar()->hide();
    layout()->addWidget(AdvPageControlMain);
    // The constructor gave the window a QVBoxLayout, so the cast holds. The factor hands the spare
    // height to the pages while the ribbon keeps its own.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(AdvPageControlMain, 1);

    BuildIntroPage();
    BuildBasicPage();
    BuildDataPage();
    BuildPdfPage();
    BuildExePage();
    BuildFlashPage();
    BuildVideoPage();
    BuildPowerPointPage();
    BuildExcelPage();
    BuildPicturesPage();
    BuildLanguagePages();
    BuildPublishPages();
    AdvTabSheetHelp = Sheet(AdvPageControlMain, "AdvTabSheetHelp");
    // Chosen explicitly, so the start page does not depend on the order of the calls above.
    AdvPageControlMain->setCurrentWidget(AdvTabSheetIntro);
    // The page control was created after the frame and would cover it, as a later sibling lies
    // above an earlier one.
    FrameFileMain->raise();
}

void TFormYarvMain::BuildIntroPage() {
    AdvTabSheetIntro = Sheet(AdvPageControlMain, "AdvTabSheetIntro");
    QVBoxLayout* column = SheetColumn(AdvTabSheetIntro);
    QWidget* body = BodyOf(column);
    HTMLabelWelcome = Named(new QLabel(body), "HTMLabelWelcome");
    HTMLabelWelcome->setTextFormat(Qt::RichText);
    column->addWidget(HTMLabelWelcome);

    AdvVerticalPolyListRecentProjectsIntro = Named(new QListWidget(body), "AdvVerticalPolyListRecentProjectsIntro");
    AdvVerticalPolyListRecentProjectsIntro->setMaximumWidth(560);
    AdvVerticalPolyListRecentProjectsIntro->setMinimumHeight(260);
    // The three fixed items: the section heading, the splitter and "Create new project".
    auto* heading = new QListWidgetItem(AdvVerticalPolyListRecentProjectsIntro);
    // The tags on heading and create item reach the click handler through OnEntryClicked, since
    // these items carry no path.
    heading->setData(kTagRole, TextId(1864));
    heading->setFlags(Qt::ItemIsEnabled);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    // Three fixed items mean that a refill has to pass keep = 3: the heading in front and the two
    // last items then survive FillRecentProjectList.
    auto* splitter = new QListWidgetItem(AdvVerticalPolyListRecentProjectsIntro);
    splitter->setFlags(Qt::NoItemFlags);
    splitter->setSizeHint(QSize(10, 8));
    auto* create = new QListWidgetItem(AdvVerticalPolyListRecentProjectsIntro);
    create->setData(kTagRole, TextId(1610));
    create->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    column->addWidget(AdvVerticalPolyListRecentProjectsIntro);

    JvTransparentButtonOnlineHelpWelcome = LinkButton(body, "JvTransparentButtonOnlineHelpWelcome", TextId(1882));
    column->addWidget(JvTransparentButtonOnlineHelpWelcome);
    column->addStretch(1);
}

void TFormYarvMain::BuildBasicPage() {
    AdvTabSheetBasic = Sheet(AdvPageControlMain, "AdvTabSheetBasic");
    QVBoxLayout* column = SheetColumn(AdvTabSheetBasic);
    QWidget* body = BodyOf(column);
    Label30 = Heading(body, "Label30", TextId(1815));
    column->addWidget(Label30);
    auto* form = new QFormLayout();
    LabelProductname = Label(body, "LabelProductname", TextId(1686));
    EditProductname = Edit(body, "EditProductname");
    form->addRow(LabelProductname, EditProductname);
    LabelOEM = Label(body, "LabelOEM", TextId(1631));
    EditOEM = Edit(body, "EditOEM");
    form->addRow(LabelOEM, EditOEM);
    LabelOutputname = Label(body, "LabelOutputname", TextId(1586));
    EditOutputname = Edit(body, "EditOutputname");
    form->addRow(LabelOutputname, EditOutputname);
    Label39 = Label(body, "Label39", TextId(1795));
    EditAppVersion = Edit(body, "EditAppVersion");
    form->addRow(Label39, EditAppVersion);

    // The project file's rows belong to the same form under a heading of their own, so the
    // fields of both parts start at one column.
    Label57 = Heading(body, "Label57", TextId(1896));
    form->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(Label57);
    // A second name for the same form; rows added through it continue the rows above.
    QFormLayout* fileForm = form;
    LabelQrnFilePath = Label(body, "LabelQrnFilePath", TextId(1897));
    EditQrnFilePath = Edit(body, "EditQrnFilePath");
    // Read-only instead of disabled: the path can still be selected and copied, and the program
    // can still set it.
    EditQrnFilePath->setReadOnly(true);
    fileForm->addRow(LabelQrnFilePath, EditQrnFilePath);
    Label58 = Label(body, "Label58", TextId(1898));
    EditQrnFileCreationDate = Edit(body, "EditQrnFileCreationDate");
    EditQrnFileCreationDate->setReadOnly(true);
    fileForm->addRow(Label58, EditQrnFileCreationDate);
    LabelQrnFileModifyDate = Label(body, "LabelQrnFileModifyDate", TextId(1899));
    EditQrnFileModifyDate = Edit(body, "EditQrnFileModifyDate");
    EditQrnFileModifyDate->setReadOnly(true);
    fileForm->addRow(LabelQrnFileModifyDate, EditQrnFileModifyDate);
    column->addLayout(form);
    column->addStretch(1);
}

void TFormYarvMain::BuildDataPage() {
    AdvTabSheetData = Sheet(AdvPageControlMain, "AdvTabSheetData");
    // This sheet does not scroll as a whole, because the file list scrolls by itself; hence its
    // own row layout instead of SheetColumn.
    auto* row = new QHBoxLayout(AdvTabSheetData);
    row->setContentsMargins(0, 0, 0, 0);

    // Left panel: how to protect each kind of file (help topics).
    AdvPanelDataLeft = Named(new QWidget(AdvTabSheetData), "AdvPanelDataLeft");
    // As wide as its longest link needs in the current language, at least 190 pixels.
    AdvPanelDataLeft->setMinimumWidth(190);
    AdvPanelDataLeft->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    AdvPanelDataLeft->setAutoFillBackground(true);
    // The selector names the panel, so its child buttons and labels do not take over the
    // background.
    AdvPanelDataLeft->setStyleSheet("#AdvPanelDataLeft { background: #eef3fa; }");
    auto* left = new QVBoxLayout(AdvPanelDataLeft);
    LabelHowToProtect = Heading(AdvPanelDataLeft, "LabelHowToProtect", TextId(1433));
    LabelHowToProtect->setWordWrap(true);
    left->addWidget(LabelHowToProtect);
    JvTransparentButtonPDF = LinkButton(AdvPanelDataLeft, "JvTransparentButtonPDF", TextId(1435));
    JvTransparentButtonPPT = LinkButton(AdvPanelDataLeft, "JvTransparentButtonPPT", TextId(1436));
    JvTransparentButtonXLSX = LinkButton(AdvPanelDataLeft, "JvTransparentButtonXLSX", TextId(1235));
    JvTransparentButtonWord = LinkButton(AdvPanelDataLeft, "JvTransparentButtonWord", TextId(1434));
    JvTransparentButtonVideo = LinkButton(AdvPanelDataLeft, "JvTransparentButtonVideo", TextId(1438));
    JvTransparentButtonAudio = LinkButton(AdvPanelDataLeft, "JvTransparentButtonAudio", TextId(1439));
    JvTransparentButtonImage = LinkButton(AdvPanelDataLeft, "JvTransparentButtonImage", TextId(1437));
    JvTransparentButtonExe = LinkButton(AdvPanelDataLeft, "JvTransparentButtonExe", TextId(1471));
    // No text id, so the caption is a fixed text.
    JvTransparentButtonHTML = LinkButton(AdvPanelDataLeft, "JvTransparentButtonHTML", 0);
    JvTransparentButtonHTML->setText("HTML");
    JvTransparentButtonHowToUseMenu = LinkButton(AdvPanelDataLeft, "JvTransparentButtonHowToUseMenu", TextId(1462));
    for (QPushButton* b : {JvTransparentButtonPDF, JvTransparentButtonPPT, JvTransparentButtonXLSX, JvTransparentButtonWord,
                           JvTransparentButtonVideo, JvTransparentButtonAudio, JvTransparentButtonImage,
                           JvTransparentButtonExe, JvTransparentButtonHTML, JvTransparentButtonHowToUseMenu}) {
        left->addWidget(b);
    }
    left->addStretch(1);
    row->addWidget(AdvPanelDataLeft);

    auto* main = new QWidget(AdvTabSheetData);
    main->setObjectName("AdvPanelDataMain");
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(16, 12, 16, 12);
    AdvPanelDataTop = Named(new QWidget(main), "AdvPanelDataTop");
    auto* top = new QVBoxLayout(AdvPanelDataTop);
    top->setContentsMargins(0, 0, 0, 0);
    Label31 = Heading(AdvPanelDataTop, "Label31", TextId(1816));
    top->addWidget(Label31);
    LabelBasePath = Label(AdvPanelDataTop, "LabelBasePath", TextId(1655));
    top->addWidget(LabelBasePath);
    auto* pathRow = new QHBoxLayout();
    EditBasepath = Edit(AdvPanelDataTop, "EditBasepath");
    ButtonSelBasepath = Button(AdvPanelDataTop, "ButtonSelBasepath", TextId(1664));
    pathRow->addWidget(EditBasepath, 1);
    pathRow->addWidget(ButtonSelBasepath);
    top->addLayout(pathRow);
    auto* buttons = new QHBoxLayout();
    BitBtnReadFilesFromBasepath = Button(AdvPanelDataTop, "BitBtnReadFilesFromBasepath", TextId(1656));
    BitBtnRefresh = Button(AdvPanelDataTop, "BitBtnRefresh", TextId(1658));
    BitBtnSetAsStart = Button(AdvPanelDataTop, "BitBtnSetAsStart", TextId(1660));
    BitBtnDelete = Button(AdvPanelDataTop, "BitBtnDelete", TextId(1662));
    // Enabled only by a selection in the list.
    for (QPushButton* b : {BitBtnRefresh, BitBtnSetAsStart, BitBtnDelete}) b->setEnabled(false);
    for (QPushButton* b : {BitBtnReadFilesFromBasepath, BitBtnRefresh, BitBtnSetAsStart, BitBtnDelete}) buttons->addWidget(b);
    buttons->addStretch(1);
    top->addLayout(buttons);
    TrCheckBoxEveryFileInItsOwnQrf = Check(AdvPanelDataTop, "TrCheckBoxEveryFileInItsOwnQrf", 0);
    // Hidden and left out of the layout, yet still reachable by name, so its state can be read and
    // set.
    TrCheckBoxEveryFileInItsOwnQrf->setVisible(false);
    column->addWidget(AdvPanelDataTop);

    ListViewFiles = Named(new QTreeWidget(main), "ListViewFiles");
    ListViewFiles->setColumnCount(2);
    // Columns are not widgets and cannot hold a tag, so both heading ids travel in a property of
    // the list.
    ListViewFiles->setProperty(kColumnTagsProperty, QVariantList{TextId(1666), TextId(1667)});
    ListViewFiles->setRootIsDecorated(false);
    // Several entries can be selected at once; SelectedDataEntries and RemoveSelectedDataEntries
    // work on the whole selection.
    ListViewFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewFiles->header()->resizeSection(0, 400);
    ListViewFiles->header()->resizeSection(1, 150);
    column->addWidget(ListViewFiles, 1);
    row->addWidget(main, 1);
}

void TFormYarvMain::BuildPdfPage() {
    AdvTabSheetDataPDF = Sheet(AdvPageControlMain, "AdvTabSheetDataPDF");
    QVBoxLayout* column = SheetColumn(AdvTabSheetDataPDF);
    QWidget* body = BodyOf(column);
    Label34 = Heading(body, "Label34", TextId(1817));
    column->addWidget(Label34);
    auto* grid = new QGridLayout();

    auto* build = Group(body, "GroupBoxPDFBuildOptions", TextId(1848));
    TrCheckBoxEveryFileInItsOwnQrf_PDF = Check(build, "TrCheckBoxEveryFileInItsOwnQrf_PDF", TextId(1241));
    TrCheckBoxUnencryptedPDF = Check(build, "TrCheckBoxUnencryptedPDF", TextId(1489));
    AddAll(build, TrCheckBoxEveryFileInItsOwnQrf_PDF, TrCheckBoxUnencryptedPDF);

    auto* security = Group(body, "GroupBoxPDFSecurityOptions", TextId(1307));
    TrCheckBoxAllowPrinting = Check(security, "TrCheckBoxAllowPrinting", TextId(1303));
    TrCheckBoxAllowSelect = Check(security, "TrCheckBoxAllowSelect", TextId(1340));
    CheckBoxAllowSaveAndMarkupTools = Check(security, "CheckBoxAllowSaveAndMarkupTools", TextId(1979));
    AddAll(security, TrCheckBoxAllowPrinting, TrCheckBoxAllowSelect, CheckBoxAllowSaveAndMarkupTools);

    auto* runtime = Group(body, "GroupBoxPDFRuntimeOptions", TextId(1309));
    TrCheckBoxPDFStartFromInstFolder = Check(runtime, "TrCheckBoxPDFStartFromInstFolder", TextId(1334));
    TrCheckBoxSnapShotTool = Check(runtime, "TrCheckBoxSnapShotTool", TextId(1376));
    AddAll(runtime, TrCheckBoxPDFStartFromInstFolder, TrCheckBoxSnapShotTool);

    auto* toolbar = Group(body, "GroupBoxPDFToolbar", TextId(1305));
    TrCheckBoxPDFMenubar = Check(toolbar, "TrCheckBoxPDFMenubar", TextId(1320));
    TrCheckBoxPDFRotateView = Check(toolbar, "TrCheckBoxPDFRotateView", TextId(1310));
    TrCheckBoxPDFZoom = Check(toolbar, "TrCheckBoxPDFZoom", TextId(1311));
    TrCheckBoxPDFFind = Check(toolbar, "TrCheckBoxPDFFind", TextId(1312));
    TrCheckBoxPDFPageLayout = Check(toolbar, "TrCheckBoxPDFPageLayout", TextId(1314));
    TrCheckBoxPDFPageNavigation = Check(toolbar, "TrCheckBoxPDFPageNavigation", TextId(1315));
    AddAll(toolbar, TrCheckBoxPDFMenubar, TrCheckBoxPDFRotateView, TrCheckBoxPDFZoom, TrCheckBoxPDFFind,
           TrCheckBoxPDFPageLayout, TrCheckBoxPDFPageNavigation);

    auto* panes = Group(body, "GroupBoxPDFPanes", TextId(1313));
    TrCheckBoxPDFBookmarks = Check(panes, "TrCheckBoxPDFBookmarks", TextId(1316));
    TrCheckBoxPDFBookmarksOnOpen = Check(panes, "TrCheckBoxPDFBookmarksOnOpen", TextId(1335));
    TrCheckBoxPDFThumbnails = Check(panes, "TrCheckBoxPDFThumbnails", TextId(1317));
    TrCheckBoxPDFThumbnailsOnOpen = Check(panes, "TrCheckBoxPDFThumbnailsOnOpen", TextId(1336));
    TrCheckBoxPDFSearchPane = Check(panes, "TrCheckBoxPDFSearchPane", TextId(1321));
    CheckBoxOtherPannels = Check(panes, "CheckBoxOtherPannels", TextId(1375));
    AddAll(panes, TrCheckBoxPDFBookmarks, TrCheckBoxPDFBookmarksOnOpen, TrCheckBoxPDFThumbnails,
           TrCheckBoxPDFThumbnailsOnOpen, TrCheckBoxPDFSearchPane, CheckBoxOtherPannels);

    grid->addWidget(build, 0, 0);
    grid->addWidget(security, 1, 0);
    grid->addWidget(runtime, 2, 0);
    // Spans rows 0 and 1, so the six toolbar boxes stand beside the build and security groups
    // together.
    grid->addWidget(toolbar, 0, 1, 2, 1);
    grid->addWidget(panes, 2, 1);
    column->addLayout(grid);

    // Never visible, still carrying their settings.
    LabelPDFOpenPassword = Label(body, "LabelPDFOpenPassword", TextId(1302));
    EditPDFOpenPassword = Edit(body, "EditPDFOpenPassword");
    // Masks the characters on screen; text() still returns what was typed.
    EditPDFOpenPassword->setEchoMode(QLineEdit::Password);
    TrCheckBoxAllowFormFilling = Check(body, "TrCheckBoxAllowFormFilling", TextId(1306));
    TrCheckBoxPDFExtractAllFiles = Check(body, "TrCheckBoxPDFExtractAllFiles", TextId(1322));
    TrCheckBoxUseMoskPDFViewer = Check(body, "TrCheckBoxUseMoskPDFViewer", TextId(1318));
    TrCheckBoxUseMoskPDFViewer->setEnabled(false);
    // These are children of the body but in no layout, so they would turn up in its top left
    // corner if they were not hidden one by one.
    for (QWidget* w : std::initializer_list<QWidget*>{LabelPDFOpenPassword, EditPDFOpenPassword, TrCheckBoxAllowFormFilling,
                                                      TrCheckBoxPDFExtractAllFiles, TrCheckBoxUseMoskPDFViewer}) {
        w->setVisible(false);
    }
    column->addStretch(1);
}

void TFormYarvMain::BuildExePage() {
    AdvTabSheetDataExe = Sheet(AdvPageControlMain, "AdvTabSheetDataExe");
    QVBoxLayout* column = SheetColumn(AdvTabSheetDataExe);
    QWidget* body = BodyOf(column);
    Label32 = Heading(body, "Label32", TextId(1818));
    column->addWidget(Label32);
    LabelExeStartParam = Label(body, "LabelExeStartParam", TextId(1486));
    EditExeStartParam = Edit(body, "EditExeStartParam");
    column->addWidget(LabelExeStartParam);
    column->addWidget(EditExeStartParam);
    TrCheckBoxExeExtractAllFiles = Check(body, "TrCheckBoxExeExtractAllFiles", TextId(1322));
    TrCheckBoxExeDeleteAllFiles = Check(body, "TrCheckBoxExeDeleteAllFiles", TextId(1323));
    TrCheckBoxExeRunUnprotected = Check(body, "TrCheckBoxExeRunUnprotected", TextId(1324));
    // Radio buttons with the same parent exclude each other automatically. These two are the ones
    // on this body, so they form one pair; a further radio button here would join them.
    TrRadioButtonRunEXERAMDisk = Named(new QRadioButton(body), "TrRadioButtonRunEXERAMDisk", TextId(1352));
    TrRadioButtonRunEXEWithoutRAMDisk = Named(new QRadioButton(body), "TrRadioButtonRunEXEWithoutRAMDisk", TextId(1353));
    LabelRamDiskNote = Label(body, "LabelRamDiskNote", TextId(1354));
    // A label that reports clicks; OnClicked has a branch of its own for this type.
    JvLinkLabelRamDiskLink = Named(new TClickableLabel(body), "JvLinkLabelRamDiskLink", TextId(1355));
    JvLinkLabelRamDiskLink->setStyleSheet("color: #1a4f9c; text-decoration: underline;");
    TrCheckBoxShowProgress = Check(body, "TrCheckBoxShowProgress", TextId(1380));
    TrCheckBoxRegisterDLLOCX = Check(body, "TrCheckBoxRegisterDLLOCX", TextId(1381));
    TrCheckBoxCompatibilityMode = Check(body, "TrCheckBoxCompatibilityMode", TextId(1791));
    TrCheckBoxDisplayVirtualFiles = Check(body, "TrCheckBoxDisplayVirtualFiles", TextId(1384));
    // Left out of the list below as well, so it takes no space in the column.
    TrCheckBoxDisplayVirtualFiles->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{
             TrCheckBoxExeExtractAllFiles, TrCheckBoxExeDeleteAllFiles, TrCheckBoxExeRunUnprotected,
             TrRadioButtonRunEXERAMDisk, TrRadioButtonRunEXEWithoutRAMDisk, LabelRamDiskNote, JvLinkLabelRamDiskLink,
             TrCheckBoxShowProgress, TrCheckBoxRegisterDLLOCX, TrCheckBoxCompatibilityMode}) {
        column->addWidget(w);
    }
    column->addStretch(1);
}

void TFormYarvMain::BuildFlashPage() {
    AdvTabSheetDataFlash = Sheet(AdvPageControlMain, "AdvTabSheetDataFlash");
    QVBoxLayout* column = SheetColumn(AdvTabSheetDataFlash);
    QWidget* body = BodyOf(column);
    Label33 = Heading(body, "Label33", TextId(1819));
    column->addWidget(Label33);

    auto* build = Group(body, "GroupBoxFlashBuildOptions", TextId(1222));
    TrCheckBoxEveryFileInItsOwnQrf_Flash = Check(build, "TrCheckBoxEveryFileInItsOwnQrf_Flash", TextId(1221));
    AddAll(build, TrCheckBoxEveryFileInItsOwnQrf_Flash);

    // A bare group box, because it needs a form layout and Group would already have installed a
    // column.
    auto* display = Named(new QGroupBox(body), "GroupBoxFlashDisplayOptions", TextId(1569));
    auto* form = new QFormLayout(display);
    ComboBoxPlayerSize = Named(new QComboBox(display), "ComboBoxPlayerSize");
    form->addRow(ComboBoxPlayerSize);
    LabelWidth = Label(display, "LabelWidth", TextId(1444));
    EditWidth = Named(new QSpinBox(display), "EditWidth");
    LabelHeight = Label(display, "LabelHeight", TextId(1445));
    EditHeight = Named(new QSpinBox(display), "EditHeight");
    // The range has to come before the values: a new QSpinBox reaches from 0 to 99, and
    // setValue(870) would be cut to 99.
    for (QSpinBox* spin : {EditWidth, EditHeight}) spin->setRange(10, 30000);
    EditWidth->setValue(870);
    EditHeight->setValue(640);
    // Two names for one control: a value set through either field is the same value.
    UpDownWidth = EditWidth;
    UpDownHeight = EditHeight;
    form->addRow(LabelWidth, EditWidth);
    form->addRow(LabelHeight, EditHeight);
    Label24 = Label(display, "Label24", TextId(1420));
    ComboBoxControlBar = Named(new QComboBox(display), "ComboBoxControlBar");
    form->addRow(Label24, ComboBoxControlBar);
    TrCheckBoxAllowPrint = Check(display, "TrCheckBoxAllowPrint", TextId(1565));
    form->addRow(TrCheckBoxAllowPrint);

    auto* conversion = Group(body, "GroupBoxFlashConversionOptions", TextId(1570));
    TrCheckBoxMaintainOriginalPath = Check(conversion, "TrCheckBoxMaintainOriginalPath", TextId(1477));
    TrCheckBoxUseRelative = Check(conversion, "TrCheckBoxUseRelative", TextId(1568));
    CheckBoxConvertAllHyperlinks = Check(conversion, "CheckBoxConvertAllHyperlinks", TextId(1567));
    AddAll(conversion, TrCheckBoxMaintainOriginalPath, TrCheckBoxUseRelative, CheckBoxConvertAllHyperlinks);

    column->addWidget(build);
    column->addWidget(display);
    column->addWidget(conversion);
    column->addStretch(1);
}

void TFormYarvMain::BuildVideoPage() {
    AdvTabSheetDataVideo = Sheet(AdvPageControlMain, "AdvTabSheetDataVideo");
    QVBoxLayout* column = SheetColumn(AdvTabSheetDataVideo);
    QWidget* body = BodyOf(column);
    Label59 = Heading(body, "Label59", TextId(1969));
    column->addWidget(Label59);
    LabelVideoStreamingURL = Label(body, "LabelVideoStreamingURL", TextId(1977));
    EditVideoStreamingURL = Edit(body, "EditVideoStreamingURL");
    LabelVideoCodecLink = Label(body, "LabelVideoCodecLink", TextId(1975));
    EditVideoCodecLink = Edit(body, "EditVideoCodecLink");
    LabelVideoCodecName = Label(body, "LabelVideoCodecName", TextId(1976));
    EditVideoCodecName = Edit(body, "EditVideoCodecName");
    // The list alternates caption and field, which puts each caption directly above its field.
    for (QWidget* w : std::initializer_list<QWidget*>{LabelVideoStreamingURL, EditVideoStreamingURL, LabelVideoCodecLink,
                                                      EditVideoCodecLink, LabelVideoCodecName, EditVideoCodecName}) {
        column->addWidget(w);
    }
    column->addStretch(1);
}

namespace {

// A control of an Office page: the window's field it goes into, its name and its text id.
template <typename W>
struct TPageControl {
    // A pointer to a member of the window, so a constant table can say which field to fill before
    // a window exists. A null Field means that the page lacks this control.
    W* TFormYarvMain::*Field = nullptr;
    const char* Name = nullptr;
    int Tag = 0;
};

// The PowerPoint and the Excel page share one layout: a heading, then the build, security,
// runtime and viewer groups, and for Excel an advanced group that holds nothing in this build.
struct TOfficePageLayout {
    // The tables below fill this structure by position, so a new or moved member has to be matched
    // in both of them.
    QWidget* TFormYarvMain::*Sheet;
    const char* SheetName;
    TPageControl<QLabel> Heading;
    const char* BuildGroup;
    int BuildTag;
    TPageControl<QCheckBox> OwnDataFile;
    const char* SecurityGroup;
    TPageControl<QCheckBox> AllowSave;
    TPageControl<QCheckBox> AllowCutCopy;
    TPageControl<QCheckBox> AllowPrinting;
    TPageControl<QLabel> SecurityNote;
    const char* RuntimeGroup;
    TPageControl<QCheckBox> StartPresentation;  // PowerPoint only
    TPageControl<QCheckBox> ExtractAll;
    const char* ViewerGroup;
    int ViewerTag;
    TPageControl<QCheckBox> AllowViewer;
    TPageControl<QLabel> ViewerLabel;
    TPageControl<QLineEdit> ViewerDownloadURL;
    const char* AdvancedGroup;  // Excel only
};

using F = TFormYarvMain;

// The security and runtime groups have names here but no text ids, because both pages use the same
// two, which BuildOfficePage supplies. The closing nullptr means no advanced group.
const TOfficePageLayout kPowerPointPage = {
    &F::AdvTabSheetDataPPT, "AdvTabSheetDataPPT",
    {&F::Label62, "Label62", 1211},
    "GroupBoxPPTBuildOptions", 1201,
    {&F::TrCheckBoxEveryFileInItsOwnQrf_PPT, "TrCheckBoxEveryFileInItsOwnQrf_PPT", 1202},
    "GroupBoxPPTSecurityOptions",
    {&F::TrCheckBoxAllowSavePPT, "TrCheckBoxAllowSavePPT", 1208},
    {&F::TrCheckBoxAllowCutCopyPPT, "TrCheckBoxAllowCutCopyPPT", 1340},
    {&F::TrCheckBoxAllowPrintingPPT, "TrCheckBoxAllowPrintingPPT", 1203},
    {&F::Label82, "Label82", 1230},
    "GroupBoxPPTRuntimeOptions",
    {&F::TrCheckBoxStartPresentationPPT, "TrCheckBoxStartPresentationPPT", 1209},
    {&F::TrCheckBoxExtractAllPPT, "TrCheckBoxExtractAllPPT", 1210},
    "GroupBoxPPTViewer", 1204,
    {&F::TrCheckBoxAllowPPTViewer, "TrCheckBoxAllowPPTViewer", 1205},
    {&F::Label64, "Label64", 1206},
    {&F::EditPPTViewerDownloadURL, "EditPPTViewerDownloadURL", 0},
    nullptr,
};

// The empty braces leave the presentation control's Field null, which makes BuildOfficePage skip
// it. Cut and copy, printing, the note and extract all share their text ids with the PowerPoint
// table.
const TOfficePageLayout kExcelPage = {
    &F::AdvTabSheetDataExcel, "AdvTabSheetDataExcel",
    {&F::Label63, "Label63", 1220},
    "GroupBoxExcelBuildOptions", 1214,
    {&F::TrCheckBoxEveryFileInItsOwnQrf_Excel, "TrCheckBoxEveryFileInItsOwnQrf_Excel", 1215},
    "GroupBoxExcelSecurityOptions",
    {&F::TrCheckBoxAllowSaveExcel, "TrCheckBoxAllowSaveExcel", 1219},
    {&F::TrCheckBoxAllowCutCopyExcel, "TrCheckBoxAllowCutCopyExcel", 1340},
    {&F::TrCheckBoxAllowPrintingExcel, "TrCheckBoxAllowPrintingExcel", 1203},
    {&F::Label83, "Label83", 1230},
    "GroupBoxExcelRuntimeOptions",
    {},
    {&F::TrCheckBoxExtractAllExcel, "TrCheckBoxExtractAllExcel", 1210},
    "GroupBoxExcelViewer", 1216,
    {&F::TrCheckBoxAllowExcelViewer, "TrCheckBoxAllowExcelViewer", 1217},
    {&F::Label67, "Label67", 1218},
    {&F::EditExcelViewerDownloadURL, "EditExcelViewerDownloadURL", 0},
    "GroupBoxExcelAdvancedOptions",
};

// Builds one sheet from its table. A control is created under its group, stored in the window's
// field through the member pointer and then added to the group's column, so the named fields are
// usable as soon as the function returns.
void BuildOfficePage(TFormYarvMain& form, const TOfficePageLayout& page) {
    QWidget* sheet = Sheet(form.AdvPageControlMain, page.SheetName);
    form.*page.Sheet = sheet;
    QVBoxLayout* column = SheetColumn(sheet);
    QWidget* body = BodyOf(column);
    // An assignment yields the assigned pointer, so creating, storing and returning happen in one
    // expression. c.Field must not be null here; the optional control is tested before the call.
    const auto check = [&form](QWidget* parent, const TPageControl<QCheckBox>& c) {
        return form.*c.Field = Check(parent, c.Name, TextId(c.Tag));
    };
    const auto label = [&form](QWidget* parent, const TPageControl<QLabel>& c) {
        return form.*c.Field = Label(parent, c.Name, TextId(c.Tag));
    };
    column->addWidget(form.*page.Heading.Field = Heading(body, page.Heading.Name, TextId(page.Heading.Tag)));
    auto* build = Group(body, page.BuildGroup, TextId(page.BuildTag));
    AddAll(build, check(build, page.OwnDataFile));
    // One control after the other: the order they are made in is the order of the page.
    auto* security = Group(body, page.SecurityGroup, TextId(1307));
    // Written as arguments of one AddAll call, the controls would be created in an unspecified
    // order, and the Tab key follows the order of creation.
    QCheckBox* allowSave = check(security, page.AllowSave);
    QCheckBox* allowCutCopy = check(security, page.AllowCutCopy);
    QCheckBox* allowPrinting = check(security, page.AllowPrinting);
    QLabel* note = label(security, page.SecurityNote);
    AddAll(security, allowSave, allowCutCopy, allowPrinting, note);
    auto* runtime = Group(body, page.RuntimeGroup, TextId(1309));
    // A member pointer converts to false when null, which is the case in the Excel table.
    if (page.StartPresentation.Field) AddAll(runtime, check(runtime, page.StartPresentation));
    AddAll(runtime, check(runtime, page.ExtractAll));
    auto* viewer = Group(body, page.ViewerGroup, TextId(page.ViewerTag));
    QCheckBox* allowViewer = check(viewer, page.AllowViewer);
    QLabel* viewerLabel = label(viewer, page.ViewerLabel);
    QLineEdit* url = form.*page.ViewerDownloadURL.Field = Edit(viewer, page.ViewerDownloadURL.Name);
    AddAll(viewer, allowViewer, viewerLabel, url);
    for (QGroupBox* g : {build, security, runtime, viewer}) column->addWidget(g);
    if (page.AdvancedGroup) {
        auto* advanced = Group(body, page.AdvancedGroup, TextId(1243));
        column->addWidget(advanced);
        advanced->setVisible(false);  // holds nothing in this build
    }
    column->addStretch(1);
}

}  // namespace

void TFormYarvMain::BuildPowerPointPage() { BuildOfficePage(*this, kPowerPointPage); }

void TFormYarvMain::BuildExcelPage() { BuildOfficePage(*this, kExcelPage); }

void TFormYarvMain::BuildPicturesPage() {
    AdvTabSheetScreenImages = Sheet(AdvPageControlMain, "AdvTabSheetScreenImages");
    QVBoxLayout* column = SheetColumn(AdvTabSheetScreenImages);
    QWidget* body = BodyOf(column);
    Label36 = Heading(body, "Label36", TextId(1821));
    column->addWidget(Label36);
    auto* row = new QHBoxLayout();
    // Each picture box stands in a frame of the designed size: a fitted picture makes the box
    // smaller, never the frame, so the buttons below keep their place.
    std::vector<QFrame*> frames;
    // Returns the inner label and appends its frame to frames, so frames[0] belongs to the splash
    // picture and frames[1] to the icon, in the order of the two calls below.
    auto makeBox = [body, &frames](const char* name) {
        auto* frame = new QFrame(body);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* centre = new QGridLayout(frame);
        const int edge = frame->frameWidth();
        centre->setContentsMargins(edge, edge, edge, edge);
        // The frame's line is added on both sides, so the full box fits inside: with a line of 1
        // pixel the frame is 2 pixels wider and higher than the box.
        frame->setFixedSize(kSplashBoxSize + 2 * edge, kSplashBoxSize + 2 * edge);
        auto* box = Named(new QLabel(frame), name);
        box->setFixedSize(kSplashBoxSize, kSplashBoxSize);
        // FitIntoBox changes the label's size to suit the picture, so the size to start from is
        // kept in a property.
        box->setProperty(kDesignedSizeProperty, QSize(kSplashBoxSize, kSplashBoxSize));
        box->setAlignment(Qt::AlignCenter);
        centre->addWidget(box, 0, 0, Qt::AlignCenter);
        frames.push_back(frame);
        return box;
    };
    ImageSplash = makeBox("ImageSplash");
    ImageIcon = makeBox("ImageIcon");
    AdvGlowButtonImageSplash_Add = GlowButton(body, "AdvGlowButtonImageSplash_Add", TextId(1648), {"list-add"}, QStyle::SP_FileDialogNewFolder);
    // Adding and removing share one text id; the icon tells the two buttons apart.
    AdvGlowButtonImageSplash_Remove = GlowButton(body, "AdvGlowButtonImageSplash_Remove", TextId(1648), {"list-remove", "user-trash"}, QStyle::SP_TrashIcon);
    AdvGlowButtonImageIcon_Add = GlowButton(body, "AdvGlowButtonImageIcon_Add", TextId(1654), {"list-add"}, QStyle::SP_FileDialogNewFolder);
    AdvGlowButtonImageIcon_Remove = GlowButton(body, "AdvGlowButtonImageIcon_Remove", TextId(1654), {"list-remove", "user-trash"}, QStyle::SP_TrashIcon);
    // Ties each frame to its own pair of buttons, one column per picture.
    for (auto [frame, add, remove] : {std::tuple{frames[0], AdvGlowButtonImageSplash_Add, AdvGlowButtonImageSplash_Remove},
                                      std::tuple{frames[1], AdvGlowButtonImageIcon_Add, AdvGlowButtonImageIcon_Remove}}) {
        auto* cell = new QVBoxLayout();
        cell->addWidget(frame);
        cell->addWidget(add);
        cell->addWidget(remove);
        row->addLayout(cell);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
}

void TFormYarvMain::BuildLanguagePages() {
    AdvTabSheetScreenLanguages = Sheet(AdvPageControlMain, "AdvTabSheetScreenLanguages");
    QVBoxLayout* column = SheetColumn(AdvTabSheetScreenLanguages);
    QWidget* body = BodyOf(column);
    Label37 = Heading(body, "Label37", TextId(1822));
    column->addWidget(Label37);
    LabelUseLanguage = Label(body, "LabelUseLanguage", TextId(1671));
    CheckListBoxLanguages = Named(new QListWidget(body), "CheckListBoxLanguages");
    CheckListBoxLanguages->setMaximumWidth(320);
    CheckListBoxLanguages->setMinimumHeight(280);
    // setItemDelegate does not take ownership; the list as parent frees the delegate.
    CheckListBoxLanguages->setItemDelegate(new TCheckListRowDelegate(CheckListBoxLanguages));
    LabelDefaultLanguage = Label(body, "LabelDefaultLanguage", TextId(1593));
    ComboBoxDefaultLanguage = Named(new QComboBox(body), "ComboBoxDefaultLanguage");
    ComboBoxDefaultLanguage->setMaximumWidth(320);
    for (QWidget* w : std::initializer_list<QWidget*>{LabelUseLanguage, CheckListBoxLanguages, LabelDefaultLanguage,
                                                      ComboBoxDefaultLanguage}) {
        column->addWidget(w);
    }
    column->addStretch(1);

    AdvTabSheetGeneratorLang = Sheet(AdvPageControlMain, "AdvTabSheetGeneratorLang");
    QVBoxLayout* langColumn = SheetColumn(AdvTabSheetGeneratorLang);
    QWidget* langBody = BodyOf(langColumn);
    Label53 = Heading(langBody, "Label53", TextId(1601));
    ComboBoxLanguage = Named(new QComboBox(langBody), "ComboBoxLanguage");
    ComboBoxLanguage->setMaximumWidth(320);
    langColumn->addWidget(Label53);
    langColumn->addWidget(ComboBoxLanguage);
    langColumn->addStretch(1);
}

void TFormYarvMain::BuildPublishPages() {
    AdvTabSheetPreparePublish = Sheet(AdvPageControlMain, "AdvTabSheetPreparePublish");
    QVBoxLayout* column = SheetColumn(AdvTabSheetPreparePublish);
    QWidget* body = BodyOf(column);
    auto* grid = new QGridLayout();
    // Fills one grid row and hands the two controls back through the reference parameters, which
    // are the window's own fields.
    auto info = [&](int row, const char* pictureName, const char* labelName, int tag, const char* themeName,
                    QStyle::StandardPixmap icon, TClickableLabel*& picture, QLabel*& label) {
        picture = Named(new TClickableLabel(body), pictureName);
        // Asks for 48 pixels instead of the ribbon's 32, so a theme with a smaller picture has it
        // enlarged to fill the fixed box.
        picture->setPixmap(ThemeIcon(this, {themeName}, icon, 48).pixmap(48, 48));
        picture->setFixedSize(48, 48);
        label = Label(body, labelName, tag);
        grid->addWidget(picture, row, 0);
        grid->addWidget(label, row, 1);
    };
    info(0, "AdvGDIPPictureInfoPreparePublish", "LabelInfoPreparePublish", TextId(1937), "view-refresh", QStyle::SP_BrowserReload,
         AdvGDIPPictureInfoPreparePublish, LabelInfoPreparePublish);
    info(1, "AdvGDIPPictureInfoTest", "LabelInfoTest", TextId(1938), "media-playback-start", QStyle::SP_MediaPlay, AdvGDIPPictureInfoTest,
         LabelInfoTest);
    info(2, "AdvGDIPPictureInfoPublishCD", "LabelInfoPublishCD", TextId(1939), "media-optical", QStyle::SP_DriveCDIcon,
         AdvGDIPPictureInfoPublishCD, LabelInfoPublishCD);
    info(3, "AdvGDIPPictureInfoPublishUSB", "LabelInfoPublishUSB", TextId(1940), "drive-removable-media", QStyle::SP_DriveFDIcon,
         AdvGDIPPictureInfoPublishUSB, LabelInfoPublishUSB);
    info(4, "AdvGDIPPictureInfoPublishEXE", "LabelInfoPublishEXE", TextId(1941), "application-x-executable", QStyle::SP_ComputerIcon,
         AdvGDIPPictureInfoPublishEXE, LabelInfoPublishEXE);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addStretch(1);

    AdvTabSheetPublish = Sheet(AdvPageControlMain, "AdvTabSheetPublish");
    QVBoxLayout* result = SheetColumn(AdvTabSheetPublish);
    QWidget* resultBody = BodyOf(result);
    // No text id and no text at first, so the heading stays blank until SetLabelText fills it.
    LabelPublishCDEXE = Heading(resultBody, "LabelPublishCDEXE", 0);
    AdvGDIPPictureHintPublishEXEDownload = Named(new QLabel(resultBody), "AdvGDIPPictureHintPublishEXEDownload");
    AdvGDIPPictureHintPublishEXEDownload->setPixmap(
        ThemeIcon(this, {"dialog-information"}, QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    HTMLabelHintPublishEXEDownload = Named(new QLabel(resultBody), "HTMLabelHintPublishEXEDownload");
    HTMLabelHintPublishEXEDownload->setTextFormat(Qt::RichText);
    HTMLabelHintPublishEXEDownload->setWordWrap(true);
    // The link goes through the shell seam (the controller takes linkActivated).
    HTMLabelHintPublishEXEDownload->setOpenExternalLinks(false);
    // Adding the keyboard flag lets the link be reached and opened without a mouse; the default
    // for a label is the mouse alone.
    HTMLabelHintPublishEXEDownload->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    JvTransparentButtonOpenFolder = LinkButton(resultBody, "JvTransparentButtonOpenFolder", TextId(523));
    JvTransparentButtonOpenFolder->setIcon(ThemeIcon(this, {"folder-open"}, QStyle::SP_DirOpenIcon));
    JvTransparentButtonOpenFolder->setIconSize(QSize(kRibbonIconSize, kRibbonIconSize));
    LabelOpenFolderDesc = Label(resultBody, "LabelOpenFolderDesc", 0);
    LabelPublishWarning = Label(resultBody, "LabelPublishWarning", 0);
    LabelPublishWarning->setWordWrap(true);
    LabelPublishWarning->setStyleSheet(QStringLiteral("color: #b00000;"));
    // Hidden until SetControlVisible shows it, so an empty warning takes no space in the column.
    LabelPublishWarning->setVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{LabelPublishCDEXE, AdvGDIPPictureHintPublishEXEDownload,
                                                      HTMLabelHintPublishEXEDownload, JvTransparentButtonOpenFolder,
                                                      LabelOpenFolderDesc, LabelPublishWarning}) {
        result->addWidget(w);
    }
    result->addStretch(1);
}

// Switches the direct children that are not windows, and through them the controls inside.
// Children that are windows of their own, like the dialogs, are left usable. A button disabled on
// its own stays disabled when its parent is enabled again, so states set by SetControlEnabled on
// controls inside survive a busy phase.
void TFormYarvMain::SetInputEnabled(bool enabled) {
    inputEnabled_ = enabled;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && !widget->isWindow()) widget->setEnabled(enabled);
    }
}

// Searches the whole tree of children for a control of this name and of type T. A control that
// exists with another type counts as missing too, so a result is never null; the exception marks a
// mistake in the program, not in the user's input.
template <typename T>
T* TFormYarvMain::NamedControl(std::string_view control) const {
    // A string_view need not end with a zero, so the length is passed along.
    const QString name = QString::fromUtf8(control.data(), static_cast<qsizetype>(control.size()));
    if (T* found = findChild<T*>(name)) return found;
    throw std::logic_error("The main window has no control " + std::string(control));
}

std::string TFormYarvMain::ControlText(std::string_view control) const {
    return NamedControl<QLineEdit>(control)->text().toStdString();
}

void TFormYarvMain::SetControlText(std::string_view control, const std::string& text, bool silent) {
    QLineEdit* edit = NamedControl<QLineEdit>(control);
    // A blocker on a null pointer does nothing. When silent, setText sends no textChanged, so
    // handlers set by OnTextChanged stay quiet; otherwise they run as after typing, provided the
    // text really changes.
    const QSignalBlocker blocker(silent ? edit : nullptr);
    edit->setText(QString::fromStdString(text));
}

bool TFormYarvMain::ControlChecked(std::string_view control) const {
    return NamedControl<QAbstractButton>(control)->isChecked();
}

void TFormYarvMain::SetControlChecked(std::string_view control, bool checked, bool silent) {
    QAbstractButton* button = NamedControl<QAbstractButton>(control);
    const QSignalBlocker blocker(silent ? button : nullptr);
    // An exclusive radio button cannot be unchecked by itself.
    const bool exclusive = button->autoExclusive();
    // Qt ignores the unchecking of a group's checked button, so exclusivity is lifted for the one
    // call and put back after it. That can leave the whole group unchecked until another button is
    // chosen.
    if (!checked && exclusive) button->setAutoExclusive(false);
    button->setChecked(checked);
    if (!checked && exclusive) button->setAutoExclusive(true);
}

// Reports the control's own switch, as SetControlEnabled left it. A ribbon button counts as
// enabled even while SetInputEnabled has disabled the ribbon around it; ControlUsable answers for
// the combined state.
bool TFormYarvMain::ControlEnabled(std::string_view control) const {
    return !NamedControl<QWidget>(control)->testAttribute(Qt::WA_ForceDisabled);
}

void TFormYarvMain::SetControlEnabled(std::string_view control, bool enabled) {
    NamedControl<QWidget>(control)->setEnabled(enabled);
}

// False also when a parent is disabled, for example during a busy phase.
bool TFormYarvMain::ControlUsable(std::string_view control) const { return NamedControl<QWidget>(control)->isEnabled(); }

// Runs the same handlers as a user's click; a disabled button ignores the call.
void TFormYarvMain::ClickControl(std::string_view control) { NamedControl<QAbstractButton>(control)->click(); }

// -1 means that nothing is selected.
int TFormYarvMain::ChoiceIndex(std::string_view control) const {
    return NamedControl<QComboBox>(control)->currentIndex();
}

std::string TFormYarvMain::ChoiceText(std::string_view control) const {
    return NamedControl<QComboBox>(control)->currentText().toStdString();
}

int TFormYarvMain::ChoiceCount(std::string_view control) const { return NamedControl<QComboBox>(control)->count(); }

void TFormYarvMain::SetChoiceIndex(std::string_view control, int index, bool silent) {
    QComboBox* combo = NamedControl<QComboBox>(control);
    // Handlers set by OnActivated are not concerned, as activated reports user choices alone; the
    // blocker holds back the combo box's other change signals.
    const QSignalBlocker blocker(silent ? combo : nullptr);
    combo->setCurrentIndex(index);
}

bool TFormYarvMain::SelectChoice(std::string_view control, const std::string& text, bool silent) {
    QComboBox* combo = NamedControl<QComboBox>(control);
    const QSignalBlocker blocker(silent ? combo : nullptr);
    // The whole text must match, including upper and lower case. Without a match the selection
    // stays as it was and the caller learns it from the result.
    const int index = combo->findText(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return false;
    combo->setCurrentIndex(index);
    return true;
}

int TFormYarvMain::ControlValue(std::string_view control) const { return NamedControl<QSpinBox>(control)->value(); }

// QSpinBox moves a value outside its range to the nearest end: 5 becomes 10 in the Flash size
// fields.
void TFormYarvMain::SetControlValue(std::string_view control, int value) {
    NamedControl<QSpinBox>(control)->setValue(value);
}

// The texts come in the order of the list, whatever order they were checked in.
std::vector<std::string> TFormYarvMain::CheckedEntries(std::string_view control) const {
    const QListWidget* list = NamedControl<QListWidget>(control);
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked) texts.push_back(list->item(i)->text().toStdString());
    }
    return texts;
}

void TFormYarvMain::SetCheckedEntries(std::string_view control, const std::vector<std::string>& texts) {
    QListWidget* list = NamedControl<QListWidget>(control);
    // Holds back itemChanged for the whole change; the view still repaints, because it follows the
    // model's signals and not the list's.
    const QSignalBlocker blocker(list);
    // Clearing first makes the given texts the complete new state instead of an addition.
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
    for (const std::string& text : texts) {
        const QString wanted = QString::fromStdString(text);
        for (int i = 0; i < list->count(); ++i) {
            // The first entry with this text is taken; a text the list does not have is passed
            // over silently.
            if (list->item(i)->text() == wanted) {
                list->item(i)->setCheckState(Qt::Checked);
                break;
            }
        }
    }
}

bool TFormYarvMain::ControlVisible(std::string_view control) const {
    // isHidden looks at the control's own switch, so a control on a sheet that is not in front
    // still counts as visible, where isVisible would say no.
    return !NamedControl<QWidget>(control)->isHidden();
}

void TFormYarvMain::SetControlVisible(std::string_view control, bool visible) {
    NamedControl<QWidget>(control)->setVisible(visible);
}

void TFormYarvMain::SetLabelText(std::string_view control, const std::string& text) {
    NamedControl<QLabel>(control)->setText(QString::fromStdString(text));
}

void TFormYarvMain::SetControlHint(std::string_view control, const std::string& text) {
    NamedControl<QWidget>(control)->setToolTip(QString::fromStdString(text));
}

int TFormYarvMain::ControlWidth(std::string_view control) const { return NamedControl<QWidget>(control)->width(); }

int TFormYarvMain::ControlHeight(std::string_view control) const { return NamedControl<QWidget>(control)->height(); }

void TFormYarvMain::ShowCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
    AdvToolBarPagerMain->SetCaption(QString::fromStdString(caption));
}

// Filling an empty combo box selects its first entry, so the old choice is lost and the caller has
// to set the wanted one afterwards.
void TFormYarvMain::SetChoiceEntries(std::string_view control, const std::vector<std::string>& texts) {
    QComboBox* combo = NamedControl<QComboBox>(control);
    combo->clear();
    QStringList entries;
    for (const std::string& text : texts) entries << QString::fromStdString(text);
    combo->addItems(entries);
}

void TFormYarvMain::SetCheckListEntries(std::string_view control, const std::vector<std::string>& texts) {
    QListWidget* list = NamedControl<QListWidget>(control);
    list->clear();
    for (const std::string& text : texts) {
        // Created with the list as parent, the item is appended and owned by it.
        auto* item = new QListWidgetItem(QString::fromStdString(text), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Without a state the item would show no check box, even with the checkable flag. This
        // sends itemChanged, which OnEntryCheckedByUser drops unless a user's event is under way.
        item->setCheckState(Qt::Unchecked);
    }
}

bool TFormYarvMain::ControlHasPicture(std::string_view control) const {
    return !NamedControl<QLabel>(control)->pixmap().isNull();
}

// A control can exist by that name without being a ribbon page, so membership in the pager is
// tested as well; the pager's own calls then get a page it really has.
QWidget* TFormYarvMain::NamedRibbonPage(std::string_view page) const {
    QWidget* found = NamedControl<QWidget>(page);
    if (AdvToolBarPagerMain->indexOf(found) < 0) throw std::logic_error("No ribbon page: " + std::string(page));
    return found;
}

QWidget* TFormYarvMain::NamedSheet(std::string_view sheet) const {
    QWidget* found = NamedControl<QWidget>(sheet);
    if (AdvPageControlMain->indexOf(found) < 0) throw std::logic_error("No sheet of the page area: " + std::string(sheet));
    return found;
}

void TFormYarvMain::SetRibbonPageEnabled(std::string_view page, bool enabled) {
    AdvToolBarPagerMain->SetPageEnabled(NamedRibbonPage(page), enabled);
}

std::string TFormYarvMain::ActiveRibbonPage() const {
    const QWidget* page = AdvToolBarPagerMain->ActivePage();
    return page != nullptr ? page->objectName().toStdString() : std::string();
}

void TFormYarvMain::SetActiveRibbonPage(std::string_view page) {
    AdvToolBarPagerMain->SetActivePage(NamedRibbonPage(page));
}

std::string TFormYarvMain::RibbonPageAt(int index) const {
    // widget() gives null for an index out of range, which comes back as an empty name.
    const QWidget* page = AdvToolBarPagerMain->widget(index);
    return page != nullptr ? page->objectName().toStdString() : std::string();
}

std::string TFormYarvMain::ShownSheet() const {
    const QWidget* sheet = AdvPageControlMain->currentWidget();
    return sheet != nullptr ? sheet->objectName().toStdString() : std::string();
}

void TFormYarvMain::ShowSheet(std::string_view sheet) {
    QWidget* wanted = NamedSheet(sheet);
    if (AdvPageControlMain->currentWidget() != wanted) AdvPageControlMain->setCurrentWidget(wanted);
}

void TFormYarvMain::HideSheetTabs() { AdvPageControlMain->tabBar()->hide(); }

void TFormYarvMain::RaiseFileMenuOverPages() {
    // The order matters: the pages go to the top first and the File menu frame then over them.
    AdvPageControlMain->raise();
    FrameFileMain->raise();
}

// isVisibleTo ignores whether the window itself is on screen, so the answer holds before the first
// showing too.
bool TFormYarvMain::FileMenuOpen() const { return FrameFileMain->isVisibleTo(this); }

void TFormYarvMain::SetFileMenuOpen(bool open) {
    FrameFileMain->setVisible(open);
    if (open) FrameFileMain->raise();
    // Without the blocker setChecked would send toggled, and a handler connected to the button
    // would take the program's own change for a command.
    const QSignalBlocker blocker(AdvShapeButtonFile);
    AdvShapeButtonFile->setChecked(open);
}

namespace {

// The two lines of a recent entry: the project's name over its file.
QWidget* RecentEntryWidget(const TRecentProject& entry) {
    // Made without a parent, because setItemWidget in FillRecentProjectList passes it to the list.
    auto* widget = new QWidget();
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(6, 2, 6, 2);
    column->setSpacing(0);
    auto* caption = new QLabel(QString::fromStdString(entry.Name), widget);
    caption->setObjectName("Caption");
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    auto* description = new QLabel(QString::fromStdString(entry.Path), widget);
    description->setObjectName("Description");
    // A project whose file is gone is shown in red.
    caption->setStyleSheet(entry.Exists ? QString() : QStringLiteral("color: rgb(255, 0, 0);"));
    description->setStyleSheet(entry.Exists ? QStringLiteral("color: rgb(128, 128, 128);")
                                            : QStringLiteral("color: rgb(255, 81, 81);"));
    column->addWidget(caption);
    column->addWidget(description);
    return widget;
}

// The two state pictures of the logging button (AdvGDIPPictureAdvancedDescOn / ...Off).
QIcon LoggingStatePicture(bool on) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 3, 20, 26), 2, 2);
    // Four lines of text, at y = 9, 13, 17 and 21.
    for (int y = 9; y <= 21; y += 4) p.drawLine(QPointF(9, y), QPointF(21, y));
    p.setPen(Qt::NoPen);
    // Green for on, grey for off. The disc ends at 18 + 13 = 31, just inside the 32 pixels.
    p.setBrush(on ? QColor(40, 170, 60) : QColor(150, 150, 150));
    p.drawEllipse(QRectF(18, 18, 13, 13));
    return QIcon(picture);
}

// Marks a check of the language list as the publisher's for the length of the event that
// causes it: Qt has no signal for user checks alone, and the fill from the settings must not run
// the rules.
class TUserCheckFilter : public QObject {
public:
    explicit TUserCheckFilter(QObject* parent) : QObject(parent) {}
    // Whether the event under way comes from the publisher.
    bool ByUser() const { return flag_; }

protected:
    // Sees the events before the list does. The flag is set and the event passed on, so an
    // itemChanged that the list sends while handling it finds ByUser true.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
                flag_ = true;
                // A timer of 0 fires when control is back in the event loop, after the list has
                // dealt with the event. With the filter as context it is dropped if the filter is
                // deleted first.
                QTimer::singleShot(0, this, [this] { flag_ = false; });
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool flag_ = false;
};

// The engine item an entry of the data list shows.
const void* EntryData(const QTreeWidgetItem* entry) {
    // The pointer is stored as a number in the item's data and is just passed on, not followed. No
    // entry, or one without this data, gives null.
    return entry != nullptr ? reinterpret_cast<const void*>(entry->data(0, kListItemDataRole).value<quintptr>())
                            : nullptr;
}

}  // namespace

// Replaces the entries between the heading and the fixed last items. With keep = 2 and the items
// heading, A, B, splitter, item 1 is removed twice, which leaves heading and splitter; the new
// entries then go in from index 1. takeItem gives up ownership, hence the delete. The second
// condition protects the heading if keep is below 1.
void FillRecentProjectList(QListWidget* list, int keep, const std::vector<TRecentProject>& entries) {
    if (list == nullptr) return;
    // The first item (the heading) and the last keep - 1 items stay.
    while (list->count() > keep && list->count() > 1) delete list->takeItem(1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TRecentProject& entry = entries[i];
        auto* item = new QListWidgetItem();
        // OnEntryClicked reads the path from this role; no tag is set, so it reports 0 for the
        // tag.
        item->setData(Qt::UserRole, QString::fromStdString(entry.Path));
        item->setToolTip(QString::fromStdString(entry.Path));
        // The item has no text of its own that could give it a height, so 40 pixels are reserved
        // for the two lines of its widget.
        item->setSizeHint(QSize(10, 40));
        // Index + 1 goes behind the heading and keeps the given order. The item has to be in the
        // list before setItemWidget can attach a widget to it.
        list->insertItem(static_cast<int>(i) + 1, item);
        list->setItemWidget(item, RecentEntryWidget(entry));
    }
}

void TFormYarvMain::ShowRecentProjects(std::string_view list, int keep, const std::vector<TRecentProject>& entries) {
    FillRecentProjectList(NamedControl<QListWidget>(list), keep, entries);
}

void TFormYarvMain::SetDataListHeadings(const std::string& name, const std::string& details) {
    ListViewFiles->headerItem()->setText(0, QString::fromStdString(name));
    ListViewFiles->headerItem()->setText(1, QString::fromStdString(details));
}

void TFormYarvMain::ClearDataList() { ListViewFiles->clear(); }

void TFormYarvMain::UpdateDataList(const std::function<void(IListItems&)>& update) {
    // The adapter lives for this call alone, so update must not keep the reference it gets.
    TListViewItems items(ListViewFiles);
    update(items);
}

// Sorts once by the first column; entries added later are not placed in order by this.
void TFormYarvMain::SortDataList() { ListViewFiles->sortItems(0, Qt::AscendingOrder); }

// Gives the stored pointers, not the list entries, so the caller can work with its own items; an
// entry without data appears as null.
std::vector<const void*> TFormYarvMain::SelectedDataEntries() const {
    std::vector<const void*> entries;
    for (const QTreeWidgetItem* entry : ListViewFiles->selectedItems()) entries.push_back(EntryData(entry));
    return entries;
}

const void* TFormYarvMain::CurrentDataEntry() const { return EntryData(ListViewFiles->currentItem()); }

void TFormYarvMain::RemoveSelectedDataEntries() {
    // The selection is copied before the loop, because deleting an entry takes it out of the tree
    // and changes the selection. What its stored pointer refers to is not touched.
    const QList<QTreeWidgetItem*> selected = ListViewFiles->selectedItems();
    for (QTreeWidgetItem* entry : selected) delete entry;
}

void TFormYarvMain::ShowPublished(std::string_view button, bool published) {
    // The button's own picture is kept in the property "PlainIcon" the first time.
    QToolButton* b = NamedControl<QToolButton>(button);
    // Stored just once: after a publish the button shows the check mark, and storing that would
    // lose the original picture.
    if (!b->property("PlainIcon").isValid()) b->setProperty("PlainIcon", b->icon());
    b->setProperty("Published", published);
    b->setIcon(published ? b->style()->standardIcon(QStyle::SP_DialogApplyButton) : b->property("PlainIcon").value<QIcon>());
}

void TFormYarvMain::ShowLoggingState(bool on) {
    QToolButton* button = AdvGlowButtonExtrasLogin;
    const QSignalBlocker blocker(button);
    // The button is not made checkable when it is built, so OnToggled accepts it from here on.
    button->setCheckable(true);
    button->setChecked(on);
    button->setIcon(LoggingStatePicture(on));
    button->setProperty("LoggingState", on ? "on" : "off");
}

void TFormYarvMain::PlaceFileFrame() {
    // The File menu drops down from under the ribbon's tab row over the whole width, so no part
    // of the ribbon shows beside it.
    const int top = AdvToolBarPagerMain->geometry().top() + AdvToolBarPagerMain->tabBar()->height();
    // With the ribbon at y = 30 and tabs 26 pixels high the menu starts at 56 and, in a window 760
    // high, gets 704 pixels; 200 is the least it is given.
    FrameFileMain->setGeometry(0, top, width(), qMax(200, height() - top));
}

void TFormYarvMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The frame is in no layout, so its size has to be renewed by hand here.
    PlaceFileFrame();
    KeepBusyWindowsCentred();
}

void TFormYarvMain::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    KeepBusyWindowsCentred();
}

void TFormYarvMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again after hiding or minimizing; FormShow belongs to the first one.
    if (shownOnce_) return;
    shownOnce_ = true;
    // FormShow runs from the event loop, so a command-line run that ends the program ends the
    // loop it runs in.
    QTimer::singleShot(0, this, [this] { controller_->Window().FormShow(); });
}

void TFormYarvMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event comes for gaining and for losing activation, and the test lets the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) controller_->Window().FormActivate();
}

void TFormYarvMain::closeEvent(QCloseEvent* event) {
    // While a worker runs nothing may close the window (the busy guard).
    if (controller_->Window().IsBusy()) {
        event->ignore();
        return;
    }
    // A false answer keeps the window open. The question is asked after the busy test, so that it
    // does not come up while a worker runs.
    if (!controller_->Window().FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Reached when nothing objects any more. Closed is sent last, after FormClose has returned and
    // the event is accepted.
    controller_->Window().FormClose();
    event->accept();
    emit Closed();
}

// ---------------------------------------------------------------------------------------------
// Picture boxes

namespace {

QImage DecodePicture(const TPictureBytes& bytes, const char* format, QString& error) {
    QBuffer buffer;
    // setData copies the bytes, so the buffer does not depend on the caller's array.
    buffer.setData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The named format is binding: data of another kind fails instead of being decoded by what its
    // content looks like.
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kPictureAllocationLimitMb);
    QImage image = reader.read();
    // error is written on failure alone; the null image is the sign to test.
    if (image.isNull()) error = reader.errorString();
    return image;
}

// FitImage inside a layout: the box may shrink below its designed size for the time it shows a
// picture, and the layout keeps the size FitImage chose (a stretched picture in a box of
// another aspect ratio would be distorted).
void FitIntoBox(QLabel* box) {
    // An earlier fit may have made the box smaller, so the measure is the designed size and not
    // the present one. A missing property gives an invalid size, and kSplashBoxSize steps in.
    const QSize designed = box->property(kDesignedSizeProperty).toSize();
    const int width = designed.width() > 0 ? designed.width() : TFormYarvMain::kSplashBoxSize;
    const int height = designed.height() > 0 ? designed.height() : TFormYarvMain::kSplashBoxSize;
    // Lifts the fixed size left by the last call, up to the designed size, so that FitImage can
    // choose anew.
    box->setMinimumSize(0, 0);
    box->setMaximumSize(width, height);
    FitImage(box, width, height);
    box->setFixedSize(box->size());
}

}  // namespace

bool TFormYarvMain::ShowPicture(std::string_view box, const TPictureBytes& bytes, const char* format, TPictureFit fit,
                                std::string& error) {
    QLabel* label = NamedControl<QLabel>(box);
    // Cleared before decoding, so a picture that fails leaves an empty box and not the previous
    // picture.
    ClearPicture(box, fit);
    QString why;
    const QImage image = DecodePicture(bytes, format, why);
    if (image.isNull()) {
        error = why.isEmpty() ? std::string("the picture cannot be decoded") : why.toStdString();
        return false;
    }
    label->setPixmap(QPixmap::fromImage(image));
    if (fit == TPictureFit::IntoBox) FitIntoBox(label);
    return true;
}

void TFormYarvMain::ClearPicture(std::string_view box, TPictureFit fit) {
    QLabel* label = NamedControl<QLabel>(box);
    ClearImage(label);
    if (fit == TPictureFit::IntoBox) FitIntoBox(label);
}

// Encodes the pixmap the box holds anew; the bytes once given to ShowPicture are not kept. An
// empty result means no picture or a format that could not be written.
TPictureBytes TFormYarvMain::EncodedPicture(std::string_view box, const char* format) const {
    const QPixmap picture = NamedControl<QLabel>(box)->pixmap();
    if (picture.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.toImage().save(&buffer, format)) return {};
    // Copied out of the local QByteArray, which ends with the function.
    return TPictureBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size());
}

// ---------------------------------------------------------------------------------------------
// Events of the controls

namespace {

// A handler let an exception out: a fault of the program, which the publisher is told of and the
// log keeps, while the window goes on.
void ReportHandlerFault(const std::string& control, const std::string& what) {
    const std::string text = "The command of \"" + control + "\" failed: " + what;
    try {
        // The log comes first, so the fault is kept even if the message box fails.
        GetLog().Error(text);
        ShowErrorBox(text);
    } catch (...) {
        // The report itself failed: nothing more can be done here.
    }
}

}  // namespace

// Wraps a handler before it is connected. The name is copied into a string because the string_view
// may be gone when the event comes, and the handler is moved into the wrapper, which lives as long
// as the connection.
template <typename... Args>
std::function<void(Args...)> TFormYarvMain::Guarded(std::string_view control, std::function<void(Args...)> handler) {
    return [name = std::string(control), handler = std::move(handler)](Args... args) {
        // Nothing may leave a Qt event: the fault is logged and shown, and the window goes on.
        try {
            handler(args...);
        } catch (const std::exception& e) {
            ReportHandlerFault(name, e.what());
        } catch (...) {
            ReportHandlerFault(name, "unknown exception");
        }
    };
}

// Searches for QObject where NamedControl wants a widget type, so that menu actions are found too.
QObject* TFormYarvMain::NamedObject(std::string_view control) const {
    const QString name = QString::fromUtf8(control.data(), static_cast<qsizetype>(control.size()));
    if (QObject* found = findChild<QObject*>(name)) return found;
    throw std::logic_error("The main window has no control " + std::string(control));
}

void TFormYarvMain::OnClicked(std::string_view control, std::function<void()> handler) {
    QObject* sender = NamedObject(control);
    auto slot = Guarded(control, std::move(handler));
    QMetaObject::Connection connection;
    // The types are tried in turn, since each has a signal of its own. Buttons and actions pass a
    // checked flag, which the small lambda drops; a click handler takes no argument.
    if (auto* button = qobject_cast<QAbstractButton*>(sender)) {
        connection = connect(button, &QAbstractButton::clicked, this, [slot] { slot(); });
    } else if (auto* label = qobject_cast<TClickableLabel*>(sender)) {
        connection = connect(label, &TClickableLabel::clicked, this, slot);
    } else if (auto* action = qobject_cast<QAction*>(sender)) {
        connection = connect(action, &QAction::triggered, this, [slot] { slot(); });
    } else {
        // Thrown while the events are being connected, so a control of the wrong type shows at
        // once and not at the first click.
        throw std::logic_error("The control " + std::string(control) + " cannot be clicked");
    }
    // Kept for the destructor, which cuts the connection before the controller goes.
    handlerConnections_.push_back(connection);
}

void TFormYarvMain::OnToggled(std::string_view control, std::function<void(bool)> handler) {
    QAbstractButton* button = NamedControl<QAbstractButton>(control);
    // A button that cannot be checked would never send toggled, so the mistake is reported at
    // once.
    if (!button->isCheckable()) throw std::logic_error("The control " + std::string(control) + " cannot be checked");
    handlerConnections_.push_back(connect(button, &QAbstractButton::toggled, this, Guarded(control, std::move(handler))));
}

// activated follows a choice by the user, also when the same entry is picked again; SetChoiceIndex
// and SelectChoice do not trigger it.
void TFormYarvMain::OnActivated(std::string_view control, std::function<void(int)> handler) {
    handlerConnections_.push_back(
        connect(NamedControl<QComboBox>(control), &QComboBox::activated, this, Guarded(control, std::move(handler))));
}

void TFormYarvMain::OnTextChanged(std::string_view control, std::function<void(const std::string&)> handler) {
    // textChanged also follows a change by the program; SetControlText with silent set is the way
    // around the handler.
    auto slot = Guarded(control, std::move(handler));
    handlerConnections_.push_back(connect(NamedControl<QLineEdit>(control), &QLineEdit::textChanged, this,
                                          [slot](const QString& text) { slot(text.toStdString()); }));
}

void TFormYarvMain::OnSelectionChanged(std::string_view control, std::function<void()> handler) {
    auto slot = Guarded(control, std::move(handler));
    QObject* list = NamedObject(control);
    // Trees and lists have separate signals of the same name, hence the two branches; both say
    // that the selection changed, not what it is now.
    if (auto* tree = qobject_cast<QTreeWidget*>(list)) {
        handlerConnections_.push_back(connect(tree, &QTreeWidget::itemSelectionChanged, this, slot));
    } else if (auto* entries = qobject_cast<QListWidget*>(list)) {
        handlerConnections_.push_back(connect(entries, &QListWidget::itemSelectionChanged, this, slot));
    } else {
        throw std::logic_error("The control " + std::string(control) + " has no selection");
    }
}

// The handler gets path and tag of the clicked item. A project entry has its path and tag 0, a
// heading or the create item an empty path and its own tag.
void TFormYarvMain::OnEntryClicked(std::string_view control, std::function<void(const TListEntryClick&)> handler) {
    auto slot = Guarded(control, std::move(handler));
    handlerConnections_.push_back(
        connect(NamedControl<QListWidget>(control), &QListWidget::itemClicked, this, [this, slot](QListWidgetItem* item) {
            // The command may refill, hide or replace the list and its entry widgets, ask a
            // question or open a project: it runs from the event loop once the list's click has
            // returned, never while the list still works on the entry.
            const TListEntryClick click{item->data(Qt::UserRole).toString().toStdString(), item->data(kTagRole).toInt()};
            // click is a copy and does not refer to the item, which may be deleted before the
            // timer fires.
            QTimer::singleShot(0, this, [slot, click] { slot(click); });
        }));
}

void TFormYarvMain::OnEntryCheckedByUser(std::string_view control, std::function<void()> handler) {
    QListWidget* list = NamedControl<QListWidget>(control);
    // The list owns the filter, so the pointer in the connection below stays valid as long as the
    // list can send the signal.
    auto* filter = new TUserCheckFilter(list);
    // Two installations are needed: keys go to the list itself, mouse events to its viewport.
    list->installEventFilter(filter);
    list->viewport()->installEventFilter(filter);
    auto slot = Guarded(control, std::move(handler));
    handlerConnections_.push_back(connect(list, &QListWidget::itemChanged, this, [filter, slot] {
        if (filter->ByUser()) slot();
    }));
}

// The signal comes because the label does not open links itself; with setOpenExternalLinks(true)
// the handler would not run.
void TFormYarvMain::OnLinkActivated(std::string_view control, std::function<void(const std::string&)> handler) {
    auto slot = Guarded(control, std::move(handler));
    handlerConnections_.push_back(connect(NamedControl<QLabel>(control), &QLabel::linkActivated, this,
                                          [slot](const QString& link) { slot(link.toStdString()); }));
}

void TFormYarvMain::OnRibbonPageChanging(std::function<void(int, int)> handler) {
    // The pager's name goes into Guarded just for the fault report, since no lookup by name is
    // needed: the field is at hand.
    handlerConnections_.push_back(connect(AdvToolBarPagerMain, &TRibbonPager::PageChanging, this,
                                          Guarded("AdvToolBarPagerMain", std::move(handler))));
}

void TFormYarvMain::OnRibbonPageChanged(std::function<void(int)> handler) {
    handlerConnections_.push_back(connect(AdvToolBarPagerMain, &TRibbonPager::PageChanged, this,
                                          Guarded("AdvToolBarPagerMain", std::move(handler))));
}

void TFormYarvMain::OnRibbonHelp(std::function<void()> handler) {
    handlerConnections_.push_back(connect(AdvToolBarPagerMain, &TRibbonPager::HelpClicked, this,
                                          [slot = Guarded("AdvToolBarPagerMain", std::move(handler))] { slot(); }));
}

// ---------------------------------------------------------------------------------------------
// File menu

void TFormYarvMain::OnFileMenuShown(std::function<void()> handler) {
    handlerConnections_.push_back(
        connect(FileFrame, &TFrameFile::Shown, this, [slot = Guarded("FrameFileMain", std::move(handler))] { slot(); }));
}

void TFormYarvMain::ShowFileMenuPanel(TFileMenuPanel panel) {
    // Each of these calls also fills its panel anew before showing it.
    switch (panel) {
        case TFileMenuPanel::Recent:
            FileFrame->ShowRecentPanel();
            break;
        case TFileMenuPanel::Create:
            FileFrame->ShowCreatePanel();
            break;
        case TFileMenuPanel::Copy:
            FileFrame->ShowCopyPanel();
            break;
    }
}

// Empty while no project has been set; the path may also name a file that no longer exists.
std::string TFormYarvMain::ProjectToCopy() const { return FileFrame->ProjectToCopy.Path; }

// ---------------------------------------------------------------------------------------------
// Busy windows

TFormProgress* TFormYarvMain::ProgressWindow() {
    // Created at the first request and reused afterwards. The unique_ptr deletes it before the
    // window's own children are deleted, and a deleted child leaves its parent's list, so nothing
    // is freed twice.
    if (!progress_) {
        progress_ = std::make_unique<TFormProgress>(this);
        progress_->installEventFilter(this);
    }
    return progress_.get();
}

TFormProgressGif* TFormYarvMain::ProgressGifWindow() {
    if (!progressGif_) {
        progressGif_ = std::make_unique<TFormProgressGif>(this);
        progressGif_->installEventFilter(this);
    }
    return progressGif_.get();
}

// Starts a busy phase: the window is locked, the progress window gets the work and is placed and
// then shown. EndBusyLook has to follow with the same look, since it hides the window that belongs
// to the look it is given.
void TFormYarvMain::ShowBusyLook(TBusyLook look, TWorkProgress* work) {
    setCursor(Qt::WaitCursor);
    SetInputEnabled(false);
    QWidget* busy = nullptr;
    if (look == TBusyLook::Progress) {
        TFormProgress* progress = ProgressWindow();
        progress->ShowWork(work);
        progress->FlashPlayerControlProgress->Play();
        busy = progress;
    } else {
        TFormProgressGif* progress = ProgressGifWindow();
        progress->ShowWork(work);
        progress->JvGIFAnimator->Play();
        busy = progress;
    }
    // Placed before it is shown, so it does not appear elsewhere and jump.
    CentreBusyWindow(busy);
    // A window manager may place a window it maps by its own rule: the first moves it makes are
    // taken back (a few, so that a manager that insists is not fought for ever).
    busyCorrections_ = 3;
    busy->show();
}

QPoint TFormYarvMain::BusyWindowPlace(const QWidget* busy) const {
    // Across: the window's left edge plus half of what its width leaves. Down: the middle of its
    // client area, never over its title bar. It follows the window when that moves or changes
    // size (moveEvent, resizeEvent).
    const QRect client = geometry();
    // With the window at x = 100, 1100 wide, and a busy window 300 wide: 100 + 800 / 2 = 500.
    // Down, with the client area from 50 and 760 high and a busy window 160 high: 50 + 600 / 2 =
    // 350.
    return {x() + (width() - busy->width()) / 2, client.y() + (client.height() - busy->height()) / 2};
}

void TFormYarvMain::CentreBusyWindow(QWidget* busy) const { busy->move(BusyWindowPlace(busy)); }

bool TFormYarvMain::eventFilter(QObject* watched, QEvent* event) {
    // A window not created yet gives a null pointer, which no watched object equals.
    const bool busyWindow = watched == progress_.get() || watched == progressGif_.get();
    if (busyWindow && event->type() == QEvent::Move && busyCorrections_ > 0) {
        auto* busy = static_cast<QWidget*>(watched);
        // A move to the right place costs no correction; this covers the event that
        // CentreBusyWindow itself causes.
        if (busy->isVisible() && busy->pos() != BusyWindowPlace(busy)) {
            // Counted down before moving, since the move can bring the next Move event into this
            // function at once.
            --busyCorrections_;
            CentreBusyWindow(busy);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Follows the main window without using up corrections, and skips windows that are not created or
// not visible.
void TFormYarvMain::KeepBusyWindowsCentred() {
    for (QWidget* busy : {static_cast<QWidget*>(progress_.get()), static_cast<QWidget*>(progressGif_.get())})
        if (busy != nullptr && busy->isVisible()) CentreBusyWindow(busy);
}

void TFormYarvMain::EndBusyLook(TBusyLook look) {
    unsetCursor();
    SetInputEnabled(true);
    if (look == TBusyLook::Progress) {
        if (progress_) {
            progress_->FlashPlayerControlProgress->Stop();
            // Takes back the pointer to the work, so the kept window does not hold on to a work
            // object that may end now.
            progress_->ShowWork(nullptr);
            progress_->hide();
        }
    } else if (progressGif_) {
        progressGif_->JvGIFAnimator->Stop();
        progressGif_->ShowWork(nullptr);
        progressGif_->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// Splash, start help, log window, About

void TFormYarvMain::ShowSplash(const std::string& versionText, const TSplashTiming& timing) {
    // Stored in splash_ so that CloseSplash and HideSplash can reach it; both do nothing while
    // there is none.
    splash_ = new TfrmSplash(this, timing);
    splash_->ShowSplashWindow(versionText);
}

void TFormYarvMain::CloseSplash() {
    if (splash_) splash_->CloseSplash();
}

void TFormYarvMain::HideSplash() {
    if (splash_) splash_->hide();
}

void TFormYarvMain::CreateHelperWindows(const std::string& programFile) {
    // The function may be called again: a window is created when it does not exist yet and kept
    // otherwise.
    ProgressWindow();
    ProgressGifWindow();
    if (!startHelp_) {
        auto* help = new TFormStartHelp(programFile, this);
        // startHelpClosed_ is read when the dialog closes, so the handler may be set before or
        // after the dialog is created, and may be missing.
        connect(help, &QDialog::finished, this, [this] {
            if (startHelpClosed_) startHelpClosed_();
        });
        startHelp_ = help;
    }
    if (!logWindow_) logWindow_ = new TFormZyLog(this);
}

bool TFormYarvMain::HasStartHelp() const { return !startHelp_.isNull(); }

bool TFormYarvMain::StartHelpShown() const { return startHelp_ && startHelp_->isVisible(); }

void TFormYarvMain::ShowStartHelp() {
    if (!startHelp_) return;
    // Its "do not display" box starts unticked at every showing, as at start-up.
    if (auto* help = qobject_cast<TFormStartHelp*>(startHelp_.data())) help->TrCheckBoxDoNotDisplay->setChecked(false);
    // show() does not bring a window to the front that is already visible, so raise() follows.
    startHelp_->show();
    startHelp_->raise();
}

void TFormYarvMain::RaiseStartHelp() {
    if (startHelp_) startHelp_->raise();
}

void TFormYarvMain::ActivateStartHelp() {
    // Asks for the keyboard focus as well, where raise() changes the stacking alone.
    if (startHelp_) startHelp_->activateWindow();
}

void TFormYarvMain::OnStartHelpClosed(std::function<void()> handler) {
    // One handler is kept: a second call replaces the first. The destructor empties it.
    startHelpClosed_ = Guarded("StartHelp", std::move(handler));
}

void TFormYarvMain::ShowAbout(const std::string& programFile) {
    // On the stack, because ShowAbout returns after the box has been closed; the box is gone with
    // the function.
    TfrmAboutBox about(this);
    about.ShowAbout(programFile);
}

QWidget* TFormYarvMain::ActiveSheet() const { return AdvPageControlMain->currentWidget(); }

// ---------------------------------------------------------------------------------------------
// The window itself

void TFormYarvMain::TranslateControls(TLanguage& language) { TranslateForm(language, this); }

// close() leads to closeEvent, so the busy test and the close query still decide whether the
// window goes.
void TFormYarvMain::CloseWindowLater() {
    // Queued: the close runs from the event loop, after the command that asked for it.
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

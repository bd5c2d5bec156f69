/*
 * Small builders that make a widget, name it through Named, give it its text id and hand it back
 * ready for a layout. Ownership follows Qt's parent chain, so callers keep plain pointers and
 * delete nothing. The ribbon is built from the outside in: RibbonPage gives a page its row layout,
 * and ToolBar relies on that layout when it adds a bar. Sheets work alike: Sheet makes the tab,
 * SheetColumn puts a scrolled body into it, and BodyOf leads from the column back to that body.
 */
#include "generator/YarvPageKit.h"

#include <QHBoxLayout>
#include <QScrollArea>

#include "generator/YarvWidgets.h"

QLabel* Heading(QWidget* parent, const char* name, int tag) {
    auto* label = Named(new QLabel(parent), name, tag);
    QFont f = label->font();
    // Relative to the font the label starts with, so a 10 point font gives a 15 point heading.
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    label->setFont(f);
    return label;
}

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

QIcon ThemeIcon(const QWidget* widget, std::initializer_list<const char*> themeNames, QStyle::StandardPixmap fallback,
                int pixels) {
    QIcon icon;
    for (const char* name : themeNames) {
        // The first name the theme knows wins, so list the preferred name first. If none is known,
        // icon is still null after the loop and the style's picture is used.
        icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull()) break;
    }
    if (icon.isNull()) icon = widget->style()->standardIcon(fallback);
    const QSize size(pixels, pixels);
    // actualSize can be smaller than the size asked for, but not larger. One full side is enough:
    // a 32 x 20 picture for 32 pixels is returned as it is, since scaling with kept proportions
    // could not enlarge it. A 16 x 16 picture is scaled to 32 x 32.
    const QSize available = icon.actualSize(size);
    if (available.width() >= pixels || available.height() >= pixels) return icon;
    // Only a smaller picture: scaled up once, so that it takes the row's full height.
    return QIcon(icon.pixmap(available).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

namespace {

// A ribbon button is at least kGlowButtonWidth wide, wider where its caption needs it. The floor
// lives in the size hints rather than in setMinimumWidth: a fixed minimum width would replace the
// caption's width as the least the layout may give the button, so the window's minimum size would
// count a long caption (German) as only kGlowButtonWidth wide and cut it off.
constexpr int kGlowButtonWidth = 72;

class TGlowButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    // expandedTo takes the larger value of each side: a hint of 50 x 60 becomes 72 x 60, while 110
    // x 60 stays. The 0 leaves the height to the base class.
    QSize sizeHint() const override { return QToolButton::sizeHint().expandedTo(QSize(kGlowButtonWidth, 0)); }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

QToolButton* GlowButton(QWidget* parent, const char* name, int tag, std::initializer_list<const char*> themeNames,
                        QStyle::StandardPixmap icon) {
    QToolButton* button = Named(new TGlowButton(parent), name, tag);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(ThemeIcon(parent, themeNames, icon));
    button->setIconSize(QSize(kRibbonIconSize, kRibbonIconSize));
    button->setAutoRaise(true);
    // Minimum makes the size hint the least width but lets the button grow; Fixed holds the height
    // at the hint.
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return button;
}

QGroupBox* ToolBar(QWidget* page, const char* name, int tag, std::initializer_list<QToolButton*> buttons) {
    auto* bar = Named(new QGroupBox(page), name, tag);
    bar->setAlignment(Qt::AlignHCenter);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    for (QToolButton* button : buttons) {
        // The buttons exist before the bar and so arrive with another parent. From here the bar
        // owns them, and they are hidden and deleted with it.
        button->setParent(bar);
        row->addWidget(button);
    }
    // The page must already have a layout, as one from RibbonPage does; without it layout() is
    // null.
    page->layout()->addWidget(bar);
    return bar;
}

QWidget* RibbonPage(TRibbonPager* pager, const char* name, int tag) {
    auto* page = Named(new QWidget(), name, tag);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);
    pager->AddPage(page);
    return page;
}

QWidget* Sheet(QTabWidget* pages, const char* name) {
    auto* sheet = Named(new QWidget(), name);
    // addTab makes the tab widget the sheet's parent. The tab's text is the bare object name, not
    // a translated text.
    pages->addTab(sheet, QString::fromLatin1(name));
    return sheet;
}

QVBoxLayout* SheetColumn(QWidget* sheet) {
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(sheet);
    // The body follows the width of the visible area, which lets word-wrapped labels wrap instead
    // of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setObjectName(sheet->objectName() + "Body");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    // The body must have its layout before setWidget, otherwise Qt does not show it. Controls may
    // still be added to the column afterwards.
    scroll->setWidget(body);
    outer->addWidget(scroll);
    return column;
}

// Works because the column is installed directly on the body. A nested layout would also give the
// widget of its outermost layout.
QWidget* BodyOf(QVBoxLayout* column) { return column->parentWidget(); }

QGroupBox* Group(QWidget* parent, const char* name, int tag) {
    auto* group = Named(new QGroupBox(parent), name, tag);
    auto* column = new QVBoxLayout(group);
    // When a grid makes the group taller than its controls need, the spare height gathers below
    // them.
    column->setAlignment(Qt::AlignTop);
    return group;
}

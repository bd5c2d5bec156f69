#pragma once
// The parts the main window's ribbon and pages are built from: named controls (objectName and
// text id, see TranslateForm), the ribbon's buttons, toolbars and pages, and the scrolled column
// of a sheet of the page area. Each page of the window (Yarv*Page) builds its sheet from these.

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>

#include "generator/RibbonPager.h"
#include "shared/gui/languageForms.h"

// The size of the ribbon's icons.
constexpr int kRibbonIconSize = 32;

// The size a picture box was designed with (the box fits pictures into it).
constexpr const char* kDesignedSizeProperty = "DesignedSize";

// The picture boxes' designed size (the pictures page fits pictures into it).
constexpr int kSplashBoxSize = 128;

// The widget with its object name and, unless 0, its text id.
template <typename T>
T* Named(T* widget, const char* name, int tag = 0) {
    widget->setObjectName(QString::fromLatin1(name));
    if (tag != 0) SetControlTag(widget, tag);
    return widget;
}

// A page's heading: a larger bold label.
QLabel* Heading(QWidget* parent, const char* name, int tag);
// A word-wrapping label.
QLabel* Label(QWidget* parent, const char* name, int tag);
QCheckBox* Check(QWidget* parent, const char* name, int tag);
QLineEdit* Edit(QWidget* parent, const char* name);
QPushButton* Button(QWidget* parent, const char* name, int tag);
// A flat button drawn as a link.
QPushButton* LinkButton(QWidget* parent, const char* name, int tag);

// A picture of the icon theme (the desktop's, else the freedesktop theme we install), else the
// style's own; one the size of the ribbon's icons, so every caption of a row sits at one height.
QIcon ThemeIcon(const QWidget* widget, std::initializer_list<const char*> themeNames, QStyle::StandardPixmap fallback,
                int pixels = kRibbonIconSize);

// A ribbon button: its caption under its picture.
QToolButton* GlowButton(QWidget* parent, const char* name, int tag, std::initializer_list<const char*> themeNames,
                        QStyle::StandardPixmap icon);
// A ribbon toolbar: a row of buttons with its caption, added to the ribbon page.
QGroupBox* ToolBar(QWidget* page, const char* name, int tag, std::initializer_list<QToolButton*> buttons);
// A page of the ribbon, a row the toolbars are added to.
QWidget* RibbonPage(TRibbonPager* pager, const char* name, int tag);

// A sheet of the page area, added as its last tab.
QWidget* Sheet(QTabWidget* pages, const char* name);
// The scrolled column of a sheet; its widget (BodyOf) is the parent of the sheet's controls.
QVBoxLayout* SheetColumn(QWidget* sheet);
QWidget* BodyOf(QVBoxLayout* column);
// A group box whose controls stand in one column (AddAll).
QGroupBox* Group(QWidget* parent, const char* name, int tag);

template <typename... W>
void AddAll(QGroupBox* group, W*... widgets) {
    (group->layout()->addWidget(widgets), ...);
}

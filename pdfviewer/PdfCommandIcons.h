#pragma once
// The icons of the viewer control's commands. The desktop's icon theme gives the icon where a
// standard name fits (Tango where the desktop names no theme of its own); every other command of
// a bar gets a small picture drawn here from lines and shapes. No picture is ever a letter or a
// font glyph: a symbol font may be missing (a stock system has no glyph for a hand), and a
// letter would be the English initial of the command in every language.

#include <QIcon>
#include <QString>

// Makes Tango the fallback icon theme where the desktop names none of its own (or only the
// "hicolor" base theme). Qt fixes a theme's fallback when it first looks into that theme, so this
// runs before the first icon is asked for (the reader's start-up, the window, the control); a
// later call also drops the theme lookups Qt has made so far, so the fallback holds from then on.
void PreparePdfIconTheme();

// The icon of a command: from the theme when it has one under the command's standard name, else
// the drawn picture; null for a command without either (zoom percentages, pane switches: they
// appear in menus only, as text).
QIcon PdfCommandIcon(const QString& command);

// The drawn picture of a command; null when the command has none.
QIcon PdfDrawnCommandIcon(const QString& command);

/*
 * Turns a command's name into a QIcon, taken from the desktop's icon theme or painted here from
 * lines and shapes. Two tables drive it: one gives a command's theme icon name, the other its
 * drawing function, and the drawing functions share a few helpers. Icon engines put the work off
 * until an icon is measured or painted; the one that can use either source settles on it once and
 * then forwards to that icon. Painted pixmaps are cached inside each engine. PdfCommandIcon sets
 * up the fallback theme before it builds an icon, so that theme lookups made through it already
 * see the fallback.
 */
#include "pdfviewer/PdfCommandIcons.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace {

// Standard icon names of the desktop's icon themes.
QString ThemeIconName(const QString& command) {
    // Keys are compared with their case, unlike FindCommand in the command model, so a caller has
    // to use exactly this spelling. A command that is not listed yields an empty name, which
    // PdfCommandIcon takes to mean that there is no point in asking the theme.
    static const QHash<QString, QString> names = {
        {"Print", "document-print"},         {"Copy", "edit-copy"},
        {"SelectAll", "edit-select-all"},    {"Find", "edit-find"},
        {"ZoomIn", "zoom-in"},               {"ZoomOut", "zoom-out"},
        {"FitPage", "zoom-fit-best"},        {"Zoom100", "zoom-original"},
        {"RotateCW", "object-rotate-right"}, {"RotateCCW", "object-rotate-left"},
        {"FirstPage", "go-first"},           {"PrevPage", "go-previous"},
        {"NextPage", "go-next"},             {"LastPage", "go-last"},
        {"Undo", "edit-undo"},               {"Delete", "edit-delete"},
        {"GoToPage", "go-jump"},             {"SnapshotTool", "camera-photo"},
        {"FindNext", "go-down"},             {"FindPrevious", "go-up"},
    };
    return names.value(command);
}

// ---------------------------------------------------------------------------------------------
// The pictures, drawn in a box of 24 x 24 units.

const QColor kInk(0x3a, 0x3a, 0x3a);
const QColor kTextGrey(0x8c, 0x8c, 0x8c);
const QColor kPaper(Qt::white);
const QColor kMarkupRed(0xc8, 0x32, 0x32);
const QColor kGlass(0xd6, 0xe6, 0xfa);

// Round caps lengthen a stroke by half its width at both ends: a 1.6 wide line that starts at y
// 4.5 paints from 3.7. Shapes need that much room to the edge of the box or they are cut off.
QPen Pen(const QColor& colour, double width = 1.6) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Draws with whatever pen the painter holds at that moment, so the pen has to be set before the
// call.
void Line(QPainter& p, double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

// A sheet of paper with grey lines of text on it.
void Sheet(QPainter& p, const QRectF& r, int lines = 3) {
    // Leaves the grey text pen and the paper brush set on the painter; whoever draws on after a
    // sheet has to choose a pen and brush again.
    p.setPen(Pen(kInk, 1.3));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(Pen(kTextGrey, 1.2));
    // Dividing by one more than the number of lines leaves the same gap above the first and below
    // the last. A sheet 13 high with 3 lines has a step of 3.25 and lines at 3.25, 6.5 and 9.75
    // below its top. With 0 lines the loop does not run and the sheet stays blank.
    const double step = r.height() / (lines + 1);
    for (int i = 1; i <= lines; ++i) Line(p, r.left() + 2.5, r.top() + i * step, r.right() - 2.5, r.top() + i * step);
}

// A filled arrow head with its tip at `tip`, pointing along `direction`.
void ArrowHead(QPainter& p, QPointF tip, QPointF direction, double size, const QColor& colour) {
    // The direction may have any length, as it is scaled to 1 below. A zero vector points nowhere
    // and would mean a division by zero, so nothing is drawn for it.
    const double length = std::hypot(direction.x(), direction.y());
    if (length <= 0) return;
    const QPointF d = direction / length;
    // The direction after a quarter turn. The two rear corners lie 0.6 of the size to either side
    // of the base, so a head of size 5 is 5 long and 6 wide.
    const QPointF n(-d.y(), d.x());
    const QPointF base = tip - d * size;
    QPolygonF head;
    head << tip << base + n * (size * 0.6) << base - n * (size * 0.6);
    // Without an outline the head ends exactly at its tip. The painter is left without a pen, so a
    // line drawn next needs a new one.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

// A line with an arrow head at its end.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, double width = 1.8, double head = 5) {
    // The two points must differ, because the direction is divided by its length below.
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    p.setPen(Pen(colour, width));
    // The line stops 0.8 of the head's size before the tip. With a head of 5 it ends 4 units
    // short, while the head begins 5 units back, so the two overlap by one unit and the round cap
    // of the line stays hidden instead of blunting the tip.
    p.drawLine(from, to - d / length * (head * 0.8));
    ArrowHead(p, to, d, head, colour);
}

// A part of a circle (angles in degrees, counter-clockwise from three o'clock) with an arrow
// head at its end.
void CurvedArrow(QPainter& p, QPointF centre, double radius, double start, double sweep) {
    // A positive sweep runs counter-clockwise and a negative one clockwise.
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    // arcTo joins the current point to the start of the arc with a straight line. Moving to that
    // start first keeps a stray line from the origin out of the picture.
    arc.arcMoveTo(box, start);
    // The last few degrees are under the head.
    const double shortened = sweep > 0 ? sweep - 18 : sweep + 18;
    // The arc is cut back towards its start whichever way it runs: a sweep of 180 becomes 162, and
    // -285 becomes -267.
    arc.arcTo(box, start, shortened);
    p.setPen(Pen(kInk, 1.9));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    // The tip belongs at the end of the full sweep, not of the shortened one. The sine is
    // subtracted below because y grows downwards on a painter while the angles run
    // counter-clockwise: centre (12, 15), radius 7, start 0 and sweep 180 put the tip at (5, 15).
    const double end = (start + sweep) * std::numbers::pi / 180.0;
    const double before = (start + shortened) * std::numbers::pi / 180.0;
    const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    const QPointF from(centre.x() + radius * std::cos(before), centre.y() - radius * std::sin(before));
    // The head points along the chord between the end of the shortened arc and the tip, so it
    // follows the bend of the circle.
    ArrowHead(p, tip, tip - from, 6, kInk);
}

// A magnifying glass; sign '+', '-' or 0 for none.
void Magnifier(QPainter& p, char sign, bool frame = false) {
    // The handle comes first. Its round cap reaches back under the rim, and the filled lens
    // painted afterwards covers that end.
    p.setPen(Pen(kInk, 3.2));
    Line(p, 15.2, 15.2, 20.5, 20.5);
    p.setPen(Pen(kInk, 1.8));
    p.setBrush(kGlass);
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    p.setPen(Pen(kInk, 1.8));
    // Both signs share the horizontal bar, and a plus adds the upright one. Any other value leaves
    // the lens empty.
    if (sign == '+' || sign == '-') Line(p, 7, 10, 13, 10);
    if (sign == '+') Line(p, 10, 7, 10, 13);
    if (frame) {
        p.setBrush(Qt::NoBrush);
        p.setPen(Pen(kInk, 1.2));
        p.drawRect(QRectF(7.5, 7.5, 5, 5));
    }
}

// The outline has the same ink as the fill; it rounds the corners and makes the triangle 0.6 units
// larger all round than its three points say.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    p.setPen(Pen(kInk, 1.2));
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF() << a << b << c);
}

// --- One picture per command ------------------------------------------------------------------

void DrawHand(QPainter& p) {
    // An open hand: palm, four fingers and the thumb, as one outline.
    QPainterPath hand;
    // The palm starts at y 10 while the fingers reach down to y 15, so the shapes overlap and can
    // be merged into one outline.
    hand.addRoundedRect(QRectF(6.5, 10, 12.5, 12), 4, 4);
    const struct {
        double X, Top;
    } fingers[] = {{6.6, 5.2}, {9.7, 2.8}, {12.8, 3.4}, {15.9, 5.6}};
    for (const auto& f : fingers) {
        QPainterPath finger;
        // The height is worked out from the top so that each finger ends at y 15 whatever its
        // length: a top of 5.2 gives a height of 9.8.
        finger.addRoundedRect(QRectF(f.X, f.Top, 3.0, 15 - f.Top), 1.5, 1.5);
        hand = hand.united(finger);
    }
    QPainterPath thumb;
    // The thumb is built upright around the origin, which lies near its lower end, so that it can
    // be turned about that point.
    thumb.addRoundedRect(QRectF(-1.5, -7.5, 3.0, 8.5), 1.5, 1.5);
    QTransform turn;
    // The operation added last is applied to the shape first: the thumb is rotated about its own
    // origin, leaning to the left, and then moved to (7.5, 17). In the other order it would swing
    // around the corner of the box.
    turn.translate(7.5, 17);
    turn.rotate(-48);
    hand = hand.united(turn.map(thumb));
    p.setPen(Pen(kInk, 1.2));
    p.setBrush(QColor(0xf6, 0xd8, 0xb4));
    p.drawPath(hand.simplified());
    p.setPen(Pen(QColor(0xa0, 0x78, 0x50), 0.9));
    // Short creases in the middle of the gaps between neighbouring fingers: the first ends at 9.6
    // and the second begins at 9.7, hence 9.65. They are drawn after the filled hand, which would
    // cover them.
    for (double x : {9.65, 12.75, 15.85}) Line(p, x, 9.5, x, 12.5);
}

void DrawTextCursor(QPainter& p) {
    p.setPen(Pen(kInk, 1.8));
    Line(p, 12, 4.5, 12, 19.5);
    // The cross strokes stop one unit before the axis of the stem on either side, which gives the
    // forked ends of a text cursor.
    Line(p, 8.5, 3.5, 11, 3.5);
    Line(p, 13, 3.5, 15.5, 3.5);
    Line(p, 8.5, 20.5, 11, 20.5);
    Line(p, 13, 20.5, 15.5, 20.5);
}

void DrawCamera(QPainter& p) {
    p.setPen(Pen(kInk, 1.3));
    p.setBrush(QColor(0xd4, 0xd4, 0xd4));
    // Painted before the body, whose top edge at y 8 then covers the lower edge of this part at
    // 8.5.
    p.drawRect(QRectF(8, 5, 6, 3.5));
    p.drawRoundedRect(QRectF(3, 8, 18, 11.5), 2, 2);
    p.setBrush(kGlass);
    p.drawEllipse(QPointF(12, 13.7), 3.8, 3.8);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(12, 13.7), 1.2, 1.2);
}

void DrawWholePage(QPainter& p) {
    Sheet(p, QRectF(6.5, 5.5, 11, 13), 3);
    QPen dashed = Pen(QColor(0x28, 0x64, 0xc8), 1.2);
    // Dash lengths count in pen widths: with a width of 1.2 a dash is 2.4 and a gap 1.8 units
    // long. The round caps then take 0.6 from the gap at each end.
    dashed.setDashPattern({2, 1.5});
    p.setPen(dashed);
    // Sheet leaves the paper brush set. With it the frame would be filled with white and hide the
    // sheet just drawn.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3, 2.5, 18, 19));
}

void DrawSelectAll(QPainter& p) {
    Sheet(p, QRectF(5, 2.5, 14, 19), 4);
    QPen dashed = Pen(QColor(0x28, 0x64, 0xc8), 1.2);
    dashed.setDashPattern({2, 1.5});
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    // This frame lies inside the sheet, around its text, whereas DrawWholePage puts it around the
    // whole sheet.
    p.drawRect(QRectF(6.5, 5, 11, 14));
}

void DrawCopy(QPainter& p) {
    Sheet(p, QRectF(3.5, 2.5, 11, 14), 3);
    // The second sheet has to come last: its opaque paper covers a corner of the first, which
    // makes it lie in front.
    Sheet(p, QRectF(9.5, 7.5, 11, 14), 3);
}

void DrawPrinter(QPainter& p) {
    p.setPen(Pen(kInk, 1.3));
    p.setBrush(kPaper);
    p.drawRect(QRectF(7, 3, 10, 6.5));
    p.setBrush(QColor(0xc8, 0xc8, 0xc8));
    p.drawRoundedRect(QRectF(2.5, 9, 19, 8.5), 1.5, 1.5);
    p.setBrush(QColor(0x50, 0xb0, 0x50));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(18.5, 11.5), 1, 1);
    // Drawn after the body, so that the printed page lies over its front and sticks out 4 units
    // below it, from 17.5 to 21.5.
    Sheet(p, QRectF(7, 14, 10, 7.5), 2);
}

void DrawZoomIn(QPainter& p) { Magnifier(p, '+'); }
void DrawZoomOut(QPainter& p) { Magnifier(p, '-'); }
void DrawLoupe(QPainter& p) { Magnifier(p, 0); }
void DrawPanAndZoom(QPainter& p) { Magnifier(p, 0, true); }

void DrawFitPage(QPainter& p) {
    Sheet(p, QRectF(5.5, 2, 13, 20), 0);
    Arrow(p, {12, 12}, {12, 4.5}, kInk, 1.6, 4);
    Arrow(p, {12, 12}, {12, 19.5}, kInk, 1.6, 4);
}

void DrawFitWidth(QPainter& p) {
    p.setPen(Pen(kInk, 1.6));
    Line(p, 2.5, 6, 2.5, 18);
    Line(p, 21.5, 6, 21.5, 18);
    Arrow(p, {12, 12}, {4.5, 12}, kInk, 1.6, 4.5);
    Arrow(p, {12, 12}, {19.5, 12}, kInk, 1.6, 4.5);
}

// The two rotation pictures mirror each other. Clockwise runs from 5 degrees to -280, which is 80;
// counter-clockwise runs from 175 to 460, which is 100. Both heads therefore end just beyond the
// top of the circle.
void DrawRotateCW(QPainter& p) { CurvedArrow(p, {12, 13}, 7.5, 5, -285); }
void DrawRotateCCW(QPainter& p) { CurvedArrow(p, {12, 13}, 7.5, 175, 285); }
// Back along the way come: an arc over the top, its head on the left pointing down.
void DrawBack(QPainter& p) { CurvedArrow(p, {12, 15}, 7, 0, 180); }
// The mirror image of DrawBack: clockwise over the top from the left, with its head on the right
// at (19, 15).
void DrawForward(QPainter& p) { CurvedArrow(p, {12, 15}, 7, 180, -180); }

void DrawFirstPage(QPainter& p) {
    p.setPen(Pen(kInk, 2.2));
    Line(p, 5.5, 5, 5.5, 19);
    Triangle(p, {18, 5}, {18, 19}, {8, 12});
}
void DrawPrevPage(QPainter& p) { Triangle(p, {16, 5}, {16, 19}, {6.5, 12}); }
void DrawNextPage(QPainter& p) { Triangle(p, {8, 5}, {8, 19}, {17.5, 12}); }
void DrawLastPage(QPainter& p) {
    p.setPen(Pen(kInk, 2.2));
    Line(p, 18.5, 5, 18.5, 19);
    Triangle(p, {6, 5}, {6, 19}, {16, 12});
}
void DrawDown(QPainter& p) { Triangle(p, {5, 8}, {19, 8}, {12, 17.5}); }
void DrawUp(QPainter& p) { Triangle(p, {5, 16}, {19, 16}, {12, 6.5}); }

void DrawGoToPage(QPainter& p) {
    Sheet(p, QRectF(10, 3, 11, 18), 3);
    Arrow(p, {2, 12}, {14, 12}, QColor(0x28, 0x64, 0xc8), 2, 5);
}

// Capital and small letter shapes drawn as lines: the usual sign for "match case".
void DrawMatchCase(QPainter& p) {
    p.setPen(Pen(kInk, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF() << QPointF(2.5, 19) << QPointF(7, 5) << QPointF(11.5, 19));
    // The slanted strokes are at about 4.1 and 9.9 at this height, so the bar ends just inside
    // them.
    Line(p, 4.3, 14, 9.7, 14);
    // The right edge of the bowl, 16.8 + 3.1, falls on the stem at 19.9.
    p.drawEllipse(QPointF(16.8, 15.6), 3.1, 3.4);
    Line(p, 19.9, 11.5, 19.9, 19);
}

// A word between brackets: the sign for "whole words".
void DrawWholeWords(QPainter& p) {
    p.setPen(Pen(kInk, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF() << QPointF(5, 5) << QPointF(2.5, 5) << QPointF(2.5, 19) << QPointF(5, 19));
    p.drawPolyline(QPolygonF() << QPointF(19, 5) << QPointF(21.5, 5) << QPointF(21.5, 19) << QPointF(19, 19));
    p.setPen(Pen(kInk, 1.5));
    // Both letters share one bowl size and differ in the stem: the first has a short one at its
    // right edge (8.5 + 2.4), the second a taller one at its left edge (15.7 - 2.4).
    p.drawEllipse(QPointF(8.5, 14.5), 2.4, 2.6);
    Line(p, 10.9, 11.5, 10.9, 17);
    Line(p, 13.3, 7.5, 13.3, 17);
    p.drawEllipse(QPointF(15.7, 14.5), 2.4, 2.6);
}

void DrawLayoutContinuous(QPainter& p) {
    // The tops are 7.5 apart and a sheet is 6 high, which leaves 1.5 between the pages.
    for (double top : {1.5, 9.0, 16.5}) Sheet(p, QRectF(6, top, 12, 6), 1);
}
void DrawLayoutSingle(QPainter& p) { Sheet(p, QRectF(5.5, 2, 13, 20), 4); }
void DrawLayoutFacing(QPainter& p) {
    Sheet(p, QRectF(2, 4, 9.5, 16), 3);
    Sheet(p, QRectF(12.5, 4, 9.5, 16), 3);
}

// Two lines of text, grey.
void TextLines(QPainter& p, std::initializer_list<double> ys) {
    p.setPen(Pen(kTextGrey, 1.5));
    for (double y : ys) Line(p, 4, y, 20, y);
}

void DrawHighlight(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe0, 0x00));
    // The band is painted before the text, since its solid colour would otherwise cover the line
    // it marks.
    p.drawRect(QRectF(2.5, 9, 19, 7));
    TextLines(p, {5.5, 12.5, 19});
    p.setPen(Pen(kInk, 1.5));
    // The marked line is drawn again in ink over the grey one, so that it stands out from its
    // neighbours.
    Line(p, 4, 12.5, 20, 12.5);
}

void DrawUnderline(QPainter& p) {
    TextLines(p, {6, 12});
    p.setPen(Pen(QColor(0x2e, 0x9a, 0x3a), 2.6));
    Line(p, 3, 17.5, 21, 17.5);
}

void DrawCrossOut(QPainter& p) {
    TextLines(p, {6, 18});
    p.setPen(Pen(kInk, 1.5));
    Line(p, 4, 12, 20, 12);
    p.setPen(Pen(kMarkupRed, 2.4));
    Line(p, 3, 12, 21, 12);
}

void DrawStickyNote(QPainter& p) {
    QPolygonF note;
    note << QPointF(3.5, 3.5) << QPointF(20.5, 3.5) << QPointF(20.5, 15) << QPointF(15, 20.5) << QPointF(3.5, 20.5);
    p.setPen(Pen(QColor(0x8a, 0x70, 0x00), 1.3));
    p.setBrush(QColor(0xff, 0xe6, 0x70));
    p.drawPolygon(note);
    p.setBrush(QColor(0xe0, 0xc0, 0x40));
    // The fold fills the corner that the note's outline leaves out: its slanted side is the cut
    // edge, its right angle lies at (15, 15).
    p.drawPolygon(QPolygonF() << QPointF(15, 20.5) << QPointF(15, 15) << QPointF(20.5, 15));
    p.setPen(Pen(QColor(0x8a, 0x70, 0x00), 1.2));
    for (double y : {8.0, 11.5}) Line(p, 6.5, y, 17.5, y);
    // The last line stops at 12 to stay clear of the fold.
    Line(p, 6.5, 15, 12, 15);
}

void DrawTypewriter(QPainter& p) {
    Sheet(p, QRectF(6.5, 2, 11, 9), 2);
    QPolygonF body;
    body << QPointF(3.5, 10) << QPointF(20.5, 10) << QPointF(22, 20.5) << QPointF(2, 20.5);
    p.setPen(Pen(kInk, 1.3));
    p.setBrush(QColor(0xc8, 0xc8, 0xc8));
    p.drawPolygon(body);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // The limits lie slightly above the last key, so that rounding in the repeated addition cannot
    // drop it. This row has five keys, from 5.5 to 18.5, and the next has four, from 7 to 16.9.
    for (double x = 5.5; x <= 18.6; x += 3.25) p.drawEllipse(QPointF(x, 14), 0.9, 0.9);
    for (double x = 7; x <= 17.1; x += 3.3) p.drawEllipse(QPointF(x, 17.3), 0.9, 0.9);
}

void DrawTextBox(QPainter& p) {
    Sheet(p, QRectF(2.5, 4.5, 19, 15), 3);
}

void DrawCallout(QPainter& p) {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2.5, 3, 19, 12.5), 3, 3);
    QPainterPath tail;
    // The tail starts at y 14, inside the bubble that ends at 15.5. The overlap lets the two merge
    // without a line across the joint.
    tail.addPolygon(QPolygonF() << QPointF(6.5, 14) << QPointF(5, 21.5) << QPointF(12, 14));
    tail.closeSubpath();
    p.setPen(Pen(kInk, 1.3));
    p.setBrush(kPaper);
    p.drawPath(bubble.united(tail).simplified());
    p.setPen(Pen(kTextGrey, 1.3));
    Line(p, 5.5, 7, 18.5, 7);
    Line(p, 5.5, 11, 15, 11);
}

void DrawLine(QPainter& p) {
    p.setPen(Pen(kMarkupRed, 2.2));
    Line(p, 4, 20, 20, 4);
}

void DrawArrowTool(QPainter& p) { Arrow(p, {4, 20}, {20.5, 3.5}, kMarkupRed, 2.2, 6.5); }

void DrawRectangle(QPainter& p) {
    p.setPen(Pen(kMarkupRed, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3.5, 6, 17, 12));
}

void DrawOval(QPainter& p) {
    p.setPen(Pen(kMarkupRed, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2.5, 5.5, 19, 13));
}

void DrawPolygon(QPainter& p) {
    QPolygonF polygon;
    for (int i = 0; i < 5; ++i) {
        // Five corners, 72 degrees apart, the first straight up at (12, 3.8). The pentagon reaches
        // 9 units above its centre but only about 7.3 below it; the centre at 12.8 therefore puts
        // it between 3.8 and 20.1, near the middle of the box.
        const double a = (-90 + i * 72) * std::numbers::pi / 180.0;
        polygon << QPointF(12 + 9 * std::cos(a), 12.8 + 9 * std::sin(a));
    }
    p.setPen(Pen(kMarkupRed, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(polygon);
}

void DrawPolyLine(QPainter& p) {
    p.setPen(Pen(kMarkupRed, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF() << QPointF(2.5, 18) << QPointF(7.5, 7) << QPointF(12.5, 16) << QPointF(16.5, 5)
                               << QPointF(21.5, 12));
}

void DrawCloud(QPainter& p) {
    QPainterPath cloud;
    cloud.addEllipse(QPointF(7.5, 14), 4.5, 4.5);
    // Merges each circle into the shape so far, so that only the outer edge gets a stroke and no
    // arcs show inside.
    const auto add = [&cloud](QPointF c, double r) {
        QPainterPath part;
        part.addEllipse(c, r, r);
        cloud = cloud.united(part);
    };
    add({12.5, 10}, 5.5);
    add({17, 13.5}, 4.5);
    QPainterPath base;
    // Fills the hollows between the circles and gives the cloud a flat bottom at 18.5, level with
    // the left circle.
    base.addRoundedRect(QRectF(7.5, 12, 9.5, 6.5), 2, 2);
    cloud = cloud.united(base);
    p.setPen(Pen(kMarkupRed, 1.8));
    p.setBrush(kPaper);
    p.drawPath(cloud.simplified());
}

void DrawPencil(QPainter& p) {
    // The pencil is drawn lying along the x axis with its point at the origin, then placed at the
    // lower left and turned upwards by 45 degrees. Saving and restoring confines this turn to the
    // pencil and keeps the scale set by the icon engine.
    p.save();
    p.translate(3.5, 20.5);
    p.rotate(-45);
    p.setPen(Pen(kInk, 1.2));
    p.setBrush(QColor(0xf4, 0xdc, 0xb0));
    p.drawPolygon(QPolygonF() << QPointF(0, 0) << QPointF(5, -2.6) << QPointF(5, 2.6));
    p.setBrush(QColor(0x40, 0x78, 0xd0));
    p.drawRect(QRectF(5, -2.6, 13, 5.2));
    p.setBrush(QColor(0xe8, 0x90, 0x98));
    p.drawRect(QRectF(18, -2.6, 3.5, 5.2));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // The lead goes on last and without an outline, over the point of the wood.
    p.drawPolygon(QPolygonF() << QPointF(0, 0) << QPointF(1.8, -0.95) << QPointF(1.8, 0.95));
    p.restore();
}

void DrawStamp(QPainter& p) {
    p.setPen(Pen(kInk, 1.3));
    p.setBrush(QColor(0x8a, 0x5a, 0x3a));
    p.drawEllipse(QPointF(12, 5.5), 3.3, 3.3);
    p.drawRect(QRectF(10.3, 8.5, 3.4, 4));
    p.setBrush(kMarkupRed);
    p.drawRoundedRect(QRectF(4, 12.5, 16, 4.5), 1.2, 1.2);
    p.setPen(Pen(kMarkupRed, 2));
    Line(p, 4, 20.5, 20, 20.5);
}

void DrawEraser(QPainter& p) {
    p.save();
    // The origin becomes the centre of the eraser: its two halves meet at x 0 and turn about that
    // point.
    p.translate(12, 12.5);
    p.rotate(-35);
    p.setPen(Pen(kInk, 1.2));
    p.setBrush(QColor(0xf0, 0xa8, 0xb4));
    p.drawRect(QRectF(-8.5, -4, 8.5, 8));
    p.setBrush(QColor(0xa8, 0xc0, 0xe8));
    p.drawRect(QRectF(0, -4, 8.5, 8));
    // The turn is undone before the line below is drawn, so that the line stays level.
    p.restore();
    p.setPen(Pen(kTextGrey, 1.3));
    Line(p, 3, 21.5, 13, 21.5);
}

void DrawDelete(QPainter& p) {
    p.setPen(Pen(QColor(0xc0, 0x20, 0x20), 2.8));
    Line(p, 6, 6, 18, 18);
    Line(p, 18, 6, 6, 18);
}

using TDraw = void (*)(QPainter&);

// Several commands may share one picture. The result is null for a command without a drawing, and
// callers check for that before they build a TDrawnIconEngine, which calls the function unchecked.
TDraw DrawingOf(const QString& command) {
    static const QHash<QString, TDraw> drawings = {
        {"HandTool", &DrawHand},
        {"SelectTool", &DrawTextCursor},
        {"SnapshotTool", &DrawCamera},
        {"Snapshot.SelectEntirePage", &DrawWholePage},
        {"SelectAll", &DrawSelectAll},
        {"Copy", &DrawCopy},
        {"CopyAsPlainText", &DrawCopy},
        {"CopyAsFormattedText", &DrawCopy},
        {"CopyAsRichContent", &DrawCopy},
        {"Print", &DrawPrinter},
        {"Find", &DrawLoupe},
        {"FindNext", &DrawDown},
        {"FindPrevious", &DrawUp},
        {"FindCaseSensitive", &DrawMatchCase},
        {"FindWholeWords", &DrawWholeWords},
        {"ZoomIn", &DrawZoomIn},
        {"ZoomOut", &DrawZoomOut},
        {"ZoomInTool", &DrawZoomIn},
        {"ZoomOutTool", &DrawZoomOut},
        {"ZoomTo", &DrawLoupe},
        {"LoupeTool", &DrawLoupe},
        {"PanAndZoomTool", &DrawPanAndZoom},
        {"FitPage", &DrawFitPage},
        {"FitWidth", &DrawFitWidth},
        {"RotateCW", &DrawRotateCW},
        {"RotateCCW", &DrawRotateCCW},
        {"LayoutContinuous", &DrawLayoutContinuous},
        {"LayoutSinglePage", &DrawLayoutSingle},
        {"LayoutFacing", &DrawLayoutFacing},
        {"FirstPage", &DrawFirstPage},
        {"PrevPage", &DrawPrevPage},
        {"NextPage", &DrawNextPage},
        {"LastPage", &DrawLastPage},
        {"GoToPage", &DrawGoToPage},
        {"GoBack", &DrawBack},
        {"GoForward", &DrawForward},
        {"GoBackDoc", &DrawBack},
        {"GoForwardDoc", &DrawForward},
        {"Undo", &DrawBack},
        {"HighlightTextTool", &DrawHighlight},
        {"UnderlineTextTool", &DrawUnderline},
        {"CrossOutTextTool", &DrawCrossOut},
        {"StickyNoteTool", &DrawStickyNote},
        {"AddNote", &DrawStickyNote},
        {"AddNoteToSelText", &DrawStickyNote},
        {"TypewriterTool", &DrawTypewriter},
        {"TextBoxTool", &DrawTextBox},
        {"CalloutTool", &DrawCallout},
        {"AnnotProperties", &DrawCallout},
        {"LineTool", &DrawLine},
        {"ArrowTool", &DrawArrowTool},
        {"RectangleTool", &DrawRectangle},
        {"OvalTool", &DrawOval},
        {"PolygonTool", &DrawPolygon},
        {"PolyLineTool", &DrawPolyLine},
        {"CloudTool", &DrawCloud},
        {"PencilTool", &DrawPencil},
        {"StampTool", &DrawStamp},
        {"EraserTool", &DrawEraser},
        {"Delete", &DrawDelete},
    };
    return drawings.value(command, nullptr);
}

// A drawn picture, made when a size of it is first asked for (most actions never show their
// icon in a bar) and kept per size and mode.
class TDrawnIconEngine final : public QIconEngine {
public:
    explicit TDrawnIconEngine(TDraw draw) : draw_(draw) {}

    // The copy takes over the drawing function only and starts with an empty cache.
    QIconEngine* clone() const override { return new TDrawnIconEngine(draw_); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Goes through pixmap(), so painting fills and uses the same cache.
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        // Pictures are square and follow the shorter side: 32 x 20 gives 20. The lower limit of 1
        // avoids an empty pixmap, on which a painter cannot work.
        const int side = std::max(1, std::min(size.width(), size.height()));
        // The mode takes the low 8 bits and the side the bits above: 24 pixels in disabled mode
        // give 24 * 256 + 1 = 6145. The on/off state is left out because the drawing does not
        // depend on it.
        const quint64 key = (quint64(side) << 8) | quint64(mode);
        const auto it = pixmaps_.constFind(key);
        if (it != pixmaps_.constEnd()) return it.value();
        QPixmap drawn = Draw(side);
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            // The current style makes the greyed version, so it matches the other disabled icons
            // of the application. The result is cached and stays as it is if the style changes
            // later.
            drawn = QApplication::style()->generatedIconPixmap(QIcon::Disabled, drawn, &option);
        }
        pixmaps_.insert(key, drawn);
        return drawn;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Must follow the same rule as pixmap(), so that the size reported is the size delivered.
        const int side = std::max(1, std::min(size.width(), size.height()));
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {{16, 16}, {24, 24}, {32, 32}}; }

private:
    QPixmap Draw(int side) const {
        QPixmap pixmap(side, side);
        // A new pixmap has undefined content, so it is cleared before anything is painted on it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Maps the 24 unit box to the pixels asked for. Pen widths grow along with it: at 48
        // pixels a 1.6 wide line is 3.2 pixels wide.
        painter.scale(side / 24.0, side / 24.0);
        draw_(painter);
        // The painter lets go of the pixmap before it is returned.
        painter.end();
        return pixmap;
    }

    TDraw draw_ = nullptr;
    QHash<quint64, QPixmap> pixmaps_;
};

// The theme's icon of the name; null when the theme has no picture of it.
QIcon ThemeIcon(const QString& name) {
    const QIcon themed = QIcon::fromTheme(name);
    // An icon that is not null may still hold no picture. Listed sizes settle it cheaply; for an
    // icon that lists none, a real 24 pixel pixmap is tried next.
    if (!themed.isNull() && !themed.availableSizes().isEmpty()) return themed;
    if (!themed.isNull() && !themed.pixmap(24).isNull()) return themed;
    return {};
}

// The theme's icon of a name, else a drawn picture (else none: a null icon), chosen when the icon is first measured or
// painted: the theme is looked into only for icons that are shown (the first look reads the
// theme's index; a name the theme lacks sends Qt through every theme it inherits from).
class TThemeOrDrawnIconEngine final : public QIconEngine {
public:
    TThemeOrDrawnIconEngine(QString name, TDraw draw) : name_(std::move(name)), draw_(draw) {}

    QIconEngine* clone() const override {
        // A choice already made goes along, so the copy need not search the theme again. A copy
        // made earlier chooses for itself.
        auto* copy = new TThemeOrDrawnIconEngine(name_, draw_);
        copy->icon_ = icon_;
        copy->chosen_ = chosen_;
        return copy;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The size is taken as already multiplied by the scale: 48 at scale 2 becomes 24 at ratio
        // 2, which is 48 real pixels again.
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    // Asking whether the icon is null already forces the choice, and with it the theme lookup.
    bool isNull() override { return Icon().isNull(); }

private:
    const QIcon& Icon() {
        // A separate flag is needed because a null icon is a valid outcome, when the theme has no
        // picture and there is no drawing. Testing the icon itself would repeat the theme search
        // on each call. Once made, the choice stays.
        if (!chosen_) {
            icon_ = ThemeIcon(name_);
            if (icon_.isNull() && draw_) icon_ = QIcon(new TDrawnIconEngine(draw_));
            chosen_ = true;
        }
        return icon_;
    }

    QString name_;
    TDraw draw_ = nullptr;
    QIcon icon_;
    bool chosen_ = false;
};

}  // namespace

void PreparePdfIconTheme() {
    const QString fallback = QIcon::fallbackThemeName();
    // A fallback of the desktop's own stays.
    if (!fallback.isEmpty() && fallback != QLatin1String("hicolor")) return;
    QIcon::setFallbackThemeName(QStringLiteral("Tango"));
    // Where the desktop names no theme either (or only the base theme), Tango is looked into
    // first: the base theme (its index is some 50 KB, read on the first look) is then only read
    // for names Tango lacks, as the last theme every theme inherits from.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) QIcon::setThemeName(QStringLiteral("Tango"));
    // Themes Qt has looked into already keep the fallback they had then: they are read again.
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths());
}

// Leaves the icon theme alone, so it needs no preparation.
QIcon PdfDrawnCommandIcon(const QString& command) {
    const TDraw draw = DrawingOf(command);
    return draw ? QIcon(new TDrawnIconEngine(draw)) : QIcon();
}

QIcon PdfCommandIcon(const QString& command) {
    PreparePdfIconTheme();
    const QString name = ThemeIconName(command);
    const TDraw draw = DrawingOf(command);
    // Without a theme name the answer is known at once. Otherwise the icon may still turn out null
    // when it is first used: Zoom100 has a theme name but no drawing.
    if (name.isEmpty()) return draw ? QIcon(new TDrawnIconEngine(draw)) : QIcon();
    return QIcon(new TThemeOrDrawnIconEngine(name, draw));
}

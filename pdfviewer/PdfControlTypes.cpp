/*
 * Builds and reads the tagged values passed through the control's object model, and checks markups
 * before they are used. Each factory fills an empty value with one variant alternative, and the
 * matching accessor tests for that alternative before reading it, so a wrong kind ends in
 * EPdfControlError. For markups, one function maps the kind to a tool command name, and another
 * tests coordinates first and then the counts the kind needs. Nothing here keeps state between
 * calls.
 */
#include "pdfviewer/PdfControlTypes.h"

#include <cmath>
#include <utility>

TPdfValue TPdfValue::Text(std::string text) {
    TPdfValue v;
    v.value_ = std::move(text);
    return v;
}

TPdfValue TPdfValue::Int(std::int32_t value) {
    TPdfValue v;
    v.value_ = value;
    return v;
}

TPdfValue TPdfValue::Byte(std::uint8_t value) {
    TPdfValue v;
    // The argument's static type selects the variant alternative, so a std::uint8_t stays a byte;
    // passing it as an int would store a 32-bit integer and AsByte would then raise.
    v.value_ = value;
    return v;
}

TPdfValue TPdfValue::Array(TArray items) {
    TPdfValue v;
    v.value_ = std::move(items);
    return v;
}

TPdfValue TPdfValue::Stream(TPdfStream stream) {
    TPdfValue v;
    // A null pointer is stored as a stream too, so IsStream does not tell whether there is one to
    // read.
    v.value_ = std::move(stream);
    return v;
}

namespace {
[[noreturn]] void TypeMismatch(const char* wanted) {
    throw EPdfControlError(std::string("Type mismatch: ") + wanted + " expected");
}
}  // namespace

// The reference points into this value, as with AsArray and AsStream, so it must not outlive the
// value or a new assignment to it.
const std::string& TPdfValue::AsText() const {
    if (!IsText()) TypeMismatch("text");
    return std::get<std::string>(value_);
}

std::int32_t TPdfValue::AsInt() const {
    // Widening goes one way: Byte(1) reads as 1 here, but AsByte refuses Int(1).
    if (IsByte()) return std::get<std::uint8_t>(value_);
    if (!IsInt()) TypeMismatch("integer");
    return std::get<std::int32_t>(value_);
}

std::uint8_t TPdfValue::AsByte() const {
    if (!IsByte()) TypeMismatch("byte");
    return std::get<std::uint8_t>(value_);
}

const TPdfValue::TArray& TPdfValue::AsArray() const {
    if (!IsArray()) TypeMismatch("array");
    return std::get<TArray>(value_);
}

const TPdfStream& TPdfValue::AsStream() const {
    if (!IsStream()) TypeMismatch("stream");
    return std::get<TPdfStream>(value_);
}

const char* PdfMarkupCommand(TPdfMarkupKind kind) {
    switch (kind) {
        case TPdfMarkupKind::Highlight: return "HighlightTextTool";
        case TPdfMarkupKind::Underline: return "UnderlineTextTool";
        case TPdfMarkupKind::CrossOut: return "CrossOutTextTool";
        case TPdfMarkupKind::StickyNote: return "StickyNoteTool";
        case TPdfMarkupKind::Typewriter: return "TypewriterTool";
        case TPdfMarkupKind::TextBox: return "TextBoxTool";
        case TPdfMarkupKind::Callout: return "CalloutTool";
        case TPdfMarkupKind::Line: return "LineTool";
        case TPdfMarkupKind::Arrow: return "ArrowTool";
        case TPdfMarkupKind::Rectangle: return "RectangleTool";
        case TPdfMarkupKind::Oval: return "OvalTool";
        case TPdfMarkupKind::Polygon: return "PolygonTool";
        case TPdfMarkupKind::PolyLine: return "PolyLineTool";
        case TPdfMarkupKind::Cloud: return "CloudTool";
        case TPdfMarkupKind::Pencil: return "PencilTool";
        case TPdfMarkupKind::Stamp: return "StampTool";
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return "";
}

namespace {
bool Finite(double v) { return std::isfinite(v); }

bool GoodRect(const TPdfRect& r) {
    // The comparisons are strict, so Left 10 with Right 10 fails as empty. They would let an
    // infinite Right through, hence the finite tests.
    return Finite(r.Left) && Finite(r.Top) && Finite(r.Right) && Finite(r.Bottom) && r.Right > r.Left &&
           r.Bottom > r.Top;
}

bool GoodPoints(const std::vector<TPdfPoint>& points) {
    for (const TPdfPoint& p : points)
        if (!Finite(p.X) || !Finite(p.Y)) return false;
    return true;
}
}  // namespace

bool PdfMarkupIsWellFormed(const TPdfMarkup& markup, std::string& reason) {
    // Rectangles are checked even for kinds that need none, so a bad one also rejects a line.
    for (const TPdfRect& r : markup.Rects) {
        if (!GoodRect(r)) {
            reason = "empty or inverted rectangle";
            return false;
        }
    }
    if (!GoodPoints(markup.Points)) {
        reason = "point is not a number";
        return false;
    }
    // These are minimums: three highlight rectangles pass, while a polygon with two points fails.
    std::size_t needRects = 0;
    std::size_t needPoints = 0;
    switch (markup.Kind) {
        case TPdfMarkupKind::Highlight:
        case TPdfMarkupKind::Underline:
        case TPdfMarkupKind::CrossOut:
        case TPdfMarkupKind::StickyNote:
        case TPdfMarkupKind::Typewriter:
        case TPdfMarkupKind::TextBox:
        case TPdfMarkupKind::Rectangle:
        case TPdfMarkupKind::Oval:
        case TPdfMarkupKind::Stamp:
            needRects = 1;
            break;
        case TPdfMarkupKind::Callout:
            needRects = 1;
            needPoints = 1;
            break;
        case TPdfMarkupKind::Line:
        case TPdfMarkupKind::Arrow:
            needPoints = 2;
            break;
        case TPdfMarkupKind::PolyLine:
        case TPdfMarkupKind::Pencil:
            needPoints = 2;
            break;
        case TPdfMarkupKind::Polygon:
        case TPdfMarkupKind::Cloud:
            needPoints = 3;
            break;
    }
    if (markup.Rects.size() < needRects) {
        reason = "rectangle missing";
        return false;
    }
    if (markup.Points.size() < needPoints) {
        reason = "too few points";
        return false;
    }
    // The minimum has already ruled out fewer than two, so this catches extra points: three are
    // fine for a polyline but not for an arrow.
    if ((markup.Kind == TPdfMarkupKind::Line || markup.Kind == TPdfMarkupKind::Arrow) &&
        markup.Points.size() != 2) {
        reason = "a line has two points";
        return false;
    }
    // Drops any text left in the caller's string by an earlier failure.
    reason.clear();
    return true;
}

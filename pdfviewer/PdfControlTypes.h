#pragma once
// The published object model of our PDF viewer control, without Qt: the values handed to it,
// the error it raises, the markup description and the interface through which the reader
// drives it (verbs, property paths, document properties, settings).
//
// Paths and verbs:
//   verb "Set"  on a path with a value      Commands["Print"].State := "Offline"
//   verb "Get"  on a path                   View.Bars["Menu"].Visible
//   verb "OpenDocument", no path, input     array (stream, password text)
//   verb "SaveDocument", no path, input     array (document id as 32-bit integer, stream)
// Every failure raises EPdfControlError; the caller logs it (TPDFViewerHelper does).

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// The failure of a control call (the counterpart of the control's OLE exceptions).
class EPdfControlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stream handed to the control: read from its beginning by "OpenDocument", written at its
// current position by "SaveDocument". Shared, so that the caller may keep it as long as it likes.
using TPdfStream = std::shared_ptr<std::iostream>;

// One value of the object model: empty, text, 32-bit integer, one-byte integer (visibility and
// flags), array of values or stream.
class TPdfValue {
public:
    using TArray = std::vector<TPdfValue>;

    TPdfValue() = default;
    static TPdfValue Text(std::string text);
    static TPdfValue Int(std::int32_t value);
    static TPdfValue Byte(std::uint8_t value);
    static TPdfValue Array(TArray items);
    static TPdfValue Stream(TPdfStream stream);

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsText() const { return std::holds_alternative<std::string>(value_); }
    bool IsInt() const { return std::holds_alternative<std::int32_t>(value_); }
    bool IsByte() const { return std::holds_alternative<std::uint8_t>(value_); }
    bool IsArray() const { return std::holds_alternative<TArray>(value_); }
    bool IsStream() const { return std::holds_alternative<TPdfStream>(value_); }

    // Typed access; the wrong kind raises EPdfControlError ("Type mismatch").
    const std::string& AsText() const;
    std::int32_t AsInt() const;      // also a one-byte value
    std::uint8_t AsByte() const;
    const TArray& AsArray() const;
    const TPdfStream& AsStream() const;

private:
    std::variant<std::monostate, std::string, std::int32_t, std::uint8_t, TArray, TPdfStream> value_;
};

// A point and a rectangle on a page, in points (1/72 inch) with the origin at the top left of
// the page as it is displayed with its own rotation (before any view rotation).
struct TPdfPoint {
    double X = 0;
    double Y = 0;
};

struct TPdfRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

// The markup tools of the control.
enum class TPdfMarkupKind {
    Highlight,
    Underline,
    CrossOut,
    StickyNote,
    Typewriter,
    TextBox,
    Callout,
    Line,
    Arrow,
    Rectangle,
    Oval,
    Polygon,
    PolyLine,
    Cloud,
    Pencil,
    Stamp,
};

// One markup to add to a document; the mouse tools and programmatic callers describe their
// markups this way and add them through the same path (TPdfViewerControl::AddMarkup).
struct TPdfMarkup {
    TPdfMarkupKind Kind = TPdfMarkupKind::Highlight;
    int Page = 0;                    // 0-based page index
    // Highlight, underline and cross-out: one rectangle per marked piece of text. Notes, text
    // boxes, callouts, rectangles, ovals and stamps: the first rectangle is the box.
    std::vector<TPdfRect> Rects;
    // Line and arrow: start and end. Polygon, polyline, cloud and pencil: the path. Callout:
    // the point the callout line points at.
    std::vector<TPdfPoint> Points;
    // Note, typewriter, text box and callout: the text. Stamp: the stamp name ("Approved", ...).
    std::string Text;
    // 0xRRGGBB; 0 gives the tool's own colour.
    std::uint32_t Color = 0;
};

// The tool command that must be Online for a markup of this kind ("HighlightTextTool", ...).
const char* PdfMarkupCommand(TPdfMarkupKind kind);
// Checks the geometry of a markup (page index not included); false with a reason otherwise.
bool PdfMarkupIsWellFormed(const TPdfMarkup& markup, std::string& reason);

// The calls the reader makes into the viewer control. Every call raises EPdfControlError on
// failure; none of them shows a message.
class IPdfViewerControl {
public:
    virtual ~IPdfViewerControl() = default;

    // Verb call: object path (may be empty), verb name, input value, output value, flags (0).
    virtual void DoVerb(const std::string& path, const std::string& verb, const TPdfValue& input,
                        TPdfValue& output, int flags) = 0;
    // Property set and get by path.
    virtual void SetProperty(const std::string& path, const TPdfValue& value, int flags) = 0;
    virtual TPdfValue GetProperty(const std::string& path, int flags) = 0;
    // Document property ("Modified": one-byte 1 or 0).
    virtual TPdfValue GetDocumentProperty(int documentId, const std::string& name, int flags) = 0;
    virtual void SetDocumentProperty(int documentId, const std::string& name, const TPdfValue& value,
                                     int flags) = 0;
    // The active document's id; raises when no document is open.
    virtual int GetActiveDocument() = 0;
    // The control's own settings, from and to a registry location such as
    // "HKCU\Software\Corvantis_PDF_Viewer\CtrlSettings".
    virtual void LoadSettings(const std::string& source) = 0;
    virtual void SaveSettings(const std::string& destination) = 0;
    // Closes the open document without asking (flags 0).
    virtual void CloseDocument(int flags) = 0;
    // Whether keyboard shortcuts reach the control's commands.
    virtual void SetAllowAccelerators(bool allow) = 0;
    virtual bool GetAllowAccelerators() const = 0;
};

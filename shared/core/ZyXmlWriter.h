#pragma once
// TZyXmlWriter: a small writer for the XML documents the system stores (project settings, video
// list). They declare encoding="ISO-8859-1"; to keep that declaration true whatever the texts
// hold, the output is plain ASCII: every character outside ASCII, and CR (which parsers would
// otherwise turn into a line feed), is written as a decimal numeric character reference taken
// from the UTF-8 input. No indentation and no line breaks are added.
//
// Usage:
//   TZyXmlWriter w("yes");
//   w.StartElement("DRELLQRN");
//   w.AddTextElement("OEM", "Müller & Söhne");
//   w.EndElement();
//   std::string xml = w.Finish();

#include <cstddef>
#include <string>
#include <vector>

#include "platform/text/ZyUtf8.h"

class TZyXmlWriter {
public:
    // standalone: the value of the declaration's standalone attribute ("yes" or "no"); empty
    // leaves the attribute out.
    explicit TZyXmlWriter(const std::string& standalone = "");

    // Opens an element. Throws std::invalid_argument for a name that is not a valid XML name,
    // std::logic_error for a second root element or content after Finish.
    void StartElement(const std::string& name);
    // Adds an attribute to the element opened last; only before its first content.
    void AddAttribute(const std::string& name, const std::string& value);
    // Adds character data to the open element (UTF-8; escaped as described above).
    void AddText(const std::string& text);
    // Closes the element opened last. An element without content is written as <name/>.
    void EndElement();
    // StartElement, AddText (when text is not empty), EndElement.
    void AddTextElement(const std::string& name, const std::string& text);

    // The document text. Throws std::logic_error while elements are open or when there is no
    // root element.
    std::string Finish();

    std::size_t OpenElementCount() const { return open_.size(); }

private:
    void CloseStartTag();

    std::string out_;
    std::vector<std::string> open_;
    bool startTagOpen_ = false;
    bool hasRoot_ = false;
    bool finished_ = false;
};

// The escaping the writer applies, for other writers and tests.
// Text content: "&" "<" ">" as entities, CR and every non-ASCII character as "&#N;".
// Bytes that are not valid UTF-8 are taken as ISO-8859-1 characters (so old 8-bit texts keep
// their letters). A NUL character cannot be carried by XML at all: std::invalid_argument.
std::string XmlEscapeText(const std::string& utf8);
// Attribute values: as text, plus the double quote, and tab and line feed as references so that
// attribute-value normalisation keeps them.
std::string XmlEscapeAttribute(const std::string& utf8);
// True for an XML name made of ASCII letters, digits, "_", "-", "." and ":" that begins with a
// letter, "_" or ":".
bool IsValidXmlName(const std::string& name);

/*
 * Builds an XML document front to back as one growing string. The stack of open element names
 * decides what may come next and supplies the names of the end tags. A start tag keeps its ">"
 * back until content arrives, so attributes can still be appended and an element that gets nothing
 * shrinks to an empty tag. The order is therefore StartElement, its attributes, its content,
 * EndElement, and Finish once the stack is empty; a call out of order throws std::logic_error.
 */
#include "shared/core/ZyXmlWriter.h"

#include "platform/text/ZyUtf8.h"

#include <cstdint>
#include <stdexcept>

namespace {

// Writes the code point in decimal, so U+00FC becomes "&#252;".
void AppendReference(std::string& out, char32_t cp) {
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(cp));
    out += ';';
}

std::string Escape(const std::string& utf8, bool attribute) {
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 8);
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        std::size_t len = DecodeUtf8At(utf8, pos, cp);
        if (len == 0) {
            // Not UTF-8: an 8-bit text of the old code page; its byte is the ISO-8859-1 letter.
            cp = static_cast<unsigned char>(utf8[pos]);
            // Stepping over a single byte lets decoding resume at the next one. A lone byte 0xFC
            // gives "&#252;", the same as the UTF-8 pair C3 BC.
            len = 1;
        }
        pos += len;
        switch (cp) {
            case 0:
                throw std::invalid_argument("XML text cannot hold a NUL character");
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (attribute)
                    out += "&quot;";
                else
                    out += '"';
                break;
            case '\r':
                AppendReference(out, cp);
                break;
            case '\t':
            case '\n':
                if (attribute)
                    AppendReference(out, cp);
                else
                    out += static_cast<char>(cp);
                break;
            default:
                // Other control characters are not allowed raw; a reference is the only form
                // our parser reads back.
                if (cp < 0x20 || cp >= 0x80)
                    AppendReference(out, cp);
                else
                    out += static_cast<char>(cp);
        }
    }
    return out;
}

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

}  // namespace

std::string XmlEscapeText(const std::string& utf8) { return Escape(utf8, false); }

std::string XmlEscapeAttribute(const std::string& utf8) { return Escape(utf8, true); }

bool IsValidXmlName(const std::string& name) {
    if (name.empty() || !IsNameStart(name[0])) return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    return true;
}

TZyXmlWriter::TZyXmlWriter(const std::string& standalone) {
    if (!standalone.empty() && standalone != "yes" && standalone != "no")
        throw std::invalid_argument("standalone must be \"yes\" or \"no\"");
    out_ = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"";
    if (!standalone.empty()) out_ += " standalone=\"" + standalone + "\"";
    out_ += "?>";
}

// The flag belongs to the innermost element: opening a child closes the parent's tag first, and
// EndElement clears the flag before it pops the name.
void TZyXmlWriter::CloseStartTag() {
    if (startTagOpen_) {
        out_ += '>';
        startTagOpen_ = false;
    }
}

void TZyXmlWriter::StartElement(const std::string& name) {
    // Only this method has to test finished_. After Finish the stack is empty and no start tag is
    // open, so AddAttribute, AddText and EndElement refuse by their own checks.
    if (finished_) throw std::logic_error("XML document already finished");
    if (!IsValidXmlName(name)) throw std::invalid_argument("invalid XML element name: " + name);
    // An empty stack means the new element would be the root. hasRoot_ stays set after the root is
    // closed, which is what refuses a second one.
    if (open_.empty()) {
        if (hasRoot_) throw std::logic_error("XML document can have only one root element");
        hasRoot_ = true;
    }
    CloseStartTag();
    out_ += '<';
    out_ += name;
    open_.push_back(name);
    startTagOpen_ = true;
}

void TZyXmlWriter::AddAttribute(const std::string& name, const std::string& value) {
    if (!startTagOpen_) throw std::logic_error("attribute outside a start tag: " + name);
    if (!IsValidXmlName(name)) throw std::invalid_argument("invalid XML attribute name: " + name);
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    out_ += XmlEscapeAttribute(value);
    out_ += '"';
}

void TZyXmlWriter::AddText(const std::string& text) {
    if (open_.empty()) throw std::logic_error("text outside an element");
    // Returning before CloseStartTag keeps the tag open: the element can still take attributes and
    // ends as <name/>.
    if (text.empty()) return;
    // Escape before touching the output, so a refused text leaves the document as it was.
    const std::string escaped = XmlEscapeText(text);
    CloseStartTag();
    out_ += escaped;
}

void TZyXmlWriter::EndElement() {
    if (open_.empty()) throw std::logic_error("no open XML element to end");
    if (startTagOpen_) {
        out_ += "/>";
        startTagOpen_ = false;
    } else {
        out_ += "</";
        out_ += open_.back();
        out_ += '>';
    }
    open_.pop_back();
}

void TZyXmlWriter::AddTextElement(const std::string& name, const std::string& text) {
    StartElement(name);
    AddText(text);
    EndElement();
}

std::string TZyXmlWriter::Finish() {
    if (!open_.empty()) throw std::logic_error("XML element not closed: " + open_.back());
    if (!hasRoot_) throw std::logic_error("XML document without root element");
    // Finish changes nothing but this flag, so calling it again returns the same text.
    finished_ = true;
    return out_;
}

#include "ZyXmlWriter.h"

#include <cstdint>
#include <stdexcept>

namespace {

// Length of the well-formed UTF-8 sequence at text[pos] and its code point; 0 when the bytes
// there do not form one.
std::size_t DecodeUtf8At(const std::string& text, std::size_t pos, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        value = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        value = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        value = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > text.size()) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return 0;
        value = (value << 6) | (b & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    cp = value;
    return len;
}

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

bool IsValidUtf8(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8At(text, pos, cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

TZyXmlWriter::TZyXmlWriter(const std::string& standalone) {
    if (!standalone.empty() && standalone != "yes" && standalone != "no")
        throw std::invalid_argument("standalone must be \"yes\" or \"no\"");
    out_ = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"";
    if (!standalone.empty()) out_ += " standalone=\"" + standalone + "\"";
    out_ += "?>";
}

void TZyXmlWriter::CloseStartTag() {
    if (startTagOpen_) {
        out_ += '>';
        startTagOpen_ = false;
    }
}

void TZyXmlWriter::StartElement(const std::string& name) {
    if (finished_) throw std::logic_error("XML document already finished");
    if (!IsValidXmlName(name)) throw std::invalid_argument("invalid XML element name: " + name);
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
    finished_ = true;
    return out_;
}

/*
 * Checks the XML writer from two sides: exact output strings for the declaration, elements,
 * attributes and escapes, and a round trip in which pugixml reads back what was written. A writer
 * is driven in order: StartElement, then attributes, then text or children, EndElement, and Finish
 * once the root is closed. The misuse test breaks that order step by step on one writer and ends
 * by proving that the refused calls left no trace in its output. UTF-8 validation is tested on its
 * own, since text that fails it is escaped byte by byte.
 */
#include "shared/core/ZyXmlWriter.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <stdexcept>
#include <string>

namespace {

// All text and CDATA children of an element, joined.
std::string TextOf(const pugi::xml_node& node) {
    // Joining the pieces keeps the comparison independent of how many text nodes the parser makes
    // of one element's content.
    std::string result;
    for (const pugi::xml_node& child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) result += child.value();
    return result;
}

bool IsAscii(const std::string& s) {
    // The loop variable must be unsigned: where plain char is signed, a byte such as 0xC3 is
    // negative and would pass as below 0x80.
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// parse_ws_pcdata keeps text nodes that hold nothing but white space. Without it the round trip of
// "   " and " \t\n " would read back empty text. The default flags still normalize line ends and
// attribute white space, so a raw CR would not survive.
pugi::xml_parse_result Parse(pugi::xml_document& doc, const std::string& xml) {
    return doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                           pugi::encoding_utf8);
}

}  // namespace

TEST(ZyXmlWriter, WritesDeclarationRootAndEmptyElementsOnOneLine) {
    TZyXmlWriter w("yes");
    w.StartElement("VideoFiles");
    w.StartElement("File");
    w.AddTextElement("Filename", "clips\\intro.mp4");
    w.EndElement();
    w.AddTextElement("Empty", "");
    w.EndElement();
    EXPECT_EQ(w.Finish(),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>"
              "<VideoFiles><File><Filename>clips\\intro.mp4</Filename></File><Empty/></VideoFiles>");
}

TEST(ZyXmlWriter, DeclarationWithoutStandalone) {
    TZyXmlWriter w;
    w.StartElement("a");
    w.AddAttribute("k", "v");
    w.EndElement();
    EXPECT_EQ(w.Finish(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a k=\"v\"/>");
    EXPECT_THROW(TZyXmlWriter("maybe"), std::invalid_argument);
}

TEST(ZyXmlWriter, EscapesTextAsAsciiWithReferences) {
    struct Case {
        std::string in;
        std::string out;
    };
    // References carry the decimal code point: C3 BC gives 3 * 64 + 60 = 252, hence &#252;. Where
    // the bytes do not form valid UTF-8, each becomes a reference of its own, so ED A0 80 gives
    // three.
    const Case cases[] = {
        {"plain", "plain"},
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"\"quoted\" 'single'", "\"quoted\" 'single'"},
        {"]]>", "]]&gt;"},
        {"M\xC3\xBCller", "M&#252;ller"},                // ü
        {"\xE2\x82\xAC", "&#8364;"},                     // euro sign
        {"\xF0\x9F\x98\x80", "&#128512;"},               // outside the basic plane
        {"line1\r\nline2", "line1&#13;\nline2"},         // CR kept as a reference
        {"tab\there", "tab\there"},
        {"bell\x07", "bell&#7;"},
        {"old \xE4 byte", "old &#228; byte"},            // not UTF-8: ISO-8859-1 letter
        {"\xC3", "&#195;"},                              // truncated sequence
        {"\xED\xA0\x80", "&#237;&#160;&#128;"},          // encoded surrogate is no UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlEscapeText(c.in), c.out) << c.in;
        EXPECT_TRUE(IsAscii(XmlEscapeText(c.in)));
    }
    // Attributes also need quotes, tabs and line feeds as references: a quote would end the value,
    // and a parser turns raw tabs and line feeds into blanks.
    EXPECT_EQ(XmlEscapeAttribute("a\"b\tc\nd\re&"), "a&quot;b&#9;c&#10;d&#13;e&amp;");
    // The explicit length 3 is needed because a string built from the bare literal would stop at
    // the zero byte.
    EXPECT_THROW(XmlEscapeText(std::string("a\0b", 3)), std::invalid_argument);
}

TEST(ZyXmlWriter, TextsSurviveAParserRoundTrip) {
    const std::string texts[] = {
        "",
        "   ",
        " \t\n ",
        "<tag attr=\"x\">&amp; 'q'</tag>",
        "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80",
        "CR\rCRLF\r\nLF\n",
        "ctl\x01\x1F",
        "]]>",
    };
    TZyXmlWriter w("yes");
    w.StartElement("root");
    int i = 0;
    for (const std::string& t : texts) {
        w.StartElement("e" + std::to_string(i++));
        w.AddAttribute("a", t);
        w.AddText(t);
        w.EndElement();
    }
    w.EndElement();
    const std::string xml = w.Finish();
    ASSERT_TRUE(IsAscii(xml));

    pugi::xml_document doc;
    ASSERT_TRUE(Parse(doc, xml)) << xml;
    // The counter restarts so that e0, e1 and so on pair up with the texts in the order they were
    // written.
    i = 0;
    for (const std::string& t : texts) {
        const pugi::xml_node e = doc.child("root").child(("e" + std::to_string(i++)).c_str());
        ASSERT_TRUE(e);
        EXPECT_EQ(TextOf(e), t);
        EXPECT_EQ(std::string(e.attribute("a").value()), t);
    }
}

TEST(ZyXmlWriter, RefusesMisuse) {
    TZyXmlWriter w;
    EXPECT_THROW(w.AddText("x"), std::logic_error);
    EXPECT_THROW(w.EndElement(), std::logic_error);
    EXPECT_THROW(w.Finish(), std::logic_error);
    EXPECT_THROW(w.StartElement("1bad"), std::invalid_argument);
    EXPECT_THROW(w.StartElement("a b"), std::invalid_argument);
    EXPECT_THROW(w.StartElement(""), std::invalid_argument);
    w.StartElement("root");
    w.AddText("x");
    EXPECT_THROW(w.AddAttribute("late", "1"), std::logic_error);
    // A refused text leaves the document untouched.
    EXPECT_THROW(w.AddText(std::string("\0", 1)), std::invalid_argument);
    // The root is still open here, so the document cannot be finished yet; after EndElement the
    // same call succeeds.
    EXPECT_THROW(w.Finish(), std::logic_error);
    w.EndElement();
    EXPECT_THROW(w.StartElement("second"), std::logic_error);
    EXPECT_EQ(w.Finish(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root>x</root>");
}

TEST(ZyXmlWriter, Utf8Validation) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("abc \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("\xE4"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));              // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));          // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));      // above U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));              // truncated
}

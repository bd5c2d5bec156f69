#pragma once
// The source form of the compiled-in text tables (resources/texts/*.texts) and its translation
// into a C++ table. Used by the build-time compiler (tools/TextTableCompiler.cpp) and by tests.
//
// Source form, one entry per line:
//
//     <text id> <language code> = <text>
//
// The text runs from after "= " to the end of the line, byte for byte: a backslash is just a
// backslash, so the two characters backslash and n stay two characters. A real line feed inside
// a text is written as a continuation line: blanks, then "|", then an optional blank, then the
// rest, which follows the line feed. Empty lines and lines starting with "#" are ignored; a
// carriage return at a line end is dropped. The file is UTF-8.
//
// A text the code asks for gets a name, on a line of its own:
//
//     <text id> : <Name>
//
// The name is a capital letter followed by letters and digits; a file names each text at most
// once, gives each name once, and names only texts that have an English text. The compiler
// writes the names into a header of constants, so the code says which text it means.

#include <string>
#include <vector>

struct TTextSourceEntry {
    int textId = 0;
    std::string language;   // language code, e.g. "en", "de"
    std::string text;       // UTF-8; a line break is one LF
    int line = 0;           // line of the entry in its file
};

struct TTextSourceName {
    int textId = 0;
    std::string name;
    int line = 0;
};

struct TTextSourceResult {
    std::vector<TTextSourceEntry> entries;
    std::vector<TTextSourceName> names;  // in source order
    std::vector<std::string> errors;   // "<file>:<line>: <what>"
    bool ok() const { return errors.empty(); }
};

// Text ids are 0..1999 (each language owns 2000 string ids).
constexpr int kMaxTextId = 1999;

// Parses one source file's content. Malformed lines, ids out of range, language codes that are
// not 2 to 4 lower-case letters, repeated (id, language) pairs and invalid UTF-8 are errors.
TTextSourceResult ParseTextTableSource(const std::string& content, const std::string& fileName);

// A C++ translation unit defining `const TTextTable& <functionName>()` over the entries, in
// source order. Every byte outside printable ASCII is written as an octal escape.
std::string TextTableToCpp(const std::vector<TTextSourceEntry>& entries, const std::string& functionName,
                           const std::string& sourceName);

// A header defining, inside namespace <namespaceName>, one `inline constexpr int <Name> = <id>;`
// per named text, in the order of the ids.
std::string TextIdsToHeader(const std::vector<TTextSourceName>& names, const std::string& namespaceName,
                            const std::string& sourceName);

// The C++ string literal (with quotes) of a text.
std::string CppStringLiteral(const std::string& text);

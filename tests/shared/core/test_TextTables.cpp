/*
 * Follows translated texts from their source form to their use: parsing, the C++ written from
 * them, the compiled tables, and the places in the code that ask for a text by number. The later
 * tests depend on the earlier rules, as the tables are only as good as the parser and writer that
 * made them. The last part reads the source tree through ScanFolder, which passes each file to
 * ScanTextIds, and looks up the collected ids in the tables. The tests therefore need the folder
 * CORVANTIS_SOURCE_DIR and the built compiler tool at run time, not just the linked code.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "tests/common/TestSupport.h"
#include "shared/core/TextTable.h"
#include "shared/core/TextTableSource.h"
#include "shared/core/language.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// The source form

TEST(TextTableSource, LineFeedsAndBackslashesStayApart) {
    // Some lines end in CRLF and others in LF, and no carriage return may reach a text. The
    // comment and the blank line yield no entry but still count as lines.
    const std::string source =
        "# comment\r\n"
        "\n"
        "10 en = one line\r\n"
        "10 de = eine Zeile\n"
        "11 en = C:\\neu and a real break:\n"
        "   | second line\n"
        "   |\n"
        "   |    indented fourth\n"
        "12 en =\n"
        "13 en = trailing blank \n"
        "14 fr = \"quoted\" ? \\ \xc3\xa7\n";
    const TTextSourceResult r = ParseTextTableSource(source, "t.texts");
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // the empty error list of a good parse.
    ASSERT_TRUE(r.ok()) << r.errors.front();
    ASSERT_EQ(r.entries.size(), 6u);
    EXPECT_EQ(r.entries[0].text, "one line");
    EXPECT_EQ(r.entries[1].language, "de");
    // A backslash is an ordinary character in the source form, so C:\neu gets no line break; only
    // a continuation line adds one. A single blank after the bar is dropped: the four blanks
    // before "indented fourth" leave three, and a bar alone gives an empty line.
    EXPECT_EQ(r.entries[2].text, "C:\\neu and a real break:\nsecond line\n\n   indented fourth");
    // Lines count from 1 and an entry keeps the line it starts on, not that of its last
    // continuation: four lines precede text 11, so it is 5.
    EXPECT_EQ(r.entries[2].line, 5);
    EXPECT_EQ(r.entries[3].text, "");
    // Blanks at the end of a line belong to the text, so an editor that strips them changes the
    // translation.
    EXPECT_EQ(r.entries[4].text, "trailing blank ");
    EXPECT_EQ(r.entries[5].text, "\"quoted\" ? \\ \xc3\xa7");
}

TEST(TextTableSource, ErrorsNameFileAndLine) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"10 en = a\n10 en = b\n", "t.texts:2: text 10 in language \"en\" is given twice"},
        {"2000 en = too high\n", "t.texts:1: text id 2000 is above 1999"},
        {"   | orphan\n", "t.texts:1: continuation line without an entry before it"},
        {"10 en = a\n\n   | after a gap\n", "t.texts:3: continuation line without an entry before it"},
        {"10 EN = a\n", "t.texts:1: language code must be 2 to 4 lower-case letters"},
        {"10 en a\n", "t.texts:1: expected \"=\" after the language code"},
        {"ten en = a\n", "t.texts:1: expected \"<text id> <language> = <text>\""},
        {"10 en = \xff\n", "t.texts:1: text is not valid UTF-8"},
        {"10 en = \xc3\n", "t.texts:1: text is not valid UTF-8"},
        {" 10 en = a\n", "t.texts:1: an entry must start at the beginning of the line"},
        {"10 : lower\n10 en = a\n", "t.texts:1: a text name is a capital letter followed by letters and digits"},
        {"10 : Two Words\n10 en = a\n", "t.texts:1: a text name is a capital letter followed by letters and digits"},
        {"10 : A\n10 : B\n10 en = a\n", "t.texts:2: text 10 is named twice"},
        {"10 : A\n11 : A\n10 en = a\n11 en = b\n", "t.texts:2: the name A is given twice"},
        {"10 : German\n10 de = nur Deutsch\n", "t.texts:1: text 10 (German) has no English text"},
        {"2000 : High\n", "t.texts:1: text id 2000 is above 1999"},
    };
    for (const auto& c : cases) {
        const TTextSourceResult r = ParseTextTableSource(c.source, "t.texts");
        // This has to be an ASSERT: front() on an empty error list is undefined. It also ends the
        // test, so the cases after a wrongly accepted source are not run. Only the first error is
        // compared; further ones are allowed.
        ASSERT_FALSE(r.ok()) << c.source;
        EXPECT_EQ(r.errors.front(), c.error) << c.source;
    }
}

// Decodes the C++ literal written by CppStringLiteral (only its own escapes).
std::string DecodeLiteral(const std::string& literal) {
    std::string out;
    // Starting at 1 and stopping before the last character leaves out the enclosing quotes.
    // Writing i + 1 < size() instead of i < size() - 1 avoids unsigned wrap-around for an empty
    // string.
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] == '\\') {
            // An escape has exactly three octal digits: for \134 stoi yields 92, the backslash.
            // Skipping three digits here and one more character in the loop header moves past the
            // whole escape.
            out += static_cast<char>(std::stoi(literal.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += literal[i];
        }
    }
    return out;
}

TEST(TextTableSource, CppLiteralsKeepEveryByte) {
    std::string all;
    // Covers each byte value except zero, including quotes, control characters and bytes above 127
    // that are not valid UTF-8 on their own.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    // The added text is two question marks and an equals sign. The backslash between them keeps
    // this source file itself free of a trigraph.
    const std::string literal = CppStringLiteral(all + "?\?=");
    EXPECT_EQ(DecodeLiteral(literal), all + "?\?=");
    EXPECT_EQ(literal.find("??"), std::string::npos);   // no trigraph can form
    // Octal escapes end after three digits, so a letter or digit that follows cannot be drawn into
    // them, as could happen with a hexadecimal escape.
    EXPECT_EQ(CppStringLiteral("C:\\neu\n"), "\"C:\\134neu\\012\"");

    // The entry is given as id, language, text and source line, while the generated row puts the
    // language first and leaves the line out.
    const std::string cpp = TextTableToCpp({{7, "de", "x", 1}}, "SomeTable", "some.texts");
    EXPECT_NE(cpp.find("const TTextTable& SomeTable()"), std::string::npos);
    EXPECT_NE(cpp.find("{\"de\", 7, \"x\"},"), std::string::npos);
}

TEST(TextTableSource, NamedTextsBecomeConstantsInIdOrder) {
    // Id 20 comes before id 10 on purpose: the parser keeps names in source order, and only
    // TextIdsToHeader sorts them by id. Text 30 has no name and so appears among the entries but
    // not among the names.
    const TTextSourceResult r = ParseTextTableSource(
        "# a comment\n20 : Second\n20 en = two\n20 de = zwei\n10 : First2\n10 en = one\n   | more\n30 en = unnamed\n",
        "t.texts");
    ASSERT_TRUE(r.ok()) << r.errors.front();
    ASSERT_EQ(r.names.size(), 2u);
    EXPECT_EQ(r.names[0].name, "Second");
    EXPECT_EQ(r.names[0].line, 2);
    EXPECT_EQ(r.entries.size(), 4u) << "a name line is no entry";
    EXPECT_EQ(r.entries[2].text, "one\nmore") << "continuation lines follow the entry, not the name";
    const std::string header = TextIdsToHeader(r.names, "SomeText", "t.texts");
    EXPECT_NE(header.find("#pragma once"), std::string::npos);
    // Both positions must be found before they are compared, since npos is the largest value and
    // would make the order check meaningless.
    const auto first = header.find("inline constexpr int First2 = 10;");
    const auto second = header.find("inline constexpr int Second = 20;");
    ASSERT_NE(first, std::string::npos) << header;
    ASSERT_NE(second, std::string::npos) << header;
    EXPECT_LT(first, second);
    EXPECT_NE(header.find("namespace SomeText {"), std::string::npos);
}

TEST(TextTableSource, CompilerToolStopsTheBuildOnErrors) {
    TempDir dir("texts");
    // The escape \xbc ends at the n, which is no hexadecimal digit. The two bytes c3 bc are one
    // UTF-8 letter and come out as \303\274 in the generated file.
    WriteFileText(dir / "good.texts", "5 en = Five\n5 de = F\xc3\xbcnf\n");
    WriteFileText(dir / "bad.texts", "5 en = Five\n5 en = again\n");
    const auto tool = BuiltProgram("corvantis_texttable_compiler").string();

    // The arguments are the source file, the C++ file to write and the name of the generated
    // function.
    auto ok = RunProcess({tool, (dir / "good.texts").string(), (dir / "out.cpp").string(), "GoodTable"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    const std::string cpp = ReadFileText(dir / "out.cpp");
    EXPECT_NE(cpp.find("GoodTable()"), std::string::npos);
    EXPECT_NE(cpp.find("\"F\\303\\274nf\""), std::string::npos);

    // With a header and a namespace it writes the names too.
    WriteFileText(dir / "named.texts", "5 : Five\n5 en = Five\n");
    // The two further arguments, header file and namespace, belong together; the run above shows
    // that the tool also works without them.
    auto named = RunProcess({tool, (dir / "named.texts").string(), (dir / "named.cpp").string(), "NamedTable",
                             (dir / "NamedIds.h").string(), "NamedText"});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_NE(ReadFileText(dir / "NamedIds.h").find("inline constexpr int Five = 5;"), std::string::npos);

    // Three things are needed to stop a build: a non-zero exit code, a message with file and line,
    // and no output file that a later step could pick up.
    auto bad = RunProcess({tool, (dir / "bad.texts").string(), (dir / "bad.cpp").string(), "BadTable"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("bad.texts:2:"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "bad.cpp"));
}

// ---------------------------------------------------------------------------------------------
// The compiled tables

std::set<std::string> Places(const std::string& text) {
    // A set ignores order and repetition, so a translation may move $1 behind $2 or use it twice,
    // but may not drop it or add $3. The pattern takes all digits that follow, so $12 is one place
    // and not $1 with a 2 behind it.
    std::set<std::string> places;
    static const std::regex place(R"(\$[0-9]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), place); it != std::sregex_iterator(); ++it)
        places.insert(it->str());
    return places;
}

// The name serves only to label failures. A failing ASSERT in here leaves this function but not
// the calling test, so the second table is still checked after the first one fails.
void CheckTable(const TTextTable& table, const char* name) {
    EXPECT_TRUE(table.UnknownLanguages().empty()) << name;
    const auto english = table.TextIdsOf(kLanguageEnglish);
    // Without this check an empty table would pass, as the loops below would have nothing to go
    // through.
    EXPECT_FALSE(english.empty()) << name;
    // Every German text has its English text and the same places for values.
    for (int id : table.TextIdsOf(kLanguageGerman)) {
        const char* en = table.FindText(id, kLanguageEnglish);
        // Places takes a std::string, and building one from a null pointer is undefined, so a
        // missing English text has to end the check here.
        ASSERT_NE(en, nullptr) << name << ": text " << id << " has German but no English";
        EXPECT_EQ(Places(en), Places(table.FindText(id, kLanguageGerman))) << name << ": text " << id;
    }
    // English is complete in German too: no window of a German user falls back half-way.
    for (int id : english) EXPECT_TRUE(table.HasText(id, kLanguageGerman)) << name << ": text " << id << " lacks German";
}

TEST(TextTables, BothTablesAreConsistent) {
    CheckTable(GeneratorTextTable(), "generator");
    CheckTable(ReaderTextTable(), "reader");
    // The source files parse (the build would have stopped otherwise).
    for (const char* file : {"generator.texts", "reader.texts"}) {
        // Reads the text files from the source tree, not from the build folder, and parses them
        // again with the same parser.
        const fs::path path = fs::path(CORVANTIS_SOURCE_DIR) / "resources" / "texts" / file;
        EXPECT_TRUE(ParseTextTableSource(ReadFileText(path), file).ok()) << file;
    }
}

TEST(TextTables, QuotedTextsWordForWord) {
    // These wordings are fixed: a change to one of them in the text files must be made here too.
    // Places such as $1 stand in the expected text unfilled, because FindText returns the stored
    // form.
    const std::map<int, std::string> generator = {
        {1382, "Corvantis is already running. Close the project and quit Corvantis."},
        {1582, "The files could not be copied to the ..\\Work and ..\\Config folder. Check if the protected "
               "application is already running. Error Code $1."},
        {1607, "The file cannot be opened"},
        {1813, "Project has changed. Should it be saved?"},
        {1845, "This .Qrn-file was created with a newer version($1) of Corvantis. It cannot be used with this "
               "version($2)."},
        {1869, "The file $1 is missing. The software needs to be reinstalled."},
        {1880, "<FONT size='14'>Welcome to <b>$1</b></FONT>"},
        {1971, "The import of the following files failed:$1This could be due to miscellaneous reasons. Do you "
               "want to see more details?"},
        {1589, "Corvantis"},
        {221, "Select path for log files"},
        {28, "&About"},
    };
    for (const auto& [id, text] : generator) {
        const char* found = GeneratorTextTable().FindText(id, kLanguageEnglish);
        // Comparing a null pointer with a std::string is undefined, so a missing text must stop
        // the test before the comparison. With text being a std::string, that comparison is by
        // content and not by address.
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found, text) << id;
    }
    const std::map<int, std::string> reader = {
        {1978, "Save changes to the PDF document?"}, {1980, "Save changes?"},
        {1981, "The document could not be saved. The document may be corrupt!"},
        {1982, "Error while saving the document"},  {1987, "Saving file. Please wait..."},
        {1988, "Failed to open the PDF document."},  {1992, "Save and exit"},
    };
    for (const auto& [id, text] : reader) {
        const char* found = ReaderTextTable().FindText(id, kLanguageEnglish);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found, text) << id;
    }
}

TEST(TextTables, EngineReadsTheGeneratorTable) {
    TLanguage lang("de", &GeneratorTextTable());
    EXPECT_EQ(lang.GetText(1382), "Corvantis l\u00e4uft bereits. Schlie\u00dfen Sie das Projekt und beenden Sie Corvantis.");
    // The first argument fills $1. The expected text is the German one, so this also shows that
    // the lookup and the filling use the same language.
    EXPECT_EQ(lang.GetTextFmt(1869, {"yarvplayer.exe"}),
              "Die Datei yarvplayer.exe fehlt. Die Software muss neu installiert werden.");
    lang.SetLanguage("fr");   // no French texts: English
    EXPECT_EQ(lang.GetText(1607), "The file cannot be opened");
    // A code that names no language at all falls back to English just like one without texts.
    lang.SetLanguage("5");
    EXPECT_EQ(lang.GetText(1607), "The file cannot be opened");
    TLanguage reader("en", &ReaderTextTable());
    EXPECT_EQ(reader.GetText(1988), "Failed to open the PDF document.");
}

// ---------------------------------------------------------------------------------------------
// Every text id the code uses has an English text.
//
// Code names a text id as a literal argument of GetText / GetTextIn / GetTextFmt, wrapped in
// TextId(...), as setProperty("Tag", id) or as the Tag property of a Designer form. Ids in
// generator/ must be in the generator's table, in reader/ in the reader's, and in the shared
// folders (shared/, engine/, platform/) in both.

struct TUsedId {
    int id;
    // Path of the file relative to the source folder, used only in failure messages.
    std::string where;
};

std::string WithoutComments(const std::string& code) {
    // [\s\S] stands for any character including line feeds, which a dot would not match, and the
    // lazy *? stops at the first end mark, so code between two block comments survives. A block
    // comment becomes a blank so that the words on both sides do not join.
    static const std::regex block(R"(/\*[\s\S]*?\*/)");
    static const std::regex line(R"(//[^\n]*)");
    return std::regex_replace(std::regex_replace(code, block, " "), line, "");
}

// Returns the ids in the order of the passes, not of the text: first all calls, then all Tag
// properties. An id used several times is listed several times. Ids held in variables or constants
// are not found, because the patterns accept only digits.
std::vector<TUsedId> ScanTextIds(const std::string& content, bool designerForm, const std::string& where) {
    std::vector<TUsedId> found;
    // Group 1 of each pattern must be the number, since stoi gets just that part of the match.
    auto collect = [&](const std::string& text, const std::regex& re) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
            found.push_back({std::stoi((*it)[1].str()), where});
    };
    if (designerForm) {
        // [^>]* lets further attributes such as stdset="0" stand after the name.
        static const std::regex tag(R"re(<property\s+name="Tag"[^>]*>\s*<number>\s*([0-9]+)\s*</number>)re");
        collect(content, tag);
    } else {
        const std::string code = WithoutComments(content);
        // The opening bracket must follow the name directly or after blanks, which rules out
        // longer names such as GetTextFromResource. Only the first argument counts: GetTextIn(12,
        // 20000) yields 12.
        static const std::regex call(R"(\b(?:GetText|GetTextIn|GetTextFmt|TextId)\s*\(\s*([0-9]+)\b)");
        static const std::regex tag(R"re(setProperty\s*\(\s*"Tag"\s*,\s*([0-9]+)\b)re");
        collect(code, call);
        collect(code, tag);
    }
    // Tag 0 means "not translated".
    std::erase_if(found, [](const TUsedId& u) { return u.id <= 0; });
    return found;
}

std::vector<TUsedId> ScanFolder(const std::string& folder) {
    std::vector<TUsedId> used;
    const fs::path root = fs::path(CORVANTIS_SOURCE_DIR) / folder;
    // The directory iterator would throw for a missing folder. Such a folder yields no ids and
    // therefore passes the id check below.
    if (!fs::exists(root)) return used;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        const bool form = ext == ".ui";
        if (!form && ext != ".cpp" && ext != ".h") continue;
        const auto ids = ScanTextIds(ReadFileText(entry.path()), form,
                                     fs::relative(entry.path(), CORVANTIS_SOURCE_DIR).string());
        used.insert(used.end(), ids.begin(), ids.end());
    }
    return used;
}

TEST(TextTables, ScannerFindsTheFormsOfTextIds) {
    // If the scanner missed a form, the check of the whole source tree would pass without looking
    // at those ids, so each form it must find or ignore is listed here.
    const std::string code =
        "ShowErrorBox(GetLang().GetText(1607));\n"
        "auto t = lang.GetTextFmt( 1869, {x});\n"
        "lang.GetTextIn(12, 20000);\n"
        "const Row rows[] = {{1, TextId(1427)}};\n"
        "label->setProperty(\"Tag\", 1603);\n"
        "// GetText(1999) in a comment does not count\n"
        "/* nor TextId(1998) here */ GetTextFromResource(\"X\"); GetText(id); x.Tag = 0;\n";
    std::vector<int> ids;
    for (const auto& u : ScanTextIds(code, false, "x.cpp")) ids.push_back(u.id);
    EXPECT_EQ(ids, (std::vector<int>{1607, 1869, 12, 1427, 1603}));

    // Of the three numbers only 1815 counts: the second Tag is 0, and 1816 is the text of a label
    // and not a Tag.
    const std::string form =
        "<widget class=\"QLabel\" name=\"Label30\">\n"
        " <property name=\"Tag\" stdset=\"0\">\n  <number>1815</number>\n </property>\n"
        " <property name=\"Tag\" stdset=\"0\"><number>0</number></property>\n"
        " <property name=\"text\"><string>1816</string></property>\n";
    const auto formIds = ScanTextIds(form, true, "x.ui");
    ASSERT_EQ(formIds.size(), 1u);
    EXPECT_EQ(formIds[0].id, 1815);
}

TEST(TextTables, EveryTextIdTheCodeUsesHasAnEnglishText) {
    // The flags say which tables must know the ids of a folder. An id used in shared/ but present
    // only in generator.texts passes the first check below and fails the second.
    struct Area {
        const char* folder;
        bool generator;
        bool reader;
    } areas[] = {
        {"shared", true, true}, {"engine", true, true}, {"platform", true, true},
        {"generator", true, false}, {"reader", false, true},
    };
    for (const auto& area : areas) {
        for (const auto& used : ScanFolder(area.folder)) {
            if (area.generator) {
                EXPECT_TRUE(GeneratorTextTable().HasText(used.id, kLanguageEnglish))
                    << "text " << used.id << " (" << used.where << ") has no English text in resources/texts/generator.texts";
            }
            if (area.reader) {
                EXPECT_TRUE(ReaderTextTable().HasText(used.id, kLanguageEnglish))
                    << "text " << used.id << " (" << used.where << ") has no English text in resources/texts/reader.texts";
            }
        }
    }
}

}  // namespace

/*
 * Tests the injection of two custom ribbons into PowerPoint and Excel packages, which are ZIP
 * archives whose parts are tied together by _rels/.rels. Each package test builds a small package
 * with libzip, fills the embedded ribbon templates with true or false, lets
 * AddCustomUIToOfficeFile change the file in place, then reads the package back and compares
 * entries, relationships and log lines. Failing input must leave the file byte for byte as it was.
 * The relationship editing is also tested alone, on strings, through OFFICE_ExtendRels.
 */
#include "engine/OfficeHelper.h"

#include <gtest/gtest.h>

// libzip's header (never minizip's in the same unit).
#include <zip.h>

#include <pugixml.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "shared/core/ZyLog.h"
#include "platform/ZyResources.h"
#include "shared/core/ZyfileShell.h"

using testsupport::ReadFileText;
using testsupport::TempDir;
using testsupport::WriteFileText;
namespace fs = std::filesystem;

namespace {

// Must stay above kOriginalRels: objects of one source file are initialized from top to bottom,
// and kOriginalRels is built from this string and the two types below before main runs.
const std::string kPackageRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string kOfficeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
const std::string kCorePropertiesType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

using LogCapture = testsupport::TLogCapture;

// One entry to be written. Its content must outlive the writing, because WritePackage hands libzip
// a pointer to it and not a copy.
struct TEntry {
    std::string name;
    std::string content;
    bool stored = false;  // kept uncompressed
};

// Writes a ZIP package with libzip, entries in the given order.
void WritePackage(const fs::path& file, const std::vector<TEntry>& entries) {
    int code = 0;
    // ZIP_TRUNCATE drops what an existing file holds, so the package has just the given entries.
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const TEntry& e : entries) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so the entries must stay alive and unchanged until then; the reference
        // parameter sees to that.
        zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
        ASSERT_NE(src, nullptr);
        // Without the overwrite flag a second entry of the same name gives -1, so a duplicate in
        // the list fails the assertion below.
        const zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    // Nothing is written to disk before this call; compression and write errors show up here and
    // not in the loop.
    ASSERT_EQ(zip_close(za), 0);
}

// One entry as found in a package. Besides the content it keeps method, compressed size and CRC,
// so that a test can tell a part copied as it was from one that was packed again.
struct TReadEntry {
    std::string name;
    std::string content;
    std::uint16_t method = 0;
    std::uint64_t compressedSize = 0;
    std::uint32_t crc = 0;
};

// Every entry of the package, in directory order.
std::vector<TReadEntry> ReadPackage(const fs::path& file) {
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &code);
    // Throws, because the ASSERT macros return without a value and so can't be used in a function
    // that returns one. The exception fails the running test.
    if (!za) throw std::runtime_error("not a ZIP: " + file.string());
    std::vector<TReadEntry> result;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        TReadEntry e;
        // The name belongs to the open archive; the copy into the string is needed because the
        // entries are used after zip_discard.
        e.name = st.name;
        e.method = st.comp_method;
        e.compressedSize = st.comp_size;
        e.crc = st.crc;
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        std::vector<char> buffer(static_cast<std::size_t>(st.size));
        // An empty entry is not read, since its buffer has no bytes to read into; its content
        // becomes an empty string.
        const zip_int64_t got = buffer.empty() ? 0 : zip_fread(f, buffer.data(), buffer.size());
        zip_fclose(f);
        e.content.assign(buffer.data(), static_cast<std::size_t>(got));
        result.push_back(e);
    }
    // Closes the archive without writing, so reading can't change the file under test.
    zip_discard(za);
    return result;
}

// Entries of the same name fall together here and the last one wins. A test that must notice
// duplicates has to count the list, not the map.
std::map<std::string, TReadEntry> ByName(const std::vector<TReadEntry>& entries) {
    std::map<std::string, TReadEntry> map;
    for (const auto& e : entries) map[e.name] = e;
    return map;
}

// The spacing matters: one CRLF after the declaration and none inside the root. Tests compare
// whole strings with this result, so a change here changes what OFFICE_ExtendRels is expected to
// give back.
std::string Rels(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships xmlns=\"" +
           kPackageRelsNs + "\">" + body + "</Relationships>";
}

// rId3 stands before rId1 on purpose of the order check: if the relationships were sorted by Id
// while being rewritten, the comparison of the old text would fail.
const std::string kOriginalRels = Rels(
    "<Relationship Id=\"rId3\" Type=\"" + kCorePropertiesType + "\" Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId1\" Type=\"" + kOfficeDocumentType + "\" Target=\"PPT/presentation.xml\"/>");

// The kind of package a test builds.
struct TKind {
    std::string extension;
    std::string mainPart;
    // This and the next field are names of embedded templates, not ribbon text; Ribbon() loads the
    // text and fills it in.
    const char* ribbon2007;
    const char* ribbon2010;
};
const TKind kPowerPoint{"pptx", "ppt/presentation.xml", kRibbonPowerPoint2007, kRibbonPowerPoint2010};
const TKind kExcel{"xlsx", "xl/workbook.xml", kRibbonExcel2007, kRibbonExcel2010};

// Builds four entries. The relationships must stay second, because the failure test removes them
// by position. The last entry is stored uncompressed, so a copy that deflates everything is
// noticed.
std::vector<TEntry> SamplePackage(const TKind& kind, const std::string& rels = kOriginalRels) {
    std::string mainXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>";
    // Two hundred nearly equal elements deflate well, so the compressed size differs clearly from
    // the plain size and is worth comparing after the injection.
    for (int i = 0; i < 200; ++i) mainXml += "<item n=\"" + std::to_string(i) + "\">repeated text</item>";
    mainXml += "</root>";
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels", rels},
        {kind.mainPart, mainXml},
        {"docProps/core.xml", "<?xml version=\"1.0\"?><coreProperties/>", true},
    };
}

// The template with every placeholder replaced, as the storing step does.
std::string Ribbon(const char* name, bool copyCut, bool print, bool save) {
    std::string text = GetTextFromResource(name, kRibbonResourceType);
    const auto replaceAll = [&text](const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a replacement is never searched again
        // and the loop ends even if the new text contained the placeholder.
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    // Ribbon(name, false, true, false), for example, gives a text in which copy/cut and save are
    // "false" and print is "true".
    replaceAll("$ALLOWCOPYCUT", copyCut ? "true" : "false");
    replaceAll("$ALLOWPRINT", print ? "true" : "false");
    replaceAll("$ALLOWSAVE", save ? "true" : "false");
    return text;
}

// A relationship as parsed. The attribute names are kept in document order, because the order in
// which the new elements carry them is tested too.
struct TRelationship {
    std::string elementName;
    std::vector<std::string> attributeNames;
    std::string id, type, target;
};

std::vector<TRelationship> Relationships(const std::string& xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    std::vector<TRelationship> result;
    for (pugi::xml_node node : doc.document_element().children()) {
        // Text between the elements is passed over, so an index into the result counts
        // relationships only.
        if (node.type() != pugi::node_element) continue;
        TRelationship r;
        r.elementName = node.name();
        for (pugi::xml_attribute a : node.attributes()) r.attributeNames.push_back(a.name());
        // pugixml gives an empty string for a missing attribute, so a lacking Id shows up as a
        // failed comparison and not as a crash.
        r.id = node.attribute("Id").value();
        r.type = node.attribute("Type").value();
        r.target = node.attribute("Target").value();
        result.push_back(r);
    }
    return result;
}

// Each test gets a new object of this class, and with it its own log capture and folder. The
// folder is declared last and therefore goes first, while the log is still being captured.
class OfficeHelperTest : public ::testing::Test {
protected:
    LogCapture log_;
    TempDir dir_{"office"};
};

TEST_F(OfficeHelperTest, TemplatesAreEmbeddedAndFollowTheirTables) {
    struct Case {
        const char* name;
        std::string ns;
    };
    const Case cases[] = {
        {kRibbonPowerPoint2007, "http://schemas.microsoft.com/office/2006/01/customui"},
        {kRibbonExcel2007, "http://schemas.microsoft.com/office/2006/01/customui"},
        {kRibbonPowerPoint2010, "http://schemas.microsoft.com/office/2009/07/customui"},
        {kRibbonExcel2010, "http://schemas.microsoft.com/office/2009/07/customui"},
    };
    for (const Case& c : cases) {
        // Found by name ignoring case, as the storing step looks them up.
        std::string lower = c.name;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char can have.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const std::string text = GetTextFromResource(lower, "text");
        ASSERT_FALSE(text.empty()) << c.name;
        // rfind with position 0 can match only at the start, so this checks a prefix without
        // searching the whole text.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u) << c.name;
        // The raw templates must hold all three placeholders. If one were missing, the matching
        // switch would have no effect on that ribbon.
        for (const char* placeholder : {"$ALLOWCOPYCUT", "$ALLOWPRINT", "$ALLOWSAVE"})
            EXPECT_NE(text.find(placeholder), std::string::npos) << c.name << " " << placeholder;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.c_str())) << c.name;
        const pugi::xml_node root = doc.document_element();
        EXPECT_STREQ(root.name(), "customUI");
        EXPECT_EQ(root.attribute("xmlns").value(), c.ns) << c.name;
        EXPECT_STREQ(root.child("ribbon").attribute("startFromScratch").value(), "true") << c.name;
    }

    // A sample of each table: (template, XPath, attribute, expected value).
    struct Check {
        // Names one control in one template and the value it must have there: a placeholder where
        // a switch decides, or a fixed true or false where none does.
        const char* name;
        const char* path;
        const char* attribute;
        const char* value;
    };
    // The 2007 templates put the file commands under officeMenu and the 2010 ones under backstage,
    // so the same command needs another path: FileSave is looked up in officeMenu for PowerPoint
    // 2007 and in backstage for Excel 2010.
    const Check checks[] = {
        {kRibbonPowerPoint2007, "/customUI/commands/command[@idMso='Paste']", "enabled", "$ALLOWCOPYCUT"},
        {kRibbonPowerPoint2007, "/customUI/commands/command[@idMso='ApplicationOptionsDialog']", "enabled", "false"},
        {kRibbonPowerPoint2007, "//officeMenu/button[@idMso='FileSave']", "visible", "$ALLOWSAVE"},
        {kRibbonPowerPoint2007, "//officeMenu/splitButton[@idMso='FilePrintMenu']", "visible", "$ALLOWPRINT"},
        {kRibbonPowerPoint2007, "//officeMenu/button[@idMso='FileSaveAsPdfOrXps']", "visible", "false"},
        {kRibbonPowerPoint2007, "//menu[@idMso='FilePrepareMenu']/toggleButton[@idMso='FileMarkAsFinal']", "visible",
         "false"},
        {kRibbonPowerPoint2007, "//tab[@idMso='TabView']/group[@idMso='GroupMacros']", "visible", "false"},
        {kRibbonPowerPoint2007, "//tab[@idMso='TabHandoutMaster']", "visible", "true"},
        {kRibbonExcel2007, "//menu[@idMso='FilePrepareMenu']/button[@idMso='FileCompatibilityChecker']", "visible",
         "true"},
        {kRibbonExcel2007, "//tab[@idMso='TabView']/group[@idMso='GroupWindow']", "visible", "false"},
        {kRibbonExcel2007, "//tab[@idMso='TabFormulas']", "visible", "true"},
        {kRibbonPowerPoint2010, "/customUI/commands/command[@idMso='FileSave']", "enabled", "$ALLOWSAVE"},
        {kRibbonPowerPoint2010, "/customUI/commands/command[@idMso='FilePrintQuick']", "enabled", "$ALLOWPRINT"},
        {kRibbonPowerPoint2010, "/customUI/commands/command[@idMso='MacroPlay']", "enabled", "false"},
        {kRibbonPowerPoint2010, "//tab[@idMso='TabHome']/group[@idMso='GroupClipboard']", "visible", "false"},
        {kRibbonPowerPoint2010, "//tab[@idMso='TabTransitions']", "visible", "true"},
        {kRibbonPowerPoint2010, "/customUI/backstage/tab[@idMso='TabPrint']", "visible", "$ALLOWPRINT"},
        {kRibbonPowerPoint2010, "/customUI/backstage/button[@idMso='FileExit']", "visible", "true"},
        {kRibbonExcel2010, "/customUI/backstage/button[@idMso='FileSave']", "visible", "$ALLOWSAVE"},
        {kRibbonExcel2010, "/customUI/backstage/tab[@idMso='TabInfo']", "visible", "false"},
        {kRibbonExcel2010, "//tab[@idMso='TabView']/group[@idMso='GroupWindow']", "visible", "false"},
        {kRibbonExcel2010, "//tab[@idMso='TabPageLayoutExcel']", "visible", "true"},
    };
    for (const Check& c : checks) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(GetTextFromResource(c.name, "TEXT").c_str()));
        const pugi::xpath_node_set found = doc.select_nodes(c.path);
        // Exactly one match is asked for. None means the control is missing, and two would leave
        // open which of them the value below belongs to.
        ASSERT_EQ(found.size(), 1u) << c.name << " " << c.path;
        EXPECT_STREQ(found.first().node().attribute(c.attribute).value(), c.value) << c.name << " " << c.path;
    }
    // Office's tabs that are not listed stay hidden (the ribbon starts from scratch).
    pugi::xml_document ppt;
    ASSERT_TRUE(ppt.load_string(GetTextFromResource(kRibbonPowerPoint2010, "TEXT").c_str()));
    EXPECT_TRUE(ppt.select_nodes("//tab[@idMso='TabData']").empty());
}

TEST_F(OfficeHelperTest, RibbonIsInjectedIntoPresentationAndWorkbook) {
    // Both kinds go through the same steps and differ only in extension, main part and templates,
    // so the injection must not depend on the kind.
    for (const TKind& kind : {kPowerPoint, kExcel}) {
        SCOPED_TRACE(kind.extension);
        const fs::path file = dir_ / ("Deck." + kind.extension);
        WritePackage(file, SamplePackage(kind));
        // Taken before the injection, as the reference for the parts that must come through
        // untouched.
        const auto before = ByName(ReadPackage(file));
        const std::string ribbon2007 = Ribbon(kind.ribbon2007, false, false, false);
        const std::string ribbon2010 = Ribbon(kind.ribbon2010, false, false, false);

        ASSERT_TRUE(AddCustomUIToOfficeFile(file.string(), ribbon2007, ribbon2010));

        const std::vector<TReadEntry> afterList = ReadPackage(file);
        const auto after = ByName(afterList);
        // Four entries become six: two ribbons are new, while _rels/.rels is replaced and must not
        // appear twice. The list is counted because the map would hide a duplicate.
        ASSERT_EQ(afterList.size(), before.size() + 2);
        EXPECT_EQ(after.at("customUI/customUI.xml").content, ribbon2007);
        EXPECT_EQ(after.at("customUI/customUI14.xml").content, ribbon2010);
        EXPECT_EQ(after.at("customUI/customUI.xml").method, ZIP_CM_DEFLATE);

        // The earlier relationships unchanged and in their order, then the two ribbons.
        const std::string rels = after.at("_rels/.rels").content;
        // All of the old text up to the closing root tag. The new text must begin with exactly
        // these characters, so old relationships may be neither reformatted nor moved.
        const std::string originalHead = kOriginalRels.substr(0, kOriginalRels.rfind("</Relationships>"));
        EXPECT_EQ(rels.rfind(originalHead, 0), 0u) << rels;
        const auto relationships = Relationships(rels);
        ASSERT_EQ(relationships.size(), 4u);
        EXPECT_EQ(relationships[0].id, "rId3");
        EXPECT_EQ(relationships[1].id, "rId1");
        // The Ids of the added relationships are fixed. A later run can therefore find its own
        // entries, which the replacement test relies on.
        EXPECT_EQ(relationships[2].id, "R2522ccf1764c4082");
        EXPECT_EQ(relationships[2].type, "http://schemas.microsoft.com/office/2006/relationships/ui/extensibility");
        // The target starts with a slash, which makes it count from the package root; the entry
        // name in the ZIP has none.
        EXPECT_EQ(relationships[2].target, "/customUI/customUI.xml");
        EXPECT_EQ(relationships[3].id, "R2b6197b773c24d73");
        EXPECT_EQ(relationships[3].type, "http://schemas.microsoft.com/office/2007/relationships/ui/extensibility");
        EXPECT_EQ(relationships[3].target, "/customUI/customUI14.xml");
        for (int i : {2, 3}) {
            EXPECT_EQ(relationships[i].elementName, "Relationship");
            // This attribute order also tells the added elements from the old ones, which begin
            // with Id.
            EXPECT_EQ(relationships[i].attributeNames, (std::vector<std::string>{"Type", "Target", "Id"}));
        }

        // Parts not touched are copied as they were: same method, same compressed bytes.
        for (const auto& [name, old] : before) {
            // The one old entry whose content must change; it was checked above.
            if (name == "_rels/.rels") continue;
            const TReadEntry& now = after.at(name);
            EXPECT_EQ(now.content, old.content) << name;
            EXPECT_EQ(now.method, old.method) << name;
            // Together with the equal method and CRC, an equal size speaks for the packed data
            // having been taken over without a new compression.
            EXPECT_EQ(now.compressedSize, old.compressedSize) << name;
            EXPECT_EQ(now.crc, old.crc) << name;
        }
        EXPECT_EQ(after.at("docProps/core.xml").method, ZIP_CM_STORE);
    }
    EXPECT_TRUE(log_.Has(" [Debug] Adding customUI to file \"" + (dir_ / "Deck.pptx").string() + "\""));
    for (const char* line : {"extracting _rels/.rels to memory", "modifying _rels/.rels", "OFFICE_ExtendRels called...",
                             "delete old \"_rels/.rels\" file", "adding new \"_rels/.rels\" file",
                             "adding \"customUI/customUI.xml\" file", "adding \"customUI/customUI14.xml\" file"})
        EXPECT_TRUE(log_.Has(line)) << line;
}

TEST_F(OfficeHelperTest, ExistingRibbonsAreReplacedNotDuplicated) {
    // A package that already carries a ribbon of each kind under other Ids and part names.
    const std::string rels = Rels(
        "<Relationship Id=\"rId1\" Type=\"" + kOfficeDocumentType + "\" Target=\"ppt/presentation.xml\"/>"
        "<Relationship Id=\"rIdOld\" Type=\"http://schemas.microsoft.com/office/2006/relationships/ui/extensibility\" "
        "Target=\"customUI/customUI.xml\"/>");
    const fs::path file = dir_ / "Owned.pptx";
    std::vector<TEntry> entries = SamplePackage(kPowerPoint, rels);
    // The package starts with a 2007 ribbon only. One run thus has to replace an existing ribbon
    // and add the 2010 one, which has neither entry nor relationship yet.
    entries.push_back({"customUI/customUI.xml", "<customUI old=\"1\"/>"});
    WritePackage(file, entries);
    const std::string ribbon2007 = Ribbon(kRibbonPowerPoint2007, true, true, true);
    const std::string ribbon2010 = Ribbon(kRibbonPowerPoint2010, true, true, true);

    // Twice: the second run finds its own relationships and entries.
    ASSERT_TRUE(AddCustomUIToOfficeFile(file.string(), ribbon2007, ribbon2010));
    // Here both ribbons are already present under the fixed Ids, so both must be replaced and
    // nothing may be added.
    ASSERT_TRUE(AddCustomUIToOfficeFile(file.string(), ribbon2007, ribbon2010));

    const auto after = ByName(ReadPackage(file));
    // Five entries were written, so six are expected after both runs.
    EXPECT_EQ(after.size(), entries.size() + 1);  // customUI14.xml is the only new entry
    EXPECT_EQ(after.at("customUI/customUI.xml").content, ribbon2007);
    const auto relationships = Relationships(after.at("_rels/.rels").content);
    std::vector<std::string> ids;
    for (const auto& r : relationships) ids.push_back(r.id);
    // rIdOld is gone although its Id differs from the new one, so the old relationship was found
    // by its type. The unrelated rId1 stays in front.
    EXPECT_EQ(ids, (std::vector<std::string>{"rId1", "R2522ccf1764c4082", "R2b6197b773c24d73"}));
}

TEST_F(OfficeHelperTest, FailuresLeaveTheFileUnchanged) {
    const TKind& kind = kPowerPoint;
    const std::string ribbon2007 = Ribbon(kind.ribbon2007, false, true, false);
    const std::string ribbon2010 = Ribbon(kind.ribbon2010, false, true, false);
    const auto withoutRels = [&] {
        std::vector<TEntry> entries = SamplePackage(kind);
        // Position 1 is _rels/.rels in the order that SamplePackage gives.
        entries.erase(entries.begin() + 1);
        return entries;
    }();
    const auto package = [](const std::vector<TEntry>& entries) {
        // The entries are captured by value: the returned function runs later, in the loop over
        // the cases, when the temporary lists passed to package() no longer exist.
        return [entries](const fs::path& file) { WritePackage(file, entries); };
    };

    struct Case {
        std::string name;
        // Puts the starting file at the given path. It is a function because each case's folder is
        // made only in the loop, and one case writes plain text instead of a package.
        std::function<void(const fs::path&)> make;
        std::string ribbon2007, ribbon2010;
        std::vector<std::string> logLines;
    };
    const std::string failed = "Error adding customUI to file \"";
    // The cases fail at different stages: opening the archive, finding the relationships, parsing
    // them, checking the root element, and taking the ribbon texts. The unclosed element doesn't
    // parse at all, while <Types/> parses but has the wrong root.
    const Case cases[] = {
        {"not a ZIP", [](const fs::path& f) { WriteFileText(f, "plain text, not a package\n"); }, ribbon2007,
         ribbon2010, {failed, "Not a zip archive"}},
        {"no _rels/.rels", package(withoutRels), ribbon2007, ribbon2010, {failed, "_rels/.rels"}},
        {"damaged _rels/.rels", package(SamplePackage(kind, "<Relationships><Relationship")), ribbon2007, ribbon2010,
         {"loadXML function failed!", "call to OFFICE_ExtendRels() failed!"}},
        {"_rels/.rels of another kind", package(SamplePackage(kind, "<Types/>")), ribbon2007, ribbon2010,
         {"failed to get root node \"Relationships\"", "call to OFFICE_ExtendRels() failed!"}},
        {"empty 2007 ribbon", package(SamplePackage(kind)), "", ribbon2010, {"XML string is empty!"}},
        {"empty 2010 ribbon", package(SamplePackage(kind)), ribbon2007, "", {"XML string is empty!"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that the directory listing below shows only what this case
        // left behind.
        const fs::path folder = dir_ / ("case" + std::to_string(n++));
        fs::create_directory(folder);
        const fs::path file = folder / "Deck.pptx";
        c.make(file);
        // The raw bytes of the file are compared, not its entries. This also works for the case
        // that is no ZIP, and it notices a package rewritten with equal content.
        const std::string before = ReadFileText(file);

        EXPECT_FALSE(AddCustomUIToOfficeFile(file.string(), c.ribbon2007, c.ribbon2010));
        EXPECT_EQ(ReadFileText(file), before);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        // A package half written under another name beside the original would appear here as a
        // second name.
        EXPECT_EQ(names, std::vector<std::string>{"Deck.pptx"}) << "no temporary file left";
        for (const std::string& line : c.logLines) EXPECT_TRUE(log_.Has(line)) << line;
    }
    EXPECT_FALSE(AddCustomUIToOfficeFile((dir_ / "missing.pptx").string(), ribbon2007, ribbon2010));
    // A missing package is a failure, and the attempt must not leave a new archive at that path.
    EXPECT_FALSE(fs::exists(dir_ / "missing.pptx"));
}

TEST_F(OfficeHelperTest, PackageKeepsItsFileMode) {
    const fs::path file = dir_ / "Sheet.xlsx";
    WritePackage(file, SamplePackage(kExcel));
    // Sets mode 0644 explicitly, so the result doesn't depend on the umask. If the package were
    // replaced by a new file with narrower rights, such as 0600, the comparison below would fail.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    ASSERT_TRUE(AddCustomUIToOfficeFile(file.string(), Ribbon(kRibbonExcel2007, true, false, true),
                                        Ribbon(kRibbonExcel2010, true, false, true)));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(ExtendRelsTest, AppendsInTheRootNamespaceAndKeepsTheRest) {
    LogCapture log;
    // A prefixed root: the new element takes the prefix, so it lies in the root's namespace.
    const std::string prefixed = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<pr:Relationships xmlns:pr=\"" + kPackageRelsNs + "\">\n"
                                 "  <!-- kept -->\n"
                                 "  <pr:Relationship Id=\"a\" Type=\"t1\" Target=\"x\"/>\n"
                                 "</pr:Relationships>";
    // The arguments after the XML are type, Id and target, in that order, though the element is
    // written as Type, Target, Id.
    const std::string out = OFFICE_ExtendRels(prefixed, "t2", "b", "/y");
    // The whole text is compared: declaration, comment, indentation and line breaks must survive,
    // and the new element goes directly before the closing tag without indentation of its own.
    EXPECT_EQ(out,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<pr:Relationships xmlns:pr=\"" + kPackageRelsNs + "\">\n"
              "  <!-- kept -->\n"
              "  <pr:Relationship Id=\"a\" Type=\"t1\" Target=\"x\"/>\n"
              "<pr:Relationship Type=\"t2\" Target=\"/y\" Id=\"b\"/></pr:Relationships>");

    // A relationship with the same Id is replaced; so is one with the same Type.
    const std::string twice = OFFICE_ExtendRels(OFFICE_ExtendRels(Rels(""), "t", "id1", "/one"), "t", "id1", "/two");
    // The outer call gets the result of the inner one, so "/one" must have given way to "/two"
    // with a single element left.
    EXPECT_EQ(twice, Rels("<Relationship Type=\"t\" Target=\"/two\" Id=\"id1\"/>"));
    const std::string sameType = OFFICE_ExtendRels(Rels("<Relationship Id=\"old\" Type=\"t\" Target=\"/x\"/>"), "t",
                                                   "new", "/y");
    // Only the type matches here. The element with the Id "old" goes, and the new one brings its
    // own Id.
    EXPECT_EQ(sameType, Rels("<Relationship Type=\"t\" Target=\"/y\" Id=\"new\"/>"));

    // Values are escaped as XML needs.
    const std::string escaped = OFFICE_ExtendRels(Rels(""), "a&b", "i\"d", "/<x>");
    // The result is parsed again and the values are compared, so the test asks that they survive
    // the round trip and doesn't fix how the characters are escaped.
    EXPECT_EQ(Relationships(escaped).at(0).type, "a&b");
    EXPECT_EQ(Relationships(escaped).at(0).id, "i\"d");
    EXPECT_EQ(Relationships(escaped).at(0).target, "/<x>");

    // An empty string is the sign of failure. It comes back for empty input, for XML that doesn't
    // parse and for a root element of another name.
    EXPECT_EQ(OFFICE_ExtendRels("", "t", "i", "/x"), "");
    EXPECT_EQ(OFFICE_ExtendRels("<Relationships>", "t", "i", "/x"), "");
    EXPECT_EQ(OFFICE_ExtendRels("<Other/>", "t", "i", "/x"), "");
    // The two messages tell the reasons apart: text that could not be parsed, and a document that
    // parsed but has the wrong root.
    EXPECT_TRUE(log.Has("loadXML function failed!"));
    EXPECT_TRUE(log.Has("failed to get root node \"Relationships\""));
}

}  // namespace

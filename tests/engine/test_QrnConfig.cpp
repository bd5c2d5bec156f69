/*
 * Exercises the settings record TQrnConfig: its defaults, its XML document written and read back,
 * the codes and log lines of a failed load, and the masking of passwords. Comparisons mostly go
 * through Values, which saves a record unmasked and parses the result into name and text pairs, so
 * two records count as equal when their stored texts are equal. ChangedRecord supplies a record
 * that differs from the defaults everywhere, and the name tables hold the expected order, padding
 * and flag values. A setting added to the record therefore has to be entered in the tables and in
 * ChangedRecord. The program file behind the help address and the C locale are shared by the whole
 * process, so the tests that change them put them back at their end.
 */
#include "engine/clQrnConfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cctype>
#include <algorithm>
#include <clocale>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shared/core/AppVersionRecord.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestSupport.h"
#include "shared/core/ZyDateTime.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"

using testsupport::TempDir;
using testsupport::WriteFileText;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The element order of the stored document; the player outside this system relies on it.
const std::vector<std::string> kXmlOrder = {
    "OEM", "Projectname", "Productname", "BasePath", "StartFile", "VideoStartFile", "PlayerSizeType",
    "PlayerWidth", "PlayerHeight", "AllowPrint", "IsVideoProject", "HelpLink", "Languages", "DefaultLanguage",
    "ShowSplash", "IsForDeployment", "UseAlwaysRelative", "ConvertAllHyperlinks", "UseControlBar",
    "ControlBarPosition", "UseAdvancedMenu", "ExtractAll", "ExtractExePath", "MaintainOriginalPath",
    "ExeStartParam", "ExeExtractAllFiles", "ExeDeleteAllFiles", "ExeRunUnprotected", "PDFOpenPassword",
    "PDFOwnerPassword", "PDFUserPassword", "PDFAllowPrinting", "PDFExtractAllFiles", "PDFStartFromInstFolder",
    "PDFAllowFormFilling", "PDFMenubar", "PDFRotateView", "PDFZoom", "PDFFind", "PDFSearchPane", "PDFPageLayout",
    "PDFPageNavigation", "PDFBookmarks", "PDFBookmarksOnOpen", "PDFThumbnails", "PDFThumbnailsOnOpen",
    "UseMoskPDFViewer", "PDFSelect", "DoNotEncryptPDFs", "UseCustomIcon", "SplashImageFile", "IconImageFile",
    "ExtractToRamDisk", "EnableOtherPanes", "SnapShotTool", "ShowProgressWindow", "RegisterDLLOCX",
    "AllowDisplayVirtualFiles", "EveryFileInItsOwnQrf", "CompatibilityMode", "AppVersion", "PublishCheckSum",
    "VideoEncryptionKey", "VideoCodecLink", "VideoCodecName", "VideoStreamingStartURL", "PPTViewerDownloadURL",
    "ExcelViewerDownloadURL", "PPTAllowSave", "PPTAllowCopyCut", "PPTAllowPrinting", "PPTExtractAll",
    "PPTStartPresentation", "PPTAllowPPTViewer", "ExcelAllowSave", "ExcelAllowCopyCut", "ExcelAllowPrinting",
    "ExcelExtractAll", "ExcelAllowXLSViewer", "IsSubProject", "MasterProjectPath", "LastModifyDate",
    "CreationDate", "SavePDFChanges", "GeneratorMajorVersion", "GeneratorMinorVersion",
};

// The order of the settings log (no line for the PDF passwords) with each name's padded width.
const std::vector<std::pair<std::string, int>> kLogOrder = {
    {"OEM", 23}, {"Projectname", 23}, {"Productname", 23}, {"BasePath", 23}, {"StartFile", 23},
    {"VideoStartFile", 23}, {"IsVideoProject", 23}, {"PlayerSizeType", 23}, {"PlayerWidth", 23},
    {"PlayerHeight", 23}, {"AllowPrint", 23}, {"HelpLink", 23}, {"Languages", 23}, {"DefaultLanguage", 23},
    {"ShowSplash", 24}, {"IsForDeployment", 24}, {"UseAlwaysRelative", 24}, {"ConvertAllHyperlinks", 24},
    {"UseControlBar", 24}, {"ControlBarPosition", 24}, {"UseAdvancedMenu", 24}, {"ExtractAll", 26},
    {"ExtractExePath", 26}, {"MaintainOriginalPath", 26}, {"ExeStartParam", 26}, {"ExeExtractAllFiles", 26},
    {"ExeDeleteAllFiles", 26}, {"ExeRunUnprotected", 26}, {"UseMoskPDFViewer", 26}, {"PDFAllowPrinting", 26},
    {"PDFExtractAllFiles", 26}, {"PDFStartFromInstFolder", 26}, {"PDFAllowFormFilling", 26},
    {"PDFMenubar", 26}, {"PDFRotateView", 26}, {"PDFZoom", 26}, {"PDFFind", 26}, {"PDFSearchPane", 26},
    {"PDFPageLayout", 26}, {"PDFPageNavigation", 26}, {"PDFBookmarks", 26}, {"PDFBookmarksOnOpen", 26},
    {"PDFThumbnails", 26}, {"PDFThumbnailsOnOpen", 26}, {"PDFSelect", 26}, {"DoNotEncryptPDFs", 26},
    {"UseCustomIcon", 26}, {"SplashImageFile", 26}, {"IconImageFile", 26}, {"ExtractToRamDisk", 26},
    {"EnableOtherPanes", 26}, {"SnapShotTool", 26}, {"ShowProgressWindow", 26}, {"RegisterDLLOCX", 26},
    {"AllowDisplayVirtualFiles", 26}, {"EveryFileInItsOwnQrf", 26}, {"CompatibilityMode", 26},
    {"AppVersion", 26}, {"PublishCheckSum", 26}, {"LastModifyDate", 26}, {"CreationDate", 26},
    {"SavePDFChanges", 26}, {"GeneratorMajorVersion", 26}, {"GeneratorMinorVersion", 26},
    {"VideoEncryptionKey", 26}, {"VideoCodecLink", 26}, {"VideoCodecName", 26},
    {"VideoStreamingStartURL", 25}, {"PPTAllowSave", 25}, {"PPTAllowCopyCut", 25}, {"PPTAllowPrinting", 25},
    {"PPTExtractAll", 25}, {"PPTStartPresentation", 25}, {"PPTAllowPPTViewer", 25},
    {"PPTViewerDownloadURL", 24}, {"ExcelAllowSave", 25}, {"ExcelAllowCopyCut", 25},
    {"ExcelAllowPrinting", 25}, {"ExcelExtractAll", 25}, {"ExcelAllowXLSViewer", 25},
    {"ExcelViewerDownloadURL", 25}, {"IsSubProject", 25}, {"MasterProjectPath", 25},
};

// Flags that SetDefaults turns on. This is not the set of flags that read as true when missing:
// PDFMenubar is on by default but reads as false from a document without it, while UseControlBar
// is off by default and reads as true when missing. Keep the two sets apart when a flag is added.
const std::set<std::string> kDefaultTrueFlags = {
    "ExeExtractAllFiles", "PDFAllowPrinting", "PDFAllowFormFilling", "PDFMenubar", "PDFRotateView", "PDFZoom",
    "PDFFind", "PDFSearchPane", "PDFPageLayout", "PDFPageNavigation", "PDFBookmarks", "PDFThumbnails",
    "UseMoskPDFViewer", "ExtractToRamDisk", "EveryFileInItsOwnQrf",
};

// Flags that read as true when their element is missing.
const std::set<std::string> kMissingTrueFlags = {
    "UseAlwaysRelative", "ConvertAllHyperlinks", "UseControlBar", "PDFRotateView", "PDFZoom", "PDFFind",
    "PDFSearchPane", "PDFPageLayout", "PDFPageNavigation", "PDFBookmarks", "PDFBookmarksOnOpen",
    "PDFThumbnails", "PDFThumbnailsOnOpen", "UseMoskPDFViewer", "PDFSelect", "DoNotEncryptPDFs",
    "UseCustomIcon", "ExtractToRamDisk", "EveryFileInItsOwnQrf",
};

// Elements whose text the masked save replaces by three asterisks. The settings log treats them
// differently: it has no line at all for the three PDF passwords and masks only the video key.
const std::set<std::string> kSecrets = {"PDFOpenPassword", "PDFOwnerPassword", "PDFUserPassword",
                                        "VideoEncryptionKey"};

// The declared encoding is a promise about the bytes: the writer keeps it by staying in ASCII and
// writing every other character as a numeric reference. Doc puts the same declaration before its
// test documents.
const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>";

// Collects only the direct text and CDATA children, so comments and nested elements add nothing.
// An element may hold several text nodes, which is why they are appended rather than the first one
// taken. An empty element gives an empty string.
std::string Join(const pugi::xml_node& e) {
    std::string s;
    for (const pugi::xml_node& c : e.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
    return s;
}

// The settings as the stored document shows them: element name -> text, in document order.
std::vector<std::pair<std::string, std::string>> Elements(const std::string& xml) {
    // The parsed tree belongs to this local document, so names and texts are copied into strings
    // before it goes out of scope.
    pugi::xml_document doc;
    // By default pugixml drops text made only of blanks; parse_ws_pcdata keeps it, so that a
    // Projectname of three spaces is seen as such. The encoding is forced, so the declaration in
    // the text does not start a conversion.
    EXPECT_TRUE(doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                                pugi::encoding_utf8));
    std::vector<std::pair<std::string, std::string>> out;
    // A missing DRELLQRN or Default gives a null node without children in pugixml, so the result
    // is then an empty list and not a crash.
    for (const pugi::xml_node& e : doc.child("DRELLQRN").child("Default").children())
        out.emplace_back(e.name(), Join(e));
    return out;
}

// The common form for comparing records. It sees only what SaveToXml writes, and the map forgets
// the element order, which has its own test. A failed save leaves the text empty, so the parse in
// Elements is reported as well and the map comes back empty.
std::map<std::string, std::string> Values(const TQrnConfig& config) {
    std::string xml;
    EXPECT_EQ(config.SaveToXml(xml, false), 0);
    std::map<std::string, std::string> m;
    for (auto& [name, value] : Elements(xml)) m[name] = value;
    return m;
}

// Wraps the given text as it is, without escaping, so callers pass finished markup. An empty
// argument gives a Default element with nothing in it, which a load treats differently from one
// that holds an unknown element.
std::string Doc(const std::string& settings) {
    return std::string(kDeclaration) + "<DRELLQRN><Default>" + settings + "</Default></DRELLQRN>";
}

// Tells a generated extraction name from one that was set. The fixed name in ChangedRecord has 12
// characters and fails the length check, so a load that kept it would be noticed. The characters
// are taken as unsigned because isalnum is undefined for negative values.
bool IsRandomName(const std::string& s) {
    if (s.size() != 19 && s.size() != 25 && s.size() != 31) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c)) return false;
    return true;
}

// A date is a count of days, and the zero date is written as 1899-12-30 00:00:00. The tolerance of
// 1e-9 used with these values is therefore less than a tenth of a millisecond.
TDateTime Dt(int y, int mo, int d, int h, int mi, int s, int ms = 0) { return EncodeDateTime(y, mo, d, h, mi, s, ms); }

// A record with every setting changed from its default, texts made awkward on purpose.
TQrnConfig ChangedRecord() {
    // Starts from the defaults and then moves every setting away from them. The round trip test
    // compares each element with the default text, so a setting left out here fails there as not
    // changed or not read.
    TQrnConfig c;
    c.SetDefaults();
    // Mixes letters beyond ASCII with all the characters that have a meaning in markup. In the
    // document the letters become references such as &#252;, the ampersand and angle brackets
    // become entities, and the quotes stay as they are, since they need no escape in element text.
    c.OEM = "M\xC3\xBCller & S\xC3\xB6hne <GmbH> \"quoted\" 'single'";
    c.Projectname = "   ";  // whitespace only
    // The euro sign and the emoji do not exist in ISO-8859-1, so only numeric references can carry
    // them through the document.
    c.Productname = "Produkt \xE2\x82\xAC \xF0\x9F\x98\x80";
    // The literal is split because a hex escape takes every hex digit that follows it: without the
    // break the f of the next part would be read into the escape and give a value too large for a
    // char.
    c.BasePath = "C:\\Daten\\Pr\xC3\xBC" "fung";
    c.StartFile = "docs\\start.pdf";
    c.VideoStartFile = "clips\\intro.mp4";
    c.IsVideoProject = true;
    c.PlayerSizeType = 3;
    c.PlayerWidth = 1024;
    // Negative on purpose, as is GeneratorMinorVersion, so that the sign has to survive both the
    // lenient and the strict number reading.
    c.PlayerHeight = -768;
    c.AllowPrint = true;
    c.HelpLink = "https://example.org/help?a=1&b=2";
    c.UseAdvancedMenu = true;
    c.Languages = "de;en;fr";
    c.DefaultLanguage = "de";
    c.ShowSplash = true;
    c.IsForDeployment = true;
    c.UseAlwaysRelative = true;
    c.ConvertAllHyperlinks = true;
    c.UseControlBar = true;
    c.ControlBarPosition = 2;
    c.ExtractAll = true;
    c.ExtractExePath = "fixedName123";
    c.MaintainOriginalPath = true;
    // A carriage return written plainly would be lost, because an XML parser turns CR LF into LF.
    // The writer has to store it as &#13;, while the line feed and the tab can stay as they are.
    c.ExeStartParam = "-a \"b c\"\r\nnext\tline";
    c.ExeExtractAllFiles = false;
    c.ExeDeleteAllFiles = true;
    c.ExeRunUnprotected = true;
    // The log test searches for pieces of these secrets, such as the word owner or the start of
    // the video key, so a changed value here needs the search lists there changed too.
    c.PDFOpenPassword = "open<&>\"pw\"";
    c.PDFOwnerPassword = "owner\xC3\xA4pw";
    // The blank at the end is part of the password and must not be trimmed by a load.
    c.PDFUserPassword = "user pw ";
    c.PDFAllowPrinting = false;
    c.PDFExtractAllFiles = true;
    c.PDFAllowFormFilling = false;
    c.PDFMenubar = false;
    c.PDFRotateView = false;
    c.PDFZoom = false;
    c.PDFFind = false;
    c.PDFSearchPane = false;
    c.PDFPageLayout = false;
    c.PDFPageNavigation = false;
    c.PDFBookmarks = false;
    c.PDFBookmarksOnOpen = true;
    c.PDFThumbnails = false;
    c.PDFThumbnailsOnOpen = true;
    c.UseMoskPDFViewer = false;
    c.PDFStartFromInstFolder = true;
    c.PDFSelect = true;
    c.DoNotEncryptPDFs = true;
    c.UseCustomIcon = true;
    c.SplashImageFile = "splash.bmp";
    c.IconImageFile = "icon.ico";
    c.ExtractToRamDisk = false;
    c.EnableOtherPanes = true;
    c.SnapShotTool = true;
    c.ShowProgressWindow = true;
    c.RegisterDLLOCX = true;
    c.AllowDisplayVirtualFiles = true;
    c.EveryFileInItsOwnQrf = false;
    c.CompatibilityMode = true;
    c.AppVersion = "2.3.4";
    c.GeneratorMajorVersion = 7;
    c.GeneratorMinorVersion = -2;
    c.PublishCheckSum = "abc123==";
    // Month, day, hour, minute and second all differ, so two parts swapped in writing or reading
    // would show.
    c.LastModifyDate = Dt(2012, 5, 4, 13, 7, 9);
    c.CreationDate = Dt(1999, 12, 31, 23, 59, 58);
    c.SavePDFChanges = true;
    // The sequence ]]> may not stand plainly in XML text, so this value survives only if the
    // writer escapes it.
    c.VideoEncryptionKey = "k3y]]>&";
    c.VideoCodecLink = "http://codec.example/x?y=1&z=2";
    c.VideoCodecName = "X\xC3\xBCvid";
    c.VideoStreamingStartURL = "rtsp://stream.example/start";
    c.IsSubProject = true;
    c.MasterProjectPath = "/home/p/master.qrn";
    c.PPTAllowSave = true;
    c.PPTAllowCopyCut = true;
    c.PPTAllowPrinting = true;
    c.PPTExtractAll = true;
    c.PPTStartPresentation = true;
    c.PPTAllowPPTViewer = true;
    c.PPTViewerDownloadURL = "https://ppt.example/";
    c.ExcelAllowSave = true;
    c.ExcelAllowCopyCut = true;
    c.ExcelAllowPrinting = true;
    c.ExcelExtractAll = true;
    c.ExcelAllowXLSViewer = true;
    c.ExcelViewerDownloadURL = "https://xls.example/";
    return c;
}

// Holds no state and no clean-up: each test builds its own records, and one that changes something
// for the whole process has to restore it itself.
class QrnConfigTest : public ::testing::Test {};

using LogCapture = testsupport::TLogCapture;

}  // namespace

// A record that was only constructed is not a default record: its numbers are 0 and its flags
// false, also those that SetDefaults turns on. A flag from neither set that came out true would
// reach the last branch and fail there against the empty text.
TEST_F(QrnConfigTest, FreshInstanceIsEmpty) {
    const TQrnConfig c;
    for (const auto& [name, value] : Values(c)) {
        if (name == "PlayerSizeType" || name == "ControlBarPosition" || name == "PlayerWidth" ||
            name == "PlayerHeight" || name == "GeneratorMajorVersion" || name == "GeneratorMinorVersion")
            EXPECT_EQ(value, "0") << name;
        else if (name == "LastModifyDate" || name == "CreationDate")
            EXPECT_EQ(value, "1899-12-30 00:00:00") << name;
        else if (kDefaultTrueFlags.count(name) || kMissingTrueFlags.count(name) || value == "false")
            EXPECT_EQ(value, "false") << name;
        else
            EXPECT_EQ(value, "") << name;
    }
}

// The settings with special values are checked by name, then the loop sweeps over everything
// written. A new setting whose default is neither empty, 0 nor false fails in the loop until it is
// listed, which keeps the defaults from changing unnoticed.
TEST_F(QrnConfigTest, SetDefaultsGivesTheDocumentedDefaults) {
    TQrnConfig c;
    c.SetDefaults();
    EXPECT_EQ(c.PlayerSizeType, 1);
    EXPECT_EQ(c.ControlBarPosition, 3);
    EXPECT_FALSE(c.UseControlBar);
    EXPECT_FALSE(c.PDFBookmarksOnOpen);
    EXPECT_FALSE(c.PDFThumbnailsOnOpen);
    EXPECT_TRUE(IsRandomName(c.ExtractExePath)) << c.ExtractExePath;
    EXPECT_EQ(c.HelpLink, QrnConfigHelpAddress());
    EXPECT_THAT(c.HelpLink, HasSubstr("/onlinehelp/drellqrn/"));

    for (const auto& [name, value] : Values(c)) {
        // Both are checked above: the help address depends on the program file that was set, and
        // the extraction name is drawn anew for every record.
        if (name == "HelpLink" || name == "ExtractExePath") continue;
        if (name == "PlayerSizeType")
            EXPECT_EQ(value, "1");
        else if (name == "ControlBarPosition")
            EXPECT_EQ(value, "3");
        else if (kDefaultTrueFlags.count(name))
            EXPECT_EQ(value, "true") << name;
        else if (value == "true" || value == "false")
            EXPECT_EQ(value, "false") << name;
        else if (name == "LastModifyDate" || name == "CreationDate")
            EXPECT_EQ(value, "1899-12-30 00:00:00");
        else
            EXPECT_TRUE(value.empty() || value == "0") << name << "=" << value;
    }
}

TEST_F(QrnConfigTest, WritesTheDocumentInItsElementOrderAsAscii) {
    TQrnConfig c;
    c.SetDefaults();
    std::string xml;
    ASSERT_EQ(c.SaveToXml(xml, false), 0);
    // A search backwards from position 0 can match only at the very start, so this is a prefix
    // check. It also fixes that empty settings are written as self-closed elements rather than
    // left out.
    EXPECT_EQ(xml.rfind(std::string(kDeclaration) + "<DRELLQRN><Default><OEM/><Projectname/>", 0), 0u) << xml;
    EXPECT_THAT(xml, HasSubstr("<PlayerSizeType>1</PlayerSizeType>"));
    EXPECT_THAT(xml, HasSubstr("<LastModifyDate>1899-12-30 00:00:00</LastModifyDate>"));
    EXPECT_THAT(xml, HasSubstr("</GeneratorMinorVersion></Default></DRELLQRN>"));
    // No default text holds a line break, so one found here could come only from indentation added
    // by the writer.
    EXPECT_EQ(xml.find('\n'), std::string::npos);

    std::vector<std::string> names;
    for (auto& [name, value] : Elements(xml)) names.push_back(name);
    EXPECT_THAT(names, ElementsAreArray(kXmlOrder));
    // The table comparison already fixes the number of elements; the literal count fixes the table
    // itself, so a name dropped from both the writer and the table is still noticed.
    EXPECT_EQ(names.size(), 86u);
}

TEST_F(QrnConfigTest, RoundTripKeepsEverySetting) {
    const TQrnConfig original = ChangedRecord();
    std::string xml;
    ASSERT_EQ(original.SaveToXml(xml, false), 0);
    for (unsigned char ch : xml) ASSERT_LT(ch, 0x80) << "declared ISO-8859-1 must stay true";
    EXPECT_THAT(xml, HasSubstr("<OEM>M&#252;ller &amp; S&#246;hne &lt;GmbH&gt; \"quoted\" 'single'</OEM>"));
    EXPECT_THAT(xml, HasSubstr("<ExeStartParam>-a \"b c\"&#13;\nnext\tline</ExeStartParam>"));

    TQrnConfig loaded;
    ASSERT_EQ(loaded.LoadFromXml(xml), kQrnConfigLoadOk);
    const auto before = Values(original);
    const auto after = Values(loaded);
    // Both sides pass through the same writer, so something the writer loses would be missing from
    // both and still compare equal. That is why the fields that are easiest to damage are also
    // compared directly below.
    EXPECT_EQ(before, after);
    EXPECT_EQ(loaded.Projectname, "   ");
    EXPECT_EQ(loaded.ExeStartParam, original.ExeStartParam);
    EXPECT_EQ(loaded.OEM, original.OEM);
    EXPECT_EQ(loaded.PDFOwnerPassword, original.PDFOwnerPassword);
    EXPECT_EQ(loaded.ExtractExePath, "fixedName123");
    EXPECT_EQ(loaded.PlayerHeight, -768);
    EXPECT_EQ(loaded.GeneratorMinorVersion, -2);
    EXPECT_DOUBLE_EQ(loaded.LastModifyDate, original.LastModifyDate);

    // Every setting differs from its default, so the round trip proves each one is read.
    TQrnConfig defaults;
    defaults.SetDefaults();
    for (const auto& [name, value] : Values(defaults))
        EXPECT_NE(after.at(name), value) << name << " was not changed or not read";
}

TEST_F(QrnConfigTest, FractionsOfASecondAreDropped) {
    TQrnConfig c;
    c.SetDefaults();
    // With 999 milliseconds, rounding would give 10:11:13; the expected 10:11:12 shows that the
    // fraction is cut off.
    c.LastModifyDate = Dt(2020, 2, 29, 10, 11, 12, 999);
    std::string xml;
    ASSERT_EQ(c.SaveToXml(xml, false), 0);
    EXPECT_THAT(xml, HasSubstr("<LastModifyDate>2020-02-29 10:11:12</LastModifyDate>"));
    TQrnConfig loaded;
    ASSERT_EQ(loaded.LoadFromXml(xml), 0);
    EXPECT_NEAR(loaded.LastModifyDate, Dt(2020, 2, 29, 10, 11, 12), 1e-9);
}

TEST_F(QrnConfigTest, MissingElementsTakeTheirMissingValues) {
    TQrnConfig c;
    // The unknown element is needed: an empty Default counts as having no settings, and the record
    // would then keep its defaults instead of taking the values for missing elements.
    ASSERT_EQ(c.LoadFromXml(Doc("<Unknown>x</Unknown>")), kQrnConfigLoadOk);
    EXPECT_EQ(c.PlayerSizeType, 1);
    EXPECT_EQ(c.ControlBarPosition, 3);
    EXPECT_EQ(c.HelpLink, "");  // missing: empty, not the help address
    EXPECT_TRUE(IsRandomName(c.ExtractExePath));
    // Here the missing value and the default differ: the control bar and the two OnOpen flags are
    // off after SetDefaults but on when their elements are absent. The four flags checked as false
    // below are the opposite case.
    EXPECT_TRUE(c.UseControlBar);
    EXPECT_TRUE(c.PDFBookmarksOnOpen);
    EXPECT_TRUE(c.PDFThumbnailsOnOpen);
    EXPECT_FALSE(c.ExeExtractAllFiles);
    EXPECT_FALSE(c.PDFAllowPrinting);
    EXPECT_FALSE(c.PDFAllowFormFilling);
    EXPECT_FALSE(c.PDFMenubar);
    // Checks every flag in both directions: one in the set must read as true and any other as
    // false. Values that are not flags are skipped.
    for (const auto& [name, value] : Values(c)) {
        if (value != "true" && value != "false") continue;
        EXPECT_EQ(value == "true", kMissingTrueFlags.count(name) == 1) << name;
    }
}

TEST_F(QrnConfigTest, LoadResultCodes) {
    struct Case {
        const char* label;
        std::string xml;
        int code;
    };
    // The damaged case is cut inside the markup: the declaration takes 60 characters and the two
    // opening tags 19, so the 80 characters kept end on the bracket that opens OEM. In the three
    // cases with a wrong root, a lower-case default or a nested Default the XML itself is well
    // formed, so they give the code for missing settings and not the one for bad XML.
    const Case cases[] = {
        {"empty text", "", kQrnConfigLoadEmpty},
        {"no XML", "this is not XML", kQrnConfigLoadNotXml},
        {"whitespace only", "   ", kQrnConfigLoadNotXml},
        {"damaged", Doc("<OEM>x</OEM>").substr(0, 80), kQrnConfigLoadNotXml},
        {"mismatched tags", std::string(kDeclaration) + "<DRELLQRN><Default><OEM>x</Default></DRELLQRN>",
         kQrnConfigLoadNotXml},
        {"root in lower case", "<drellqrn><Default><OEM>x</OEM></Default></drellqrn>", kQrnConfigLoadNoSettings},
        {"no Default", "<DRELLQRN><default><OEM>x</OEM></default></DRELLQRN>", kQrnConfigLoadNoSettings},
        {"Default deeper down", "<DRELLQRN><X><Default><OEM>x</OEM></Default></X></DRELLQRN>",
         kQrnConfigLoadNoSettings},
        {"empty Default", Doc(""), kQrnConfigLoadNoSettings},
        {"self-closed Default", "<DRELLQRN><Default/></DRELLQRN>", kQrnConfigLoadNoSettings},
        {"blank Default", Doc(" \n\t "), kQrnConfigLoadNoSettings},
        {"bad strict value", Doc("<GeneratorMajorVersion>abc</GeneratorMajorVersion>"), kQrnConfigLoadBadValue},
        {"good", Doc("<OEM>x</OEM>"), kQrnConfigLoadOk},
    };
    for (const Case& tc : cases) {
        TQrnConfig c = ChangedRecord();  // whatever it held is replaced by defaults first
        EXPECT_EQ(c.LoadFromXml(tc.xml), tc.code) << tc.label;
        // ChangedRecord holds 3 here and true for IsVideoProject, so these checks prove that old
        // values are gone after a failure as well as after a success. They also hold for the good
        // document, because the missing values of these two equal their defaults.
        EXPECT_EQ(c.PlayerSizeType, 1) << tc.label;
        EXPECT_FALSE(c.IsVideoProject) << tc.label;
        EXPECT_TRUE(IsRandomName(c.ExtractExePath)) << tc.label;
        // In these two cases elements were read, so settings may hold their missing values instead
        // of the defaults; HelpLink, for one, is then empty.
        if (tc.code == kQrnConfigLoadOk || tc.code == kQrnConfigLoadBadValue) continue;
        // Nothing read: the record holds the defaults.
        TQrnConfig defaults;
        defaults.SetDefaults();
        auto expected = Values(defaults);
        auto actual = Values(c);
        // The name is random for each record, so it would never match between two of them.
        expected.erase("ExtractExePath");
        actual.erase("ExtractExePath");
        EXPECT_EQ(actual, expected) << tc.label;
    }
}

TEST_F(QrnConfigTest, EmptyDefaultGetsAFreshRandomName) {
    // Two records are loaded from the same text because one alone could not show that the name is
    // drawn each time and not a fixed one.
    TQrnConfig a;
    TQrnConfig b;
    ASSERT_EQ(a.LoadFromXml(Doc("")), kQrnConfigLoadNoSettings);
    ASSERT_EQ(b.LoadFromXml(Doc("")), kQrnConfigLoadNoSettings);
    EXPECT_TRUE(IsRandomName(a.ExtractExePath));
    EXPECT_NE(a.ExtractExePath, b.ExtractExePath);
}

TEST_F(QrnConfigTest, MalformedValuesPerKind) {
    struct Case {
        std::string element;
        std::string text;
        // Here 0 is a completed load and -1 a strict setting that could not be read.
        int code;
        std::string expected;  // the setting's value form after loading
    };
    // Lenient settings never fail the load: unreadable text gives their missing value, so "maybe"
    // is false for PDFMenubar but true for UseControlBar, and 99999999999, too large for a 32-bit
    // int, gives 0. Strict ones such as EnableOtherPanes and GeneratorMajorVersion end it with -1,
    // even for empty text. A strict flag also takes numbers, where anything but zero is true. An
    // unreadable date, including the impossible 30 February, becomes 1899-12-29, one day before
    // the zero date, so it can be told from a date never set.
    const Case cases[] = {
        {"PlayerSizeType", "abc", 0, "1"},
        {"ControlBarPosition", "abc", 0, "3"},
        {"PlayerWidth", "abc", 0, "0"},
        {"PlayerWidth", " 640", 0, "640"},
        {"PlayerWidth", "99999999999", 0, "0"},
        {"GeneratorMajorVersion", "abc", -1, "0"},
        {"GeneratorMajorVersion", "", -1, "0"},
        {"GeneratorMinorVersion", "12", 0, "12"},
        {"EnableOtherPanes", "yes", -1, "false"},
        {"EnableOtherPanes", "", -1, "false"},
        {"EnableOtherPanes", "TRUE", 0, "true"},
        {"EnableOtherPanes", "False", 0, "false"},
        {"EnableOtherPanes", "0", 0, "false"},
        {"EnableOtherPanes", "-1", 0, "true"},
        {"EnableOtherPanes", "0.5", 0, "true"},
        {"SavePDFChanges", "maybe", -1, "false"},
        {"PDFMenubar", "yes", 0, "true"},
        {"PDFMenubar", " On ", 0, "true"},
        {"PDFMenubar", "maybe", 0, "false"},
        {"PDFMenubar", "", 0, "false"},
        {"AllowPrint", "maybe", 0, "false"},
        {"UseControlBar", "maybe", 0, "true"},
        {"UseControlBar", "", 0, "true"},
        {"UseControlBar", "No", 0, "false"},
        {"UseControlBar", "0", 0, "false"},
        {"LastModifyDate", "2012-05-04", 0, "2012-05-04 00:00:00"},
        {"LastModifyDate", "04.05.2012", 0, "1899-12-29 00:00:00"},
        {"LastModifyDate", "2012-02-30 10:00:00", 0, "1899-12-29 00:00:00"},
        {"LastModifyDate", "", 0, "1899-12-29 00:00:00"},
        {"ExtractExePath", "", 0, "<random>"},
        {"HelpLink", "", 0, ""},
        {"OEM", "  ", 0, "  "},
    };
    for (const Case& tc : cases) {
        TQrnConfig c;
        const std::string settings = "<" + tc.element + ">" + tc.text + "</" + tc.element + ">";
        EXPECT_EQ(c.LoadFromXml(Doc(settings)), tc.code) << tc.element << "=" << tc.text;
        const std::string value = Values(c).at(tc.element);
        if (tc.expected == "<random>")
            EXPECT_TRUE(IsRandomName(value)) << value;
        else
            EXPECT_EQ(value, tc.expected) << tc.element << "=" << tc.text;
    }
}

TEST_F(QrnConfigTest, DateWithMillisecondsIsReadExactly) {
    TQrnConfig c;
    ASSERT_EQ(c.LoadFromXml(Doc("<LastModifyDate>2012-05-04 13:07:09.250</LastModifyDate>"
                                "<CreationDate>2012-05-04T13:07:09</CreationDate>")),
              0);
    // Reading keeps the 250 milliseconds although writing would drop them, and it accepts both a
    // blank and a T between date and time.
    EXPECT_NEAR(c.LastModifyDate, Dt(2012, 5, 4, 13, 7, 9, 250), 1e-9);
    EXPECT_NEAR(c.CreationDate, Dt(2012, 5, 4, 13, 7, 9), 1e-9);
}

TEST_F(QrnConfigTest, StrictFailureStopsAtThatElement) {
    // Everything before EnableOtherPanes is read, it and everything after keep their defaults.
    const std::string xml = Doc(
        "<OEM>Firma</OEM><PlayerSizeType>2</PlayerSizeType><UseControlBar>false</UseControlBar>"
        "<ExtractExePath>keep</ExtractExePath><PDFMenubar>false</PDFMenubar>"
        "<ExtractToRamDisk>false</ExtractToRamDisk><EnableOtherPanes>yes</EnableOtherPanes>"
        "<SnapShotTool>true</SnapShotTool><CompatibilityMode>true</CompatibilityMode>"
        "<AppVersion>9</AppVersion><GeneratorMajorVersion>5</GeneratorMajorVersion>");
    TQrnConfig c;
    // Nothing is rolled back: the caller gets the error code together with a record that is filled
    // up to the failing element. SnapShotTool, AppVersion and GeneratorMajorVersion are present in
    // the document after that point and must still hold their defaults.
    EXPECT_EQ(c.LoadFromXml(xml), kQrnConfigLoadBadValue);
    EXPECT_EQ(c.OEM, "Firma");
    EXPECT_EQ(c.PlayerSizeType, 2);
    EXPECT_FALSE(c.UseControlBar);
    EXPECT_EQ(c.ExtractExePath, "keep");
    EXPECT_FALSE(c.PDFMenubar);
    EXPECT_FALSE(c.ExtractToRamDisk);
    EXPECT_TRUE(c.PDFBookmarksOnOpen);  // missing before the failure: missing-element value
    EXPECT_FALSE(c.EnableOtherPanes);
    EXPECT_FALSE(c.SnapShotTool);
    EXPECT_FALSE(c.CompatibilityMode);
    EXPECT_TRUE(c.EveryFileInItsOwnQrf);  // default, not reached
    EXPECT_EQ(c.AppVersion, "");
    EXPECT_EQ(c.GeneratorMajorVersion, 0);
    EXPECT_EQ(c.HelpLink, "");  // missing before the failure: read as missing
}

TEST_F(QrnConfigTest, ReadFromNodeReadsAGivenElement) {
    pugi::xml_document doc;
    // Comments are kept as nodes here, so the first OEM has a comment between its text pieces and
    // the read has to step over it. The second OEM and the lower-case one must not replace the
    // first.
    ASSERT_TRUE(doc.load_string("<Default><OEM>a<!-- note -->b<![CDATA[<c>]]></OEM><OEM>second</OEM>"
                                "<oem>lower</oem><PlayerWidth>5</PlayerWidth></Default>",
                                pugi::parse_default | pugi::parse_comments));
    TQrnConfig c;
    c.SetDefaults();
    c.PDFMenubar = true;
    // The caller passes the settings element itself; no declaration and no DRELLQRN root is needed
    // on this way in.
    EXPECT_EQ(c.ReadFromNode(doc.child("Default")), 0);
    EXPECT_EQ(c.OEM, "ab<c>");  // text children joined, first occurrence, names case-sensitive
    EXPECT_EQ(c.PlayerWidth, 5);
    EXPECT_FALSE(c.PDFMenubar);  // missing: false
    EXPECT_TRUE(IsRandomName(c.ExtractExePath));
}

TEST_F(QrnConfigTest, EightBitInputIsReadAsLatin1) {
    TQrnConfig c;
    // A single FC byte followed by a plain letter is not valid UTF-8, so the text is taken as
    // Latin-1 and the letter arrives as the two UTF-8 bytes C3 BC.
    ASSERT_EQ(c.LoadFromXml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                            "<DRELLQRN><Default><OEM>M\xFCller</OEM></Default></DRELLQRN>"),
              0);
    EXPECT_EQ(c.OEM, "M\xC3\xBCller");
    // A UTF-8 text is UTF-8 whatever it declares.
    ASSERT_EQ(c.LoadFromXml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                            "<DRELLQRN><Default><OEM>M\xC3\xBCller</OEM></Default></DRELLQRN>"),
              0);
    EXPECT_EQ(c.OEM, "M\xC3\xBCller");
}

TEST_F(QrnConfigTest, EntitiesFromElsewhereAreNotExpanded) {
    TempDir dir;
    WriteFileText(dir / "secret.txt", "TOPSECRET");
    // Two kinds of entity are tried: x points to a file outside the document, y carries its text
    // inside the document type.
    const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE DRELLQRN [<!ENTITY x SYSTEM \"file://" +
                            (dir / "secret.txt").string() +
                            "\"><!ENTITY y \"inner\">]><DRELLQRN><Default><OEM>&x;</OEM>"
                            "<Productname>&y;</Productname></Default></DRELLQRN>";
    TQrnConfig c;
    // The result code is left open on purpose: whether the document is accepted or refused,
    // neither replacement text may end up in a setting.
    c.LoadFromXml(xml);
    EXPECT_THAT(c.OEM, Not(HasSubstr("TOPSECRET")));
    EXPECT_THAT(c.Productname, Not(HasSubstr("inner")));
}

TEST_F(QrnConfigTest, MaskedFormHidesEverySecret) {
    const TQrnConfig c = ChangedRecord();
    std::string masked;
    ASSERT_EQ(c.SaveToXml(masked, true), 0);
    std::string plain;
    ASSERT_EQ(c.SaveToXml(plain, false), 0);
    const auto maskedElements = Elements(masked);
    const auto plainElements = Elements(plain);
    ASSERT_EQ(maskedElements.size(), plainElements.size());
    // Apart from the secrets the masked document must equal the plain one, element by element and
    // in the same order, so masking cannot hide a change to another setting.
    for (std::size_t i = 0; i < maskedElements.size(); ++i) {
        const std::string& name = maskedElements[i].first;
        if (kSecrets.count(name))
            EXPECT_EQ(maskedElements[i].second, "***") << name;
        else
            EXPECT_EQ(maskedElements[i].second, plainElements[i].second) << name;
    }
    for (const std::string& secret : {c.PDFOpenPassword, c.PDFOwnerPassword, c.PDFUserPassword,
                                      c.VideoEncryptionKey}) {
        EXPECT_THAT(masked, Not(HasSubstr(secret)));
    }
    // The full secrets contain characters that are escaped in the document, so a search for the
    // raw value could miss them there. These pieces are plain letters and digits and would be
    // found in either form.
    EXPECT_THAT(masked, Not(HasSubstr("owner")));
    EXPECT_THAT(masked, Not(HasSubstr("k3y")));
    // Empty secrets are masked as well.
    TQrnConfig d;
    d.SetDefaults();
    // Masking does not look at the value, so the masked document does not tell whether a password
    // is set.
    ASSERT_EQ(d.SaveToXml(masked, true), 0);
    EXPECT_THAT(masked, HasSubstr("<PDFOpenPassword>***</PDFOpenPassword>"));
}

TEST_F(QrnConfigTest, SaveFailureGivesEmptyText) {
    TQrnConfig c;
    c.SetDefaults();
    // The length is given because the constructor from a plain literal would stop at the NUL and
    // leave just the first letter.
    c.OEM = std::string("a\0b", 3);  // XML cannot carry a NUL
    // Filled beforehand to show that a failed save clears the caller's text instead of leaving an
    // older document in it.
    std::string xml = "old";
    EXPECT_EQ(c.SaveToXml(xml, false), -1);
    EXPECT_EQ(xml, "");
    EXPECT_EQ(c.OEM.size(), 3u);
}

TEST_F(QrnConfigTest, LogLinesInTheirOrderWithoutSecrets) {
    TQrnConfig c = ChangedRecord();
    const TStrings lines = c.GetLogLines();
    // The two extra lines are the heading and the closing row of dashes, which is also why the
    // loop below reads line i + 1.
    ASSERT_EQ(lines.size(), kLogOrder.size() + 2);
    EXPECT_EQ(lines.front(), "QrnConfig:");
    EXPECT_EQ(lines.back(), std::string(25, '-'));
    for (std::size_t i = 0; i < kLogOrder.size(); ++i) {
        const auto& [name, width] = kLogOrder[i];
        const std::string& line = lines[i + 1];
        // OEM with width 23 gets 20 blanks and then the equals sign. The subtraction is unsigned,
        // so a width in the table must never be smaller than its name is long.
        const std::string prefix = name + std::string(width - name.size(), ' ') + "= ";
        EXPECT_EQ(line.substr(0, prefix.size()), prefix) << line;
    }
    // The blank after the name keeps a short name from matching a longer one, as with PDFBookmarks
    // and PDFBookmarksOnOpen. A name without a line gives a marker text, which the check for
    // PDFOpenPassword expects.
    const auto lineOf = [&](const std::string& name) -> std::string {
        for (const std::string& line : lines)
            if (line.rfind(name + " ", 0) == 0) return line;
        return "<none>";
    };
    EXPECT_EQ(lineOf("OEM"), "OEM                    = " + c.OEM);
    EXPECT_EQ(lineOf("IsVideoProject"), "IsVideoProject         = true");
    EXPECT_EQ(lineOf("PlayerSizeType"), "PlayerSizeType         = 3");
    EXPECT_EQ(lineOf("ShowSplash"), "ShowSplash              = true");
    EXPECT_EQ(lineOf("ExtractAll"), "ExtractAll                = true");
    EXPECT_EQ(lineOf("LastModifyDate"), "LastModifyDate            = 2012-05-04 13:07:09");
    EXPECT_EQ(lineOf("GeneratorMinorVersion"), "GeneratorMinorVersion     = -2");
    EXPECT_EQ(lineOf("VideoEncryptionKey"), "VideoEncryptionKey        = ***");
    EXPECT_EQ(lineOf("PPTViewerDownloadURL"), "PPTViewerDownloadURL    = https://ppt.example/");
    EXPECT_EQ(lineOf("MasterProjectPath"), "MasterProjectPath        = /home/p/master.qrn");
    EXPECT_EQ(lineOf("PDFOpenPassword"), "<none>");
    for (const std::string& line : lines) {
        EXPECT_THAT(line, Not(HasSubstr("Password")));
        EXPECT_THAT(line, Not(HasSubstr("owner")));
        EXPECT_THAT(line, Not(HasSubstr("open<")));
        EXPECT_THAT(line, Not(HasSubstr("k3y")));
    }
    // Unlike in the masked document, an empty key is logged as empty, so the log shows whether a
    // key is set.
    c.VideoEncryptionKey.clear();
    const TStrings cleared = c.GetLogLines();
    EXPECT_NE(std::find(cleared.begin(), cleared.end(), "VideoEncryptionKey        = "), cleared.end());
}

TEST_F(QrnConfigTest, RandomNamesHaveTheThreeLengths) {
    std::set<std::size_t> lengths;
    std::set<std::string> names;
    // Enough draws for all three lengths to turn up unless the choice is heavily skewed. The set
    // is compared exactly, so a fourth length fails just like a missing one, and the count of
    // names shows that no name came twice.
    for (int i = 0; i < 400; ++i) {
        const std::string name = TQrnConfig::MakeRandomExtractExePath();
        ASSERT_TRUE(IsRandomName(name)) << name;
        lengths.insert(name.size());
        names.insert(name);
    }
    EXPECT_EQ(lengths, (std::set<std::size_t>{19, 25, 31}));
    EXPECT_EQ(names.size(), 400u);
}

TEST_F(QrnConfigTest, HelpAddressCarriesTheProgramVersion) {
    TempDir dir;
    const auto record = MakeVersionRecord(5, 2, 7, 99);
    // The record stands between other bytes, as it would inside a real program, so it has to be
    // found by searching and not at a fixed place. Only 5 and 2 of its four numbers appear in the
    // address.
    WriteFileText(dir / "prog", "padding" + std::string(record.begin(), record.end()) + "tail");
    WriteFileText(dir / "plain", "no version here");

    SetQrnConfigProgramFile((dir / "prog").string());
    EXPECT_THAT(QrnConfigHelpAddress(), ::testing::EndsWith("/onlinehelp/drellqrn/5.2/player/help/index.html"));
    TQrnConfig c;
    c.SetDefaults();
    EXPECT_THAT(c.HelpLink, ::testing::EndsWith("5.2/player/help/index.html"));

    // A file without a version record and a file that does not exist both give version 0.0;
    // neither is an error for the caller.
    SetQrnConfigProgramFile((dir / "plain").string());
    EXPECT_THAT(QrnConfigHelpAddress(), ::testing::EndsWith("/drellqrn/0.0/player/help/index.html"));
    SetQrnConfigProgramFile((dir / "missing").string());
    EXPECT_THAT(QrnConfigHelpAddress(), HasSubstr("/0.0/"));
    // The program file is kept for the whole process and this one lies in a folder that goes away
    // with the test, so it is reset for the tests that follow.
    SetQrnConfigProgramFile("");
}

// The help server's address is a hidden build setting: the address starts with its decoded value,
// and no built program carries any hidden setting in readable form (what `strings` would show).
TEST_F(QrnConfigTest, BuiltInAddressesAreNeverReadableInThePrograms) {
    const std::string server = GetHelpServerAddress();
    ASSERT_FALSE(server.empty());
    EXPECT_EQ(QrnConfigHelpAddress().rfind(server + "/onlinehelp/drellqrn/", 0), 0u) << QrnConfigHelpAddress();

    std::vector<std::string> values;
    for (int id = 0; id < kHiddenStringCount; ++id) {
        const std::string value = GetHiddenString(static_cast<THiddenStringId>(id));
        // Very short values are left out because such a text could turn up in a program's bytes by
        // chance.
        if (value.size() >= 8) values.push_back(value);
    }
    // Without a value to look for, the search below would pass without checking anything.
    ASSERT_FALSE(values.empty());
    // This test program links the engine (the settings record included); the delivered programs
    // are checked too when they are built.
    std::vector<std::filesystem::path> programs = {std::filesystem::read_symlink("/proc/self/exe")};
    for (const char* name : {"yarvgenerator", "MoskPDFViewer"})
        if (std::filesystem::exists(testsupport::BuiltProgram(name))) programs.push_back(testsupport::BuiltProgram(name));
    for (const auto& program : programs) {
        const std::string bytes = testsupport::ReadFileText(program);
        ASSERT_FALSE(bytes.empty()) << program;
        for (const auto& value : values) EXPECT_EQ(bytes.find(value), std::string::npos) << program << ": " << value;
    }
}

TEST_F(QrnConfigTest, NumbersDoNotDependOnTheLocale) {
    // A locale with a decimal comma must not change what is written or read. The locale is
    // compiled into the test's own folder, so the machine needs only the locale sources.
    TempDir dir;
    // localedef ends with 1 when it gave warnings but still wrote the locale, so only a higher
    // code counts as a failure below.
    const auto made = testsupport::RunProcess(
        {"localedef", "-i", "de_DE", "-f", "UTF-8", (dir / "de_DE.UTF-8").string()});
    // The C library looks for locales in this folder, so the variable has to be set before
    // setlocale is called.
    testsupport::ScopedEnv locpath("LOCPATH", dir.str());
    if (made.exitCode > 1 || !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale available: " << made.err;
    // Makes sure the comma is really in force; with a decimal point the rest would prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const TQrnConfig original = ChangedRecord();
    std::string xml;
    ASSERT_EQ(original.SaveToXml(xml, false), 0);
    TQrnConfig loaded;
    EXPECT_EQ(loaded.LoadFromXml(xml), 0);
    EXPECT_EQ(Values(loaded), Values(original));
    // A reader that followed the locale would stop at the point, see 0 and give false. Read
    // independently of it, 0.5 is not zero and the flag is true.
    EXPECT_EQ(loaded.LoadFromXml(Doc("<SnapShotTool>0.5</SnapShotTool>")), 0);
    EXPECT_TRUE(loaded.SnapShotTool);
    // The locale applies to the whole process, so the tests that follow need the plain one back.
    std::setlocale(LC_ALL, "C");
}

TEST_F(QrnConfigTest, LoadFailuresAreLoggedWithTheirTexts) {
    struct Case {
        std::string xml;
        // Written as numbers to fix the values behind the named codes: 1 for empty text, 3 for
        // text that is no XML, 4 for missing settings and -1 for a bad strict value.
        int code;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 1, {" [>>>WARN] Config XML data empty"}},
        {"<DRELLQRN><Default>", 3, {" [*****Error] XML document could not be loaded. "}},
        {"<drellqrn/>", 4, {" [*****Error] Error reading config from XML: node DRELLQRN not found."}},
        {"<DRELLQRN/>", 4, {" [*****Error] Error reading config from XML: node Default not found."}},
        {Doc(""), 4, {" [*****Error] no content in node Default"}},
        {Doc("<GeneratorMajorVersion>abc</GeneratorMajorVersion>"), -1,
         {" [*****Error] Error reading config values: 'abc' is not a valid integer value",
          " [*****Error] Error reading config from XML: config values can not be read"}},
        {Doc("<EnableOtherPanes>yes</EnableOtherPanes>"), -1,
         {" [*****Error] Error reading config values: 'yes' is not a valid boolean value",
          " [*****Error] Error reading config from XML: config values can not be read"}},
    };
    for (const Case& tc : cases) {
        // Must exist before the load, since the random name drawn by SetDefaults is logged at its
        // very start.
        LogCapture capture;
        TQrnConfig c;
        EXPECT_EQ(c.LoadFromXml(tc.xml), tc.code) << tc.xml;
        const std::string log = capture.Text();
        // SetDefaults logs its random name; a reading that got as far replaces it with another.
        if (tc.code > 0)
            EXPECT_THAT(log, HasSubstr(" [Debug] Random ExtractExePath is set to " + c.ExtractExePath + "\n"));
        else
            EXPECT_THAT(log, HasSubstr(" [Debug] Random ExtractExePath is set to "));
        std::size_t from = 0;
        for (const std::string& line : tc.lines) {
            // Each search begins where the previous line was found, so the lines must also come in
            // the listed order.
            const std::size_t at = log.find(line + "\n", from);
            EXPECT_NE(at, std::string::npos) << line << "\n--- log:\n" << log;
            if (at != std::string::npos) from = at;
        }
        // Empty text is the one failure here that is logged as a warning; the others must leave an
        // error in the log.
        EXPECT_EQ(log.find("Error", 0) != std::string::npos, tc.code != 1 && tc.code != 0) << log;
    }
}

TEST_F(QrnConfigTest, SecretsNeverReachTheLog) {
    LogCapture capture;
    TQrnConfig c = ChangedRecord();
    c.LogSettings();
    std::string xml;
    ASSERT_EQ(c.SaveToXml(xml, true), 0);
    GetLog().Debug(xml);  // what the database layer logs: the masked form
    TQrnConfig broken = c;
    // The NUL makes the unmasked save fail, which takes the way through the error log with all
    // secrets still set in the record.
    broken.OEM = std::string("x\0y", 3);
    EXPECT_EQ(broken.SaveToXml(xml, false), -1);  // logs the settings after the failure

    const std::string log = capture.Text();
    EXPECT_THAT(log, HasSubstr(" [Debug] QrnConfig:\n"));
    EXPECT_THAT(log, HasSubstr(" [Debug] VideoEncryptionKey        = ***\n"));
    EXPECT_THAT(log, HasSubstr(" [Debug] PlayerSizeType         = 3\n"));
    EXPECT_THAT(log, HasSubstr(" [Debug] " + std::string(25, '-') + "\n"));
    EXPECT_THAT(log, HasSubstr(" [*****Error] Error in QrnConfig-SaveToXML: "));
    // The start of the open password is searched in its escaped form too, because a logged
    // document would contain it that way.
    for (const std::string& secret : {std::string("open&lt;"), std::string("open<"), std::string("owner"),
                                      std::string("user pw"), std::string("k3y")})
        EXPECT_THAT(log, Not(HasSubstr(secret))) << secret;
}

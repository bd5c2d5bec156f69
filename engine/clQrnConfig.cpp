/*
 * Fills a TQrnConfig from defaults or from XML text and turns it back into XML or log lines, all
 * driven by one table of rows. A row ties an element name to a pointer to member, a conversion
 * kind and two fixed values, one for a fresh record and one for an element the document lacks.
 * LoadFromXml sets the defaults, parses the text, checks the two outer nodes and passes the inner
 * one to ReadFromNode, which walks the table and assigns field by field. SaveToXml and GetLogLines
 * go the other way through ValueText. The program version inside the help address is cached in
 * globals that share one mutex.
 */
#include "engine/clQrnConfig.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/ZyExceptions.h"
#include "platform/ZyFileSystem.h"
#include "shared/core/ZyHidden.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyRandom.h"
#include "shared/core/ZyXmlWriter.h"
#include "shared/core/ZyfileScramble.h"
#include "shared/core/ZyfileText.h"
#include "shared/core/applicationinfo.h"

namespace {

// How an element's text becomes a value.
enum class TKind {
    Text,
    FlagYesWords,   // true only for a yes-word (TextIsTrue)
    FlagNoWords,    // false only for a no-word (not TextIsFalse)
    FlagStrict,     // a number or "true"/"false"; anything else fails the reading
    Integer,        // a text that is no integer gives the missing-element value
    IntegerStrict,  // a text that is no integer fails the reading
    DateTime,       // IsoTextToDateTime (-1 for a malformed text)
};

// Special text values of the defaults.
enum class TTextValue { Empty, HelpAddress, RandomName };

using TFieldRef = std::variant<std::string TQrnConfig::*, bool TQrnConfig::*, std::int32_t TQrnConfig::*,
                               TDateTime TQrnConfig::*>;

// The alternative held in field must fit kind: AssignFromText fetches it with std::get, which
// throws std::bad_variant_access on a mismatch. A double holds each 32-bit integer exactly, so one
// pair of numbers serves flags, integers and date-times alike.
struct TSettingRow {
    const char* name;
    TKind kind;
    TFieldRef field;
    // Set for values that must not appear in the log or in a masked document. GetLogLines reads
    // such a field as std::string, so only text rows may set it.
    bool masked = false;
    double defaultValue = 0;  // flags, integers and date-times
    // Used when the element is absent, and for kind Integer also when its text is no integer. It
    // may differ from the default: PDFMenubar is true in a fresh record but false when a document
    // has no such element.
    double missingValue = 0;
    TTextValue textDefault = TTextValue::Empty;
    TTextValue textMissing = TTextValue::Empty;
};

using Q = TQrnConfig;

TSettingRow Text(const char* name, std::string Q::*field, TTextValue def = TTextValue::Empty,
                 TTextValue missing = TTextValue::Empty) {
    return TSettingRow{name, TKind::Text, field, false, 0, 0, def, missing};
}
// The members after masked keep their initializers, so both the default and the missing-element
// value of a secret are the empty text.
TSettingRow Secret(const char* name, std::string Q::*field) {
    return TSettingRow{name, TKind::Text, field, true};
}
// Flags travel through the table as 1.0 and 0.0; AssignFixed turns them back with a test against
// 0.
TSettingRow Flag(const char* name, TKind kind, bool Q::*field, bool def, bool missing) {
    return TSettingRow{name, kind, field, false, def ? 1.0 : 0.0, missing ? 1.0 : 0.0};
}
TSettingRow Int(const char* name, TKind kind, std::int32_t Q::*field, std::int32_t def, std::int32_t missing) {
    return TSettingRow{name, kind, field, false, static_cast<double>(def), static_cast<double>(missing)};
}
// Both fixed values stay 0, the time a fresh record holds, so an absent element reads as an unset
// time.
TSettingRow Date(const char* name, TDateTime Q::*field) { return TSettingRow{name, TKind::DateTime, field}; }

constexpr TKind Yes = TKind::FlagYesWords;
constexpr TKind No = TKind::FlagNoWords;
constexpr TKind Strict = TKind::FlagStrict;

// The project, the player, the languages and the program start.
std::vector<TSettingRow> ProjectRows() {
    // The kind and the missing value work together. UseAlwaysRelative has kind No and a missing
    // value of true, so an absent element and a text that is no no-word both give true, although
    // SetDefaults gives false.
    return {
        Text("OEM", &Q::OEM),
        Text("Projectname", &Q::Projectname),
        Text("Productname", &Q::Productname),
        Text("BasePath", &Q::BasePath),
        Text("StartFile", &Q::StartFile),
        Text("VideoStartFile", &Q::VideoStartFile),
        Int("PlayerSizeType", TKind::Integer, &Q::PlayerSizeType, 1, 1),
        Int("PlayerWidth", TKind::Integer, &Q::PlayerWidth, 0, 0),
        Int("PlayerHeight", TKind::Integer, &Q::PlayerHeight, 0, 0),
        Flag("AllowPrint", Yes, &Q::AllowPrint, false, false),
        Flag("IsVideoProject", Yes, &Q::IsVideoProject, false, false),
        Text("HelpLink", &Q::HelpLink, TTextValue::HelpAddress, TTextValue::Empty),
        Text("Languages", &Q::Languages),
        Text("DefaultLanguage", &Q::DefaultLanguage),
        Flag("ShowSplash", Yes, &Q::ShowSplash, false, false),
        Flag("IsForDeployment", Yes, &Q::IsForDeployment, false, false),
        Flag("UseAlwaysRelative", No, &Q::UseAlwaysRelative, false, true),
        Flag("ConvertAllHyperlinks", No, &Q::ConvertAllHyperlinks, false, true),
        Flag("UseControlBar", No, &Q::UseControlBar, false, true),
        Int("ControlBarPosition", TKind::Integer, &Q::ControlBarPosition, 3, 3),
        Flag("UseAdvancedMenu", Yes, &Q::UseAdvancedMenu, false, false),
        Flag("ExtractAll", Yes, &Q::ExtractAll, false, false),
        Text("ExtractExePath", &Q::ExtractExePath, TTextValue::RandomName, TTextValue::RandomName),
        Flag("MaintainOriginalPath", Yes, &Q::MaintainOriginalPath, false, false),
        Text("ExeStartParam", &Q::ExeStartParam),
        Flag("ExeExtractAllFiles", Yes, &Q::ExeExtractAllFiles, true, false),
        Flag("ExeDeleteAllFiles", Yes, &Q::ExeDeleteAllFiles, false, false),
        Flag("ExeRunUnprotected", Yes, &Q::ExeRunUnprotected, false, false),
    };
}

// The PDF passwords and permissions, the reader's commands and panes, the pictures.
std::vector<TSettingRow> PdfAndReaderRows() {
    // With kind Yes, an element that is present but holds no yes-word reads as false even where
    // the missing value is true. PDFZoom is thus true without its element and false with an
    // unrecognised text in it.
    return {
        Secret("PDFOpenPassword", &Q::PDFOpenPassword),
        Secret("PDFOwnerPassword", &Q::PDFOwnerPassword),
        Secret("PDFUserPassword", &Q::PDFUserPassword),
        Flag("PDFAllowPrinting", Yes, &Q::PDFAllowPrinting, true, false),
        Flag("PDFExtractAllFiles", Yes, &Q::PDFExtractAllFiles, false, false),
        Flag("PDFStartFromInstFolder", Yes, &Q::PDFStartFromInstFolder, false, false),
        Flag("PDFAllowFormFilling", Yes, &Q::PDFAllowFormFilling, true, false),
        Flag("PDFMenubar", Yes, &Q::PDFMenubar, true, false),
        Flag("PDFRotateView", Yes, &Q::PDFRotateView, true, true),
        Flag("PDFZoom", Yes, &Q::PDFZoom, true, true),
        Flag("PDFFind", Yes, &Q::PDFFind, true, true),
        Flag("PDFSearchPane", Yes, &Q::PDFSearchPane, true, true),
        Flag("PDFPageLayout", Yes, &Q::PDFPageLayout, true, true),
        Flag("PDFPageNavigation", Yes, &Q::PDFPageNavigation, true, true),
        Flag("PDFBookmarks", Yes, &Q::PDFBookmarks, true, true),
        Flag("PDFBookmarksOnOpen", Yes, &Q::PDFBookmarksOnOpen, false, true),
        Flag("PDFThumbnails", Yes, &Q::PDFThumbnails, true, true),
        Flag("PDFThumbnailsOnOpen", Yes, &Q::PDFThumbnailsOnOpen, false, true),
        Flag("UseMoskPDFViewer", Yes, &Q::UseMoskPDFViewer, true, true),
        Flag("PDFSelect", Yes, &Q::PDFSelect, false, true),
        Flag("DoNotEncryptPDFs", Yes, &Q::DoNotEncryptPDFs, false, true),
        Flag("UseCustomIcon", Yes, &Q::UseCustomIcon, false, true),
        Text("SplashImageFile", &Q::SplashImageFile),
        Text("IconImageFile", &Q::IconImageFile),
        Flag("ExtractToRamDisk", Yes, &Q::ExtractToRamDisk, true, true),
    };
}

// Later switches, the video and Office settings, and the record's own bookkeeping.
std::vector<TSettingRow> OfficeAndRecordRows() {
    // A Strict row can end the whole reading, but only when its element is present with a text
    // that does not convert; an absent element just takes the missing value. Making a row strict
    // therefore affects the rows after it too.
    return {
        Flag("EnableOtherPanes", Strict, &Q::EnableOtherPanes, false, false),
        Flag("SnapShotTool", Strict, &Q::SnapShotTool, false, false),
        Flag("ShowProgressWindow", Strict, &Q::ShowProgressWindow, false, false),
        Flag("RegisterDLLOCX", Strict, &Q::RegisterDLLOCX, false, false),
        Flag("AllowDisplayVirtualFiles", Strict, &Q::AllowDisplayVirtualFiles, false, false),
        Flag("EveryFileInItsOwnQrf", Yes, &Q::EveryFileInItsOwnQrf, true, true),
        Flag("CompatibilityMode", Yes, &Q::CompatibilityMode, false, false),
        Text("AppVersion", &Q::AppVersion),
        Text("PublishCheckSum", &Q::PublishCheckSum),
        Secret("VideoEncryptionKey", &Q::VideoEncryptionKey),
        Text("VideoCodecLink", &Q::VideoCodecLink),
        Text("VideoCodecName", &Q::VideoCodecName),
        Text("VideoStreamingStartURL", &Q::VideoStreamingStartURL),
        Text("PPTViewerDownloadURL", &Q::PPTViewerDownloadURL),
        Text("ExcelViewerDownloadURL", &Q::ExcelViewerDownloadURL),
        Flag("PPTAllowSave", Strict, &Q::PPTAllowSave, false, false),
        Flag("PPTAllowCopyCut", Strict, &Q::PPTAllowCopyCut, false, false),
        Flag("PPTAllowPrinting", Strict, &Q::PPTAllowPrinting, false, false),
        Flag("PPTExtractAll", Strict, &Q::PPTExtractAll, false, false),
        Flag("PPTStartPresentation", Strict, &Q::PPTStartPresentation, false, false),
        Flag("PPTAllowPPTViewer", Strict, &Q::PPTAllowPPTViewer, false, false),
        Flag("ExcelAllowSave", Strict, &Q::ExcelAllowSave, false, false),
        Flag("ExcelAllowCopyCut", Strict, &Q::ExcelAllowCopyCut, false, false),
        Flag("ExcelAllowPrinting", Strict, &Q::ExcelAllowPrinting, false, false),
        Flag("ExcelExtractAll", Strict, &Q::ExcelExtractAll, false, false),
        Flag("ExcelAllowXLSViewer", Strict, &Q::ExcelAllowXLSViewer, false, false),
        Flag("IsSubProject", Strict, &Q::IsSubProject, false, false),
        Text("MasterProjectPath", &Q::MasterProjectPath),
        Date("LastModifyDate", &Q::LastModifyDate),
        Date("CreationDate", &Q::CreationDate),
        Flag("SavePDFChanges", Strict, &Q::SavePDFChanges, false, false),
        Int("GeneratorMajorVersion", TKind::IntegerStrict, &Q::GeneratorMajorVersion, 0, 0),
        Int("GeneratorMinorVersion", TKind::IntegerStrict, &Q::GeneratorMinorVersion, 0, 0),
    };
}

// The settings in the order of the XML document, with default and missing-element values: the
// three groups above, one after the other.
const std::vector<TSettingRow>& XmlRows() {
    // Built on the first call and shared from then on. The language lets one thread construct a
    // local static while others wait, and the references handed out by RowByName stay valid
    // because the vector never changes afterwards.
    static const std::vector<TSettingRow> rows = [] {
        std::vector<TSettingRow> all = ProjectRows();
        // The sequence built here is the element order of the saved document and the assignment
        // order of ReadFromNode, so it also decides which settings are still untouched when a
        // strict value fails.
        for (auto group : {PdfAndReaderRows(), OfficeAndRecordRows()}) all.insert(all.end(), group.begin(), group.end());
        return all;
    }();
    return rows;
}

// Searches by exact name, case included. Every name in kLogRows must have a row in the XML table,
// otherwise the throw ends GetLogLines at that name.
const TSettingRow& RowByName(std::string_view name) {
    for (const TSettingRow& row : XmlRows())
        if (name == row.name) return row;
    throw std::logic_error("unknown setting " + std::string(name));
}

// The settings log: name and the width its name is padded to. The PDF passwords have no line.
struct TLogRow {
    const char* name;
    int width;
};

// The log has its own order: IsVideoProject follows VideoStartFile here but stands after
// AllowPrint in the XML table. A setting added to the XML table gets no log line until it is
// entered here as well.
constexpr TLogRow kLogRows[] = {
    {"OEM", 23}, {"Projectname", 23}, {"Productname", 23}, {"BasePath", 23}, {"StartFile", 23},
    {"VideoStartFile", 23}, {"IsVideoProject", 23}, {"PlayerSizeType", 23}, {"PlayerWidth", 23},
    {"PlayerHeight", 23}, {"AllowPrint", 23}, {"HelpLink", 23}, {"Languages", 23}, {"DefaultLanguage", 23},
    {"ShowSplash", 24}, {"IsForDeployment", 24}, {"UseAlwaysRelative", 24}, {"ConvertAllHyperlinks", 24},
    {"UseControlBar", 24}, {"ControlBarPosition", 24}, {"UseAdvancedMenu", 24},
    {"ExtractAll", 26}, {"ExtractExePath", 26}, {"MaintainOriginalPath", 26}, {"ExeStartParam", 26},
    {"ExeExtractAllFiles", 26}, {"ExeDeleteAllFiles", 26}, {"ExeRunUnprotected", 26},
    {"UseMoskPDFViewer", 26}, {"PDFAllowPrinting", 26}, {"PDFExtractAllFiles", 26},
    {"PDFStartFromInstFolder", 26}, {"PDFAllowFormFilling", 26}, {"PDFMenubar", 26}, {"PDFRotateView", 26},
    {"PDFZoom", 26}, {"PDFFind", 26}, {"PDFSearchPane", 26}, {"PDFPageLayout", 26}, {"PDFPageNavigation", 26},
    {"PDFBookmarks", 26}, {"PDFBookmarksOnOpen", 26}, {"PDFThumbnails", 26}, {"PDFThumbnailsOnOpen", 26},
    {"PDFSelect", 26}, {"DoNotEncryptPDFs", 26}, {"UseCustomIcon", 26}, {"SplashImageFile", 26},
    {"IconImageFile", 26}, {"ExtractToRamDisk", 26}, {"EnableOtherPanes", 26}, {"SnapShotTool", 26},
    {"ShowProgressWindow", 26}, {"RegisterDLLOCX", 26}, {"AllowDisplayVirtualFiles", 26},
    {"EveryFileInItsOwnQrf", 26}, {"CompatibilityMode", 26}, {"AppVersion", 26}, {"PublishCheckSum", 26},
    {"LastModifyDate", 26}, {"CreationDate", 26}, {"SavePDFChanges", 26}, {"GeneratorMajorVersion", 26},
    {"GeneratorMinorVersion", 26}, {"VideoEncryptionKey", 26}, {"VideoCodecLink", 26}, {"VideoCodecName", 26},
    {"VideoStreamingStartURL", 25}, {"PPTAllowSave", 25}, {"PPTAllowCopyCut", 25}, {"PPTAllowPrinting", 25},
    {"PPTExtractAll", 25}, {"PPTStartPresentation", 25}, {"PPTAllowPPTViewer", 25},
    {"PPTViewerDownloadURL", 24}, {"ExcelAllowSave", 25}, {"ExcelAllowCopyCut", 25},
    {"ExcelAllowPrinting", 25}, {"ExcelExtractAll", 25}, {"ExcelAllowXLSViewer", 25},
    {"ExcelViewerDownloadURL", 25}, {"IsSubProject", 25}, {"MasterProjectPath", 25},
};

std::string DateText(TDateTime value) {
    // Nothing in the system makes a non-finite time; should one appear, it is written as unset
    // rather than passed to the calendar arithmetic.
    return DateTimeToIsoText(std::isfinite(value) ? value : 0.0);
}

// The value form of a setting, as written into the XML and the log.
std::string ValueText(const TQrnConfig& config, const TSettingRow& row) {
    // std::visit calls the lambda with whichever pointer to member the row holds, and the field's
    // type picks the conversion at compile time. The last branch takes all types not named before
    // it, so a type added to TFieldRef would be handled as a date-time unless it gets a branch of
    // its own. Secrets come back in the clear; the callers do the masking.
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = config.*member;
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, std::string>)
                return value;
            else if constexpr (std::is_same_v<V, bool>)
                return BoolToTrueFalse(value);
            else if constexpr (std::is_same_v<V, std::int32_t>)
                return std::to_string(value);
            else
                return DateText(value);
        },
        row.field);
}

// These values are made at each use and not kept in the table, which lives as long as the program:
// a random name stored there would be the same for each record.
std::string TextValue(TTextValue which) {
    switch (which) {
        case TTextValue::HelpAddress:
            return QrnConfigHelpAddress();
        case TTextValue::RandomName:
            return TQrnConfig::MakeRandomExtractExePath();
        case TTextValue::Empty:
            break;
    }
    return {};
}

// Assigns the default (or, with missing, the missing-element value) of a row.
void AssignFixed(TQrnConfig& config, const TSettingRow& row, bool missing) {
    // The field's type decides here, not the row's kind, so strict and lenient rows are treated
    // alike. For ExeExtractAllFiles the default 1.0 gives true and the missing value 0.0 gives
    // false; for ControlBarPosition 3.0 becomes 3 in both cases.
    std::visit(
        [&](auto member) {
            auto& target = config.*member;
            using V = std::decay_t<decltype(target)>;
            const double number = missing ? row.missingValue : row.defaultValue;
            if constexpr (std::is_same_v<V, std::string>)
                target = TextValue(missing ? row.textMissing : row.textDefault);
            else if constexpr (std::is_same_v<V, bool>)
                target = number != 0;
            else if constexpr (std::is_same_v<V, std::int32_t>)
                target = static_cast<std::int32_t>(number);
            else
                target = number;
        },
        row.field);
}

// A flag in the class library's strict form: a number (0 false, anything else true) or the words
// "true" and "false" in any case. Numbers never depend on the locale.
bool StrictFlag(const std::string& text) {
    // The number test comes first, so "0" gives false and "2" gives true. A word such as "yes"
    // passes none of the tests and throws; ReadFromNode catches that and returns -1.
    double number = 0;
    if (TryStrToFloatDot(text, number)) return number != 0;
    if (SameText(TrimText(text), "true")) return true;
    if (SameText(TrimText(text), "false")) return false;
    throw EConvertError("'" + text + "' is not a valid boolean value");
}

// Assigns the value read from an element's text. Throws EConvertError for a strict kind.
void AssignFromText(TQrnConfig& config, const TSettingRow& row, const std::string& text) {
    // Flag and Int accept any TKind, so a row with the wrong kind still compiles. It shows only
    // here, when std::get does not find the expected alternative.
    switch (row.kind) {
        case TKind::Text:
            config.*std::get<std::string Q::*>(row.field) = text;
            return;
        case TKind::FlagYesWords:
            config.*std::get<bool Q::*>(row.field) = TextIsTrue(text);
            return;
        case TKind::FlagNoWords:
            config.*std::get<bool Q::*>(row.field) = !TextIsFalse(text);
            return;
        case TKind::FlagStrict:
            config.*std::get<bool Q::*>(row.field) = StrictFlag(text);
            return;
        // The lenient form keeps the reading going: the text "abc" gives 1 for PlayerSizeType, 0
        // for PlayerWidth and 3 for ControlBarPosition.
        case TKind::Integer: {
            int value = 0;
            config.*std::get<std::int32_t Q::*>(row.field) =
                TryTextToInt(text, value) ? value : static_cast<std::int32_t>(row.missingValue);
            return;
        }
        // The field is assigned only after the conversion has succeeded, so a failing text leaves
        // it with the value it had.
        case TKind::IntegerStrict: {
            int value = 0;
            if (!TryTextToInt(text, value)) throw EConvertError("'" + text + "' is not a valid integer value");
            config.*std::get<std::int32_t Q::*>(row.field) = value;
            return;
        }
        // A malformed date-time does not stop the reading: the -1 is stored in the field like any
        // other time.
        case TKind::DateTime:
            config.*std::get<TDateTime Q::*>(row.field) = IsoTextToDateTime(text);
            return;
    }
}

// The first child element of that name (names compare case-sensitively).
pugi::xml_node FirstChildElement(const pugi::xml_node& parent, const char* name) {
    // Looks at direct children only and skips comments and processing instructions by their type.
    // Among several elements of the same name the first wins. Without a match the result is a null
    // node, which tests as false.
    for (const pugi::xml_node& child : parent.children())
        if (child.type() == pugi::node_element && std::string_view(child.name()) == name) return child;
    return {};
}

// All text and CDATA children of an element, joined; whitespace-only texts are kept.
std::string ElementText(const pugi::xml_node& element) {
    // A comment inside a value does not cut it short: "a", a comment and "b" are three child nodes
    // and give "ab". Text inside nested elements is left out. An empty element gives an empty
    // text, which the callers treat as present, not as missing.
    std::string text;
    for (const pugi::xml_node& child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return text;
}

// These four characters are what XML counts as whitespace. An empty text is blank too.
bool IsBlank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

// True when the element has a child node that counts: whitespace between tags does not (it is
// kept by the parser only so that whitespace-only values survive).
bool HasContent(const pugi::xml_node& element) {
    // Anything but blank character data counts, so a node holding just a comment passes this test,
    // and each setting then takes its missing-element value.
    for (const pugi::xml_node& child : element.children())
        if (child.type() != pugi::node_pcdata || !IsBlank(child.value())) return true;
    return false;
}

// --- program version for the help address ---------------------------------------------------

std::mutex gProgramFileMutex;
std::string gProgramFile;                 // empty: the running program
// This path and gCachedVersion form one cache entry. Both are read and written under
// gProgramFileMutex, as gProgramFile is.
std::string gCachedVersionFor;            // file the cached version was read from
std::string gCachedVersion;

// Major 4 and minor 12 give "4.12". The result is never empty, which lets ProgramShortVersion take
// an empty gCachedVersion to mean that nothing has been read yet.
std::string ShortVersionOf(const std::string& file) {
    TApplicationInfo info;
    if (file.empty() || !info.ReadFileInfo(file)) return "0.0";
    return std::to_string(info.Major) + "." + std::to_string(info.Minor);
}

std::string ProgramShortVersion() {
    // Held during the file read as well, so a second thread waits for the version instead of
    // reading the same file again. The mutex is not recursive: code that already holds it must not
    // call this function.
    std::lock_guard<std::mutex> lock(gProgramFileMutex);
    const std::string file = gProgramFile.empty() ? ProgramPath() : gProgramFile;
    // Reading the version means scanning the program file; it cannot change while we run.
    if (gCachedVersion.empty() || gCachedVersionFor != file) {
        // A failed read is cached too, as "0.0", and is not tried again while the path stays the
        // same.
        gCachedVersion = ShortVersionOf(file);
        gCachedVersionFor = file;
    }
    return gCachedVersion;
}

}  // namespace

std::string QrnConfigHelpAddress() {
    // The server address is a build setting kept only in enciphered form (GetHelpServerAddress).
    return GetHelpServerAddress() + "/onlinehelp/drellqrn/" + ProgramShortVersion() +
           "/player/help/index.html";
}

void SetQrnConfigProgramFile(const std::string& path) {
    // The cache needs no clearing here: ProgramShortVersion compares the path the version was read
    // from and reads again when it differs.
    std::lock_guard<std::mutex> lock(gProgramFileMutex);
    gProgramFile = path;
}

void TQrnConfig::SetDefaults() {
    // Overwrites each setting in the table whatever it held before. Two calls differ in
    // ExtractExePath, as its name is drawn anew each time.
    for (const TSettingRow& row : XmlRows()) AssignFixed(*this, row, false);
    GetLog().Debug("Random ExtractExePath is set to " + ExtractExePath);
}

std::string TQrnConfig::MakeRandomExtractExePath() {
    // With RandomBelow(8) giving 0 to 7, the name is made from 12 to 19 random bytes. Zero bytes
    // among them do no harm, since std::string keeps its length apart from its content.
    const std::uint32_t count = 12 + RandomBelow(8);
    std::string bytes;
    bytes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) bytes += static_cast<char>(RandomBelow(255));
    return BytesToText64(bytes);
}

TStrings TQrnConfig::GetLogLines() const {
    TStrings lines;
    lines.emplace_back("QrnConfig:");
    for (const TLogRow& logRow : kLogRows) {
        const TSettingRow& row = RowByName(logRow.name);
        std::string value;
        // An empty secret shows as nothing, so the log tells whether one is set without giving its
        // value or length. This differs from SaveToXml with masked, which writes "***" for an
        // empty secret too.
        if (row.masked)
            value = (this->*std::get<std::string Q::*>(row.field)).empty() ? "" : "***";
        else
            value = ValueText(*this, row);
        lines.push_back(PadText(logRow.name, ' ', logRow.width, false) + "= " + value);
    }
    // The two arguments go to the std::string constructor that takes a count and a character,
    // which makes one line of 25 dashes.
    lines.emplace_back(25, '-');
    return lines;
}

void TQrnConfig::LogSettings() const {
    for (const std::string& line : GetLogLines()) GetLog().Debug(line);
}

int TQrnConfig::SaveToXml(std::string& text, bool masked) const {
    text.clear();
    try {
        TZyXmlWriter writer("yes");
        writer.StartElement("DRELLQRN");
        writer.StartElement("Default");
        // No row is left out for holding its default. PDFMenubar shows why: its default is true,
        // but a reader that finds no element for it would set false.
        for (const TSettingRow& row : XmlRows())
            writer.AddTextElement(row.name, masked && row.masked ? "***" : ValueText(*this, row));
        writer.EndElement();
        writer.EndElement();
        // The caller's text is filled only once the document is complete, so a failure on the way
        // cannot hand out half a document.
        text = writer.Finish();
        return 0;
    } catch (const std::exception& e) {
        text.clear();
        GetLog().Error(std::string("Error in QrnConfig-SaveToXML: ") + e.what());
        LogSettings();
        return -1;
    }
}

// Does not set defaults itself, so the caller decides what the untouched settings hold after a
// failure. If SavePDFChanges has the text "maybe", all rows up to CreationDate already come from
// the document, while SavePDFChanges and the two generator versions keep their former values.
int TQrnConfig::ReadFromNode(const pugi::xml_node& node) {
    try {
        for (const TSettingRow& row : XmlRows()) {
            // Each lookup starts again at the first child, so the order of the elements in the
            // document does not matter, and elements the table does not know are ignored.
            const pugi::xml_node element = FirstChildElement(node, row.name);
            if (element)
                AssignFromText(*this, row, ElementText(element));
            else
                AssignFixed(*this, row, true);
            // Covers an element that is present but empty. An absent element has already received
            // a random name from AssignFixed.
            if (std::string_view(row.name) == "ExtractExePath" && ExtractExePath.empty())
                ExtractExePath = MakeRandomExtractExePath();
        }
        return 0;
    } catch (const std::exception& e) {
        GetLog().Error(std::string("Error reading config values: ") + e.what());
        return -1;
    }
}

int TQrnConfig::LoadFromXml(const std::string& xml) {
    // Comes before all checks so that each early return leaves a complete record instead of the
    // remains of an earlier load. After a successful load none of these values is left: a setting
    // whose element is absent then holds its missing-element value.
    SetDefaults();
    if (xml.empty()) {
        GetLog().Warn("Config XML data empty");
        return kQrnConfigLoadEmpty;
    }
    // Carries the return code into the handler below. A step that throws on purpose sets its code
    // first; any other std::exception is reported as a bad value.
    int result = kQrnConfigLoadBadValue;
    try {
        std::unique_ptr<pugi::xml_document> doc;
        // The inner handler gives a failed allocation its own code; in the outer one it would
        // count as a bad value.
        try {
            doc = std::make_unique<pugi::xml_document>();
        } catch (const std::bad_alloc&) {
            GetLog().Error("XMLDocument could not be created");
            return kQrnConfigLoadNoDocument;
        }
        // The declared encoding plays no part: our own documents are ASCII, and a text that is
        // no UTF-8 can only be 8-bit text of the old code page.
        const pugi::xml_encoding encoding = IsValidUtf8(xml) ? pugi::encoding_utf8 : pugi::encoding_latin1;
        // No DOCTYPE processing and no entity expansion. Whitespace-only text is kept so that
        // such values survive.
        const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;
        // The encoding is passed explicitly so that pugixml does not work one out from the bytes.
        // Node texts come out as UTF-8 either way: a single byte 0xE4 in 8-bit text becomes the
        // two bytes 0xC3 0xA4.
        const pugi::xml_parse_result parsed = doc->load_buffer(xml.data(), xml.size(), options, encoding);
        if (!parsed) {
            GetLog().Error("XML document could not be loaded. ");
            GetLog().Debug(std::string("XML parser: ") + parsed.description() + " at offset " +
                           std::to_string(parsed.offset));
            return kQrnConfigLoadNotXml;
        }
        // The document node is the parent of the root element, so comments and the like in front
        // of the root are passed over by type.
        const pugi::xml_node root = FirstChildElement(*doc, "DRELLQRN");
        if (!root) {
            result = kQrnConfigLoadNoSettings;
            throw std::runtime_error("node DRELLQRN not found.");
        }
        const pugi::xml_node settings = FirstChildElement(root, "Default");
        if (!settings) {
            result = kQrnConfigLoadNoSettings;
            throw std::runtime_error("node Default not found.");
        }
        // Without this test an empty node would count as a successful load, with the
        // missing-element values in place of the defaults.
        if (!HasContent(settings)) {
            GetLog().Error("no content in node Default");
            return kQrnConfigLoadNoSettings;
        }
        // ReadFromNode has already logged the reason. The throw only leads to the common handler,
        // and the settings read before the failing one stay assigned.
        if (ReadFromNode(settings) != 0) {
            result = kQrnConfigLoadBadValue;
            throw std::runtime_error("config values can not be read");
        }
        return kQrnConfigLoadOk;
    } catch (const std::exception& e) {
        GetLog().Error(std::string("Error reading config from XML: ") + e.what());
        return result;
    } catch (...) {
        GetLog().Error("Error reading config from XML: unknown error");
        return kQrnConfigLoadBadValue;
    }
}

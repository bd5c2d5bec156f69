#pragma once
// TQrnConfig: the settings record of one project (86 named settings) and its XML form
// (root "DRELLQRN", node "Default", one element per setting), stored in the row "XML" of the
// project database. The generator edits and saves it; the reader only loads it.
//
// A fresh instance is empty (texts empty, numbers 0, flags false, times 0); SetDefaults or
// LoadFromXml (which calls SetDefaults first) fills it. Fields are read and assigned directly.

#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "shared/core/ZyDateTime.h"
#include "platform/ZyTypes.h"

// Result codes of TQrnConfig::LoadFromXml.
constexpr int kQrnConfigLoadOk = 0;
constexpr int kQrnConfigLoadEmpty = 1;           // empty text
constexpr int kQrnConfigLoadNoDocument = 2;      // the XML document object could not be made
constexpr int kQrnConfigLoadNotXml = 3;          // the text is no well-formed XML
constexpr int kQrnConfigLoadNoSettings = 4;      // no "DRELLQRN", no "Default" or an empty "Default"
constexpr int kQrnConfigLoadBadValue = -1;       // a setting could not be read (or another failure)

class TQrnConfig {
public:
    // Fields in the order of the record.
    std::string OEM;
    std::string Projectname;
    std::string Productname;
    std::string BasePath;
    std::string StartFile;
    std::string VideoStartFile;
    bool IsVideoProject = false;
    std::int32_t PlayerSizeType = 0;
    std::int32_t PlayerWidth = 0;
    std::int32_t PlayerHeight = 0;
    bool AllowPrint = false;
    std::string HelpLink;
    bool UseAdvancedMenu = false;
    std::string Languages;
    std::string DefaultLanguage;
    bool ShowSplash = false;
    bool IsForDeployment = false;
    bool UseAlwaysRelative = false;
    bool ConvertAllHyperlinks = false;
    bool UseControlBar = false;
    std::int32_t ControlBarPosition = 0;
    bool ExtractAll = false;
    std::string ExtractExePath;
    bool MaintainOriginalPath = false;
    std::string ExeStartParam;
    bool ExeExtractAllFiles = false;
    bool ExeDeleteAllFiles = false;
    bool ExeRunUnprotected = false;
    std::string PDFOpenPassword;     // secret: never logged
    std::string PDFOwnerPassword;    // secret: never logged
    std::string PDFUserPassword;     // secret: never logged
    bool PDFAllowPrinting = false;
    bool PDFExtractAllFiles = false;
    bool PDFAllowFormFilling = false;
    bool PDFMenubar = false;
    bool PDFRotateView = false;
    bool PDFZoom = false;
    bool PDFFind = false;
    bool PDFSearchPane = false;
    bool PDFPageLayout = false;
    bool PDFPageNavigation = false;
    bool PDFBookmarks = false;
    bool PDFBookmarksOnOpen = false;
    bool PDFThumbnails = false;
    bool PDFThumbnailsOnOpen = false;
    bool UseMoskPDFViewer = false;
    bool PDFStartFromInstFolder = false;
    bool PDFSelect = false;
    bool DoNotEncryptPDFs = false;
    bool UseCustomIcon = false;
    std::string SplashImageFile;
    std::string IconImageFile;
    bool ExtractToRamDisk = false;
    bool EnableOtherPanes = false;
    bool SnapShotTool = false;
    bool ShowProgressWindow = false;
    bool RegisterDLLOCX = false;
    bool AllowDisplayVirtualFiles = false;
    bool EveryFileInItsOwnQrf = false;
    bool CompatibilityMode = false;
    std::string AppVersion;
    std::int32_t GeneratorMajorVersion = 0;
    std::int32_t GeneratorMinorVersion = 0;
    std::string PublishCheckSum;
    TDateTime LastModifyDate = 0;
    TDateTime CreationDate = 0;
    bool SavePDFChanges = false;
    std::string VideoEncryptionKey;  // secret: never logged
    std::string VideoCodecLink;
    std::string VideoCodecName;
    std::string VideoStreamingStartURL;
    bool IsSubProject = false;
    std::string MasterProjectPath;
    bool PPTAllowSave = false;
    bool PPTAllowCopyCut = false;
    bool PPTAllowPrinting = false;
    bool PPTExtractAll = false;
    bool PPTStartPresentation = false;
    bool PPTAllowPPTViewer = false;
    std::string PPTViewerDownloadURL;
    bool ExcelAllowSave = false;
    bool ExcelAllowCopyCut = false;
    bool ExcelAllowPrinting = false;
    bool ExcelExtractAll = false;
    bool ExcelAllowXLSViewer = false;
    std::string ExcelViewerDownloadURL;

    // Every setting to its default; HelpLink to the help address of the running program,
    // ExtractExePath to a new random name (logged at Debug level).
    void SetDefaults();
    // A new random folder name of 19, 25 or 31 letters and digits.
    static std::string MakeRandomExtractExePath();
    // All settings to the process log at Debug level. The PDF passwords get no line; the video
    // key shows "***" when set.
    void LogSettings() const;
    // The lines LogSettings writes, in order ("QrnConfig:" first, 25 "-" last).
    TStrings GetLogLines() const;

    // The XML document; with masked the PDF passwords and the video key read "***" (for logs
    // only). 0 with the text, or -1 with an empty text after a failure (logged).
    int SaveToXml(std::string& text, bool masked) const;
    // SetDefaults, then reads the settings from the XML text; one of the kQrnConfigLoad* codes.
    // Never throws; settings not read keep their defaults.
    int LoadFromXml(const std::string& xml);
    // Reads every setting from the children of the "Default" element: 0, or -1 when a strict
    // value does not convert (that setting and all after it keep what they held).
    int ReadFromNode(const pugi::xml_node& node);
};

// The help address default: base address of the help server + "/onlinehelp/drellqrn/" +
// "major.minor" of the running program ("0.0" when its version cannot be read) +
// "/player/help/index.html".
std::string QrnConfigHelpAddress();
// The program file whose version the help address carries; empty (the default) means the
// running program. For tests.
void SetQrnConfigProgramFile(const std::string& path);

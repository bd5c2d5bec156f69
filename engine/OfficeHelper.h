#pragma once
// Office ribbon injection: adds a custom ribbon description to a PowerPoint or Excel file in the
// Office Open XML format (a ZIP package), so Office shows only the commands the publisher allows.
// One description serves Office 2007 ("customUI/customUI.xml"), one Office 2010 and later
// ("customUI/customUI14.xml"); each is announced by a relationship in "_rels/.rels".
//
// The ribbon texts come from the program's text resources (see the names below); the caller
// replaces their placeholders "$ALLOWCOPYCUT", "$ALLOWPRINT" and "$ALLOWSAVE" by "true" or "false".

#include <string>

// Names (type "TEXT") of the ribbon templates embedded in the programs that store Office files.
inline constexpr const char* kRibbonResourceType = "TEXT";
inline constexpr const char* kRibbonPowerPoint2007 = "CUSTOMUI_PPT_2007";
inline constexpr const char* kRibbonPowerPoint2010 = "CUSTOMUI_PPT_2010";
inline constexpr const char* kRibbonExcel2007 = "CUSTOMUI_XLS_2007";
inline constexpr const char* kRibbonExcel2010 = "CUSTOMUI_XLS_2010";

// Relationship types of the two ribbon descriptions and the fixed Ids and targets they get.
inline constexpr const char* kRibbonRelType2007 =
    "http://schemas.microsoft.com/office/2006/relationships/ui/extensibility";
inline constexpr const char* kRibbonRelType2010 =
    "http://schemas.microsoft.com/office/2007/relationships/ui/extensibility";
inline constexpr const char* kRibbonRelId2007 = "R2522ccf1764c4082";
inline constexpr const char* kRibbonRelId2010 = "R2b6197b773c24d73";
inline constexpr const char* kRibbonTarget2007 = "/customUI/customUI.xml";
inline constexpr const char* kRibbonTarget2010 = "/customUI/customUI14.xml";

// The relationship XML (a "Relationships" document) with one more "Relationship" element at the
// end of the root, its attributes Type, Target and Id in that order, in the root's namespace.
// A relationship that has the same Id, or the same Type, is removed first, so a package never
// announces two ribbons of one kind. Empty (and logged) on failure.
std::string OFFICE_ExtendRels(const std::string& relsXml, const std::string& type, const std::string& id,
                              const std::string& target);

// Changes the package in place: "_rels/.rels" gets the two ribbon relationships, the entries
// "customUI/customUI.xml" (ribbon2007) and "customUI/customUI14.xml" (ribbon2010) are added or
// replaced. Unchanged entries are copied as they are; the package file is replaced only when the
// new one is complete. False (logged) when a ribbon text is empty, the file is not a ZIP package,
// has no "_rels/.rels", or cannot be written; the file is then unchanged.
bool AddCustomUIToOfficeFile(const std::string& file, const std::string& ribbon2007, const std::string& ribbon2010);

#pragma once
// The desktop side of a file-type registration: a freedesktop MIME type for the extension and a
// .desktop entry that opens such files with the program, both under the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share):
//   mime/packages/<id>.xml         the MIME type with its glob "*.<extension>"
//   applications/<id>.desktop      the handler, hidden from menus, Exec = program + arguments
// where <id> is the programmatic identifier in lower case with "." made "-"
// ("Corvantis.project" -> "corvantis-project", MIME type "application/x-corvantis-project").
// Files are rewritten only when their content changes, and only then are the desktop's caches
// refreshed (update-mime-database, update-desktop-database, through the IShell seam, not waited
// for).

#include <string>
#include <utility>
#include <vector>

#include "platform/ZyTypes.h"

struct TDesktopFileType {
    std::string Extension;    // without the dot
    std::string ProgId;       // programmatic identifier
    std::string ProgramPath;
    std::string Description;
    // The description in other languages: language code ("de") and text.
    std::vector<std::pair<std::string, std::string>> LocalizedDescriptions;
    // Arguments after the program; "%f" stands for the file to open.
    TStrings Arguments;
};

// The process-wide switch of the desktop part (on by default; off while the environment variable
// CORVANTIS_NO_DESKTOP_REGISTRATION is set to anything but empty). Tests turn it off where they
// only look at the registry.
void SetDesktopFileTypeRegistration(bool enabled);
bool DesktopFileTypeRegistrationEnabled();

// "corvantis-project" for "Corvantis.project"; empty when nothing usable is left.
std::string DesktopFileTypeId(const std::string& progId);
// "application/x-" + DesktopFileTypeId.
std::string DesktopMimeType(const std::string& progId);

// The Windows open-command suffix (" -f \"%1\"") as arguments: split at blanks outside double
// quotes, quotes removed, "%1" (the file) becomes "%f".
TStrings CommandSuffixArguments(const std::string& suffix);
// One Exec argument quoted by the desktop-entry rules (and escaped for the key's string value).
std::string DesktopExecArgument(const std::string& argument);

// The two file texts. Empty when the type cannot be expressed (bad extension or identifier, a
// line break in a value).
std::string DesktopMimePackageText(const TDesktopFileType& type);
std::string DesktopEntryText(const TDesktopFileType& type);

// Writes both files under the data folder. True when both are in place with the right content;
// `changed` tells whether anything was written. On failure `error` says why.
bool InstallDesktopFileType(const TDesktopFileType& type, bool& changed, std::string& error);

#pragma once
// Shell execution, embedded resources, file-type registration and the system's name (unit
// Zyfile).
//
// Programs are started with an argument vector through the process-wide shell (ZyProcess.h),
// never through a command string, so `parameters` are single arguments, passed on unchanged.
// The shell routines decide what a "file" is:
//   - an address ("https://...", "mailto:..."), a folder, or an existing file that is not an
//     executable program: handed to the desktop's opener (xdg-open) with the target as its one
//     argument; parameters are not used then;
//   - an executable file, a Windows program ("MZ", started through wine), or a bare name
//     (looked up in PATH): started with the parameters.
// Like the shell they stand in for, they fail silently: no process, no log line.
//
// Resources are the program's embedded table (ZyResources.h), looked up ignoring case.

#include <string>
#include <utility>
#include <vector>

#include "platform/ZyProcess.h"
#include "platform/ZyTypes.h"

// Starts the file (see above) in the folder (empty: ours). The process belongs to the caller;
// nullptr when none was started.
TProcessPtr ShellExecuteGetProcess(const std::string& file, const TStrings& parameters, const std::string& folder,
                                   int showMode);
// The same start, then waits until the process has ended without a time limit. On the thread of
// the window's event pump the wait keeps the window's events flowing (SetEventPump); elsewhere it
// blocks only the calling thread. The exit code of the process, -1 when none was started.
int ShellExecuteAndWait(const std::string& file, const TStrings& parameters, const std::string& folder,
                        int showMode);
// Opens a file, folder or address (show without activating); the outcome is not examined.
void ShellOpen(const std::string& fileOrAddress);
void ShellOpenWithParams(const std::string& file, const TStrings& parameters);
// ShellOpen of the target without leading and trailing blanks.
void OpenDocument(const std::string& fileOrAddress);

// Copies the resource into the file (an existing file is emptied first). Logs at debug level
// "Extract ressource \"NAME\""; any failure is logged ("Error creating file \"FILE\" from
// resource \"NAME\"" with the reason) and gives false. A file begun but not completed is removed.
bool ExtractResourceToFile(const std::string& name, const std::string& type, const std::string& fileName);
// The same copy without logging; a failure throws (EResourceNotFound for a missing resource,
// std::runtime_error for the file). Programs carried as resources (ELF or "#!" at the start)
// get their executable bits, so they can be run from the file.
bool SaveResourceToFile(const std::string& name, const std::string& type, const std::string& fileName);
// The resource's bytes as one text; empty (and logged) when it cannot be read.
std::string GetTextFromResource(const std::string& name, const std::string& type);

// Registers the file type for the current user: the five default values under
// HKEY_CURRENT_USER\Software\Classes (".ext" -> identifier, ".ext\identifier\ShellNew" -> "",
// identifier -> description, identifier\DefaultIcon -> "program,index",
// identifier\shell\open\command -> "\"program\"" + suffix), then, when the desktop part is on
// (ZyFileTypes.h), the MIME type and the .desktop entry. A failure is logged once
// ("failed to register file extension ..."); what was written before it stays. localized: the
// description in other languages (language code, text) for the desktop's own files.
void RegisterFileExtension(const std::string& extension, const std::string& progId, const std::string& programPath,
                           const std::string& description, int iconIndex, const std::string& commandSuffix,
                           const std::vector<std::pair<std::string, std::string>>& localized = {});

// The operating system's name ("Debian GNU/Linux 12 (bookworm)"); logs at debug level
// "OS version is MAJOR.MINOR" (the kernel's).
std::string GetOSVersionName();
// True when the program runs in a session used from another computer.
bool IsRemoteSession();

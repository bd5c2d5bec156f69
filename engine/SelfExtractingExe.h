#pragma once
// The builder of the single-file publication: the stub program (resource "EXE_STUB") followed by
// a ZIP archive of the publication folder whose offsets count from the start of the program file
// (the convention of "zip -A"), so that the stub, and any ZIP reader that looks for the end
// record from the end of the file, finds the archive.
//
// MakeSelfExtractingExe (name, folder, iconFile): packs everything below the folder (relative
// paths), takes the stub that matches the player (see StubResourceName), gives it the icon file
// through the icon tool (resource "EXE_ICONMOD") when one is given, replaces the folder's content
// by the finished program name + ".exe" and marks it executable. True when the program is in
// place.
//
// Every temporary file of a build lives in a private folder of its own (under $TMPDIR) that is
// removed on every path; the caller's temporary icon file is deleted as well. The folder is
// emptied only once the program is complete, so a failed build leaves the folder as it was.

#include <string>

#include "platform/ZyTypes.h"

class TWorkProgress;

// The magic the stub's kind must carry: "MZ" for a Windows program, "\x7F" "ELF" for ours.
bool IsStubProgramImage(const std::string& head);

// The stub follows the player: when the publication's player (name + ".exe" in the folder) is a
// Windows program (its file begins with "MZ"), the Windows stub (resource "EXE_STUB_WIN") goes in
// front and must begin with "MZ"; otherwise the stub of the generator's own system (resource
// "EXE_STUB", here a Linux program beginning with "\x7F" "ELF").
bool IsWindowsProgramImage(const std::string& head);
const char* StubResourceName(bool windowsPlayer);
bool IsStubProgramImageFor(const std::string& head, bool windowsPlayer);

// The icon tool's arguments for a program and an icon file, one argument each:
// program, "/ADD", "MAINICON", "/ICON", icon file.
TStrings IconToolArguments(const std::string& program, const std::string& iconFile);

// iconNotApplied (optional): set when an icon file was given but the program got no icon (the
// icon tool failed, or refused a program without icon resources, such as a Linux stub); the
// build goes on without the icon and a warning is logged.
bool MakeSelfExtractingExe(const std::string& name, const std::string& folder, const std::string& iconFile,
                           bool* iconNotApplied = nullptr);

// The same program written straight from the source folder into targetFolder as name + ".exe",
// without copying the files first: the archive holds the listed files of the source folder
// (paths relative to it, "/" separated), or everything below it when entries is null. The stub
// follows the source folder's player. A failed build removes its program; the icon file is
// deleted in any case. True when the program is complete.
// progress (optional) is told each file packed; its cancel flag stops the build between files
// (false, nothing left).
bool WriteSelfExtractingExe(const std::string& name, const std::string& sourceFolder, const TStrings* entries,
                            const std::string& targetFolder, const std::string& iconFile,
                            bool* iconNotApplied = nullptr, TWorkProgress* progress = nullptr);

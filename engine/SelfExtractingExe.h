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

// The program made from a work folder is kept while nothing that goes into it changes. The record
// (kProgramRecordName in the work folder) holds what went in -- the stub and the icon tool the
// generator carries, the icon file, the name, and every file packed with its identity (device,
// inode, size, times) -- and the identity of the program put into the publication folder.
struct TProgramInputs {
    std::string Build;    // digest of the stub, the icon tool and the icon file, the name
    std::string Entries;  // digest of the entries and their identities; empty when one cannot be read
    bool AllFiles = false;
    TStrings Listed;      // without AllFiles: the files packed
};
// What would go into the program now: the listed files of the source folder, or everything below
// it when entries is null (its records left out), the stub that matches the player, the icon file.
TProgramInputs ProgramInputsOf(const std::string& name, const std::string& sourceFolder, const TStrings* entries,
                               const std::string& iconFile);
// Whether the publication folder holds exactly the program the record names, made from these
// inputs; iconNotApplied (optional) is set as it was when the program was made.
bool ProgramIsCurrent(const std::string& name, const std::string& sourceFolder, const std::string& publicationFolder,
                      const TProgramInputs& inputs, bool* iconNotApplied = nullptr);
// Whether the publication folder holds exactly the program the record names, and the files it was
// packed from are still those in the work folder (the stub and the icon not looked at): an earlier
// publication that still fits the work folder.
bool ProgramFitsWorkFolder(const std::string& sourceFolder, const std::string& publicationFolder);
// Writes the record once the program lies in the publication folder; false (logged) when it
// cannot (the next publish then makes the program again).
bool RecordProgram(const std::string& name, const std::string& sourceFolder, const std::string& publicationFolder,
                   const TProgramInputs& inputs, bool iconNotApplied);
// Removes the record (before a program is made, so a failed build leaves none).
void ForgetProgram(const std::string& sourceFolder);

#pragma once
// The three names the stub works with, all derived from its own file's path.

#include "stub/StubText.h"

struct TStubNames {
    TStubText AppDir;     // folder of the program, with its trailing separator
    TStubText FileName;   // the program's file name, trimmed
    TStubText BaseName;   // file name up to its ".exe" (see ComputeStubNames); empty without one
    TStubText TargetDir;  // AppDir + BaseName, or AppDir + FileName + "_dir" without ".exe"
    bool HasExe = false;  // the file name holds an ".exe" that BaseName ends at
};

// Computes the names from the program's full path. BaseName ends at the first case-sensitive
// ".exe" that ends the name or is followed by another ".": "Manual.exe" gives "Manual",
// "a.exe.exe" gives "a", "Tax.exemptions 2024.exe" gives "Tax.exemptions 2024", and "Manual.EXE"
// gives no base name (the folder is then "Manual.EXE_dir").
// False when the path holds no folder or a name does not fit.
bool ComputeStubNames(const char* programPath, TStubNames& names);

// False for a base name that names no folder of its own beside the program: empty, or only dots
// and blanks ("." is the program's own folder, ".." its parent, and Windows drops trailing dots
// and blanks). The program then neither unpacks nor starts anything.
bool IsUsableBaseName(const TStubText& baseName);

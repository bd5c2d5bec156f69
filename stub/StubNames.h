#pragma once
// The three names the stub works with, all derived from its own file's path.

#include "StubText.h"

struct TStubNames {
    TStubText AppDir;     // folder of the program, with its trailing separator
    TStubText FileName;   // the program's file name, trimmed
    TStubText BaseName;   // file name up to its first ".exe"; empty without ".exe"
    TStubText TargetDir;  // AppDir + BaseName, or AppDir + FileName + "_dir" without ".exe"
};

// Computes the names from the program's full path. The search for ".exe" is case-sensitive and
// takes the first occurrence ("a.exe.exe" gives "a", "Manual.EXE" gives no base name).
// False when the path holds no folder or a name does not fit.
bool ComputeStubNames(const char* programPath, TStubNames& names);

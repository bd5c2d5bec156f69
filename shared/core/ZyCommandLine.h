#pragma once
// Command-line switches of generator and reader.
//
// A switch is an argument equal to "-" followed by the switch name, compared case-sensitively
// ("-F" is not the switch "f"); its value is the next argument. The routines are pure functions
// on a copy of the arguments that each program takes before Qt sees them (Qt removes the
// arguments it knows from argv), so they see exactly what the user gave.
//
// The argument list is laid out like argv: index 0 is the program, the arguments follow.

#include <string>

#include "platform/ZyTypes.h"

// The result starts as the default; for every argument i from 1 to the argument count minus 1
// that equals "-" + name, the result becomes argument i + 1. So the last occurrence wins, and a
// switch given as the very last argument has no value (the default stays).
std::string GetSwitchValue(const TStrings& args, const std::string& name, const std::string& defaultValue);
// True when any argument from 1 to the argument count equals "-" + name.
bool HasSwitch(const TStrings& args, const std::string& name);

// The arguments of main as a list (argv[0] included).
TStrings ArgumentsFromArgv(int argc, const char* const* argv);

// The process's copy of its arguments, taken by main before anything else looks at argv; empty
// until set.
void SetProgramArguments(const TStrings& args);
TStrings GetProgramArguments();

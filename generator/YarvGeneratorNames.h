#pragma once
// The generator's names: the registry key of its log, the name of its single-instance lock and the
// title of its windows and message boxes.

// The registry key of the generator's log, the file type it registers and its lock.
constexpr const char* kGeneratorLogKey = "\\Software\\Tarnwick\\Brinmoor\\Corvantis\\Log";
constexpr const char* kGeneratorInstanceName = "Corvantis Generator";
constexpr const char* kGeneratorTitle = "Corvantis";

#pragma once
// Log lines of the platform layer. The platform keeps no log of its own: each line goes to one
// sink function, which the program's log installs when it starts (SetLog in ZyLog.h) and
// removes when it ends. Without a sink the lines are dropped, as with the inert log.

#include <string>

enum class TPlatformLogLevel { Information, Warning, Error };

// Receives one line. Called on the logging thread; must not throw.
using TPlatformLogSink = void (*)(TPlatformLogLevel level, const std::string& text);

// Installs the process-wide sink; nullptr drops the lines from then on.
void SetPlatformLogSink(TPlatformLogSink sink);

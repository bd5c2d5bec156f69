#pragma once
// For the platform's own units: hands one line to the sink installed with SetPlatformLogSink.

#include <string>

#include "platform/PlatformLog.h"

// Passes the line to the sink, if one is installed. Never throws.
void PlatformLogLine(TPlatformLogLevel level, const std::string& text) noexcept;

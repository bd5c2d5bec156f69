#include "platform/PlatformLog.h"

#include <atomic>

#include "platform/internal/PlatformLogLine.h"

namespace {

std::atomic<TPlatformLogSink> gSink{nullptr};

}  // namespace

void SetPlatformLogSink(TPlatformLogSink sink) { gSink.store(sink); }

void PlatformLogLine(TPlatformLogLevel level, const std::string& text) noexcept {
    const TPlatformLogSink sink = gSink.load();
    if (sink == nullptr) return;
    try {
        sink(level, text);
    } catch (...) {
        // A log line never ends the operation that wrote it.
    }
}

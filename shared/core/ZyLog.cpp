// Placeholder implementation: an inert log until the real one lands.
#include "ZyLog.h"

#include <atomic>

struct TLog::Impl {};

TLog::TLog() = default;
TLog::TLog(const std::string&, const std::string&, const std::string&, const std::string&) {}
TLog::~TLog() = default;
void TLog::Debug(const std::string&) {}
void TLog::Info(const std::string&) {}
void TLog::Warn(const std::string&) {}
void TLog::Error(const std::string&) {}
void TLog::ErrorWithException(const std::string&, const std::exception&) {}
void TLog::SpecialDebug(const std::string&) {}
void TLog::LogAtLevel(int, const std::string&) {}
void TLog::LogStrings(int, const std::string&, const TStrings&) {}
void TLog::ReportError(bool, int, const std::string&, const std::string&, const std::exception*) {}
void TLog::EndLogging() {}
void TLog::CloseLogFile() {}
bool TLog::GetEnabled() const { return false; }
void TLog::SetEnabled(bool) {}
int TLog::GetLogLevel() const { return 256; }
void TLog::SetLogLevel(int) {}
std::string TLog::GetLogPath() const { return {}; }
void TLog::SetLogPath(const std::string&) {}
int TLog::GetRollingMode() const { return 2; }

namespace {
TLog gInertLog;
std::atomic<TLog*> gLog{nullptr};
}  // namespace

TLog& GetLog() {
    TLog* l = gLog.load();
    return l ? *l : gInertLog;
}

void SetLog(TLog* log) { gLog.store(log); }

std::string LogBoolToStr(bool value) { return value ? "true" : "false"; }

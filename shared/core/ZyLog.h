#pragma once
// TLog: the one log object of a process. Levelled, time-stamped lines in rolling text files,
// settings kept as registry values under the key given at creation. Internally locked: the main
// thread and worker threads write through the same object.
//
// Every part of a program writes through GetLog(). Until a program installs its log with
// SetLog(), GetLog() answers an inert log that writes nothing.

#include <exception>
#include <memory>
#include <string>

#include "ZyTypes.h"

// Level numbers of TLog::LogAtLevel.
constexpr int kLogLevelDebug = 1000;
constexpr int kLogLevelTimer = 1001;
constexpr int kLogLevelInformation = 1002;
constexpr int kLogLevelUserAction = 1003;
constexpr int kLogLevelWarn = 1004;
constexpr int kLogLevelError = 1005;
constexpr int kLogLevelErrorPlain = 1006;
constexpr int kLogLevelCallstack = 1007;
constexpr int kLogLevelSpecialDebug = 1010;

// Error kinds of TLog::ReportError.
constexpr int kErrorKindDebug = 0;
constexpr int kErrorKindInformation = 1;
constexpr int kErrorKindNormal = 2;
constexpr int kErrorKindBad = 3;
constexpr int kErrorKindInternal = 4;
constexpr int kErrorKindCritical = 5;
constexpr int kErrorKindDeadly = 6;

class TLog {
public:
    // An inert log: no settings, no file, writes nothing.
    TLog();
    // TLog.Create: root is the registry hive name ("HKEY_CURRENT_USER"), keyPath the settings key,
    // header the title of the file headers, dataSubfolder may be empty.
    TLog(const std::string& root, const std::string& keyPath, const std::string& header,
         const std::string& dataSubfolder);
    ~TLog();
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    void Debug(const std::string& message);
    void Info(const std::string& message);
    void Warn(const std::string& message);
    void Error(const std::string& message);
    void ErrorWithException(const std::string& message, const std::exception& e);
    void SpecialDebug(const std::string& message);
    void LogAtLevel(int level, const std::string& message);
    void LogStrings(int level, const std::string& message, const TStrings& lines);

    // Error report: a framed block in the log and, when the settings allow, the error window.
    void ReportError(bool showWish, int kind, const std::string& message, const std::string& errorId,
                     const std::exception* e = nullptr);

    void EndLogging();
    void CloseLogFile();

    bool GetEnabled() const;
    void SetEnabled(bool value);
    int GetLogLevel() const;
    void SetLogLevel(int value);
    std::string GetLogPath() const;
    void SetLogPath(const std::string& value);
    int GetRollingMode() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The process-wide log. Never null: an inert log stands in until SetLog() installs one.
TLog& GetLog();
// Installs the process log (not owned; nullptr restores the inert log).
void SetLog(TLog* log);

// "true" or "false".
std::string LogBoolToStr(bool value);

#pragma once
// TLog: the one log object of a process. Levelled, time-stamped lines in rolling text files,
// settings kept as registry values under the key given at creation. Internally locked: the main
// thread and worker threads write through the same object. No operation throws; a line that
// cannot be written is dropped and ends logging for the process.
//
// Every part of a program writes through GetLog(). Until a program installs its log with
// SetLog(), GetLog() answers an inert log that writes nothing.
//
// The error report (ReportError) writes a framed block into the log and, when the per-kind
// settings ask for it, shows the error window through the installed error presenter
// (SetErrorPresenter); without one nothing is shown.

#include <exception>
#include <memory>
#include <string>

#include "shared/core/ZyDateTime.h"
#include "platform/ZyTypes.h"

class IRandomSource;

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

// Rolling modes (setting "RollingMode"); any other value counts as kLogRollByFormat.
constexpr int kLogRollByFormat = 0;
constexpr int kLogRollHourly = 1;
constexpr int kLogRollDaily = 2;
constexpr int kLogRollWeekly = 3;
constexpr int kLogRollMonthly = 4;

// What the error window shows: one error report.
struct TErrorReport {
    int Kind = 0;
    std::string KindName;      // also the window caption
    std::string ErrorId;       // shown after "Code:"
    std::string Message;
    bool HasException = false;
    std::string ClassText;     // empty without an exception
    TStrings ErrorList;        // see BuildErrorList
    TDateTime Time = 0;

    // The window's memo: the message, then, with an exception, an empty line and the error list.
    TStrings MemoLines() const;
};

// Draws the error window. Called on the reporting thread without any lock of the log held;
// returns when the window has been closed.
class IErrorPresenter {
public:
    virtual ~IErrorPresenter() = default;
    virtual void ShowError(const TErrorReport& report) = 0;
};

// The process-wide presenter; nullptr (the start state) shows nothing.
void SetErrorPresenter(std::shared_ptr<IErrorPresenter> presenter);
std::shared_ptr<IErrorPresenter> GetErrorPresenter();

// "Debug", "Information", "Fehler", "Error", "Interner Fehler", "Kritischer Fehler",
// "Schwerer Fehler" for the kinds 0 to 6, "???" otherwise.
std::string ErrorKindName(int kind);
// The class text of an exception ("Convert", "Divison By Zero", ...); "Allgemeiner" for an
// exception of no known class; empty for none.
std::string ExceptionClassText(const std::exception* e);
// Three empty lines; with an exception the first is the class text + " Fehler", the second its
// message, and a database-engine error appends four lines per engine error.
TStrings BuildErrorList(const std::exception* e);

// Period and index texts of the log file names.
std::string LogFileHourText(TDateTime t);    // "2024-03-05 14h"
std::string LogFileDayText(TDateTime t);     // "2024-03-05"
std::string LogFileWeekText(TDateTime t);    // "2024 w05" (ISO week-numbering year and week)
std::string LogFileMonthText(TDateTime t);   // "2024-03"
std::string LogFileIndexText(int index);     // four base-36 digits, "0"-"9" and "a"-"z"
// "yyyy-mm-dd; hh:mm:ss", the time stamp of every line.
std::string LogTimeStamp(TDateTime t);

class TLog {
public:
    // An inert log: no settings, no file, writes and shows nothing.
    TLog();
    // TLog.Create: root is the registry hive name ("HKEY_CURRENT_USER"), keyPath the settings key,
    // header the title of the file headers, dataSubfolder may be empty. Reads every setting and
    // writes it back, so that all of them are in the registry afterwards. Opens no file.
    TLog(const std::string& root, const std::string& keyPath, const std::string& header,
         const std::string& dataSubfolder);
    // Closes an open file without footer; owners call EndLogging first.
    ~TLog();
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    void Debug(const std::string& message);
    void Info(const std::string& message);
    void Warn(const std::string& message);
    void Error(const std::string& message);
    // Level 1005 with message + " Error: " + the exception's message.
    void ErrorWithException(const std::string& message, const std::exception& e);
    void SpecialDebug(const std::string& message);
    void LogAtLevel(int level, const std::string& message);
    // The prefixed message, then each list line after four blanks ("    <empty>" for none).
    void LogStrings(int level, const std::string& message, const TStrings& lines);

    // Error report: a framed block in the log and, when the settings allow, the error window.
    void ReportError(bool showWish, int kind, const std::string& message, const std::string& errorId,
                     const std::exception* e = nullptr);
    // The kind's log switch is not 0 and logging is enabled.
    bool IsErrorLogged(int kind) const;
    // Debug lines reach the file: logging is enabled and so are debug lines. Lets a caller skip
    // building a costly line nobody reads.
    bool IsDebugLogged() const;
    // Show switch 1: the wish decides; any other value: the log switch is not 0. In both cases
    // ErrorShowEnabled must be on. Kinds outside 0 to 6 are never shown.
    bool IsErrorShown(int kind, bool showWish) const;

    // Footer, close, and no line afterwards.
    void EndLogging();
    // Closes the file; the next line opens it again (with the append header).
    void CloseLogFile();

    bool GetEnabled() const;
    void SetEnabled(bool value);
    int GetLogLevel() const;
    void SetLogLevel(int value);
    // LogPath with a trailing "/".
    std::string GetLogPath() const;
    // Stores the folder with a trailing "/" added.
    void SetLogPath(const std::string& value);
    // RollingMode, 0 when the stored value lies outside 0 to 4.
    int GetRollingMode() const;
    bool GetErrorShowEnabled() const;
    void SetErrorShowEnabled(bool value);

    // Key and window (minutes) of the special-debug level 1010; set by the program's start-up.
    // With an empty key the level stays off.
    void SetSpecialDebugKey(const std::string& key);
    void SetSpecialDebugWindow(int minutes);
    int GetSpecialDebugWindow() const;

    // Start-up rule: when LogPath is the "log" folder beside the program, it becomes
    // <per-user data folder>/<appTitle>/log/. True when it was replaced.
    bool MoveLogFolderBesideProgram(const std::string& appTitle);

    // The title written into headers and footer.
    std::string GetHeader() const;
    // The file the lines go to; empty while no file is open.
    std::string GetLogFileName() const;
    bool IsFileOpen() const;

    // Source of the indexes of fallback file names (tests); nullptr restores the log's own
    // private generator. Not owned.
    void SetIndexRandomSource(IRandomSource* source);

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

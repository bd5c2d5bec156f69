/*
 * Turns log calls and error reports into lines of a text file whose name follows the hour, day,
 * week or month. A call takes its time stamp, enters the one lock through TGuard, and lets
 * FormatPrefix decide from the stored settings whether the line is wanted; only then is a file
 * opened or rolled, and WriteLine appends to it. ReportError uses the same path for a framed block
 * and afterwards, without the lock, hands the report to the installed presenter. A log starts
 * inert and works only once its settings are all created; a failed open or write stops file output
 * for the rest of its life. GetLog falls back to an inert log, so callers can log before SetLog
 * installs a real one.
 */
#include "shared/core/ZyLog.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/FileOutput.h"
#include "platform/PlatformLog.h"
#include "platform/RegistryStore.h"
#include "platform/ZyExceptions.h"
#include "shared/core/ZyFormatDateTime.h"
#include "platform/ZyOsInfo.h"
#include "shared/core/ZyRandom.h"
#include "platform/ZyThreadInfo.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileScramble.h"
#include "shared/core/ZyfileText.h"
#include "platform/ZyUserInfo.h"
#include "shared/core/Zyreg.h"

namespace {

// The indexes run from 0 to 1679615, which LogFileIndexText writes as "0000" to "zzzz".
constexpr int kIndexRange = 36 * 36 * 36 * 36;  // 1679616: four base-36 digits
// OpenLogFile gives up when the failure count exceeds this, so the plain name and ten indexed
// names are tried, eleven attempts in all.
constexpr int kMaxOpenFailures = 10;
// Bounds the search for an unused name after each failed open, so a folder full of indexed files
// cannot hold the caller in an endless loop.
constexpr int kMaxIndexDraws = 101;
constexpr int kSpecialDebugSaltCount = 3;

// The character the new-file header repeats: the degree sign of the Windows-1252 code page
// (0xB0) written as what it is in a UTF-8 file.
const std::string kDegreeSign = "\xC2\xB0";

// Repeats a whole string, not a char, because the degree sign takes two bytes in UTF-8: 78 of them
// make 156 bytes, which std::string(78, c) could not build.
std::string Repeat(const std::string& s, int n) {
    std::string r;
    r.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

std::string Pad(long long v, int width) { return ZeroPad(v, width); }

// Starts with a space so that it fits straight behind the level word: thread 4711 gives "[Debug
// Thread 4711]", the main thread plain "[Debug]".
std::string ThreadPart() {
    if (IsMainThread()) return {};
    return " Thread " + std::to_string(CurrentThreadId());
}

// A name that cannot be examined counts as missing, so the open attempt decides.
bool PathMissing(const std::string& path) { return PathEntryMissing(path); }

// Creating the folder is not enough: the finished folder must also pass IsPrivateFolder, because
// the fallback may lie in a temporary folder that other users can write to.
bool EnsurePrivateFolder(const std::string& folder) {
    const std::string f = ExcludeTrailingBackslash(folder);
    if (!MakeFolder(f, 0700)) return false;
    return IsPrivateFolder(f);
}

// Creates the log folder for this user alone; the folders above it, where missing, are made as
// any other program folder is. An existing folder is used as it is.
bool CreateLogFolder(const std::string& folder) {
    // Without the trailing slash, the last "/" found below separates the folder from its parent:
    // "/a/b/log/" becomes "/a/b/log" with parent "/a/b".
    const std::string f = ExcludeTrailingBackslash(folder);
    if (f.empty()) return false;
    const std::size_t slash = f.find_last_of('/');
    // A slash at position 0, as in "/log", means the parent is the root folder, and a name with no
    // slash has no parent part; neither needs a parent created.
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = f.substr(0, slash);
        if (!DirectoryExists(parent) && !ForceDirectories(parent)) return false;
    }
    if (!MakeFolder(f, 0700)) return false;
    return DirectoryExists(f);
}

// The folder the log falls back to when its own cannot be created: "log" in the user's runtime
// folder, or a per-user "log-<uid>" in the temporary folder. Never a folder shared with others.
std::string FallbackFolderPath() {
    // The variable counts only if it holds an absolute path to a private folder: "/run/user/1000"
    // then gives "/run/user/1000/log/". Otherwise user 1000 gets a folder "log-1000" under the
    // temporary folder, so two users never share one.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        const std::string base = ExcludeTrailingBackslash(runtime);
        if (IsPrivateFolder(base)) return base + "/log/";
    }
    return GetTempFolder() + "log-" + std::to_string(CurrentUserId()) + "/";
}

// One row per error kind: the name shown in reports and the names of the two settings that control
// logging and showing it. The kind number is the row index, so the rows must keep their order, and
// a changed switch name addresses a different stored setting.
struct TKindSwitches {
    const char* name;
    const char* logSwitch;
    const char* showSwitch;
};

const TKindSwitches kKinds[7] = {
    {"Debug", "LogDebugError", "ShowDebugError"},
    {"Information", "LogInfoError", "ShowInfoError"},
    {"Fehler", "LogNormalError", "ShowNormalError"},
    {"Error", "LogBadError", "ShowBadError"},
    {"Interner Fehler", "LogInternalError", "ShowInternalError"},
    {"Kritischer Fehler", "LogCriticalError", "ShowCriticalError"},
    {"Schwerer Fehler", "LogDeadlyError", "ShowDeadlyError"},
};

bool ValidKind(int kind) { return kind >= 0 && kind <= 6; }

// The slot is created at first use, which keeps it independent of the order in which static
// objects are set up. It has no locking of its own: callers must hold gPresenterMutex.
std::shared_ptr<IErrorPresenter>& PresenterSlot() {
    static std::shared_ptr<IErrorPresenter> presenter;
    return presenter;
}
std::mutex gPresenterMutex;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Free texts

std::string LogTimeStamp(TDateTime t) {
    // Gives, for example, "2024-03-05; 07:09:03"; the milliseconds are decoded but left out.
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    return Pad(y, 4) + "-" + Pad(mo, 2) + "-" + Pad(d, 2) + "; " + Pad(h, 2) + ":" + Pad(mi, 2) + ":" + Pad(s, 2);
}

// The parts are zero-padded and run from year to hour, so names such as "2024-03-05 07h" sort by
// time within a folder. The day, week and month texts follow the same pattern.
std::string LogFileHourText(TDateTime t) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    return Pad(y, 4) + "-" + Pad(mo, 2) + "-" + Pad(d, 2) + " " + Pad(h, 2) + "h";
}

std::string LogFileDayText(TDateTime t) {
    int y, mo, d;
    DecodeDate(t, y, mo, d);
    return Pad(y, 4) + "-" + Pad(mo, 2) + "-" + Pad(d, 2);
}

// The year must be the ISO year and not the calendar year: 2021-01-01 belongs to week 53 of 2020
// and gives "2020 w53". With the calendar year, one week could be spread over two file names.
std::string LogFileWeekText(TDateTime t) {
    int isoYear = 0, week = 0;
    IsoWeek(t, isoYear, week);
    return Pad(isoYear, 4) + " w" + Pad(week, 2);
}

std::string LogFileMonthText(TDateTime t) {
    int y, mo, d;
    DecodeDate(t, y, mo, d);
    return Pad(y, 4) + "-" + Pad(mo, 2);
}

// Writes the index as four base-36 digits, highest first. For 12345 the weights 46656, 1296, 36
// and 1 give the digits 0, 9, 18 and 33, hence "09ix". A negative index gives "____".
std::string LogFileIndexText(int index) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string r;
    long long weight = 36LL * 36 * 36;
    for (int place = 3; place >= 0; --place, weight /= 36) {
        // The most significant place takes what is left, so an index beyond four digits shows "_".
        long long digit = index / weight;
        // The top digit is not reduced, so 1679616 yields 36 there and becomes "_000" instead of
        // wrapping round to "0000".
        if (place < 3) digit %= 36;
        r += (index >= 0 && digit < 36) ? kDigits[digit] : '_';
    }
    return r;
}

std::string ErrorKindName(int kind) { return ValidKind(kind) ? kKinds[kind].name : "???"; }

// The first cast that matches decides, so a class derived from another one in this list must be
// tested before its base. Null gives an empty text, and a class not listed here gives
// "Allgemeiner"; BuildErrorList adds " Fehler" to the result.
std::string ExceptionClassText(const std::exception* e) {
    if (!e) return {};
    if (dynamic_cast<const EAbort*>(e)) return "Abort";
    if (dynamic_cast<const EAccessViolation*>(e)) return "Access Violation";
    if (dynamic_cast<const EControlC*>(e)) return "Control-C";
    if (dynamic_cast<const EConvertError*>(e)) return "Convert";
    if (dynamic_cast<const EDBEngineError*>(e)) return "Database-Engine";
    if (dynamic_cast<const EDatabaseError*>(e)) return "Database";
    if (dynamic_cast<const EDBEditError*>(e)) return "Database-Edit";
    if (dynamic_cast<const EDivByZero*>(e)) return "Divison By Zero";
    if (dynamic_cast<const ERangeError*>(e)) return "Range";
    if (dynamic_cast<const EIntOverflow*>(e)) return "Int Overflow";
    if (dynamic_cast<const EIntError*>(e)) return "Int";
    if (dynamic_cast<const EExternalException*>(e)) return "External Exception";
    if (dynamic_cast<const EInvalidPointer*>(e)) return "Invalid Pointer";
    if (dynamic_cast<const EListError*>(e)) return "List";
    if (dynamic_cast<const EStackOverflow*>(e)) return "Stack Overflow";
    return "Allgemeiner";
}

TStrings BuildErrorList(const std::exception* e) {
    // The list begins with three entries: class text, message and an empty line that sets off what
    // follows. Without an exception the three stay empty, and the users of the list check
    // HasException before they print it.
    TStrings list(3);
    if (!e) return list;
    list[0] = ExceptionClassText(e) + " Fehler";
    list[1] = e->what();
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(e)) {
        // An engine error can carry several entries, and each adds four lines: position, codes,
        // message and a blank. Two entries therefore give 3 + 8 = 11 lines, numbered "Error 1 / 2"
        // and "Error 2 / 2".
        const std::size_t n = engine->Errors.size();
        for (std::size_t i = 0; i < n; ++i) {
            const TDBError& err = engine->Errors[i];
            list.push_back("Error " + std::to_string(i + 1) + " / " + std::to_string(n));
            list.push_back("BDE-Error: " + std::to_string(err.ErrorCode) + " Subcode: " +
                           std::to_string(err.SubCode) + " Native Error: " + std::to_string(err.NativeError) +
                           " Category: " + std::to_string(err.Category));
            list.push_back(err.Message);
            list.push_back("");
        }
    }
    return list;
}

TStrings TErrorReport::MemoLines() const {
    TStrings lines;
    lines.push_back(Message);
    if (HasException) {
        lines.push_back("");
        lines.insert(lines.end(), ErrorList.begin(), ErrorList.end());
    }
    return lines;
}

void SetErrorPresenter(std::shared_ptr<IErrorPresenter> presenter) {
    std::lock_guard<std::mutex> lock(gPresenterMutex);
    PresenterSlot() = std::move(presenter);
}

// Returns a shared pointer of its own, so a presenter that is being used stays alive even if
// another thread installs a different one meanwhile.
std::shared_ptr<IErrorPresenter> GetErrorPresenter() {
    std::lock_guard<std::mutex> lock(gPresenterMutex);
    return PresenterSlot();
}

// ---------------------------------------------------------------------------------------------
// The log

struct TLog::Impl {
    // While this is true the setting pointers below may be null. Code that uses them must test
    // inert first or check the pointer itself, as Enabled does.
    bool inert = true;
    RegRoot root = HKEY_CURRENT_USER;
    std::string keyPath;
    std::string header;

    // Settings in the order they are created and read.
    std::vector<std::unique_ptr<TZyReg>> settings;
    // These raw pointers refer to objects owned by the settings vector. They stay valid while the
    // vector grows, because it moves the unique_ptr entries and not the TZyReg objects.
    TZyReg* loggingEnabled = nullptr;
    TZyReg* errorShowEnabled = nullptr;
    TZyReg* logLevel = nullptr;
    TZyReg* logPath = nullptr;
    TZyReg* fileNameHeader = nullptr;
    TZyReg* fileNameDateFormat = nullptr;
    TZyReg* fileNameEnding = nullptr;
    TZyReg* logTimer = nullptr;
    TZyReg* kindLog[7] = {};
    TZyReg* kindShow[7] = {};
    TZyReg* logDebug = nullptr;
    TZyReg* logInformation = nullptr;
    TZyReg* logUserAction = nullptr;
    TZyReg* logWarn = nullptr;
    TZyReg* logError = nullptr;
    TZyReg* logCallstack = nullptr;
    TZyReg* useIndention = nullptr;
    TZyReg* indention = nullptr;
    TZyReg* debugS = nullptr;
    TZyReg* rollingMode = nullptr;

    // The file and its flags.
    TFileDescriptor fd;
    // Name of the file now open, and empty whenever none is: TryOpen sets it together with fd,
    // while WriteLine on failure and CloseFile clear it.
    std::string fileName;
    // Permission to open a file when none is open. The constructor grants it once; a failed open,
    // roll or write withdraws it and nothing restores it, so a broken disk is not tried again at
    // each line.
    bool mayOpen = false;
    // Set by EndLogging and never reset. FormatPrefix refuses lines from then on, so no file is
    // opened again during shutdown.
    bool ended = false;
    // First moment that no longer belongs to the open file. BuildFileName sets it along with the
    // period in the name, so the two always come from the same time.
    TDateTime nextRoll = 0;

    std::string specialDebugKey;
    // Largest distance in minutes, before or after, between the DebugS time and now. Zero accepts
    // only an exact match, and a negative value accepts nothing.
    int specialDebugWindow = 0;
    int indentDepth = 0;  // nothing changes it: lines carry no indentation

    // When set, it supplies the file indexes in place of ownRandom. It is not owned, so the source
    // must stay alive until it is replaced or set to null.
    IRandomSource* randomSource = nullptr;
    std::mt19937 ownRandom;
    bool ownRandomSeeded = false;

    // One lock for everything; a call made while this thread already holds it (a registry
    // report during a write, say) is dropped rather than deadlocking or recursing.
    mutable std::recursive_mutex mutex;
    // Number of TGuard objects alive on the thread that holds the mutex. It is read and changed
    // only under that mutex.
    mutable int depth = 0;

    // Takes the lock and records whether this thread already had it. The recursive mutex lets a
    // nested call in instead of blocking; Reentered then tells a writing method to return, while
    // plain getters may carry on.
    class TGuard {
    public:
        // lock_ is set up before the body runs, so depth is raised under the lock; the destructor
        // lowers it before lock_ is released. Moving either step outside would let two threads
        // change depth at once.
        explicit TGuard(const Impl& impl) : impl_(impl), lock_(impl.mutex) { reentered_ = impl_.depth++ > 0; }
        ~TGuard() { --impl_.depth; }
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;
        bool Reentered() const { return reentered_; }

    private:
        const Impl& impl_;
        std::unique_lock<std::recursive_mutex> lock_;
        bool reentered_ = false;
    };

    // -- settings ---------------------------------------------------------------------------
    template <typename T>
    TZyReg* Add(const char* name, T defaultValue) {
        // Needs root and keyPath to be set already. T is passed on unchanged, which is why text
        // defaults are written as std::string(...): a bare literal would arrive as a const char
        // pointer.
        settings.push_back(std::make_unique<TZyReg>(keyPath, name, defaultValue, root, -1));
        TZyReg* reg = settings.back().get();
        reg->Sync(kZyRegSyncReadWrite);
        return reg;
    }

    bool Enabled() const { return loggingEnabled && loggingEnabled->CurrentBoolean(); }
    int RollingModeValue() const {
        const int m = rollingMode ? rollingMode->CurrentInteger() : 0;
        // A stored value outside 0 to 4, such as 7, counts as 0: no rolling, with the date part of
        // the name taken from the format setting.
        return (m < 0 || m > 4) ? 0 : m;
    }
    std::string LogPathValue() const { return logPath ? IncludeBackslash(logPath->CurrentString()) : std::string(); }
    void StoreLogPath(const std::string& value) {
        if (logPath) logPath->SetString(IncludeBackslash(value));
    }

    // -- file names -------------------------------------------------------------------------
    std::string BuildFileName(TDateTime now, int index) {
        // A negative index means the plain name without an index part. With the name header "gen",
        // daily mode and index 12345, the file name is "gen2024-03-05.09ix.log"; with -1 it is
        // "gen2024-03-05.log".
        const std::string indexPart = index < 0 ? std::string() : "." + LogFileIndexText(index);
        const std::string start = LogPathValue() + fileNameHeader->CurrentString();
        const std::string ending = fileNameEnding->CurrentString();
        std::string period;
        switch (RollingModeValue()) {
        case kLogRollHourly:
            period = LogFileHourText(now);
            nextRoll = NextHourStart(now);
            break;
        case kLogRollDaily:
            period = LogFileDayText(now);
            nextRoll = NextDayStart(now);
            break;
        case kLogRollWeekly:
            period = LogFileWeekText(now);
            nextRoll = NextWeekStart(now);
            break;
        case kLogRollMonthly:
            period = LogFileMonthText(now);
            nextRoll = NextMonthStart(now);
            break;
        // nextRoll is left alone here, since FormatPrefix looks at it only when the rolling mode
        // is above 0. A blank format leaves the date out of the name altogether.
        default: {
            const std::string format = fileNameDateFormat->CurrentString();
            if (!TrimText(format).empty()) period = FormatDateTime(format, now);
            break;
        }
        }
        return start + period + indexPart + ending;
    }

    int DrawIndex() {
        if (randomSource) {
            // Uniform below the range: reject the top of the 32-bit space.
            const std::uint32_t limit = 0xFFFFFFFFu - (0xFFFFFFFFu % kIndexRange);
            for (;;) {
                std::uint8_t b[4];
                randomSource->Fill(b, sizeof b);
                const std::uint32_t v = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                        (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
                if (v < limit) return static_cast<int>(v % kIndexRange);
            }
        }
        // Seeded at the first draw, so a log whose plain file name opens at once never touches the
        // random device.
        if (!ownRandomSeeded) {
            std::random_device rd;
            std::seed_seq seq{rd(), rd(), rd(), rd()};
            ownRandom.seed(seq);
            ownRandomSeeded = true;
        }
        return std::uniform_int_distribution<int>(0, kIndexRange - 1)(ownRandom);
    }

    // -- writing ----------------------------------------------------------------------------
    bool IsOpen() const { return fd.Valid(); }

    // One line, written and on its way to the disk at once. A failed write ends logging; what
    // part of the line reached the file is cut off again, so the file ends with a whole line.
    bool WriteLine(const std::string& line) {
        // Makes a sequence of calls harmless after a failure: once one line has failed the file is
        // closed, and the remaining calls return here.
        if (!IsOpen()) return false;
        if (AppendWhole(fd.Get(), line + "\n")) return true;
        fd.Close();
        fileName.clear();
        mayOpen = false;
        return false;
    }

    void WriteNewFileHeader(TDateTime now) {
        WriteLine(std::string(78, '_'));
        WriteLine(Repeat(kDegreeSign, 78));
        WriteLine("");
        WriteLine("  Logfile   " + header + "   (Created:  " + LogTimeStamp(now) + " )");
        WriteLine("");
        WriteLine("");
    }

    void WriteAppendHeader(TDateTime now) {
        WriteLine(std::string(78, '='));
        WriteLine("");
        WriteLine("  Log-Start " + header + "   ( " + LogTimeStamp(now) + " )");
        WriteLine("");
        WriteLine("");
    }

    // One attempt to open a file for appending: an existing regular file, or a new one made
    // 0600. Links are never followed, and a file another writer holds locked counts as in use.
    bool TryOpen(const std::string& name, bool& existed) {
        // The descriptor goes into fd only when it is valid, so a failed attempt changes neither
        // fd nor fileName. The caller uses existed to choose between the two headers.
        TFileDescriptor f = OpenLockedForAppend(name, existed);
        if (!f.Valid()) return false;
        fd = std::move(f);
        fileName = name;
        return true;
    }

    bool EnsureFolder() {
        const std::string folder = LogPathValue();
        if (!folder.empty() && DirectoryExists(folder)) return true;
        if (!folder.empty() && CreateLogFolder(folder)) return true;
        const std::string fallback = FallbackFolderPath();
        // The fallback replaces the LogPath setting itself, because BuildFileName takes the folder
        // from there. It must be stored before the name is built.
        StoreLogPath(fallback);
        return EnsurePrivateFolder(fallback);
    }

    void OpenLogFile(bool withHeader, TDateTime now) {
        if (IsOpen()) return;
        if (!EnsureFolder()) return;
        // The plain name comes first, so successive runs within one period append to the same
        // file. Indexed names are used only if that file cannot be opened, for instance because
        // another process holds it locked.
        std::string name = BuildFileName(now, -1);
        int failures = 0;
        for (;;) {
            bool existed = false;
            if (TryOpen(name, existed)) {
                if (withHeader) {
                    if (existed)
                        WriteAppendHeader(now);
                    else
                        WriteNewFileHeader(now);
                }
                return;
            }
            // Each failure leads to a new name drawn at random until one is missing in the folder.
            // The method reports nothing itself: callers learn the outcome from IsOpen.
            ++failures;
            bool found = false;
            for (int draw = 0; draw < kMaxIndexDraws && !found; ++draw) {
                const std::string candidate = BuildFileName(now, DrawIndex());
                if (PathMissing(candidate)) {
                    name = candidate;
                    found = true;
                }
            }
            if (!found || failures > kMaxOpenFailures) return;
        }
    }

    // Closes the file. On failure the reason goes into the log (which opens a file again).
    void CloseFile(bool reportFailure, TDateTime now) {
        if (!IsOpen()) return;
        const bool closed = fd.Close();
        fileName.clear();
        if (!closed && reportFailure) {
            // The reason must be read before WriteLevelLine runs, since its own file calls can
            // overwrite errno.
            const std::string reason = OsErrorText(errno);
            WriteLevelLine(kLogLevelError, "Logfile could not be closed. Error: " + reason, now);
        }
    }

    void Roll(TDateTime now) {
        CloseFile(false, now);
        // No header is written on a roll, so the new file begins directly with the line that
        // caused it.
        OpenLogFile(false, now);
        if (!IsOpen()) mayOpen = false;
    }

    // Special-debug lines are let through for a limited time only: the DebugS setting must hold a
    // token that decodes with specialDebugKey to a time near now. An empty token, an empty key, a
    // zero time or an exception all mean no.
    bool InDebugSWindow(TDateTime now) {
        if (!debugS) return false;
        const std::string token = debugS->CurrentString();
        if (token.empty() || specialDebugKey.empty()) return false;
        try {
            const TDateTime t = DecodeTimeToken(token, specialDebugKey, kSpecialDebugSaltCount);
            if (t == 0) return false;
            // Times count in days, so 1440 turns the distance into minutes: 0.01 day is 14.4
            // minutes, which a window of 15 accepts and one of 14 does not.
            return std::fabs(now - t) * 1440.0 <= static_cast<double>(specialDebugWindow);
        } catch (...) {
            return false;
        }
    }

    // TLog.FormatPrefix: whether a line of the level is written now, and its prefix. Opens or
    // rolls the file as needed.
    bool FormatPrefix(int level, TDateTime now, std::string& prefix) {
        // The settings are checked before the file is touched, so a log that is switched off, or a
        // level that is not wanted, never creates a file. Past this test the setting pointers are
        // known to be set.
        if (inert || ended || !Enabled()) return false;
        const std::string stamp = LogTimeStamp(now);
        std::string indent;
        if (useIndention->CurrentBoolean())
            for (int i = 0; i < indentDepth; ++i) indent += indention->CurrentString();
        const std::string start = stamp + indent;
        bool write = false;
        switch (level) {
        case kLogLevelDebug:
            write = logDebug->CurrentBoolean();
            prefix = start + " [Debug" + ThreadPart() + "] ";
            break;
        case kLogLevelTimer:
            write = logTimer->CurrentBoolean();
            // Timer and plain error lines carry no time stamp or level mark; the message goes out
            // as it was passed.
            prefix.clear();
            break;
        case kLogLevelInformation:
            write = logInformation->CurrentBoolean();
            prefix = start + " - ";
            break;
        case kLogLevelUserAction:
            write = logUserAction->CurrentBoolean();
            prefix = start + " [User] ";
            break;
        case kLogLevelWarn:
            write = logWarn->CurrentBoolean();
            prefix = start + " [>>>WARN" + ThreadPart() + "] ";
            break;
        case kLogLevelError:
            write = logError->CurrentBoolean();
            prefix = start + " [*****Error" + ThreadPart() + "] ";
            break;
        case kLogLevelErrorPlain:
            write = logError->CurrentBoolean();
            prefix.clear();
            break;
        case kLogLevelCallstack:
            write = logCallstack->CurrentBoolean();
            prefix = start + " ";
            break;
        case kLogLevelSpecialDebug:
            write = InDebugSWindow(now);
            prefix = start + " [DebugS] ";
            break;
        default:
            // Levels without a case of their own are compared with the LogLevel setting: at 256, a
            // level of 300 is dropped. The level number appears in the prefix.
            write = level <= logLevel->CurrentInteger();
            prefix = start + " [" + std::to_string(level) + ThreadPart() + "]: ";
            break;
        }
        if (!write) return false;
        // A missing file is opened with a header. If that fails, mayOpen is withdrawn so that
        // later lines stop here without searching for names again.
        if (!IsOpen()) {
            if (mayOpen) OpenLogFile(true, now);
            if (!IsOpen()) {
                mayOpen = false;
                return false;
            }
        } else if (RollingModeValue() > 0 && now >= nextRoll) {
            // At the very start of a period the line already belongs to the new file.
            Roll(now);
            if (!IsOpen()) return false;
        }
        return true;
    }

    void WriteLevelLine(int level, const std::string& message, TDateTime now) {
        std::string prefix;
        if (FormatPrefix(level, now, prefix)) WriteLine(prefix + message);
    }

    bool DebugLogged() const { return !inert && !ended && Enabled() && logDebug && logDebug->CurrentBoolean(); }

    // Reads the settings only. ended and the LogError switch are not part of the answer;
    // FormatPrefix still applies both before ReportError writes its block.
    bool KindLogged(int kind) const {
        return !inert && ValidKind(kind) && kindLog[kind]->CurrentInteger() != 0 && Enabled();
    }

    bool KindShown(int kind, bool showWish) const {
        if (inert || !ValidKind(kind)) return false;
        // With the show switch at 1 the caller's wish decides; with any other value the kind's log
        // switch does. In both cases errorShowEnabled can still suppress the window.
        const bool byKind =
            kindShow[kind]->CurrentInteger() == 1 ? showWish : kindLog[kind]->CurrentInteger() != 0;
        return byKind && errorShowEnabled->CurrentBoolean();
    }
};

TLog::TLog() : impl_(std::make_unique<Impl>()) {}

TLog::TLog(const std::string& root, const std::string& keyPath, const std::string& header,
           const std::string& dataSubfolder)
    : impl_(std::make_unique<Impl>()) {
    // Root, key path and header come first because Add uses the first two. An unknown root name
    // leaves HKEY_CURRENT_USER in place.
    Impl& d = *impl_;
    try {
        RegRoot r = HKEY_CURRENT_USER;
        if (RegRootFromName(root, r)) d.root = r;
        d.keyPath = keyPath;
        d.header = header;
        const std::string defaultPath = dataSubfolder.empty()
                                            ? GetProgramFolder() + "log/"
                                            : GetUserAppDataFolder() + dataSubfolder + "/log/";

        d.loggingEnabled = d.Add("LoggingEnabled", false);
        d.errorShowEnabled = d.Add("ErrorShowEnabled", true);
        d.logLevel = d.Add("LogLevel", 256);
        d.logPath = d.Add("LogPath", defaultPath);
        d.fileNameHeader = d.Add("LogFileNameHeader", std::string());
        d.fileNameDateFormat = d.Add("LogFileNameDateFormat", std::string("yyyy-mm-dd-hh"));
        d.fileNameEnding = d.Add("LogFileNameEnding", std::string(".log"));
        d.Add("MinLogFiles", 10);
        d.Add("MinLogDays", 50);
        d.Add("MaxLogSpaceInKB", 3000);
        TZyReg* intervalDays = d.Add("IntervalDaysCheckLog", 7);
        d.Add("AutoDeleteLogFiles", false);
        d.logTimer = d.Add("LogTimer", true);
        for (int kind = 0; kind < 7; ++kind) {
            d.kindLog[kind] = d.Add(kKinds[kind].logSwitch, 1);
            d.kindShow[kind] = d.Add(kKinds[kind].showSwitch, 1);
        }
        d.logDebug = d.Add("LogDebug", true);
        d.logInformation = d.Add("LogInformation", true);
        d.logUserAction = d.Add("LogUserAction", true);
        d.logWarn = d.Add("LogWarn", true);
        d.logError = d.Add("LogError", true);
        d.logCallstack = d.Add("LogCallstack", false);
        d.Add("StacksizeMax", 200);
        d.Add("StacksizeMin", 50);
        d.Add("StacksizeDel", 100);
        d.Add("StackRemoved", std::string("**REMOVED**"));
        d.Add("StackSearch", 20);
        d.useIndention = d.Add("UseIndention", true);
        d.indention = d.Add("Indention", std::string("  "));
        d.Add("StackStep", 20);
        d.debugS = d.Add("DebugS", std::string());
        // Depends on intervalDays having been added above: with the default of 7, the first value
        // is today plus seven days.
        d.Add("NextLogCheck", static_cast<double>(Today() + intervalDays->CurrentInteger()));
        d.rollingMode = d.Add("RollingMode", 2);
        d.Add("NoOfRollingFilesToKeep", 10);
        d.mayOpen = true;
        // Must stay the last step: if any setting throws before it, the log remains inert and no
        // method relies on a half-filled set of pointers.
        d.inert = false;
    } catch (...) {
        // Without its settings the log cannot decide anything: it stays inert.
        d.inert = true;
        d.mayOpen = false;
    }
}

// Defined here because deleting Impl through the unique_ptr needs its full definition, which this
// unit provides. It writes no closing lines; EndLogging does that.
TLog::~TLog() = default;

void TLog::Debug(const std::string& message) { LogAtLevel(kLogLevelDebug, message); }
void TLog::Info(const std::string& message) { LogAtLevel(kLogLevelInformation, message); }
void TLog::Warn(const std::string& message) { LogAtLevel(kLogLevelWarn, message); }
void TLog::Error(const std::string& message) { LogAtLevel(kLogLevelError, message); }
void TLog::SpecialDebug(const std::string& message) { LogAtLevel(kLogLevelSpecialDebug, message); }

void TLog::ErrorWithException(const std::string& message, const std::exception& e) {
    // LogAtLevel catches only what happens inside it. Joining the text here can throw too, for
    // example when memory runs out, so it needs its own catch.
    try {
        LogAtLevel(kLogLevelError, message + " Error: " + e.what());
    } catch (...) {
    }
}

void TLog::LogAtLevel(int level, const std::string& message) {
    try {
        // Taken before the lock, so the stamp shows when the call was made and not when its turn
        // came. With several threads, neighbouring lines may therefore be slightly out of order in
        // time.
        const TDateTime now = Now();
        Impl::TGuard guard(*impl_);
        if (guard.Reentered()) return;
        impl_->WriteLevelLine(level, message, now);
    } catch (...) {
    }
}

void TLog::LogStrings(int level, const std::string& message, const TStrings& lines) {
    try {
        const TDateTime now = Now();
        Impl::TGuard guard(*impl_);
        if (guard.Reentered()) return;
        Impl& d = *impl_;
        std::string prefix;
        // Only the first line gets the prefix; the others are indented by four spaces. The check
        // runs once for the whole list, so a roll cannot split it over two files.
        if (!d.FormatPrefix(level, now, prefix)) return;
        if (!d.WriteLine(prefix + message)) return;
        if (lines.empty()) {
            d.WriteLine("    <empty>");
            return;
        }
        for (const std::string& line : lines)
            if (!d.WriteLine("    " + line)) return;
    } catch (...) {
    }
}

void TLog::ReportError(bool showWish, int kind, const std::string& message, const std::string& errorId,
                       const std::exception* e) {
    try {
        TErrorReport report;
        report.Time = Now();
        report.Kind = kind;
        report.KindName = ErrorKindName(kind);
        report.ErrorId = errorId;
        report.Message = message;
        report.HasException = e != nullptr;
        report.ClassText = ExceptionClassText(e);
        report.ErrorList = BuildErrorList(e);

        bool show = false;
        {
            Impl::TGuard guard(*impl_);
            if (guard.Reentered()) return;
            Impl& d = *impl_;
            if (d.KindLogged(kind)) {
                // Must be read before FormatPrefix, which may open the file. A file opened just
                // for this report is closed again below, while one that was already open stays
                // open.
                const bool wasOpen = d.IsOpen();
                std::string prefix;
                // Called for its checks and for opening or rolling the file; the prefix it builds
                // is not used, because the block carries its own time line. The report is thus
                // also subject to the LogError switch.
                if (d.FormatPrefix(kLogLevelError, report.Time, prefix)) {
                    const std::string frame(58, '~');
                    TStrings block{"", frame,
                                   LogTimeStamp(report.Time) + "  " + report.KindName + " " + errorId, message};
                    if (report.HasException)
                        for (const std::string& line : report.ErrorList) block.push_back(">> " + line);
                    block.push_back(frame);
                    block.push_back("");
                    for (const std::string& line : block)
                        if (!d.WriteLine(line)) break;
                    if (!wasOpen) d.CloseFile(true, report.Time);
                }
            }
            // Decided while the lock is still held, since it reads the settings. An unknown kind
            // is neither logged nor shown.
            show = d.KindShown(kind, showWish);
        }
        if (!show) return;
        // The window is drawn without the lock: the presenter may wait for another thread that
        // logs meanwhile.
        if (std::shared_ptr<IErrorPresenter> presenter = GetErrorPresenter()) presenter->ShowError(report);
    } catch (...) {
    }
}

bool TLog::IsErrorLogged(int kind) const {
    Impl::TGuard guard(*impl_);
    return impl_->KindLogged(kind);
}

bool TLog::IsDebugLogged() const {
    Impl::TGuard guard(*impl_);
    return impl_->DebugLogged();
}

bool TLog::IsErrorShown(int kind, bool showWish) const {
    Impl::TGuard guard(*impl_);
    return impl_->KindShown(kind, showWish);
}

void TLog::EndLogging() {
    try {
        const TDateTime now = Now();
        Impl::TGuard guard(*impl_);
        Impl& d = *impl_;
        if (d.IsOpen()) {
            d.WriteLine("");
            d.WriteLine("");
            d.WriteLine("");
            d.WriteLine(d.header + "   Logging ends " + LogTimeStamp(now));
            for (int i = 0; i < 3; ++i) d.WriteLine(std::string(78, '='));
            // Failure is not reported here: the report would open a file again after the closing
            // lines.
            d.CloseFile(false, now);
        }
        d.ended = true;
    } catch (...) {
        impl_->ended = true;
    }
}

// Closes the file without ending the log: the next line that is wanted opens one again and writes
// a start header.
void TLog::CloseLogFile() {
    try {
        const TDateTime now = Now();
        Impl::TGuard guard(*impl_);
        if (guard.Reentered()) return;
        impl_->CloseFile(true, now);
    } catch (...) {
    }
}

bool TLog::GetEnabled() const {
    Impl::TGuard guard(*impl_);
    return impl_->Enabled();
}

void TLog::SetEnabled(bool value) {
    try {
        Impl::TGuard guard(*impl_);
        if (impl_->loggingEnabled) impl_->loggingEnabled->SetBoolean(value);
    } catch (...) {
    }
}

int TLog::GetLogLevel() const {
    Impl::TGuard guard(*impl_);
    return impl_->logLevel ? impl_->logLevel->CurrentInteger() : 256;
}

void TLog::SetLogLevel(int value) {
    try {
        Impl::TGuard guard(*impl_);
        if (impl_->logLevel) impl_->logLevel->SetInteger(value);
    } catch (...) {
    }
}

std::string TLog::GetLogPath() const {
    try {
        Impl::TGuard guard(*impl_);
        return impl_->LogPathValue();
    } catch (...) {
        return {};
    }
}

// Affects the next file that is opened. A file already open keeps receiving lines in its old
// folder until it is closed or rolled.
void TLog::SetLogPath(const std::string& value) {
    try {
        Impl::TGuard guard(*impl_);
        impl_->StoreLogPath(value);
    } catch (...) {
    }
}

int TLog::GetRollingMode() const {
    Impl::TGuard guard(*impl_);
    return impl_->inert ? kLogRollDaily : impl_->RollingModeValue();
}

bool TLog::GetErrorShowEnabled() const {
    Impl::TGuard guard(*impl_);
    return impl_->errorShowEnabled && impl_->errorShowEnabled->CurrentBoolean();
}

void TLog::SetErrorShowEnabled(bool value) {
    try {
        Impl::TGuard guard(*impl_);
        if (impl_->errorShowEnabled) impl_->errorShowEnabled->SetBoolean(value);
    } catch (...) {
    }
}

// With an empty key, InDebugSWindow always says no, so special-debug lines stay off until a key is
// set here.
void TLog::SetSpecialDebugKey(const std::string& key) {
    try {
        Impl::TGuard guard(*impl_);
        impl_->specialDebugKey = key;
    } catch (...) {
    }
}

void TLog::SetSpecialDebugWindow(int minutes) {
    Impl::TGuard guard(*impl_);
    impl_->specialDebugWindow = minutes;
}

int TLog::GetSpecialDebugWindow() const {
    Impl::TGuard guard(*impl_);
    return impl_->specialDebugWindow;
}

bool TLog::MoveLogFolderBesideProgram(const std::string& appTitle) {
    try {
        Impl::TGuard guard(*impl_);
        Impl& d = *impl_;
        // Acts only while the path is still the default beside the program, so a folder chosen by
        // the user is kept. The comparison needs the trailing "/", which LogPathValue adds.
        if (d.inert || d.LogPathValue() != GetProgramFolder() + "log/") return false;
        // Changes the setting only: existing log files stay where they are, and the new folder is
        // created when a file is next opened.
        d.StoreLogPath(GetUserAppDataFolder() + appTitle + "/log/");
        return true;
    } catch (...) {
        return false;
    }
}

std::string TLog::GetHeader() const {
    try {
        Impl::TGuard guard(*impl_);
        return impl_->header;
    } catch (...) {
        return {};
    }
}

std::string TLog::GetLogFileName() const {
    try {
        Impl::TGuard guard(*impl_);
        return impl_->fileName;
    } catch (...) {
        return {};
    }
}

bool TLog::IsFileOpen() const {
    Impl::TGuard guard(*impl_);
    return impl_->IsOpen();
}

void TLog::SetIndexRandomSource(IRandomSource* source) {
    Impl::TGuard guard(*impl_);
    impl_->randomSource = source;
}

namespace {
// Built by the default constructor and therefore inert: it accepts calls and writes nothing.
TLog gInertLog;
std::atomic<TLog*> gLog{nullptr};

// Asks GetLog at each line instead of keeping a pointer, so platform messages follow whichever log
// is installed at that moment.
void LogPlatformLine(TPlatformLogLevel level, const std::string& text) {
    switch (level) {
        case TPlatformLogLevel::Information: GetLog().Info(text); break;
        case TPlatformLogLevel::Warning: GetLog().Warn(text); break;
        case TPlatformLogLevel::Error: GetLog().Error(text); break;
    }
}
}  // namespace

TLog& GetLog() {
    TLog* l = gLog.load();
    return l ? *l : gInertLog;
}

// The log is not owned: it must outlive its installation, and SetLog(nullptr) has to come before
// its destruction. The atomic pointer makes the switch itself indivisible but does not keep a log
// alive for a thread that has already fetched it.
void SetLog(TLog* log) {
    gLog.store(log);
    // The platform layer's lines go into the installed log, at the levels of Info, Warn and Error.
    SetPlatformLogSink(log != nullptr ? &LogPlatformLine : nullptr);
}

std::string LogBoolToStr(bool value) { return value ? "true" : "false"; }

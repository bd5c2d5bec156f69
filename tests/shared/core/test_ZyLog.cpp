// TLog: settings bootstrap, line texts per level and thread, file names and rolling, headers and
// footer, fallback names and folders, the special-debug window, the error report and its show
// decision, and concurrent writers.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/RegistryStore.h"
#include "tests/common/TestSupport.h"
#include "platform/ZyExceptions.h"
#include "shared/core/ZyFormatDateTime.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyRandom.h"
#include "shared/core/ZyfilePath.h"
#include "shared/core/ZyfileScramble.h"

using namespace testsupport;

namespace {

const std::string kKey = "\\Software\\Tarnwick\\Brinmoor\\Test\\Log";
// Goes to each TLog as its header text and comes back in the new-file header, the append header
// and the footer. The expected texts below are built from it, so a change here moves both sides
// together.
const std::string kHeader = "Corvantis-Test 1.0.0.1 (2024-03-01)";

std::string Line78(char c) { return std::string(78, c); }

// The exact bytes at the start of a newly created log file. Tests compare whole files against it,
// so even a changed space or line break in the log's header shows up as a failure.
std::string NewFileHeader(const std::string& stamp) {
    std::string degrees;
    // The degree sign takes two bytes in UTF-8, so Line78, which repeats a single char, cannot
    // build this row. The result is 78 characters but 156 bytes long.
    for (int i = 0; i < 78; ++i) degrees += "\xC2\xB0";
    return Line78('_') + "\n" + degrees + "\n\n  Logfile   " + kHeader + "   (Created:  " + stamp + " )\n\n\n";
}

// The text expected when a log opens a file that already exists, be it the same log after
// CloseLogFile or a new TLog object. A file reached by rolling gets neither this nor the new-file
// header.
std::string AppendHeader(const std::string& stamp) {
    return Line78('=') + "\n\n  Log-Start " + kHeader + "   ( " + stamp + " )\n\n\n";
}

// The text expected once EndLogging has run on a log whose file is open. The stamp is the time of
// ending, not the time the file was opened.
std::string Footer(const std::string& stamp) {
    return "\n\n\n" + kHeader + "   Logging ends " + stamp + "\n" + Line78('=') + "\n" + Line78('=') + "\n" +
           Line78('=') + "\n";
}

// Settings are written before the log is constructed, since the tests expect the constructor to
// pick them up. An ASSERT that fails in here leaves only this helper: the test is marked as failed
// but runs on.
void WriteRegInt(const std::string& name, int value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    ASSERT_TRUE(reg.WriteInteger(name, value));
}

void WriteRegString(const std::string& name, const std::string& value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    ASSERT_TRUE(reg.WriteString(name, value));
}

// Gives a known sequence of indexes (one 32-bit draw each) and counts the draws.
class TSequenceRandom : public IRandomSource {
public:
    explicit TSequenceRandom(std::vector<std::uint32_t> values) : values_(std::move(values)) {}
    void Fill(std::uint8_t* buffer, std::size_t count) override {
        // Once the list is used up its last value repeats, so {5} gives 5 for each draw. The list
        // must hold at least one value, because size() - 1 would wrap around on an empty one.
        const std::uint32_t v = values_[std::min(next_, values_.size() - 1)];
        ++next_;
        ++draws;
        // Highest byte first: 938268 is 0x000E511C and fills the buffer with 00 0E 51 1C. A buffer
        // longer than four bytes gets the same four bytes again, still counted as one draw.
        for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<std::uint8_t>(v >> (8 * (3 - (i % 4))));
    }
    int draws = 0;

private:
    std::vector<std::uint32_t> values_;
    std::size_t next_ = 0;
};

// Stands in for the error window and keeps a copy of each report, so that a test can look at the
// contents after ReportError has returned and the log's own report is gone.
class TRecordingPresenter : public IErrorPresenter {
public:
    void ShowError(const TErrorReport& report) override { shown.push_back(report); }
    std::vector<TErrorReport> shown;
};

// GoogleTest builds a new fixture object for each test, so the clock starts at the same moment
// every time. Logs are locals of the test body and are destroyed before TearDown runs, while the
// clock is still installed.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installs a pointer to a member, not a copy. Moving clock_ with SetTime or Set therefore
        // acts at once on logs that exist already.
        SetClock(&clock_);
        SetFormatSettings(TFormatSettings{});
    }
    void TearDown() override {
        // Has to happen before the fixture is destroyed, otherwise the process-wide clock pointer
        // would refer to a dead clock_. The presenter is taken out as well, so that it cannot
        // record errors of a later test.
        SetClock(nullptr);
        SetErrorPresenter(nullptr);
    }

    // A log whose files go to the temporary folder, logging on.
    std::unique_ptr<TLog> MakeLog(bool enable = true) {
        // The folder is set before logging is switched on, so no line can land in the default
        // folder. Both setters also write to the registry: a log constructed later under the same
        // key starts with these values. With enable false the log is fully set up but off.
        auto log = std::make_unique<TLog>("HKEY_CURRENT_USER", kKey, kHeader, "");
        log->SetLogPath(dir_.str());
        log->SetEnabled(enable);
        return log;
    }

    void SetTime(int y, int mo, int d, int h, int mi, int s) { clock_.Set(EncodeDateTime(y, mo, d, h, mi, s)); }
    // Reads the clock at the moment of the call. A test that moves the time must take the stamp of
    // the earlier lines first, as s1 and oldStamp do below.
    std::string Stamp() const { return LogTimeStamp(clock_.Now()); }
    std::string FileText(const std::string& name) const { return ReadFileText(dir_ / name); }

    ScopedRegistry registry_;
    TempDir dir_{"logs"};
    // With the default rolling mode 2 this date gives the file name 2024-03-05.log that most tests
    // read.
    TFixedClock clock_{EncodeDateTime(2024, 3, 5, 14, 7, 9)};
};

// ---------------------------------------------------------------------------------------------
// Settings

TEST_F(LogTest, CreationWritesEverySettingWithItsDefault) {
    WriteRegInt("LogLevel", 5);  // a value that exists is kept
    TLog log("HKEY_CURRENT_USER", kKey, kHeader, "");
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));

    const std::map<std::string, int> integers = {
        {"ErrorShowEnabled", 1}, {"LoggingEnabled", 0},  {"LogLevel", 5},          {"MinLogFiles", 10},
        {"MinLogDays", 50},      {"MaxLogSpaceInKB", 3000}, {"IntervalDaysCheckLog", 7},
        {"AutoDeleteLogFiles", 0}, {"LogTimer", 1},      {"LogDebugError", 1},     {"ShowDebugError", 1},
        {"LogInfoError", 1},     {"ShowInfoError", 1},   {"LogNormalError", 1},    {"ShowNormalError", 1},
        {"LogBadError", 1},      {"ShowBadError", 1},    {"LogInternalError", 1},  {"ShowInternalError", 1},
        {"LogCriticalError", 1}, {"ShowCriticalError", 1}, {"LogDeadlyError", 1},  {"ShowDeadlyError", 1},
        {"LogDebug", 1},         {"LogInformation", 1},  {"LogUserAction", 1},     {"LogWarn", 1},
        {"LogError", 1},         {"LogCallstack", 0},    {"StacksizeMax", 200},    {"StacksizeMin", 50},
        {"StacksizeDel", 100},   {"StackSearch", 20},    {"UseIndention", 1},      {"StackStep", 20},
        {"RollingMode", 2},      {"NoOfRollingFilesToKeep", 10},
    };
    for (const auto& [name, expected] : integers) {
        // A start value that no setting has, so an entry that was not read cannot pass as a match.
        // The strings below begin with "unset" for the same reason, since some of them are
        // expected to be empty.
        std::int32_t v = -99;
        EXPECT_TRUE(reg.ReadInteger(name, v)) << name;
        EXPECT_EQ(v, expected) << name;
    }
    const std::map<std::string, std::string> strings = {
        {"LogPath", GetProgramFolder() + "log/"},
        {"LogFileNameHeader", ""},
        {"LogFileNameDateFormat", "yyyy-mm-dd-hh"},
        {"LogFileNameEnding", ".log"},
        {"StackRemoved", "**REMOVED**"},
        {"Indention", "  "},
        {"DebugS", ""},
    };
    for (const auto& [name, expected] : strings) {
        std::string v = "unset";
        EXPECT_TRUE(reg.ReadString(name, v)) << name;
        EXPECT_EQ(v, expected) << name;
    }
    double next = 0;
    EXPECT_TRUE(reg.ReadFloat("NextLogCheck", next));
    EXPECT_DOUBLE_EQ(next, EncodeDate(2024, 3, 12));  // creation date + IntervalDaysCheckLog, 00:00

    EXPECT_EQ(log.GetLogLevel(), 5);
    EXPECT_FALSE(log.GetEnabled());
    EXPECT_TRUE(log.GetErrorShowEnabled());
    EXPECT_EQ(log.GetRollingMode(), 2);
    EXPECT_EQ(log.GetLogPath(), GetProgramFolder() + "log/");
    EXPECT_EQ(log.GetHeader(), kHeader);
}

TEST_F(LogTest, DataSubfolderAndProgramFolderRule) {
    // Uses a key of its own below kKey. Under the shared key its log path would be stored where
    // the next log looks for it, and that log would no longer start in the program folder.
    TLog withSub("HKEY_CURRENT_USER", kKey + "\\Sub", kHeader, "Corvantis");
    EXPECT_EQ(withSub.GetLogPath(), GetUserAppDataFolder() + "Corvantis/log/");
    EXPECT_FALSE(withSub.MoveLogFolderBesideProgram("Corvantis"));

    TLog beside("HKEY_CURRENT_USER", kKey, kHeader, "");
    // The move succeeds here because this log still has its default folder beside the program. For
    // the log above, whose folder is already under the user's application data, the same call
    // returns false.
    ASSERT_TRUE(beside.MoveLogFolderBesideProgram("Corvantis"));
    EXPECT_EQ(beside.GetLogPath(), GetUserAppDataFolder() + "Corvantis/log/");
    TLog again("HKEY_CURRENT_USER", kKey, kHeader, "");  // stored in the registry
    EXPECT_EQ(again.GetLogPath(), GetUserAppDataFolder() + "Corvantis/log/");
}

TEST_F(LogTest, SettersWriteThrough) {
    TLog log("HKEY_CURRENT_USER", kKey, kHeader, "");
    // Given without a closing slash on purpose: both the getter and the stored value must come
    // back with one, since file names are appended directly to the path.
    log.SetLogPath(dir_.str() + "/sub");
    log.SetEnabled(true);
    log.SetLogLevel(1000);
    log.SetErrorShowEnabled(false);
    EXPECT_EQ(log.GetLogPath(), dir_.str() + "/sub/");
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    std::string path;
    // Each start value differs from the one expected below (0 against 1, 0 against 1000, 1 against
    // 0), so a read that leaves its variable alone fails the comparison.
    std::int32_t enabled = 0, level = 0, show = 1;
    EXPECT_TRUE(reg.ReadString("LogPath", path));
    EXPECT_TRUE(reg.ReadInteger("LoggingEnabled", enabled));
    EXPECT_TRUE(reg.ReadInteger("LogLevel", level));
    EXPECT_TRUE(reg.ReadInteger("ErrorShowEnabled", show));
    EXPECT_EQ(path, dir_.str() + "/sub/");
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(level, 1000);
    EXPECT_EQ(show, 0);
}

TEST_F(LogTest, RollingModeOutsideTheRangeCountsAsZero) {
    // The modes in use are 0 to 4. The values tried are the neighbours on both sides, -1 and 5,
    // and one further out.
    for (int mode : {-1, 5, 7}) {
        WriteRegInt("RollingMode", mode);
        TLog log("HKEY_CURRENT_USER", kKey, kHeader, "");
        EXPECT_EQ(log.GetRollingMode(), 0) << mode;
    }
}

// ---------------------------------------------------------------------------------------------
// Lines

TEST_F(LogTest, NothingIsWrittenWhileDisabled) {
    auto log = MakeLog(false);
    // Points to folders that do not exist, so the test also shows that a disabled log creates no
    // folder, not just no file.
    log->SetLogPath(dir_.str() + "/not/yet");
    log->Info("info");
    log->Error("error");
    log->LogAtLevel(3, "three");
    log->ReportError(false, 3, "message", "#id");
    EXPECT_FALSE(fs::exists(dir_ / "not"));
    EXPECT_FALSE(log->IsFileOpen());
}

TEST_F(LogTest, ExactLinesPerLevelOnTheMainThread) {
    auto log = MakeLog();
    log->Debug("d");
    log->LogAtLevel(kLogLevelTimer, "timer line");
    log->Info("Opening project.");
    log->LogAtLevel(kLogLevelUserAction, "u");
    log->Warn("w");
    log->Error("e");
    log->LogAtLevel(kLogLevelErrorPlain, "plain error");
    log->LogAtLevel(kLogLevelCallstack, "callstack off by default");
    log->LogAtLevel(3, "Params are: ");
    // Levels without a tag of their own are compared with the LogLevel setting, and a level equal
    // to the limit still passes. With the default setting 256 is written while 300 and 1008 are
    // dropped. There is no lower limit, so -4 is written too.
    log->LogAtLevel(256, "at the level");
    log->LogAtLevel(300, "above the level");
    log->LogAtLevel(1008, "above the level too");
    log->LogAtLevel(-4, "negative");
    log->SpecialDebug("no token, no line");
    log->ErrorWithException("Saving failed.", std::runtime_error("disk gone"));
    const std::string s = "2024-03-05; 14:07:09";
    // The clock stands still, so one stamp fits each line. Timer lines and plain errors carry no
    // stamp at all, and the text of an exception is added after " Error: ".
    EXPECT_EQ(FileText("2024-03-05.log"), NewFileHeader(s) +
                                              s + " [Debug] d\n"
                                              "timer line\n" +
                                              s + " - Opening project.\n" +
                                              s + " [User] u\n" +
                                              s + " [>>>WARN] w\n" +
                                              s + " [*****Error] e\n"
                                              "plain error\n" +
                                              s + " [3]: Params are: \n" +
                                              s + " [256]: at the level\n" +
                                              s + " [-4]: negative\n" +
                                              s + " [*****Error] Saving failed. Error: disk gone\n");
}

TEST_F(LogTest, LevelSwitchesTurnLinesOff) {
    for (const char* name : {"LogDebug", "LogTimer", "LogInformation", "LogUserAction", "LogWarn", "LogError"})
        WriteRegInt(name, 0);
    WriteRegInt("LogCallstack", 1);
    auto log = MakeLog();
    // These are the levels with a switch of their own, so they do not follow the LogLevel
    // comparison. The dropped lines leave no trace: the header is followed directly by the
    // callstack line, which has a stamp but no tag.
    for (int level : {1000, 1001, 1002, 1003, 1004, 1005, 1006}) log->LogAtLevel(level, "off");
    log->LogAtLevel(kLogLevelCallstack, "stack");
    EXPECT_EQ(FileText("2024-03-05.log"), NewFileHeader(Stamp()) + Stamp() + " stack\n");
}

// Whether a debug line would reach the file follows the same switches the line itself does.
TEST_F(LogTest, DebugLinesAreLoggedOnlyWithLoggingAndTheirSwitchOn) {
    {
        auto log = MakeLog(false);
        EXPECT_FALSE(log->IsDebugLogged()) << "logging off";
        log->SetEnabled(true);
        EXPECT_TRUE(log->IsDebugLogged());
        // Ending is final for this object and outweighs the enabled flag, which was still on. The
        // inner block then destroys the log before the LogDebug setting is changed for the next
        // one.
        log->EndLogging();
        EXPECT_FALSE(log->IsDebugLogged()) << "after the end";
    }
    EXPECT_FALSE(TLog().IsDebugLogged()) << "an inert log";
    WriteRegInt("LogDebug", 0);
    auto log = MakeLog();
    EXPECT_FALSE(log->IsDebugLogged()) << "debug lines off";
    log->Debug("not written");
    log->Info("written");
    const std::string text = FileText("2024-03-05.log");
    // The order of thought matters, because "written" is also part of "not written". Only since
    // the longer text is known to be absent does the next check prove that the Info line arrived.
    EXPECT_EQ(text.find("not written"), std::string::npos);
    EXPECT_NE(text.find("written"), std::string::npos);
}

TEST_F(LogTest, LinesOfAWorkerCarryItsThreadId) {
    auto log = MakeLog();
    log->Info("main");
    long long tid = 0;
    std::thread worker([&] {
        // The log prints the kernel's thread id, which std::thread::id does not promise to match,
        // hence the direct system call. The main thread reads tid only after join, so the two
        // threads do not race for it.
        tid = static_cast<long long>(::syscall(SYS_gettid));
        log->Debug("d");
        log->Info("i");
        log->LogAtLevel(kLogLevelUserAction, "u");
        log->Warn("w");
        log->Error("e");
        log->LogAtLevel(7, "seven");
        log->LogAtLevel(kLogLevelTimer, "t");
    });
    worker.join();
    const std::string s = Stamp();
    // Expected inside the brackets for debug, warning, error and numbered levels, such as "[7
    // Thread 4711]: seven" for a thread with id 4711. Information, user and timer lines look the
    // same from each thread.
    const std::string t = " Thread " + std::to_string(tid);
    EXPECT_EQ(FileText("2024-03-05.log"), NewFileHeader(s) + s + " - main\n" + s + " [Debug" + t + "] d\n" + s +
                                              " - i\n" + s + " [User] u\n" + s + " [>>>WARN" + t + "] w\n" + s +
                                              " [*****Error" + t + "] e\n" + s + " [7" + t + "]: seven\n" + "t\n");
}

TEST_F(LogTest, LogStringsWritesTheListIndented) {
    auto log = MakeLog();
    log->LogStrings(3, "Params are: ", {"-f", "C:\\a b.qrn"});
    // An empty list is not left out but shown as an indented <empty>, so a reader can tell it from
    // a list that was never logged. The call below is above the level and must drop its title and
    // its entries together.
    log->LogStrings(kLogLevelInformation, "Nothing:", {});
    log->LogStrings(300, "not written", {"x"});
    const std::string s = Stamp();
    EXPECT_EQ(FileText("2024-03-05.log"), NewFileHeader(s) + s + " [3]: Params are: \n    -f\n    C:\\a b.qrn\n" + s +
                                              " - Nothing:\n    <empty>\n");
}

// ---------------------------------------------------------------------------------------------
// File names and rolling

TEST_F(LogTest, FileNamePerRollingMode) {
    struct TCase {
        int mode;
        TDateTime time;
        const char* header;
        const char* format;  // nullptr: default
        const char* expected;
    };
    // Modes 1 to 4 have fixed patterns and ignore the format setting, which counts only for mode 0
    // and for values treated as 0, such as 7. Mode 3 uses ISO weeks, whose year can differ from
    // the calendar year: 3 January 2021 belongs to 2020 w53 and 30 December 2024 to 2025 w01. A
    // blank format leaves just the name header, and text in quotes is taken literally.
    const TCase cases[] = {
        {1, EncodeDateTime(2024, 3, 5, 14, 7, 9), "", nullptr, "2024-03-05 14h.log"},
        {2, EncodeDateTime(2024, 3, 5, 14, 7, 9), "DailyLog", nullptr, "DailyLog2024-03-05.log"},
        {3, EncodeDateTime(2021, 1, 3, 12, 0, 0), "", nullptr, "2020 w53.log"},   // Sunday of week 53
        {3, EncodeDateTime(2024, 12, 30, 0, 0, 0), "", nullptr, "2025 w01.log"},  // Monday of 2025's week 1
        {3, EncodeDateTime(2024, 2, 1, 9, 0, 0), "W", nullptr, "W2024 w05.log"},
        {4, EncodeDateTime(2024, 3, 5, 14, 7, 9), "", nullptr, "2024-03.log"},
        {0, EncodeDateTime(2024, 3, 5, 14, 7, 9), "", nullptr, "2024-03-05-14.log"},
        {7, EncodeDateTime(2024, 3, 5, 14, 7, 9), "x_", nullptr, "x_2024-03-05-14.log"},
        {0, EncodeDateTime(2024, 3, 5, 14, 7, 9), "Plain", "  ", "Plain.log"},
        {0, EncodeDateTime(2024, 3, 5, 14, 7, 9), "", "yymmdd'_'hhnn", "240305_1407.log"},
    };
    for (const TCase& c : cases) {
        // A new folder for each case, because the check that the file exists would be worthless if
        // an earlier case could have created it.
        TempDir folder("names");
        WriteRegInt("RollingMode", c.mode);
        WriteRegString("LogFileNameHeader", c.header);
        // Written in each round, even for the default, since a format left in the registry by the
        // previous case would otherwise still apply.
        WriteRegString("LogFileNameDateFormat", c.format ? c.format : "yyyy-mm-dd-hh");
        clock_.Set(c.time);
        TLog log("HKEY_CURRENT_USER", kKey, kHeader, "");
        log.SetLogPath(folder.str());
        log.SetEnabled(true);
        log.Info("x");
        EXPECT_EQ(log.GetLogFileName(), folder.str() + "/" + c.expected) << c.expected;
        EXPECT_TRUE(fs::exists(folder / c.expected)) << c.expected;
    }
}

TEST_F(LogTest, RollsToTheNextPeriodsFileWithoutHeader) {
    struct TCase {
        int mode;
        TDateTime before, after;
        const char* first;
        const char* second;
    };
    // Each pair sits on the two sides of a period's end. The week case crosses from Sunday 3
    // January 2021 to Monday 4 January, so both the week and the year in the name change, although
    // the calendar year does not.
    const TCase cases[] = {
        {1, EncodeDateTime(2024, 3, 5, 14, 59, 59), EncodeDateTime(2024, 3, 5, 15, 0, 0), "2024-03-05 14h.log",
         "2024-03-05 15h.log"},
        {2, EncodeDateTime(2024, 3, 5, 23, 59, 59), EncodeDateTime(2024, 3, 6, 0, 0, 0), "2024-03-05.log",
         "2024-03-06.log"},
        {3, EncodeDateTime(2021, 1, 3, 23, 59, 59), EncodeDateTime(2021, 1, 4, 0, 0, 1), "2020 w53.log",
         "2021 w01.log"},
        {4, EncodeDateTime(2024, 12, 31, 23, 0, 0), EncodeDateTime(2025, 1, 1, 0, 0, 0), "2024-12.log",
         "2025-01.log"},
    };
    for (const TCase& c : cases) {
        TempDir folder("roll");
        WriteRegInt("RollingMode", c.mode);
        clock_.Set(c.before);
        TLog log("HKEY_CURRENT_USER", kKey, kHeader, "");
        log.SetLogPath(folder.str());
        log.SetEnabled(true);
        log.Info("old period");
        const std::string oldStamp = Stamp();
        // Nothing tells the log that time has moved. It has to notice the new period by itself
        // when the next line is written, while the old file is still open.
        clock_.Set(c.after);
        log.Info("new period");
        log.Info("still new");
        EXPECT_EQ(ReadFileText(folder / c.first), NewFileHeader(oldStamp) + oldStamp + " - old period\n")
            << c.first;
        // A rolled file starts directly with its first line, without any header. Stamp() now gives
        // the time of the new period, which is why the old one was saved before the clock moved.
        EXPECT_EQ(ReadFileText(folder / c.second), Stamp() + " - new period\n" + Stamp() + " - still new\n")
            << c.second;
    }
}

TEST_F(LogTest, ModeZeroNeverRolls) {
    WriteRegInt("RollingMode", 0);
    auto log = MakeLog();
    log->Info("one");
    // Both the day and the hour differ from those in the file name, so a roll under any of the
    // other modes' periods would show. In mode 0 the open file keeps its name.
    SetTime(2024, 3, 6, 9, 0, 0);
    log->Info("two");
    EXPECT_EQ(log->GetLogFileName(), dir_.str() + "/2024-03-05-14.log");
    EXPECT_FALSE(fs::exists(dir_ / "2024-03-06-09.log"));
}

// ---------------------------------------------------------------------------------------------
// Headers, footer, closing

TEST_F(LogTest, AppendHeaderAfterCloseAndFooterAtTheEnd) {
    auto log = MakeLog();
    log->Info("first");
    const std::string s1 = Stamp();
    log->CloseLogFile();
    EXPECT_FALSE(log->IsFileOpen());
    // Later on the same day, so mode 2 gives the same file name and the log has to reopen its old
    // file.
    SetTime(2024, 3, 5, 18, 0, 0);
    log->Info("second");
    log->EndLogging();
    EXPECT_FALSE(log->IsFileOpen());
    // Switching logging on again must not revive a log that has ended. Neither the line nor the
    // error report after it may appear behind the footer.
    log->SetEnabled(true);
    log->Info("after the end");
    log->ReportError(false, 3, "after the end", "#1");
    const std::string s2 = Stamp();
    EXPECT_EQ(FileText("2024-03-05.log"),
              NewFileHeader(s1) + s1 + " - first\n" + AppendHeader(s2) + s2 + " - second\n" + Footer(s2));

    // A new log object on an existing file begins with the append header too.
    auto next = MakeLog();
    next->Info("next run");
    EXPECT_EQ(FileText("2024-03-05.log"), NewFileHeader(s1) + s1 + " - first\n" + AppendHeader(s2) + s2 +
                                              " - second\n" + Footer(s2) + AppendHeader(s2) + s2 + " - next run\n");
}

TEST_F(LogTest, EndLoggingWithoutFileWritesNothing) {
    auto log = MakeLog();
    // The file is opened by the first line, not by construction. With no line written there is
    // nothing to close, so no file is created merely to hold a footer, and the Info call
    // afterwards is dropped.
    log->EndLogging();
    log->Info("x");
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

mode_t CurrentUmask() {
    // The mask can be read only by setting it, so it is replaced for a moment and put back at
    // once. It belongs to the whole process, so no other thread should be creating files
    // meanwhile.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

TEST_F(LogTest, FilesArePrivateAndFolderIsCreated) {
    auto log = MakeLog();
    log->SetLogPath(dir_.str() + "/a/b");
    log->Info("x");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "a/b/2024-03-05.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The new log folder is this user's alone, whatever the umask; a folder above it is not.
    ASSERT_EQ(::stat((dir_ / "a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir_ / "a").c_str(), &st), 0);
    // The parent folder gets the ordinary rights: with a mask of 022 that is 0777 & ~022 = 0755.
    // Only the last folder, which holds the logs, is closed to others.
    EXPECT_EQ(st.st_mode & 0777, 0777u & ~CurrentUmask());

    // A folder that exists already keeps its rights.
    fs::create_directories(dir_ / "shared");
    // Set explicitly, because the rights given by create_directories depend on the mask and the
    // check below needs a known value.
    fs::permissions(dir_ / "shared", fs::perms(0755));
    auto second = MakeLog();
    second->SetLogPath(dir_.str() + "/shared/");
    second->Info("x");
    // Proves that the log really wrote into this folder. Without it, the unchanged rights checked
    // next would also be found if the log had gone elsewhere.
    ASSERT_EQ(::stat((dir_ / "shared/2024-03-05.log").c_str(), &st), 0);
    ASSERT_EQ(::stat((dir_ / "shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// ---------------------------------------------------------------------------------------------
// Files that cannot be opened

TEST_F(LogTest, BlockedNamesFallBackToAnIndexedName) {
    struct TCase {
        const char* what;
        // Makes the given path unusable as a log file before the log tries to open it.
        std::function<void(const fs::path&)> block;
    };
    // Lives outside the lambda because the lock lasts only as long as this descriptor is open. It
    // must still be held when the log tries the name, so it is closed at the very end of the test.
    int holder = -1;
    const TCase cases[] = {
        {"directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"symlink", [this](const fs::path& p) {
             // The link leads to a file that could be written. The log must refuse the link
             // itself, and the check after the loop that this file still says "keep" shows that it
             // was not written through.
             WriteFileText(dir_ / "elsewhere.txt", "keep");
             fs::create_symlink(dir_ / "elsewhere.txt", p);
         }},
        {"locked", [&holder](const fs::path& p) {
             WriteFileText(p, "held\n");
             holder = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
             ASSERT_GE(holder, 0);
             // A flock lock belongs to the open file description, not to the process. The log's
             // own open of the same file therefore meets the lock although both happen in this
             // process.
             ASSERT_EQ(::flock(holder, LOCK_EX), 0);
         }},
    };
    for (const TCase& c : cases) {
        // Clears what the previous case left behind, whether folder, link or file. For the link
        // only the link itself goes, not the file it leads to.
        fs::remove_all(dir_ / "2024-03-05.log");
        fs::remove_all(dir_ / "2024-03-05.k3z0.log");
        c.block(dir_ / "2024-03-05.log");
        // The name takes the index in base 36 with the digits 0-9 and a-z: 20*46656 + 3*1296 +
        // 35*36 + 0 = 938268 gives k, 3, z, 0.
        TSequenceRandom random({938268});  // "k3z0"
        auto log = MakeLog();
        log->SetIndexRandomSource(&random);
        log->Info("x");
        EXPECT_EQ(log->GetLogFileName(), dir_.str() + "/2024-03-05.k3z0.log") << c.what;
        EXPECT_EQ(FileText("2024-03-05.k3z0.log"), NewFileHeader(Stamp()) + Stamp() + " - x\n") << c.what;
        log.reset();
    }
    EXPECT_EQ(FileText("elsewhere.txt"), "keep");
    EXPECT_EQ(FileText("2024-03-05.log"), "held\n");
    ::close(holder);
}

TEST_F(LogTest, IndexedNamesSkipExistingFiles) {
    fs::create_directory(dir_ / "2024-03-05.log");
    WriteFileText(dir_ / "2024-03-05.0000.log", "someone else's\n");
    // The first two draws both give 0000, which exists, and the third gives 0001, which is free.
    // That makes three draws, and the foreign file is neither opened nor appended to.
    TSequenceRandom random({0, 0, 1});
    auto log = MakeLog();
    log->SetIndexRandomSource(&random);
    log->Info("x");
    EXPECT_EQ(log->GetLogFileName(), dir_.str() + "/2024-03-05.0001.log");
    EXPECT_EQ(random.draws, 3);
    EXPECT_EQ(FileText("2024-03-05.0000.log"), "someone else's\n");
}

TEST_F(LogTest, GivesUpWhenEveryDrawHitsAnExistingFileAndStaysOff) {
    fs::create_directory(dir_ / "2024-03-05.log");
    fs::create_directory(dir_ / "2024-03-05.0005.log");
    // The single value repeats, so each draw gives 0005, a name that is taken. The search must
    // therefore be bounded: it ends after 101 draws and leaves the log without a file instead of
    // looping for ever.
    TSequenceRandom random({5});
    auto log = MakeLog();
    log->SetIndexRandomSource(&random);
    log->Info("x");
    EXPECT_EQ(random.draws, 101);
    EXPECT_FALSE(log->IsFileOpen());
    // Logging has stopped for good, even once the way is clear again.
    fs::remove(dir_ / "2024-03-05.log");
    log->Info("y");
    EXPECT_FALSE(fs::exists(dir_ / "2024-03-05.log"));
}

TEST_F(LogTest, AtMostElevenOpensAreTried) {
    // A name too long for the file system: every open fails, every drawn name counts as missing.
    WriteRegString("LogFileNameHeader", std::string(250, 'a'));
    // More values than should be used, and all different, so a search that went on too long would
    // show in the number of draws.
    TSequenceRandom random({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    auto log = MakeLog();
    log->SetIndexRandomSource(&random);
    log->Info("x");
    EXPECT_EQ(random.draws, 11);  // the plain name and ten indexed names were tried
    EXPECT_FALSE(log->IsFileOpen());
    // No further draw may happen: after the failed search a new line does not start another one.
    log->Info("y");
    EXPECT_EQ(random.draws, 11);
}

TEST_F(LogTest, FolderThatCannotBeCreatedFallsBackToAPrivateFolder) {
    // An ordinary file where a folder is needed. Creating "afile/sub" fails for any user, root
    // included, which missing access rights would not guarantee.
    WriteFileText(dir_ / "afile", "");
    // The test needs this variable to be set. The pointer is used only in the first block, before
    // ScopedEnv changes the environment and could make it stale.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    {
        auto log = MakeLog();
        log->SetLogPath((dir_ / "afile/sub").string());
        log->Info("x");
        const std::string expected = std::string(runtime) + "/log/";
        EXPECT_EQ(log->GetLogPath(), expected);
        EXPECT_EQ(log->GetLogFileName(), expected + "2024-03-05.log");
        // The fallback does not stay inside the object: the registry must hold it too, so it
        // replaces the path that could not be used.
        TRegistry reg(KEY_READ);
        ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
        std::string stored;
        EXPECT_TRUE(reg.ReadString("LogPath", stored));
        EXPECT_EQ(stored, expected);
        struct stat st {};
        ASSERT_EQ(::lstat((std::string(runtime) + "/log").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    {
        // Without a runtime folder: a per-user folder in the temporary folder, made private.
        ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        const std::string expected = GetTempFolder() + "log-" + std::to_string(::geteuid()) + "/";
        // Created beforehand with rights for everyone. If the log made the folder itself, the 0700
        // below would say nothing about whether an existing folder of this user is tightened.
        fs::create_directory(expected);
        fs::permissions(expected, fs::perms::all);
        auto log = MakeLog();
        log->SetLogPath((dir_ / "afile/sub").string());
        log->Info("x");
        EXPECT_EQ(log->GetLogFileName(), expected + "2024-03-05.log");
        struct stat st {};
        ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // The log goes first so that its file is closed, then the folder is removed. The next
        // block puts a link at this very path and could not do so if the folder were still there.
        log.reset();
        fs::remove_all(expected);
    }
    {
        // A link planted in the temporary folder is never used.
        ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        // The same path as in the block above but without the closing slash, because here it names
        // the link itself.
        const std::string planted = GetTempFolder() + "log-" + std::to_string(::geteuid());
        fs::create_directory(dir_ / "trap");
        fs::create_symlink(dir_ / "trap", planted);
        auto log = MakeLog();
        log->SetLogPath((dir_ / "afile/sub").string());
        log->Info("x");
        // There is no third place to fall back to, so the log ends up without a file, and the
        // folder behind the link must stay empty.
        EXPECT_FALSE(log->IsFileOpen());
        EXPECT_TRUE(fs::is_empty(dir_ / "trap"));
        fs::remove(planted);
    }
}

TEST_F(LogTest, AFailedWriteDropsTheLineAndStopsLogging) {
    // The child process gets a small file-size limit, so a write fails half way.
    const int exitCode = testsupport::InChild([&] {
        // By default the kernel ends a process that exceeds its file-size limit. With the signal
        // ignored the write returns an error instead, which is the case the log has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        TLog log("HKEY_CURRENT_USER", kKey, kHeader, "");
        log.SetLogPath(dir_.str());
        log.SetEnabled(true);
        struct rlimit lim {};
        // Only the soft limit is lowered. The hard limit stays open, so the child may raise the
        // soft one again below.
        lim.rlim_cur = 1000;
        lim.rlim_max = RLIM_INFINITY;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        for (int i = 0; i < 20; ++i) log.Info(std::string(80, 'a' + i % 26));
        // From here on writing would work again. That the next line and the footer are still
        // missing shows that the log stopped for good and did not just fail once more.
        lim.rlim_cur = RLIM_INFINITY;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        log.Info("after the failure");
        log.EndLogging();
        return 0;
    });
    EXPECT_EQ(exitCode, 0);
    const std::string text = FileText("2024-03-05.log");
    EXPECT_LE(text.size(), 1000u);
    // The line that failed left nothing behind: the file ends with a whole line.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The search starts at the second-to-last byte, which skips the newline at the end and finds
    // the one before it. The step of one then lands on the first byte of the last line.
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last.size(), std::string("2024-03-05; 14:07:09 - ").size() + 80 + 1) << last;
    EXPECT_EQ(text.find("after the failure"), std::string::npos);
    EXPECT_EQ(text.find("Logging ends"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Special-debug window

TEST_F(LogTest, SpecialDebugLinesOnlyInsideTheTokensWindow) {
    const std::string key = "Sd7KeyForTestsOnly4x9Qz";
    struct TCase {
        const char* what;
        std::string token;
        std::string logKey;
        bool written;
    };
    const TDateTime now = clock_.Now();
    // TDateTime counts in days, so 10.0 / 1440 is ten minutes; with whole numbers the division
    // would give 0. The window of 20 minutes set below reaches both ways from now: ten minutes
    // before or after is inside, thirty is outside. The remaining rows fail because the token
    // cannot be matched with the log's key.
    const TCase cases[] = {
        {"ten minutes old", EncodeTimeToken(key, 3, now - 10.0 / 1440), key, true},
        {"ten minutes ahead", EncodeTimeToken(key, 3, now + 10.0 / 1440), key, true},
        {"thirty minutes old", EncodeTimeToken(key, 3, now - 30.0 / 1440), key, false},
        {"other key", EncodeTimeToken(key, 3, now), "OtherKey123", false},
        {"no key", EncodeTimeToken(key, 3, now), "", false},
        {"garbage", "!!!!", key, false},
        {"no token", "", key, false},
    };
    for (const TCase& c : cases) {
        TempDir folder("debugs");
        WriteRegString("DebugS", c.token);
        TLog log("HKEY_CURRENT_USER", kKey, kHeader, "");
        log.SetLogPath(folder.str());
        log.SetEnabled(true);
        log.SetSpecialDebugKey(c.logKey);
        log.SetSpecialDebugWindow(20);
        EXPECT_EQ(log.GetSpecialDebugWindow(), 20);
        log.SpecialDebug("secret detail");
        // The special-debug line is the only one sent, so a refused token must leave no file at
        // all, not even one with just a header.
        EXPECT_EQ(fs::exists(folder / "2024-03-05.log"), c.written) << c.what;
        if (c.written) {
            EXPECT_EQ(ReadFileText(folder / "2024-03-05.log"),
                      NewFileHeader(Stamp()) + Stamp() + " [DebugS] secret detail\n")
                << c.what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Error report

TEST_F(LogTest, ShowDecisionTable) {
    struct TCase {
        int logSwitch, showSwitch;
        bool errorShowEnabled, wish, shown;
    };
    // The rows fit one rule. With ErrorShowEnabled off nothing is shown. Otherwise a show switch
    // of 1 follows the caller's wish, and any other value ignores the wish and shows the error
    // just when the log switch is not 0: 3/2 without a wish is shown, 0/2 with a wish is not.
    const TCase cases[] = {
        {1, 1, true, true, true},   {1, 1, true, false, false}, {1, 0, true, false, true},
        {1, 0, true, true, true},   {0, 0, true, true, false},  {0, 2, true, true, false},
        {3, 2, true, false, true},  {0, 1, true, true, true},   {1, 1, false, true, false},
        {1, 0, false, true, false},
    };
    for (const TCase& c : cases) {
        WriteRegInt("LogInternalError", c.logSwitch);
        WriteRegInt("ShowInternalError", c.showSwitch);
        WriteRegInt("ErrorShowEnabled", c.errorShowEnabled ? 1 : 0);
        // Needed in each round, because SetEnabled(true) at the end of the previous one has stored
        // a 1. It also shows that the decision to show uses the kind's log switch even while
        // logging as a whole is off.
        WriteRegInt("LoggingEnabled", 0);
        TLog log("HKEY_CURRENT_USER", kKey, kHeader, "");
        auto presenter = std::make_shared<TRecordingPresenter>();
        SetErrorPresenter(presenter);
        EXPECT_EQ(log.IsErrorShown(kErrorKindInternal, c.wish), c.shown)
            << c.logSwitch << "/" << c.showSwitch << "/" << c.errorShowEnabled << "/" << c.wish;
        log.ReportError(c.wish, kErrorKindInternal, "m", "#x");
        EXPECT_EQ(presenter->shown.size(), c.shown ? 1u : 0u);
        // Logged only with logging on.
        EXPECT_FALSE(log.IsErrorLogged(kErrorKindInternal));
        log.SetEnabled(true);
        EXPECT_EQ(log.IsErrorLogged(kErrorKindInternal), c.logSwitch != 0);
    }
}

TEST_F(LogTest, DefaultsShowTheWindowAndWriteNothing) {
    auto presenter = std::make_shared<TRecordingPresenter>();
    SetErrorPresenter(presenter);
    // Logging is off here, yet the window must still appear: showing and writing are decided
    // separately.
    auto log = MakeLog(false);
    log->ReportError(true, kErrorKindInternal, "Wrong digit.", "#zyfile004");
    ASSERT_EQ(presenter->shown.size(), 1u);
    const TErrorReport& r = presenter->shown[0];
    EXPECT_EQ(r.Kind, 4);
    EXPECT_EQ(r.KindName, "Interner Fehler");
    EXPECT_EQ(r.ErrorId, "#zyfile004");
    // Without an exception the memo is the message alone. The blank line and the class text seen
    // in the exception test further down are added only when there is one.
    EXPECT_EQ(r.MemoLines(), TStrings{"Wrong digit."});
    EXPECT_FALSE(r.HasException);
    EXPECT_EQ(r.ClassText, "");
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(LogTest, KindOutsideTheTableDoesNothing) {
    auto presenter = std::make_shared<TRecordingPresenter>();
    SetErrorPresenter(presenter);
    auto log = MakeLog();
    // 9 and -1 lie beyond the two ends of the table. Although logging is on and a presenter is
    // installed, such a kind is neither written nor shown, and its name comes back as a
    // placeholder.
    log->ReportError(true, 9, "m", "#9");
    log->ReportError(true, -1, "m", "#-1");
    EXPECT_TRUE(presenter->shown.empty());
    EXPECT_TRUE(fs::is_empty(dir_.path()));
    EXPECT_EQ(ErrorKindName(9), "???");
    EXPECT_FALSE(log->IsErrorLogged(9));
}

TEST_F(LogTest, ErrorBlockIsFramedAndTheFileClosedAgain) {
    auto log = MakeLog();
    log->ReportError(false, kErrorKindBad, "Bad input.", "#zyfile005");
    EXPECT_FALSE(log->IsFileOpen());  // no file was open before the report
    const std::string frame(58, '~');
    const std::string s = Stamp();
    const std::string block = "\n" + frame + "\n" + s + "  Error #zyfile005\nBad input.\n" + frame + "\n\n";
    EXPECT_EQ(FileText("2024-03-05.log"), NewFileHeader(s) + block);
    // The file was closed after the block, so this line has to open it again. That is why an
    // append header stands between the block and the line.
    log->Info("reopened");
    EXPECT_EQ(FileText("2024-03-05.log"), NewFileHeader(s) + block + AppendHeader(s) + s + " - reopened\n");
}

TEST_F(LogTest, ErrorBlockWithExceptionsLists) {
    auto presenter = std::make_shared<TRecordingPresenter>();
    SetErrorPresenter(presenter);
    auto log = MakeLog();
    // Opens the file before the reports. They must then leave it open, so both blocks follow in
    // the same file without an append header between them.
    log->Info("open");
    const EDivByZero div("Division by zero");
    log->ReportError(true, kErrorKindNormal, "Division failed.", "#d", &div);
    EXPECT_TRUE(log->IsFileOpen());
    // The numbers of an entry appear in the block as error code, subcode, native error and
    // category, followed by the text: {11, 2, -5, 3, ...} becomes "11 Subcode: 2 Native Error: -5
    // Category: 3". Each entry is numbered as "Error 1 / 2" and so on.
    const EDBEngineError engine("Engine failed", {{11, 2, -5, 3, "Table locked"}, {12, 0, 0, 1, "Retry"}});
    log->ReportError(false, kErrorKindCritical, "Saving failed.", "#db", &engine);
    const std::string frame(58, '~');
    const std::string s = Stamp();
    EXPECT_EQ(FileText("2024-03-05.log"),
              NewFileHeader(s) + s + " - open\n" + "\n" + frame + "\n" + s +
                  "  Fehler #d\nDivision failed.\n>> Divison By Zero Fehler\n>> Division by zero\n>> \n" + frame +
                  "\n\n" + "\n" + frame + "\n" + s + "  Kritischer Fehler #db\nSaving failed.\n" +
                  ">> Database-Engine Fehler\n>> Engine failed\n>> \n" +
                  ">> Error 1 / 2\n>> BDE-Error: 11 Subcode: 2 Native Error: -5 Category: 3\n>> Table locked\n>> \n" +
                  ">> Error 2 / 2\n>> BDE-Error: 12 Subcode: 0 Native Error: 0 Category: 1\n>> Retry\n>> \n" +
                  frame + "\n\n");
    // Two errors were reported but only the first with the wish to show it, so one report arrives
    // while both are in the file.
    ASSERT_EQ(presenter->shown.size(), 1u);
    const TErrorReport& r = presenter->shown[0];
    EXPECT_EQ(r.KindName, "Fehler");
    EXPECT_EQ(r.ClassText, "Divison By Zero");
    EXPECT_EQ(r.MemoLines(),
              (TStrings{"Division failed.", "", "Divison By Zero Fehler", "Division by zero", ""}));
}

TEST_F(LogTest, ErrorBlockNeedsTheErrorLevelAndTheKindsLogSwitch) {
    WriteRegInt("LogError", 0);
    auto log = MakeLog();
    log->ReportError(false, kErrorKindBad, "m", "#1");
    EXPECT_TRUE(fs::is_empty(dir_.path()));
    log.reset();

    // Back to 1 so that this half tests the kind's own switch alone. Either switch at 0 must be
    // enough to keep the block out of the file.
    WriteRegInt("LogError", 1);
    WriteRegInt("LogBadError", 0);
    log = MakeLog();
    log->ReportError(false, kErrorKindBad, "m", "#1");
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(LogTest, WithoutPresenterNothingIsShownButTheBlockIsWritten) {
    auto log = MakeLog();
    log->ReportError(true, kErrorKindDeadly, "Out of memory.", "#m");
    EXPECT_NE(FileText("2024-03-05.log").find("  Schwerer Fehler #m\nOut of memory.\n"), std::string::npos);
}

TEST_F(LogTest, InertLogWritesAndShowsNothing) {
    auto presenter = std::make_shared<TRecordingPresenter>();
    SetErrorPresenter(presenter);
    // With no log installed GetLog() still returns an object that can be called. It stays off even
    // after SetEnabled(true), so code may log before a real log is set up or after it is gone.
    SetLog(nullptr);
    GetLog().SetEnabled(true);
    GetLog().Info("x");
    GetLog().ReportError(true, kErrorKindInternal, "m", "#1");
    EXPECT_TRUE(presenter->shown.empty());
    EXPECT_FALSE(GetLog().GetEnabled());

    auto log = MakeLog();
    SetLog(log.get());
    GetLog().Info("through the process log");
    // SetLog was given a bare pointer and the test keeps ownership. It has to be taken out before
    // log is destroyed at the end of the test.
    SetLog(nullptr);
    EXPECT_NE(FileText("2024-03-05.log").find(" - through the process log\n"), std::string::npos);
}

// The platform layer logs through the sink SetLog installs: its lines reach the process log at
// their level while one is installed, and are dropped once it is removed.
TEST_F(LogTest, PlatformLinesGoToTheInstalledLogOnly) {
    auto log = MakeLog();
    SetLog(log.get());
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // The byte E9 on its own is not valid UTF-8, since it announces two more bytes that do not
        // follow. The registry refuses the name and logs the refusal, which gives the test a line
        // from the platform layer.
        EXPECT_FALSE(reg.WriteString("Caf\xE9", "x"));
    }
    SetLog(nullptr);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // The literal is split because a hex escape takes in as many hex digits as follow, and "e"
        // is one. Written in one piece it would be read as \xDFe.
        EXPECT_FALSE(reg.WriteString("Stra\xDF" "e", "x"));
    }
    log->CloseLogFile();
    const std::string text = FileText("2024-03-05.log");
    // The refused byte must show up as the four characters \xE9, not as the raw byte, so the log
    // text itself remains valid UTF-8.
    EXPECT_NE(text.find(Stamp() + " [*****Error] Registry store: value name \"Caf\\xE9\" is not valid UTF-8 and was refused.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Stra"), std::string::npos) << text;
}

TEST(LogErrorTexts, ClassTextsInTheirOrder) {
    const std::pair<std::unique_ptr<std::exception>, std::string> cases[] = {
        {std::make_unique<EAbort>(), "Abort"},
        {std::make_unique<EAccessViolation>("a"), "Access Violation"},
        {std::make_unique<EControlC>("c"), "Control-C"},
        {std::make_unique<EConvertError>("'x' is not a valid integer value"), "Convert"},
        {std::make_unique<EDatabaseError>("d"), "Database"},
        {std::make_unique<EDBEngineError>("e"), "Database-Engine"},
        {std::make_unique<EDBEditError>("e"), "Database-Edit"},
        {std::make_unique<EIntError>("i"), "Int"},
        {std::make_unique<EDivByZero>("z"), "Divison By Zero"},
        {std::make_unique<ERangeError>("r"), "Range"},
        {std::make_unique<EIntOverflow>("o"), "Int Overflow"},
        {std::make_unique<EExternalException>("x"), "External Exception"},
        {std::make_unique<EInvalidPointer>("p"), "Invalid Pointer"},
        {std::make_unique<EListError>("l"), "List"},
        {std::make_unique<EStringListError>("l"), "List"},
        {std::make_unique<EStackOverflow>("s"), "Stack Overflow"},
        {std::make_unique<std::runtime_error>("other"), "Allgemeiner"},
        {std::make_unique<std::bad_alloc>(), "Allgemeiner"},
    };
    // The text is chosen by the actual type behind the std::exception pointer. Types the list does
    // not know, such as runtime_error and bad_alloc, share the general text, and EStringListError
    // reads the same as EListError.
    for (const auto& [e, text] : cases) EXPECT_EQ(ExceptionClassText(e.get()), text) << e->what();
    EXPECT_EQ(ExceptionClassText(nullptr), "");
    // No exception still gives a list of three entries, the same number as for a simple exception,
    // where they hold class text, message and an empty end line.
    EXPECT_EQ(BuildErrorList(nullptr), TStrings(3));
}

TEST(LogTexts, PeriodAndIndexTexts) {
    EXPECT_EQ(LogFileHourText(EncodeDateTime(2024, 3, 5, 4, 7, 9)), "2024-03-05 04h");
    EXPECT_EQ(LogFileWeekText(EncodeDate(2024, 2, 1)), "2024 w05");
    EXPECT_EQ(LogFileIndexText(0), "0000");
    EXPECT_EQ(LogFileIndexText(938268), "k3z0");
    // Four base-36 digits hold 36^4 = 1679616 values, so this is the highest index that fits. The
    // next one still gives a text of four characters, starting with an underscore.
    EXPECT_EQ(LogFileIndexText(1679615), "zzzz");
    EXPECT_EQ(LogFileIndexText(1679616), "_000");
    // The milliseconds are cut off, not rounded: 9.999 seconds stays 09.
    EXPECT_EQ(LogTimeStamp(EncodeDateTime(2024, 3, 5, 14, 7, 9, 999)), "2024-03-05; 14:07:09");
    EXPECT_EQ(LogBoolToStr(true), "true");
    EXPECT_EQ(LogBoolToStr(false), "false");
}

// ---------------------------------------------------------------------------------------------
// Concurrency

TEST_F(LogTest, ConcurrentWritersNeverTearALine) {
    auto log = MakeLog();
    // Must stay at ten or fewer, because parseTag below reads the thread number as a single digit.
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    // Holds the threads back until the last one has been created. Otherwise the first could be
    // done before the others start, and the writes would hardly overlap.
    std::atomic<bool> go{false};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            // Each thread has its own letter and length, for instance 230 times "d" for thread 3,
            // so a piece of one thread's text inside another's line is noticed.
            const std::string body(200 + t * 10, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) {
                // Odd numbers write a single line and even ones a title with two list lines. The
                // second form checks that a block of several lines is kept together as well.
                if (i % 2)
                    log->Warn("T" + std::to_string(t) + "-" + std::to_string(i) + " " + body);
                else
                    log->LogStrings(kLogLevelInformation, "T" + std::to_string(t) + "-" + std::to_string(i),
                                    {body, body});
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();

    std::string text = FileText("2024-03-05.log");
    const std::string head = NewFileHeader(Stamp());
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    std::istringstream in(text.substr(head.size()));
    // Stops before the thread id, which the test does not know. The reader skips it by searching
    // for the closing bracket.
    const std::string warnStart = "2024-03-05; 14:07:09 [>>>WARN Thread ";
    // Ends with the T of the tag, which is why the tag is parsed from one position before the end
    // of this text.
    const std::string infoStart = "2024-03-05; 14:07:09 - T";
    auto body = [](int t) { return std::string(200 + t * 10, static_cast<char>('a' + t)); };
    // "T<t>-<i>" at pos; returns false when it is not there.
    auto parseTag = [](const std::string& s, std::size_t pos, int& t, int& i, std::size_t& end) {
        if (pos + 3 > s.size() || s[pos] != 'T' || !std::isdigit(static_cast<unsigned char>(s[pos + 1])) ||
            s[pos + 2] != '-')
            return false;
        t = s[pos + 1] - '0';
        end = pos + 3;
        i = 0;
        if (end >= s.size() || !std::isdigit(static_cast<unsigned char>(s[end]))) return false;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) i = i * 10 + (s[end++] - '0');
        // The range check also protects the counters, since t and i are used as indexes into seen
        // right after a successful parse.
        return t < kThreads && i < kLines;
    };
    // One counter for each line sent. In the end each must be exactly 1, which catches lost lines
    // (0) as well as repeated ones (2 or more).
    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kLines, 0));
    std::string line;
    // The number of list lines still owed by the title read last, and below it the thread they
    // belong to.
    int pendingBody = 0;
    int pendingThread = -1;
    while (std::getline(in, line)) {
        int t = 0, i = 0;
        std::size_t end = 0;
        // Checked before anything else: until both list lines have been read, a line from another
        // thread is an error even if it is whole in itself.
        if (pendingBody > 0) {
            ASSERT_EQ(line, "    " + body(pendingThread));
            --pendingBody;
        } else if (line.rfind(warnStart, 0) == 0) {
            const std::size_t close = line.find("] ", warnStart.size());
            ASSERT_NE(close, std::string::npos) << line.substr(0, 80);
            ASSERT_TRUE(parseTag(line, close + 2, t, i, end)) << line.substr(0, 80);
            ASSERT_EQ(line.substr(end), " " + body(t));
            ++seen[t][i];
        } else if (line.rfind(infoStart, 0) == 0) {
            ASSERT_TRUE(parseTag(line, infoStart.size() - 1, t, i, end)) << line.substr(0, 80);
            // The title of a list ends right after its tag, so anything behind it would come from
            // another write.
            ASSERT_EQ(end, line.size());
            pendingThread = t;
            pendingBody = 2;
            ++seen[t][i];
        } else {
            FAIL() << "torn line: " << line.substr(0, 80);
        }
    }
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i) EXPECT_EQ(seen[t][i], 1) << t << "-" << i;
}

}  // namespace

// FormatDateTime with the class library's format rules (log file names of rolling mode 0, file
// dates of TApplicationInfo).

#include <gtest/gtest.h>

#include <cstdlib>

#include "shared/core/ZyFormatDateTime.h"

namespace {

struct TCase {
    const char* format;
    int h, n, s, ms;
    const char* expected;
};

TEST(FormatDateTime, SpecifiersOnAFixedTime) {
    const TFormatSettings fs;  // the ISO defaults with English names
    const TCase cases[] = {
        {"yyyy-mm-dd-hh", 14, 7, 9, 45, "2024-03-05-14"},
        {"yyyy-mm-dd; hh:mm:ss", 14, 7, 9, 45, "2024-03-05; 14:07:09"},  // m after h is minutes
        {"hh 'h' mm", 14, 7, 9, 45, "14 h 07"},                            // also across literal text
        {"d/m/yy", 14, 7, 9, 45, "5-3-24"},                                // "/" is the date separator
        {"y yyy yyyyy", 14, 7, 9, 45, "24 2024 2024"},
        {"dddd, d. mmmm yyyy", 14, 7, 9, 45, "Tuesday, 5. March 2024"},
        {"ddd mmm aaa aaaa", 14, 7, 9, 45, "Tue Mar Tue Tuesday"},
        {"h:nn am/pm", 14, 7, 9, 45, "2:07 pm"},
        {"hh:nn AM/PM", 14, 7, 9, 45, "02:07 PM"},
        {"h a/p", 14, 7, 9, 45, "2 p"},
        {"h ampm", 14, 7, 9, 45, "2 PM"},
        {"h am/pm", 0, 30, 0, 0, "12 am"},
        {"hh:nn 'am/pm'", 14, 7, 9, 45, "14:07 am/pm"},                    // quoted: no 12-hour clock
        {"hhh:nnn:sss", 4, 5, 6, 0, "04:05:06"},
        {"h:n:s", 4, 5, 6, 0, "4:5:6"},
        {"z zz zzz", 14, 7, 9, 45, "45 045 045"},
        {"'yyyy' \"mm\" yy", 14, 7, 9, 45, "yyyy mm 24"},
        {"'open", 14, 7, 9, 45, "open"},
        {"ddddd t tt", 14, 7, 9, 45, "2024-03-05 14:07 14:07:09"},
        {"c", 14, 7, 9, 45, "2024-03-05 14:07:09"},
        {"c", 0, 0, 0, 0, "2024-03-05"},
        {"", 14, 7, 9, 0, "2024-03-05 14:07:09"},
        {"x-q_eg #", 14, 7, 9, 45, "x-q_eg #"},
    };
    for (const TCase& c : cases) {
        const TDateTime dt = EncodeDateTime(2024, 3, 5, c.h, c.n, c.s, c.ms);
        EXPECT_EQ(FormatDateTime(c.format, dt, fs), c.expected) << "format " << c.format;
    }
}

TEST(FormatDateTime, SeparatorsAndNamesComeFromTheSettings) {
    TFormatSettings fs;
    fs.DateSeparator = '.';
    fs.TimeSeparator = '_';
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongMonthNames[0] = "Januar";
    fs.ShortDayNames[0] = "So";
    const TDateTime dt = EncodeDateTime(2023, 1, 1, 8, 9, 0);  // a Sunday
    EXPECT_EQ(FormatDateTime("c", dt, fs), "01.01.2023 08_09_00");
    EXPECT_EQ(FormatDateTime("ddd d. mmmm", dt, fs), "So 1. Januar");
}

TEST(FormatDateTime, ProcessSettingsAndDefaultText) {
    SetFormatSettings(TFormatSettings{});
    EXPECT_EQ(DateTimeToStr(EncodeDate(2021, 1, 3)), "2021-01-03");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh", EncodeDateTime(2024, 12, 30, 23, 0, 0)), "2024-12-30 23");
}

TEST(FormatDateTime, TheCLocaleGivesTheIsoForm) {
    // The test runner starts without a locale of its own; C and POSIX give the ISO defaults.
    const TFormatSettings fs = LocaleFormatSettings();
    if (std::getenv("LC_ALL") || std::getenv("LC_TIME") || std::getenv("LANG")) GTEST_SKIP();
    EXPECT_EQ(fs.ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(fs.DateSeparator, '-');
}

}  // namespace

#pragma once
// FormatDateTime with the class library's date-time format rules, for texts the system builds
// from a user-given format (the log file names of rolling mode 0) and for the default date text
// of a file (TApplicationInfo.FileDate).
//
// Supported specifiers (letters compare ignoring case; a run of the same character is one token):
//   c        ShortDateFormat, then a blank and LongTimeFormat unless the time is 00:00:00
//   d, dd    day without / with leading zero
//   ddd      short day name        dddd    long day name
//   ddddd    ShortDateFormat       dddddd  LongDateFormat
//   m, mm    month without / with leading zero; minutes when the previous letter token was h/hh
//   mmm      short month name      mmmm    long month name
//   yy       two-digit year (also "y"); yyy and longer: four-digit year
//   h, hh    hour without / with leading zero; 12-hour clock when an am/pm token follows
//            before the next h (outside quotes)
//   n, nn    minute                s, ss   second
//   z        millisecond without leading zeros; zz and longer: three digits
//   t, tt    ShortTimeFormat, LongTimeFormat
//   am/pm    "am" or "pm" in the case written; a/p: "a" or "p"; ampm: TimeAMString/TimePMString
//   aaa      short day name        aaaa    long day name
//   /        DateSeparator         :       TimeSeparator
//   "..." and '...'  literal text
// Any other character, the era letters e and g included, is copied as it stands. An empty format
// means "c". Nested formats (c, ddddd, t, ...) are expanded at most two levels deep, as the class
// library does.

#include <array>
#include <string>

#include "shared/core/ZyDateTime.h"

struct TFormatSettings {
    std::string ShortDateFormat = "yyyy-mm-dd";
    std::string LongDateFormat = "dddd, d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    char DateSeparator = '-';
    char TimeSeparator = ':';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};
    // Index 0 is Sunday, as in the class library.
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
};

// Settings taken from the user's LC_TIME locale (the environment, not the process's current C
// locale): date and time formats and separators always; day and month names only when the locale
// speaks UTF-8. The C and POSIX locales give the ISO form of the defaults above.
TFormatSettings LocaleFormatSettings();

// The process-wide settings used by the two-argument FormatDateTime. Taken from the locale on first
// use; SetFormatSettings replaces them (tests, programs with a language of their own).
TFormatSettings GetFormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

std::string FormatDateTime(const std::string& format, TDateTime dt, const TFormatSettings& settings);
std::string FormatDateTime(const std::string& format, TDateTime dt);

// The class library's default text of a date-time ("c").
std::string DateTimeToStr(TDateTime dt);

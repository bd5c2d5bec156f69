/*
 * Converts between calendar dates, clock times and a double that counts days from 1899-12-30, and
 * supplies the current moment through a replaceable clock. The Try encoders validate and compute;
 * the throwing forms wrap them. Decoding runs through SplitDateTime, so the date, time, weekday
 * and week number of one value rest on the same rounding to the millisecond. The only changeable
 * shared state is the atomic clock pointer, which Now and Today read through Clock.
 */
#include "shared/core/ZyDateTime.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace {

// Days from 0001-01-01 (day 1) to 1899-12-30, as the class library counts them.
constexpr int kDateDelta = 693594;

class TSystemClock : public IClock {
public:
    TDateTime Now() const override {
        const auto now = std::chrono::system_clock::now();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
        const std::time_t secs = static_cast<std::time_t>(ns / 1000000000);
        return UnixToDateTime(secs, static_cast<long>(ns % 1000000000));
    }
};

const TSystemClock gSystemClock;
// Null means the system clock. The atomic protects the pointer only, so an installed clock must
// stay alive while a caller may still use it.
std::atomic<const IClock*> gClock{nullptr};

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0)); }

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && msec >= 0 &&
           msec < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (!IsValidDate(year, month, day)) return false;
    int days = day;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    const int y = year - 1;
    // Whole years before this one, with a leap day for each fourth year except centuries not
    // divisible by 400. For 1900-01-01, y is 1899 and days is 1 + 693135 + 474 - 18 + 4 = 693596,
    // which less kDateDelta gives 2.
    days += y * 365 + y / 4 - y / 100 + y / 400;
    result = static_cast<double>(days - kDateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
    if (!IsValidTime(hour, minute, second, msec)) return false;
    result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsecsPerDay;
    return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& result) {
    // Separate temporaries keep the caller's result untouched when the date is good but the time
    // is not.
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t)) return false;
    // Before 1899-12-30 the class library keeps the time as a positive fraction after a negative day.
    result = d >= 0 ? d + t : d - t;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r)) throw std::invalid_argument("Invalid argument to date encode");
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime r = 0;
    if (!TryEncodeTime(hour, minute, second, msec, r)) throw std::invalid_argument("Invalid argument to time encode");
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    TDateTime r = 0;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, msec, r))
        throw std::invalid_argument("Invalid argument to date encode");
    return r;
}

namespace {

// Splits a date-time into whole days and milliseconds of the day, rounding to the nearest ms.
void SplitDateTime(TDateTime dt, long long& days, long long& msOfDay) {
    const double whole = std::trunc(dt);
    long long ms = std::llround(std::fabs(dt - whole) * kMsecsPerDay);
    days = static_cast<long long>(whole);
    // Rounding can reach a full day, which would decode as hour 24, so it is carried into the day
    // count: 1.9999999999 gives 86400000 ms and becomes day 2 at 0 ms.
    if (ms >= static_cast<long long>(kMsecsPerDay)) {
        ms -= static_cast<long long>(kMsecsPerDay);
        days += dt >= 0 ? 1 : -1;
    }
    msOfDay = ms;
}

}  // namespace

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    long long days = 0, ms = 0;
    SplitDateTime(dt, days, ms);
    long long t = days + kDateDelta;  // day number counted from 0001-01-01 = 1
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    --t;
    long long y = 1;
    const long long d400 = 146097, d100 = 36524, d4 = 1461;
    y += (t / d400) * 400;
    t %= d400;
    long long i = t / d100;
    // The last day of a 400-year cycle divides to 4, though the cycle has only centuries 0 to 3.
    // For 2000-12-31 t is 146096 and i drops from 4 to 3; the single-year step below does the same
    // with 1460 / 365.
    if (i == 4) i = 3;
    y += i * 100;
    t -= i * d100;
    y += (t / d4) * 4;
    t %= d4;
    i = t / 365;
    if (i == 4) i = 3;
    y += i;
    t -= i * 365;
    year = static_cast<int>(y);
    int m = 1;
    // t is at most 365 here, and 365 only in a leap year, so the loop stops by December.
    while (t >= DaysInMonth(year, m)) {
        t -= DaysInMonth(year, m);
        ++m;
    }
    month = m;
    day = static_cast<int>(t) + 1;
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
    long long days = 0, ms = 0;
    SplitDateTime(dt, days, ms);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) {
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, minute, second, msec);
}

int DayOfTheWeekIso(TDateTime dt) {
    long long days = 0, ms = 0;
    SplitDateTime(dt, days, ms);
    // 1899-12-30 was a Saturday (6).
    long long d = (days + 5) % 7;
    // The remainder keeps the sign of days before the epoch: day -6 gives -1, then 6, and so
    // returns 7, a Sunday.
    if (d < 0) d += 7;
    return static_cast<int>(d) + 1;
}

void IsoWeek(TDateTime dt, int& isoYear, int& week) {
    long long days = 0, ms = 0;
    SplitDateTime(dt, days, ms);
    const int dow = DayOfTheWeekIso(dt);
    // The Thursday of this week decides the year.
    const double thursday = static_cast<double>(days - (dow - 1) + 3);
    int y = 0, m = 0, d = 0;
    DecodeDate(thursday, y, m, d);
    isoYear = y;
    // EncodeDate throws when the Thursday falls outside years 1 to 9999. For Friday 2021-01-01 the
    // Thursday is 2020-12-31, 365 days after January 1, so the result is week 53 of 2020.
    const double jan1 = EncodeDate(y, 1, 1);
    week = static_cast<int>((thursday - jan1) / 7) + 1;
}

TDateTime UnixToDateTime(std::time_t t, long nanoseconds) {
    std::tm tm{};
    localtime_r(&t, &tm);
    TDateTime r = 0;
    // A leap second arrives as 60, which TryEncodeTime would refuse, so it is held at 59. If
    // encoding still fails, r stays 0, which reads as 1899-12-30. Nanoseconds are cut to whole
    // milliseconds.
    TryEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec > 59 ? 59 : tm.tm_sec, static_cast<int>(nanoseconds / 1000000), r);
    return r;
}

std::time_t DateTimeToUnix(TDateTime dt) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value lets mktime work out whether daylight saving time applies. The milliseconds
    // decoded above are dropped, and mktime reports failure as -1.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

void SetClock(const IClock* clock) { gClock.store(clock); }

const IClock& Clock() {
    const IClock* c = gClock.load();
    return c ? *c : gSystemClock;
}

TDateTime Now() { return Clock().Now(); }

// Truncating towards zero keeps the day for negative values too: -1.25 is day -1 at 06:00.
TDateTime Today() { return std::trunc(Now()); }

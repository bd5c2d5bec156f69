#pragma once
// The one date-time type of the system: days since 1899-12-30 as a double, the fraction being
// the time of day, in local time. The clock is injectable so that tests can fix "now".

#include <cstdint>
#include <ctime>

using TDateTime = double;

constexpr double kMsecsPerDay = 86400000.0;
constexpr double kSecsPerDay = 86400.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);

// Encoders return false (and leave the result untouched) for a date or time that does not exist.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& result);
// Throwing forms (EConvertError-like std::invalid_argument) for callers that know their input.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);

void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);

// 1 = Monday ... 7 = Sunday.
int DayOfTheWeekIso(TDateTime dt);
// ISO 8601 week number and week-numbering year.
void IsoWeek(TDateTime dt, int& isoYear, int& week);

// Conversions to and from the C library's clock (local time).
TDateTime UnixToDateTime(std::time_t t, long nanoseconds = 0);
std::time_t DateTimeToUnix(TDateTime dt);

// Where "now" comes from. The real clock reads the system's local time.
class IClock {
public:
    virtual ~IClock() = default;
    virtual TDateTime Now() const = 0;
};

// A clock that always answers the time it was given (for tests).
class TFixedClock : public IClock {
public:
    explicit TFixedClock(TDateTime t) : time_(t) {}
    TDateTime Now() const override { return time_; }
    void Set(TDateTime t) { time_ = t; }

private:
    TDateTime time_ = 0;
};

// The process-wide clock; SetClock(nullptr) restores the system clock. Not owned.
void SetClock(const IClock* clock);
const IClock& Clock();

TDateTime Now();     // Clock().Now()
TDateTime Today();   // date part of Now()

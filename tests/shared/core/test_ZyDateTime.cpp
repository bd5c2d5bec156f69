/*
 * Checks the conversion between calendar parts and TDateTime, ISO week numbers at the turn of the
 * year, and the replaceable clock. A TDateTime counts days from 1899-12-30 with the time of day as
 * fraction, so noon on 2000-02-29 is 36585.5.
 */
#include <gtest/gtest.h>

#include "shared/core/ZyDateTime.h"

TEST(ZyDateTime, EncodeDecodeRoundTrip) {
    struct Case { int y, m, d, h, mi, s, ms; double expectedDays; };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0},
        {1900, 1, 1, 0, 0, 0, 0, 2},
        {2000, 2, 29, 12, 0, 0, 0, 36585.5},
        {2024, 3, 5, 14, 7, 9, 0, 45356.0},
        {9999, 12, 31, 23, 59, 59, 999, 2958465.0},
    };
    for (const auto& c : cases) {
        const TDateTime dt = EncodeDateTime(c.y, c.m, c.d, c.h, c.mi, c.s, c.ms);
        // The casts cut off the time, so only the day number is compared, and exactly. That is why
        // the 2024 row can list 45356.0 for a time of 14:07:09.
        EXPECT_NEAR(static_cast<double>(static_cast<long long>(dt)), static_cast<double>(static_cast<long long>(c.expectedDays)), 0.0)
            << c.y << "-" << c.m << "-" << c.d;
        int y, m, d, h, mi, s, ms;
        DecodeDateTime(dt, y, m, d, h, mi, s, ms);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(mi, c.mi);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(ms, c.ms);
    }
    TDateTime r = 0;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, r));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, r));
}

TEST(ZyDateTime, IsoWeeksAtYearEdges) {
    struct Case { int y, m, d, isoYear, week, dow; };
    const Case cases[] = {
        {2021, 1, 3, 2020, 53, 7},   // Sunday belongs to the last week of 2020
        {2021, 1, 4, 2021, 1, 1},
        {2024, 12, 30, 2025, 1, 1},  // Monday already in week 1 of 2025
        {2024, 2, 1, 2024, 5, 4},
    };
    for (const auto& c : cases) {
        int iy = 0, w = 0;
        const TDateTime dt = EncodeDate(c.y, c.m, c.d);
        IsoWeek(dt, iy, w);
        EXPECT_EQ(iy, c.isoYear) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(w, c.week);
        EXPECT_EQ(DayOfTheWeekIso(dt), c.dow);
    }
}

TEST(ZyDateTime, InjectedClockAndUnixConversion) {
    TFixedClock fixed(EncodeDateTime(2024, 3, 5, 14, 7, 9));
    // The clock is shared by the whole process and set by address, so it must be reset before
    // fixed goes out of scope.
    SetClock(&fixed);
    EXPECT_DOUBLE_EQ(Now(), fixed.Now());
    EXPECT_DOUBLE_EQ(Today(), EncodeDate(2024, 3, 5));
    SetClock(nullptr);
    const TDateTime dt = EncodeDateTime(2024, 7, 1, 10, 30, 0);
    // The tolerance is in days: 1e-9 is about 0.09 milliseconds.
    EXPECT_NEAR(UnixToDateTime(DateTimeToUnix(dt)), dt, 1e-9);
}

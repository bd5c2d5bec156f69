#pragma once
// The delays of the splash window's steps; tests put in short ones.

#include <functional>

struct TSplashTiming {
    // The interval before the first step.
    int FirstIntervalMs = 3000;
    // The interval after a step, given the step and a random number source (0 .. bound - 1).
    // Empty: lower * 1000 + a random number of milliseconds below (upper - lower) * 1000.
    std::function<int(int step)> NextIntervalMs;
};

#pragma once
// The failure handling of the project database routines: the routine's body runs, and any
// exception it throws is written to the process log after the routine's own failure text and
// makes the result false. Nothing is shown to the user.

#include <exception>
#include <stdexcept>
#include <string>

#include "shared/core/ZyLog.h"

// Exceptions of unknown types still reach the log with a text.
struct TUnknownDbFailure : std::runtime_error {
    TUnknownDbFailure() : std::runtime_error("unknown error") {}
};

template <typename Body>
bool LoggedCall(const std::string& failureMessage, Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        GetLog().ErrorWithException(failureMessage, e);
    } catch (...) {
        GetLog().ErrorWithException(failureMessage, TUnknownDbFailure());
    }
    return false;
}

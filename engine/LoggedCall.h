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

// The text of the exception the last failed LoggedCall of this thread caught (what the engine or
// the system said), for a caller that names the cause of its own failure.
inline thread_local std::string gLastLoggedFailure;
inline const std::string& LastLoggedFailure() { return gLastLoggedFailure; }

template <typename Body>
bool LoggedCall(const std::string& failureMessage, Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        gLastLoggedFailure = e.what();
        GetLog().ErrorWithException(failureMessage, e);
    } catch (...) {
        gLastLoggedFailure = TUnknownDbFailure().what();
        GetLog().ErrorWithException(failureMessage, TUnknownDbFailure());
    }
    return false;
}

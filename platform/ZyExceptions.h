#pragma once
// Exception classes of the helper services. Own code raises only plain exceptions with a message;
// these few carry the kind of failure the callers catch by type.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A text that is not the number (or date) it should be.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A list index or operation that the list refused. Base of the string-list error, as in the
// class library, so the error report names both "List".
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A string list refused an operation (a duplicate under the "refuse duplicates" rule).
class EStringListError : public EListError {
public:
    using EListError::EListError;
};

// ---------------------------------------------------------------------------------------------
// The failure kinds that the log's error report tells apart (class texts in brackets). Our own
// code throws them where it detects the condition. Hardware faults (access violation, stack
// overflow, Ctrl+C) are signals here, not C++ exceptions: their classes exist so that the texts
// stay reachable, but no signal handler turns a fault into one.

// A silent abort: ends an operation without a message ("Abort").
class EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error("Operation aborted") {}
    using std::runtime_error::runtime_error;
};

// Base of the faults the operating system reports ("External Exception" when no finer class).
class EExternal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EExternalException : public EExternal {
public:
    using EExternal::EExternal;
};
class EAccessViolation : public EExternal {   // "Access Violation"
public:
    using EExternal::EExternal;
};
class EStackOverflow : public EExternal {     // "Stack Overflow"
public:
    using EExternal::EExternal;
};
class EControlC : public EExternal {          // "Control-C"
public:
    using EExternal::EExternal;
};

// Integer arithmetic ("Int"), with its three finer kinds.
class EIntError : public EExternal {
public:
    using EExternal::EExternal;
};
class EDivByZero : public EIntError {         // "Divison By Zero"
public:
    using EIntError::EIntError;
};
class ERangeError : public EIntError {        // "Range"
public:
    using EIntError::EIntError;
};
class EIntOverflow : public EIntError {       // "Int Overflow"
public:
    using EIntError::EIntError;
};

// A pointer that does not point at a live block ("Invalid Pointer").
class EInvalidPointer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A database operation failed ("Database").
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of a database engine's error list.
struct TDBError {
    int ErrorCode = 0;
    int SubCode = 0;
    int NativeError = 0;
    int Category = 0;
    std::string Message;
};

// A database engine error with the engine's list of errors ("Database-Engine").
class EDBEngineError : public EDatabaseError {
public:
    explicit EDBEngineError(const std::string& message, std::vector<TDBError> errors = {})
        : EDatabaseError(message), Errors(std::move(errors)) {}
    std::vector<TDBError> Errors;
};

// Input refused by an edit mask of a data-aware control ("Database-Edit").
class EDBEditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

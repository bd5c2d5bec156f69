#pragma once
// Exception classes of the helper services. Own code raises only plain exceptions with a message;
// these few carry the kind of failure the callers catch by type.

#include <stdexcept>
#include <string>

// A text that is not the number (or date) it should be.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A string list refused an operation (a duplicate under the "refuse duplicates" rule).
class EStringListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

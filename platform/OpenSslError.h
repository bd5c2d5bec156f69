#pragma once
// The reason OpenSSL gives for a failed call, for the message that reports it.

#include <string>

// The texts of OpenSSL's error queue, oldest first and joined by "; ", or "unknown reason" when
// the queue is empty. The queue is emptied, so a later failure does not report an old reason.
std::string OpenSslErrorText();
// "<what>: <OpenSslErrorText()>".
std::string OpenSslFailure(const std::string& what);

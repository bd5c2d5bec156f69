#pragma once
// Who runs the program and where: the user's login name and the computer's name, for the
// start-up log lines.

#include <string>

// The login name of the effective user (the password database, else $USER, else $LOGNAME);
// empty when none is known.
std::string CurrentUserName();
// The computer's host name; empty when it cannot be read.
std::string ComputerName();
// The effective user's number.
unsigned long CurrentUserId();

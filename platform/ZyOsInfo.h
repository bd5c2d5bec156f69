#pragma once
// Facts about the operating system for the start-up log.

#include <string>

// The system's display name: PRETTY_NAME of os-release (/etc/os-release, else
// /usr/lib/os-release), else "<kernel name> <kernel release>" from uname. Empty when nothing is
// known.
std::string OperatingSystemName();
// The same decision on a given os-release text (for tests); empty when it names nothing.
std::string OsReleasePrettyName(const std::string& osReleaseText);
// Major and minor number of the running kernel; false when they cannot be read.
bool KernelVersion(int& major, int& minor);
// True when the session is used from another computer (an SSH connection, or a remote desktop
// session of xrdp).
bool IsRemoteSessionNow();
// The computer a remote session is used from: the address the SSH session came from
// (SSH_CLIENT, else SSH_CONNECTION); empty when there is none.
std::string RemoteClientAddress();

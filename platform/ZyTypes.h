#pragma once
// Basic types shared by the helper services.

#include <string>
#include <vector>

// A list of texts, the counterpart of the class library's string list.
using TStrings = std::vector<std::string>;

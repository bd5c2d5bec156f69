#pragma once
// File masks with the Windows wildcard rules, ignoring case:
// - "*" matches any run of characters (also none), "?" exactly one character;
// - "*" and "*.*" match every name, also one without a dot;
// - a mask ending in ".*" also matches the name without that ending ("abc.*" matches "abc");
// - a mask ending in "." matches names without a dot ("*." = names without extension);
// - an empty mask matches nothing.
// Characters are UTF-8 code points; case is folded with LowerCaseText.

#include <string>

bool MatchesFileMask(const std::string& name, const std::string& mask);

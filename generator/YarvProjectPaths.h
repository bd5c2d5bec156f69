#pragma once
// Small rules of the project commands that the tests check on their own: the publication name
// as a file name, and the one guard every recursive delete of a project folder goes through.

#include <string>

// The tblSetting row that keeps the publication name (the settings XML has no element for it).
constexpr const char* kPublicationNameRow = "PublicationName";

// A usable base name for the published player and data file: not empty, not "." or "..", no
// folder separator, none of " * : < > ? | and no control characters.
bool IsValidPublicationName(const std::string& name);

// Deletes the folder with everything in it, but only when it is an absolute path strictly below
// the (absolute, non-root) project folder; never an empty, relative or root path. False when
// refused or when the delete failed; a folder that does not exist counts as deleted.
bool DeleteProjectSubfolder(const std::string& folder, const std::string& projectFolder);

#pragma once
// The rules for the names of projects and published files: the key filters of the name fields,
// a valid project name, and the project name taken from its file's path.

#include <string>

// Key filter of the project-name fields: "0"-"9", "a"-"z", "A"-"Z", "-", "_" and backspace.
bool IsProjectNameChar(char32_t c);
// Key filter of the output-name field: false for " * / : < > ? \ |.
bool IsFileNameChar(char32_t c);
// Not empty, every character passing IsProjectNameChar (UTF-8 text: any non-ASCII byte fails).
bool IsValidProjectName(const std::string& text);

// Folder part with its trailing separator, and the file name without its extension.
void SplitFilePath(const std::string& path, std::string& folder, std::string& name);
// The file name without extension, trimmed of blanks.
std::string GetProjectNameFromPath(const std::string& path);

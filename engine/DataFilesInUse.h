#pragma once
// Whether a data file is held open for writing by a reader. The reader opens a data file it may
// write to with the database engine's exclusive lock; a shared read-only open then fails at once
// with the engine's "busy" result. A folder about to be removed or rebuilt is searched for such a
// file first, so that nobody's open data file is deleted from under them.

#include <filesystem>
#include <initializer_list>
#include <string>

// True when the data file is locked by another connection (in this or another process). A file
// that cannot be opened for another reason (missing, damaged, foreign key) does not count.
bool IsDataFileInUse(const std::filesystem::path& path);

// The first data file (".qrf", any case) below the folder, subfolders included, that is in use;
// empty when there is none or the folder does not exist. Symbolic links are not followed.
std::string FindDataFileInUse(const std::filesystem::path& folder);

// The same for several folders, in order.
std::string FindDataFileInUse(std::initializer_list<std::filesystem::path> folders);

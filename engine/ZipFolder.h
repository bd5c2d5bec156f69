#pragma once
// The ZIP archive of a work folder's files (libzip), which a deploy with ZIP output leaves in
// place of the files. The streaming writer of the single-file program is ZipStreamWriter.

#include <string>

// Writes a ZIP archive (deflate, normal level) of the files directly in the folder (no
// subfolders, no hidden "." files), stored under their names. The archive itself is never packed,
// also when it lies in the folder. The archive appears only when complete. False (logged) on
// failure.
bool ZipFolder(const std::string& folder, const std::string& zipPath);

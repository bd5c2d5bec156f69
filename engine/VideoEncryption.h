#pragma once
// Video encryption (unit VideoEncryption): the generator's side of the media-encryption
// library yarvcrypt. Which files the library accepts, its once-per-process start, the per-file
// options, one file encrypted, and the names of the encrypted copies in the work folder (the
// video list encrypts its videos with them: EncryptVideoFiles, clQrnVideoFile.h).
//
// The engine reaches the library only through the function table below, which defaults to the
// library's own exports; tests install a table of their own to record the calls.

#include <string>

struct TMediaCryptFunctions {
    int (*InitCheckMedia)() = nullptr;
    int (*CheckMediaA)(const char* path) = nullptr;
    int (*SetMediaOemTextA)(const char* text) = nullptr;
    int (*SetMediaAllowRestore)(int allow) = nullptr;
    int (*SetMediaCodecNameA)(const char* name) = nullptr;
    int (*SetMediaCodecLinkA)(const char* link) = nullptr;
    int (*EncryptMediaFileA)(const char* source, const char* target, const char* key, int replaceTarget,
                             int reserved) = nullptr;
};

// The library's exports.
TMediaCryptFunctions LibraryMediaCryptFunctions();
// The table in use.
const TMediaCryptFunctions& MediaCryptFunctions();
// Installs a table (copied; nullptr restores the library's). The start count goes back to 0,
// so the next video list starts the newly installed library.
void SetMediaCryptFunctions(const TMediaCryptFunctions* functions);
// How often InitVideoEncryption succeeded since the library was installed.
int VideoEncryptionStartCount();

// Starts the library once per process: InitCheckMedia on the first call, then counting.
// A start that fails (an error, or a non-zero answer of our library) is logged and tried again
// by the next call.
void InitVideoEncryption();

// FLV files that can be opened exclusively are accepted by their extension; every other file
// is accepted when CheckMediaA answers 0.
bool IsSupportedMediaFile(const std::string& path);

// One file: sets the per-file options, then encrypts. Empty texts go to the library as null
// pointers. The key is never logged.
bool EncryptVideo(const std::string& source, const std::string& target, const std::string& key,
                  const std::string& oemText, const std::string& codecName, const std::string& codecLink);

// "..\" once per folder level of the stored name, then the data file's name (the part after the
// last "/" or "\"): "a\b\intro.mp4" with "Show.qrf" gives "..\..\Show.qrf".
std::string VideoOemText(const std::string& storedName, const std::string& dataFile);

// The native path of the encrypted copy: the work folder / the stored name as a relative path,
// with ".moskvideo" appended. False (target untouched) for a stored name that is not a safe
// relative name, which could otherwise write outside the work folder.
bool EncryptedVideoPath(const std::string& workFolder, const std::string& storedName, std::string& target);

#pragma once
// A private temporary folder for one operation, removed with everything in it when the object
// goes.
//
// Every such folder of a process lies in one folder of that process,
// $TMPDIR/corvantis-run-<pid>-XXXXXX (else /tmp), made with mode 0700 by mkdtemp together with
// the first private folder and removed together with the last. The process holds a lock on it
// (flock on the folder) for as long as it exists. A process that is killed cannot remove what its
// operations left there (decrypted copies of stored files among them); a later run finds the
// folder unlocked, its process gone, and removes it: RemoveAbandonedTempFolders.

#include <string>

class TPrivateTempFolder {
public:
    // Throws std::runtime_error when the folder cannot be made. The prefix starts its name.
    explicit TPrivateTempFolder(const std::string& prefix = "corvantis");
    ~TPrivateTempFolder();
    TPrivateTempFolder(const TPrivateTempFolder&) = delete;
    TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;

    // The folder, with a trailing "/".
    const std::string& Path() const { return path_; }
    // Path() + name.
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
    std::string run_;  // the process's folder it lies in
};

// The name every process folder starts with.
inline constexpr const char* kTempRunFolderPrefix = "corvantis-run-";

// Removes the process folders in $TMPDIR (else /tmp) of this user whose process is gone: the
// folder is not locked, and its process has ended (or the folder is older than a minute, so
// that a reused process number does not keep it). Folders of other users, links and anything
// else in the folder are left alone. Returns how many were removed; never throws.
int RemoveAbandonedTempFolders();

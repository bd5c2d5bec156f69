#pragma once
// The single-instance lock of a program: our stand-in for a named semaphore. It is an advisory
// lock (flock) on a file in the user's runtime folder ($XDG_RUNTIME_DIR, else a private folder
// below the temporary folder), so it is per user, and the system drops it when the process ends
// in any way: a crashed instance never blocks the next start.
//
// The descriptor is opened close-on-exec, so a program started by the holder (a restart) does not
// inherit the lock. Release() lets go explicitly, which a restart does before it starts the new
// instance.

#include <string>

enum class TInstanceLockResult {
    Acquired,        // this process holds the lock now
    AlreadyRunning,  // another holder has it
    Unavailable,     // the lock file cannot be made (no runtime folder, no rights)
};

class TInstanceLock {
public:
    // name is the lock's name ("Corvantis Generator"); it becomes the file name.
    explicit TInstanceLock(std::string name);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Tries to take the lock without waiting. Taking it again while held answers Acquired.
    TInstanceLockResult Acquire();
    // Lets go of the lock (nothing happens when it is not held). The file stays.
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

    const std::string& Name() const { return name_; }
    // The lock file's path; empty when no runtime folder can be found or made.
    std::string FilePath() const;

    // Where lock files live: $XDG_RUNTIME_DIR when it names a folder, else "corvantis-<uid>"
    // (mode 0700, owned by us) below the temporary folder. With a trailing "/"; empty when
    // neither is usable.
    static std::string RuntimeFolder();

private:
    std::string name_;
    int fd_ = -1;
};

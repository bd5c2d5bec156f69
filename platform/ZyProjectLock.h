#pragma once
// A lock on a project file that one run holds across all of its steps (open, prepare, publish),
// also while the project database itself is closed for a moment between them, so that no other
// run gets in between and removes what this one is making.
//
// It is an advisory lock (flock) on the project file, held through a descriptor of its own (closed
// on exec); the database engine's own locks are byte locks of another kind, so the two never meet.
// The system drops it when the holder ends in any way. Through a link the target is locked. A
// compaction, which replaces the file by a new one, takes the lock over to the new file before
// the old one goes (TProjectLockHandover), so it holds without a gap.
//
// Beware: closing any descriptor of a file drops the database engine's locks that this process
// holds on that file. IsProjectLockedElsewhere opens and closes the file, so it is only called
// while this process has no connection open on it; a lock object is let go of only after the
// connections on its file are closed.

#include <sys/types.h>

#include <memory>
#include <string>

class TProjectLock {
public:
    ~TProjectLock();
    TProjectLock(const TProjectLock&) = delete;
    TProjectLock& operator=(const TProjectLock&) = delete;

    // Takes the lock on the file without waiting; nullptr with why (another program holds the
    // project, or the file cannot be opened) when it cannot be had. A file this process holds the
    // lock on already is refused as well.
    static std::unique_ptr<TProjectLock> TryTake(const std::string& path, std::string& why);

    const std::string& Path() const { return path_; }

private:
    friend class TProjectLockHandover;
    TProjectLock() = default;

    std::string path_;
    int fd_ = -1;
};

// True when another process holds the lock of the project file. The locks this process holds
// do not count.
bool IsProjectLockedElsewhere(const std::string& path);

// For a file about to be replaced by another one renamed over it: when this process holds the
// lock of `file`, the lock is taken on `replacement` as well; Commit (after the rename) makes it
// the lock's file. Without Commit the lock stays on `file` alone. Nothing happens when this
// process holds no lock on `file`.
class TProjectLockHandover {
public:
    TProjectLockHandover(const std::string& file, const std::string& replacement);
    ~TProjectLockHandover();
    TProjectLockHandover(const TProjectLockHandover&) = delete;
    TProjectLockHandover& operator=(const TProjectLockHandover&) = delete;
    void Commit();

private:
    int fd_ = -1;  // on the replacement
    dev_t oldDev_ = 0;
    ino_t oldIno_ = 0;
};

#pragma once
// TWorkProgress: what a long piece of work (save, prepare, publish) is doing, and the
// publisher's wish to stop it. The worker thread tells its step and counts its files; the window
// reads the state while it waits (every 100 ms) and sets the cancel flag from its Cancel button.
// The worker looks at the flag between files only: a file that is being stored, written or
// copied is finished first, and the worker then undoes what it started (each caller says how).

#include <atomic>
#include <mutex>
#include <string>

enum class TWorkStep {
    None,
    StoringFiles,        // the files of the base folder go into the project file
    CompactingProject,   // the project file is compacted after rows were deleted
    CheckingProject,     // the stored project is read back and checked
    WritingDataFiles,    // the work folder's data files are made, one per published file
    WritingDataFile,     // the work folder's one data file is made
    EncryptingVideos,    // the videos are encrypted into the work folder
    CopyingFiles,        // the work folder is copied into the publication folder
    PackingProgram,      // the single-file program is packed
};

struct TWorkProgressState {
    TWorkStep Step = TWorkStep::None;
    int Number = 0;      // the file being worked on is the Number-th of the step (from 1)
    int Total = 0;       // files in this step; 0: not counted
    std::string Current; // the file being worked on
    bool CancelAsked = false;
};

class TWorkProgress {
public:
    // The worker's side.
    void Begin(TWorkStep step, int total = 0);
    // The next file of the step starts.
    void Next(const std::string& current);
    // Whether the publisher asked to stop; looked at between files.
    bool Cancelled() const { return cancel_.load() || (also_ != nullptr && also_->load()); }
    // Another flag that stops the work as well (a caller's own cancel flag); empty: none.
    void AlsoCancelledBy(const std::atomic<bool>* flag) { also_ = flag; }

    // The window's side.
    void Cancel() { cancel_.store(true); }
    TWorkProgressState State() const;

private:
    mutable std::mutex mutex_;
    TWorkProgressState state_;
    std::atomic<bool> cancel_{false};
    const std::atomic<bool>* also_ = nullptr;
};

// "storing files", "writing data files", ... (for the log).
const char* WorkStepName(TWorkStep step);

#pragma once
// TWorkProgress: what a long piece of work (save, prepare, publish) is doing, and the
// publisher's wish to stop it. The worker thread tells its step and counts its files; the window
// reads the state while it waits (every 100 ms) and sets the cancel flag from its Cancel button.
// The worker looks at the flag between files and, inside a long file, between its blocks
// (ThrowIfCancelled), and then undoes what it started (each caller says how); the bytes of the
// file it is on are counted as the blocks go.

#include <atomic>
#include <cstdint>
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
    // Bytes of the file being worked on (of the whole step when it has no files); a total of 0:
    // not counted.
    std::int64_t BytesDone = 0;
    std::int64_t BytesTotal = 0;
    bool CancelAsked = false;
};

// Thrown from inside a step (between two blocks of a file) when the publisher cancelled; the
// step's owner catches it and undoes what the step began.
struct TWorkCancelled {};

class TWorkProgress {
public:
    // The worker's side.
    void Begin(TWorkStep step, int total = 0);
    // The next file of the step starts (its bytes not counted yet).
    void Next(const std::string& current);
    // The bytes of the current file: done of total, or more of them done.
    void Bytes(std::int64_t done, std::int64_t total);
    void AddBytes(std::int64_t done) { bytesDone_.fetch_add(done); }
    // Between two blocks: throws TWorkCancelled when the publisher asked to stop.
    void ThrowIfCancelled() const {
        if (Cancelled()) throw TWorkCancelled();
    }
    // Whether the publisher asked to stop.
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
    std::atomic<std::int64_t> bytesDone_{0};
    std::atomic<std::int64_t> bytesTotal_{0};
    const std::atomic<bool>* also_ = nullptr;
};

// "storing files", "writing data files", ... (for the log).
const char* WorkStepName(TWorkStep step);

/*
 * Keeps a progress record that one thread writes while another takes snapshots. Step, counts and
 * file name are guarded by a mutex; byte counts and the cancel flag are atomics, so updating them
 * per block needs no lock.
 */
#include "engine/WorkProgress.h"

void TWorkProgress::Begin(TWorkStep step, int total) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.Step = step;
    // Next increments before the file is shown: after Begin with total 3, the first Next gives 1
    // of 3. The cancel flag is not reset, so a cancel carries over into later steps.
    state_.Number = 0;
    state_.Total = total;
    state_.Current.clear();
    bytesDone_ = 0;
    bytesTotal_ = 0;
}

void TWorkProgress::Next(const std::string& current) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++state_.Number;
    state_.Current = current;
    bytesDone_ = 0;
    bytesTotal_ = 0;
}

void TWorkProgress::Bytes(std::int64_t done, std::int64_t total) {
    bytesTotal_ = total;
    bytesDone_ = done;
}

TWorkProgressState TWorkProgress::State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    TWorkProgressState state = state_;
    // The byte fields inside state_ are never updated; the live values come from the atomics.
    state.BytesDone = bytesDone_.load();
    state.BytesTotal = bytesTotal_.load();
    state.CancelAsked = Cancelled();
    return state;
}

const char* WorkStepName(TWorkStep step) {
    switch (step) {
        case TWorkStep::None: return "";
        case TWorkStep::StoringFiles: return "storing files";
        case TWorkStep::CompactingProject: return "compacting the project";
        case TWorkStep::CheckingProject: return "checking the project";
        case TWorkStep::WritingDataFiles: return "writing data files";
        case TWorkStep::WritingDataFile: return "writing the data file";
        case TWorkStep::EncryptingVideos: return "encrypting videos";
        case TWorkStep::CopyingFiles: return "copying files";
        case TWorkStep::PackingProgram: return "packing the program";
    }
    return "";
}

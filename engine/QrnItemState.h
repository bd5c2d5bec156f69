#pragma once
// The states of an item of the file list and of the video list: what its stored row (or its
// entry in the stored video list) needs at the next save. The numbers are those the log shows.

#include <cstdint>
#include <iosfwd>
#include <string>

enum class TQrnState : std::int32_t {
    Stored = 0,    // has a row and is in the folder
    New = 1,       // found in the folder, not stored yet
    ToDelete = 2,  // has a row, but is gone or removed by the publisher
    Dropped = 3,   // no row (any more); dead, removed later
    Failed = 4,    // storing it failed at the last save
};

// Whether the stored content of a file-list item is current.
enum class TQrnBlobState : std::int32_t {
    Current = 0,  // "ok"
    Refresh = 1,  // "refresh"
    New = 2,      // "new"
    Gone = 3,     // "can not be refreshed"
};

// Stored, new or failed: neither removed nor dropped.
constexpr bool QrnIsLive(TQrnState state) {
    return state == TQrnState::Stored || state == TQrnState::New || state == TQrnState::Failed;
}

constexpr int QrnStateNumber(TQrnState state) { return static_cast<int>(state); }
constexpr int QrnStateNumber(TQrnBlobState state) { return static_cast<int>(state); }

// The number, for test output and logs.
std::ostream& operator<<(std::ostream& out, TQrnState state);
std::ostream& operator<<(std::ostream& out, TQrnBlobState state);

// The file list's text for a BlobState ("???" for values outside 0 to 3).
std::string QrnBlobStateText(TQrnBlobState blobState);
// The data list's texts: the text id of a BlobState (0 for values outside 0 to 3), and the text
// the list shows in the current language (QrnBlobStateText where the language has none).
int QrnBlobStateTextId(TQrnBlobState blobState);
std::string QrnBlobStateListText(TQrnBlobState blobState);

#pragma once
// IQrnStoredFileSink: what a save of the file list hands each stored file to, so that its
// per-file data file is made from the very bytes its row was stored from (TEarlyDataFiles).

#include <string>

class TProjectStore;

// Where the per-file data files of a save are made from the very bytes each row is stored from
// (TEarlyDataFiles).
class IQrnStoredFileSink {
public:
    virtual ~IQrnStoredFileSink() = default;
    // Before the first file is stored, through the save's own connection; once. False (logged):
    // nothing is made.
    virtual bool Start(TProjectStore& project) = 0;
    // The row of the stored name was stored from this file. expectedDigest: SHA-256 the bytes
    // read must have, empty for a private copy that nothing changes. The file stays until Finish.
    virtual void Add(const std::string& id, const std::string& from, const std::string& expectedDigest) = 0;
    // The save is over; committed: its rows are in the file.
    virtual void Finish(bool committed) = 0;
};

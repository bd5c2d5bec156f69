#pragma once
// The reader's functions on its open data file -- reading the shown PDF entry into a memory
// stream, replacing that entry with the edited document, closing the file -- and
// TSavePDFThread, the worker that writes an edited document back while the viewer window
// closes.
//
// The data file is held open in a store owned by the reader's session (ReaderSession.h); the
// functions and the thread work on the store they are given.
// Entry names are taken as they come: the reader cleans the name from its command line once
// (CleanEntryName) and uses that one text for reading and for writing, so an edit can never
// land under a second name.

#include <atomic>
#include <cstdint>
#include <istream>
#include <string>

#include "pdfviewer/PdfControlTypes.h"
#include "reader/ReaderMessages.h"
#include "engine/ThreadBase.h"
#include "engine/ProjectStore.h"

// The entry name as the reader uses it: trimmed, and one trailing "/" removed.
std::string CleanEntryName(const std::string& name);

// Replaces every row whose ID is exactly the entry name by one new row holding the whole stream
// (read from its beginning). One transaction: any failure leaves the old rows as they were.
// False after logging "Error replacing file content of DRELLQRN.".
bool ReplaceEntry(TProjectStore& store, const std::string& entryName, std::istream& stream);

// A new memory stream (TPdfMemoryStream) with the entry's bytes (its positions at the end);
// nullptr when the store is missing or closed or holds no such entry, or on a failure (all
// logged).
TPdfStream ReadEntryToStream(TProjectStore* store, const std::string& entryName);

// Closes the data file; a failure is logged.
void CloseDatabase(TProjectStore& store);

// Result codes of the thread (ResultCode of the base): the outcome of the write-back.
constexpr int kSavePDFOk = 0;
constexpr int kSavePDFFailed = 1;

class TSavePDFThread final : public TWorkerThread {
public:
    // Stores the arguments (result and finished false) and starts the thread at once. The store
    // holds the open data file: the thread is its only user until it has finished, and closes it
    // after a successful replacement (the file is then compacted by path).
    TSavePDFThread(TReaderMessagePost post, TPdfStream stream, std::string entryName, std::string dataFilePath,
                   TProjectStore& store);
    // Waits for the thread's end.
    ~TSavePDFThread() override;

    bool GetResult() const { return result_.load(); }
    bool GetFinished() const { return finished_.load(); }

protected:
    void Execute() override;

private:
    bool WriteBack();
    void Post(int message, std::intptr_t wParam) noexcept;

    TReaderMessagePost post_;
    TPdfStream stream_;
    std::string entryName_;
    std::string dataFilePath_;
    TProjectStore& store_;
    std::atomic<bool> result_{false};
    std::atomic<bool> finished_{false};
};

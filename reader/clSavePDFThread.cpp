#include "reader/clSavePDFThread.h"

#include <optional>
#include <sstream>
#include <stdexcept>

#include "pdfviewer/PdfMemoryStream.h"
#include "engine/acrdbUtils.h"
#include "platform/ZyMemory.h"
#include "shared/core/ZyLog.h"
#include "shared/core/ZyfileText.h"

namespace {

// Unknown exception types still reach the log with a text.
struct TUnknownError : std::runtime_error {
    TUnknownError() : std::runtime_error("unknown error") {}
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string CleanEntryName(const std::string& name) {
    std::string cleaned = TrimText(name);
    if (!cleaned.empty() && cleaned.back() == '/') cleaned.pop_back();
    return cleaned;
}

bool ReplaceEntry(TProjectStore& store, const std::string& entryName, std::istream& stream) {
    try {
        GetLog().Debug("file to replace is " + Quoted(entryName));
        const TProjectFiles files = store.Files();
        // Deleting the old row and inserting the new one commit together or not at all, so a
        // failed insert never leaves the data file without its document.
        TDbSavepoint transaction(files.Database());
        while (files.Delete(entryName)) GetLog().Debug("old entry deleted");
        files.Insert(entryName, DbSourceFromStream(stream));
        transaction.Commit();
        return true;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error replacing file content of DRELLQRN.", e);
    } catch (...) {
        GetLog().ErrorWithException("Error replacing file content of DRELLQRN.", TUnknownError());
    }
    return false;
}

TPdfStream ReadEntryToStream(TProjectStore* store, const std::string& entryName) {
    try {
        if (store == nullptr || !store->IsOpen()) {
            GetLog().Error("Can not get data stream for istream.");
            return nullptr;
        }
        // The bytes go once, straight from the database engine, into a buffer of their final
        // size, which the stream then holds and the viewer takes over as it is: a long manual is
        // tens of MB, and every further copy of it costs as much again.
        const TProjectFiles files = store->Files();
        const std::optional<std::int64_t> size = files.Size(entryName);
        if (!size) {
            GetLog().Error("Can not get data stream for istream.");
            return nullptr;
        }
        QByteArray bytes(static_cast<qsizetype>(*size), Qt::Uninitialized);
        PrefaultForWriting(bytes.data(), static_cast<std::size_t>(bytes.size()));
        if (!files.ReadInto(entryName, bytes.data(), static_cast<std::size_t>(bytes.size()))) {
            GetLog().Error("Can not get data stream for istream.");
            return nullptr;
        }
        auto stream = std::make_shared<TPdfMemoryStream>(std::move(bytes));
        stream->MoveToEnd();
        GetLog().Debug("Data of stream written.");
        return stream;
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error on dealing with external file " + entryName, e);
    } catch (...) {
        GetLog().ErrorWithException("Error on dealing with external file " + entryName, TUnknownError());
    }
    return nullptr;
}

void CloseDatabase(TProjectStore& store) {
    try {
        store.Close();
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error closing database", e);
    } catch (...) {
        GetLog().ErrorWithException("Error closing database", TUnknownError());
    }
}

TSavePDFThread::TSavePDFThread(TReaderMessagePost post, TPdfStream stream, std::string entryName,
                               std::string dataFilePath, TProjectStore& store)
    : post_(std::move(post)),
      stream_(std::move(stream)),
      entryName_(std::move(entryName)),
      dataFilePath_(std::move(dataFilePath)),
      store_(store) {
    if (!Start()) {
        // No thread: report the failed write-back the way a finished thread would, so the window
        // never waits for a thread that does not exist.
        stream_.reset();
        ResultCode = kSavePDFFailed;
        finished_ = true;
        Post(kWmSaveFinished, 0);
    }
}

TSavePDFThread::~TSavePDFThread() { JoinOnDestroy(); }

void TSavePDFThread::Post(int message, std::intptr_t wParam) noexcept {
    try {
        if (post_) post_(message, wParam);
    } catch (...) {
        // A window that cannot be told stays as it is; the result is still readable.
    }
}

void TSavePDFThread::Execute() {
    bool ok = false;
    try {
        ok = WriteBack();
    } catch (...) {
        ok = false;
    }
    result_ = ok;
    ResultCode = ok ? kSavePDFOk : kSavePDFFailed;
    finished_ = true;
    Post(kWmSaveFinished, 0);
}

bool TSavePDFThread::WriteBack() {
    bool result = false;
    try {
        if (entryName_.empty()) {
            GetLog().Error("PDF filename is \"\"");
        } else if (!store_.IsOpen()) {
            GetLog().Error("Table handle is nil!");
        } else if (!stream_) {
            GetLog().Error("Stream is nil!");
        } else {
            GetLog().Debug("Start replacing...");
            Post(kWmSaveProgress, kSaveProgressShow);
            if (!ReplaceEntry(store_, entryName_, *stream_)) {
                GetLog().Error("Fatal error: failed to replace PDF file!");
            } else {
                GetLog().Debug("Close DB for compacting...");
                store_.Close();
                GetLog().Debug("Compacting DB...");
                // Adds one more "deployed" row and compacts; a failure here leaves the new entry in
                // place and is logged by the routine itself.
                PrepareDatabaseForDeployment(dataFilePath_, true);
                GetLog().Debug("PDF file replaced sucessfully");
                result = true;
            }
        }
    } catch (const std::exception& e) {
        GetLog().ErrorWithException("Error writing PDF document", e);
        result = false;
    } catch (...) {
        GetLog().ErrorWithException("Error writing PDF document", TUnknownError());
        result = false;
    }
    stream_.reset();
    Post(kWmSaveProgress, kSaveProgressHide);
    return result;
}

/*
 * Turns the engine's numeric result codes into a message to show and a phrase for the log. Two
 * constant tables hold the rows; the message and meaning functions look a code up by linear
 * search, each with its own fallback for a code without a row. ResultMessageText then turns a
 * message into text through the language object. Apart from that, a mutex-guarded string carries
 * the cause of a failure from the place that records it to whoever takes it.
 */
#include "engine/ResultCodes.h"

#include <iterator>
#include <mutex>

#include "shared/core/language.h"

// The message text ids are those of the generator's text table; a test checks that each has its
// English and German text there.
namespace {

// The row with code -1 must stay last: SaveResultMessage picks it by position, not by its code. A
// new code goes above it.
const TResultCodeRow kSaveRows[] = {
    {kSaveOk, "success", 0, false},
    {kSaveStoreFilesFailed, "storing the file list failed", 1427, false},
    {kSaveUnexpectedError, "unexpected error after the file list was stored", 1582, true},
    {kSaveDeployUnexpectedError, "unexpected error while building the work folder", 1582, true},
    {kSaveOpenDatabaseFailed, "opening the project database failed", 1582, true},
    {kDeployPlayerCopyFailed, "copying the player failed", 1596, false},
    {kDeployDataFileCopyFailed, "copying the project file failed", 1582, true},
    {kDeployPrepareFailed, "preparing the data file failed", 1582, true},
    {kDeploySplitFailed, "splitting into per-file data files failed", 1582, true},
    {kDeployDataFileInUse, "a data file in the work folder is in use", 1596, false},
    {kSaveSettingsOrPdfFailed, "storing the settings or writing the PDF documents failed", 1242, false},
    {kSaveVideoFailed, "storing or encrypting the videos failed", 1973, false},
    {kSaveCancelled, "cancelled; nothing was stored", 575, false},
    {kDeployCancelled, "cancelled while the work folder was built; the project is stored", 576, false},
    {-1, "unknown result code", 1582, true},
};

// There is no catch-all row here, so an unlisted code finds nothing. The publish functions don't
// read CodeAsValue.
const TResultCodeRow kPublishRows[] = {
    {kPublishOk, "success", 0, false},
    {kPublishCopyFailed, "copying into the target folder failed", 1338, false},
    {kPublishTargetMissing, "the target folder does not exist and cannot be created", 1332, false},
    {kPublishUnexpectedError, "unexpected error", 1338, false},
    {kPublishExeBuildFailed, "building the self-extracting program failed", 1338, false},
    {kPublishDataFileInUse, "a data file in the publication folder is in use", 1596, false},
    {kPublishCancelled, "cancelled; the publication was not made", 577, false},
};

// "The project could not be saved: a file could not be written."
constexpr int kSaveFileNotWrittenText = 660;

// Returns a pointer into the constant table, or null when no row has the code; callers must handle
// null.
const TResultCodeRow* FindRow(const TResultCodeRow* rows, std::size_t count, int code) {
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].Code == code) return &rows[i];
    return nullptr;
}

}  // namespace

const TResultCodeRow* SaveResultCodes(std::size_t& count) {
    count = std::size(kSaveRows);
    return kSaveRows;
}

const TResultCodeRow* PublishResultCodes(std::size_t& count) {
    count = std::size(kPublishRows);
    return kPublishRows;
}

TResultMessage SaveResultMessage(int code) {
    TResultMessage message;
    if (code == kSaveOk) return message;
    const TResultCodeRow* row = FindRow(kSaveRows, std::size(kSaveRows), code);
    // A code without a row borrows the last one: 5 gives text 1582 with "5" as its value, since
    // the value comes from the argument and not from the row's -1.
    if (!row || code < 0) row = &kSaveRows[std::size(kSaveRows) - 1];
    message.TextId = row->TextId;
    if (row->CodeAsValue) message.Values.push_back(std::to_string(code));
    return message;
}

TResultMessage SaveResultMessage(int code, const std::string& cause) {
    // The cause only selects the text and is not put into Values; with any other code it is
    // ignored.
    if (code == kSaveSettingsOrPdfFailed && !cause.empty()) return TResultMessage{kSaveFileNotWrittenText, {}};
    return SaveResultMessage(code);
}

TResultMessage PublishResultMessage(int code, const std::string& publishFolder) {
    TResultMessage message;
    const TResultCodeRow* row = FindRow(kPublishRows, std::size(kPublishRows), code);
    // An unlisted code such as 1299 yields no message although IsPublishFailure reports it as a
    // failure, so a missing message doesn't mean success.
    if (!row || code == kPublishOk) return message;
    message.TextId = row->TextId;
    if (code == kPublishTargetMissing) message.Values.push_back(publishFolder);
    return message;
}


bool IsPublishFailure(int code) { return code != kPublishOk; }

std::string SaveResultMeaning(int code) {
    // Negative codes skip the search, so -1 cannot match the table's catch-all row.
    const TResultCodeRow* row = code < 0 ? nullptr : FindRow(kSaveRows, std::size(kSaveRows), code);
    return row ? row->Meaning : "unknown result code";
}

std::string PublishResultMeaning(int code) {
    const TResultCodeRow* row = FindRow(kPublishRows, std::size(kPublishRows), code);
    return row ? row->Meaning : "unknown result code";
}

std::string ResultMessageText(const TResultMessage& message, const TLanguage& language) {
    if (!message.Shown()) return {};
    return language.GetTextFmt(message.TextId, message.Values);
}

namespace {

std::mutex gFailureCauseMutex;
std::string gFailureCause;

}  // namespace

void RecordFailureCause(const std::string& cause) {
    std::lock_guard<std::mutex> lock(gFailureCauseMutex);
    // An empty cause leaves the slot free for the next one.
    if (gFailureCause.empty()) gFailureCause = cause;
}

std::string TakeFailureCause() {
    std::lock_guard<std::mutex> lock(gFailureCauseMutex);
    std::string cause;
    // Swapping under the lock reads and empties in one step, so a cause recorded by another thread
    // meanwhile isn't wiped unread. A second call returns an empty string until something new is
    // recorded.
    cause.swap(gFailureCause);
    return cause;
}

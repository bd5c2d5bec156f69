#pragma once
// Result codes of the engine's operations and the messages the generator window shows for them.
//
// Two tables: saving and deploying (SaveProject, thrdSaveProject, DeployWorkFolder) and publishing
// (thrdCopyDeployFiles). The open thread only says whether the lists were read (kOpenOk or
// kOpenListsNotRead); it has no message of its own. The mapping functions are pure: a
// code (and, for 1202, the publication folder) gives the text id and the values for "$1"; the
// window fetches the text in its language and shows it.

#include <cstddef>
#include <string>

#include "platform/ZyTypes.h"

class TLanguage;

// Saving and deploying.
constexpr int kSaveOk = 0;
constexpr int kSaveStoreFilesFailed = 1;        // storing the file list into tblData failed
constexpr int kSaveUnexpectedError = 2;         // an unexpected error after the file list was stored
constexpr int kSaveDeployUnexpectedError = 3;   // an unexpected error while the work folder was built
constexpr int kSaveOpenDatabaseFailed = 4;      // opening the project database failed
constexpr int kDeployPlayerCopyFailed = 11;     // copying the player failed
constexpr int kDeployDataFileCopyFailed = 12;   // copying the project file failed
constexpr int kDeployPrepareFailed = 13;        // preparing the copied data file failed
constexpr int kDeploySplitFailed = 15;          // splitting into per-file data files failed
constexpr int kDeployDataFileInUse = 16;        // a data file in the work folder is open in a reader
constexpr int kSaveSettingsOrPdfFailed = 31;    // storing the settings, or writing the PDFs out, failed
constexpr int kSaveVideoFailed = 77;            // storing the video list or encrypting the videos failed
constexpr int kSaveCancelled = 90;              // cancelled between files before anything was stored
constexpr int kDeployCancelled = 91;            // cancelled while the work folder was built (the project is stored)

// Publishing.
constexpr int kPublishOk = 0;
constexpr int kPublishCopyFailed = 1201;        // copying into the target folder failed
constexpr int kPublishTargetMissing = 1202;     // the target folder does not exist and cannot be made
constexpr int kPublishUnexpectedError = 1203;   // an unexpected error
constexpr int kPublishExeBuildFailed = 1204;    // the single-file program could not be built
constexpr int kPublishDataFileInUse = 1205;     // a data file in the publication folder is open in a reader
constexpr int kPublishCancelled = 1206;         // cancelled between files; nothing of it is left

// Reading a project's lists (thrdOpenProject).
constexpr int kOpenOk = 0;
constexpr int kOpenListsNotRead = 1;            // the file list (or the video list) was not read whole

// One row of a table.
struct TResultCodeRow {
    int Code = 0;
    const char* Meaning = "";
    int TextId = 0;       // message shown, 0 for none
    bool CodeAsValue = false;   // "$1" is the code in decimal
};

// The rows, in code order. The save table ends with the row of every other code (Code -1).
const TResultCodeRow* SaveResultCodes(std::size_t& count);
const TResultCodeRow* PublishResultCodes(std::size_t& count);

// The message for a code: TextId 0 means no message.
struct TResultMessage {
    int TextId = 0;
    TStrings Values;      // "$1", "$2", ... in order
    bool Shown() const { return TextId != 0; }
};

// Save and deploy codes: 1 -> 1427, 11 and 16 -> 1596, 31 -> 1242, 77 -> 1973, 90 -> 575, 91 -> 576,
// 0 -> none, any other code -> 1582 with the code as "$1".
TResultMessage SaveResultMessage(int code);
// The same, for a save whose cause is known (what the system said, with the path): a failure to
// write the project or the work folder (31) is then told as such (text 660, the cause shown with
// it) instead of 1242's advice.
TResultMessage SaveResultMessage(int code, const std::string& cause);
// Publish codes: 1201, 1203 and 1204 -> 1338, 1202 -> 1332 with the publication folder as "$1",
// 1205 -> 1596 (the generator shows it below the file's name), 1206 -> 577, 0 and any other code
// -> none. Every non-zero code is a failure (IsPublishFailure).
TResultMessage PublishResultMessage(int code, const std::string& publishFolder);
bool IsPublishFailure(int code);
// What the code means, for log lines ("unknown result code" for codes of no row).
std::string SaveResultMeaning(int code);
std::string PublishResultMeaning(int code);

// The message text in the language's current language with the values filled in; empty when
// the message is not shown.
std::string ResultMessageText(const TResultMessage& message, const TLanguage& language);

// The operating system's cause behind a failed save or deploy step ("No space left on device:
// /path", "Permission denied: /path"), as logged where the failure happened. The documented
// messages stay as they are; the cause is for the log and for unattended runs, which print it
// with the message. The first cause recorded is kept (later failures usually follow from it)
// until it is taken; SaveProject clears it at its start. Safe from any thread.
void RecordFailureCause(const std::string& cause);
std::string TakeFailureCause();

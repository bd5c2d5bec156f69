#pragma once
// Storing the file list into the project (unit QrnFilesSave): tblData brought in line with a
// TQrnFiles, all in one transaction of the database (one commit at the end). What happens to
// each row and item is planned first (PlanSave, QrnSavePlan.h), then done; each stored item
// replaces its row in a savepoint of its own, its bytes made by the store transform for its kind
// (PDF security, Office ribbon) on a temporary copy: nothing in the base folder is ever changed.

#include <string>

#include "engine/QrnStoreTransform.h"
#include "engine/QrnStoredFileSink.h"

class TProjectStore;
class TQrnConfig;
class TQrnFile;
class TQrnFiles;
class TWorkProgress;

// The settings storing uses, taken from the project's record: the passwords and permissions of
// PDF, Excel and PowerPoint files, and whether PDF documents are secured (the reader shows them
// and the project does not ask otherwise).
TQrnStoreSettings StoreSettingsFrom(const TQrnConfig& config);

// What one save of the list is given.
struct TQrnSaveInputs {
    TQrnStoreSettings Settings;
    // Told each file to store; its cancel flag stops the save between files (and between the
    // blocks of one), undoing all of it. Not owned; empty: none.
    TWorkProgress* Progress = nullptr;
    // Given each file stored (not owned; empty: none).
    IQrnStoredFileSink* EarlyDataFiles = nullptr;
};

struct TQrnSaveResult {
    bool Saved = false;
    // The cancel flag stopped the save: the file and the items are as they were before it.
    bool Cancelled = false;
    int DeleteCount = 0;  // rows deleted or replaced
};

// Brings tblData of the open project in line with the list. Each stored item replaces its row in
// a savepoint of its own inside the one transaction, so an item that fails, and every item after
// it, keeps its old row, while the rows stored before it stay stored; a failure of the database
// itself (or of the commit) leaves the file and the items as they were before the save.
// A stored file marked for refresh whose source (size, modification time, content) and storing
// settings are those its row was made from keeps its row and becomes current; a stored PDF,
// PowerPoint or Excel file whose storing settings changed since its row was made is stored again
// even when it was not marked. MarkTypeForRefresh always stores again. A list that was not read
// whole (Loaded false) stores nothing, since an item missing from it would delete its row.
TQrnSaveResult SaveFilesIntoTable(TQrnFiles& files, TProjectStore& store, const TQrnSaveInputs& inputs);

// Stores the item as a new row of tblData when it needs storing, with the settings' transform
// for its kind on a temporary copy. True when nothing was needed or the row was stored; false
// (State 4, row not added) when storing failed.
bool StoreFileIntoTable(TQrnFile& item, TProjectStore& store, const TQrnStoreSettings& settings);

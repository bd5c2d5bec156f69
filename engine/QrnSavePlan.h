#pragma once
// The save of the file list as a plan: from the items, the rows of tblData, the stamps of the
// stored rows and today's settings, what happens to each row (keep, delete, or replace together
// with storing its item) and which items are stored as a new row. The plan is made without
// touching the database or the files; SaveFilesIntoTable (QrnFilesSave.h) carries it out.
//
// The rules, for one item and its row:
//   new (no row)                        -> insert
//   new, a row exists                   -> replace (logged as an error)
//   stored, current                     -> keep
//   stored, marked for refresh          -> replace, or keep when its source and settings are
//                                          those the row was made from
//   stored, current, made with other settings (PDF, Office) -> replace (kept when the file is gone)
//   stored, file gone                   -> keep
//   to delete / dropped, a row exists   -> delete
//   to delete, no row                   -> dropped (logged as a warning)
//   failed, marked for refresh or new   -> replace when a row exists, else nothing
//   a row without an item               -> delete (logged as an error)

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/QrnItemState.h"
#include "engine/QrnStoreStamp.h"

// One item of the list as the planner sees it.
struct TQrnPlanItem {
    // Views of text the caller keeps while the plan is made (a list of tens of thousands of
    // files is planned without a copy of every name).
    std::string_view Filename;  // stored name
    TQrnState State = TQrnState::New;
    TQrnBlobState BlobState = TQrnBlobState::Current;
    bool ForceStore = false;  // MarkTypeForRefresh: store again even when nothing changed
    // The digest of the settings today's save stores its kind with, and whether settings can
    // change its stored bytes at all (PDF and Office files).
    std::string_view SettingsKey;
    bool SettingsShaped = false;
    // The source file as it is now, where QrnSourceWanted asks for it: whether it exists, its
    // size and time, and, where QrnDigestWanted asks for it, its digest.
    bool Exists = false;
    std::optional<TQrnStoreStamp> Source;
};

// A row of tblData and its item (the first whose name equals the row's ignoring case), -1 none.
struct TQrnPlanRow {
    std::string Id;
    int Item = -1;
};

enum class TQrnRowAction { Keep, Delete, Replace };

// Why a row gets its action; each reason has its own log lines.
enum class TQrnRowReason {
    Current,            // keep: the row is current (or its file is gone)
    Unchanged,          // keep: marked for refresh, but nothing changed since it was stored
    OtherSettingsGone,  // keep: made with other settings, but the file cannot be found
    NoItem,             // delete: no item has the row's name
    Removed,            // delete: the item was removed
    New,                // replace: the item is new, yet a row exists
    Modified,           // replace: the item's content has to be stored again
    OtherSettings,      // replace: made with other settings than today's
};

struct TQrnRowStep {
    std::string Id;
    int Item = -1;
    TQrnRowAction Action = TQrnRowAction::Keep;
    TQrnRowReason Reason = TQrnRowReason::Current;
};

struct TQrnItemStep {
    // The item's states once the rows are planned. When the save comes to the item, a replaced
    // row or DroppedWithoutRow leaves it dropped before it is stored.
    TQrnState State = TQrnState::New;
    TQrnBlobState BlobState = TQrnBlobState::Current;
    bool Found = false;  // one of the rows is its
    // Rows deleted together with storing it (in one savepoint), in table order.
    std::vector<std::string> Replace;
    // It was to be deleted but has no row: it is dropped, with a warning.
    bool DroppedWithoutRow = false;
    // It is stored as a new row.
    bool Store = false;
};

struct TQrnSavePlan {
    std::vector<TQrnRowStep> Rows;    // in the order of the rows given
    std::vector<TQrnItemStep> Items;  // in the order of the items given
};

// Whether the planner needs to know the item's source file (existence, size and time): a stored
// item marked for refresh whose stamp names today's settings, or a current PDF or Office file
// whose stamp names other settings.
bool QrnSourceWanted(const TQrnPlanItem& item, const TQrnStoreStamp* stamp);
// Whether the planner needs the digest of the item's source: a refresh candidate whose size and
// time are still those of its stamp.
bool QrnDigestWanted(const TQrnPlanItem& item, const TQrnStoreStamp* stamp);

TQrnSavePlan PlanSave(const std::vector<TQrnPlanItem>& items, const std::vector<TQrnPlanRow>& rows,
                      const TQrnStoreStamps& stamps);

// The item needs a new row in these states (a replaced row leaves it dropped first).
bool QrnWantsStoring(TQrnState state, TQrnBlobState blobState);

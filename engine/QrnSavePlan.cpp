#include "engine/QrnSavePlan.h"

namespace {

bool RefreshCandidate(const TQrnPlanItem& item, const TQrnStoreStamp* stamp) {
    return item.State == TQrnState::Stored && !item.ForceStore && item.BlobState == TQrnBlobState::Refresh && stamp &&
           stamp->settings == item.SettingsKey;
}

bool MadeWithOtherSettings(const TQrnPlanItem& item, const TQrnStoreStamp* stamp) {
    return item.State == TQrnState::Stored && !item.ForceStore && item.BlobState == TQrnBlobState::Current &&
           item.SettingsShaped && (stamp == nullptr || stamp->settings != item.SettingsKey);
}

bool SameSizeAndTime(const TQrnPlanItem& item, const TQrnStoreStamp& stamp) {
    return item.Source && item.Source->size == stamp.size && item.Source->mtime == stamp.mtime;
}

// The row was made from the file as it is now, with today's settings.
bool UnchangedSinceStored(const TQrnPlanItem& item, const TQrnStoreStamp& stamp) {
    return stamp.settings == item.SettingsKey && SameSizeAndTime(item, stamp) && !item.Source->digest.empty() &&
           item.Source->digest == stamp.digest;
}

}  // namespace

bool QrnSourceWanted(const TQrnPlanItem& item, const TQrnStoreStamp* stamp) {
    return RefreshCandidate(item, stamp) || MadeWithOtherSettings(item, stamp);
}

bool QrnDigestWanted(const TQrnPlanItem& item, const TQrnStoreStamp* stamp) {
    return RefreshCandidate(item, stamp) && SameSizeAndTime(item, *stamp);
}

bool QrnWantsStoring(TQrnState state, TQrnBlobState blobState) {
    if (state == TQrnState::ToDelete) state = TQrnState::Dropped;
    return state == TQrnState::New || ((state == TQrnState::Stored || state == TQrnState::Dropped) &&
                                       (blobState == TQrnBlobState::Refresh || blobState == TQrnBlobState::New));
}

TQrnSavePlan PlanSave(const std::vector<TQrnPlanItem>& items, const std::vector<TQrnPlanRow>& rows,
                      const TQrnStoreStamps& stamps) {
    TQrnSavePlan plan;
    plan.Items.reserve(items.size());
    for (const TQrnPlanItem& item : items) {
        TQrnItemStep step;
        step.State = item.State;
        step.BlobState = item.BlobState;
        plan.Items.push_back(std::move(step));
    }

    // The rows, in table order. An item whose state a row changed meets its next row (a name
    // that differs only in case) in the changed state.
    plan.Rows.reserve(rows.size());
    for (const TQrnPlanRow& row : rows) {
        TQrnRowStep& step = plan.Rows.emplace_back();
        step.Id = row.Id;
        step.Item = row.Item;
        if (row.Item < 0 || row.Item >= static_cast<int>(items.size())) {
            step.Item = -1;
            step.Action = TQrnRowAction::Delete;
            step.Reason = TQrnRowReason::NoItem;
            continue;
        }
        const TQrnPlanItem& item = items[static_cast<std::size_t>(row.Item)];
        TQrnItemStep& itemStep = plan.Items[static_cast<std::size_t>(row.Item)];
        itemStep.Found = true;
        const bool removed = itemStep.State == TQrnState::ToDelete || itemStep.State == TQrnState::Dropped;

        // What the stamps tell: only for the row under the item's own name.
        TQrnPlanItem now = item;
        now.State = itemStep.State;
        now.BlobState = itemStep.BlobState;
        bool otherSettings = false;
        if (row.Id == item.Filename) {
            const auto found = stamps.find(row.Id);
            const TQrnStoreStamp* stamp = found == stamps.end() ? nullptr : &found->second;
            if (RefreshCandidate(now, stamp) && UnchangedSinceStored(now, *stamp)) {
                itemStep.BlobState = TQrnBlobState::Current;
                step.Reason = TQrnRowReason::Unchanged;
                continue;
            }
            if (MadeWithOtherSettings(now, stamp)) {
                if (item.Exists) {
                    itemStep.BlobState = TQrnBlobState::Refresh;
                    otherSettings = true;
                } else {
                    step.Reason = TQrnRowReason::OtherSettingsGone;
                    continue;
                }
            }
        }

        if (removed) {
            itemStep.State = TQrnState::Dropped;
            step.Action = TQrnRowAction::Delete;
            step.Reason = TQrnRowReason::Removed;
            continue;
        }
        if (itemStep.State == TQrnState::New) {
            step.Reason = TQrnRowReason::New;
        } else if (itemStep.BlobState == TQrnBlobState::Current || itemStep.BlobState == TQrnBlobState::Gone) {
            continue;  // stored or failed, and current
        } else {
            step.Reason = otherSettings ? TQrnRowReason::OtherSettings : TQrnRowReason::Modified;
        }
        step.Action = TQrnRowAction::Replace;
        itemStep.Replace.push_back(row.Id);
    }

    // The items, in list order. A replaced row leaves its item dropped until it is stored again;
    // that happens when the save comes to the item, as does the dropping of an item to be
    // deleted that has no row, so the states stay as planned here for items a failure stops.
    for (TQrnItemStep& step : plan.Items) {
        const TQrnState atItsTurn = step.Replace.empty() ? step.State : TQrnState::Dropped;
        step.DroppedWithoutRow = atItsTurn == TQrnState::ToDelete;
        step.Store = QrnWantsStoring(atItsTurn, step.BlobState);
    }
    return plan;
}

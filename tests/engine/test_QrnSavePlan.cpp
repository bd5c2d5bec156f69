// The save planner on its own: for every state of an item, its row and its stamp, what happens to
// the row (keep, delete, replace) and whether the item is stored, without a database or a file.

#include "engine/QrnSavePlan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using S = TQrnState;
using B = TQrnBlobState;
using A = TQrnRowAction;
using R = TQrnRowReason;

// Settings keys are plain strings here: the items carry this one as the current key, and a stamp
// with another string counts as stored under other settings.
const std::string kToday = "settings today";
const TQrnStoreStamp kStamp{100, 5000, "digest", kToday};

// The source as it is now, relative to kStamp.
enum class Source { Unknown, Same, OtherContent, OtherSize, Missing };

// The first half of a case describes the item, its row and the stamp of that row; the second half
// is what the plan must say. An empty stamp together with OwnRow means a stored row about which
// nothing was recorded.
struct Case {
    const char* name;
    S state;
    B blob;
    bool force;   // MarkTypeForRefresh
    bool shaped;  // PDF or Office file
    enum { NoRow, OwnRow, CaseVariantRow } row;
    std::optional<TQrnStoreStamp> stamp;
    Source source;
    // Expected
    std::optional<A> action;  // none without a row
    // Compared only when the case has a row. The NoRow cases carry R::Current merely to fill the
    // field.
    R reason;
    bool store;
    S stateAfter;  // once the rows are planned
    B blobAfter;
    // True for an item marked for deletion that has no row: nothing is there to delete, so its
    // state stays ToDelete in the plan and this flag reports it instead.
    bool droppedWithoutRow;
};

// Content and size stay those of kStamp, so the settings are the only possible cause of a
// different plan.
TQrnStoreStamp WithSettings(const std::string& settings) {
    TQrnStoreStamp stamp = kStamp;
    stamp.settings = settings;
    return stamp;
}

TQrnPlanItem PlanItem(const Case& c) {
    TQrnPlanItem item;
    item.Filename = c.name;
    item.State = c.state;
    item.BlobState = c.blob;
    item.ForceStore = c.force;
    item.SettingsShaped = c.shaped;
    item.SettingsKey = kToday;
    // Source::Unknown counts as existing. It differs from Missing only here, as both leave
    // item.Source unset.
    item.Exists = c.source != Source::Missing;
    TQrnStoreStamp now = kStamp;
    // A source has content but no settings; today's settings reach the planner through SettingsKey
    // instead.
    now.settings.clear();
    switch (c.source) {
        case Source::Same: item.Source = now; break;
        // The size stays equal, so only the digest can reveal this change.
        case Source::OtherContent: now.digest = "other"; item.Source = now; break;
        // A size of 101 already proves the change against kStamp, so the planner has to decide
        // without a digest.
        case Source::OtherSize: now.size = 101; now.digest.clear(); item.Source = now; break;
        case Source::Unknown:
        case Source::Missing: break;
    }
    return item;
}

}  // namespace

TEST(QrnSavePlan, EachItemAndItsRowGetTheirStep) {
    // For a stored item to refresh, an equal source keeps the row and turns the blob state to
    // Current. A force flag, no stamp or a row name in other letter case replaces the row even
    // though the source is the same. For a shaped item that is Current, "settings before" against
    // "settings today" leads to a replacement and the blob state Refresh, but only while the
    // source exists; when it is gone, the old row is kept, since there is nothing to store in its
    // place.
    const std::vector<Case> cases = {
        // new
        {"new.txt", S::New, B::New, false, false, Case::NoRow, {}, Source::Unknown, {}, R::Current, true, S::New, B::New, false},
        {"new-with-row.txt", S::New, B::New, false, false, Case::OwnRow, {}, Source::Unknown, A::Replace, R::New, true, S::New, B::New, false},
        {"new-current-with-row.txt", S::New, B::Current, false, false, Case::OwnRow, {}, Source::Unknown, A::Replace, R::New, false, S::New, B::Current, false},
        // unchanged
        {"stored.txt", S::Stored, B::Current, false, false, Case::OwnRow, kStamp, Source::Unknown, A::Keep, R::Current, false, S::Stored, B::Current, false},
        {"refresh-unchanged.txt", S::Stored, B::Refresh, false, false, Case::OwnRow, kStamp, Source::Same, A::Keep, R::Unchanged, false, S::Stored, B::Current, false},
        {"gone.txt", S::Stored, B::Gone, false, false, Case::OwnRow, kStamp, Source::Missing, A::Keep, R::Current, false, S::Stored, B::Gone, false},
        // changed
        {"refresh-other-content.txt", S::Stored, B::Refresh, false, false, Case::OwnRow, kStamp, Source::OtherContent, A::Replace, R::Modified, true, S::Stored, B::Refresh, false},
        {"refresh-other-size.txt", S::Stored, B::Refresh, false, false, Case::OwnRow, kStamp, Source::OtherSize, A::Replace, R::Modified, true, S::Stored, B::Refresh, false},
        {"refresh-no-stamp.txt", S::Stored, B::Refresh, false, false, Case::OwnRow, {}, Source::Same, A::Replace, R::Modified, true, S::Stored, B::Refresh, false},
        {"refresh-forced.pptx", S::Stored, B::Refresh, true, true, Case::OwnRow, kStamp, Source::Same, A::Replace, R::Modified, true, S::Stored, B::Refresh, false},
        {"refresh-case-variant.txt", S::Stored, B::Refresh, false, false, Case::CaseVariantRow, kStamp, Source::Same, A::Replace, R::Modified, true, S::Stored, B::Refresh, false},
        // refreshed by settings
        {"other-settings.pdf", S::Stored, B::Current, false, true, Case::OwnRow, WithSettings("settings before"), Source::Same, A::Replace, R::OtherSettings, true, S::Stored, B::Refresh, false},
        {"no-stamp.xlsx", S::Stored, B::Current, false, true, Case::OwnRow, {}, Source::Same, A::Replace, R::OtherSettings, true, S::Stored, B::Refresh, false},
        {"other-settings-gone.pdf", S::Stored, B::Current, false, true, Case::OwnRow, WithSettings("settings before"), Source::Missing, A::Keep, R::OtherSettingsGone, false, S::Stored, B::Current, false},
        {"refresh-other-settings.pdf", S::Stored, B::Refresh, false, true, Case::OwnRow, WithSettings("settings before"), Source::Same, A::Replace, R::Modified, true, S::Stored, B::Refresh, false},
        {"plain-no-stamp.txt", S::Stored, B::Current, false, false, Case::OwnRow, {}, Source::Unknown, A::Keep, R::Current, false, S::Stored, B::Current, false},
        // deleted
        {"to-delete.txt", S::ToDelete, B::Current, false, false, Case::OwnRow, kStamp, Source::Unknown, A::Delete, R::Removed, false, S::Dropped, B::Current, false},
        {"to-delete-no-row.txt", S::ToDelete, B::Gone, false, false, Case::NoRow, {}, Source::Unknown, {}, R::Current, false, S::ToDelete, B::Gone, true},
        {"dropped.txt", S::Dropped, B::Gone, false, false, Case::OwnRow, {}, Source::Unknown, A::Delete, R::Removed, false, S::Dropped, B::Gone, false},
        {"dropped-no-row.txt", S::Dropped, B::Current, false, false, Case::NoRow, {}, Source::Unknown, {}, R::Current, false, S::Dropped, B::Current, false},
        // failed
        {"failed-refresh.txt", S::Failed, B::Refresh, false, false, Case::OwnRow, kStamp, Source::Same, A::Replace, R::Modified, true, S::Failed, B::Refresh, false},
        {"failed-new.txt", S::Failed, B::New, false, false, Case::OwnRow, {}, Source::Unknown, A::Replace, R::Modified, true, S::Failed, B::New, false},
        {"failed-kept.txt", S::Failed, B::Current, false, false, Case::OwnRow, kStamp, Source::Unknown, A::Keep, R::Current, false, S::Failed, B::Current, false},
        {"failed-no-row.txt", S::Failed, B::Refresh, false, false, Case::NoRow, {}, Source::Unknown, {}, R::Current, false, S::Failed, B::Refresh, false},
    };

    std::vector<TQrnPlanItem> items;
    std::vector<TQrnPlanRow> rows;
    TQrnStoreStamps stamps;
    // Cases without a row make the row indexes fall behind the case indexes: case 0 has none and
    // stays -1, case 1 gets row 0.
    std::vector<int> rowOf(cases.size(), -1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        items.push_back(PlanItem(c));
        std::string id = c.name;
        // Raises the first letter, so "refresh-case-variant.txt" has the row
        // "Refresh-case-variant.txt". This works only for names that begin with a lower-case ASCII
        // letter.
        if (c.row == Case::CaseVariantRow) id[0] = static_cast<char>(id[0] - 'a' + 'A');
        if (c.row != Case::NoRow) {
            rowOf[i] = static_cast<int>(rows.size());
            // The row names its item by index. The planner gets this match ready made, which is
            // why the case variant still belongs to its item.
            rows.push_back({id, static_cast<int>(i)});
        }
        // Stamps are keyed by the id of the row and not by the file name of the item; for the case
        // variant the two differ.
        if (c.stamp) stamps[id] = *c.stamp;
    }
    // A row without an item has the index -1. It is added last, because the checks at the end read
    // it with back() and the indexes in rowOf must not shift.
    rows.push_back({"orphan.txt", -1});
    stamps["orphan.txt"] = kStamp;

    const TQrnSavePlan plan = PlanSave(items, rows, stamps);
    // The checks below find steps by position, so the plan must hold one step for each row and
    // each item, in the order given.
    ASSERT_EQ(plan.Rows.size(), rows.size());
    ASSERT_EQ(plan.Items.size(), items.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const TQrnItemStep& step = plan.Items[i];
        EXPECT_EQ(step.Store, c.store);
        EXPECT_EQ(step.State, c.stateAfter);
        EXPECT_EQ(step.BlobState, c.blobAfter);
        EXPECT_EQ(step.DroppedWithoutRow, c.droppedWithoutRow);
        EXPECT_EQ(step.Found, c.row != Case::NoRow);
        if (rowOf[i] < 0) {
            // This checks the table itself: a case without a row must not expect a row action.
            EXPECT_FALSE(c.action.has_value());
            EXPECT_TRUE(step.Replace.empty());
            continue;
        }
        const TQrnRowStep& row = plan.Rows[static_cast<std::size_t>(rowOf[i])];
        EXPECT_EQ(row.Item, static_cast<int>(i));
        ASSERT_TRUE(c.action.has_value());
        EXPECT_EQ(row.Action, *c.action);
        EXPECT_EQ(row.Reason, c.reason);
        // A replaced row goes in the savepoint of its item's storing.
        EXPECT_EQ(step.Replace, row.Action == A::Replace ? std::vector<std::string>{row.Id} : std::vector<std::string>{});
    }
    // The orphan goes although it has a stamp; a stamp alone does not keep a row.
    EXPECT_EQ(plan.Rows.back().Action, A::Delete);
    EXPECT_EQ(plan.Rows.back().Reason, R::NoItem);
    EXPECT_EQ(plan.Rows.back().Item, -1);
}

TEST(QrnSavePlan, TwoRowsOfOneItemAreBothReplacedOrBothDeleted) {
    // Rows whose names differ only in case belong to the same item.
    std::vector<TQrnPlanItem> items(2);
    items[0].Filename = "deck.pptx";
    items[0].State = S::Stored;
    items[0].BlobState = B::Refresh;
    items[1].Filename = "old.txt";
    items[1].State = S::ToDelete;
    // The rows of the two items alternate, so the planner has to collect them by item index and
    // not by neighbourhood: rows 0 and 2 go to the deck, rows 1 and 3 to the old text file.
    const std::vector<TQrnPlanRow> rows = {{"Deck.pptx", 0}, {"old.txt", 1}, {"deck.pptx", 0}, {"OLD.TXT", 1}};
    // No stamps are passed, so nothing proves the deck unchanged and both its rows have to be
    // replaced.
    const TQrnSavePlan plan = PlanSave(items, rows, {});
    // The ids keep the order and the letter case of the rows, since each names a row of its own.
    EXPECT_EQ(plan.Items[0].Replace, (std::vector<std::string>{"Deck.pptx", "deck.pptx"}));
    EXPECT_TRUE(plan.Items[0].Store);
    for (std::size_t i : {1u, 3u}) {
        EXPECT_EQ(plan.Rows[i].Action, A::Delete);
        EXPECT_EQ(plan.Rows[i].Reason, R::Removed);
    }
    EXPECT_EQ(plan.Items[1].State, S::Dropped);
    EXPECT_FALSE(plan.Items[1].Store);
}

TEST(QrnSavePlan, TheSourceAndItsDigestAreAskedForOnlyWhereTheyDecide) {
    // An item is asked about twice: whether its source has to be looked at, and whether the digest
    // of its content is needed too.
    struct Probe {
        const char* name;
        S state;
        B blob;
        bool force, shaped;
        std::optional<TQrnStoreStamp> stamp;
        Source source;
        bool sourceWanted, digestWanted;
    };
    // With the blob state Refresh, the digest is wanted only while everything else is equal: size
    // 101 against 100 settles it, and other settings, a missing stamp or the force flag settle it
    // before the source is looked at. A shaped Current item with other settings needs the source
    // only to learn whether it still exists.
    const std::vector<Probe> probes = {
        {"refresh candidate", S::Stored, B::Refresh, false, false, kStamp, Source::Same, true, true},
        {"refresh, size changed", S::Stored, B::Refresh, false, false, kStamp, Source::OtherSize, true, false},
        {"refresh, other settings", S::Stored, B::Refresh, false, true, WithSettings("before"), Source::Same, false, false},
        {"refresh, no stamp", S::Stored, B::Refresh, false, false, {}, Source::Same, false, false},
        {"refresh, forced", S::Stored, B::Refresh, true, false, kStamp, Source::Same, false, false},
        {"current, shaped, other settings", S::Stored, B::Current, false, true, WithSettings("before"), Source::Same, true, false},
        {"current, shaped, same settings", S::Stored, B::Current, false, true, kStamp, Source::Same, false, false},
        {"current, plain", S::Stored, B::Current, false, false, {}, Source::Same, false, false},
        {"new", S::New, B::New, false, true, {}, Source::Same, false, false},
        {"failed", S::Failed, B::Refresh, false, false, kStamp, Source::Same, false, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        // Built only so that PlanItem can be reused; the row and the expected values are fillers
        // that nothing reads.
        Case c{p.name, p.state, p.blob, p.force, p.shaped, Case::OwnRow, p.stamp, p.source, {}, R::Current, false,
               p.state, p.blob, false};
        const TQrnPlanItem item = PlanItem(c);
        // A null pointer stands for a row without a stamp.
        const TQrnStoreStamp* stamp = p.stamp ? &*p.stamp : nullptr;
        EXPECT_EQ(QrnSourceWanted(item, stamp), p.sourceWanted);
        EXPECT_EQ(QrnDigestWanted(item, stamp), p.digestWanted);
    }
}

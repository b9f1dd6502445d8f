// The report view's index operations: rows in and out, the kept indexes and their sort, lines, expansion,
// selection, enumeration, the temporary index and the default hooks of the index.

#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/reportview/ZivAbstractReportView.h"
#include "app/widgets/reportview/ZivRvIndex.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace kx::widgets {

namespace {

// Raises a counter for its lifetime, also when an exception passes.
class CountGuard {
public:
    // Guards nest: the counter goes up by one for each live guard, so an inner scope that ends
    // does not clear the state an outer scope still needs. GetIsBusy therefore tests for a value
    // above zero.
    explicit CountGuard(int32_t& count) : count_(count) { ++count_; }
    ~CountGuard() { --count_; }
    // A copy would lower the counter a second time for a single raise, so copying is ruled out.
    CountGuard(const CountGuard&) = delete;
    CountGuard& operator=(const CountGuard&) = delete;

private:
    int32_t& count_;
};

// What a line of the tree shows: a group (with its first row) or a row of a group of rows.
struct LineTarget {
    // Set when the line is a group's own line. A row line leaves it null, so callers test group
    // first and look at row afterwards.
    TZivRvIndexGroup* group = nullptr;
    // Also filled for a group line, with the group's first row; a non-null row alone does not mean
    // that the line is a row line.
    void* row = nullptr;
    bool found = false;
};

// Line 0 of a group is the group itself; its lines follow when it is expanded.
LineTarget Locate(TZivRvIndexGroup* group, int32_t line) {
    while (true) {
        if (line == 0) {
            return {group, group->FirstRow(), true};
        }
        // A collapsed group has no lines below its own, so any line other than 0 finds nothing
        // there.
        if (!group->Expanded() || line < 0) {
            return {};
        }
        --line;
        if (!group->HoldsSubGroups()) {
            if (line < group->GetCount()) {
                return {nullptr, group->RowAt(line), true};
            }
            return {};
        }
        TZivRvIndexGroup* next = nullptr;
        for (int32_t i = 0; i < group->GetCount(); ++i) {
            TZivRvIndexGroup* sub = group->SubGroup(i);
            const int32_t lines = sub->GetLines();
            if (line < lines) {
                next = sub;
                break;
            }
            // Skips the whole subtree of this subgroup, so that line becomes relative to the next
            // sibling.
            line -= lines;
        }
        if (next == nullptr) {
            return {};
        }
        group = next;
    }
}

// A public line (0: the first visible line) of an index; a negative line shows nothing, since the root's own
// line is hidden.
LineTarget LocateLine(const TRvIndex* index, int32_t line) {
    if (index == nullptr || line < 0) {
        return {};
    }
    return Locate(index->Root(), line + 1);
}

// Rows below a group in display order, collapsed groups included.
void CollectRows(const TZivRvIndexGroup* group, std::vector<void*>& rows) {
    for (int32_t i = 0; i < group->GetCount(); ++i) {
        if (group->HoldsSubGroups()) {
            CollectRows(group->SubGroup(i), rows);
        } else {
            rows.push_back(group->RowAt(i));
        }
    }
}

// Lists the group itself before its subgroups, at every depth and whether or not they are
// expanded. Find calls it before and after its trial placement and compares the two lists to see
// which groups the trial opened.
void CollectGroups(TZivRvIndexGroup* group, std::vector<TZivRvIndexGroup*>& groups) {
    groups.push_back(group);
    if (group->HoldsSubGroups()) {
        for (int32_t i = 0; i < group->GetCount(); ++i) {
            CollectGroups(group->SubGroup(i), groups);
        }
    }
}

// Drops the sort direction so that the bare view-field number can be compared with the number of
// view fields: -3 and 3 both give 3.
int32_t AbsoluteColumn(int32_t column) {
    return column < 0 ? -column : column;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Default hooks

int32_t TZivAbstractReportView::DoCompareFields(void* data1, void* data2, int32_t fieldIndex) {
    // Stays 0 when there is no handler, so all rows then compare as equal.
    int32_t result = 0;
    if (OnCompareFields) {
        OnCompareFields(this, data1, data2, fieldIndex, result);
    }
    return result;
}

bool TZivAbstractReportView::GetSortKeys(int32_t, void* const*, size_t, TZivRvSortKey*) {
    return false;
}

bool TZivAbstractReportView::DoFilter(void* data, int32_t filterIndex) {
    // At design time every row passes, and this test comes first so that a view with a filter
    // number does not raise there for want of a handler.
    if (Owner() != nullptr && Owner()->Designing()) {
        return true;
    }
    // A filter number of 0 or more needs a handler. With a negative number and no handler the row
    // passes; the callers in the index code skip this hook altogether when the number is -1.
    if (filterIndex >= 0 && !OnFilter) {
        throw EOnFilterNotAsgnd(30383);
    }
    bool include = true;
    if (OnFilter) {
        OnFilter(this, data, filterIndex, include);
    }
    return include;
}

long double TZivAbstractReportView::DoGetFieldAsFloat(void* data, int32_t fieldIndex) {
    // A comparison without a handler falls back to "equal", but a number has no such fallback:
    // answering 0 would silently give wrong totals, so this raises.
    if (!OnGetFieldAsFloat) {
        throw EGetAsFloatNotAsg(30384);
    }
    long double value = 0;
    OnGetFieldAsFloat(this, data, fieldIndex, value);
    return value;
}

// A row the current index does not hold is placed in that index alone, its line taken, and the index put back
// exactly as it was: every group's element list is restored from a copy and groups opened for the row go.
int32_t TZivAbstractReportView::Find(void* data) {
    CheckUpdate();
    TRvIndex* index = index_->currentIndex;
    if (index == nullptr || data == nullptr) {
        return -1;
    }
    // The answer may still be -1 here, when the row's group or a group above it is collapsed.
    if (index->GroupOf(data) != nullptr) {
        return GetOffsetOfData(data);
    }
    // UpdateIndex sends no line notifications while this counter is above zero. It is held until
    // the index is back in its old state, since the trial placement is no real change of the
    // lines.
    CountGuard suspend(index_->lineNotifySuspended);
    CountGuard busy(index_->busyCount);

    std::vector<TZivRvIndexGroup*> groups;
    CollectGroups(index->Root(), groups);
    std::unordered_map<TZivRvIndexGroup*, std::vector<void*>> saved;
    // Keyed by group pointer, so the copy serves twice: it gives back the element lists and tells
    // the groups that stood before from those opened for the probe.
    for (TZivRvIndexGroup* group : groups) {
        saved.emplace(group, group->elements_);
    }
    auto restore = [&]() {
        std::vector<TZivRvIndexGroup*> now;
        CollectGroups(index->Root(), now);
        std::vector<TZivRvIndexGroup*> opened;
        for (TZivRvIndexGroup* group : now) {
            // Picks the topmost new groups, those whose parent stood before the trial. A new group
            // inside another new one is not picked and is left to its parent.
            if (saved.count(group) == 0 && saved.count(group->Parent()) != 0) {
                opened.push_back(group);
            }
        }
        // The old element lists go back before the opened groups are deleted, so that no remaining
        // group still lists a deleted one.
        for (auto& [group, elements] : saved) {
            group->elements_ = elements;
        }
        // The waiting list may name groups that are about to be deleted. It is emptied first, and
        // each group's flag is cleared with it so that flag and list agree.
        for (TZivRvIndexGroup* group : index->pendingSort_) {
            group->pending_ = false;
        }
        index->pendingSort_.clear();
        for (TZivRvIndexGroup* group : opened) {
            delete group;
        }
        // Without this, GroupOf would go on answering for a row that no group lists any more, and
        // UpdateIndex would then skip the row when it is really added.
        index->rowMap_.Erase(data);
    };

    int32_t line = -1;
    try {
        TZivRvRowList probe;
        probe.AddUnique(data, 1);
        // The range is given by its first and last positions, both included, so 0, 0 covers the
        // single probe row, whose mark of 1 asks for it to be placed.
        index->Root()->ProcessAdds(probe, 0, 0, 2);
        // The row's position counts only once the groups waiting for a sort are in order, so this
        // comes before the line is read.
        index->SortPending();
        line = GetOffsetOfData(data);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return line;
}

// ---------------------------------------------------------------------------------------------------------
// Rows in and out

void TZivAbstractReportView::AddDataPrim(void* data) {
    if (data == nullptr) {
        return;
    }
    if (index_->allRows.Contains(data)) {
        throw EItemAlreadyAdded(30378, {static_cast<const void*>(data)});
    }
    // The row is registered before any index is touched. If UpdateIndex then raises, the row
    // remains both in the report and on the pending list, and the next UpdateIndex tries again.
    index_->allRows.AddUnique(data);
    index_->pendingAdded.AddUnique(data);
    if (index_->indexUpdateCount <= 0) {
        UpdateIndex();
    }
}

void TZivAbstractReportView::ChangeDataPrim(void* data) {
    // A row still waiting to be added is read with its current values when it is placed, and one
    // waiting for deletion has no place to update. This test comes before the lookup in allRows,
    // so changing a row removed in the same batch is ignored instead of raising.
    if (index_->pendingAdded.Contains(data) || index_->pendingDeleted.Contains(data)) {
        return;
    }
    if (!index_->allRows.Contains(data)) {
        throw EItemNotFound(30380, {static_cast<const void*>(data)});
    }
    // Several changes of one row within a batch are kept as a single entry.
    index_->pendingChanged.AddUnique(data);
    if (index_->indexUpdateCount <= 0) {
        UpdateIndex();
    }
}

// The row leaves every list at once, so that once its owner frees it no index and no pending list points at
// it; the pending deletion takes it out of the indexes that hold it.
void TZivAbstractReportView::RemoveDataPrim(void* data) {
    if (!index_->allRows.Contains(data)) {
        throw EItemNotFound(30380, {static_cast<const void*>(data)});
    }
    index_->allRows.Remove(data);
    index_->selectedRows.erase(data);
    index_->pendingAdded.Remove(data);
    index_->pendingChanged.Remove(data);
    // A pointer removed and added again within one batch stands in both the deleted and the added
    // list. UpdateIndex handles deletions first, so the row leaves its old place and is then
    // placed anew.
    index_->pendingDeleted.AddUnique(data);
    if (index_->indexUpdateCount <= 0) {
        UpdateIndex();
    }
}

void TZivAbstractReportView::BeginUpdateIndex() {
    ++index_->indexUpdateCount;
}

void TZivAbstractReportView::EndUpdateIndex() {
    // An unmatched end is ignored, so the counter cannot go below zero and later pairs still
    // balance.
    if (index_->indexUpdateCount <= 0) {
        return;
    }
    // Begin and End nest: after two Begins the first End leaves 1 and applies nothing, and the
    // second reaches 0 and applies the whole batch. The counter is already 0 when UpdateIndex
    // runs, so hooks called from it get past CheckUpdate.
    if (--index_->indexUpdateCount == 0) {
        UpdateIndex();
    }
}

int32_t TZivAbstractReportView::IndexUpdateCount() const {
    return index_->indexUpdateCount;
}

void TZivAbstractReportView::UpdateIndex() {
    TZivRvIndexState& state = *index_;
    // Read once, so that the two notifications around the pass are either both wanted or both left
    // out.
    const bool notify = state.lineNotifySuspended <= 0;
    if (notify) {
        DoLinesWillChange();
    }
    {
        CountGuard busy(state.busyCount);
        std::vector<TRvIndex*> indexes;
        for (auto& [key, index] : state.indexTable) {
            indexes.push_back(index.get());
        }
        if (state.temporaryIndex) {
            indexes.push_back(state.temporaryIndex.get());
        }
        TZivRvRowList& changed = state.pendingChanged;
        TZivRvRowList& deleted = state.pendingDeleted;
        TZivRvRowList& added = state.pendingAdded;
        for (TRvIndex* index : indexes) {
            // -1 stands for "no filter", either because the view has none or because the index has
            // no view; DoFilter is then not called.
            const int32_t filter = index->View() != nullptr ? index->View()->FilterIndex() : -1;
            const int32_t changedCount = changed.Count();

            // Removed rows leave first: their owner may have freed them already, and placing the changed
            // rows compares with the rows that stand in their groups.
            deleted.SetAllMarks(1);
            index->ProcessDeletes(deleted);

            // Changed rows: those the filter now refuses leave the index and are done.
            if (filter == -1) {
                changed.SetAllMarks(0);
            } else {
                for (int32_t i = 0; i < changedCount; ++i) {
                    changed.SetMark(i, DoFilter(changed.Item(i), filter) ? 0 : 1);
                }
                index->ProcessDeletes(changed);
            }
            // The marks change meaning here. A row refused by the filter drops to 0 and is
            // finished; the rest become 2 when the index holds them and 3 when it does not, for
            // example because the filter refused them before the change.
            for (int32_t i = 0; i < changedCount; ++i) {
                if (changed.Mark(i) == 1) {
                    changed.SetMark(i, 0);
                } else {
                    changed.SetMark(i, index->GroupOf(changed.Item(i)) != nullptr ? 2 : 3);
                }
            }
            // Many changes: take them all out and place them again (only those that passed the filter).
            if (changedCount * 20 > index->RowCount()) {
                for (int32_t i = 0; i < changedCount; ++i) {
                    if (changed.Mark(i) == 2 || changed.Mark(i) == 3) {
                        changed.SetMark(i, 1);
                    }
                }
            } else {
                // The marks left by this call decide what follows: 1 is taken out by the next
                // ProcessDeletes, and any mark other than 0 is then placed again.
                index->ProcessUpdates(changed);
            }
            index->ProcessDeletes(changed);
            // Gives all rows that remain to be placed the same mark, while finished rows keep 0
            // and are passed over.
            for (int32_t i = 0; i < changedCount; ++i) {
                if (changed.Mark(i) != 0) {
                    changed.SetMark(i, 2);
                }
            }
            // With no rows the last position would be -1, so an empty list is not handed on.
            if (changedCount > 0) {
                index->Root()->ProcessAdds(changed, 0, changedCount - 1, 2);
            }

            const int32_t addedCount = added.Count();
            for (int32_t i = 0; i < addedCount; ++i) {
                void* row = added.Item(i);
                // A row the index holds already (an earlier pass that failed half-way) is not placed twice.
                const bool passes = index->GroupOf(row) == nullptr && (filter == -1 || DoFilter(row, filter));
                added.SetMark(i, passes ? 1 : 0);
            }
            if (addedCount > 0) {
                index->Root()->ProcessAdds(added, 0, addedCount - 1, 2);
            }
            // Runs after both the changed and the added rows are placed, so that waiting groups
            // are sorted with their final contents.
            index->SortPending();
        }
        // The lists are emptied only after all indexes took the changes. An exception above leaves
        // them filled, and the next UpdateIndex goes through them again.
        changed.Clear();
        deleted.Clear();
        added.Clear();
        // Without rows the other indexes hold nothing worth keeping; FindIndex creates them again
        // when their view is next activated.
        if (state.allRows.Count() == 0) {
            DeleteInactiveIndexes(state.currentIndex);
        }
    }
    if (notify) {
        // The busy scope has closed by now, so this pass no longer counts in GetIsBusy while the
        // hook runs.
        DoLinesChanged(0, -1);
    }
}

void TZivAbstractReportView::ClearIndex() {
    TZivRvIndexState& state = *index_;
    // The indexes are emptied but kept, so currentIndex stays valid and the active view goes on
    // showing, now without lines.
    for (auto& [key, index] : state.indexTable) {
        index->ClearData();
    }
    if (state.temporaryIndex) {
        state.temporaryIndex->ClearData();
    }
    state.allRows.Clear();
    state.selectedRows.clear();
    state.pendingAdded.Clear();
    state.pendingChanged.Clear();
    state.pendingDeleted.Clear();
    state.internalSortColumn = 1;
    // While an update is open the notification is left to the UpdateIndex that the closing
    // EndUpdateIndex runs.
    if (state.indexUpdateCount <= 0) {
        DoLinesChanged(0, -1);
    }
}

// Drops the indexes but leaves the rows and their selection. The pointers into the table are
// cleared with it, and so is the view name: otherwise SetActiveIndexerView would take the same
// name as already active and return without building an index.
void TZivAbstractReportView::ClearIndexList() {
    TZivRvIndexState& state = *index_;
    state.temporaryIndex.reset();
    state.indexTable.clear();
    state.inTemporaryIndex = false;
    state.currentIndex = nullptr;
    state.savedIndex = nullptr;
    state.activeIndexerView.clear();
}

int32_t TZivAbstractReportView::RowCount() const {
    return index_->allRows.Count();
}

void* TZivAbstractReportView::Row(int32_t index) const {
    if (index < 0 || index >= index_->allRows.Count()) {
        throw ELineNoOutOfRange(30391, {index});
    }
    return index_->allRows.Item(index);
}

// ---------------------------------------------------------------------------------------------------------
// Views, indexes and sort

void TZivAbstractReportView::SetActiveIndexerView(const std::string& viewName) {
    CheckUpdate();
    TZivRvIndexState& state = *index_;
    if (viewName == state.activeIndexerView) {
        return;
    }
    // An unknown name raises before the control is told that lines will change.
    if (!viewName.empty()) {
        FindView(viewName);
    }
    DoLinesWillChange();
    {
        CountGuard busy(state.busyCount);
        if (!viewName.empty()) {
            // Done before any state changes, so a failure here leaves the old view active. It may
            // return a new, still empty index.
            TRvIndex* index = FindIndex(viewName, state.internalSortColumn);
            const std::string previousName = state.activeIndexerView;
            TRvIndex* previousIndex = state.currentIndex;
            const int32_t previousColumn = state.internalSortColumn;
            state.activeIndexerView = viewName;
            state.currentIndex = index;
            // FindIndex may settle on another column than the one asked for, for instance 1 when
            // the view has too few view fields, so the column is read back from the index.
            state.internalSortColumn = index->SortColumn();
            // An empty root means a new index, or one in which no row has passed so far. A filled
            // index is shown as it stands, because UpdateIndex keeps the inactive ones current
            // too.
            if (index->Root()->GetCount() == 0 && state.allRows.Count() > 0) {
                try {
                    PopulateIndex(index->Root());
                    index->SortPending();
                } catch (...) {
                    // A half-filled index would never be filled again: it goes, and the view shown before
                    // stays active.
                    auto& table = state.indexTable;
                    // Searches by pointer, because the index may be filed under another column
                    // than the one requested.
                    for (auto it = table.begin(); it != table.end(); ++it) {
                        if (it->second.get() == index) {
                            table.erase(it);
                            break;
                        }
                    }
                    state.activeIndexerView = previousName;
                    state.currentIndex = previousIndex;
                    state.internalSortColumn = previousColumn;
                    throw;
                }
            }
        } else {
            // The kept indexes remain in the table, so returning to one of their views needs no
            // new build while there are rows.
            state.activeIndexerView.clear();
            state.currentIndex = nullptr;
        }
        if (state.allRows.Count() == 0) {
            DeleteInactiveIndexes(state.currentIndex);
        }
    }
    DoLinesChanged(0, -1);
}

const std::string& TZivAbstractReportView::ActiveIndexerView() const {
    return index_->activeIndexerView;
}

// An index is kept under the column it is sorted on: a requested column that the index replaces (it cannot
// be sorted on) files the index under the replacing column, and an index already kept there serves.
TRvIndex* TZivAbstractReportView::FindIndex(const std::string& viewName, int32_t sortColumn) {
    TZivAbstractRvView* view = FindView(viewName);
    // The sort column is carried over from the view shown before, which may have more view fields.
    // With 4 view fields, -7 falls back to 1, ascending on the first.
    if (AbsoluteColumn(sortColumn) > view->ViewFieldCount()) {
        sortColumn = 1;
    }
    auto& table = index_->indexTable;
    const std::string key = IndexKey(viewName, sortColumn);
    if (auto it = table.find(key); it != table.end()) {
        return it->second.get();
    }
    // Ascending order is requested even for a negative column. The index may settle on a different
    // column, so its real key is known only after it is built.
    auto index = std::make_unique<TRvIndex>(this, view, AbsoluteColumn(sortColumn));
    const std::string actualKey = IndexKey(viewName, index->SortColumn());
    if (auto it = table.find(actualKey); it != table.end()) {
        // The index just built is dropped in favour of the kept one, which already has its rows
        // and expansion.
        return it->second.get();
    }
    // The pointer is taken before ownership moves into the table.
    TRvIndex* result = index.get();
    table.emplace(actualKey, std::move(index));
    return result;
}

void TZivAbstractReportView::DeleteViewIndexes(const std::string& viewName) {
    TZivRvIndexState& state = *index_;
    // Nothing in this method sets currentIndex to null itself; the test at the end relies on the
    // pointer being cleared when the index it names is destroyed. That is why the earlier state is
    // noted here.
    const bool hadCurrent = state.currentIndex != nullptr;
    // The separator belongs to the prefix so that deleting the indexes of a view "Sales" does not
    // also match those of "Sales2".
    const std::string prefix = viewName + "%";
    auto& table = state.indexTable;
    for (auto it = table.begin(); it != table.end();) {
        if (it->first.compare(0, prefix.size(), prefix) == 0) {
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    if (state.temporaryIndex && state.temporaryIndex->View() != nullptr &&
        state.temporaryIndex->View()->Name() == viewName) {
        state.temporaryIndex.reset();
    }
    // The active view lost its index: activating it again builds a new one.
    if (hadCurrent && state.currentIndex == nullptr) {
        state.activeIndexerView.clear();
    }
}

// The index put aside by BeginTemporaryIndex stays too: EndTemporaryIndex shows it again, and without it the
// active view would show nothing until it is activated anew.
void TZivAbstractReportView::DeleteInactiveIndexes(TRvIndex* keep) {
    TZivRvIndexState& state = *index_;
    auto& table = state.indexTable;
    for (auto it = table.begin(); it != table.end();) {
        // A null keep is allowed: then just the index put aside for a temporary one survives.
        if (it->second.get() != keep && it->second.get() != state.savedIndex) {
            it = table.erase(it);
        } else {
            ++it;
        }
    }
    if (state.temporaryIndex && state.temporaryIndex.get() != keep) {
        state.temporaryIndex.reset();
    }
}

void TZivAbstractReportView::SetInternalSortColumn(int32_t value) {
    CheckUpdate();
    TZivRvIndexState& state = *index_;
    // Emptying the rows puts the internal column back to 1 while the current index keeps its column: the
    // same value then still has to sort the index.
    const bool indexElsewhere = state.currentIndex != nullptr && state.currentIndex->SortColumn() != value &&
                                state.currentIndex->SortColumn() != state.internalSortColumn;
    if (value == state.internalSortColumn && !indexElsewhere) {
        return;
    }
    DoLinesWillChange();
    {
        CountGuard busy(state.busyCount);
        TRvIndex* index = state.currentIndex;
        if (index != nullptr) {
            const int32_t old = index->SortColumn();
            // Must be worked out before internalSortColumn is overwritten below.
            const bool flip = value == -state.internalSortColumn;
            index->SetSortColumn(value);
            // The index may replace a column it cannot be sorted on, so the column it reports is
            // what gets stored.
            state.internalSortColumn = index->SortColumn();
            // Going from 2 to -2 needs no comparisons, because turning the existing order round
            // gives the result. This holds only if the index really took the opposite of its old
            // column, so that is checked as well.
            if (flip && old != 0 && index->SortColumn() == -old) {
                index->Root()->ReverseAll();
            } else if (index->SortColumn() != old) {
                // Filed under its new column first, so that a failing sort leaves the table consistent.
                auto& table = state.indexTable;
                for (auto it = table.begin(); it != table.end(); ++it) {
                    if (it->second.get() != index) {
                        continue;
                    }
                    // Cuts at the last '%', because the column number follows it and a view name
                    // may contain the character itself.
                    const std::string viewName = it->first.substr(0, it->first.rfind('%'));
                    const std::string newKey = IndexKey(viewName, index->SortColumn());
                    if (newKey != it->first) {
                        // The index is moved out before its entry is erased, or erasing would
                        // destroy it. An index already filed under the new key is erased too,
                        // since emplace would otherwise leave that one in place and drop this one.
                        std::unique_ptr<TRvIndex> moved = std::move(it->second);
                        table.erase(it);
                        table.erase(newKey);
                        table.emplace(newKey, std::move(moved));
                    }
                    // The erase made the iterator invalid, so the loop must end here; the index
                    // stands in the table just once.
                    break;
                }
                index->SortAll();
                index->SortPending();
            }
        } else {
            // With no index the column is merely remembered, and the next SetActiveIndexerView
            // asks for it.
            state.internalSortColumn = value;
        }
    }
    DoLinesChanged(0, -1);
    DoSortingChanged();
}

int32_t TZivAbstractReportView::InternalSortColumn() const {
    return index_->internalSortColumn;
}

void TZivAbstractReportView::PopulateIndex(TZivRvIndexGroup* group) {
    if (group == nullptr) {
        return;
    }
    TZivRvIndexState& state = *index_;
    // Filter and contents come from the index of the given group, not from the current one.
    // BeginTemporaryIndex depends on this, since it fills its index before making it current.
    TRvIndex* index = group->Index();
    const int32_t filter = index->View() != nullptr ? index->View()->FilterIndex() : -1;
    const int32_t count = state.allRows.Count();
    for (int32_t i = 0; i < count; ++i) {
        void* row = state.allRows.Item(i);
        // A row the index holds already is never placed twice.
        const bool passes = index->GroupOf(row) == nullptr && (filter == -1 || DoFilter(row, filter));
        state.allRows.SetMark(i, passes ? 1 : 0);
    }
    CountGuard busy(state.busyCount);
    if (count > 0) {
        // Places the marked rows but does not finish the sort; callers run SortPending on the
        // index afterwards.
        group->ProcessAdds(state.allRows, 0, count - 1, 2);
    }
}

TRvIndex* TZivAbstractReportView::GetIndexItem(int32_t index) const {
    if (index < 0 || index >= IndexCount()) {
        throw ELineNoOutOfRange(30391, {index});
    }
    // The number is a position in the table's own order, so it can name another index after one is
    // added or dropped. The temporary index is not counted.
    auto it = index_->indexTable.begin();
    std::advance(it, index);
    return it->second.get();
}

int32_t TZivAbstractReportView::IndexCount() const {
    return static_cast<int32_t>(index_->indexTable.size());
}

TRvIndex* TZivAbstractReportView::CurrentIndex() const {
    return index_->currentIndex;
}

bool TZivAbstractReportView::GetIsBusy() const {
    return index_->busyCount > 0;
}

bool TZivAbstractReportView::MultiSelect() const {
    return index_->multiSelect;
}

void TZivAbstractReportView::SetMultiSelect(bool value) {
    // The present selection is left as it is; the setting matters to later calls that change the
    // selection.
    index_->multiSelect = value;
}

bool TZivAbstractReportView::ExpansionChanged() const {
    return index_->expansionChanged;
}

void TZivAbstractReportView::SetExpansionChanged(bool value) {
    index_->expansionChanged = value;
}

bool TZivAbstractReportView::SortingSuppressed() const {
    return index_->sortingSuppressed;
}

void TZivAbstractReportView::SetSortingSuppressed(bool value) {
    index_->sortingSuppressed = value;
}

// ---------------------------------------------------------------------------------------------------------
// Lines

int32_t TZivAbstractReportView::GetLines() const {
    CheckUpdate();
    TRvIndex* index = index_->currentIndex;
    // Leaves out the root's hidden line: a tree of 6 lines shows 5, numbered 0 to 4.
    return index != nullptr ? index->Root()->GetLines() - 1 : 0;
}

TZivRvIndexGroup* TZivAbstractReportView::GetElementAtLine(int32_t line) const {
    CheckUpdate();
    if (index_->currentIndex == nullptr) {
        throw ENoActiveView(30388);
    }
    return LocateLine(index_->currentIndex, line).group;
}

void* TZivAbstractReportView::GetDataAtLine(int32_t line) const {
    CheckUpdate();
    if (index_->currentIndex == nullptr) {
        throw ENoActiveView(30388);
    }
    // For a group line this is the group's first row; a line outside the index gives null.
    return LocateLine(index_->currentIndex, line).row;
}

void* TZivAbstractReportView::GetData(int32_t line) const {
    if (index_->currentIndex == nullptr) {
        return nullptr;
    }
    return GetDataAtLine(line);
}

bool TZivAbstractReportView::GetIsGroup(int32_t line) const {
    CheckUpdate();
    if (index_->currentIndex == nullptr) {
        return false;
    }
    return LocateLine(index_->currentIndex, line).group != nullptr;
}

TZivRvIndexGroup* TZivAbstractReportView::GetGroupRef(int32_t line) const {
    CheckUpdate();
    // Without an active view nothing is located, so that case also ends in the "not a group"
    // exception.
    TZivRvIndexGroup* group = LocateLine(index_->currentIndex, line).group;
    if (group == nullptr) {
        throw EItemIsNotGroup(30389, {line});
    }
    return group;
}

int32_t TZivAbstractReportView::GetGroupColumn(int32_t line) const {
    return GetGroupRef(line)->Level() - 1;
}

int32_t TZivAbstractReportView::GetOffsetOfData(void* data) const {
    CheckUpdate();
    TRvIndex* index = index_->currentIndex;
    if (index == nullptr) {
        return -1;
    }
    TZivRvIndexGroup* group = index->GroupOf(data);
    if (group == nullptr || !group->Expanded()) {
        return -1;
    }
    // Also covers a row that lies directly in the root of an ungrouped view: the root's offset is
    // 0, so the row's position is its line.
    const int32_t groupLine = GetOffsetOfGroup(group);
    if (groupLine < 0) {
        return -1;
    }
    const auto& elements = group->elements_;
    const auto it = std::find(elements.begin(), elements.end(), data);
    if (it == elements.end()) {
        return -1;
    }
    // The row's tree line is groupLine + 1 + position; the visible line is one less.
    return groupLine + static_cast<int32_t>(it - elements.begin());
}

int32_t TZivAbstractReportView::GetOffsetOfGroup(TZivRvIndexGroup* group) const {
    CheckUpdate();
    if (group == nullptr || index_->currentIndex == nullptr || group->Index() != index_->currentIndex) {
        return -1;
    }
    int32_t line = 0;
    for (TZivRvIndexGroup* current = group; current->Parent() != nullptr; current = current->Parent()) {
        TZivRvIndexGroup* parent = current->Parent();
        // One collapsed group above is enough to hide this one. Whether the group itself is
        // collapsed does not matter.
        if (!parent->Expanded()) {
            return -1;
        }
        line += 1;
        for (void* sibling : parent->elements_) {
            if (sibling == current) {
                break;
            }
            // The elements are untyped pointers. The cast holds because a parent that contains a
            // group has groups as its elements.
            line += static_cast<TZivRvIndexGroup*>(sibling)->GetLines();
        }
    }
    return line;
}

bool TZivAbstractReportView::GetExpanded(TZivRvIndexGroup* group) const {
    return group != nullptr && group->Expanded();
}

void TZivAbstractReportView::SetExpanded(TZivRvIndexGroup* group, bool value) {
    CheckUpdate();
    TRvIndex* index = index_->currentIndex;
    if (index == nullptr || group == nullptr || group->Index() != index || group->Expanded() == value) {
        return;
    }
    DoLinesWillChange();
    int32_t delta = 0;
    int32_t line = -1;
    {
        CountGuard busy(index_->busyCount);
        index_->expansionChanged = true;
        // The change is measured on the whole tree instead of being worked out from the group:
        // opening a shown group of 4 rows gives +4, closing it gives -4.
        const int32_t before = index->Root()->GetLines();
        group->SetExpanded(value);
        delta = index->Root()->GetLines() - before;
        line = GetOffsetOfGroup(group);
    }
    DoLinesChanged(delta, line);
}

void TZivAbstractReportView::ExpandAll(bool value) {
    CheckUpdate();
    TRvIndex* index = index_->currentIndex;
    if (index == nullptr) {
        return;
    }
    DoLinesWillChange();
    if (!value) {
        index_->expansionChanged = true;
    }
    index->Root()->ExpandAll(value);
    // The root has no visible line at which a user could open it again, and no line is found below
    // a collapsed group, so it is reopened after everything is collapsed.
    index->Root()->SetExpanded(true);
    DoLinesChanged(-1, -1);
}

void TZivAbstractReportView::MakeVisible(void* data) {
    CheckUpdate();
    TRvIndex* index = index_->currentIndex;
    if (index == nullptr || index->GroupOf(data) == nullptr) {
        return;
    }
    DoLinesWillChange();
    InternalMakeVisible(data);
    DoLinesChanged(-1, -1);
}

// Sends no line notifications; MakeVisible puts them around this call.
void TZivAbstractReportView::InternalMakeVisible(void* data) {
    TRvIndex* index = index_->currentIndex;
    TZivRvIndexGroup* group = index != nullptr ? index->GroupOf(data) : nullptr;
    if (group != nullptr) {
        group->ExpandAll(true);
        group->SetExpanded(true);
    }
}

TZivRvIndexGroup* TZivAbstractReportView::GetTotalRef() const {
    CheckUpdate();
    if (index_->currentIndex == nullptr) {
        throw ENoActiveView(30388);
    }
    return index_->currentIndex->Root();
}

int32_t TZivAbstractReportView::Count(TZivRvIndexGroup* group) const {
    CheckUpdate();
    return group != nullptr ? group->GetItemCount() : 0;
}

long double TZivAbstractReportView::Total(TZivRvIndexGroup* group, int32_t fieldIndex) const {
    CheckUpdate();
    return group != nullptr ? group->GetTotal(fieldIndex) : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Selection. Reading a line's selection is allowed in single-select mode too (the control draws it); changing
// it needs multiselect.

bool TZivAbstractReportView::GetSelected(int32_t line) const {
    CheckUpdate();
    if (index_->currentIndex == nullptr) {
        return false;
    }
    const LineTarget target = LocateLine(index_->currentIndex, line);
    if (target.group != nullptr) {
        return target.group->Selected();
    }
    // Row selection is kept once for the whole report, so a row stays selected when another view
    // is shown. Groups keep their own flag in each index.
    return target.found && index_->selectedRows.count(target.row) != 0;
}

void TZivAbstractReportView::SetSelected(int32_t line, bool value) {
    CheckUpdate();
    CheckMultiSelect();
    const LineTarget target = LocateLine(index_->currentIndex, line);
    if (target.group != nullptr) {
        target.group->SetSelected(value);
    } else if (target.found && target.row != nullptr) {
        if (value) {
            index_->selectedRows.insert(target.row);
        } else {
            index_->selectedRows.erase(target.row);
        }
    } else {
        // Reached for a line outside the index and also when no view is active.
        throw ELineNoOutOfRange(30391, {line});
    }
}

void TZivAbstractReportView::SelectAll(bool value) {
    CheckUpdate();
    CheckMultiSelect();
    DoLinesWillChange();
    InternalSelectAll(value);
    DoLinesChanged(-1, -1);
}

void TZivAbstractReportView::InternalSelectAll(bool value) {
    CheckMultiSelect();
    TZivRvIndexState& state = *index_;
    // Works on all rows of the report, including those the active view filters out: with 10 rows
    // of which 4 pass, selecting all makes SelectedRowCount 10.
    state.selectedRows.clear();
    if (value) {
        for (int32_t i = 0; i < state.allRows.Count(); ++i) {
            state.selectedRows.insert(state.allRows.Item(i));
        }
    }
    // Groups hold their own selection flag, so the indexes not shown now are set as well;
    // otherwise switching to one would bring back old group marks.
    for (auto& [key, index] : state.indexTable) {
        index->Root()->SelectAll(value);
    }
    if (state.temporaryIndex) {
        state.temporaryIndex->Root()->SelectAll(value);
    }
}

int32_t TZivAbstractReportView::SelectedRowCount() const {
    return static_cast<int32_t>(index_->selectedRows.size());
}

bool TZivAbstractReportView::GetRowSelected(void* data) const {
    return index_->selectedRows.count(data) != 0;
}

void TZivAbstractReportView::InvertSelection() {
    CheckUpdate();
    CheckMultiSelect();
    DoLinesWillChange();
    TZivRvIndexState& state = *index_;
    std::unordered_set<void*> flipped;
    const size_t rowCount = static_cast<size_t>(state.allRows.Count());
    // The sizes are unsigned, so the difference is taken only when it is positive. With 10 rows
    // and 3 selected, room for 7 is reserved.
    flipped.reserve(rowCount > state.selectedRows.size() ? rowCount - state.selectedRows.size() : 0);
    for (int32_t i = 0; i < state.allRows.Count(); ++i) {
        void* row = state.allRows.Item(i);
        if (state.selectedRows.count(row) == 0) {
            flipped.insert(row);
        }
    }
    // The new set is built separately because the loop reads the old one; until this swap the old
    // selection is complete.
    state.selectedRows.swap(flipped);
    for (auto& [key, index] : state.indexTable) {
        index->Root()->InvertSelection();
    }
    if (state.temporaryIndex) {
        state.temporaryIndex->Root()->InvertSelection();
    }
    DoLinesChanged(-1, -1);
}

// ---------------------------------------------------------------------------------------------------------
// Enumeration and the temporary index

void TZivAbstractReportView::DoEnumerate(void* userData) {
    DoEnumerateEx(false, false, nullptr, userData);
}

void TZivAbstractReportView::DoEnumerateSelected(void* userData) {
    DoEnumerateEx(true, false, nullptr, userData);
}

// The rows are listed first and each is checked again before it is reported, so a handler that removes rows
// is never handed one that is gone. With StartData, the walk begins at that row and reports it; a StartData
// the index does not hold reports nothing.
void TZivAbstractReportView::DoEnumerateEx(bool selectedOnly, bool backwards, void* startData, void* userData) {
    CheckUpdate();
    TRvIndex* index = index_->currentIndex;
    if (index == nullptr) {
        return;
    }
    std::vector<void*> rows;
    // From here on the index is not read again, so a handler may change or replace it without
    // disturbing the walk.
    CollectRows(index->Root(), rows);
    if (backwards) {
        // Turned round before StartData is looked up, so the walk runs from that row towards the
        // start: rows A, B, C, D backwards from C report C, B, A.
        std::reverse(rows.begin(), rows.end());
    }
    auto it = rows.begin();
    if (startData != nullptr) {
        it = std::find(rows.begin(), rows.end(), startData);
    }
    for (; it != rows.end(); ++it) {
        void* row = *it;
        if (!index_->allRows.Contains(row)) {
            continue;
        }
        // The selection is read when the row's turn comes, so a handler that changes it affects
        // the rows still ahead.
        if (selectedOnly && index_->selectedRows.count(row) == 0) {
            continue;
        }
        bool stop = false;
        DoEnumEvent(row, stop, userData);
        if (stop) {
            break;
        }
    }
}

void TZivAbstractReportView::BeginTemporaryIndex(TRvEnumMode mode) {
    TZivRvIndexState& state = *index_;
    if (state.inTemporaryIndex) {
        throw EReportViewError(30379);
    }
    CheckUpdate();
    CountGuard busy(state.busyCount);
    TRvIndex* saved = state.currentIndex;
    if (saved != nullptr) {
        // Built outside the table of kept indexes, so expanding or sorting it leaves the active
        // view's own index untouched. The state takes it over only once it is filled and sorted,
        // so a failure until then changes neither the current index nor the temporary mode.
        auto temporary = std::make_unique<TRvIndex>(this, saved->View(), saved->SortColumn());
        PopulateIndex(temporary->Root());
        temporary->SortPending();
        if (mode == TRvEnumMode::emExpandAll) {
            temporary->Root()->ExpandAll(true);
        } else {
            temporary->Root()->ExpandAll(false);
            temporary->Root()->SetExpanded(true);
        }
        state.temporaryIndex = std::move(temporary);
        state.currentIndex = state.temporaryIndex.get();
    }
    state.savedIndex = saved;
    // Set even when no view is active and nothing was built, so every successful begin has its
    // matching end.
    state.inTemporaryIndex = true;
}

void TZivAbstractReportView::EndTemporaryIndex() {
    TZivRvIndexState& state = *index_;
    if (!state.inTemporaryIndex) {
        throw EReportViewError(30385);
    }
    CountGuard busy(state.busyCount);
    // Noted before the reset, so that below a lost index can be told from a begin that found no
    // active view.
    const bool hadIndex = state.temporaryIndex != nullptr;
    state.temporaryIndex.reset();
    state.currentIndex = state.savedIndex;
    if (state.currentIndex != nullptr) {
        // A sort made while the temporary index was current changed the internal column, so it is
        // taken back from the index shown again.
        state.internalSortColumn = state.currentIndex->SortColumn();
    } else if (hadIndex) {
        // The index put aside went with its view meanwhile.
        state.activeIndexerView.clear();
    }
    state.savedIndex = nullptr;
    state.inTemporaryIndex = false;
}

bool TZivAbstractReportView::InTemporaryIndex() const {
    return index_->inTemporaryIndex;
}

void TZivAbstractReportView::CheckUpdate() const {
    // While an update is open the indexes lack the pending changes and may still list removed
    // rows, so line numbers, counts and totals read from them would be out of date.
    if (index_->indexUpdateCount > 0) {
        throw EUpdatePending(30381);
    }
}

void TZivAbstractReportView::CheckMultiSelect() const {
    if (!index_->multiSelect) {
        throw ENotMultiSelect(30390);
    }
}

} // namespace kx::widgets

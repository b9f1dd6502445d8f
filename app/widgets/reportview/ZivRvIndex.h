#pragma once

#include "app/widgets/reportview/ZivRvPointerMap.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The report view's index: the tree that orders, groups and filters the rows of one view for one sort
// column, and the state the report view keeps around its indexes.
//
// Rows are opaque pointers owned by the report view's descendant; nothing here owns or frees a row. An index
// owns its groups; a group that holds sub-groups owns them.
//
// Tearing down: ~TZivRvIndexState frees every index and list without calling any hook of the report view, so
// the report view's destructor only has to let its unique_ptr go (or call TeardownIndexState first, which
// does the same and leaves an empty state behind).
namespace kx::widgets {

class TZivAbstractReportView;
class TZivAbstractRvView;
class TRvIndex;
struct TZivRvIndexState;

// A list of rows with one integer mark per entry (the marks carry the state of one pass of the index).
// Index-of and removal by row are hash lookups; removal leaves a hole that the next positional access closes,
// so removing k rows costs O(k) plus one compaction. A row stands at most once in a list.
class TZivRvRowList {
public:
    int32_t Count() const;
    void* Item(int32_t position) const;
    int32_t Mark(int32_t position) const;
    void SetMark(int32_t position, int32_t mark);
    void SetAllMarks(int32_t mark);
    // Appends; false (and nothing added) when the row is already there.
    bool AddUnique(void* row, int32_t mark = 0);
    bool Contains(void* row) const { return positions_.Contains(row); }
    // Position of the row, -1 when absent.
    int32_t IndexOf(void* row) const;
    // Removes the row; false when it was absent.
    bool Remove(void* row);
    void Clear();

private:
    struct Entry {
        void* row;
        int32_t mark;
    };
    void Compact() const;

    mutable std::vector<Entry> entries_; // null row: a hole left by Remove
    mutable TRvPointerMap<size_t> positions_;
    mutable size_t holes_ = 0;
};

// One node of an index's tree. Elements are sub-groups when the group holds sub-groups, else rows.
class TZivRvIndexGroup {
public:
    TZivRvIndexGroup(TRvIndex* index, TZivRvIndexGroup* parent, int32_t level);
    ~TZivRvIndexGroup();
    TZivRvIndexGroup(const TZivRvIndexGroup&) = delete;
    TZivRvIndexGroup& operator=(const TZivRvIndexGroup&) = delete;

    TRvIndex* Index() const { return index_; }
    TZivRvIndexGroup* Parent() const { return parent_; }
    int32_t Level() const { return level_; }
    TZivAbstractRvView* View() const;
    // Index in Fields of the field every row of the group shares; -1 at the root or when unresolved.
    int32_t KeyField() const { return keyField_; }
    bool HoldsSubGroups() const { return holdsSubGroups_; }
    bool Expanded() const { return expanded_; }
    // Expanding opens the chain of parents up to the root too; collapsing touches only this group.
    void SetExpanded(bool value);
    // This group and every group below it.
    void ExpandAll(bool value);
    bool Selected() const { return selected_; }
    void SetSelected(bool value) { selected_ = value; }
    void SelectAll(bool value);
    // Flips the selection of this group and of every group below it.
    void InvertSelection();
    bool Pending() const { return pending_; }

    // Direct elements.
    int32_t GetCount() const { return static_cast<int32_t>(elements_.size()); }
    TZivRvIndexGroup* SubGroup(int32_t position) const;
    void* RowAt(int32_t position) const;
    // Rows below the group at any depth.
    int32_t GetItemCount() const;
    // The first row: the first element, descending through first sub-groups; null when empty.
    void* FirstRow() const;
    // The sum of DoGetFieldAsFloat over the rows below, computed on every call.
    long double GetTotal(int32_t fieldIndex) const;
    // 1 when collapsed; else 1 plus the lines of the sub-groups or the number of rows.
    int32_t GetLines() const;

private:
    friend class TRvIndex;
    friend class TZivAbstractReportView;

    void ProcessAdds(TZivRvRowList& list, int32_t first, int32_t last, int32_t level);
    void Place(TZivRvRowList& list, const std::vector<int32_t>& positions, int32_t level);
    void Sort();
    template <class TieBreakFrom> bool SortOnKeys(int32_t sortField, int32_t sign, const TieBreakFrom& tieBreakFrom);
    void ReverseAll();
    void Clear();
    void MarkPending();

    TRvIndex* index_;
    TZivRvIndexGroup* parent_;
    int32_t level_;
    int32_t keyField_ = -1;
    bool holdsSubGroups_ = false;
    bool expanded_ = false;
    bool pending_ = false;
    bool selected_ = false;
    std::vector<void*> elements_;
};

// One index: a view sorted on one column.
class TRvIndex {
public:
    TRvIndex(TZivAbstractReportView* owner, TZivAbstractRvView* view, int32_t sortColumn);
    ~TRvIndex();
    TRvIndex(const TRvIndex&) = delete;
    TRvIndex& operator=(const TRvIndex&) = delete;

    TZivAbstractReportView* Owner() const { return owner_; }
    TZivAbstractRvView* View() const { return view_; }
    int32_t SortColumn() const { return sortColumn_; }
    // 0-based view field of the sort column, -1 none.
    int32_t SortViewField() const { return sortViewField_; }
    // Index in Fields of the sort view field's field, -1 none.
    int32_t SortField() const { return sortField_; }
    bool SortByTotals() const { return sortByTotals_; }
    // A non-sortable column is replaced by the first sortable one (ascending); none at all clears the sort.
    void SetSortColumn(int32_t value);
    TZivRvIndexGroup* Root() const { return root_.get(); }
    // The group holding the row, null when the index does not hold it.
    TZivRvIndexGroup* GroupOf(void* row) const;
    int32_t RowCount() const { return static_cast<int32_t>(rowMap_.Size()); }

    // Takes every entry marked 1 that the index holds out of its group; emptied groups go.
    void ProcessDeletes(TZivRvRowList& list);
    // Per changed row marked 2: 0 when it may stay in its group (the group is re-sorted), 1 when it must move.
    void ProcessUpdates(TZivRvRowList& list);
    // Adds the parents of pending groups, then sorts the pending groups deepest first and empties the list.
    void SortPending();
    void SortAll();
    // Empties the tree and the row map.
    void ClearData();

private:
    friend class TZivRvIndexGroup;
    friend class TZivAbstractReportView;
    friend void TeardownIndexState(TZivRvIndexState& state);

    void AddPending(TZivRvIndexGroup* group);
    void RemovePending(TZivRvIndexGroup* group);
    // Removes a freed group from every list that may point at it.
    void ForgetGroup(TZivRvIndexGroup* group);

    TZivAbstractReportView* owner_;
    TZivAbstractRvView* view_;
    int32_t sortColumn_ = 0;
    int32_t sortViewField_ = -1;
    int32_t sortField_ = -1;
    bool sortByTotals_ = false;
    std::unique_ptr<TZivRvIndexGroup> root_;
    TRvPointerMap<TZivRvIndexGroup*> rowMap_;
    std::vector<TZivRvIndexGroup*> pendingSort_;
};

// The report view's state around its indexes.
struct TZivRvIndexState {
    TZivRvIndexState();
    ~TZivRvIndexState();
    TZivRvIndexState(const TZivRvIndexState&) = delete;
    TZivRvIndexState& operator=(const TZivRvIndexState&) = delete;

    std::string activeIndexerView;
    TRvIndex* currentIndex = nullptr;
    int32_t busyCount = 0;
    // While above 0, UpdateIndex sends no line notifications.
    int32_t lineNotifySuspended = 0;
    bool multiSelect = false;
    // Between BeginTemporaryIndex and EndTemporaryIndex: the index put aside (kept in the table and updated
    // as usual) and the temporary index, which is not in the table but is updated by UpdateIndex as well, so
    // neither ever holds a row that is gone.
    bool inTemporaryIndex = false;
    TRvIndex* savedIndex = nullptr;
    std::unique_ptr<TRvIndex> temporaryIndex;
    int32_t internalSortColumn = 1;
    int32_t indexUpdateCount = 0;
    TZivRvRowList pendingAdded;
    TZivRvRowList pendingDeleted;
    TZivRvRowList pendingChanged;
    // Key: the view name, "%", the absolute column the index is sorted on.
    std::map<std::string, std::unique_ptr<TRvIndex>> indexTable;
    TZivRvRowList allRows;
    std::unordered_set<void*> selectedRows;
    bool expansionChanged = false;
    bool sortingSuppressed = false;
};

std::unique_ptr<TZivRvIndexState> MakeIndexState();
// Frees every index and empties every list without calling any hook.
void TeardownIndexState(TZivRvIndexState& state);
// The table key of an index.
std::string IndexKey(const std::string& viewName, int32_t sortColumn);

struct TZivRvSortKey;
// Two zero-terminated texts compared without regard to letter case, byte by byte on their capitals: -1, 0, 1.
int32_t CompareTextNoCase(const char* a, const char* b);
// The first 8 capitalised bytes of a text, high byte first, zero after the text's end.
uint64_t TextSortPrefix(const char* text);
// Two keys of one field: the same answer as comparing their rows (texts without case; numbers with NaN
// before every number and equal to NaN).
int32_t CompareSortKeys(const TZivRvSortKey& a, const TZivRvSortKey& b);

} // namespace kx::widgets

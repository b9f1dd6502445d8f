#include "app/widgets/reportview/ZivRvIndex.h"

#include "app/widgets/reportview/ZivAbstractReportView.h"
#include "app/widgets/reportview/ZivRvFields.h"
#include "framework/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace kx::widgets {

namespace {

// A bottom-up merge sort that never reads outside the list whatever the compare function answers (a user's
// compare may be inconsistent, values may be NaN): every index it touches is bounded by the loop limits, not
// by the answers. Stable: an element moves before an earlier one only when the compare says it is smaller.
template <typename T, typename Less> void MergeSort(std::vector<T>& items, Less less) {
    const size_t n = items.size();
    if (n < 2) {
        return;
    }
    std::vector<T> buffer(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi) {
                if (less((*from)[j], (*from)[i])) {
                    (*to)[k++] = (*from)[j++];
                } else {
                    (*to)[k++] = (*from)[i++];
                }
            }
            while (i < mid) {
                (*to)[k++] = (*from)[i++];
            }
            while (j < hi) {
                (*to)[k++] = (*from)[j++];
            }
        }
        std::swap(from, to);
    }
    if (from != &items) {
        items.swap(buffer);
    }
}

// -1, 1 or 0 (equal, or not comparable: NaN falls through to the tie-breaks).
int32_t CompareNumbers(long double a, long double b) {
    if (a < b) {
        return -1;
    }
    if (a > b) {
        return 1;
    }
    return 0;
}

// The capital of every byte, taken once.
const std::array<uint8_t, 256>& CapitalTable() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (size_t i = 0; i < t.size(); ++i) {
            t[i] = static_cast<uint8_t>(fw::UpperCaseOf(static_cast<char>(i)));
        }
        return t;
    }();
    return table;
}

} // namespace

int32_t CompareTextNoCase(const char* a, const char* b) {
    const auto& capital = CapitalTable();
    for (;; ++a, ++b) {
        const uint8_t ca = capital[static_cast<uint8_t>(*a)];
        const uint8_t cb = capital[static_cast<uint8_t>(*b)];
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
}

uint64_t TextSortPrefix(const char* text) {
    const auto& capital = CapitalTable();
    uint64_t prefix = 0;
    int32_t i = 0;
    for (; i < 8 && text[i] != 0; ++i) {
        prefix = (prefix << 8) | capital[static_cast<uint8_t>(text[i])];
    }
    return i == 0 ? 0 : prefix << (8 * (8 - i));
}

int32_t CompareSortKeys(const TZivRvSortKey& a, const TZivRvSortKey& b) {
    if (a.text != nullptr && b.text != nullptr) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix ? -1 : 1;
        }
        // Equal prefixes that end inside the 8 bytes are equal texts; otherwise the rest decides.
        if ((a.prefix & 0xFF) == 0) {
            return 0;
        }
        return CompareTextNoCase(a.text + 8, b.text + 8);
    }
    const bool aNaN = std::isnan(a.number);
    const bool bNaN = std::isnan(b.number);
    if (aNaN || bNaN) {
        return aNaN == bNaN ? 0 : (aNaN ? -1 : 1);
    }
    return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

std::string IndexKey(const std::string& viewName, int32_t sortColumn) {
    return viewName + "%" + std::to_string(sortColumn < 0 ? -static_cast<int64_t>(sortColumn) : sortColumn);
}

// ---------------------------------------------------------------------------------------------------------
// TZivRvRowList

void TZivRvRowList::Compact() const {
    if (holes_ == 0) {
        return;
    }
    size_t out = 0;
    for (size_t in = 0; in < entries_.size(); ++in) {
        if (entries_[in].row != nullptr) {
            entries_[out] = entries_[in];
            *positions_.Find(entries_[out].row) = out;
            ++out;
        }
    }
    entries_.resize(out);
    holes_ = 0;
}

int32_t TZivRvRowList::Count() const {
    return static_cast<int32_t>(entries_.size() - holes_);
}

void* TZivRvRowList::Item(int32_t position) const {
    Compact();
    return entries_.at(static_cast<size_t>(position)).row;
}

int32_t TZivRvRowList::Mark(int32_t position) const {
    Compact();
    return entries_.at(static_cast<size_t>(position)).mark;
}

void TZivRvRowList::SetMark(int32_t position, int32_t mark) {
    Compact();
    entries_.at(static_cast<size_t>(position)).mark = mark;
}

void TZivRvRowList::SetAllMarks(int32_t mark) {
    for (auto& entry : entries_) {
        entry.mark = mark;
    }
}

bool TZivRvRowList::AddUnique(void* row, int32_t mark) {
    if (row == nullptr || !positions_.Insert(row, entries_.size())) {
        return false;
    }
    entries_.push_back({row, mark});
    return true;
}

int32_t TZivRvRowList::IndexOf(void* row) const {
    if (!positions_.Contains(row)) {
        return -1;
    }
    Compact();
    return static_cast<int32_t>(*positions_.Find(row));
}

bool TZivRvRowList::Remove(void* row) {
    const size_t* position = positions_.Find(row);
    if (position == nullptr) {
        return false;
    }
    entries_[*position].row = nullptr;
    positions_.Erase(row);
    ++holes_;
    // Trailing holes can go at once; the others wait for the next positional access.
    while (!entries_.empty() && entries_.back().row == nullptr) {
        entries_.pop_back();
        --holes_;
    }
    return true;
}

void TZivRvRowList::Clear() {
    entries_.clear();
    positions_.Clear();
    holes_ = 0;
}

// ---------------------------------------------------------------------------------------------------------
// TZivRvIndexGroup

TZivRvIndexGroup::TZivRvIndexGroup(TRvIndex* index, TZivRvIndexGroup* parent, int32_t level)
    : index_(index), parent_(parent), level_(std::max(level, 0)) {
    TZivAbstractRvView* view = index_->View();
    if (view == nullptr) {
        return;
    }
    if (level_ > 0 && level_ - 1 < view->ViewFieldCount()) {
        const TZivAbstractRvField* field = view->GetViewField(level_ - 1)->ResolvedField();
        keyField_ = field != nullptr ? field->FieldIndex() : -1;
    }
    holdsSubGroups_ = level_ < view->ViewFieldCount() && view->GetViewField(level_)->GroupBy();
}

TZivRvIndexGroup::~TZivRvIndexGroup() {
    Clear();
}

TZivAbstractRvView* TZivRvIndexGroup::View() const {
    return index_->View();
}

void TZivRvIndexGroup::Clear() {
    if (holdsSubGroups_) {
        for (void* element : elements_) {
            delete static_cast<TZivRvIndexGroup*>(element);
        }
    }
    elements_.clear();
}

void TZivRvIndexGroup::SetExpanded(bool value) {
    if (value && parent_ != nullptr && !parent_->expanded_) {
        parent_->SetExpanded(true);
    }
    expanded_ = value;
}

void TZivRvIndexGroup::ExpandAll(bool value) {
    expanded_ = value;
    if (holdsSubGroups_) {
        for (void* element : elements_) {
            static_cast<TZivRvIndexGroup*>(element)->ExpandAll(value);
        }
    }
}

void TZivRvIndexGroup::SelectAll(bool value) {
    selected_ = value;
    if (holdsSubGroups_) {
        for (void* element : elements_) {
            static_cast<TZivRvIndexGroup*>(element)->SelectAll(value);
        }
    }
}

void TZivRvIndexGroup::InvertSelection() {
    selected_ = !selected_;
    if (holdsSubGroups_) {
        for (void* element : elements_) {
            static_cast<TZivRvIndexGroup*>(element)->InvertSelection();
        }
    }
}

TZivRvIndexGroup* TZivRvIndexGroup::SubGroup(int32_t position) const {
    if (!holdsSubGroups_ || position < 0 || position >= GetCount()) {
        return nullptr;
    }
    return static_cast<TZivRvIndexGroup*>(elements_[static_cast<size_t>(position)]);
}

void* TZivRvIndexGroup::RowAt(int32_t position) const {
    if (holdsSubGroups_ || position < 0 || position >= GetCount()) {
        return nullptr;
    }
    return elements_[static_cast<size_t>(position)];
}

int32_t TZivRvIndexGroup::GetItemCount() const {
    if (!holdsSubGroups_) {
        return GetCount();
    }
    int32_t count = 0;
    for (void* element : elements_) {
        count += static_cast<TZivRvIndexGroup*>(element)->GetItemCount();
    }
    return count;
}

void* TZivRvIndexGroup::FirstRow() const {
    const TZivRvIndexGroup* group = this;
    while (group->holdsSubGroups_) {
        if (group->elements_.empty()) {
            return nullptr;
        }
        group = static_cast<const TZivRvIndexGroup*>(group->elements_.front());
    }
    return group->elements_.empty() ? nullptr : group->elements_.front();
}

long double TZivRvIndexGroup::GetTotal(int32_t fieldIndex) const {
    long double total = 0;
    if (holdsSubGroups_) {
        for (void* element : elements_) {
            total += static_cast<TZivRvIndexGroup*>(element)->GetTotal(fieldIndex);
        }
    } else {
        for (void* row : elements_) {
            total += index_->Owner()->DoGetFieldAsFloat(row, fieldIndex);
        }
    }
    return total;
}

int32_t TZivRvIndexGroup::GetLines() const {
    if (!expanded_) {
        return 1;
    }
    if (!holdsSubGroups_) {
        return 1 + GetCount();
    }
    int32_t lines = 1;
    for (void* element : elements_) {
        lines += static_cast<TZivRvIndexGroup*>(element)->GetLines();
    }
    return lines;
}

void TZivRvIndexGroup::MarkPending() {
    index_->AddPending(this);
}

// Offers the entries First..Last of List to this group; entries marked at least Level - 1 are candidates.
// Matching entries are marked Level and placed: a group of rows takes them (mark 0), a group of groups hands
// them on to its sub-groups, opening new ones for what none takes.
void TZivRvIndexGroup::ProcessAdds(TZivRvRowList& list, int32_t first, int32_t last, int32_t level) {
    TZivAbstractReportView* owner = index_->Owner();
    void* groupFirst = elements_.empty() ? nullptr : FirstRow();
    void* firstMatch = nullptr;
    std::vector<int32_t> matched; // highest position first
    for (int32_t i = last; i >= first; --i) {
        if (list.Mark(i) < level - 1) {
            continue;
        }
        void* row = list.Item(i);
        bool match;
        if (parent_ == nullptr || keyField_ < 0) {
            match = true;
        } else if (groupFirst != nullptr) {
            match = owner->DoCompareFields(row, groupFirst, keyField_) == 0;
        } else {
            match = firstMatch == nullptr || owner->DoCompareFields(row, firstMatch, keyField_) == 0;
        }
        if (!match) {
            continue;
        }
        list.SetMark(i, level);
        if (firstMatch == nullptr) {
            firstMatch = row;
        }
        matched.push_back(i);
    }
    if (!matched.empty()) {
        Place(list, matched, level);
    }
}

// Takes entries known to belong here (positions highest first). Rows are appended from the highest position
// down, so without a sort a group's rows stand in the reverse of list order. Sub-groups: the entries are
// sorted on the sub-groups' key field once and split into runs of equal keys, instead of every sub-group
// comparing every entry; a run joins the existing sub-group (from the last) whose first row it equals, else
// a new sub-group opens, new ones in the order of their runs' highest positions.
void TZivRvIndexGroup::Place(TZivRvRowList& list, const std::vector<int32_t>& positions, int32_t level) {
    if (!holdsSubGroups_) {
        // Room for the rows at once, still growing geometrically when rows come a few at a time.
        if (const size_t needed = elements_.size() + positions.size(); needed > elements_.capacity()) {
            elements_.reserve(std::max(needed, 2 * elements_.capacity()));
        }
        index_->rowMap_.Reserve(index_->rowMap_.Size() + positions.size());
        for (int32_t position : positions) {
            void* row = list.Item(position);
            elements_.push_back(row);
            index_->rowMap_.Set(row, this);
            list.SetMark(position, 0);
        }
        MarkPending();
        return;
    }

    TZivAbstractReportView* owner = index_->Owner();
    TZivAbstractRvView* view = View();
    int32_t subKey = -1;
    if (view != nullptr && level_ < view->ViewFieldCount()) {
        const TZivAbstractRvField* field = view->GetViewField(level_)->ResolvedField();
        subKey = field != nullptr ? field->FieldIndex() : -1;
    }
    auto compare = [&](int32_t a, int32_t b) { return owner->DoCompareFields(list.Item(a), list.Item(b), subKey); };

    std::vector<std::vector<int32_t>> runs;
    if (subKey < 0) {
        runs.push_back(positions); // every entry matches every sub-group
    } else {
        // On keys when the report has them: each row's key is read once instead of on every compare, and the
        // sort moves numbers into the key list.
        std::vector<void*> rows(positions.size());
        for (size_t i = 0; i < positions.size(); ++i) {
            rows[i] = list.Item(positions[i]);
        }
        std::vector<TZivRvSortKey> keys(positions.size());
        std::vector<uint32_t> keyed;
        if (owner->GetSortKeys(subKey, rows.data(), rows.size(), keys.data())) {
            keyed.resize(positions.size());
            for (size_t i = 0; i < keyed.size(); ++i) {
                keyed[i] = static_cast<uint32_t>(i);
            }
        }
        if (!keyed.empty()) {
            MergeSort(keyed, [&](uint32_t a, uint32_t b) { return CompareSortKeys(keys[a], keys[b]) < 0; });
            const TZivRvSortKey* runFirst = nullptr;
            for (uint32_t entry : keyed) {
                if (runFirst == nullptr || CompareSortKeys(*runFirst, keys[entry]) != 0) {
                    runs.emplace_back();
                    runFirst = &keys[entry];
                }
                runs.back().push_back(positions[entry]);
            }
        } else {
            std::vector<int32_t> sorted = positions;
            MergeSort(sorted, [&](int32_t a, int32_t b) { return compare(a, b) < 0; });
            for (int32_t position : sorted) {
                if (runs.empty() || compare(runs.back().front(), position) != 0) {
                    runs.emplace_back();
                }
                runs.back().push_back(position);
            }
        }
        for (auto& run : runs) {
            std::sort(run.begin(), run.end(), std::greater<int32_t>());
        }
        std::sort(runs.begin(), runs.end(),
                  [](const std::vector<int32_t>& a, const std::vector<int32_t>& b) { return a.front() > b.front(); });
    }

    std::vector<TZivRvIndexGroup*> targets(runs.size(), nullptr);
    for (int32_t s = GetCount() - 1; s >= 0; --s) {
        auto* sub = static_cast<TZivRvIndexGroup*>(elements_[static_cast<size_t>(s)]);
        void* subFirst = sub->FirstRow();
        for (size_t r = 0; r < runs.size(); ++r) {
            if (targets[r] != nullptr) {
                continue;
            }
            if (subKey < 0 ||
                (subFirst != nullptr && owner->DoCompareFields(list.Item(runs[r].front()), subFirst, subKey) == 0)) {
                targets[r] = sub;
            }
        }
    }
    for (size_t r = 0; r < runs.size(); ++r) {
        TZivRvIndexGroup* target = targets[r];
        if (target == nullptr) {
            target = new TZivRvIndexGroup(index_, this, level_ + 1);
            elements_.push_back(target);
        }
        for (int32_t position : runs[r]) {
            list.SetMark(position, level + 1);
        }
        target->Place(list, runs[r], level + 1);
    }
    MarkPending();
}

void TZivRvIndexGroup::Sort() {
    TZivAbstractRvView* view = View();
    if (elements_.size() < 2 || view == nullptr || view->ViewFieldCount() == 0) {
        return;
    }
    TZivAbstractReportView* owner = index_->Owner();
    const int32_t compareFieldCount = owner->FieldCount();
    const int32_t sortField = index_->SortField();
    const int32_t sign = index_->SortColumn() < 0 ? -1 : 1;

    auto tieBreakFrom = [&](void* a, void* b, int32_t r, int32_t from) {
        for (int32_t f = from; r == 0 && f < compareFieldCount; ++f) {
            if (f != sortField) {
                r = owner->DoCompareFields(a, b, f);
            }
        }
        return r;
    };
    auto tieBreak = [&](void* a, void* b, int32_t r) { return tieBreakFrom(a, b, r, 0); };
    auto compareRows = [&](void* a, void* b) {
        if (a == nullptr || b == nullptr) {
            return 0;
        }
        return tieBreak(a, b, owner->DoCompareFields(a, b, sortField));
    };

    if (!index_->SortByTotals() && SortOnKeys(sortField, sign, tieBreakFrom)) {
        return;
    }
    if (!index_->SortByTotals()) {
        if (holdsSubGroups_) {
            // The first rows of the sub-groups are taken once: the deepest groups were sorted already.
            std::unordered_map<void*, void*> firstRows;
            for (void* element : elements_) {
                firstRows[element] = static_cast<TZivRvIndexGroup*>(element)->FirstRow();
            }
            MergeSort(elements_,
                      [&](void* g1, void* g2) { return sign * compareRows(firstRows[g1], firstRows[g2]) < 0; });
        } else {
            MergeSort(elements_, [&](void* a, void* b) { return sign * compareRows(a, b) < 0; });
        }
        return;
    }

    // By totals: each element's number is taken once for this sort.
    std::unordered_map<void*, long double> values;
    std::unordered_map<void*, void*> firstRows;
    for (void* element : elements_) {
        if (holdsSubGroups_) {
            auto* group = static_cast<TZivRvIndexGroup*>(element);
            values[element] = group->GetTotal(sortField);
            firstRows[element] = group->FirstRow();
        } else {
            values[element] = owner->DoGetFieldAsFloat(element, sortField);
            firstRows[element] = element;
        }
    }
    MergeSort(elements_, [&](void* a, void* b) {
        int32_t r = CompareNumbers(values[a], values[b]);
        if (r == 0) {
            void* rowA = firstRows[a];
            void* rowB = firstRows[b];
            if (rowA != nullptr && rowB != nullptr) {
                r = holdsSubGroups_ ? compareRows(rowA, rowB) : tieBreak(rowA, rowB, 0);
            }
        }
        return sign * r < 0;
    });
}

// The sort of Sort on keys: each element's row (a group's first row) gives its sort field's key and the key of
// the first tie-break field once, instead of both rows being read on every compare; the remaining tie-breaks
// still compare the rows. False, with nothing changed, when the report has no keys.
template <class TieBreakFrom>
bool TZivRvIndexGroup::SortOnKeys(int32_t sortField, int32_t sign, const TieBreakFrom& tieBreakFrom) {
    TZivAbstractReportView* owner = index_->Owner();
    if (sortField < 0) {
        return false;
    }
    const int32_t secondField = sortField == 0 ? 1 : 0;
    const bool hasSecond = secondField < owner->FieldCount();
    const size_t count = elements_.size();
    std::vector<void*> rows(count);
    for (size_t i = 0; i < count; ++i) {
        rows[i] = holdsSubGroups_ ? static_cast<TZivRvIndexGroup*>(elements_[i])->FirstRow() : elements_[i];
    }
    std::vector<TZivRvSortKey> first(count);
    std::vector<TZivRvSortKey> second(hasSecond ? count : 0);
    if (!owner->GetSortKeys(sortField, rows.data(), count, first.data()) ||
        (hasSecond && !owner->GetSortKeys(secondField, rows.data(), count, second.data()))) {
        return false;
    }
    // When every element has the same sort key (the rows of one group sorted on the grouping field), that key
    // decides nothing and is left out of the compares.
    bool firstDecides = false;
    for (size_t i = 1; i < count && !firstDecides; ++i) {
        firstDecides = rows[0] == nullptr || rows[i] == nullptr || CompareSortKeys(first[0], first[i]) != 0;
    }
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = static_cast<uint32_t>(i);
    }
    MergeSort(order, [&](uint32_t a, uint32_t b) {
        if (rows[a] == nullptr || rows[b] == nullptr) {
            return false;
        }
        int32_t r = firstDecides ? CompareSortKeys(first[a], first[b]) : 0;
        if (r == 0 && hasSecond) {
            r = CompareSortKeys(second[a], second[b]);
        }
        if (r == 0) {
            r = tieBreakFrom(rows[a], rows[b], 0, secondField + 1);
        }
        return sign * r < 0;
    });
    std::vector<void*> sorted(count);
    for (size_t i = 0; i < count; ++i) {
        sorted[i] = elements_[order[i]];
    }
    elements_.swap(sorted);
    return true;
}

void TZivRvIndexGroup::ReverseAll() {
    std::reverse(elements_.begin(), elements_.end());
    if (holdsSubGroups_) {
        for (void* element : elements_) {
            static_cast<TZivRvIndexGroup*>(element)->ReverseAll();
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// TRvIndex

TRvIndex::TRvIndex(TZivAbstractReportView* owner, TZivAbstractRvView* view, int32_t sortColumn)
    : owner_(owner), view_(view) {
    SetSortColumn(sortColumn);
    root_ = std::make_unique<TZivRvIndexGroup>(this, nullptr, 0);
    root_->expanded_ = true;
}

TRvIndex::~TRvIndex() {
    pendingSort_.clear();
    root_.reset();
    rowMap_.Clear();
    if (owner_ != nullptr) {
        TZivRvIndexState& state = owner_->IndexState();
        if (state.currentIndex == this) {
            state.currentIndex = nullptr;
        }
        if (state.savedIndex == this) {
            state.savedIndex = nullptr;
        }
    }
}

void TRvIndex::SetSortColumn(int32_t value) {
    auto clear = [this]() {
        sortColumn_ = 0;
        sortViewField_ = -1;
        sortByTotals_ = false;
        sortField_ = -1;
    };
    if (value == 0) {
        clear();
        return;
    }
    sortColumn_ = value;
    sortViewField_ = (value < 0 ? -value : value) - 1;
    const int count = view_ != nullptr ? view_->ViewFieldCount() : 0;
    auto canSort = [this](int position) {
        const TZivAbstractRvField* field = view_->GetViewField(position)->ResolvedField();
        return field != nullptr && field->CanSort();
    };
    if (count > 0 && (sortViewField_ >= count || !canSort(sortViewField_))) {
        for (int position = 0; position < count; ++position) {
            if (canSort(position)) {
                sortViewField_ = position;
                sortColumn_ = position + 1;
                break;
            }
        }
        if (sortViewField_ >= count || !canSort(sortViewField_)) {
            clear();
            return;
        }
    }
    if (sortViewField_ < count) {
        const TZivAbstractRvViewField* viewField = view_->GetViewField(sortViewField_);
        sortByTotals_ = viewField->ComputeTotals();
        sortField_ = viewField->ResolvedField()->FieldIndex();
    } else {
        sortByTotals_ = false;
        sortField_ = -1;
    }
}

TZivRvIndexGroup* TRvIndex::GroupOf(void* row) const {
    const auto* group = rowMap_.Find(row);
    return group == nullptr ? nullptr : *group;
}

void TRvIndex::AddPending(TZivRvIndexGroup* group) {
    if (!group->pending_) {
        group->pending_ = true;
        pendingSort_.push_back(group);
    }
}

void TRvIndex::RemovePending(TZivRvIndexGroup* group) {
    if (group->pending_) {
        group->pending_ = false;
        pendingSort_.erase(std::remove(pendingSort_.begin(), pendingSort_.end(), group), pendingSort_.end());
    }
}

void TRvIndex::ForgetGroup(TZivRvIndexGroup* group) {
    RemovePending(group);
}

void TRvIndex::ProcessDeletes(TZivRvRowList& list) {
    // Collected per group first, so that each group is compacted once.
    std::unordered_map<TZivRvIndexGroup*, std::unordered_set<void*>> byGroup;
    std::vector<TZivRvIndexGroup*> groups;
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        if (list.Mark(i) != 1) {
            continue;
        }
        void* row = list.Item(i);
        TZivRvIndexGroup* const* found = rowMap_.Find(row);
        if (found == nullptr) {
            continue;
        }
        TZivRvIndexGroup* group = *found;
        auto [slot, inserted] = byGroup.try_emplace(group);
        if (inserted) {
            groups.push_back(group);
        }
        slot->second.insert(row);
        rowMap_.Erase(row);
    }
    // Each group is compacted once; emptied groups leave their parents one level at a time, each parent
    // compacted once per level. The first group on the way up that keeps elements is re-sorted (SortPending
    // adds its ancestors).
    std::vector<TZivRvIndexGroup*> emptied;
    for (TZivRvIndexGroup* group : groups) {
        const auto& rows = byGroup[group];
        auto& elements = group->elements_;
        elements.erase(std::remove_if(elements.begin(), elements.end(), [&](void* row) { return rows.count(row); }),
                       elements.end());
        if (elements.empty() && group->parent_ != nullptr) {
            emptied.push_back(group);
        } else {
            AddPending(group);
        }
    }
    while (!emptied.empty()) {
        std::unordered_map<TZivRvIndexGroup*, std::unordered_set<void*>> byParent;
        std::vector<TZivRvIndexGroup*> parents;
        for (TZivRvIndexGroup* group : emptied) {
            ForgetGroup(group);
            auto [slot, inserted] = byParent.try_emplace(group->parent_);
            if (inserted) {
                parents.push_back(group->parent_);
            }
            slot->second.insert(group);
        }
        std::vector<TZivRvIndexGroup*> next;
        for (TZivRvIndexGroup* parent : parents) {
            const auto& gone = byParent[parent];
            auto& elements = parent->elements_;
            elements.erase(
                std::remove_if(elements.begin(), elements.end(), [&](void* group) { return gone.count(group); }),
                elements.end());
            for (void* group : gone) {
                delete static_cast<TZivRvIndexGroup*>(group);
            }
            if (elements.empty() && parent->parent_ != nullptr) {
                next.push_back(parent);
            } else {
                AddPending(parent);
            }
        }
        emptied.swap(next);
    }
}

void TRvIndex::ProcessUpdates(TZivRvRowList& list) {
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        if (list.Mark(i) != 2) {
            continue;
        }
        void* row = list.Item(i);
        TZivRvIndexGroup* group = GroupOf(row);
        if (group == nullptr) {
            list.SetMark(i, 1);
            continue;
        }
        // The rows of a group share the key of every group on its way up, not only its own: a row equal to
        // a neighbour on the lowest key alone may still belong under another upper group.
        std::vector<int32_t> keyFields;
        for (const TZivRvIndexGroup* up = group; up->parent_ != nullptr; up = up->parent_) {
            if (up->keyField_ >= 0) {
                keyFields.push_back(up->keyField_);
            }
        }
        bool move = true;
        if (group->level_ == 0) {
            move = false;
        } else {
            for (void* element : group->elements_) {
                if (element == row) {
                    continue;
                }
                bool equal = true;
                for (size_t k = 0; equal && k < keyFields.size(); ++k) {
                    equal = owner_->DoCompareFields(row, element, keyFields[k]) == 0;
                }
                if (!equal) {
                    move = true;
                    break;
                }
                if (!list.Contains(element)) {
                    move = false;
                    break;
                }
            }
        }
        if (move) {
            list.SetMark(i, 1);
        } else {
            AddPending(group);
            list.SetMark(i, 0);
        }
    }
}

void TRvIndex::SortPending() {
    if (sortViewField_ >= 0) {
        // Every ancestor of a pending group is sorted too (its order reads the first rows below).
        const size_t count = pendingSort_.size();
        for (size_t i = 0; i < count; ++i) {
            for (TZivRvIndexGroup* up = pendingSort_[i]->parent_; up != nullptr && !up->pending_; up = up->parent_) {
                AddPending(up);
            }
        }
        // Deepest first, so that a parent orders its sub-groups by their fresh first rows.
        std::stable_sort(pendingSort_.begin(), pendingSort_.end(),
                         [](const TZivRvIndexGroup* a, const TZivRvIndexGroup* b) { return a->level_ > b->level_; });
    }
    const bool sort = sortViewField_ >= 0 && !owner_->SortingSuppressed();
    // Sorting calls the user's compare; the list is taken first so a group is never sorted twice.
    std::vector<TZivRvIndexGroup*> groups;
    groups.swap(pendingSort_);
    for (TZivRvIndexGroup* group : groups) {
        group->pending_ = false;
    }
    if (sort) {
        for (size_t i = 0; i < groups.size(); ++i) {
            try {
                groups[i]->Sort();
            } catch (...) {
                // A compare that raised: the groups not sorted yet stay pending for the next pass.
                for (size_t j = i; j < groups.size(); ++j) {
                    AddPending(groups[j]);
                }
                throw;
            }
        }
    }
}

void TRvIndex::SortAll() {
    std::function<void(TZivRvIndexGroup*)> mark = [&](TZivRvIndexGroup* group) {
        AddPending(group);
        if (group->holdsSubGroups_) {
            for (void* element : group->elements_) {
                mark(static_cast<TZivRvIndexGroup*>(element));
            }
        }
    };
    mark(root_.get());
}

void TRvIndex::ClearData() {
    for (TZivRvIndexGroup* group : pendingSort_) {
        group->pending_ = false;
    }
    pendingSort_.clear();
    root_->Clear();
    rowMap_.Clear();
}

// ---------------------------------------------------------------------------------------------------------
// TZivRvIndexState

TZivRvIndexState::TZivRvIndexState() = default;

TZivRvIndexState::~TZivRvIndexState() {
    TeardownIndexState(*this);
}

std::unique_ptr<TZivRvIndexState> MakeIndexState() {
    return std::make_unique<TZivRvIndexState>();
}

void TeardownIndexState(TZivRvIndexState& state) {
    // The indexes point back at the report view only to clear these two, which go first.
    state.currentIndex = nullptr;
    state.savedIndex = nullptr;
    for (auto& [key, index] : state.indexTable) {
        index->owner_ = nullptr;
    }
    if (state.temporaryIndex) {
        state.temporaryIndex->owner_ = nullptr;
    }
    state.temporaryIndex.reset();
    state.indexTable.clear();
    state.inTemporaryIndex = false;
    state.pendingAdded.Clear();
    state.pendingDeleted.Clear();
    state.pendingChanged.Clear();
    state.allRows.Clear();
    state.selectedRows.clear();
    state.activeIndexerView.clear();
}

} // namespace kx::widgets

// The report view's index against a plain reference model, on the readings schema: thousands of seeded rows
// are added, changed and removed in random batches (inside and outside an index update, sometimes added and
// removed in the same batch, now and then all cleared), while views, sort columns, collapsed groups and the
// selection are switched between batches. After each batch every visible line must equal the model's: group
// lines with their key, row count, temperature total, expansion and selection, then the rows in order,
// compared by value (rows that tie on every field may stand in either order). Filtered views check that rows
// failing their filter stay out however they changed; the enumeration checks the full order, collapsed
// groups included.
//
// The model: filter the rows, group them on the view's first view field, sort each group's rows on the sort
// column, ties broken by every other field in field order (text without regard to letter case), everything
// reversed for a descending column; groups stand in the order of their first rows. A direction flip reverses
// the index's lists instead of sorting: the groups then stand in the reverse of their order under the other
// direction until an update touches the index and its groups are sorted again; the model keeps that state
// per index. Without a sort column the order depends on the history of the batches, so only the content of
// each group is compared there.
//
// Indexes are kept per view and column as the report keeps them: made for the absolute column when a view is
// shown, filed under their new column when re-sorted, all but the shown one freed when no rows are left.
//
// Expansion and group selection belong to a group of one index and are kept by group key. A group whose rows
// all changed in one update may have been freed and made again (the index decides per update how it places
// changed rows), so for such a group the model takes the state it next sees; every other group must keep its
// state exactly, and a group that did not exist before starts in the default state.
#include "app/widgets/reportview/ZivDataReportView.h"
#include "framework/Form.h"
#include "tests/app/widgets/reportview/ReadingsSchema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kx::widgets {
namespace {

using namespace readings;
using Row = TZivDataRvItem;

// ---------------------------------------------------------------------------------------------------------
// Values

std::string Folded(const std::string& text) {
    std::string folded = text;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// Text without regard to letter case.
int CompareText(const std::string& a, const std::string& b) {
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

template <class T> int Sign(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

const std::string& TextOf(const Reading& reading, int32_t field) {
    switch (field) {
    case fldProduct:
        return reading.product;
    case fldLocation:
        return reading.location;
    case fldUser:
        return reading.user;
    case fldOK:
        return reading.ok;
    case fldYearMonth:
        return reading.yearMonth;
    default:
        return reading.correctiveAction;
    }
}

int CompareField(const Reading& a, const Reading& b, int32_t field) {
    switch (field) {
    case fldDate:
        return Sign(a.date, b.date);
    case fldTemperature:
        return Sign(a.temperature, b.temperature);
    default:
        return CompareText(TextOf(a, field), TextOf(b, field));
    }
}

bool SameValues(const Reading& a, const Reading& b) {
    for (int32_t field = 0; field < FieldCount; ++field) {
        if (field == fldDate || field == fldTemperature ? CompareField(a, b, field) != 0
                                                        : TextOf(a, field) != TextOf(b, field))
            return false;
    }
    return true;
}

std::string Describe(const Reading& r) {
    char head[64];
    std::snprintf(head, sizeof head, "%.6f|", r.date);
    char temperature[32];
    std::snprintf(temperature, sizeof temperature, "%.1Lf", r.temperature);
    return head + r.product + "|" + r.location + "|" + r.user + "|" + temperature + "|" + r.ok + "|" + r.yearMonth +
           "|" + r.correctiveAction;
}

// A row set to the value of field Field of Source; the other fields as they were.
void CopyField(Reading& target, const Reading& source, int32_t field) {
    switch (field) {
    case fldDate:
        target.date = source.date;
        break;
    case fldTemperature:
        target.temperature = source.temperature;
        break;
    case fldProduct:
        target.product = source.product;
        break;
    case fldLocation:
        target.location = source.location;
        break;
    case fldUser:
        target.user = source.user;
        break;
    case fldOK:
        target.ok = source.ok;
        break;
    case fldYearMonth:
        target.yearMonth = source.yearMonth;
        break;
    default:
        target.correctiveAction = source.correctiveAction;
    }
}

void SetField(Row& item, const Reading& source, int32_t field) {
    if (field == fldDate)
        item.SetAsDateTime(field, source.date);
    else if (field == fldTemperature)
        item.SetAsFloat(field, source.temperature);
    else
        item.SetAsString(field, TextOf(source, field));
}

// ---------------------------------------------------------------------------------------------------------
// Filters: filter 0 keeps readings at or above a bound, filter 1 those inside a range.

struct Filters {
    long double atLeast = 0;
    long double low = 0;
    long double high = 0;
    std::array<int32_t, ViewCount> filterOfView{-1, -1, -1, -1, -1};

    bool Passes(int32_t filterIndex, const Reading& r) const {
        if (filterIndex == 0)
            return r.temperature >= atLeast;
        if (filterIndex == 1)
            return r.temperature >= low && r.temperature <= high;
        return true;
    }
    bool PassesView(int32_t view, const Reading& r) const { return Passes(filterOfView[view], r); }
};

// ---------------------------------------------------------------------------------------------------------
// The reference model

struct GroupState {
    bool expanded = false;
    bool selected = false;
    // The group may have been made again in an update: each flag not set since is taken from the report
    // the next time the group shows.
    bool expandedUnsure = false;
    bool selectedUnsure = false;
};

struct ModelIndex {
    int32_t view = 0;
    int32_t sortColumn = 0;
    std::map<std::string, GroupState> groups;
    // The rows the index holds (those passing its view's filter).
    std::unordered_set<Row*> held;
    // A direction flip reverses every list of the index instead of sorting. Rows then stand exactly as a
    // sort would put them, but groups stand in the reverse of their order under the other direction (which
    // goes by first rows, and the first row changes with the direction). The next update that touches the
    // index sorts its groups again.
    bool reversed = false;
};

using IndexKey = std::pair<int32_t, int32_t>;

class Model {
public:
    Model(const Filters& filters, bool newGroupExpanded) : filters_(filters), newGroupExpanded_(newGroupExpanded) {}

    // ---- rows ----
    void Add(Row* row) {
        rows_.emplace(row, Reading{});
        texts_.emplace(row, Describe(Reading{}));
        order_.push_back(row);
        touched_.insert(row);
    }
    void Set(Row* row, const Reading& source, int32_t field) {
        // A setter reports a change only when the value differs.
        Reading& target = rows_.at(row);
        const Reading before = target;
        CopyField(target, source, field);
        if (!SameValues(before, target)) {
            touched_.insert(row);
            texts_[row] = Describe(target);
        }
    }
    void Remove(Row* row) {
        rows_.erase(row);
        texts_.erase(row);
        order_.erase(std::find(order_.begin(), order_.end(), row));
        selected_.erase(row);
        touched_.insert(row);
    }
    // Every row gone at once: every index emptied (kept, with its sort column), the sort column back to 1.
    void Clear() {
        rows_.clear();
        texts_.clear();
        order_.clear();
        selected_.clear();
        touched_.clear();
        for (auto& [key, index] : table_) {
            index.groups.clear();
            index.held.clear();
            index.reversed = false;
        }
        internalSort_ = 1;
    }
    // The index applies the changes since the last update.
    void Update() {
        if (!touched_.empty()) {
            std::map<int32_t, ViewGroups> byView;
            for (auto& [key, index] : table_) {
                if (byView.count(index.view) == 0)
                    byView.emplace(index.view, GroupsOf(index.view));
                UpdateGroups(index, byView[index.view]);
            }
        }
        touched_.clear();
        if (rows_.empty())
            FreeInactive();
    }

    // ---- views and sort ----
    void ActivateView(int32_t view) {
        if (view == activeView_)
            return;
        activeView_ = view;
        const int32_t count = static_cast<int32_t>(ViewFieldOrder()[view].size());
        int32_t column = internalSort_ > count ? 1 : std::abs(internalSort_);
        IndexKey key{view, column};
        auto found = table_.find(key);
        if (found == table_.end()) {
            ModelIndex index;
            index.view = view;
            index.sortColumn = column;
            found = table_.emplace(key, std::move(index)).first;
            UpdateGroups(found->second, GroupsOf(view));
        } else if (found->second.held.empty()) {
            // An empty index is filled and sorted again.
            found->second.reversed = false;
            found->second.held = GroupsOf(view).passing;
        }
        current_ = key;
        internalSort_ = found->second.sortColumn;
        if (rows_.empty())
            FreeInactive();
    }
    void SetSortColumn(int32_t value) {
        if (value == internalSort_ || !current_)
            return;
        ModelIndex index = std::move(table_.at(*current_));
        table_.erase(*current_);
        const int32_t old = index.sortColumn;
        if (value == -internalSort_ && old != 0 && value == -old)
            index.reversed = !index.reversed;
        else if (value != old)
            index.reversed = false;
        index.sortColumn = value;
        internalSort_ = value;
        IndexKey key{index.view, std::abs(value)};
        table_.erase(key);
        table_.emplace(key, std::move(index));
        current_ = key;
    }
    int32_t InternalSort() const { return internalSort_; }

    // ---- expansion and selection ----
    GroupState& Group(const std::string& key) { return CurrentIndex().groups.at(key); }
    void ExpandAll(bool value) {
        for (auto& [key, state] : CurrentIndex().groups) {
            state.expanded = value;
            state.expandedUnsure = false;
        }
    }
    void SelectAll(bool value) {
        selected_.clear();
        if (value)
            selected_.insert(order_.begin(), order_.end());
        // Every group of every kept index.
        for (auto& [indexKey, index] : table_) {
            for (auto& [key, state] : index.groups) {
                state.selected = value;
                state.selectedUnsure = false;
            }
        }
    }
    void SetRowSelected(Row* row, bool value) {
        if (value)
            selected_.insert(row);
        else
            selected_.erase(row);
    }
    bool RowSelected(Row* row) const { return selected_.count(row) != 0; }
    size_t SelectedCount() const { return selected_.size(); }

    ModelIndex& CurrentIndex() { return table_.at(*current_); }
    const Reading& ValueOf(Row* row) const { return rows_.at(row); }
    // The row's values as text.
    const std::string& Text(Row* row) const { return texts_.at(row); }
    bool Holds(Row* row) const { return rows_.count(row) != 0; }
    const std::vector<Row*>& Rows() const { return order_; }
    const Filters& GetFilters() const { return filters_; }

    // The group key of a row in a view: its key field's text without letter case.
    static std::string GroupKey(int32_t view, const Reading& r) { return Folded(TextOf(r, ViewFieldOrder()[view][0])); }

    // The comparison of the index's order: the sort field, then every other field in field order.
    static int Compare(int32_t view, int32_t sortColumn, const Reading& a, const Reading& b) {
        const int32_t sortField = ViewFieldOrder()[view][std::abs(sortColumn) - 1];
        int result = CompareField(a, b, sortField);
        for (int32_t field = 0; result == 0 && field < FieldCount; ++field) {
            if (field != sortField)
                result = CompareField(a, b, field);
        }
        return sortColumn < 0 ? -result : result;
    }

    // The passing rows of the current index, grouped (one group with an empty key for an ungrouped view)
    // and, with a sort column, sorted.
    std::vector<std::pair<std::string, std::vector<Row*>>> Arrange() {
        const ModelIndex& index = CurrentIndex();
        const int32_t view = index.view;
        std::map<std::string, std::vector<Row*>> byKey;
        for (Row* row : order_) {
            const Reading& r = rows_.at(row);
            if (filters_.PassesView(view, r))
                byKey[ViewIsGrouped(view) ? GroupKey(view, r) : std::string()].push_back(row);
        }
        std::vector<std::pair<std::string, std::vector<Row*>>> groups(byKey.begin(), byKey.end());
        if (index.sortColumn != 0) {
            auto less = [&](Row* a, Row* b) { return Compare(view, index.sortColumn, rows_.at(a), rows_.at(b)) < 0; };
            for (auto& [key, rows] : groups)
                std::stable_sort(rows.begin(), rows.end(), less);
            if (!index.reversed) {
                std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
                    return less(a.second.front(), b.second.front());
                });
            } else {
                // Reversed from the other direction's order: by first rows under it (this direction's last).
                std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
                    return Compare(view, -index.sortColumn, rows_.at(a.second.back()), rows_.at(b.second.back())) < 0;
                });
                std::reverse(groups.begin(), groups.end());
            }
        }
        return groups;
    }

private:
    // The group keys of a view's passing rows, and those that hold a row the last update did not touch.
    struct ViewGroups {
        std::unordered_set<Row*> passing;
        std::unordered_set<std::string> present;
        std::unordered_set<std::string> holdingUntouched;
    };
    ViewGroups GroupsOf(int32_t view) const {
        ViewGroups groups;
        for (Row* row : order_) {
            const Reading& r = rows_.at(row);
            if (!filters_.PassesView(view, r))
                continue;
            groups.passing.insert(row);
            if (!ViewIsGrouped(view))
                continue;
            std::string key = GroupKey(view, r);
            if (touched_.count(row) == 0)
                groups.holdingUntouched.insert(key);
            groups.present.insert(std::move(key));
        }
        return groups;
    }
    // A group that holds an untouched row was kept; one whose rows all changed may have been made again.
    void UpdateGroups(ModelIndex& index, const ViewGroups& groups) {
        // A touched row that the index held or now takes makes it sort its groups.
        for (Row* row : touched_) {
            if (index.held.count(row) != 0 || groups.passing.count(row) != 0) {
                if (index.sortColumn != 0)
                    index.reversed = false;
                break;
            }
        }
        index.held = groups.passing;
        const auto& present = groups.present;
        const auto& holdingUntouched = groups.holdingUntouched;
        for (auto it = index.groups.begin(); it != index.groups.end();) {
            if (present.count(it->first) == 0) {
                it = index.groups.erase(it);
                continue;
            }
            if (holdingUntouched.count(it->first) == 0) {
                it->second.expandedUnsure = true;
                it->second.selectedUnsure = true;
            }
            ++it;
        }
        for (const std::string& key : present) {
            if (index.groups.count(key) == 0)
                index.groups.emplace(key, GroupState{newGroupExpanded_, false, false, false});
        }
    }
    void FreeInactive() {
        for (auto it = table_.begin(); it != table_.end();)
            it = current_ && it->first == *current_ ? std::next(it) : table_.erase(it);
    }

    Filters filters_;
    bool newGroupExpanded_;
    std::unordered_map<Row*, Reading> rows_;
    std::unordered_map<Row*, std::string> texts_;
    std::vector<Row*> order_;
    std::unordered_set<Row*> touched_;
    std::unordered_set<Row*> selected_;
    std::map<IndexKey, ModelIndex> table_;
    std::optional<IndexKey> current_;
    int32_t activeView_ = -1;
    int32_t internalSort_ = 1;
};

// ---------------------------------------------------------------------------------------------------------
// Lines as text, so that a difference shows what stands where.

std::string GroupLine(const std::string& key, int32_t count, long double total, bool expanded, bool selected) {
    char text[96];
    std::snprintf(text, sizeof text, " n=%d total=%.1Lf %s%s", count, total, expanded ? "open" : "closed",
                  selected ? " selected" : "");
    return "group " + key + text;
}

std::string RowLine(const std::string& values, bool selected) {
    return "row " + values + (selected ? " selected" : "");
}

// Rows that tie on every value may stand in either order: within each run of equal rows the lines are put in
// one order. Without a sort column, groups and the rows in each are put in one order.
void Canonical(std::vector<std::string>& lines, bool ordered) {
    auto valuePart = [](const std::string& line) {
        const size_t cut = line.rfind(" selected");
        return cut == std::string::npos ? line : line.substr(0, cut);
    };
    std::vector<std::vector<std::string>> blocks;
    for (const std::string& line : lines) {
        if (blocks.empty() || line.rfind("group ", 0) == 0)
            blocks.emplace_back();
        blocks.back().push_back(line);
    }
    for (auto& block : blocks) {
        auto first = block.begin() + (block.front().rfind("group ", 0) == 0 ? 1 : 0);
        if (!ordered) {
            std::sort(first, block.end());
            continue;
        }
        for (auto run = first; run != block.end();) {
            auto end =
                std::find_if(run, block.end(), [&](const std::string& l) { return valuePart(l) != valuePart(*run); });
            std::sort(run, end);
            run = end;
        }
    }
    if (!ordered)
        std::sort(blocks.begin(), blocks.end());
    lines.clear();
    for (auto& block : blocks)
        lines.insert(lines.end(), block.begin(), block.end());
}

// The first difference of two line lists with a few lines around it, or an empty text.
std::string FirstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    if (at == expected.size() && at == actual.size())
        return {};
    std::ostringstream out;
    out << "lines differ from line " << at << " (expected " << expected.size() << " lines, got " << actual.size()
        << ")\n";
    for (size_t line = at >= 2 ? at - 2 : 0; line < at + 3; ++line) {
        out << "  " << line << " expected: " << (line < expected.size() ? expected[line] : "-") << "\n";
        out << "  " << line << "      got: " << (line < actual.size() ? actual[line] : "-") << "\n";
    }
    return out.str();
}

// ---------------------------------------------------------------------------------------------------------
// The run

// Whether a group that an index makes starts expanded; read from the report once.
bool NewGroupsStartExpanded(TZivDataReportView& report) {
    report.BeginUpdateIndex();
    ReadingGenerator one(1);
    AddReading(report, one.Next());
    report.EndUpdateIndex();
    report.SetActiveIndexerView(ViewNames[rvwProduct]);
    const bool expanded = report.GetExpanded(report.GetGroupRef(0));
    report.Items().Clear();
    report.SetActiveIndexerView("");
    report.ClearIndexList();
    return expanded;
}

struct DifferentialCase {
    const char* name;
    uint32_t seed;
    int32_t initialRows;
    int32_t batches;
    Filters filters;
    // Batches that change some held rows and remove others (otherwise a batch does one or the other).
    bool removalsAmongChanges = false;
    // Views switched while the sort is descending (otherwise only while it is ascending or off).
    bool switchWhileDescending = false;
};

std::ostream& operator<<(std::ostream& out, const DifferentialCase& c) {
    return out << c.name;
}

class RvDifferential : public ::testing::TestWithParam<DifferentialCase> {
protected:
    RvDifferential() : form(nullptr), generator(GetParam().seed), random(GetParam().seed * 7919u + 13u) {
        report = fw::Create<TZivDataReportView>(&form);
        BuildReadingsSchema(*report);
        newGroupsStartExpanded = NewGroupsStartExpanded(*report);
        const Filters& filters = GetParam().filters;
        for (int32_t view = 0; view < ViewCount; ++view)
            report->Views().GetItem(view)->SetFilterIndex(filters.filterOfView[view]);
        report->OnFilter = [filters](fw::Object*, TZivDataRvItem* item, int32_t filterIndex, bool& include) {
            include = filters.Passes(filterIndex, GetReading(*item));
        };
        report->OnEnumerate = [this](fw::Object*, TZivDataRvItem* item, bool&, void*) { enumerated.push_back(item); };
        report->SetMultiSelect(true);
    }

    // What the run did lately, shown when a comparison fails.
    void Note(const std::string& what) {
        history.push_back(what);
        if (history.size() > 16)
            history.erase(history.begin());
    }
    std::string History() const {
        std::string text = "lately:";
        for (const std::string& entry : history)
            text += " [" + entry + "]";
        return text;
    }

    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(random() % bound); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }

    // ---- row operations on the report and the model together ----
    Row* AddRow(Model& model, bool inUpdate) {
        Row* row = report->Items().Add();
        model.Add(row);
        if (!inUpdate)
            model.Update();
        SetRow(model, row, generator.Next(), inUpdate);
        return row;
    }
    void SetRow(Model& model, Row* row, const Reading& value, bool inUpdate) {
        for (int32_t field = 0; field < FieldCount; ++field) {
            SetField(*row, value, field);
            model.Set(row, value, field);
            if (!inUpdate)
                model.Update();
        }
    }
    // Changes a few fields (sometimes to the value they have) or the whole row.
    void ChangeRow(Model& model, Row* row, bool inUpdate) {
        Reading value = model.ValueOf(row);
        const Reading fresh = generator.Next();
        if (Chance(25)) {
            value = fresh;
        } else {
            const uint32_t fields = 1 + Below(3);
            for (uint32_t i = 0; i < fields; ++i) {
                const int32_t field = static_cast<int32_t>(Below(FieldCount));
                CopyField(value, fresh, field);
                if (field == fldDate)
                    value.yearMonth = fresh.yearMonth;
            }
        }
        SetRow(model, row, value, inUpdate);
    }
    void RemoveRow(Model& model, Row* row, bool inUpdate) {
        // The model lets go of the row before it is freed: its pointer is a key there.
        model.Remove(row);
        delete row;
        if (!inUpdate)
            model.Update();
    }
    Row* AnyRow(const Model& model) {
        const auto& rows = model.Rows();
        return rows.empty() ? nullptr : rows[Below(static_cast<uint32_t>(rows.size()))];
    }

    // One batch of row changes inside one index update.
    void UpdateBatch(Model& model) {
        const int32_t held = static_cast<int32_t>(model.Rows().size());
        // Small batches go through the index's check in place, large ones through its re-placing.
        const uint32_t size = Chance(50) ? 1 + Below(4) : 1 + Below(static_cast<uint32_t>(held / 8 + 2));
        report->BeginUpdateIndex();
        if (Chance(30))
            report->BeginUpdateIndex(); // nested: only the outer end applies
        // Unless the case mixes them, a batch either changes rows or removes rows it already held.
        const int kind = GetParam().removalsAmongChanges ? 0 : Chance(50) ? 1 : 2;
        for (uint32_t step = 0; step < size; ++step) {
            uint32_t what = Below(100);
            if (kind == 1 && (what >= 92 || (what >= 70 && what < 85)))
                what = 50;
            else if (kind == 2 && (what >= 92 || (what >= 30 && what < 70)))
                what = 75;
            Row* row = AnyRow(model);
            if (what < 30 || row == nullptr) {
                AddRow(model, true);
            } else if (what < 70) {
                ChangeRow(model, row, true);
            } else if (what < 85) {
                RemoveRow(model, row, true);
            } else if (what < 92) {
                // Added and gone again before the index hears of either.
                Row* added = AddRow(model, true);
                if (Chance(50))
                    ChangeRow(model, added, true);
                RemoveRow(model, added, true);
            } else {
                // Changed, then gone.
                ChangeRow(model, row, true);
                RemoveRow(model, row, true);
            }
        }
        if (Chance(2)) {
            report->Items().Clear();
            model.Clear();
            for (uint32_t i = Below(3); i > 0; --i)
                AddRow(model, true);
        }
        if (report->IndexUpdateCount() > 1)
            report->EndUpdateIndex();
        report->EndUpdateIndex();
        model.Update();
        Note("update of " + std::to_string(size) + " steps");
    }

    // A few row changes with no update open: each one reaches the index at once.
    void ImmediateBatch(Model& model) {
        for (uint32_t step = 1 + Below(3); step > 0; --step) {
            Row* row = AnyRow(model);
            const uint32_t what = Below(3);
            if (what == 0 || row == nullptr)
                AddRow(model, false);
            else if (what == 1)
                ChangeRow(model, row, false);
            else
                RemoveRow(model, row, false);
        }
    }

    // Switches between batches: view, sort column, expansion and selection.
    void Controls(Model& model) {
        if (Chance(20) && (GetParam().switchWhileDescending || report->InternalSortColumn() >= 0)) {
            const int32_t view = static_cast<int32_t>(Below(ViewCount));
            report->SetActiveIndexerView(ViewNames[view]);
            model.ActivateView(view);
            Note(std::string("view ") + ViewNames[view]);
        }
        if (Chance(35)) {
            int32_t column = 0;
            if (Chance(40))
                column = -report->InternalSortColumn();
            else if (!Chance(8))
                column = static_cast<int32_t>(1 + Below(7)) * (Chance(50) ? 1 : -1);
            report->SetInternalSortColumn(column);
            model.SetSortColumn(column);
            Note("sort column " + std::to_string(column));
        }
        const bool grouped = ViewIsGrouped(model.CurrentIndex().view);
        if (Chance(10)) {
            const bool value = !Chance(30);
            report->ExpandAll(value);
            model.ExpandAll(value);
            Note(value ? "expand all" : "collapse all");
        }
        if (grouped && report->GetLines() > 0) {
            for (uint32_t i = Below(3); i > 0; --i) {
                const int32_t line = static_cast<int32_t>(Below(static_cast<uint32_t>(report->GetLines())));
                if (!report->GetIsGroup(line))
                    continue;
                const bool value = Chance(60);
                TZivRvIndexGroup* group = report->GetGroupRef(line);
                const std::string key = Model::GroupKey(model.CurrentIndex().view,
                                                        model.ValueOf(static_cast<Row*>(report->GetDataAtLine(line))));
                report->SetExpanded(group, value);
                Note((value ? "expand " : "collapse ") + key);
                model.Group(key).expanded = value;
                model.Group(key).expandedUnsure = false;
            }
        }
        if (Chance(8)) {
            const bool value = Chance(50);
            report->SelectAll(value);
            model.SelectAll(value);
            Note(value ? "select all" : "select none");
        }
        for (uint32_t i = Below(4); i > 0 && report->GetLines() > 0; --i) {
            const int32_t line = static_cast<int32_t>(Below(static_cast<uint32_t>(report->GetLines())));
            const bool value = Chance(60);
            if (report->GetIsGroup(line)) {
                const std::string key = Model::GroupKey(model.CurrentIndex().view,
                                                        model.ValueOf(static_cast<Row*>(report->GetDataAtLine(line))));
                report->SetSelected(line, value);
                model.Group(key).selected = value;
                model.Group(key).selectedUnsure = false;
            } else {
                Row* row = static_cast<Row*>(report->GetDataAtLine(line));
                report->SetSelected(line, value);
                model.SetRowSelected(row, value);
            }
        }
    }

    // Every line of the report against the model; the first difference as text, empty when they agree.
    std::string Compare(Model& model) {
        ModelIndex& index = model.CurrentIndex();
        const int32_t view = index.view;
        std::ostringstream problems;
        if (report->InternalSortColumn() != model.InternalSort())
            problems << "sort column " << report->InternalSortColumn() << ", expected " << model.InternalSort() << "\n";

        // The report's lines; groups the model is unsure of take the state they show.
        std::vector<std::string> actual;
        const int32_t lines = report->GetLines();
        for (int32_t line = 0; line < lines; ++line) {
            Row* row = static_cast<Row*>(report->GetDataAtLine(line));
            if (row == nullptr || !model.Holds(row)) {
                problems << "line " << line << " shows no live row\n";
                return problems.str();
            }
            if (report->GetIsGroup(line)) {
                TZivRvIndexGroup* group = report->GetGroupRef(line);
                const std::string key = Model::GroupKey(view, model.ValueOf(row));
                if (report->GetGroupColumn(line) != 0)
                    problems << "line " << line << ": group column " << report->GetGroupColumn(line) << "\n";
                if (auto state = index.groups.find(key); state != index.groups.end()) {
                    if (state->second.expandedUnsure)
                        state->second.expanded = report->GetExpanded(group);
                    if (state->second.selectedUnsure)
                        state->second.selected = report->GetSelected(line);
                    state->second.expandedUnsure = state->second.selectedUnsure = false;
                }
                actual.push_back(GroupLine(key, report->Count(group), report->Total(group, fldTemperature),
                                           report->GetExpanded(group), report->GetSelected(line)));
            } else {
                if (report->GetElementAtLine(line) != nullptr)
                    problems << "line " << line << ": a row line names a group\n";
                if (report->GetOffsetOfData(row) != line)
                    problems << "line " << line << ": its row's offset is " << report->GetOffsetOfData(row) << "\n";
                actual.push_back(RowLine(model.Text(row), report->GetSelected(line)));
            }
        }

        // The model's lines.
        const auto groups = model.Arrange();
        std::vector<std::string> expected;
        std::vector<std::string> expectedOrder;
        int32_t total = 0;
        long double sum = 0;
        for (const auto& [key, rows] : groups) {
            bool open = true;
            if (ViewIsGrouped(view)) {
                long double groupSum = 0;
                for (Row* row : rows)
                    groupSum += model.ValueOf(row).temperature;
                const GroupState& state = model.Group(key);
                open = state.expanded;
                expected.push_back(
                    GroupLine(key, static_cast<int32_t>(rows.size()), groupSum, state.expanded, state.selected));
            }
            for (Row* row : rows) {
                if (open)
                    expected.push_back(RowLine(model.Text(row), model.RowSelected(row)));
                expectedOrder.push_back(model.Text(row));
                ++total;
                sum += model.ValueOf(row).temperature;
            }
        }
        const bool ordered = index.sortColumn != 0;
        Canonical(expected, ordered);
        Canonical(actual, ordered);
        problems << FirstDifference(expected, actual);

        // The whole order, collapsed groups included, and the report's totals.
        enumerated.clear();
        report->DoEnumerate(nullptr);
        std::vector<std::string> walked;
        for (Row* row : enumerated) {
            if (!model.Holds(row)) {
                walked.push_back("a row that is gone");
                continue;
            }
            walked.push_back(model.Text(row));
            if (!SameValues(GetReading(*row), model.ValueOf(row)))
                problems << "a row holds " << Describe(GetReading(*row)) << ", expected " << model.Text(row) << "\n";
        }
        if (!ordered) {
            std::sort(walked.begin(), walked.end());
            std::sort(expectedOrder.begin(), expectedOrder.end());
        }
        if (walked != expectedOrder)
            problems << "enumeration: " << FirstDifference(expectedOrder, walked);
        TZivRvIndexGroup* root = report->GetTotalRef();
        if (report->Count(root) != total || report->Total(root, fldTemperature) != sum)
            problems << "root: " << report->Count(root) << " rows, total "
                     << static_cast<double>(report->Total(root, fldTemperature)) << "; expected " << total << ", "
                     << static_cast<double>(sum) << "\n";
        if (report->SelectedRowCount() != static_cast<int32_t>(model.SelectedCount()))
            problems << "selected rows: " << report->SelectedRowCount() << ", expected " << model.SelectedCount()
                     << "\n";
        return problems.str();
    }

    fw::Form form;
    TZivDataReportView* report = nullptr;
    ReadingGenerator generator;
    std::mt19937 random;
    std::vector<Row*> enumerated;
    std::vector<std::string> history;
    bool newGroupsStartExpanded = false;
};

TEST_P(RvDifferential, EveryLineMatchesTheModelAfterEachBatch) {
    const DifferentialCase& param = GetParam();
    Model model(param.filters, newGroupsStartExpanded);
    report->SetActiveIndexerView(ViewNames[rvwDefault]);
    model.ActivateView(rvwDefault);

    report->BeginUpdateIndex();
    for (int32_t i = 0; i < param.initialRows; ++i)
        AddRow(model, true);
    report->EndUpdateIndex();
    model.Update();
    ASSERT_EQ(Compare(model), "") << "after loading";

    for (int32_t batch = 0; batch < param.batches; ++batch) {
        if (Chance(85))
            UpdateBatch(model);
        else
            ImmediateBatch(model);
        const std::string afterRows = Compare(model);
        ASSERT_EQ(afterRows, "") << "batch " << batch << ", view " << ViewNames[model.CurrentIndex().view]
                                 << ", sort column " << model.CurrentIndex().sortColumn << "\n"
                                 << History();
        Controls(model);
        const std::string afterControls = Compare(model);
        ASSERT_EQ(afterControls, "") << "after the switches of batch " << batch << ", view "
                                     << ViewNames[model.CurrentIndex().view] << ", sort column "
                                     << model.CurrentIndex().sortColumn << "\n"
                                     << History();
    }
}

Filters MakeFilters(long double atLeast, long double low, long double high, std::array<int32_t, ViewCount> ofView) {
    Filters filters;
    filters.atLeast = atLeast;
    filters.low = low;
    filters.high = high;
    filters.filterOfView = ofView;
    return filters;
}

std::string CaseName(const ::testing::TestParamInfo<DifferentialCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, RvDifferential,
    ::testing::Values(
        DifferentialCase{"NoFilters", 11, 1000, 120, MakeFilters(0, 0, 0, {-1, -1, -1, -1, -1})},
        DifferentialCase{"FilteredGroupedViews", 23, 2000, 150, MakeFilters(5, -10, 40, {-1, -1, 0, 1, -1})},
        DifferentialCase{"FilteredUngroupedView", 37, 1200, 150, MakeFilters(20, 0, 60, {0, 1, -1, -1, 0})},
        DifferentialCase{"FewRows", 41, 30, 300, MakeFilters(10, -5, 30, {-1, 0, -1, 1, -1})}),
    CaseName);

// Two runs that once found faults of the index:
// - a batch that changes some rows and removes others: placing the changed rows must not compare with the
//   removed rows (already freed), so the removed rows leave first;
// - switching views while the sort is descending: a view's new index is made for the absolute column, so
//   the view shows ascending.
INSTANTIATE_TEST_SUITE_P(FormerFaults, RvDifferential,
                         ::testing::Values(DifferentialCase{"RemovalsAmongChanges", 11, 1000, 120,
                                                            MakeFilters(5, -10, 40, {-1, -1, 0, 1, -1}), true, false},
                                           DifferentialCase{"SwitchWhileDescending", 23, 1000, 120,
                                                            MakeFilters(5, -10, 40, {-1, -1, 0, 1, -1}), false, true}),
                         CaseName);

} // namespace
} // namespace kx::widgets

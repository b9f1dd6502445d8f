// The report view's index through a small report view whose rows are plain structs: sorting and its reuse,
// grouping and regrouping, the filter, the bulk and in-place update paths, lines and expansion, selection,
// enumeration, Find, the temporary index, every error with a consistency walk afterwards, and compare
// functions that answer nonsense.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/reportview/ZivAbstractReportView.h"
#include "app/widgets/reportview/ZivRvIndex.h"
#include "framework/Form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

struct Reading {
    std::string product;
    int temp = 0;
    int batch = 0;
    int id = 0;
};

// Field indexes of the test schema.
enum Field : int32_t { fProduct, fTemp, fBatch, fId, fNote, fCode };

int Sign(int value) {
    return (value > 0) - (value < 0);
}

class IndexView : public TZivAbstractReportView {
public:
    using TZivAbstractReportView::TZivAbstractReportView;

    std::vector<std::pair<int32_t, int32_t>> linesChanged;
    int linesWillChange = 0;
    int sortingChanged = 0;
    int64_t compareCalls = 0;
    std::vector<void*> enumerated;
    size_t stopAfter = 0; // 0: never stop
    // Replaces the compare by field values (for nonsense answers).
    std::function<int32_t(void*, void*, int32_t)> compareOverride;

    void DoEnumEvent(void* data, bool& stop, void*) override {
        enumerated.push_back(data);
        stop = stopAfter != 0 && enumerated.size() >= stopAfter;
    }
    void DoLinesChanged(int32_t delta, int32_t start) override { linesChanged.emplace_back(delta, start); }
    void DoLinesWillChange() override { ++linesWillChange; }
    void DoSortingChanged() override { ++sortingChanged; }
    int32_t DoCompareFields(void* data1, void* data2, int32_t fieldIndex) override {
        ++compareCalls;
        if (compareOverride) {
            return compareOverride(data1, data2, fieldIndex);
        }
        const Reading& a = *static_cast<Reading*>(data1);
        const Reading& b = *static_cast<Reading*>(data2);
        switch (fieldIndex) {
        case fProduct:
            return Sign(a.product.compare(b.product));
        case fTemp:
            return Sign(a.temp - b.temp);
        case fBatch:
            return Sign(a.batch - b.batch);
        case fId:
            return Sign(a.id - b.id);
        default:
            return 0;
        }
    }
};

struct ViewSpec {
    const char* name;
    std::vector<const char*> fields;
    int groupCount;
    const char* totalsField;
    int32_t filterIndex;
};

class RvIndexTest : public ::testing::Test {
public:
    RvIndexTest() {
        report = fw::Create<IndexView>(&form);
        report->SetName("rpvTest");
        for (const char* name : {"Product", "Temp", "Batch", "Id", "Note", "Code"}) {
            TZivRvField* field = report->Fields().Add();
            field->SetName(name);
            field->SetCanSort(std::string(name) != "Note" && std::string(name) != "Code");
        }
        const std::vector<ViewSpec> views = {
            {"vwPlain", {"Temp", "Product", "Id"}, 0, nullptr, -1},
            {"vwProduct", {"Product", "Temp", "Id"}, 1, nullptr, -1},
            {"vwProductBatch", {"Product", "Batch", "Temp", "Id"}, 2, nullptr, -1},
            {"vwThird", {"Note", "Code", "Temp"}, 0, nullptr, -1},
            {"vwNoSort", {"Note", "Code"}, 0, nullptr, -1},
            {"vwTotals", {"Product", "Temp", "Id"}, 1, "Temp", -1},
            {"vwFiltered", {"Temp", "Id"}, 0, nullptr, 0},
        };
        for (const ViewSpec& spec : views) {
            TZivRVView* view = report->Views().Add();
            view->SetName(spec.name);
            view->SetFilterIndex(spec.filterIndex);
            for (size_t i = 0; i < spec.fields.size(); ++i) {
                TZivRvViewField* viewField = view->ViewFields().Add();
                viewField->SetFieldName(spec.fields[i]);
                viewField->SetGroupBy(static_cast<int>(i) < spec.groupCount);
                viewField->SetComputeTotals(spec.totalsField != nullptr &&
                                            std::string(spec.totalsField) == spec.fields[i]);
            }
        }
        report->OnGetFieldAsFloat = [](fw::Object*, void* data, int32_t field, long double& value) {
            const Reading& row = *static_cast<Reading*>(data);
            value = field == fTemp ? row.temp : field == fBatch ? row.batch : row.id;
        };
    }

    Reading* MakeRow(const std::string& product, int temp, int batch = 0) {
        rows.push_back(std::make_unique<Reading>(Reading{product, temp, batch, static_cast<int>(rows.size())}));
        return rows.back().get();
    }
    Reading* Add(const std::string& product, int temp, int batch = 0) {
        Reading* row = MakeRow(product, temp, batch);
        report->AddDataPrim(row);
        return row;
    }
    // Adds in one update, in the given order.
    std::vector<Reading*> AddBatch(const std::vector<Reading>& values) {
        std::vector<Reading*> added;
        report->BeginUpdateIndex();
        for (const Reading& value : values) {
            added.push_back(Add(value.product, value.temp, value.batch));
        }
        report->EndUpdateIndex();
        return added;
    }
    void Activate(const std::string& view, int32_t sortColumn) {
        report->SetInternalSortColumn(sortColumn);
        report->SetActiveIndexerView(view);
        report->SetInternalSortColumn(sortColumn);
    }
    // The rows of the current index in display order, by id.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        report->enumerated.clear();
        report->DoEnumerate(nullptr);
        for (void* row : report->enumerated) {
            ids.push_back(static_cast<Reading*>(row)->id);
        }
        report->enumerated.clear();
        return ids;
    }
    // Products of the top-level groups in order.
    std::vector<std::string> GroupOrder() const {
        std::vector<std::string> order;
        TZivRvIndexGroup* root = report->CurrentIndex()->Root();
        for (int32_t i = 0; i < root->GetCount(); ++i) {
            order.push_back(static_cast<Reading*>(root->SubGroup(i)->FirstRow())->product);
        }
        return order;
    }

    fw::Form form{nullptr};
    IndexView* report = nullptr;
    std::vector<std::unique_ptr<Reading>> rows;
};

// Walks one index: every row once, in the group the row map names, groups never empty below the root, rows of
// a group equal on its key field, no group left pending, and the rows exactly those of the report that pass.
void ExpectIndexConsistent(IndexView& report, TRvIndex& index, const std::function<bool(Reading*)>& passes) {
    std::set<void*> seen;
    std::function<void(TZivRvIndexGroup*)> walk = [&](TZivRvIndexGroup* group) {
        EXPECT_FALSE(group->Pending());
        if (group->Parent() != nullptr) {
            EXPECT_GT(group->GetCount(), 0) << "an empty group was left in the tree";
        }
        for (int32_t i = 0; i < group->GetCount(); ++i) {
            if (group->HoldsSubGroups()) {
                TZivRvIndexGroup* sub = group->SubGroup(i);
                for (int32_t j = 0; j < i && !report.compareOverride && sub->KeyField() >= 0; ++j) {
                    EXPECT_NE(report.DoCompareFields(group->SubGroup(j)->FirstRow(), sub->FirstRow(), sub->KeyField()),
                              0)
                        << "two sibling groups share a key";
                }
                EXPECT_EQ(sub->Parent(), group);
                EXPECT_EQ(sub->Level(), group->Level() + 1);
                walk(sub);
                continue;
            }
            void* row = group->RowAt(i);
            EXPECT_TRUE(seen.insert(row).second) << "row twice in the index";
            EXPECT_EQ(index.GroupOf(row), group);
            if (group->KeyField() >= 0 && !report.compareOverride) {
                EXPECT_EQ(report.DoCompareFields(row, group->FirstRow(), group->KeyField()), 0);
            }
        }
    };
    walk(index.Root());
    EXPECT_EQ(static_cast<int32_t>(seen.size()), index.RowCount());
    std::set<void*> expected;
    for (int32_t i = 0; i < report.RowCount(); ++i) {
        if (passes(static_cast<Reading*>(report.Row(i)))) {
            expected.insert(report.Row(i));
        }
    }
    EXPECT_EQ(seen, expected);
}

void ExpectConsistent(
    IndexView& report, const std::function<bool(Reading*)>& passes = [](Reading*) { return true; }) {
    ASSERT_EQ(report.IndexUpdateCount(), 0);
    EXPECT_FALSE(report.GetIsBusy());
    const std::function<bool(Reading*)> all = [](Reading*) { return true; };
    for (int32_t i = 0; i < report.IndexCount(); ++i) {
        TRvIndex* index = report.GetIndexItem(i);
        ExpectIndexConsistent(report, *index, index->View()->FilterIndex() >= 0 ? passes : all);
    }
    if (TRvIndex* current = report.CurrentIndex()) {
        ExpectIndexConsistent(report, *current, current->View()->FilterIndex() >= 0 ? passes : all);
        // Every line is reachable and the line count matches the tree.
        for (int32_t line = 0; line < report.GetLines(); ++line) {
            EXPECT_NE(report.GetDataAtLine(line), nullptr) << "line " << line;
        }
        EXPECT_EQ(report.GetDataAtLine(report.GetLines()), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Sort: reuse of indexes, direction flips, replaced columns

TEST_F(RvIndexTest, SortsAndReusesIndexes) {
    Add("B", 30);
    Add("A", 10);
    Add("C", 20);
    Activate("vwPlain", 1);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 0}));
    TRvIndex* plain = report->CurrentIndex();

    // Descending on the same column reuses the index and reverses it without comparing.
    report->compareCalls = 0;
    report->SetInternalSortColumn(-1);
    EXPECT_EQ(report->compareCalls, 0);
    EXPECT_EQ(report->CurrentIndex(), plain);
    EXPECT_EQ(report->IndexCount(), 1);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(report->sortingChanged, 1);

    // Switching away and back reuses the kept index without filling it again.
    report->SetActiveIndexerView("vwProduct");
    EXPECT_EQ(report->IndexCount(), 2);
    report->compareCalls = 0;
    report->SetActiveIndexerView("vwPlain");
    EXPECT_EQ(report->CurrentIndex(), plain);
    EXPECT_EQ(report->compareCalls, 0);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 2, 1}));
    ExpectConsistent(*report);
}

TEST_F(RvIndexTest, ReplacedAndMissingSortColumns) {
    struct Case {
        const char* name;
        const char* view;
        int32_t asked;
        int32_t sortColumn;
        std::vector<int> ids;
    };
    // Rows: 0 (A, 30), 1 (B, 10), 2 (C, 20), added in one batch.
    const std::vector<Case> cases = {
        {"non-sortable first column sorts on the third", "vwThird", 1, 3, {1, 2, 0}},
        {"descending on a non-sortable column sorts ascending on the third", "vwThird", -2, 3, {1, 2, 0}},
        {"column beyond the view's fields becomes the first", "vwPlain", 7, 1, {1, 2, 0}},
        {"no sortable field: list order reversed, unsorted", "vwNoSort", 1, 0, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report->ClearIndexList();
        report->ClearIndex();
        rows.clear();
        AddBatch({{"A", 30}, {"B", 10}, {"C", 20}});
        report->SetInternalSortColumn(c.asked);
        report->SetActiveIndexerView(c.view);
        EXPECT_EQ(report->InternalSortColumn(), c.sortColumn);
        EXPECT_EQ(report->CurrentIndex()->SortColumn(), c.sortColumn);
        EXPECT_EQ(Ids(), c.ids);
        // Asking for the replaced column again finds the same index.
        EXPECT_EQ(report->FindIndex(c.view, c.asked), report->CurrentIndex());
        EXPECT_EQ(report->IndexCount(), 1);
        ExpectConsistent(*report);
    }
}

// Re-sorting the current index onto another column files it under that column.
TEST_F(RvIndexTest, ResortedIndexIsFiledUnderItsNewColumn) {
    AddBatch({{"B", 30}, {"A", 10}, {"C", 20}});
    Activate("vwPlain", 1);
    TRvIndex* index = report->CurrentIndex();
    report->SetInternalSortColumn(2);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(report->FindIndex("vwPlain", 2), index);
    EXPECT_EQ(report->IndexCount(), 1);
    TRvIndex* other = report->FindIndex("vwPlain", 1);
    EXPECT_NE(other, index);
    EXPECT_EQ(report->IndexCount(), 2);
    // Back onto column 1: the other index kept there gives way.
    report->SetInternalSortColumn(1);
    EXPECT_EQ(report->IndexCount(), 1);
    EXPECT_EQ(report->FindIndex("vwPlain", 1), index);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 0}));
    ExpectConsistent(*report);
}

// A flip of the internal column whose index is sorted on another column sorts instead of reversing.
TEST_F(RvIndexTest, FlipOfAnotherColumnSorts) {
    AddBatch({{"B", 30}, {"A", 10}, {"C", 20}});
    Activate("vwPlain", -2); // descending by product
    EXPECT_EQ(Ids(), (std::vector<int>{2, 0, 1}));
    report->ClearIndex(); // the internal column is 1 again, the index still sorted on -2
    AddBatch({{"B", 30}, {"A", 10}, {"C", 20}});
    EXPECT_EQ(Ids(), (std::vector<int>{5, 3, 4}));
    report->SetInternalSortColumn(-1); // descending by temperature
    EXPECT_EQ(report->InternalSortColumn(), -1);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 5, 4}));
    ExpectConsistent(*report);
}

// ---------------------------------------------------------------------------------------------------------
// Grouping

TEST_F(RvIndexTest, GroupsFollowTheirRows) {
    Activate("vwProduct", 1);
    Reading* moving = Add("B", 5);
    Add("A", 1);
    Add("C", 3);
    Add("A", 2);
    EXPECT_EQ(GroupOrder(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(report->Count(report->GetTotalRef()), 4);

    // B's only row moves to C: B goes.
    moving->product = "C";
    report->ChangeDataPrim(moving);
    EXPECT_EQ(GroupOrder(), (std::vector<std::string>{"A", "C"}));
    TZivRvIndexGroup* c = report->GetTotalRef()->SubGroup(1);
    EXPECT_EQ(report->Count(c), 2);
    EXPECT_EQ(report->Total(c, fTemp), 8);
    EXPECT_EQ(report->Total(report->GetTotalRef(), fTemp), 11);
    ExpectConsistent(*report);
}

// Groups are ordered by their first rows once their rows are sorted: A's rows were added 1 then 5 (they
// stand 5, 1 before the sort), so ordering groups before their rows would put B (3) before A.
TEST_F(RvIndexTest, GroupsOrderedByFreshFirstRows) {
    Activate("vwProduct", 2); // grouped by product, sorted by temperature
    AddBatch({{"A", 1}, {"A", 5}, {"B", 3}});
    EXPECT_EQ(GroupOrder(), (std::vector<std::string>{"A", "B"}));
    // Descending reverses every list: B now stands first although A's first row is 5.
    report->SetInternalSortColumn(-2);
    EXPECT_EQ(GroupOrder(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(Ids(), (std::vector<int>{2, 1, 0}));
    ExpectConsistent(*report);
}

TEST_F(RvIndexTest, TwoGroupLevelsAndTotalsSort) {
    Activate("vwProductBatch", 3);
    AddBatch({{"A", 4, 2}, {"A", 1, 1}, {"B", 2, 1}, {"A", 3, 2}});
    report->ExpandAll(true);
    // A(batch 1: r1) (batch 2: r3 r0), B(batch 1: r2): 2 + 1 + 1 + 2 + 1 + 1 lines.
    EXPECT_EQ(report->GetLines(), 9);
    EXPECT_EQ(report->GetGroupColumn(1), 1);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 0, 2}));

    // Emptied groups go at every level, in one batch: A's batch 2 and the whole of B.
    report->BeginUpdateIndex();
    for (int id : {0, 3, 2}) {
        report->RemoveDataPrim(rows[id].get());
    }
    report->EndUpdateIndex();
    EXPECT_EQ(report->GetLines(), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{1}));
    ExpectConsistent(*report);
    AddBatch({{"A", 4, 2}, {"B", 2, 1}, {"A", 3, 2}});

    report->ExpandAll(true);
    EXPECT_EQ(report->GetLines(), 9);
    // Sorted by group totals: B (2) before A (8).
    report->SetActiveIndexerView("vwTotals");
    report->SetInternalSortColumn(2);
    EXPECT_EQ(GroupOrder(), (std::vector<std::string>{"B", "A"}));
    ExpectConsistent(*report);
}

// ---------------------------------------------------------------------------------------------------------
// Filter and the update paths

TEST_F(RvIndexTest, FilterWithoutHandler) {
    Add("A", 1);
    report->SetInternalSortColumn(1);
    try {
        report->SetActiveIndexerView("vwFiltered");
        FAIL() << "no exception";
    } catch (const EOnFilterNotAsgnd& e) {
        EXPECT_EQ(e.Message(), "OnFilter not assigned");
    }
    // The view that failed to fill is not left active half filled.
    EXPECT_EQ(report->CurrentIndex(), nullptr);
    EXPECT_EQ(report->ActiveIndexerView(), "");

    // At design time every row passes.
    form.SetDesigning(true);
    report->SetActiveIndexerView("");
    report->SetActiveIndexerView("vwFiltered");
    EXPECT_EQ(report->GetLines(), 1);
}

// Rows the filter refuses stay out on both update paths.
TEST_F(RvIndexTest, FilteredRowsStayOutOnBothPaths) {
    report->OnFilter = [](fw::Object*, void* data, int32_t, bool& include) {
        include = static_cast<Reading*>(data)->temp >= 0;
    };
    for (int changedRows : {1, 2}) { // 1 of 20 in place, 2 of 20 in bulk
        SCOPED_TRACE(changedRows);
        report->ClearIndex();
        rows.clear();
        Activate("vwFiltered", 1);
        for (int i = 0; i < 20; ++i) {
            Add("A", i);
        }
        report->BeginUpdateIndex();
        for (int i = 0; i < changedRows; ++i) {
            rows[i]->temp = -1;
            report->ChangeDataPrim(rows[i].get());
        }
        report->EndUpdateIndex();
        EXPECT_EQ(report->GetLines(), 20 - changedRows);
        ExpectConsistent(*report, [](Reading* row) { return row->temp >= 0; });
    }
}

// Without a sort, the path shows: a row checked in place keeps its position, a row taken out and placed
// again goes to the end.
TEST_F(RvIndexTest, BulkPathAboveOneTwentieth) {
    struct Case {
        const char* name;
        int changed;
        bool moved;
    };
    for (const Case& c : {Case{"5 of 100 in place", 5, false}, Case{"6 of 100 in bulk", 6, true}}) {
        SCOPED_TRACE(c.name);
        report->ClearIndex();
        rows.clear();
        Activate("vwNoSort", 1);
        for (int i = 0; i < 100; ++i) {
            Add("A", i);
        }
        report->BeginUpdateIndex();
        for (int i = 0; i < c.changed; ++i) {
            report->ChangeDataPrim(rows[i].get());
        }
        report->EndUpdateIndex();
        const std::vector<int> ids = Ids();
        EXPECT_EQ(ids.front(), c.moved ? c.changed : 0);
        EXPECT_EQ(ids.size(), 100u);
        ExpectConsistent(*report);
    }
}

// A row added, changed and removed in one batch, and a row changed and then removed, are freed before the
// batch ends: no index ever reads them (ASan reports any read).
TEST_F(RvIndexTest, RowsFreedInsideABatchNeverReachAnIndex) {
    Activate("vwProduct", 2);
    AddBatch({{"A", 1}, {"B", 2}, {"C", 3}});
    report->SetActiveIndexerView("vwPlain");

    report->BeginUpdateIndex();
    auto transient = std::make_unique<Reading>(Reading{"D", 4, 0, 99});
    report->AddDataPrim(transient.get());
    report->ChangeDataPrim(transient.get());
    report->RemoveDataPrim(transient.get());
    transient.reset();
    report->ChangeDataPrim(rows[1].get());
    report->RemoveDataPrim(rows[1].get());
    rows[1].reset();
    report->EndUpdateIndex();
    EXPECT_EQ(Ids(), (std::vector<int>{0, 2}));

    // ClearIndex inside a batch drops what the batch collected.
    report->BeginUpdateIndex();
    Add("E", 5);
    report->ClearIndex();
    rows.clear();
    report->EndUpdateIndex();
    EXPECT_EQ(report->GetLines(), 0);
    ExpectConsistent(*report);
}

// ---------------------------------------------------------------------------------------------------------
// Lines, expansion, totals

TEST_F(RvIndexTest, LinesAndExpansion) {
    Activate("vwProduct", 1);
    for (int i = 0; i < 2; ++i) {
        Add("A", i);
    }
    for (int i = 0; i < 10; ++i) {
        Add("B", i);
    }
    // Groups start collapsed.
    EXPECT_EQ(report->GetLines(), 2);
    EXPECT_EQ(report->GetOffsetOfData(rows[0].get()), -1);
    report->ExpandAll(true);
    EXPECT_EQ(report->GetLines(), 14);
    EXPECT_TRUE(report->GetIsGroup(3));
    TZivRvIndexGroup* b = report->GetGroupRef(3);
    EXPECT_EQ(report->GetOffsetOfGroup(b), 4);
    EXPECT_EQ(report->GetDataAtLine(3), rows[2].get()); // a group line gives its first row
    EXPECT_EQ(report->GetOffsetOfData(rows[2].get()), 4);
    EXPECT_EQ(report->GetDataAtLine(4), rows[2].get());
    EXPECT_EQ(report->GetElementAtLine(4), nullptr);

    report->linesChanged.clear();
    report->SetExpanded(b, false);
    ASSERT_EQ(report->linesChanged.size(), 1u);
    EXPECT_EQ(report->linesChanged[0], std::make_pair(-10, 4));
    EXPECT_TRUE(report->ExpansionChanged());
    EXPECT_EQ(report->GetOffsetOfData(rows[5].get()), -1);

    report->MakeVisible(rows[5].get());
    EXPECT_EQ(report->GetOffsetOfData(rows[5].get()), 7);
    ExpectConsistent(*report);
}

TEST_F(RvIndexTest, NaNTotalsAndNonsenseComparesNeverCrash) {
    std::mt19937 random(7);
    report->compareOverride = [&](void*, void*, int32_t) { return static_cast<int32_t>(random() % 3) - 1; };
    report->OnGetFieldAsFloat = [&](fw::Object*, void* data, int32_t, long double& value) {
        value = static_cast<Reading*>(data)->id % 3 == 0 ? std::numeric_limits<long double>::quiet_NaN()
                                                         : static_cast<long double>(random() % 100);
    };
    Activate("vwTotals", 2);
    std::vector<Reading> batch;
    for (int i = 0; i < 300; ++i) {
        batch.push_back({std::string(1, static_cast<char>('A' + i % 7)), i, i % 5, 0});
    }
    AddBatch(batch);
    report->SetActiveIndexerView("vwProductBatch");
    report->SetInternalSortColumn(-3);
    report->SetInternalSortColumn(2);
    report->BeginUpdateIndex();
    for (int i = 0; i < 300; i += 3) {
        report->ChangeDataPrim(rows[i].get());
    }
    for (int i = 1; i < 300; i += 4) {
        report->RemoveDataPrim(rows[i].get());
    }
    report->EndUpdateIndex();
    EXPECT_TRUE(std::isnan(static_cast<double>(report->Total(report->GetTotalRef(), fTemp))));
    ExpectConsistent(*report);
}

// Without sorting, groups open in the order of the highest remaining row (the last A first), and a group's
// rows stand in the reverse of list order; a later batch appends to the groups there are.
TEST_F(RvIndexTest, UnsortedOrderFollowsTheList) {
    report->SetSortingSuppressed(true);
    Activate("vwProductBatch", 3);
    AddBatch({{"A", 0, 1}, {"B", 0, 1}, {"A", 0, 2}, {"C", 0, 1}, {"A", 0, 1}});
    report->ExpandAll(true);
    EXPECT_EQ(GroupOrder(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(Ids(), (std::vector<int>{4, 0, 2, 3, 1}));
    AddBatch({{"B", 0, 1}, {"A", 0, 2}, {"D", 0, 1}});
    report->ExpandAll(true);
    EXPECT_EQ(Ids(), (std::vector<int>{4, 0, 2, 6, 3, 1, 5, 7}));
    ExpectConsistent(*report);
}

// Many rows in many groups on two levels, then many of them regrouped in one batch.
TEST_F(RvIndexTest, ManyGroupsStayConsistent) {
    std::vector<Reading> batch;
    for (int i = 0; i < 3000; ++i) {
        batch.push_back({"P" + std::to_string(i * 7 % 60), i % 97, i % 5, 0});
    }
    AddBatch(batch);
    Activate("vwProductBatch", 3);
    report->BeginUpdateIndex();
    for (int i = 0; i < 3000; i += 9) {
        rows[i]->product = "Q" + std::to_string(i % 40);
        rows[i]->batch = i % 3;
        report->ChangeDataPrim(rows[i].get());
    }
    report->EndUpdateIndex();
    EXPECT_EQ(report->Count(report->GetTotalRef()), 3000);
    ExpectConsistent(*report);
}

// A compare that raises in the middle of an update, a re-sort and an expansion: the busy count goes down,
// and the update, run again, places every row once and in order.
TEST_F(RvIndexTest, RaisingCompareLeavesNoHalfState) {
    AddBatch({{"B", 2}, {"A", 1}, {"C", 3}});
    report->SetActiveIndexerView("vwPlain"); // kept: sorted by temperature
    Activate("vwProduct", 1);
    bool raise = true;
    report->compareOverride = [&](void* a, void* b, int32_t field) -> int32_t {
        if (raise) {
            raise = false;
            throw fw::Exception("compare failed");
        }
        report->compareOverride = nullptr;
        return report->DoCompareFields(a, b, field);
    };
    report->BeginUpdateIndex();
    Add("A", 0);
    EXPECT_THROW(report->EndUpdateIndex(), fw::Exception);
    EXPECT_FALSE(report->GetIsBusy());
    report->UpdateIndex();
    EXPECT_EQ(report->GetLines(), 3);
    report->ExpandAll(true);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 1, 0, 2}));
    ExpectConsistent(*report);

    raise = true;
    report->compareOverride = [&](void*, void*, int32_t) -> int32_t {
        if (raise) {
            throw fw::Exception("compare failed");
        }
        return 0;
    };
    EXPECT_THROW(report->SetInternalSortColumn(-2), fw::Exception);
    EXPECT_FALSE(report->GetIsBusy());
    raise = false;
    report->compareOverride = nullptr;
    report->UpdateIndex(); // sorts what stayed pending: descending by temperature
    EXPECT_EQ(Ids(), (std::vector<int>{2, 0, 1, 3}));
    ExpectConsistent(*report);
}

// ---------------------------------------------------------------------------------------------------------
// Selection, enumeration, Find

TEST_F(RvIndexTest, SelectionAndEnumeration) {
    Activate("vwProduct", 1);
    AddBatch({{"A", 1}, {"A", 2}, {"B", 3}, {"C", 4}});
    report->SetExpanded(report->GetGroupRef(0), true); // A: lines 0 (group), 1, 2; B: 3; C: 4
    report->SetMultiSelect(true);
    report->SetSelected(0, true);
    report->SetSelected(2, true);
    EXPECT_TRUE(report->GetSelected(0));
    EXPECT_FALSE(report->GetSelected(1));
    EXPECT_TRUE(report->GetSelected(2));
    EXPECT_EQ(report->SelectedRowCount(), 1);

    // Enumeration covers collapsed groups too; selected only; backwards from a row, which is reported.
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2, 3}));
    report->DoEnumerateSelected(nullptr);
    EXPECT_EQ(report->enumerated, (std::vector<void*>{report->GetDataAtLine(2)}));
    report->enumerated.clear();
    report->DoEnumerateEx(false, true, rows[2].get(), nullptr);
    EXPECT_EQ(report->enumerated, (std::vector<void*>{rows[2].get(), rows[1].get(), rows[0].get()}));
    report->enumerated.clear();
    report->stopAfter = 2;
    report->DoEnumerate(nullptr);
    EXPECT_EQ(report->enumerated.size(), 2u);
    report->stopAfter = 0;

    report->SelectAll(true);
    EXPECT_EQ(report->SelectedRowCount(), 4);
    EXPECT_TRUE(report->GetSelected(4));
    report->RemoveDataPrim(rows[3].get());
    EXPECT_EQ(report->SelectedRowCount(), 3);
    report->SelectAll(false);
    EXPECT_EQ(report->SelectedRowCount(), 0);
    EXPECT_FALSE(report->GetSelected(0));
    ExpectConsistent(*report);
}

// Find places a row the index lacks in the current index alone, takes its line and leaves every list as it
// was, without line notices.
TEST_F(RvIndexTest, FindLeavesEverythingAsItWas) {
    int filterCalls = 0;
    report->OnFilter = [&](fw::Object*, void*, int32_t, bool&) { ++filterCalls; };
    AddBatch({{"A", 10}, {"B", 30}, {"A", 20}});
    report->SetActiveIndexerView("vwFiltered"); // kept, not current: Find must not reach it
    Activate("vwProduct", 2);
    report->ExpandAll(true); // A: 0, r0 1, r2 2; B: 3, r1 4
    const std::vector<int> before = Ids();
    const int32_t lines = report->GetLines();
    report->linesChanged.clear();
    report->linesWillChange = 0;
    filterCalls = 0;

    Reading probeA{"A", 15, 0, 50};
    Reading probeB{"B", 1, 0, 52}; // would put B's group first for a moment
    Reading probeC{"C", 5, 0, 51};
    EXPECT_EQ(report->Find(&probeA), 2);
    EXPECT_EQ(report->Find(&probeB), 1);
    EXPECT_EQ(report->Find(&probeC), -1); // a new group would be collapsed
    EXPECT_EQ(report->Find(rows[1].get()), 4);

    EXPECT_TRUE(report->linesChanged.empty());
    EXPECT_EQ(report->linesWillChange, 0);
    EXPECT_EQ(Ids(), before);
    EXPECT_EQ(report->GetLines(), lines);
    EXPECT_EQ(report->RowCount(), 3);
    EXPECT_EQ(filterCalls, 0);
    EXPECT_EQ(GroupOrder(), (std::vector<std::string>{"A", "B"}));
    ExpectConsistent(*report);
}

TEST_F(RvIndexTest, TemporaryIndex) {
    Activate("vwProduct", 1);
    AddBatch({{"A", 1}, {"A", 2}, {"B", 3}});
    TRvIndex* saved = report->CurrentIndex();
    report->BeginTemporaryIndex(TRvEnumMode::emExpandAll);
    EXPECT_NE(report->CurrentIndex(), saved);
    EXPECT_EQ(report->GetLines(), 5);
    // Rows change meanwhile: both indexes follow (the new group starts collapsed).
    Add("C", 4);
    EXPECT_EQ(report->GetLines(), 6);
    report->EndTemporaryIndex();
    EXPECT_EQ(report->CurrentIndex(), saved);
    EXPECT_EQ(report->GetLines(), 3);
    report->BeginTemporaryIndex(TRvEnumMode::emCollapseAll);
    EXPECT_EQ(report->GetLines(), 3);
    report->EndTemporaryIndex();
    EXPECT_FALSE(report->InTemporaryIndex());
    ExpectConsistent(*report);
}

// ---------------------------------------------------------------------------------------------------------
// Errors, each followed by a consistency walk

TEST_F(RvIndexTest, Failures) {
    struct Case {
        const char* name;
        std::function<void(RvIndexTest&)> action;
        std::string message; // exact, or the start when it ends in "..."
    };
    const std::vector<Case> cases = {
        {"30380 change of an unknown row",
         [](RvIndexTest& t) { t.report->ChangeDataPrim(reinterpret_cast<void*>(0x1234)); },
         "Specified report view data item ..."},
        {"30381 lines while an update is open",
         [](RvIndexTest& t) {
             t.report->BeginUpdateIndex();
             try {
                 t.report->GetLines();
             } catch (...) {
                 t.report->EndUpdateIndex();
                 throw;
             }
         },
         "This report view operation is invalid while updates are pending"},
        {"30383 filter without handler", [](RvIndexTest& t) { t.report->SetActiveIndexerView("vwFiltered"); },
         "OnFilter not assigned"},
        {"30384 totals without handler",
         [](RvIndexTest& t) {
             t.report->OnGetFieldAsFloat = nullptr;
             t.report->Total(t.report->GetTotalRef(), fTemp);
         },
         "Unknown"},
        {"30385 end without begin", [](RvIndexTest& t) { t.report->EndTemporaryIndex(); },
         "Report view is not in temporary index mode"},
        {"30388 totals without a view",
         [](RvIndexTest& t) {
             t.report->SetActiveIndexerView("");
             t.report->GetTotalRef();
         },
         "No active view"},
        {"30389 group of a row line", [](RvIndexTest& t) { t.report->GetGroupRef(1); },
         "Item at line 1 is not a group"},
        {"30390 selection without multiselect", [](RvIndexTest& t) { t.report->SetSelected(0, true); },
         "This report view operation is only allowed when multiselect is enabled"},
        {"30391 selection beyond the lines",
         [](RvIndexTest& t) {
             t.report->SetMultiSelect(true);
             t.report->SetSelected(99, true);
         },
         "Invalid index 99"},
        {"30392 unknown view",
         [](RvIndexTest& t) {
             t.report->linesWillChange = 0;
             try {
                 t.report->SetActiveIndexerView("vwNope");
             } catch (...) {
                 EXPECT_EQ(t.report->linesWillChange, 0);
                 EXPECT_EQ(t.report->ActiveIndexerView(), "vwPlain");
                 throw;
             }
         },
         "Unknown view: vwNope"},
        {"30379 temporary index twice",
         [](RvIndexTest& t) {
             t.report->BeginTemporaryIndex(TRvEnumMode::emExpandAll);
             try {
                 t.report->BeginTemporaryIndex(TRvEnumMode::emExpandAll);
             } catch (...) {
                 t.report->EndTemporaryIndex();
                 throw;
             }
         },
         "The view is already in temporary index mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RvIndexTest& t = *this;
        report->ClearIndexList();
        report->ClearIndex();
        report->SetMultiSelect(false);
        rows.clear();
        report->OnGetFieldAsFloat = [](fw::Object*, void* data, int32_t, long double& value) {
            value = static_cast<Reading*>(data)->temp;
        };
        Activate("vwPlain", 1);
        AddBatch({{"A", 1}, {"B", 2}});
        try {
            c.action(t);
            ADD_FAILURE() << "no exception";
        } catch (const EReportViewError& e) {
            if (c.message.size() > 3 && c.message.compare(c.message.size() - 3, 3, "...") == 0) {
                EXPECT_EQ(e.Message().rfind(c.message.substr(0, c.message.size() - 3), 0), 0u) << e.Message();
            } else {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
        ExpectConsistent(*report);
    }

    // Without any view: no lines, no data.
    report->SetActiveIndexerView("");
    EXPECT_EQ(report->GetLines(), 0);
    EXPECT_EQ(report->GetData(0), nullptr);
    EXPECT_THROW(report->GetDataAtLine(0), ENoActiveView);
}

// ---------------------------------------------------------------------------------------------------------
// Second look: faults found by reading the index sentence by sentence

// A row whose upper grouping key changes while its lower one stays leaves its group on the in-place path too:
// the other rows of its lowest group share the lower key only because they share every key above it.
TEST_F(RvIndexTest, InPlaceUpdateMovesRowsWhoseUpperKeyChanged) {
    std::vector<Reading> values;
    for (int i = 0; i < 24; ++i) {
        values.push_back({i % 2 == 0 ? "A" : "B", i, 1});
    }
    const std::vector<Reading*> added = AddBatch(values);
    Activate("vwProductBatch", 1);
    ASSERT_EQ(GroupOrder(), (std::vector<std::string>{"A", "B"}));

    Reading* moved = added[0]; // product A, batch 1
    moved->product = "B";
    report->ChangeDataPrim(moved); // 1 change of 24 held rows: checked in place
    TZivRvIndexGroup* group = report->CurrentIndex()->GroupOf(moved);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(static_cast<Reading*>(group->Parent()->FirstRow())->product, "B");
    EXPECT_EQ(group->Parent()->GetItemCount(), 13);
    ExpectConsistent(*report);
}

// Line numbers start at the first visible line; a negative line shows nothing (the hidden root is no line).
TEST_F(RvIndexTest, NegativeLinesShowNothing) {
    AddBatch({{"A", 1}, {"B", 2}, {"A", 3}});
    Activate("vwProduct", 1);
    report->SetMultiSelect(true);
    report->SelectAll(true);
    for (int32_t line : {-1, -2, -100}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(report->GetElementAtLine(line), nullptr);
        EXPECT_EQ(report->GetDataAtLine(line), nullptr);
        EXPECT_EQ(report->GetData(line), nullptr);
        EXPECT_FALSE(report->GetIsGroup(line));
        EXPECT_FALSE(report->GetSelected(line));
        EXPECT_THROW(report->GetGroupRef(line), EItemIsNotGroup);
        EXPECT_THROW(report->SetSelected(line, false), ELineNoOutOfRange);
    }
    EXPECT_TRUE(report->CurrentIndex()->Root()->Selected());
    EXPECT_TRUE(report->GetIsGroup(0));
    ExpectConsistent(*report);
}

// Emptying the rows puts the internal column back to 1; asking for column 1 then sorts on it even though the
// index was sorted on another column before.
TEST_F(RvIndexTest, ColumnOneAfterClearSortsOnIt) {
    AddBatch({{"B", 30}, {"A", 10}, {"C", 20}});
    Activate("vwPlain", -2); // descending by product
    report->ClearIndex();
    ASSERT_EQ(report->InternalSortColumn(), 1);
    AddBatch({{"B", 30}, {"A", 10}, {"C", 20}}); // ids 3, 4, 5
    report->sortingChanged = 0;
    report->SetInternalSortColumn(1); // ascending by temperature
    EXPECT_EQ(report->sortingChanged, 1);
    EXPECT_EQ(report->CurrentIndex()->SortColumn(), 1);
    EXPECT_EQ(Ids(), (std::vector<int>{4, 5, 3}));
    // Asked again: nothing to do.
    report->SetInternalSortColumn(1);
    EXPECT_EQ(report->sortingChanged, 1);
    ExpectConsistent(*report);
}

// Removing every row while the temporary index is shown keeps the index put aside: ending the temporary mode
// shows the active view again and rows added later appear in it.
TEST_F(RvIndexTest, IndexPutAsideSurvivesRemovingEveryRow) {
    const std::vector<Reading*> added = AddBatch({{"A", 1}, {"B", 2}});
    Activate("vwPlain", 1);
    TRvIndex* shown = report->CurrentIndex();
    report->BeginTemporaryIndex(TRvEnumMode::emExpandAll);
    for (Reading* row : added) {
        report->RemoveDataPrim(row);
    }
    EXPECT_EQ(report->GetLines(), 0);
    report->EndTemporaryIndex();
    EXPECT_EQ(report->CurrentIndex(), shown);
    EXPECT_EQ(report->ActiveIndexerView(), "vwPlain");
    Add("C", 3);
    EXPECT_EQ(report->GetLines(), 1);
    ExpectConsistent(*report);
}

} // namespace
} // namespace kx::widgets

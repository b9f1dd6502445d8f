// Sort keys of typed rows: two keys must compare exactly as the rows they come from, whatever the type, the
// letter case, accented letters, and texts that differ before, at or after their first 8 bytes; and a sort
// on keys gives the same order as one on the rows.
#include "app/widgets/reportview/ZivRvIndex.h"
#include "tests/app/widgets/reportview/DataRowsFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace kx::widgets::test {
namespace {

using SortKeyTest = SixFieldViewTest;

// Each type compares rows by value (texts without case, NaN before every number, no value as empty, 0 or
// false), and the sort keys taken from the rows compare the same way in both directions.
TEST_F(SortKeyTest, KeysCompareAsTheirRows) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    struct Case {
        const char* name;
        int32_t field;
        std::function<void(TZivDataRvItem&)> set1;
        std::function<void(TZivDataRvItem&)> set2;
        int32_t expected;
    };
    const auto text = [](std::string s) { return [s](TZivDataRvItem& r) { r.SetAsString(fText, s); }; };
    const auto real = [](long double v) { return [v](TZivDataRvItem& r) { r.SetAsFloat(fFloat, v); }; };
    const auto none = [](TZivDataRvItem&) {};
    const Case cases[] = {
        {"equal without case", fText, text("apple"), text("APPLE"), 0},
        {"differ inside the first 8 bytes", fText, text("Banana"), text("apple"), 1},
        {"exactly 8 bytes, equal without case", fText, text("abcdefgh"), text("ABCDEFGH"), 0},
        {"7 bytes before 8 with the same start", fText, text("abcdefg"), text("ABCDEFGH"), -1},
        {"8 bytes before 9 with the same start", fText, text("abcdefgh"), text("abcdefghi"), -1},
        {"differ at the ninth byte", fText, text("abcdefghz"), text("ABCDEFGHA"), 1},
        {"differ far after 8 bytes", fText, text("Corrective action 12"), text("CORRECTIVE ACTION 11"), 1},
        {"equal long texts", fText, text("Process line north"), text("process LINE north"), 0},
        {"accented letters without case", fText, text("\xe9t\xe9"), text("\xc9T\xc9"), 0},
        {"accented letter after 8 bytes", fText, text("abcdefgh\xe9"), text("ABCDEFGH\xc9"), 0},
        {"high bytes after letters", fText, text("\xff"), text("z"), 1},
        {"empty text first", fText, none, text("a"), -1},
        {"empty equals no value", fText, text(""), none, 0},
        {"floats", fFloat, real(-1.5L), real(2.0L), -1},
        {"no float value is 0.0", fFloat, none, real(0.0L), 0},
        {"NaN before numbers", fFloat, real(nan), real(-1.0e300L), -1},
        {"numbers after NaN", fFloat, real(5.0L), real(nan), 1},
        {"NaN equals NaN", fFloat, real(nan), real(nan), 0},
        {"signed integers", fInt, [](TZivDataRvItem& r) { r.SetAsInteger(fInt, -1); },
         [](TZivDataRvItem& r) { r.SetAsInteger(fInt, 1); }, -1},
        {"unsigned dwords", fDWord, [](TZivDataRvItem& r) { r.SetAsDWord(fDWord, 0xFFFFFFFF); },
         [](TZivDataRvItem& r) { r.SetAsDWord(fDWord, 1); }, 1},
        {"false before true", fBool, none, [](TZivDataRvItem& r) { r.SetAsBoolean(fBool, true); }, -1},
        {"dates", fDate, [](TZivDataRvItem& r) { r.SetAsDateTime(fDate, 45001.0); },
         [](TZivDataRvItem& r) { r.SetAsDateTime(fDate, 45000.9); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZivDataRvItem a(view.get(), nullptr, true);
        TZivDataRvItem b(view.get(), nullptr, true);
        c.set1(a);
        c.set2(b);
        void* rows[] = {&a, &b};
        TZivRvSortKey keys[2];
        ASSERT_TRUE(view->GetSortKeys(c.field, rows, 2, keys));
        const TZivRvSortKey& keyA = keys[0];
        const TZivRvSortKey& keyB = keys[1];
        EXPECT_EQ(view->DoCompareFields(&a, &b, c.field), c.expected);
        EXPECT_EQ(CompareSortKeys(keyA, keyB), c.expected);
        EXPECT_EQ(CompareSortKeys(keyB, keyA), -c.expected);
    }
}

// A grouped, sorted index over texts that share long starts and differ only in case or after 8 bytes: every
// group holds rows of one key, and the rows stand in the order the row compare gives.
TEST_F(SortKeyTest, IndexOnKeysOrdersAsTheRowCompare) {
    const char* texts[] = {"Line north 2", "line NORTH 1", "Line north 10", "abcdefgh",
                           "ABCDEFGH",     "abcdefg",      "abcdefghi",     "",
                           "Line north 1", "LINE NORTH 2"};
    TZivRVView* viewDef = view->Views().Add();
    viewDef->SetName("byText");
    TZivRvViewField* byText = viewDef->ViewFields().Add();
    byText->SetName("byTextText");
    byText->SetFieldName("fText");
    byText->SetGroupBy(true);
    TZivRvViewField* byInt = viewDef->ViewFields().Add();
    byInt->SetName("byTextInt");
    byInt->SetFieldName("fInt");
    view->BeginUpdateIndex();
    int32_t n = 0;
    for (const char* t : texts) {
        TZivDataRvItem* row = view->Items().Add();
        row->SetAsString(fText, t);
        row->SetAsInteger(fInt, (n++ * 7) % 5);
    }
    view->EndUpdateIndex();
    view->SetActiveView("byText");
    view->SetInternalSortColumn(2);
    view->ExpandAll(true);

    std::vector<TZivDataRvItem*> rows;
    TZivDataRvItem* groupFirst = nullptr;
    TZivDataRvItem* previousGroupFirst = nullptr;
    for (int32_t line = 0; line < view->GetLines(); ++line) {
        if (view->GetIsGroup(line)) {
            previousGroupFirst = groupFirst != nullptr ? groupFirst : previousGroupFirst;
            groupFirst = nullptr;
            continue;
        }
        auto* row = static_cast<TZivDataRvItem*>(view->GetDataAtLine(line));
        const std::string name = row->GetAsString(fText);
        if (groupFirst != nullptr) {
            // One text per group, rows ascending on the sort column.
            EXPECT_EQ(view->DoCompareFields(groupFirst, row, fText), 0) << name;
            EXPECT_LE(view->DoCompareFields(rows.back(), row, fInt), 0) << name;
        } else if (previousGroupFirst != nullptr) {
            // Groups stand in the order of their first rows on the sort column, then the other fields.
            const int32_t byInt = view->DoCompareFields(previousGroupFirst, row, fInt);
            EXPECT_TRUE(byInt < 0 || (byInt == 0 && view->DoCompareFields(previousGroupFirst, row, fText) < 0)) << name;
        }
        if (groupFirst == nullptr) {
            groupFirst = row;
        }
        rows.push_back(row);
    }
    EXPECT_EQ(rows.size(), std::size(texts));
}

} // namespace
} // namespace kx::widgets::test

// Typed rows of the data report view: values of no size, the text conversions both ways, equal values that
// send no change, a field added after rows, resizing, every refusal with the value left as it was, the
// compare and filter hooks, enumeration and the selection summaries, group text, the row list and the
// field's data type.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/reportview/ZivRvIndex.h"
#include "framework/Application.h"
#include "framework/DateTime.h"
#include "framework/Exception.h"
#include "framework/FloatFormat.h"
#include "framework/Form.h"
#include "framework/RegionalSettings.h"
#include "framework/Stream.h"
#include "tests/app/widgets/reportview/DataRowsFixture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace kx::widgets::test {
namespace {

using enum TZivDRDataType;

class TypedRowTest : public SixFieldViewTest {
protected:
    // The regional settings are process-wide, and dates such as 12/13/2026 are read and written by
    // them. They are fixed before the view is built so that the results do not depend on the
    // machine.
    void SetUp() override {
        fw::SetRegionalSettings(fw::DefaultRegionalSettings());
        SixFieldViewTest::SetUp();
        // Every test starts with one row that has no values yet. It belongs to the view's list and
        // is gone once that list is cleared.
        row = view->Items().Add();
    }
    // Puts the real regional settings back, so tests that run later in the same process are not
    // affected by the defaults.
    void TearDown() override { fw::ReloadRegionalSettings(); }

    // Counts the changed rows the index is holding back. Tests read it between BeginUpdateIndex
    // and EndUpdateIndex, while changes are collected and not yet applied.
    int32_t PendingChanges() const { return view->IndexState().pendingChanged.Count(); }

    TZivDataRvItem* row = nullptr;
};

TEST_F(TypedRowTest, FieldsWithoutValueReadAsNothing) {
    // The format is needed to show that a float without value is still formatted as the number 0,
    // whereas a date without value gives empty text.
    Field(fFloat)->SetFormat("0.00");
    struct Case {
        const char* name;
        int32_t field;
        std::string text;
    };
    const Case cases[] = {
        {"text", fText, ""},         {"float shows the format of 0", fFloat, "0.00"},
        {"integer", fInt, "0"},      {"date", fDate, ""},
        {"boolean", fBool, "FALSE"}, {"dword", fDWord, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Size 0 is how a field without value is told from one that stores 0 or FALSE, since the
        // getters return the same for both.
        EXPECT_EQ(row->GetFieldSize(c.field), 0);
        EXPECT_EQ(row->GetAsString(c.field), c.text);
    }
    EXPECT_EQ(row->GetAsFloat(fFloat), 0.0L);
    EXPECT_EQ(row->GetAsInteger(fInt), 0);
    EXPECT_EQ(row->GetAsDateTime(fDate), 0.0);
    EXPECT_FALSE(row->GetAsBoolean(fBool));
    EXPECT_EQ(row->GetAsDWord(fDWord), 0u);
    // The pointer is never null for a text field: without value it points to an empty text.
    EXPECT_STREQ(row->GetAsPChar(fText), "");
}

TEST_F(TypedRowTest, SetAsStringConvertsByType) {
    // The size column shows what is stored. Text takes its length and a zero byte, so "abc" has
    // size 4 and an empty text 1, and the other types have a fixed size.
    struct Case {
        const char* name;
        int32_t field;
        // A value set beforehand shows that the input really replaces it: "abc" written over a
        // float of 5 stores 0 and does not leave the 5 standing.
        const char* before; // set first when not null
        std::string input;
        std::string shown;
        int32_t size;
    };
    // Whole numbers are rounded with halves going to the even neighbour, so 12.5 gives 12 and 13.5
    // gives 14. A negative number in a dword keeps its bit pattern, so -1 reads as 4294967295.
    const Case cases[] = {
        {"empty text has its zero byte", fText, nullptr, "", "", 1},
        {"text", fText, nullptr, "abc", "abc", 4},
        {"text replaced by a shorter one", fText, "longer", "ab", "ab", 3},
        {"float", fFloat, nullptr, "2.5", "2.5", 10},
        {"no number into a float stores 0", fFloat, "5", "abc", "0", 10},
        {"12.6 into an integer is 13", fInt, nullptr, "12.6", "13", 4},
        {"a half goes to the even neighbour", fInt, nullptr, "12.5", "12", 4},
        {"13.5 goes up", fInt, nullptr, "13.5", "14", 4},
        {"-2.5 goes to -2", fInt, nullptr, "-2.5", "-2", 4},
        {"no number into an integer stores 0", fInt, "7", "seven", "0", 4},
        {"lowest integer", fInt, nullptr, "-2147483648", "-2147483648", 4},
        {"true in lower case", fBool, nullptr, "true", "TRUE", 1},
        {"TrUe in mixed case", fBool, nullptr, "TrUe", "TRUE", 1},
        {"anything else is false", fBool, "TRUE", "yes", "FALSE", 1},
        {"largest dword", fDWord, nullptr, "4294967295", "4294967295", 4},
        {"dword rounds like an integer", fDWord, nullptr, "12.5", "12", 4},
        {"a negative dword keeps its 32 bits", fDWord, nullptr, "-1", "4294967295", 4},
        {"lowest integer into a dword", fDWord, nullptr, "-2147483648", "2147483648", 4},
        {"date and time", fDate, nullptr, "12/13/2026 10:30:00", "12/13/2026 10:30:00", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own row, so a value or size from one conversion cannot hide a failure
        // in the next.
        TZivDataRvItem* item = view->Items().Add();
        if (c.before) {
            item->SetAsString(c.field, c.before);
        }
        item->SetAsString(c.field, c.input);
        EXPECT_EQ(item->GetAsString(c.field), c.shown);
        EXPECT_EQ(item->GetFieldSize(c.field), c.size);
    }
    // The typed getters see the same values.
    TZivDataRvItem* item = view->Items().Add();
    item->SetAsString(fInt, "12.6");
    item->SetAsString(fDWord, "4294967295");
    // The time is given without seconds here and is read as 10:30:00.
    item->SetAsString(fDate, "12/13/2026 10:30");
    EXPECT_EQ(item->GetAsInteger(fInt), 13);
    EXPECT_EQ(item->GetAsDWord(fDWord), 4294967295u);
    EXPECT_EQ(item->GetAsDateTime(fDate), fw::EncodeDate(2026, 12, 13) + fw::EncodeTime(10, 30, 0, 0));
    // A dword can be read as a float and stays unsigned on the way: the largest value does not
    // turn into -1.
    EXPECT_EQ(item->GetAsFloat(fDWord), 4294967295.0L);
}

TEST_F(TypedRowTest, GetAsStringFollowsTheFieldsFormat) {
    // The setters are typed, not textual, so what is tested is the way from the stored value to
    // the shown text without any parsing.
    struct Case {
        const char* name;
        int32_t field;
        std::string format;
        std::function<void(TZivDataRvItem&)> set;
        std::string shown;
    };
    // An empty format, or one made of blanks, means the default form of the type. A date below 1.0
    // is taken as no date and gives empty text whatever the format says, as 0.99 does with "yyyy".
    const Case cases[] = {
        {"float by picture", fFloat, "0.00", [](TZivDataRvItem& r) { r.SetAsFloat(fFloat, 1.5L); }, "1.50"},
        {"float in general form", fFloat, "", [](TZivDataRvItem& r) { r.SetAsFloat(fFloat, 0.25L); }, "0.25"},
        {"integer by pattern", fInt, "%d items", [](TZivDataRvItem& r) { r.SetAsInteger(fInt, 7); }, "7 items"},
        {"integer with a blank format is decimal", fInt, "   ", [](TZivDataRvItem& r) { r.SetAsInteger(fInt, -7); },
         "-7"},
        {"dword by pattern", fDWord, "%x", [](TZivDataRvItem& r) { r.SetAsDWord(fDWord, 255); }, "FF"},
        {"dword as unsigned decimal", fDWord, "", [](TZivDataRvItem& r) { r.SetAsDWord(fDWord, 4000000000u); },
         "4000000000"},
        {"date by format", fDate, "yyyy-mm-dd hh:nn",
         [](TZivDataRvItem& r) { r.SetAsDateTime(fDate, fw::EncodeDate(2026, 1, 2) + fw::EncodeTime(3, 4, 0, 0)); },
         "2026-01-02 03:04"},
        {"date without time in the default format", fDate, "",
         [](TZivDataRvItem& r) { r.SetAsDateTime(fDate, fw::EncodeDate(2026, 1, 2)); }, "1/2/2026"},
        {"a date below 1.0 shows nothing", fDate, "yyyy", [](TZivDataRvItem& r) { r.SetAsDateTime(fDate, 0.99); }, ""},
        {"true", fBool, "", [](TZivDataRvItem& r) { r.SetAsBoolean(fBool, true); }, "TRUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The format belongs to the field and may change while the view holds rows, unlike the
        // data type.
        Field(c.field)->SetFormat(c.format);
        TZivDataRvItem* item = view->Items().Add();
        c.set(*item);
        EXPECT_EQ(item->GetAsString(c.field), c.shown);
        // The row and both functions of the view must agree, otherwise a cell could show something
        // different from what the row reports.
        EXPECT_EQ(view->GetFieldAsString(item, c.field), c.shown);
        EXPECT_EQ(view->DoGetFieldAsString(item, c.field), c.shown);
    }
}

TEST_F(TypedRowTest, FloatsShownByTheEventWhenTheFieldAsksForIt) {
    row->SetAsFloat(fFloat, 2.5L);
    Field(fFloat)->SetFormat("0.000");
    // The flag alone changes nothing. The event replaces the format only when a handler is
    // assigned as well.
    Field(fFloat)->SetFormatByEvent(true);
    // Without a handler the format still applies.
    EXPECT_EQ(row->GetAsString(fFloat), "2.500");
    std::vector<std::string> calls;
    view->OnFormatFloat = [&](fw::Object* sender, int32_t index, double value, std::string& result) {
        EXPECT_EQ(sender, view.get());
        // The handler gets an empty result and not the formatted text, so it has to supply the
        // whole text itself.
        EXPECT_TRUE(result.empty());
        calls.push_back(std::to_string(index) + ":" + std::to_string(value));
        result = "two and a half";
    };
    EXPECT_EQ(row->GetAsString(fFloat), "two and a half");
    // One read makes one call, with the field index 1 and the plain value. The field's "0.000"
    // plays no part, as the six decimals come from to_string.
    EXPECT_EQ(calls, std::vector<std::string>{"1:2.500000"});
}

TEST_F(TypedRowTest, EqualValuesSendNoChange) {
    // The function first is applied twice, to set the value and then to repeat it. The function
    // other sets a different value that has to be noticed.
    struct Case {
        const char* name;
        std::function<void(TZivDataRvItem&)> first;
        std::function<void(TZivDataRvItem&)> other;
    };
    // The text case uses "abc" and "ABC" because the comparison for changes respects case,
    // although sorting ignores it.
    const Case cases[] = {
        {"text", [](TZivDataRvItem& r) { r.SetAsString(fText, "abc"); },
         [](TZivDataRvItem& r) { r.SetAsString(fText, "ABC"); }},
        {"float", [](TZivDataRvItem& r) { r.SetAsFloat(fFloat, 1.25L); },
         [](TZivDataRvItem& r) { r.SetAsFloat(fFloat, 1.5L); }},
        {"float as text", [](TZivDataRvItem& r) { r.SetAsString(fFloat, "1.25"); },
         [](TZivDataRvItem& r) { r.SetAsString(fFloat, "1.5"); }},
        {"integer", [](TZivDataRvItem& r) { r.SetAsInteger(fInt, -3); },
         [](TZivDataRvItem& r) { r.SetAsInteger(fInt, 3); }},
        {"date", [](TZivDataRvItem& r) { r.SetAsDateTime(fDate, 45000.5); },
         [](TZivDataRvItem& r) { r.SetAsDateTime(fDate, 45000.25); }},
        {"boolean", [](TZivDataRvItem& r) { r.SetAsBoolean(fBool, true); },
         [](TZivDataRvItem& r) { r.SetAsBoolean(fBool, false); }},
        {"dword", [](TZivDataRvItem& r) { r.SetAsDWord(fDWord, 9); },
         [](TZivDataRvItem& r) { r.SetAsDWord(fDWord, 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZivDataRvItem* item = view->Items().Add();
        c.first(*item);
        // Opened after the first write, so that write is not among the pending changes and the
        // count starts at 0.
        view->BeginUpdateIndex();
        c.first(*item);
        EXPECT_EQ(PendingChanges(), 0);
        c.other(*item);
        EXPECT_EQ(PendingChanges(), 1);
        // Closes the update for this case. Left open, the changes of the next case would be added
        // to this one's.
        view->EndUpdateIndex();
    }
    // An empty field set to its reading of nothing stays without value and sends nothing.
    view->BeginUpdateIndex();
    // The field already reads as 0, so the write is taken as no change and no bytes are stored.
    // The size therefore stays 0 and does not become 10.
    row->SetAsFloat(fFloat, 0.0L);
    row->SetAsBoolean(fBool, false);
    EXPECT_EQ(PendingChanges(), 0);
    EXPECT_EQ(row->GetFieldSize(fFloat), 0);
    view->EndUpdateIndex();
    // A temporary row never reaches the index.
    TZivDataRvItem temporary(view.get(), nullptr, true);
    view->BeginUpdateIndex();
    temporary.SetAsString(fText, "probe");
    EXPECT_EQ(PendingChanges(), 0);
    view->EndUpdateIndex();
}

TEST_F(TypedRowTest, AFieldAddedAfterRowsHasNoValueAndTheNextWriteDropsTheRest) {
    row->SetAsString(fText, "kept until the next write");
    row->SetAsInteger(fInt, 42);
    // The existing row was laid out for six fields. Reading copes with that: the new field has no
    // value and the old ones are still found.
    TZivDataRvField* added = AddDataField(*view, "fAdded", dtString);
    const int32_t fAdded = added->FieldIndex();
    EXPECT_EQ(row->GetFieldSize(fAdded), 0);
    EXPECT_EQ(row->GetAsString(fAdded), "");
    EXPECT_EQ(row->GetAsString(fText), "kept until the next write");

    // The first write after the field count has changed lays the row out anew, and only the value
    // being written survives. A caller that adds fields to a filled view must write the other
    // values again.
    row->SetAsInteger(fInt, 43);
    EXPECT_EQ(row->GetAsInteger(fInt), 43);
    EXPECT_EQ(row->GetFieldSize(fText), 0);
    EXPECT_EQ(row->GetAsString(fText), "");
    // The row now fits the field count again and keeps what is written next.
    row->SetAsString(fAdded, "new");
    EXPECT_EQ(row->GetAsString(fAdded), "new");
    EXPECT_EQ(row->GetAsInteger(fInt), 43);
}

TEST_F(TypedRowTest, ResizingAFieldMovesTheOthersAndZeroesItsOwnBytes) {
    row->SetAsString(fText, "abc");
    row->SetAsFloat(fFloat, -1.0e300L);
    row->SetAsInteger(fInt, -5);
    row->SetAsDWord(fDWord, 0xDEADBEEF);
    // The text grows from 4 bytes to 12, so the fields stored behind it have to move by 8. Their
    // values are read back to show that they moved intact.
    row->SetFieldSize(fText, 12);
    EXPECT_EQ(row->GetFieldSize(fText), 12);
    // Resizing clears the field's own content even when it grows: "abc" would have fitted but is
    // gone.
    EXPECT_STREQ(row->GetAsPChar(fText), "");
    EXPECT_EQ(row->GetAsFloat(fFloat), -1.0e300L);
    EXPECT_EQ(row->GetAsInteger(fInt), -5);
    EXPECT_EQ(row->GetAsDWord(fDWord), 0xDEADBEEFu);
    // Size 0 takes the value away, so the float reads as 0 again, and the integer and the dword
    // have to move back without harm.
    row->SetFieldSize(fFloat, 0);
    EXPECT_EQ(row->GetAsFloat(fFloat), 0.0L);
    EXPECT_EQ(row->GetAsInteger(fInt), -5);
    EXPECT_EQ(row->GetAsDWord(fDWord), 0xDEADBEEFu);
}

// Every refusal leaves the row (and the field) as it was.
TEST_F(TypedRowTest, RefusalsChangeNothing) {
    // The float field and the boolean field are left without value on purpose. The float's size of
    // 0 is checked after each case, so a refused setter that stored something would be seen.
    row->SetAsString(fText, "text");
    row->SetAsInteger(fInt, 5);
    row->SetAsDateTime(fDate, 45000.5);
    row->SetAsDWord(fDWord, 7);
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message; // empty: any text
    };
    // The numeric texts lie one step outside the range of their type: 2147483648 for the integer,
    // -2147483649 and 4294967296 for the dword. The row index equal to Count is the first one that
    // is not valid.
    const Case cases[] = {
        {"integer getter on text", [&] { row->GetAsInteger(fText); }, "Type mismatch"},
        {"integer setter on text", [&] { row->SetAsInteger(fText, 1); }, "Type mismatch"},
        {"float getter on a date", [&] { row->GetAsFloat(fDate); }, "Type mismatch"},
        {"float setter on an integer", [&] { row->SetAsFloat(fInt, 6.5L); }, "Type mismatch"},
        {"date setter on a float", [&] { row->SetAsDateTime(fFloat, 2.0); }, "Type mismatch"},
        {"boolean getter on a dword", [&] { row->GetAsBoolean(fDWord); }, "Type mismatch"},
        {"dword setter on an integer", [&] { row->SetAsDWord(fInt, 1); }, "Type mismatch"},
        {"text of a non-text field", [&] { row->GetAsPChar(fInt); }, "Type mismatch"},
        {"size beyond the fields", [&] { row->GetFieldSize(SixFieldCount); }, "Field index out of range"},
        {"negative size index", [&] { row->GetFieldSize(-1); }, "Field index out of range"},
        {"text beyond the fields", [&] { row->GetAsString(99); }, "Field index out of range"},
        {"set text before the fields", [&] { row->SetAsString(-1, "x"); }, "Field index out of range"},
        {"resize beyond the fields", [&] { row->SetFieldSize(SixFieldCount, 3); }, "Field index out of range"},
        {"negative field size", [&] { row->SetFieldSize(fText, -1); }, "Field size out of range"},
        {"no date", [&] { row->SetAsString(fDate, "not a date"); }, ""},
        {"integer too large", [&] { row->SetAsString(fInt, "2147483648"); }, ""},
        {"dword below the integer range", [&] { row->SetAsString(fDWord, "-2147483649"); }, ""},
        {"dword too large", [&] { row->SetAsString(fDWord, "4294967296"); }, ""},
        {"row beyond the list", [&] { view->Items().GetItem(view->Items().Count()); }, ""},
        {"data type with rows", [&] { Field(fInt)->SetDataType(dtFloat); },
         "It is not possible to change data types while the view contains data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message has to be compared as well as the type, and EXPECT_THROW checks the type
        // alone.
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const fw::Exception& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
        // Checked after every case and not once at the end, so the trace names the refusal that
        // did the damage.
        EXPECT_EQ(row->GetAsString(fText), "text");
        EXPECT_EQ(row->GetAsInteger(fInt), 5);
        EXPECT_EQ(row->GetAsDateTime(fDate), 45000.5);
        EXPECT_EQ(row->GetAsDWord(fDWord), 7u);
        EXPECT_EQ(row->GetFieldSize(fFloat), 0);
        EXPECT_EQ(Field(fInt)->DataType(), dtInteger);
        EXPECT_EQ(view->Items().Count(), 1);
    }
    // Digits in the form of a date are not enough: month 13 and day 45 are refused by the
    // conversion too.
    EXPECT_THROW(row->SetAsString(fDate, "13/45/2026"), fw::EConvertError);
    EXPECT_THROW(view->Items().GetItem(-1), fw::EListError);
}

TEST_F(TypedRowTest, ATypeOutsideTheSixIsRefused) {
    // The list has to be empty before the type can be changed. This also frees the fixture's row,
    // so the test goes on with a temporary one.
    view->Items().Clear();
    TZivDataRvItem temporary(view.get(), nullptr, true);
    // The cast makes a value that is not one of the six types. The setter accepts it, and the
    // refusal comes when a value of that type is compared, read or written.
    Field(fText)->SetDataType(static_cast<TZivDRDataType>(9));
    try {
        view->DoCompareFields(&temporary, &temporary, fText);
        ADD_FAILURE() << "no exception";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(e.Message(), "Unsupported datatype");
    }
    EXPECT_THROW(temporary.GetAsString(fText), fw::Exception);
    EXPECT_THROW(temporary.SetAsString(fText, "x"), fw::Exception);
}

TEST_F(TypedRowTest, NumbersForTotalsComeFromNumericFieldsOnly) {
    row->SetAsFloat(fFloat, 1.5L);
    row->SetAsInteger(fInt, -4);
    row->SetAsDWord(fDWord, 4000000000u);
    // Integers and dwords are widened to float, with the sign kept for one and the full unsigned
    // range for the other: -4 and 4000000000.
    EXPECT_EQ(view->DoGetFieldAsFloat(row, fFloat), 1.5L);
    EXPECT_EQ(view->DoGetFieldAsFloat(row, fInt), -4.0L);
    EXPECT_EQ(view->DoGetFieldAsFloat(row, fDWord), 4000000000.0L);
    EXPECT_EQ(view->GetFieldAsFloat(row, fFloat), 1.5L);
    // A date is refused although it is held as a floating point number, since a sum of dates makes
    // no sense as a total.
    for (int32_t field : {fText, fDate, fBool}) {
        EXPECT_THROW(view->DoGetFieldAsFloat(row, field), fw::Exception) << field;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The view with a real view over its rows

class DataViewTest : public TypedRowTest {
protected:
    void SetUp() override {
        TypedRowTest::SetUp();
        // Removes the row made by the base fixture so that line counts start at 0. The member row
        // is dead from here on, and tests of this class must not use it.
        view->Items().Clear();
        TZivRVView* v = view->Views().Add();
        // The columns are text, integer and float in this order, which decides what the sort
        // column refers to and in which order ties are settled.
        v->SetName("byText");
        for (const char* name : {"fText", "fInt", "fFloat"}) {
            TZivRvViewField* viewField = v->ViewFields().Add();
            viewField->SetName(std::string("byText_") + name);
            viewField->SetFieldName(name);
        }
        // Rows are added after this, so they enter an index that already has its columns.
        view->SetActiveView("byText");
    }

    // Writes three fields, so each call changes the row several times after it has joined the
    // list. The row belongs to the list, and the pointer is for the test's convenience.
    TZivDataRvItem* AddRow(const char* text, int32_t number, long double real = 0.0L) {
        TZivDataRvItem* item = view->Items().Add();
        item->SetAsString(fText, text);
        item->SetAsInteger(fInt, number);
        item->SetAsFloat(fFloat, real);
        return item;
    }

    // Describes the report as it is displayed, in line order, and not the list of rows. Group
    // headers have no row behind them and appear as "group".
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int32_t line = 0; line < view->GetLines(); ++line) {
            if (view->GetIsGroup(line)) {
                lines.push_back("group");
            } else {
                // The view hands out rows by line untyped. The cast is valid because every row of
                // this view is a TZivDataRvItem.
                auto* item = static_cast<TZivDataRvItem*>(view->GetData(line));
                lines.push_back(item->GetAsString(fText) + "/" + item->GetAsString(fInt));
            }
        }
        return lines;
    }
};

TEST_F(DataViewTest, TextsSortWithoutCaseAndTiesFallToTheOtherFields) {
    AddRow("banana", 1);
    AddRow("Apple", 3);
    AddRow("apple", 2);
    AddRow("APPLE", 1);
    // The sign gives the direction and the number the column. The three spellings of apple count
    // as equal, so the integer column orders them 1, 2, 3.
    view->SetInternalSortColumn(1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"APPLE/1", "apple/2", "Apple/3", "banana/1"}));
    view->SetInternalSortColumn(-1);
    // Descending order reverses the ties as well, so the result is the ascending list read
    // backwards and the apples come as 3, 2, 1.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"banana/1", "Apple/3", "apple/2", "APPLE/1"}));
}

TEST_F(DataViewTest, FilterPassesRowsByTheTypedEvent) {
    for (int32_t i = 0; i < 6; ++i) {
        AddRow("row", i);
    }
    // Without a filter number every row passes; a filter number needs the event, except at design time.
    EXPECT_TRUE(view->DoFilter(view->Items().GetItem(0), -1));
    try {
        view->DoFilter(view->Items().GetItem(0), 0);
        ADD_FAILURE() << "no exception";
    } catch (const EOnFilterNotAsgnd& e) {
        EXPECT_EQ(e.Message(), "OnFilter not assigned");
    }
    // In design the rows are shown unfiltered, since no handler can be expected to run there.
    view->SetDesigning(true);
    EXPECT_TRUE(view->DoFilter(view->Items().GetItem(0), 0));
    view->SetDesigning(false);

    std::vector<int32_t> filterNumbers;
    view->SetOnFilter([&](fw::Object* sender, TZivDataRvItem* item, int32_t filterIndex, bool& include) {
        EXPECT_EQ(sender, view.get());
        // The answer starts as true, so a handler that leaves it alone lets the row pass.
        EXPECT_TRUE(include);
        filterNumbers.push_back(filterIndex);
        include = item->GetAsInteger(fInt) % 2 == 0;
    });
    EXPECT_TRUE(view->DoFilter(view->Items().GetItem(2), 3));
    EXPECT_FALSE(view->DoFilter(view->Items().GetItem(3), 3));
    // The filter number reaches the handler unchanged, so one handler can serve several filters.
    EXPECT_EQ(filterNumbers, (std::vector<int32_t>{3, 3}));
}

TEST_F(DataViewTest, EnumerationNeedsItsEventAndHandsOverTypedRows) {
    TZivDataRvItem* a = AddRow("a", 1);
    TZivDataRvItem* b = AddRow("b", 2);
    AddRow("c", 3);
    struct Case {
        const char* name;
        std::function<void()> call;
        // Selects which of the two messages is expected. It is not compared with anything the
        // exception carries.
        uint16_t id;
    };
    const Case refusals[] = {
        {"Enumerate", [&] { view->Enumerate(nullptr); }, 30394},
        {"EnumerateEx", [&] { view->EnumerateEx(false, false, nullptr, nullptr); }, 30395},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const EReportViewError& e) {
            EXPECT_EQ(e.Message(), c.id == 30394 ? "The OnEnum event is not assigned" : "OnEnumSelected not assigned");
        }
    }
    // The selection mode is checked before the handler. With both missing the error is
    // ENotMultiSelect, and the missing handler is reported once multiselect is on.
    EXPECT_THROW(view->EnumerateSelected(nullptr), ENotMultiSelect);
    EXPECT_THROW(view->EnumerateEx(true, false, nullptr, nullptr), ENotMultiSelect);
    view->SetMultiSelect(true);
    try {
        view->EnumerateSelected(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const EReportViewError& e) {
        EXPECT_EQ(e.Message(), "OnEnumSelected not assigned");
    }

    int marker = 0;
    std::vector<TZivDataRvItem*> seen;
    view->OnEnumerate = [&](fw::Object* sender, TZivDataRvItem* item, bool& stop, void* userData) {
        EXPECT_EQ(sender, view.get());
        EXPECT_EQ(userData, &marker);
        seen.push_back(item);
        // Setting stop ends the walk after the current row: b is still handed over, c is not.
        stop = item == b;
    };
    // The pointer is passed through to the handler as it is, which lets a caller give it a place
    // to collect results.
    view->Enumerate(&marker);
    EXPECT_EQ(seen, (std::vector<TZivDataRvItem*>{a, b}));
}

TEST_F(DataViewTest, SelectionSummariesPutTheUsersHandlerBack) {
    TZivDataRvItem* a = AddRow("a", 1);
    AddRow("b", 2);
    TZivDataRvItem* c = AddRow("c", 3);
    int userCalls = 0;
    // The summaries do their counting through this same event, so they have to set the user's
    // handler aside and restore it afterwards.
    view->OnEnumerate = [&](fw::Object*, TZivDataRvItem*, bool&, void*) { ++userCalls; };
    // Runs a plain enumeration and checks that the user's handler was called once for every row.
    // That fails if a summary left its own handler behind.
    const auto userHandlerInPlace = [&] {
        const int before = userCalls;
        view->Enumerate(nullptr);
        return userCalls == before + view->Items().Count();
    };

    // Without multiselect the summaries are refused, and the handler is back all the same.
    EXPECT_THROW(view->GetSelectionCount(), ENotMultiSelect);
    EXPECT_THROW(view->GetHaveSelection(), ENotMultiSelect);
    EXPECT_TRUE(userHandlerInPlace());

    view->SetMultiSelect(true);
    EXPECT_EQ(view->GetSelectionCount(), 0);
    EXPECT_FALSE(view->GetHaveSelection());
    // The three calls come from the one check above. The summaries must not have called the user's
    // handler themselves.
    EXPECT_EQ(userCalls, view->Items().Count());
    EXPECT_TRUE(userHandlerInPlace());

    a->SetSelected(true);
    c->SetSelected(true);
    EXPECT_TRUE(a->GetSelected());
    EXPECT_EQ(view->GetSelectionCount(), 2);
    EXPECT_TRUE(view->GetHaveSelection());
    EXPECT_TRUE(userHandlerInPlace());

    // A row without a line is not selected and cannot be.
    TZivDataRvItem temporary(view.get(), nullptr, true);
    // A temporary row has no line in the index, and selection belongs to lines. Reading gives
    // false, while writing raises and leaves the count of two alone.
    EXPECT_FALSE(temporary.GetSelected());
    EXPECT_THROW(temporary.SetSelected(true), EItemNotInIndex);
    EXPECT_EQ(view->GetSelectionCount(), 2);

    // Without a handler of the user's the summaries still work and leave none behind.
    view->OnEnumerate = nullptr;
    EXPECT_EQ(view->GetSelectionCount(), 2);
    EXPECT_FALSE(view->OnEnumerate);
}

TEST_F(DataViewTest, GroupTextIsTheTotalInTheFieldsFormat) {
    TZivRVView* grouped = view->Views().Add();
    grouped->SetName("grouped");
    for (const char* name : {"fText", "fFloat"}) {
        TZivRvViewField* viewField = grouped->ViewFields().Add();
        viewField->SetName(std::string("grouped_") + name);
        viewField->SetFieldName(name);
    }
    grouped->GetViewField(0)->SetGroupBy(true);
    Field(fFloat)->SetFormat("0.00");
    AddRow("x", 1, 1.25L);
    AddRow("x", 2, 2.5L);
    AddRow("y", 3, 10.0L);
    view->SetActiveView("grouped");
    ASSERT_TRUE(view->GetIsGroup(0));
    // The group "x" adds up to 1.25 + 2.5 = 3.75, and the grand total adds the 10 of "y" to give
    // 13.75. Both go through the field's two decimals.
    EXPECT_EQ(view->DoGetGroupString(fFloat, view->GetGroupRef(0)), "3.75");
    EXPECT_EQ(view->DoGetGroupString(fFloat, view->GetTotalRef()), "13.75");
}

// ---------------------------------------------------------------------------------------------------------
// The row list and the data field

TEST_F(DataViewTest, RowsLeaveTheIndexWhenFreedOrCleared) {
    TZivDataRvItem* a = AddRow("a", 1);
    TZivDataRvItem* b = AddRow("b", 2);
    AddRow("c", 3);
    EXPECT_EQ(view->RowCount(), 3);
    EXPECT_EQ(view->Items().GetItem(1), b);
    EXPECT_EQ(a->List(), &view->Items());
    EXPECT_EQ(a->Owner(), view.get());

    // Deleting a row directly is allowed: the row takes itself out of the list and the index, and
    // c moves up to the second line.
    delete b;
    EXPECT_EQ(view->Items().Count(), 2);
    EXPECT_EQ(view->RowCount(), 2);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"a/1", "c/3"}));

    {
        // A temporary row is in neither the list nor the index.
        TZivDataRvItem temporary(view.get(), nullptr, true);
        // Writing to a temporary row is where it could slip into the index, so the counts are read
        // after a write and not just after construction.
        temporary.SetAsString(fText, "0");
        EXPECT_EQ(view->RowCount(), 2);
        EXPECT_EQ(view->GetLines(), 2);
    }
    // Read again after the temporary row is destroyed, because its destructor must not take away a
    // row that was never counted.
    EXPECT_EQ(view->RowCount(), 2);

    view->Items().Clear();
    EXPECT_EQ(view->Items().Count(), 0);
    EXPECT_EQ(view->RowCount(), 0);
    EXPECT_EQ(view->GetLines(), 0);
    // The flag has to be off again after clearing, and the row added next shows that the list and
    // the index still work together.
    EXPECT_FALSE(view->Items().Clearing());
    AddRow("after", 9);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"after/9"}));
}

TEST_F(DataViewTest, AssigningARowListCopiesItsRows) {
    AddRow("one", 1, 1.5L);
    AddRow("two", 2, 2.5L);
    auto other = NewDataView();
    AddSixFields(*other);
    // The target starts with a row of its own, which shows that assigning replaces the rows and
    // does not append to them.
    other->Items().Add()->SetAsString(fText, "dropped");
    other->Items().Assign(view->Items());
    ASSERT_EQ(other->Items().Count(), 2);
    EXPECT_EQ(other->Items().GetItem(1)->GetAsString(fText), "two");
    EXPECT_EQ(other->Items().GetItem(1)->GetAsFloat(fFloat), 2.5L);
    EXPECT_EQ(other->RowCount(), 2);
    // Assigning a list to itself keeps its rows.
    view->Items().Assign(view->Items());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"one/1", "two/2"}));
    // Any other source is refused by the framework.
    fw::Persistent unrelated;
    EXPECT_THROW(view->Items().Assign(unrelated), fw::EConvertError);
}

TEST_F(DataViewTest, DataFieldsChangeTypeOnlyWithoutRowsAndAssignTheirTypeAndFormat) {
    AddRow("a", 1);
    EXPECT_NO_THROW(Field(fInt)->SetDataType(dtInteger)); // the same type is no change
    EXPECT_THROW(Field(fInt)->SetDataType(dtDWord), fw::Exception);
    // The type may change as soon as the rows are gone, because no stored bytes are left that
    // would be read as the wrong type.
    view->Items().Clear();
    Field(fInt)->SetDataType(dtDWord);
    EXPECT_EQ(Field(fInt)->DataType(), dtDWord);

    auto other = NewDataView();
    TZivDataRvField* target = AddDataField(*other, "target", dtString);
    Field(fFloat)->SetFormat("0.0");
    Field(fFloat)->SetCaption("Temperature");
    // Type, format and caption come across, but the field stays with its own view. The type can be
    // taken over because that view has no rows yet.
    target->Assign(*Field(fFloat));
    EXPECT_EQ(target->DataType(), dtFloat);
    EXPECT_EQ(target->Format(), "0.0");
    EXPECT_EQ(target->Caption(), "Temperature");
    EXPECT_EQ(target->GetOwnerDataReport(), other.get());

    // A target whose view holds rows refuses a new type and keeps its own.
    other->Items().Add();
    // A field can be added while rows exist, but its type is fixed from then on. The source is a
    // dword by now, so assigning it would change the type of kept and is refused.
    TZivDataRvField* kept = AddDataField(*other, "kept", dtString);
    EXPECT_THROW(kept->Assign(*Field(fInt)), fw::Exception);
    EXPECT_EQ(kept->DataType(), dtString);
}

TEST_F(DataViewTest, LoadingRowsFromAStreamIsOneUpdateOfTheControl) {
    AddRow("one", 1);
    AddRow("two", 2);
    AddRow("three", 3);
    fw::TMemoryStream saved;
    view->Items().SaveToStream(saved);

    auto copy = NewDataView();
    AddSixFields(*copy);
    std::vector<bool> busy;
    // The row count noted at each signal shows where the signals fall: the first before any row
    // has been added, the second when all three are in.
    std::vector<int32_t> rowsWhenBusy;
    copy->OnSignalBusy = [&](fw::Object*, bool flag) {
        busy.push_back(flag);
        rowsWhenBusy.push_back(copy->RowCount());
    };
    // Saving leaves the position at the end of the stream, so it has to go back to the start
    // before reading.
    saved.SetPosition(0);
    copy->Items().LoadFromStream(saved);
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(rowsWhenBusy, (std::vector<int32_t>{0, 3}));
    // Both counters back at 0 means that every update opened during the load was closed. One left
    // open would keep the control from refreshing.
    EXPECT_EQ(copy->UpdateCount(), 0);
    EXPECT_EQ(copy->IndexUpdateCount(), 0);

    // A stream that is refused adds nothing and leaves no update open.
    busy.clear();
    fw::TMemoryStream bad;
    const uint8_t junk[12] = {'n', 'o', 'p', 'e', 8, 0, 0, 0, 1, 0, 0, 0};
    bad.WriteBuffer(junk, sizeof junk);
    bad.SetPosition(0);
    EXPECT_THROW(copy->Items().LoadFromStream(bad), fw::Exception);
    // No busy signal was sent, so the data is refused before any update is opened, and the three
    // rows loaded earlier are still there.
    EXPECT_TRUE(busy.empty());
    EXPECT_EQ(copy->UpdateCount(), 0);
    EXPECT_EQ(copy->RowCount(), 3);
}

// The data view with its key search open to the test.
class KeySearchDataView : public TZivDataReportView {
public:
    using TZivDataReportView::DoKeySearch;
    using TZivDataReportView::TZivDataReportView;
};

TEST(DataViewKeySearchTest, TypedTextMovesToTheNearestRowOfATextColumn) {
    // The fixture's view has the plain type and keeps DoKeySearch out of reach, so this test
    // builds its own form around the derived view.
    fw::Form form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    form.BeginLoading();
    fw::Create<TZivController>(&form);
    auto* view = fw::Create<KeySearchDataView>(&form);
    view->SetParent(&form);
    view->SetAlign(fw::Align::alClient);
    AddSixFields(*view);
    TZivRVView* v = view->Views().Add();
    v->SetName("byText");
    for (const char* name : {"fText", "fInt"}) {
        v->ViewFields().Add()->SetFieldName(name);
    }
    form.EndLoading();
    view->SetActiveView("byText");
    form.Show();
    std::vector<TZivDataRvItem*> rows;
    for (const char* text : {"cherry", "Apple", "banana", "date"}) {
        rows.push_back(view->Items().Add());
        rows.back()->SetAsString(fText, text);
        // The size is taken after push_back, so the numbers run from 1 to 4 in the order of
        // insertion.
        rows.back()->SetAsInteger(fInt, static_cast<int32_t>(rows.size()));
    }
    fw::ProcessMessages();
    const int32_t rowsBefore = view->RowCount();

    struct Case {
        const char* name;
        std::string text;
        TZivDataRvItem* row;
    };
    const Case cases[] = {
        {"a whole text", "banana", rows[2]},  {"a beginning, in other case", "CH", rows[0]},
        {"before every text", "a", rows[1]},  {"between two texts", "bz", rows[0]},
        {"after every text", "zzz", rows[3]},
    };
    // In order the texts are Apple, banana, cherry, date. The search goes to the first one that is
    // not below the typed text, without regard to case, so "bz" finds cherry. "zzz" lies beyond
    // all of them and finds the last, date.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the current row so that a search that does nothing cannot pass on the result of
        // the case before.
        view->SetCurrentItem(nullptr);
        view->DoKeySearch(fText, c.text);
        EXPECT_EQ(view->GetCurrentItem(), c.row);
        // The probe row never joined the report.
        EXPECT_EQ(view->RowCount(), rowsBefore);
        EXPECT_EQ(view->GetLines(), rowsBefore);
    }

    // Other types are the control's: its OnKeySearch, which must be assigned.
    view->SetCurrentItem(rows[1]);
    try {
        view->DoKeySearch(fInt, "3");
        ADD_FAILURE() << "no exception";
    } catch (const EReportViewError& e) {
        EXPECT_EQ(e.Message(), "The OnKeySearch event is not assigned");
    }
    std::vector<std::pair<int32_t, std::string>> searches;
    // The view passes the field and the typed text on as they are. Moving to a row is then up to
    // the handler, and this one just records the call.
    view->OnKeySearch = [&](fw::Object* sender, int32_t field, const std::string& text) {
        EXPECT_EQ(sender, view);
        searches.emplace_back(field, text);
    };
    view->DoKeySearch(fInt, "3");
    EXPECT_EQ(searches, (std::vector<std::pair<int32_t, std::string>>{{fInt, "3"}}));
    EXPECT_EQ(view->GetCurrentItem(), rows[1]);
}

} // namespace
} // namespace kx::widgets::test

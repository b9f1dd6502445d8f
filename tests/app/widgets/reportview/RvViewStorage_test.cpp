// Storing views and view fields in a real settings file: the sections and value names written, loading
// into fresh and filled views, unresolved widths, and damaged stored data (counts and numbers that are no
// numbers, counts beyond the sections present, field names the report lacks) that must leave the view as
// it was or fall back to the defaults.
#include "app/widgets/base/ZivExceptions.h"
#include "tests/app/widgets/reportview/RecordingReportView.h"
#include "tests/app/widgets/reportview/SettingsFileStore.h"
#include "tests/support/ScratchSettings.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace kx::test {
namespace {

using widgets::TZivRVView;
using widgets::TZivRvViewField;

// Takes the vector by value, so the caller's list keeps its order. Duplicates stay in, so a name
// listed twice still makes a comparison fail.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Everything a view shows of itself, to compare a view before and after a load.
std::string describe(const TZivRVView& view) {
    std::ostringstream text;
    // The sort column and the five flags run together without separators, and Booleans print as 0
    // or 1. The fixture's view gives "211101": column 2, descending, counts and totals on, header
    // off, footer on. The component count is included so that a component left behind by a failed
    // load shows even when the list of view fields looks unchanged.
    text << view.Name() << "|" << view.Title() << "|" << view.Filter() << "|" << view.FilterIndex() << "|"
         << view.DefaultSortColumn() << view.DefaultSortDescending() << view.ShowGroupCounts() << view.ShowGroupTotals()
         << view.ShowHeader() << view.ShowFooter() << "|" << view.ComponentCount();
    // Each view field adds its names, its three flags, and its widths as the getters report them.
    // The fixture's second one reads "vffldTemperature:fldTemperature:011:80:1440".
    for (int i = 0; i < view.ViewFieldCount(); ++i) {
        const TZivRvViewField* viewField = view.GetViewFieldEx(i);
        text << "|" << viewField->Name() << ":" << viewField->FieldName() << ":" << viewField->GroupBy()
             << viewField->ComputeTotals() << viewField->OwnerDraw() << ":" << viewField->GetWidth() << ":"
             << viewField->GetPrintWidth();
    }
    return text.str();
}

class RvViewStorageTest : public ::testing::Test {
protected:
    RvViewStorageTest() {
        // The form is the owner of the store, so the tests hold plain pointers and do not free it.
        store = fw::Create<SettingsFileStore>(&readings.form);
        // A view of three view fields with every stored value away from its default.
        view = readings.report->Views().Add();
        view->SetName("rvwThree");
        view->SetTitle("Three columns");
        view->SetFilter("OK only");
        view->SetFilterIndex(2);
        view->SetDefaultSortColumn(2);
        view->SetDefaultSortDescending(true);
        view->SetShowGroupCounts(true);
        view->SetShowGroupTotals(true);
        view->SetShowHeader(false);
        view->SetShowFooter(true);
        const char* fields[] = {"fldUser", "fldTemperature", "fldOK"};
        for (int i = 0; i < 3; ++i) {
            TZivRvViewField* viewField = view->ViewFields().Add();
            viewField->SetName(std::string("vf") + fields[i]);
            viewField->SetFieldName(fields[i]);
        }
        // Each setting goes to one view field only, so a value stored under the wrong index shows
        // up. The widths not set here still have values to read: 120 for the first view field, 50
        // for the third, and 1440 as print width for the first two.
        view->GetViewFieldEx(0)->SetGroupBy(true);
        view->GetViewFieldEx(1)->SetComputeTotals(true);
        view->GetViewFieldEx(1)->SetOwnerDraw(true);
        view->GetViewFieldEx(1)->SetWidth(80);
        view->GetViewFieldEx(2)->SetPrintWidth(720);
    }

    // A second report with the same fields and no views, to load into.
    RecordingReportView* FreshReport() {
        auto* fresh = fw::Create<RecordingReportView>(&readings.form);
        // Loading looks up each stored field name in the report that receives the view. Without
        // these fields a load would end in "The view field ... was not found".
        BuildReadingsFields(*fresh);
        return fresh;
    }

    // Members are built in this order and destroyed in reverse, so the scratch settings are in
    // place before the form and the store exist and are removed after them.
    ScratchSettings settings;
    ReadingsReport readings;
    SettingsFileStore* store = nullptr;
    TZivRVView* view = nullptr;
};

TEST_F(RvViewStorageTest, SavingWritesTheViewAndOneSectionPerViewField) {
    // Set first, so that the check after the save shows that saving clears the flag.
    view->SetChangedSinceStore(true);
    view->SaveToStorage(*store, "S");
    EXPECT_FALSE(view->ChangedSinceStore());
    EXPECT_EQ(store->OpenCount(), 0);

    // Compares the complete set of names, so an extra value fails as well as a missing one. The
    // view's own name is not among them.
    EXPECT_EQ(sorted(store->ValueNames("S")), sorted({"DefSort", "DefSortDesc", "ShwGrpCnt", "ShwGrpTot", "Header",
                                                      "Footer", "Title", "Filter", "FilterIndex", "ViewFields"}));
    const std::vector<std::string> viewFieldValues =
        sorted({"CompTotals", "FieldName", "GroupBy", "Name", "OwnerDraw", "PrintWidth", "Width"});
    // A view field's section is the view's section, an underscore and the index counted from 0.
    // Three view fields fill S_0 to S_2, and S_3 must stay empty.
    for (const char* section : {"S_0", "S_1", "S_2"}) {
        EXPECT_EQ(sorted(store->ValueNames(section)), viewFieldValues) << section;
    }
    EXPECT_TRUE(store->ValueNames("S_3").empty());

    struct Value {
        const char* section;
        const char* name;
        const char* expected;
    };
    // Widths are stored as the getters give them, not only where one was set: S_0 holds 120 and
    // S_2 holds 50 although neither had SetWidth called.
    const Value values[] = {
        {"S", "DefSort", "2"},
        {"S", "DefSortDesc", "1"},
        {"S", "ShwGrpCnt", "1"},
        {"S", "ShwGrpTot", "1"},
        {"S", "Header", "0"},
        {"S", "Footer", "1"},
        {"S", "Title", "Three columns"},
        {"S", "Filter", "OK only"},
        {"S", "FilterIndex", "2"},
        {"S", "ViewFields", "3"},
        {"S_0", "FieldName", "fldUser"},
        {"S_0", "GroupBy", "1"},
        {"S_0", "Name", "vffldUser"},
        {"S_0", "Width", "120"},
        {"S_0", "PrintWidth", "1440"},
        {"S_1", "CompTotals", "1"},
        {"S_1", "OwnerDraw", "1"},
        {"S_1", "Width", "80"},
        {"S_1", "PrintWidth", "1440"},
        {"S_2", "Width", "50"},
        {"S_2", "PrintWidth", "720"},
        {"S_2", "GroupBy", "0"},
    };
    for (const Value& value : values) {
        EXPECT_EQ(store->ReadString(value.section, value.name, "<none>"), value.expected)
            << value.section << " " << value.name;
    }

    // The values stand in the settings file where a person reading it would look for them.
    std::ifstream file(store->FilePath());
    ASSERT_TRUE(file.good()) << store->FilePath();
    std::stringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    // The closing bracket and line break belong to the search text; without them the key S could
    // also match S_1.
    const size_t viewKey = text.find("[Software\\Kestralogix\\Tests\\S]\n");
    const size_t secondKey = text.find("[Software\\Kestralogix\\Tests\\S_1]\n");
    ASSERT_NE(viewKey, std::string::npos) << text;
    ASSERT_NE(secondKey, std::string::npos) << text;
    // The searches start at the key but do not stop at the next one. That is enough for the width,
    // because 80 is stored for the second view field alone.
    EXPECT_NE(text.find("text Title=Three columns\n", viewKey), std::string::npos) << text;
    EXPECT_NE(text.find("text Width=80\n", secondKey), std::string::npos) << text;
}

TEST_F(RvViewStorageTest, LoadingIntoAFreshViewRestoresIt) {
    view->SaveToStorage(*store, "S");
    RecordingReportView* fresh = FreshReport();
    TZivRVView* loaded = fresh->Views().Add();
    // The name has to be given by hand: it is not stored with the view, yet describe() compares
    // it.
    loaded->SetName("rvwThree");
    loaded->SetChangedSinceStore(true);
    loaded->LoadFromStorage(*store, "S");

    EXPECT_EQ(describe(*loaded), describe(*view));
    EXPECT_TRUE(loaded->LoadedFromStorage());
    EXPECT_FALSE(loaded->ChangedSinceStore());
    // The one group comes from the first view field, whose GroupBy was stored as 1.
    EXPECT_EQ(loaded->GetGroupCount(), 1);
    for (int i = 0; i < 3; ++i) {
        // The loaded view fields must point to the fields of the fresh report, not to those of the
        // report that was saved.
        EXPECT_EQ(loaded->GetViewField(i)->GetField(), fresh->Fields().ItemByName(view->GetViewField(i)->FieldName()));
    }
    EXPECT_EQ(store->OpenCount(), 0);
    // An open count of 0 alone would also hold if the medium had never been opened or had been
    // closed too often, so the two totals are compared as well.
    EXPECT_EQ(store->Opens(), store->Closes());
}

TEST_F(RvViewStorageTest, LoadingIntoAViewWithViewFieldsAppends) {
    view->SaveToStorage(*store, "S");
    // Loading does not clear the list first: the three stored view fields follow the three present
    // ones, so index i + 3 is the copy of index i.
    view->LoadFromStorage(*store, "S");
    ASSERT_EQ(view->ViewFieldCount(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view->GetViewFieldEx(i + 3)->FieldName(), view->GetViewFieldEx(i)->FieldName());
        // A name already borne is made unique.
        EXPECT_EQ(view->GetViewFieldEx(i + 3)->Name(), view->GetViewFieldEx(i)->Name() + "_1");
    }
    // Index 4 copies the second view field with its width of 80, and index 5 the third with its
    // print width of 720.
    EXPECT_EQ(view->GetViewFieldEx(4)->GetWidth(), 80);
    EXPECT_EQ(view->GetViewFieldEx(5)->GetPrintWidth(), 720);
}

TEST_F(RvViewStorageTest, AViewFieldNeverResolvedStoresTheFixedWidths) {
    // Within this bracket the view field takes a field name the report does not have, and it keeps
    // that name, still without a field, after the bracket ends.
    readings.report->BeginDefinitionLoad();
    TZivRvViewField* pending = view->ViewFields().Add();
    pending->SetFieldName("fldNotThere");
    readings.report->EndDefinitionLoad();
    view->SaveToStorage(*store, "S");
    // The unresolved view field counts like the others and gets the next section, S_3.
    EXPECT_EQ(store->ReadString("S", "ViewFields", ""), "4");
    EXPECT_EQ(store->ReadString("S_3", "FieldName", ""), "fldNotThere");
    EXPECT_EQ(store->ReadString("S_3", "Width", ""), "50");
    EXPECT_EQ(store->ReadString("S_3", "PrintWidth", ""), "1440");
}

TEST_F(RvViewStorageTest, DamagedCountsLoadOnlyTheViewFieldsThatArePresent) {
    view->SaveToStorage(*store, "S");
    struct Case {
        const char* name;
        const char* count;
        int expected;
    };
    // Text that is no 32-bit integer reads as 0, and a negative count loads nothing. A count that
    // is too high ends at the first section not present, so both 4 and 2147483647 give 3 and the
    // loop never runs to the stored count.
    const Case cases[] = {
        {"not a number", "three", 0},
        {"negative", "-3", 0},
        {"zero", "0", 0},
        {"fewer than stored", "2", 2},
        {"one more than stored", "4", 3},
        {"absurd", "2147483647", 3},
        {"too large for 32 bits", "99999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the count changes from case to case; the sections S_0 to S_2 stay as they were
        // saved.
        store->WriteString("S", "ViewFields", c.count);
        RecordingReportView* fresh = FreshReport();
        TZivRVView* loaded = fresh->Views().Add();
        loaded->LoadFromStorage(*store, "S");
        EXPECT_EQ(loaded->ViewFieldCount(), c.expected);
        // The rest of the view loads as usual.
        EXPECT_EQ(loaded->Title(), "Three columns");
        // Frees the report with its loaded view, so that reports do not pile up in the form over
        // the cases.
        delete fresh;
    }
}

TEST_F(RvViewStorageTest, NumbersThatAreNoNumbersReadAsTheirDefaults) {
    view->SaveToStorage(*store, "S");
    store->WriteString("S", "DefSort", "two");
    store->WriteString("S", "FilterIndex", "");
    store->WriteString("S", "Header", "yes");
    store->WriteString("S_1", "Width", "wide");
    // Digits followed by letters are refused as a whole: the print width falls back to 1440 and
    // does not become 12.
    store->WriteString("S_2", "PrintWidth", "12abc");
    RecordingReportView* fresh = FreshReport();
    TZivRVView* loaded = fresh->Views().Add();
    loaded->LoadFromStorage(*store, "S");
    // The defaults differ from the saved values, 1 against 2 here and -1 against 2 for the filter
    // index, so a fallback can be told from a value that was read.
    EXPECT_EQ(loaded->DefaultSortColumn(), 1);
    EXPECT_EQ(loaded->FilterIndex(), -1);
    EXPECT_FALSE(loaded->ShowHeader()); // only a text that begins with "1" reads true
    EXPECT_EQ(loaded->GetViewFieldEx(1)->GetWidth(), 50);
    EXPECT_EQ(loaded->GetViewFieldEx(2)->GetPrintWidth(), 1440);
    EXPECT_EQ(loaded->ViewFieldCount(), 3);
}

TEST_F(RvViewStorageTest, AViewFieldThatCannotBeLoadedLeavesTheViewAsItWas) {
    struct Case {
        const char* name;
        const char* section;
        const char* valueName;
        const char* text;
        std::string message;
    };
    // The error in the last view field matters most: by then two view fields have loaded without
    // error, and they must not remain in the view. The lookup heeds case, so "FLDOK" does not find
    // fldOK.
    const Case cases[] = {
        {"unknown field, first view field", "S_0", "FieldName", "fldGone", "The view field fldGone was not found"},
        {"unknown field, last view field", "S_2", "FieldName", "fldGone", "The view field fldGone was not found"},
        {"field name in another case", "S_1", "FieldName", "FLDOK", "The view field FLDOK was not found"},
        {"empty field name", "S_1", "FieldName", "", "The view field  was not found"},
        {"name that is no identifier", "S_2", "Name", "two words",
         "Component name \"two words\" is not a valid identifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saving again in each round overwrites the damage of the case before, so only one value
        // is wrong at a time.
        view->SaveToStorage(*store, "S");
        store->WriteString(c.section, c.valueName, c.text);
        // The view itself has 2. If the load set the filter index before it failed and did not put
        // it back, describe() would show the 7.
        store->WriteString("S", "FilterIndex", "7");
        // Runs with the view inactive and active, since a failed load must also leave the report's
        // choice of active view alone.
        for (bool active : {false, true}) {
            readings.report->SetActiveView(active ? "rvwThree" : "");
            const std::string before = describe(*view);
            try {
                view->LoadFromStorage(*store, "S");
                ADD_FAILURE() << "no error";
            } catch (const fw::Exception& error) {
                EXPECT_EQ(error.Message(), c.message);
            }
            EXPECT_EQ(describe(*view), before);
            EXPECT_FALSE(view->LoadedFromStorage());
            EXPECT_EQ(readings.report->ActiveViewObject(), active ? view : nullptr);
            EXPECT_EQ(store->OpenCount(), 0);
        }
    }
}

} // namespace
} // namespace kx::test

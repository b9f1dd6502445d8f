// Switching the active view of a report view core with the readings window's schema: the steps asked of
// the control in order, the same name, none, unknown names and titles, the sort column a view starts with,
// a failing step, and names stored while definitions load.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/reportview/ZivRvIndex.h"
#include "tests/app/widgets/reportview/RecordingReportView.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::test {
namespace {

using Steps = std::vector<std::string>;

// The steps of showing a view with the given list colour, header and footer, and start sort column.
Steps showSteps(const std::string& color, bool header, bool footer, int32_t sortColumn) {
    // The footer is switched off before the header reloads and set to its wanted state later, so
    // SetFooterVisible stands in the list twice: 0 then 1 for a view with a footer, 0 then 0 for
    // one without. The sort column goes in with its sign, so -3 gives "ApplyViewSortColumn -3".
    // Tests compare the whole list, so an extra, missing or swapped step fails them.
    return {"StoreColumnWidths",
            "BeginControlUpdate",
            "SetFooterVisible 0",
            "ReloadHeader",
            "SetListColorForView " + color,
            std::string("SetHeaderVisible ") + (header ? "1" : "0"),
            std::string("SetFooterVisible ") + (footer ? "1" : "0"),
            "ReloadFooter",
            "EndControlUpdate",
            "ApplyViewSortColumn " + std::to_string(sortColumn),
            "SetSortGlyph",
            "LoadColumnWidths",
            "rvViewSelect",
            "RecomputeWidths"};
}

// Hiding has no BeginControlUpdate and EndControlUpdate pair and loads no widths, as there is no
// view to load them for. The widths of the view being left are still stored first.
const Steps kHideSteps = {"StoreColumnWidths", "SetHeaderVisible 0", "SetFooterVisible 0",
                          "ReloadHeader",      "ReloadFooter",       "ResetSortGlyph",
                          "rvViewSelect",      "RecomputeWidths",    "ClearCurrentRow"};

// EXPECT_THROW cannot look at the message, hence the try block. An exception of another type is
// not caught here and fails the calling test.
void expectUnknownView(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const widgets::EUnknownView& error) {
        EXPECT_EQ(error.Message(), message);
    }
}

class RvActiveViewTest : public ::testing::Test {
protected:
    // Must stay declared before the reference below: members are initialised in this order, and
    // the reference is bound through this object.
    ReadingsReport readings;
    RecordingReportView& report = *readings.report;
};

TEST_F(RvActiveViewTest, ShowingANamedViewRunsTheStepsInOrder) {
    struct Case {
        const char* name;
        int viewIndex;
        bool header;
        bool footer;
        Steps expected;
    };
    // Between them the rows cover both list colours and both states of header and footer. Each
    // view starts sorted on its first view field, hence the 1 at the end of each list.
    const Case cases[] = {
        {"ungrouped view", 0, true, false, showSteps("plain", true, false, 1)},
        {"grouped view", 1, true, false, showSteps("grouped", true, false, 1)},
        {"footer and no header", 3, false, true, showSteps("grouped", false, true, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        widgets::TZivRVView& view = readings.View(c.viewIndex);
        view.SetShowHeader(c.header);
        view.SetShowFooter(c.footer);
        // Leaves the view of the case before, so that each case starts with no view shown. The
        // steps this takes, and those the switches above may cause, are dropped by the clear that
        // follows.
        report.SetActiveView("");
        report.calls.clear();

        report.SetActiveView(view.Name());
        EXPECT_EQ(report.TakeCalls(), c.expected);
        EXPECT_EQ(report.ActiveView(), view.Name());
        EXPECT_EQ(report.ActiveViewObject(), &view);
        EXPECT_EQ(report.ActiveViewTitle(), view.Title());
        EXPECT_EQ(report.ActiveIndexerView(), view.Name());
        ASSERT_NE(report.CurrentIndex(), nullptr);
        EXPECT_EQ(report.InternalSortColumn(), 1);
    }
}

TEST_F(RvActiveViewTest, TheSameNameOnlyReloadsAndRecomputesTheWidths) {
    report.SetActiveView("rvwProduct");
    // Second view field, descending: different from the start value 1, so an index that was built
    // again or sorted anew would show up below.
    report.SetInternalSortColumn(-2);
    // The pointer alone would prove little, since a new index could land at the same address. The
    // index count and the sort column are therefore compared as well.
    const widgets::TRvIndex* index = report.CurrentIndex();
    const int32_t indexCount = report.IndexCount();
    report.calls.clear();
    report.SetActiveView("rvwProduct");
    EXPECT_EQ(report.TakeCalls(), (Steps{"LoadColumnWidths", "RecomputeWidths"}));
    EXPECT_EQ(report.ActiveViewObject(), &readings.View(1));
    // The index is not built again and keeps its sort.
    EXPECT_EQ(report.CurrentIndex(), index);
    EXPECT_EQ(report.IndexCount(), indexCount);
    EXPECT_EQ(report.InternalSortColumn(), -2);
}

TEST_F(RvActiveViewTest, AnEmptyNameHidesHeaderAndFooterAndShowsNoView) {
    report.SetActiveView("rvwUser");
    report.calls.clear();
    report.SetActiveView("");
    // Compared before the state below is read, and as a whole: hiding must not run any step of
    // showing, such as LoadColumnWidths or ApplyViewSortColumn.
    EXPECT_EQ(report.TakeCalls(), kHideSteps);
    EXPECT_EQ(report.ActiveView(), "");
    EXPECT_EQ(report.ActiveViewObject(), nullptr);
    EXPECT_EQ(report.ActiveViewTitle(), "");
    EXPECT_EQ(report.ActiveIndexerView(), "");
    EXPECT_EQ(report.CurrentIndex(), nullptr);
}

TEST_F(RvActiveViewTest, UnknownNamesAndTitlesRaiseAndKeepTheActiveView) {
    report.SetActiveView("rvwLocation");
    report.calls.clear();

    // The widths of the view being left are stored before the name is looked up.
    expectUnknownView([&] { report.SetActiveView("rvwNope"); }, "Unknown view: rvwNope");
    EXPECT_EQ(report.TakeCalls(), Steps{"StoreColumnWidths"});
    // Names are compared exactly.
    expectUnknownView([&] { report.SetActiveView("RVWDEFAULT"); }, "Unknown view: RVWDEFAULT");
    // Drops what the failed call with the wrong case recorded, so that the next check sees the
    // steps of the title lookup alone.
    report.calls.clear();
    expectUnknownView([&] { report.SetActiveViewByTitle("Group by Nothing"); }, "Unknown view: Group by Nothing");
    // Unlike an unknown name, an unknown title fails before the widths are stored: the title has
    // to be resolved to a view before any switching begins.
    EXPECT_TRUE(report.TakeCalls().empty());

    EXPECT_EQ(report.ActiveView(), "rvwLocation");
    EXPECT_EQ(report.ActiveViewObject(), &readings.View(2));
    EXPECT_EQ(report.ActiveViewTitle(), "Group by Process/Location");
}

TEST_F(RvActiveViewTest, ByTitleShowsTheFirstViewWithThatTitle) {
    report.SetActiveViewByTitle("Group by Year:Month");
    EXPECT_EQ(report.ActiveView(), "rvwYearMonth");
    // Nothing is cleared beforehand, so this also needs the fixture to hand over the report with
    // an empty call list.
    EXPECT_EQ(report.TakeCalls(), showSteps("grouped", true, false, 1));
}

TEST_F(RvActiveViewTest, TheStartSortColumnFollowsTheDefaultSortOfTheView) {
    struct Case {
        const char* name;
        // Counted from 0, while the expected sort column counts from 1 so that even the first one
        // can carry a minus for descending: 2 descending gives -(2 + 1) = -3. Outside 0 to 6 the
        // direction is dropped along with the column, so 50 descending gives 1 and not -1.
        int32_t defaultColumn;
        bool descending;
        int32_t expected;
    };
    // The readings view rvwUser has seven view fields.
    const Case cases[] = {
        {"first, ascending", 0, false, 1},
        {"third, ascending", 2, false, 3},
        {"third, descending", 2, true, -3},
        {"last, descending", 6, true, -7},
        {"beyond the view fields", 7, false, 1},
        {"far beyond, descending", 50, true, 1},
        {"negative", -1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the later cases would name the view already shown, which only reloads the
        // widths and keeps the old sort column.
        report.SetActiveView("");
        widgets::TZivRVView& view = readings.View(3);
        view.SetDefaultSortColumn(c.defaultColumn);
        view.SetDefaultSortDescending(c.descending);
        report.calls.clear();
        report.SetActiveView("rvwUser");
        const Steps calls = report.TakeCalls();
        EXPECT_EQ(calls, showSteps("grouped", true, false, c.expected));
        EXPECT_EQ(report.InternalSortColumn(), c.expected);
    }
}

TEST_F(RvActiveViewTest, ADefaultSortColumnBeyondThreeViewFieldsSortsAscendingOnTheFirst) {
    widgets::TZivRVView* view = report.Views().Add();
    view->SetName("rvwThree");
    for (const char* field : {"fldDate", "fldUser", "fldOK"}) {
        view->ViewFields().Add()->SetFieldName(field);
    }
    // Column 5 would be valid in the seven-field readings views but not here, where only 0 to 2
    // exist. The limit is therefore the field count of the view itself.
    view->SetDefaultSortColumn(5);
    view->SetDefaultSortDescending(true);
    report.calls.clear();
    report.SetActiveView("rvwThree");
    // The view sets no grouping, header or footer, so these are the values a newly added view
    // starts with: plain colour, header shown, footer hidden.
    EXPECT_EQ(report.TakeCalls(), showSteps("plain", true, false, 1));
    EXPECT_EQ(report.InternalSortColumn(), 1);
}

TEST_F(RvActiveViewTest, AViewWhoseIndexCannotBeFilledLeavesTheViewBeforeActive) {
    int row = 0;
    report.SetActiveView("rvwDefault");
    report.AddDataPrim(&row);
    // A filter number without a filter handler: filling the view's index fails.
    readings.View(1).SetFilterIndex(1);
    report.calls.clear();
    // The fill fails inside the control update. The update is still closed, and the steps that
    // come after it in a normal switch, from ApplyViewSortColumn on, are not reached.
    EXPECT_THROW(report.SetActiveView("rvwProduct"), widgets::EOnFilterNotAsgnd);
    EXPECT_EQ(report.TakeCalls().back(), "EndControlUpdate");
    // Name, object, title and index must all still belong to the old view. A mix of old and new
    // would leave the report showing one view with the index of another.
    EXPECT_EQ(report.ActiveView(), "rvwDefault");
    EXPECT_EQ(report.ActiveViewObject(), &readings.View(0));
    EXPECT_EQ(report.ActiveViewTitle(), "View ungrouped");
    EXPECT_EQ(report.ActiveIndexerView(), "rvwDefault");

    // With the filter number taken away the same view can be shown, so the failed attempt has left
    // nothing behind that blocks it.
    readings.View(1).SetFilterIndex(-1);
    report.SetActiveView("rvwProduct");
    EXPECT_EQ(report.ActiveIndexerView(), "rvwProduct");
    ASSERT_EQ(report.GetLines(), 1); // the product group, collapsed
    EXPECT_TRUE(report.GetIsGroup(0));
    // The report belongs to the fixture and outlives this local variable, so it has to give up the
    // address before the test returns.
    report.RemoveDataPrim(&row);
}

TEST_F(RvActiveViewTest, HeaderAndFooterOfTheActiveViewFollowItsSwitches) {
    report.SetActiveView("rvwDefault");
    report.calls.clear();
    readings.View(0).SetShowFooter(true);
    readings.View(0).SetShowHeader(false);
    // Repeated on purpose: setting a switch to the value it already has asks nothing of the
    // control. Nor does the next line, as view 1 is not the active one. Four calls thus leave two
    // steps.
    readings.View(0).SetShowHeader(false);
    readings.View(1).SetShowFooter(true);
    EXPECT_EQ(report.TakeCalls(), (Steps{"SetFooterVisible 1", "SetHeaderVisible 0"}));
}

TEST_F(RvActiveViewTest, AFailingStepStillEndsTheControlUpdate) {
    // ReloadFooter is the last step before EndControlUpdate, so the failure strikes while the
    // update is open.
    report.failingStep = "ReloadFooter";
    EXPECT_THROW(report.SetActiveView("rvwDefault"), fw::Exception);
    const Steps calls = report.TakeCalls();
    // Has to stop the test here, because back() on an empty list is undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "EndControlUpdate");
    // Switched off before the fixture is torn down, so that no later ReloadFooter throws.
    report.failingStep.clear();
}

TEST_F(RvActiveViewTest, WhileDefinitionsLoadOnlyTheNameIsStoredAndShownAtTheEnd) {
    report.SetActiveView("rvwDefault");
    report.calls.clear();

    report.BeginDefinitionLoad();
    // Loads nest. Of the two EndDefinitionLoad calls below, the first must do nothing and only the
    // second shows the named view.
    report.BeginDefinitionLoad();
    report.SetActiveView("rvwYearMonth");
    // The widths of the view being left are stored at once, while the rest of the switch waits.
    // The name already reads as the new one although the old object is still shown, so the two may
    // disagree during a load.
    EXPECT_EQ(report.TakeCalls(), Steps{"StoreColumnWidths"});
    EXPECT_EQ(report.ActiveView(), "rvwYearMonth");
    // The view shown is still the old one until the outermost load ends.
    EXPECT_EQ(report.ActiveViewObject(), &readings.View(0));
    report.EndDefinitionLoad();
    EXPECT_TRUE(report.TakeCalls().empty());
    report.EndDefinitionLoad();
    // The full list runs at the end, its StoreColumnWidths included, although the widths were
    // already stored when the name was set.
    EXPECT_EQ(report.TakeCalls(), showSteps("grouped", true, false, 1));
    EXPECT_EQ(report.ActiveViewObject(), &readings.View(4));
    EXPECT_EQ(report.ActiveViewTitle(), "Group by Year:Month");

    // Nothing named meanwhile: nothing is shown anew.
    report.BeginDefinitionLoad();
    report.EndDefinitionLoad();
    EXPECT_TRUE(report.TakeCalls().empty());
}

TEST(RvActiveViewLoading, ANameSetWhileTheFormLoadsIsShownOnceItIsLoaded) {
    fw::Form form{nullptr};
    // Comes before the control is created, so that the control gets its fields, views and active
    // name all within the loading phase.
    form.BeginLoading();
    auto* report = fw::Create<RecordingReportView>(&form);
    BuildReadingsFields(*report);
    BuildReadingsViews(*report);
    report->calls.clear();
    report->SetActiveView("rvwLocation");
    // Not even StoreColumnWidths is asked for here: no view was shown before, and the name just
    // waits.
    EXPECT_TRUE(report->TakeCalls().empty());
    EXPECT_EQ(report->ActiveViewObject(), nullptr);
    // The form alone sets off the showing. The test makes no further call on the report.
    form.EndLoading();
    EXPECT_EQ(report->TakeCalls(), showSteps("grouped", true, false, 1));
    EXPECT_EQ(report->ActiveViewObject(), report->Views().GetItem(2));
    EXPECT_EQ(report->ActiveIndexerView(), "rvwLocation");
}

TEST_F(RvActiveViewTest, AViewNamedWhileDefinitionsLoadAndThenFreedIsNotShown) {
    report.BeginDefinitionLoad();
    report.SetActiveView("rvwUser");
    // Freeing the view must also clear the name waiting for it. Otherwise the end of the load
    // would look up a view that no longer exists.
    delete &readings.View(3);
    report.calls.clear();
    report.EndDefinitionLoad();
    EXPECT_EQ(report.ActiveView(), "");
    EXPECT_EQ(report.ActiveViewObject(), nullptr);
    EXPECT_TRUE(report.TakeCalls().empty());
}

TEST_F(RvActiveViewTest, TheShownViewFreedWhileDefinitionsLoadLeavesTheNamedOneToBeShown) {
    report.SetActiveView("rvwUser");
    report.BeginDefinitionLoad();
    report.SetActiveView("rvwProduct");
    // This frees the view still shown, not the one named. Only the object pointer may be reset, at
    // once so that it does not dangle, while the waiting name stays. View 1 keeps its place, as it
    // lies before the removed one.
    delete &readings.View(3);
    EXPECT_EQ(report.ActiveView(), "rvwProduct");
    EXPECT_EQ(report.ActiveViewObject(), nullptr);
    report.EndDefinitionLoad();
    EXPECT_EQ(report.ActiveView(), "rvwProduct");
    EXPECT_EQ(report.ActiveViewObject(), &readings.View(1));
    EXPECT_EQ(report.ActiveIndexerView(), "rvwProduct");
}

TEST_F(RvActiveViewTest, AViewClearedWhileDefinitionsLoadLeavesNothingBehind) {
    report.SetActiveView("rvwProduct");
    report.BeginDefinitionLoad();
    report.Views().Clear();
    EXPECT_EQ(report.Views().GetCount(), 0);
    EXPECT_EQ(report.ActiveViewObject(), nullptr);
    // Builds new view objects under the same names. The view found at the end must be one of these
    // and not a pointer kept from before the Clear.
    BuildReadingsViews(report);
    report.SetActiveView("rvwLocation");
    report.calls.clear();
    report.EndDefinitionLoad();
    EXPECT_EQ(report.ActiveViewObject(), &readings.View(2));
    EXPECT_EQ(report.TakeCalls(), showSteps("grouped", true, false, 1));
}

// The shown view changed while definitions load (renamed, a view field deleted, retitled): its indexes may
// be gone, and the name stored for showing must be the one shown afterwards, with an index behind it.
TEST(RvActiveViewDefinitionLoad, AShownViewChangedMeanwhileIsShownWithAnIndexAfterwards) {
    struct Case {
        const char* name;
        std::function<void(widgets::TZivRVView&)> change;
        // The view named for showing while the definitions load ("" = none named: the shown one stays).
        const char* named;
        const char* expected;
    };
    // In the first three cases the active name has to follow the shown view, so renaming it gives
    // "rvwOperator". In the last three another view is waiting, and a change to the shown one must
    // not overwrite that name.
    const Case cases[] = {
        {"renamed", [](widgets::TZivRVView& view) { view.SetName("rvwOperator"); }, "", "rvwOperator"},
        {"view field deleted", [](widgets::TZivRVView& view) { view.ViewFields().Delete(2); }, "", "rvwUser"},
        {"retitled", [](widgets::TZivRVView& view) { view.SetTitle("Operators"); }, "", "rvwUser"},
        {"renamed, another named", [](widgets::TZivRVView& view) { view.SetName("rvwOperator"); }, "rvwProduct",
         "rvwProduct"},
        {"view field deleted, another named", [](widgets::TZivRVView& view) { view.ViewFields().Delete(2); },
         "rvwProduct", "rvwProduct"},
        {"retitled, another named", [](widgets::TZivRVView& view) { view.SetTitle("Operators"); }, "rvwProduct",
         "rvwProduct"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since a rename or a deleted view field would carry over into
        // the next one.
        ReadingsReport readings;
        RecordingReportView& report = *readings.report;
        int row = 0;
        report.AddDataPrim(&row);
        report.SetActiveView("rvwUser");
        report.BeginDefinitionLoad();
        // An empty string must not be passed on: SetActiveView("") would be a request to show no
        // view, which is not the same as naming none.
        if (*c.named != '\0') {
            report.SetActiveView(c.named);
        }
        // Runs after the other view is named, so the change has the last chance to disturb the
        // stored name. The view is taken by position because its name may be what changes.
        c.change(readings.View(3));
        report.EndDefinitionLoad();

        EXPECT_EQ(report.ActiveView(), c.expected);
        EXPECT_EQ(report.ActiveViewObject(), report.FindView(c.expected));
        EXPECT_EQ(report.ActiveIndexerView(), c.expected);
        EXPECT_NE(report.CurrentIndex(), nullptr);
        // EXPECT_NE carries on after a failure. The check keeps the lines from being counted
        // without an index, and unlike an ASSERT it still lets the row be removed and the
        // remaining cases run.
        if (report.CurrentIndex() != nullptr) {
            EXPECT_EQ(report.GetLines(), 1); // the row's group, collapsed
        }
        report.RemoveDataPrim(&row);
    }
}

// While an index update is open the index cannot switch views: switching raises EUpdatePending before the
// control is asked for anything, and the shown view stays.
TEST_F(RvActiveViewTest, SwitchingWhileAnIndexUpdateIsOpenRaisesAndChangesNothing) {
    report.SetActiveView("rvwLocation");
    report.BeginUpdateIndex();
    // Covers both ways of leaving a view, to another one and to none. The loop variable is a
    // string, so each literal is converted for the message and the call.
    for (const std::string name : {"rvwDefault", ""}) {
        SCOPED_TRACE("to \"" + name + "\"");
        report.calls.clear();
        EXPECT_THROW(report.SetActiveView(name), widgets::EUpdatePending);
        EXPECT_TRUE(report.TakeCalls().empty());
        EXPECT_EQ(report.ActiveView(), "rvwLocation");
        EXPECT_EQ(report.ActiveViewObject(), &readings.View(2));
        EXPECT_EQ(report.ActiveViewTitle(), "Group by Process/Location");
        EXPECT_EQ(report.ActiveIndexerView(), "rvwLocation");
    }
    // The same name only reloads the widths, which the update does not hinder.
    report.SetActiveView("rvwLocation");
    EXPECT_EQ(report.TakeCalls(), (Steps{"LoadColumnWidths", "RecomputeWidths"}));
    report.EndUpdateIndex();
    // Once the update is closed the switch works again, so the refused attempts left no lasting
    // state.
    report.SetActiveView("rvwDefault");
    EXPECT_EQ(report.ActiveIndexerView(), "rvwDefault");
}

// A view field of the shown view deleted while an index update is open: the view cannot be left then, but
// its indexes go with the view field, and naming the view again afterwards shows it with a new index.
TEST_F(RvActiveViewTest, AViewFieldDeletedDuringAnIndexUpdateLeavesNoIndexBuiltOnIt) {
    int rows[2] = {};
    report.AddDataPrim(&rows[0]);
    report.SetActiveView("rvwProduct");
    report.BeginUpdateIndex();
    report.AddDataPrim(&rows[1]);
    // View field 0 is the one the view is grouped by. Seven fields become six, and the index that
    // grouped on it has to go at once, even though the update is still open.
    readings.View(1).ViewFields().Delete(0);
    EXPECT_EQ(readings.View(1).ViewFieldCount(), 6);
    EXPECT_EQ(report.CurrentIndex(), nullptr);
    report.EndUpdateIndex();
    // Closing the update does not build an index again: the view stays active without one until it
    // is named once more.
    EXPECT_EQ(report.ActiveView(), "rvwProduct");
    EXPECT_EQ(report.ActiveViewObject(), &readings.View(1));

    // The name is the active one, yet this must do more than reload the widths. That short way is
    // right only while the view still has its index.
    report.SetActiveView("rvwProduct");
    EXPECT_EQ(report.ActiveIndexerView(), "rvwProduct");
    ASSERT_NE(report.CurrentIndex(), nullptr);
    EXPECT_EQ(report.GetLines(), 2); // ungrouped now: the two rows
    report.RemoveDataPrim(&rows[0]);
    report.RemoveDataPrim(&rows[1]);
}

} // namespace
} // namespace kx::test

// The report view's schema with the readings window's fields and views: group counts, display texts,
// unique names, widths, resolving and renaming fields, fields in use, the active view across renames,
// title changes and destruction, Assign of fields, views and view fields, and the printing properties.
#include "app/widgets/base/ZivExceptions.h"
#include "framework/Exception.h"
#include "tests/app/widgets/reportview/RecordingReportView.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::test {
namespace {

using widgets::TZivRvField;
using widgets::TZivRVView;
using widgets::TZivRvViewField;
using Steps = std::vector<std::string>;

// Runs the action and passes only if it throws an fw::Exception whose message matches exactly.
// Both failures here are non-fatal, so the calling test carries on, and an exception of another
// type escapes to the test itself.
void expectError(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const fw::Exception& error) {
        EXPECT_EQ(error.Message(), message);
    }
}

// Joins each view field's own name with the name of the field it shows, in view order. One
// comparison of two such lists therefore checks count, order and both names.
std::vector<std::string> viewFieldNames(const TZivRVView& view) {
    std::vector<std::string> names;
    for (int i = 0; i < view.ViewFieldCount(); ++i) {
        names.push_back(view.GetViewFieldEx(i)->Name() + "=" + view.GetViewFieldEx(i)->FieldName());
    }
    return names;
}

class RvFieldsTest : public ::testing::Test {
protected:
    // Must stay declared before the reference below, because members are initialised in
    // declaration order and the reference is bound by dereferencing readings.report.
    ReadingsReport readings;
    RecordingReportView& report = *readings.report;

    // Appends a view behind those already in the report. Since no definition load is open here,
    // each field name must already be in the schema, or SetFieldName throws. The view fields get
    // no names of their own, so a test that needs them sets them afterwards.
    TZivRVView* AddView(const std::string& name, const std::vector<std::pair<const char*, bool>>& fields) {
        TZivRVView* view = report.Views().Add();
        view->SetName(name);
        for (const auto& [fieldName, groupBy] : fields) {
            TZivRvViewField* viewField = view->ViewFields().Add();
            viewField->SetFieldName(fieldName);
            viewField->SetGroupBy(groupBy);
        }
        return view;
    }
};

TEST_F(RvFieldsTest, TheReadingsSchemaIsComplete) {
    // Fatal checks, because the loops and fixed indexes below rely on these two counts.
    ASSERT_EQ(report.FieldCount(), 8);
    ASSERT_EQ(report.Views().GetCount(), 5);
    // View 0 does not group; the four others group by their first view field alone.
    const int groupCounts[] = {0, 1, 1, 1, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(readings.View(i).GetGroupCount(), groupCounts[i]) << readings.View(i).Name();
        for (int f = 0; f < readings.View(i).ViewFieldCount(); ++f) {
            // ResolvedField answers null for a name without a field, where GetField would throw
            // and end the test at the first one.
            EXPECT_NE(readings.View(i).GetViewField(f)->ResolvedField(), nullptr);
        }
    }
    EXPECT_EQ(readings.View(4).GetViewFieldEx(0)->Field(), report.Fields().GetItem(6));
}

// The group count is the length of the unbroken run of grouping view fields at the front. For
// {true, true, false, true} the run ends at index 2, so the count is 2 and the later flag adds
// nothing.
TEST_F(RvFieldsTest, TheGroupCountStopsAtTheFirstViewFieldThatDoesNotGroup) {
    struct Case {
        const char* name;
        std::vector<bool> groupBy;
        int expected;
    };
    const Case cases[] = {
        {"no view fields", {}, 0},
        {"none grouped", {false, false}, 0},
        {"only the second grouped", {false, true}, 0},
        {"the first grouped", {true, false, false}, 1},
        {"two leading, one later", {true, true, false, true}, 2},
        {"all grouped", {true, true, true}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<const char*, bool>> fields;
        for (bool groupBy : c.groupBy) {
            // Every view field names the same field, which a view allows; only the flag varies
            // between the cases.
            fields.emplace_back("fldUser", groupBy);
        }
        TZivRVView* view = AddView("rvwCase", fields);
        EXPECT_EQ(view->GetGroupCount(), c.expected);
        // The destructor takes the view out of the report. That frees the name for the next case,
        // since SetName throws for a name another view still holds.
        delete view;
    }
}

TEST_F(RvFieldsTest, DisplayTexts) {
    TZivRVView* untitled = AddView("rvwUntitled", {{"fldOK", false}});
    // The first SetName also filled the title with "rvwUntitled". It has to be emptied again
    // before the display text falls back to the class name.
    untitled->SetTitle("");
    TZivRvViewField* noField = untitled->ViewFields().Add();
    noField->SetName("vfNoField");
    untitled->GetViewFieldEx(0)->SetName("vfOK");
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The texts are computed while this table is built, so all names and titles must be set before
    // it.
    const Case cases[] = {
        {"field with a caption", report.Fields().GetItem(1)->GetDisplayText(), "fldProduct (\"Product\")"},
        {"field without a caption", report.Fields().GetItem(6)->GetDisplayText(), "fldYearMonth (\"fldYearMonth\")"},
        {"view field with a field name", untitled->GetViewFieldEx(0)->GetDisplayText(), "vfOK (fldOK)"},
        {"view field without a field name", noField->GetDisplayText(), "vfNoField"},
        {"view with a title", readings.View(2).GetDisplayText(), "Group by Process/Location"},
        {"view without a title", untitled->GetDisplayText(), "TZivRVView"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.name;
    }
    EXPECT_EQ(report.Fields().GetItem(0)->GetBaseName(), "RvField");
    EXPECT_EQ(noField->GetBaseName(), "RvViewField");
    EXPECT_EQ(untitled->GetBaseName(), "RvView");
}

// The suffix is appended again on each collision instead of being counted up. With V and V_1
// present, "V" becomes "V_1", which is taken, and then "V_1_1", which is free. View names are
// compared without regard to case, but the result keeps the case it was asked for.
TEST_F(RvFieldsTest, UniqueNamesAppendUnderscoreOneUntilFree) {
    AddView("V", {});
    AddView("V_1", {});
    TZivRVView* other = AddView("W", {{"fldDate", false}, {"fldUser", false}});
    other->GetViewFieldEx(0)->SetName("vf");
    other->GetViewFieldEx(1)->SetName("vf_1");
    // This view field sits in a different view from "vf" and "vf_1". The search for a free name
    // spans the whole report, so "vf" has to pass three taken names and ends at "vf_1_1_1".
    readings.View(0).GetViewFieldEx(0)->SetName("vf_1_1");
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
    };
    const Case cases[] = {
        {"view name taken twice", report.UniqueViewName("V"), "V_1_1"},
        {"view name taken once", report.UniqueViewName("V_1"), "V_1_1"},
        {"view name free", report.UniqueViewName("X"), "X"},
        {"view name taken in another case", report.UniqueViewName("v"), "v_1_1"},
        {"view field names of all views", report.UniqueViewFieldName("vf"), "vf_1_1_1"},
        {"view field name free", report.UniqueViewFieldName("vfFree"), "vfFree"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

// A width set on the view field wins. Without one, a view field with no resolved field falls back
// to the fixed defaults. The print width is 1440 in both situations, so only the screen width, 100
// against 50, tells them apart.
TEST_F(RvFieldsTest, WidthsComeFromTheViewFieldTheFieldOrTheFixedDefaults) {
    TZivRvViewField* temperature = readings.View(0).GetViewFieldEx(4);
    EXPECT_EQ(temperature->GetWidth(), 100);
    EXPECT_EQ(temperature->GetPrintWidth(), 1440);
    temperature->SetWidth(75);
    temperature->SetPrintWidth(900);
    EXPECT_EQ(temperature->GetWidth(), 75);
    EXPECT_EQ(temperature->GetPrintWidth(), 900);

    // Never resolved: 50 and 1440.
    report.BeginDefinitionLoad();
    TZivRvViewField* pending = readings.View(0).ViewFields().Add();
    // Outside a definition load this unknown name would raise an error. Inside one it is stored,
    // and the end of the load leaves it unresolved without complaint.
    pending->SetFieldName("fldNotYet");
    report.EndDefinitionLoad();
    EXPECT_EQ(pending->ResolvedField(), nullptr);
    EXPECT_EQ(pending->GetWidth(), 50);
    EXPECT_EQ(pending->GetPrintWidth(), 1440);
}

TEST_F(RvFieldsTest, SetWidthTellsTheControlOnlyForTheActiveViewAndNotWhileLoading) {
    report.SetActiveView("rvwProduct");
    // Cleared together with the recorded calls, so that whatever shows up below comes from
    // SetWidth and not from showing the view.
    report.SetWidthChanged(false);
    report.calls.clear();
    int changes = 0;
    readings.View(1).ViewFields().OnChanged = [&](fw::Object*) { ++changes; };

    TZivRvViewField* location = readings.View(1).GetViewFieldEx(1);
    // Setting the width it already has is dropped early: no flag, no change event and no call to
    // the control.
    location->SetWidth(120); // unchanged
    EXPECT_FALSE(report.WidthChanged());
    EXPECT_EQ(changes, 0);
    location->SetWidth(140);
    EXPECT_TRUE(report.WidthChanged());
    EXPECT_EQ(changes, 1);
    // The recorded call carries the view field's index within the view and its new width.
    EXPECT_EQ(report.TakeCalls(), Steps{"ViewFieldWidthChanged 1 140"});

    report.SetWidthChanged(false);
    readings.View(0).GetViewFieldEx(1)->SetWidth(90); // not the active view
    // The flag is raised for any view's change of width, while the control hears only about
    // columns it is showing.
    EXPECT_TRUE(report.WidthChanged());
    EXPECT_TRUE(report.TakeCalls().empty());

    report.BeginDefinitionLoad();
    // The new width is still stored during a load; only the call to the control is left out.
    location->SetWidth(160);
    report.EndDefinitionLoad();
    EXPECT_EQ(location->GetWidth(), 160);
    EXPECT_TRUE(report.TakeCalls().empty());
}

TEST_F(RvFieldsTest, ResolvingFieldNames) {
    TZivRvViewField* viewField = readings.View(0).GetViewFieldEx(1);
    TZivRvField* product = report.Fields().GetItem(1);

    // Unknown and differently cased names raise 30376 and change nothing.
    for (const std::string name : {"fldNope", "fldproduct", ""}) {
        // Field names must match in case, unlike view names when a unique one is sought. The name
        // goes into the message as given, so the empty one leaves two spaces in a row: "The view
        // field  was not found".
        expectError([&] { viewField->SetFieldName(name); }, "The view field " + name + " was not found");
        EXPECT_EQ(viewField->FieldName(), "fldProduct");
        EXPECT_EQ(viewField->GetField(), product);
    }
    viewField->SetFieldName("fldUser");
    EXPECT_EQ(viewField->GetField(), report.Fields().GetItem(3));

    // While definitions load, a name is only stored; the end of the load resolves it.
    report.BeginDefinitionLoad();
    viewField->SetFieldName("fldLater");
    // The two getters differ on an unresolved name: ResolvedField returns null, while GetField
    // throws and names the missing field.
    EXPECT_EQ(viewField->ResolvedField(), nullptr);
    expectError([&] { viewField->GetField(); }, "Unable to resolve view field fldLater");
    // The field may be added after the view field that names it, because names are looked up only
    // when the load ends.
    TZivRvField* later = report.Fields().Add();
    later->SetName("fldLater");
    report.EndDefinitionLoad();
    EXPECT_EQ(viewField->GetField(), later);
}

TEST_F(RvFieldsTest, RenamingAFieldRenamesEveryViewFieldThatNamedIt) {
    TZivRvField* user = report.Fields().GetItem(3);
    user->SetName("fldOperator");
    for (int v = 0; v < 5; ++v) {
        int named = 0;
        for (int f = 0; f < readings.View(v).ViewFieldCount(); ++f) {
            const TZivRvViewField* viewField = readings.View(v).GetViewFieldEx(f);
            EXPECT_NE(viewField->FieldName(), "fldUser");
            if (viewField->FieldName() == "fldOperator") {
                ++named;
                // The view field still points to the same field object, so the rename changes the
                // stored name without losing the link.
                EXPECT_EQ(viewField->GetField(), user);
            }
        }
        // Each of the five views shows the user field exactly once, so a count of 0 means the
        // rename missed that view.
        EXPECT_EQ(named, 1) << readings.View(v).Name();
    }
}

TEST_F(RvFieldsTest, AFieldInUseCannotBeFreedUnlessDefinitionsLoad) {
    TZivRvField* ok = report.Fields().GetItem(5);
    // Freeing the field directly and deleting it through the collection are refused alike, and the
    // field keeps its place at index 5.
    expectError([&] { ok->Free(); }, "Field is in use");
    expectError([&] { report.Fields().Delete(5); }, "Field is in use");
    ASSERT_EQ(report.FieldCount(), 8);
    EXPECT_EQ(report.Fields().GetItem(5), ok);

    TZivRvField* unused = report.Fields().Add();
    unused->SetName("fldUnused");
    // No view field names this one, so it may go at once. The pointer must not be used after this
    // call.
    unused->Free();
    EXPECT_EQ(report.FieldCount(), 8);

    // While definitions load the field goes, and its view fields resolve to nothing afterwards.
    report.BeginDefinitionLoad();
    // The load lifts the in-use check and the field is destroyed, so the pointer ok is dangling
    // from here on. The view field keeps the name fldOK, which is why the error below can still
    // quote it.
    report.Fields().Delete(5);
    report.EndDefinitionLoad();
    EXPECT_EQ(report.FieldCount(), 7);
    const TZivRvViewField* viewField = readings.View(0).GetViewFieldEx(5);
    EXPECT_EQ(viewField->FieldName(), "fldOK");
    expectError([&] { viewField->GetField(); }, "Unable to resolve view field fldOK");
    EXPECT_EQ(viewField->GetWidth(), 50);
}

TEST_F(RvFieldsTest, RenamingOrRetitlingTheActiveViewKeepsItActive) {
    report.SetActiveView("rvwUser");
    report.calls.clear();
    TZivRVView& view = readings.View(3);

    view.SetName("rvwOperator");
    EXPECT_EQ(report.ActiveView(), "rvwOperator");
    EXPECT_EQ(report.ActiveViewObject(), &view);
    // Only a view's first name is taken over as its title, so a later rename leaves the title
    // alone.
    EXPECT_EQ(view.Title(), "Group by User");

    report.calls.clear();
    view.SetTitle("Group by Operator");
    const Steps calls = report.TakeCalls();
    // Left, then the listeners drop and take the view again, then it is shown again.
    const auto destroy = std::find(calls.begin(), calls.end(), "rvViewDestroy");
    ASSERT_NE(destroy, calls.end());
    ASSERT_NE(destroy + 1, calls.end());
    EXPECT_EQ(*(destroy + 1), "rvViewCreate");
    EXPECT_EQ(calls.back(), "RecomputeWidths");
    EXPECT_EQ(report.ActiveViewObject(), &view);
    EXPECT_EQ(report.ActiveViewTitle(), "Group by Operator");
    EXPECT_EQ(report.ViewNameByTitle("Group by Operator"), "rvwOperator");

    // The same title again is no change, so the view is neither left nor announced anew.
    view.SetTitle("Group by Operator");
    EXPECT_TRUE(report.TakeCalls().empty());

    // A view that is not active only sends the two notices.
    readings.View(0).SetTitle("All readings");
    EXPECT_EQ(report.TakeCalls(), (Steps{"rvViewDestroy", "rvViewCreate"}));
}

TEST_F(RvFieldsTest, ARenameThatFailsKeepsTheViewActiveUnderItsName) {
    report.SetActiveView("rvwUser");
    // The first name belongs to another view and the second contains a space. The report knows its
    // active view both by name and by object, and a refused rename must leave the two in
    // agreement.
    EXPECT_THROW(readings.View(3).SetName("rvwDefault"), fw::EComponentError);
    EXPECT_THROW(readings.View(3).SetName("no name"), fw::EComponentError);
    EXPECT_EQ(readings.View(3).Name(), "rvwUser");
    EXPECT_EQ(report.ActiveView(), "rvwUser");
    EXPECT_EQ(report.ActiveViewObject(), &readings.View(3));
}

TEST_F(RvFieldsTest, AssigningFieldsKeepsTheViewFieldsResolved) {
    fw::Form form{nullptr};
    auto* other = fw::Create<RecordingReportView>(&form);
    BuildReadingsFields(*other);
    // This caption differs from the report's own, so it shows that the fields were really copied.
    other->Fields().GetItem(4)->SetCaption("(C) Temperature");
    // This succeeds although the views use the fields, whereas deleting a field in use outside a
    // definition load throws. Afterwards the view fields must refer to fields of this report, not
    // to those of the source.
    report.SetFields(other->Fields());
    EXPECT_EQ(report.Fields().GetItem(4)->Caption(), "(C) Temperature");
    for (int f = 0; f < readings.View(0).ViewFieldCount(); ++f) {
        const widgets::TZivAbstractRvField* field = readings.View(0).GetViewField(f)->GetField();
        EXPECT_EQ(field->GetOwnerReport(), &report);
        EXPECT_EQ(field->Name(), readings.View(0).GetViewField(f)->FieldName());
    }
}

TEST_F(RvFieldsTest, ANewViewIsAnnouncedAndTakesItsFirstNameAsTitle) {
    // The notice goes out from Add itself, before the view has a name.
    TZivRVView* view = report.Views().Add();
    EXPECT_EQ(report.TakeCalls(), Steps{"rvViewCreate"});
    EXPECT_EQ(view->FilterIndex(), -1);
    EXPECT_TRUE(view->ShowHeader());
    view->SetName("rvwNew");
    EXPECT_EQ(view->Title(), "rvwNew");
    // A title set on purpose stays when the view is renamed again.
    view->SetTitle("New readings");
    view->SetName("rvwNewer");
    EXPECT_EQ(view->Title(), "New readings");
}

TEST_F(RvFieldsTest, DestroyingTheActiveViewLeavesNoneActive) {
    report.SetActiveView("rvwLocation");
    report.calls.clear();
    // The view removes itself from the collection as it is destroyed, so index 2 then means the
    // view that followed it.
    delete &readings.View(2);
    const Steps calls = report.TakeCalls();
    ASSERT_FALSE(calls.empty());
    // The destroy notice is the last call, so the report has left the view by then and shows no
    // other in its place.
    EXPECT_EQ(calls.back(), "rvViewDestroy");
    EXPECT_EQ(report.ActiveView(), "");
    EXPECT_EQ(report.ActiveViewObject(), nullptr);
    EXPECT_EQ(report.Views().GetCount(), 4);
    // A title that no view carries yields an empty name, not an error.
    EXPECT_EQ(report.ViewNameByTitle("Group by Process/Location"), "");
}

TEST_F(RvFieldsTest, DestroyingAViewFieldOfTheActiveViewShowsTheViewAgain) {
    report.SetActiveView("rvwProduct");
    report.calls.clear();
    readings.View(1).ViewFields().Delete(3);
    const Steps calls = report.TakeCalls();
    ASSERT_FALSE(calls.empty());
    // The column widths are stored before anything else is done, and the widths are recomputed
    // last, once the view is back with one column fewer.
    EXPECT_EQ(calls.front(), "StoreColumnWidths");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ResetSortGlyph"), calls.end());
    EXPECT_EQ(calls.back(), "RecomputeWidths");
    EXPECT_EQ(readings.View(1).ViewFieldCount(), 6);
    EXPECT_EQ(report.ActiveViewObject(), &readings.View(1));

    // Of another view: nothing is rebuilt.
    readings.View(0).ViewFields().Delete(0);
    EXPECT_TRUE(report.TakeCalls().empty());
}

TEST_F(RvFieldsTest, ClearingTheViewsLeavesNoneActive) {
    report.SetActiveView("rvwDefault");
    report.Views().Clear();
    EXPECT_EQ(report.Views().GetCount(), 0);
    EXPECT_EQ(report.ActiveView(), "");
    EXPECT_EQ(report.ActiveViewObject(), nullptr);
    // The fields are no longer in use.
    report.Fields().Delete(0);
    // A view field still holding the field would have made the deletion throw, so the count of 7
    // also shows that clearing the views released their fields.
    EXPECT_EQ(report.FieldCount(), 7);
}

TEST_F(RvFieldsTest, AssignCopiesFieldsAndViewsIntoAnotherReport) {
    fw::Form form{nullptr};
    auto* copy = fw::Create<RecordingReportView>(&form);
    // The fields go first, so that the view fields copied next find their names in the receiving
    // report.
    copy->SetFields(report.Fields());
    copy->SetViews(report.Views());
    ASSERT_EQ(copy->FieldCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const TZivRvField* from = report.Fields().GetItem(i);
        const TZivRvField* to = copy->Fields().GetItem(i);
        EXPECT_EQ(to->Name(), from->Name());
        EXPECT_EQ(to->Caption(), from->Caption());
        EXPECT_EQ(to->DataType(), from->DataType());
        EXPECT_EQ(to->Alignment(), from->Alignment());
        EXPECT_EQ(to->DefaultWidth(), from->DefaultWidth());
        EXPECT_EQ(to->DefaultPrintWidth(), from->DefaultPrintWidth());
    }
    ASSERT_EQ(copy->Views().GetCount(), 5);
    for (int v = 0; v < 5; ++v) {
        const TZivRVView& from = readings.View(v);
        const TZivRVView& to = *copy->Views().GetItem(v);
        // The receiving report had no views, so no name collides and each is taken over unchanged.
        EXPECT_EQ(to.Name(), from.Name());
        EXPECT_EQ(to.Title(), from.Title());
        EXPECT_EQ(to.ShowGroupCounts(), from.ShowGroupCounts());
        EXPECT_EQ(to.GetGroupCount(), from.GetGroupCount());
        EXPECT_EQ(viewFieldNames(to), viewFieldNames(from));
        for (int f = 0; f < to.ViewFieldCount(); ++f) {
            // Resolved among the copy's own fields.
            EXPECT_EQ(to.GetViewField(f)->GetField()->GetOwnerReport(), copy);
            EXPECT_EQ(to.GetViewFieldEx(f)->GetPrintWidth(), from.GetViewFieldEx(f)->GetPrintWidth());
        }
    }
    EXPECT_FALSE(copy->Views().GetItem(4)->GetViewFieldEx(0)->AllowResize());
}

TEST_F(RvFieldsTest, AssignWithinOneReportMakesUniqueNames) {
    TZivRVView* copy = report.Views().Add();
    // The source stays in the same report, so its names are taken: "rvwProduct" becomes
    // "rvwProduct_1" and each view field name gains "_1" as well. Titles need not be unique and
    // are copied as they are.
    copy->Assign(readings.View(1));
    EXPECT_EQ(copy->Name(), "rvwProduct_1");
    EXPECT_EQ(copy->Title(), "Group by Product");
    ASSERT_EQ(copy->ViewFieldCount(), 7);
    for (int f = 0; f < 7; ++f) {
        EXPECT_EQ(copy->GetViewFieldEx(f)->Name(), readings.View(1).GetViewFieldEx(f)->Name() + "_1");
        // Within one report the copy shares the field objects; only views and view fields are
        // duplicated.
        EXPECT_EQ(copy->GetViewField(f)->GetField(), readings.View(1).GetViewField(f)->GetField());
    }
    EXPECT_EQ(copy->GetGroupCount(), 1);

    TZivRvViewField* single = readings.View(0).ViewFields().Add();
    // A single view field can be copied into another view. Its name is still made unique, because
    // the original in view 3 counts too. The grouping flag comes along, but at the end of an
    // ungrouped view it does not raise the group count.
    single->Assign(*readings.View(3).GetViewFieldEx(0));
    EXPECT_EQ(single->Name(), "rvwUser_fldUser_1");
    EXPECT_EQ(single->FieldName(), "fldUser");
    EXPECT_TRUE(single->GroupBy());

    // Anything else goes to the framework's Assign, which refuses it.
    EXPECT_THROW(copy->Assign(*report.Fields().GetItem(0)), fw::Exception);
}

TEST_F(RvFieldsTest, PrintingPropertiesDefaultsAndAssign) {
    widgets::TZivRvPrintProps props;
    EXPECT_FALSE(props.AutoScaleColumns());
    EXPECT_EQ(props.PrintColumnMargin(), 72);
    EXPECT_EQ(props.PrintFont().Name(), "Arial");
    EXPECT_EQ(props.PrintFont().Size(), 10);
    EXPECT_EQ(props.PrintFooterLines(), 0);
    EXPECT_FALSE(props.PrintGridLines());
    EXPECT_EQ(props.PrintHeaderLines(), 0);
    EXPECT_EQ(props.PrintLineWidth(), 12);

    // Each value set here differs from its default, for example 36 against 72, so a property that
    // Assign skipped would show up as the default in the copy.
    props.SetAutoScaleColumns(true);
    props.SetPrintColumnMargin(36);
    // PrintFont hands out the font itself, so it is changed in place and needs no setter call to
    // store it back.
    props.PrintFont().SetSize(13);
    props.SetPrintGridLines(true);
    props.SetPrintLineWidth(4);
    widgets::TZivRvPrintProps copy;
    copy.Assign(props);
    EXPECT_TRUE(copy.AutoScaleColumns());
    EXPECT_EQ(copy.PrintColumnMargin(), 36);
    EXPECT_EQ(copy.PrintFont().Size(), 13);
    EXPECT_TRUE(copy.PrintGridLines());
    EXPECT_EQ(copy.PrintLineWidth(), 4);
}

} // namespace
} // namespace kx::test

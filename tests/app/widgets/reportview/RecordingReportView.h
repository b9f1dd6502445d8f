/*
 * Builds a report view without a real control behind it, for checking the order of steps in a view
 * switch. The overridden hooks pass their step names to one private recorder, which appends them
 * to a list or throws when the step matches the one chosen to fail. Two free functions fill any
 * report with the same fixed schema, fields first, since the views refer to fields by name. The
 * holder struct at the end puts form, report and schema together and empties the list, so a test
 * reads only the steps it caused itself.
 */
#pragma once

#include "app/widgets/reportview/ZivAbstractReportView.h"
#include "framework/Exception.h"
#include "framework/Form.h"

#include <cstdint>
#include <string>
#include <vector>

// A report view core that writes down every step it asks of its control (the window hooks) and every
// change notice, in order, so that tests can compare the steps of switching views with the expected list.
// It carries the readings window's schema when asked: eight fields and five views.
namespace kx::test {

class RecordingReportView : public widgets::TZivAbstractReportView {
public:
    using TZivAbstractReportView::TZivAbstractReportView;

    std::vector<std::string> calls;
    // A step whose name is this one raises instead of being written down (to test the clean-up).
    std::string failingStep;

    // These four do nothing and leave no entry, so an expected list must not contain enumeration,
    // line or sorting notices.
    void DoEnumEvent(void*, bool&, void*) override {}
    void DoLinesChanged(int32_t, int32_t) override {}
    void DoLinesWillChange() override {}
    void DoSortingChanged() override {}

    void DoChangeNotification(widgets::TRvChangeEvent event) override {
        // Indexed by the event's numeric value without a bounds check, so the names must stand in
        // the order of the enumerators, and a new event needs its name here as well.
        static const char* const names[] = {"rvViewCreate", "rvViewDestroy", "rvViewSelect", "rvDestroying"};
        Record(names[static_cast<int>(event)]);
    }

    // The swap leaves the member empty, so two calls in a row give the steps so far and then only
    // those recorded in between.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

protected:
    void StoreColumnWidths() override { Record("StoreColumnWidths"); }
    void LoadColumnWidths() override { Record("LoadColumnWidths"); }
    void RecomputeWidths() override { Record("RecomputeWidths"); }
    void BeginControlUpdate() override { Record("BeginControlUpdate"); }
    void EndControlUpdate() override { Record("EndControlUpdate"); }
    // The flag is part of the text, so showing and hiding give different entries:
    // "SetHeaderVisible 1" and "SetHeaderVisible 0".
    void SetHeaderVisible(bool value) override { Record(std::string("SetHeaderVisible ") + (value ? "1" : "0")); }
    void SetFooterVisible(bool value) override { Record(std::string("SetFooterVisible ") + (value ? "1" : "0")); }
    void ReloadHeader() override { Record("ReloadHeader"); }
    void ReloadFooter() override { Record("ReloadFooter"); }
    void SetListColorForView(bool grouped) override {
        Record(std::string("SetListColorForView ") + (grouped ? "grouped" : "plain"));
    }
    // The step is written first and then handed to the base class, so anything the base triggers
    // comes later in the list. If this step is the failing one, the exception leaves before the
    // base runs.
    void ApplyViewSortColumn(int32_t sortColumn) override {
        Record("ApplyViewSortColumn " + std::to_string(sortColumn));
        TZivAbstractReportView::ApplyViewSortColumn(sortColumn);
    }
    void SetSortGlyph() override { Record("SetSortGlyph"); }
    void ResetSortGlyph() override { Record("ResetSortGlyph"); }
    void ClearCurrentRow() override { Record("ClearCurrentRow"); }
    void ViewFieldWidthChanged(int32_t index, int32_t width) override {
        Record("ViewFieldWidthChanged " + std::to_string(index) + " " + std::to_string(width));
    }

private:
    // A failing step is matched by prefix: "SetHeaderVisible" fails for both flags,
    // "SetHeaderVisible 0" only when hiding, and "rvView" for create, destroy and select alike. It
    // raises again on each match until failingStep is changed, and it adds nothing to the list.
    void Record(const std::string& step) {
        if (!failingStep.empty() && step.rfind(failingStep, 0) == 0) {
            throw fw::Exception("step failed: " + step);
        }
        calls.push_back(step);
    }
};

// The readings window's fields (name, caption, data type, default width, default print width) and views.
inline void BuildReadingsFields(widgets::TZivAbstractReportView& report) {
    using widgets::TZivDRDataType;
    struct FieldSpec {
        const char* name;
        const char* caption;
        TZivDRDataType type;
        int32_t width;
        int32_t printWidth;
    };
    // The order gives the fields their indexes, from 0 for fldDate to 7 for fldCorrectiveAction.
    // fldYearMonth has no caption and zero widths.
    static const FieldSpec fields[] = {
        {"fldDate", "Date / Time", TZivDRDataType::dtDateTime, 120, 1440},
        {"fldProduct", "Product", TZivDRDataType::dtString, 120, 1440},
        {"fldLocation", "Process/Location", TZivDRDataType::dtString, 120, 1440},
        {"fldUser", "User", TZivDRDataType::dtString, 120, 1440},
        {"fldTemperature", "Temperature ", TZivDRDataType::dtFloat, 100, 1440},
        {"fldOK", "OK ?", TZivDRDataType::dtString, 50, 1440},
        {"fldYearMonth", "", TZivDRDataType::dtString, 0, 0},
        {"fldCorrectiveAction", "Corrective Action", TZivDRDataType::dtString, 120, 1440},
    };
    for (const FieldSpec& spec : fields) {
        widgets::TZivRvField* field = report.Fields().Add();
        field->SetName(spec.name);
        field->SetCaption(spec.caption);
        field->SetDataType(spec.type);
        field->SetDefaultWidth(spec.width);
        field->SetDefaultPrintWidth(spec.printWidth);
    }
    // Index 5 is fldOK in the table above; a field put in ahead of it would move the centring to
    // another column.
    report.Fields().GetItem(5)->SetAlignment(widgets::TAlignment::taCenter);
}

inline void BuildReadingsViews(widgets::TZivAbstractReportView& report) {
    struct ViewSpec {
        const char* name;
        const char* title;
        std::vector<const char*> fields;
        bool grouped;
    };
    // In a grouped view the first field listed is the one grouped by, so the order within each
    // list matters and no list may be empty.
    static const ViewSpec views[] = {
        {"rvwDefault",
         "View ungrouped",
         {"fldDate", "fldProduct", "fldLocation", "fldUser", "fldTemperature", "fldOK", "fldCorrectiveAction"},
         false},
        {"rvwProduct",
         "Group by Product",
         {"fldProduct", "fldLocation", "fldUser", "fldDate", "fldTemperature", "fldOK", "fldCorrectiveAction"},
         true},
        {"rvwLocation",
         "Group by Process/Location",
         {"fldLocation", "fldProduct", "fldUser", "fldDate", "fldTemperature", "fldOK", "fldCorrectiveAction"},
         true},
        {"rvwUser",
         "Group by User",
         {"fldUser", "fldProduct", "fldLocation", "fldDate", "fldTemperature", "fldOK", "fldCorrectiveAction"},
         true},
        {"rvwYearMonth",
         "Group by Year:Month",
         {"fldYearMonth", "fldDate", "fldProduct", "fldLocation", "fldUser", "fldTemperature", "fldOK",
          "fldCorrectiveAction"},
         true},
    };
    for (const ViewSpec& spec : views) {
        widgets::TZivRVView* view = report.Views().Add();
        view->SetName(spec.name);
        view->SetTitle(spec.title);
        view->SetShowGroupCounts(spec.grouped);
        for (const char* fieldName : spec.fields) {
            widgets::TZivRvViewField* viewField = view->ViewFields().Add();
            // The same field stands in several views, so the view's name goes in front:
            // rvwUser_fldDate beside rvwProduct_fldDate.
            viewField->SetName(report.UniqueViewFieldName(std::string(spec.name) + "_" + fieldName));
            viewField->SetFieldName(fieldName);
            viewField->SetPrintWidth(std::string(fieldName) == "fldYearMonth" ? 0 : 1440);
        }
        view->GetViewFieldEx(0)->SetGroupBy(spec.grouped);
        if (std::string(spec.name) == "rvwYearMonth") {
            // The year-month column starts from a default width of 0, and this keeps it from being
            // resized.
            view->GetViewFieldEx(0)->SetAllowResize(false);
        }
    }
}

// A form holding a recording report view with the readings schema.
struct ReadingsReport {
    fw::Form form{nullptr};
    RecordingReportView* report = nullptr;

    // Building the schema may itself record steps, so the list is cleared last.
    ReadingsReport() {
        report = fw::Create<RecordingReportView>(&form);
        report->SetName("rpvReadings");
        BuildReadingsFields(*report);
        BuildReadingsViews(*report);
        report->calls.clear();
    }
    // The index follows the order in BuildReadingsViews, 0 for rvwDefault to 4 for rvwYearMonth.
    // The result is dereferenced unchecked, so it must lie in that range.
    widgets::TZivRVView& View(int index) const { return *report->Views().GetItem(index); }
};

} // namespace kx::test

#pragma once

#include "app/widgets/lists/ZivButtonHeader.h"
#include "app/widgets/reportview/ZivCustomReportView.h"

#include <cstdint>
#include <string>

// The report view's column header and totals footer, both button headers in the control's panels that
// scroll sideways with the rows. The header has one section per view field of the active view (an empty
// caption for a grouping column or a view field without a field), sorts by a clicked column with a glyph on
// it, lets the user drag a column edge while an exclusive-or line across the list marks the new edge, and
// sizes a column to its contents on a double click at its edge. The footer has one section per view field
// whose caption is the column's grand total.
namespace kx::widgets {

class TZivRVHeader : public TZivButtonHeader {
public:
    explicit TZivRVHeader(fw::Component* owner);
    ~TZivRVHeader() override;

    TZivCustomReportView* Report() const { return report_; }
    void SetReport(TZivCustomReportView* value) { report_ = value; }
    TZivRVListBox* List() const { return list_; }
    void SetList(TZivRVListBox* value) { list_ = value; }

    void Reload();
    void SetSortGlyph();
    // The exclusive-or edge line on the list while a section is dragged.
    void ShowSizer(int32_t section);
    void HideSizer();
    void HideShowSizer(int32_t x);
    bool SizerShown() const { return sizerShown_; }
    int32_t SizerX() const { return sizerX_; }
    // The list repainted or changed size, which removed the line: it is drawn afresh at the next move.
    void ForgetSizer() { sizerShown_ = false; }

    void WndProc(fw::Message& message) override;

protected:
    void Paint() override;
    void DoOnClick() override;
    void MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) override;
    void DblClick() override;
    void DoOnSized(int32_t section, int32_t width) override;
    void DoOnSizing(int32_t section, int32_t width) override;

private:
    TZivCustomReportView* report_ = nullptr;
    TZivRVListBox* list_ = nullptr;
    bool sizerShown_ = false;
    int32_t sizerX_ = 0;
};

class TZivRVFooter : public TZivButtonHeader {
public:
    explicit TZivRVFooter(fw::Component* owner);
    ~TZivRVFooter() override;

    TZivCustomReportView* Report() const { return report_; }
    void SetReport(TZivCustomReportView* value) { report_ = value; }
    TZivRVListBox* List() const { return list_; }
    void SetList(TZivRVListBox* value) { list_ = value; }

    // Only while the footer shows.
    void Reload();
    void UpdateSections();

    void WndProc(fw::Message& message) override;

protected:
    void Paint() override;

private:
    // Whether the footer's panel is visible: a hidden footer keeps its sections as they are.
    bool PanelShows() const;
    // Caption (the total), width and alignment of a view field of the active view.
    void FillSection(TZivButtonHeaderSection& section, int32_t viewFieldIndex) const;
    // The grand total of a view field's column, empty for a column without totals.
    std::string TotalText(int32_t viewFieldIndex) const;

    TZivCustomReportView* report_ = nullptr;
    TZivRVListBox* list_ = nullptr;
};

} // namespace kx::widgets

#pragma once

#include "app/widgets/lists/ZivVirtualListBox.h"
#include "app/widgets/reportview/ZivCustomReportView.h"
#include "framework/Bitmap.h"

#include <cstdint>
#include <memory>
#include <string>

// The list part of the report view: a virtual list box whose items are the lines of the report's index,
// data rows and group rows. Each line is composed on one reused off-screen bitmap as wide as all columns
// together and copied to the window from the horizontal scroll position, so scrolling sideways never lays
// cells out again. Cells follow the header's sections; group rows carry an expander box, the group's value,
// an optional count and optional totals. A press on the expander side of a group line expands or collapses
// it without taking the focus; multi-select is kept in the index.
namespace kx::widgets {

class TZivRVListBox : public TZivCustomVirtualListBox {
public:
    explicit TZivRVListBox(fw::Component* owner);
    ~TZivRVListBox() override;

    // Set by the report view.
    TZivCustomReportView* Owner() const { return owner_; }
    void SetOwnerReport(TZivCustomReportView* value) { owner_ = value; }
    TZivRVHeader* Header() const { return header_; }
    void SetHeader(TZivRVHeader* value) { header_ = value; }
    TZivRVFooter* Footer() const { return footer_; }
    void SetFooter(TZivRVFooter* value) { footer_ = value; }

    // The back colour of data lines: the list's colour, except that the group colour a grouped view gives the
    // list (to show around and below its lines) leaves the data lines in the colour they had.
    fw::Color RowColor() const { return rowColor_; }

    TZivRVGridLines GridLines() const { return gridLines_; }
    void SetGridLines(TZivRVGridLines value);
    // Stores only: the report view keeps the selection in its index.
    void SetMultiSelect(bool value) override;

    // The full text of the cell under a point of the client area when that cell shows it cut off, else empty.
    std::string GetStringAtPos(fw::Point point);
    // The line under a client y (rows below the top line; -1 past the last line).
    int32_t LineAtY(int32_t y) const;

    // The row bitmap, null before the first line is drawn (for tests).
    const fw::Bitmap* RowBitmap() const { return rowBitmap_.get(); }
    // Left edge of the focus rectangle in the row bitmap, and the line that holds it.
    int32_t FocusLeft() const { return focusLeft_; }
    int32_t FocusLine() const { return focusLine_; }

    void WndProc(fw::Message& message) override;

    // Moves the current line as SetItemIndex does, leaving the selection as it is: the report's own moves of
    // the current line (keeping it on its row while the lines change: another view, a sort, groups opened) are
    // no choice of the user's.
    void MoveItemIndex(int32_t index);

protected:
    void Paint() override;
    void vlbCalcFontFields() override;
    bool DoOnIsSelected(int32_t index) override;
    void SimulatedClick() override;
    void Click() override;
    void DoOnSelect(int32_t index, bool selected) override;
    void WMKeyDown(fw::Message& message) override;
    void WMLButtonDown(fw::Message& message) override;
    void WMSetFocus(fw::Message& message) override;
    void WMKillFocus(fw::Message& message) override;
    void MouseMove(fw::ShiftState shift, int x, int y) override;

    void InternalDrawItem(int32_t index, const fw::Rect& rect);
    void DrawItem(fw::Canvas& canvas, void* data, const fw::Rect& rect, fw::Color textColor, fw::Color backColor,
                  bool selected);
    void DrawGroupItem(fw::Canvas& canvas, void* data, int32_t groupColumn, bool expanded, const fw::Rect& rect,
                       fw::Color textColor, fw::Color backColor, TZivRvIndexGroup* groupRef, bool selected);
    void DrawItemG(fw::Canvas& canvas, void* data, const fw::Rect& rect, fw::Color textColor, fw::Color backColor,
                   TZivRvIndexGroup* groupRef, bool selected);
    void vlbDrawFocusRect(fw::Canvas& canvas, int32_t left, int32_t right, int32_t index);

private:
    // A press or click at client X on line Line is on the group's expander side.
    bool OnExpanderSide(int32_t line, int32_t x) const;
    // The group line under a point of the client area when the point is on its expander side, else -1.
    int32_t ExpanderLineAt(fw::Point point) const;
    // Lines can be read from the report's index now: it has one and no update of it is open.
    bool IndexReadable() const;
    // The active view's view field at a header position, null when there is none.
    TZivRvViewField* ViewFieldAt(int32_t index) const;
    // The right edge of a cell that starts at Left in header section Index.
    int32_t CellRight(int32_t left, int32_t index) const;
    // The full text of the cell of Line under X (in row-bitmap coordinates) when it is shown cut off.
    std::string CutTextAt(int32_t line, int32_t x);
    // Draws the header's column-edge line again over what the paint just covered, while one is shown.
    void RedrawSizer();
    // Repaints the rows from the top line to the last visible line.
    void InvalidateVisibleLines();

    TZivCustomReportView* owner_ = nullptr;
    TZivRVHeader* header_ = nullptr;
    TZivRVFooter* footer_ = nullptr;
    TZivRVGridLines gridLines_ = TZivRVGridLines::glNone;
    std::unique_ptr<fw::Bitmap> rowBitmap_;
    fw::Color rowColor_;
    int32_t focusLeft_ = 0;
    int32_t focusLine_ = -1;
    bool inClick_ = false;
    bool simulatedClick_ = false;
    bool keepSelection_ = false;
};

} // namespace kx::widgets

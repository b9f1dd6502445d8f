#pragma once

#include "framework/WinControl.h"

#include <functional>
#include <string>
#include <vector>

// The list box: a column of text items in rows of one height, drawn on the control's canvas under a vertical
// scroll bar (and, with WS_HSCROLL, a horizontal one sized by the horizontal extent).
//
// Items, selection and scrolling are reached through the LB_ messages (Messages.h), which work with or
// without a window, so that a descendant that handles a message (to keep data of its own per item) sees
// every change, whichever call made it; the member functions below send them.
//
// Selection: single (one selected item, the current one), multiple (a click or Space toggles the item under
// it) or extended (a click selects one item, Shift extends from the anchor, Ctrl toggles). The caret item is
// the one that carries the focus rectangle; in a single-selection list it is the selected one. The wheel
// scrolls three rows a notch.
//
// Drawing: each visible row goes through CN_DRAWITEM with a DrawItemStruct (item, what to draw, state,
// rectangle, canvas), which calls DrawItem; owner-drawn lists (Style lbOwnerDrawFixed) have OnDrawItem draw
// it, others draw the text, expanding tabs at the tab stops with LBS_USETABSTOPS. Tab stops are given in
// dialog units, a quarter of the horizontal dialog base unit each. A change of selection made by the user
// fires OnClick; a double click fires OnDblClick when the window class takes double clicks (csDoubleClicks).
namespace kx::fw {

struct DrawItemStruct {
    uint32_t CtlType = ODT_LISTBOX;
    uint32_t CtlID = 0;
    // The item, or -1 for an empty list's focus rectangle.
    int ItemID = -1;
    uint32_t ItemAction = ODA_DRAWENTIRE;
    uint32_t ItemState = 0;
    WindowHandle HwndItem = 0;
    Canvas* DC = nullptr;
    Rect RcItem;
    uintptr_t ItemData = 0;
};

inline DrawItemStruct* DrawItemOf(intptr_t lParam) {
    return reinterpret_cast<DrawItemStruct*>(lParam);
}

enum class ListBoxStyle : uint8_t { lbStandard, lbOwnerDrawFixed };

using DrawItemEvent = std::function<void(WinControl* control, int index, const Rect& rect, uint32_t state)>;

class ListBox : public CustomControl {
public:
    explicit ListBox(Component* owner);
    ~ListBox() override;

    // Items.
    int Count();
    std::string Item(int index);
    // Adds at the end, or at the sorted place in a sorted list; the index it went to.
    int AddItem(const std::string& text);
    // Inserts before Index (-1: at the end), sorted or not.
    void InsertItem(int index, const std::string& text);
    void DeleteItem(int index);
    void SetItem(int index, const std::string& text);
    void Clear();
    uintptr_t ItemData(int index);
    void SetItemData(int index, uintptr_t data);

    // Selection and scrolling.
    // The selected item of a single-selection list, the caret item of a multiple one; -1 for none.
    int ItemIndex();
    void SetItemIndex(int index);
    bool Selected(int index);
    void SetSelected(int index, bool selected);
    int SelCount();
    int TopIndex();
    void SetTopIndex(int index);
    // The item at a client point: with Existing, -1 where no item is; without, the row's index even past
    // the items.
    int ItemAtPos(Point p, bool existing);
    Rect ItemRect(int index);

    // Properties.
    ListBoxStyle Style() const { return style_; }
    void SetStyle(ListBoxStyle style);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool multiSelect);
    bool ExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool extendedSelect);
    // The window's height is cut to whole rows.
    bool IntegralHeight() const { return integralHeight_; }
    void SetIntegralHeight(bool integralHeight);
    // The row height: set (1 to 255), or while unset the height of the font.
    int ItemHeight();
    void SetItemHeight(int height);
    int HorizontalExtent() const { return horizontalExtent_; }
    void SetHorizontalExtent(int extent);
    // The tab stops in pixels as the list box uses them (empty: every 32 dialog units).
    const std::vector<int>& TabStopPixels() const { return tabPixels_; }
    // The horizontal dialog base unit of the system font, in which tab stops are measured (four dialog
    // units to it).
    static int DialogBaseUnitX();

    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(Message& message) override;

    DrawItemEvent OnDrawItem;

protected:
    void CreateParams(CreateParamsRec& params) override;
    void CreateWnd() override;
    void Paint() override;
    // Draws one item: OnDrawItem for an owner-drawn list that has it, else the item's text.
    virtual void DrawItem(int index, const Rect& rect, uint32_t state);
    // The list box's handling of the LB_ messages (descendants call it for the messages they watch).
    void ListMessage(Message& message);

private:
    struct Entry {
        std::string text;
        uintptr_t data = 0;
        bool selected = false;
    };

    bool Multi() const { return multiSelect_; }
    bool Extended() const { return multiSelect_ && extendedSelect_; }
    bool ValidIndex(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }
    int ItemCount() const { return static_cast<int>(items_.size()); }
    int RowHeight();
    // Whole rows in the client area, at least 1.
    int VisibleRows();
    int LastTop();
    int SortedPlace(const std::string& text) const;
    int InsertAt(int index, const std::string& text);
    int DeleteAt(int index);
    void ClearAll();
    bool SetTop(int index);
    void MakeVisible(int index);
    void SetCaret(int index);
    // The user moved to Index (keys or mouse) with these shift keys; selection by the list's rules.
    void MoveTo(int index, ShiftState shift, bool fromMouse);
    bool SelectRange(int from, int to, bool selected);
    bool SelectOnly(int index);
    void SelectionChanged();
    void UpdateScrollBars();
    void InvalidateItem(int index);
    void KeyDownHandler(uint16_t key);
    void CharHandler(char key);
    void MouseDownHandler(Point p, uintptr_t keys);
    void MouseTrack(Point p);
    void HScroll(int code, int pos);
    void VScroll(int code, int pos);
    void ApplyTabStops(int count, const int* stops);
    void DrawTabbedText(Canvas& canvas, int x, int y, const std::string& text);
    void DrawRows(Canvas& canvas);
    void AdjustIntegralHeight();

    std::vector<Entry> items_;
    ListBoxStyle style_ = ListBoxStyle::lbStandard;
    bool sorted_ = false;
    bool multiSelect_ = false;
    bool extendedSelect_ = true;
    bool integralHeight_ = false;
    int itemHeight_ = 0;
    int fontHeight_ = 0;
    int horizontalExtent_ = 0;
    int horizontalPos_ = 0;
    int topIndex_ = 0;
    int caretIndex_ = -1;
    int anchorIndex_ = -1;
    int selIndex_ = -1;
    // The window style the window was made with (tab expansion, the horizontal bar, disabled bars).
    uint32_t windowStyle_ = 0;
    bool updatingBars_ = false;
    // Wheel movement not yet amounting to a notch.
    int wheelDelta_ = 0;
    bool tracking_ = false;
    // Ctrl held at the press: a drag adds its range to the selection instead of replacing it.
    ShiftState trackShift_ = 0;
    std::vector<int> tabPixels_;
};

} // namespace kx::fw

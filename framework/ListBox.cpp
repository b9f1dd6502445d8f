/*
 * Implements a list of text rows with selection, scrolling and keyboard and mouse input behind the
 * Windows list box messages. Many of the public item and selection methods send an LB_ message to
 * the control itself, so ListMessage checks the arguments and carries out the change. User input
 * goes from WndProc through the key and mouse handlers to MoveTo, which updates selection, anchor
 * and caret, scrolls the row into view and reports a changed selection through Click. Changes made
 * by LB_ messages do not pass through MoveTo and are not reported. Caret, anchor, single selection
 * and top row are indexes into the item array and must follow its changes.
 */
#include "framework/ListBox.h"

#include "framework/Input.h"
#include "framework/PainterCanvas.h"
#include "framework/ScrollBars.h"
#include "framework/Text.h"
#include "framework/Windows.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <optional>

namespace kx::fw {

namespace {

// Default tab stops: every 32 dialog units.
constexpr int defaultTabUnits = 32;

// The length test comes first so that a text shorter than the prefix cannot match through its
// shortened copy.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && CompareText(text.substr(0, prefix.size()), prefix) == 0;
}

// A null text pointer in a message counts as an empty string, so the handlers can build a
// std::string from the result without a test of their own.
const char* textOf(intptr_t lParam) {
    return lParam ? reinterpret_cast<const char*>(lParam) : "";
}

// Where a scroll code moves a bar's position: a line or a page either way, the thumb's track position, or
// either end; nothing for the codes that move nothing (the end of a scroll).
std::optional<int> ScrolledPosition(WindowHandle handle, int bar, int code, int pos, int line, int page, int last) {
    switch (code) {
    case SB_LINEUP:
        return pos - line;
    case SB_LINEDOWN:
        return pos + line;
    case SB_PAGEUP:
        return pos - page;
    case SB_PAGEDOWN:
        return pos + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The thumb position is asked from the scroll bar itself because the position in the
        // scroll message has only 16 bits, too few for a long list.
        ScrollInfo info;
        info.Mask = SIF_TRACKPOS;
        GetScrollInfo(handle, bar, info);
        return info.TrackPos;
    }
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        return last;
    default:
        return std::nullopt;
    }
}

} // namespace

ListBox::ListBox(Component* owner) : CustomControl(owner) {
    // Clicks are the selection changes the user makes, not every press and release.
    SetControlStyle(ControlStyle() & ~csClickEvents);
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    SetParentColor(false);
    SetTabStop(true);
}

ListBox::~ListBox() = default;

int ListBox::DialogBaseUnitX() {
    // At least 1, so that tab stops worked out from this unit do not all collapse to zero.
    return std::max(1, GetDialogBaseUnits().Width);
}

void ListBox::CreateParams(CreateParamsRec& params) {
    CustomControl::CreateParams(params);
    params.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
    params.ExStyle |= WS_EX_CLIENTEDGE;
    if (sorted_) {
        params.Style |= LBS_SORT;
    }
    // Extended selection matters only together with multiple selection; without multiSelect_
    // neither style bit is set and the list selects one row.
    if (multiSelect_) {
        params.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    }
    if (style_ == ListBoxStyle::lbOwnerDrawFixed) {
        params.Style |= LBS_OWNERDRAWFIXED;
    }
    if (!integralHeight_) {
        params.Style |= LBS_NOINTEGRALHEIGHT;
    }
}

void ListBox::CreateWnd() {
    // The parameters are built here as well to record the style bits, which the scroll bar and tab
    // stop code tests later. This comes before the inherited CreateWnd so that messages arriving
    // during creation already find them.
    CreateParamsRec params;
    CreateParams(params);
    windowStyle_ = params.Style;
    CustomControl::CreateWnd();
    // The integral height is settled before the scroll bars, since their page is the number of
    // rows that fit the client area.
    AdjustIntegralHeight();
    UpdateScrollBars();
}

// Items.

int ListBox::Count() {
    return static_cast<int>(Perform(LB_GETCOUNT, 0, 0));
}

std::string ListBox::Item(int index) {
    // LB_GETTEXTLEN answers LB_ERR, a negative value, for an index outside the list; that becomes
    // an empty string.
    const intptr_t length = Perform(LB_GETTEXTLEN, static_cast<uintptr_t>(index), 0);
    if (length < 0) {
        return {};
    }
    // One character more than the length, because LB_GETTEXT also writes a terminating zero; the
    // resize afterwards takes it off again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    Perform(LB_GETTEXT, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// Returns the row the item ended up in, which in a sorted list is its sorted place and not
// necessarily the last row, or LB_ERR.
int ListBox::AddItem(const std::string& text) {
    return static_cast<int>(Perform(LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str())));
}

// An index of -1 appends. The item goes exactly where it is asked for, also in a sorted list.
void ListBox::InsertItem(int index, const std::string& text) {
    Perform(LB_INSERTSTRING, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(text.c_str()));
}

void ListBox::DeleteItem(int index) {
    Perform(LB_DELETESTRING, static_cast<uintptr_t>(index), 0);
}

void ListBox::SetItem(int index, const std::string& text) {
    if (!ValidIndex(index)) {
        return;
    }
    // The replacement is a deletion followed by an insertion, and a new entry starts with no data
    // and unselected. Both values are therefore copied out before the old entry is destroyed and
    // put back afterwards.
    const uintptr_t data = items_[static_cast<size_t>(index)].data;
    const bool selected = items_[static_cast<size_t>(index)].selected;
    DeleteItem(index);
    InsertItem(index, text);
    if (ValidIndex(index)) {
        items_[static_cast<size_t>(index)].data = data;
        if (selected) {
            SetSelected(index, true);
        }
    }
}

void ListBox::Clear() {
    Perform(LB_RESETCONTENT, 0, 0);
}

uintptr_t ListBox::ItemData(int index) {
    const intptr_t data = Perform(LB_GETITEMDATA, static_cast<uintptr_t>(index), 0);
    // An index outside the list gives 0, the same value an item has before any data is set.
    return data == LB_ERR ? 0 : static_cast<uintptr_t>(data);
}

void ListBox::SetItemData(int index, uintptr_t data) {
    Perform(LB_SETITEMDATA, static_cast<uintptr_t>(index), static_cast<intptr_t>(data));
}

// Selection and scrolling.

int ListBox::ItemIndex() {
    // With multiple selection the current item is the caret, which need not be selected; with
    // single selection it is the selected item, or -1 when there is none.
    return static_cast<int>(Perform(multiSelect_ ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void ListBox::SetItemIndex(int index) {
    if (ItemIndex() == index) {
        return;
    }
    if (multiSelect_) {
        Perform(LB_SETCARETINDEX, static_cast<uintptr_t>(index), 0);
    } else {
        Perform(LB_SETCURSEL, static_cast<uintptr_t>(index), 0);
    }
}

bool ListBox::Selected(int index) {
    // LB_GETSEL answers 1, 0 or the negative LB_ERR, so testing for more than zero makes an
    // invalid index read as not selected.
    return Perform(LB_GETSEL, static_cast<uintptr_t>(index), 0) > 0;
}

void ListBox::SetSelected(int index, bool selected) {
    if (multiSelect_) {
        Perform(LB_SETSEL, selected ? 1 : 0, index);
    } else if (selected) {
        // A single-selection list refuses LB_SETSEL, so selecting goes through LB_SETCURSEL, which
        // also deselects the item selected before.
        Perform(LB_SETCURSEL, static_cast<uintptr_t>(index), 0);
    } else if (Selected(index)) {
        // Index -1 clears the selection. The test before it matters: deselecting an item that is
        // not selected must leave the selection of another item alone.
        Perform(LB_SETCURSEL, static_cast<uintptr_t>(-1), 0);
    }
}

int ListBox::SelCount() {
    return static_cast<int>(Perform(LB_GETSELCOUNT, 0, 0));
}

int ListBox::TopIndex() {
    return static_cast<int>(Perform(LB_GETTOPINDEX, 0, 0));
}

void ListBox::SetTopIndex(int index) {
    Perform(LB_SETTOPINDEX, static_cast<uintptr_t>(index), 0);
}

int ListBox::ItemAtPos(Point p, bool existing) {
    const Rect client = ClientRect();
    if (client.Contains(p)) {
        // Counted in 64 bits so that the sum cannot overflow. With top row 10 and rows of 16
        // pixels, Y = 40 gives 10 + 2 = 12.
        const int64_t row = int64_t{topIndex_} + p.Y / RowHeight();
        if (row < ItemCount()) {
            return static_cast<int>(row);
        }
    }
    // Outside the client area or below the last item the answer is -1 when an existing item is
    // wanted, else the item count, which is the index for appending.
    return existing ? -1 : ItemCount();
}

Rect ListBox::ItemRect(int index) {
    Rect r;
    return Perform(LB_GETITEMRECT, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(&r)) == LB_ERR ? Rect{}
                                                                                                            : r;
}

// Properties.

void ListBox::SetStyle(ListBoxStyle style) {
    if (style_ != style) {
        style_ = style;
        // The style bits are given to the window when it is created, so a changed style needs a
        // new window; the items live in this object and not in the window.
        RecreateWnd();
        Invalidate();
    }
}

void ListBox::SetSorted(bool sorted) {
    if (sorted_ == sorted) {
        return;
    }
    sorted_ = sorted;
    if (sorted_) {
        // The caret and the single selection stay on their items.
        const uintptr_t caretMark = ValidIndex(caretIndex_) ? reinterpret_cast<uintptr_t>(&items_[caretIndex_]) : 0;
        // Sorting moves the entries, so an index cannot find the caret item afterwards. Each entry
        // is copied together with a mark that tells whether it was the caret item, and the mark
        // travels with it through the sort.
        std::vector<std::pair<Entry, bool>> entries;
        for (size_t i = 0; i < items_.size(); ++i) {
            entries.emplace_back(items_[i], reinterpret_cast<uintptr_t>(&items_[i]) == caretMark);
        }
        // A stable sort keeps items whose texts compare equal in the order they had.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return CompareText(a.first.text, b.first.text) < 0; });
        caretIndex_ = -1;
        selIndex_ = -1;
        for (size_t i = 0; i < entries.size(); ++i) {
            items_[i] = entries[i].first;
            if (entries[i].second) {
                caretIndex_ = static_cast<int>(i);
            }
            // The selected flag moves with its entry, so the single selection is found again from
            // the flag. With multiple selection the flags alone count and selIndex_ stays -1.
            if (items_[i].selected && !multiSelect_) {
                selIndex_ = static_cast<int>(i);
            }
        }
        anchorIndex_ = caretIndex_;
    }
    RecreateWnd();
    Invalidate();
}

void ListBox::SetMultiSelect(bool multiSelect) {
    if (multiSelect_ == multiSelect) {
        return;
    }
    multiSelect_ = multiSelect;
    // Leaving multiple selection keeps only the caret item's selection.
    if (!multiSelect_) {
        // When the caret item is not selected, nothing stays selected, even if other items were.
        // With items 1 and 4 selected and the caret on 4, only 4 remains.
        selIndex_ = ValidIndex(caretIndex_) && items_[static_cast<size_t>(caretIndex_)].selected ? caretIndex_ : -1;
        for (int i = 0; i < ItemCount(); ++i) {
            items_[static_cast<size_t>(i)].selected = i == selIndex_;
        }
    }
    RecreateWnd();
    Invalidate();
}

void ListBox::SetExtendedSelect(bool extendedSelect) {
    if (extendedSelect_ != extendedSelect) {
        extendedSelect_ = extendedSelect;
        RecreateWnd();
    }
}

void ListBox::SetIntegralHeight(bool integralHeight) {
    if (integralHeight_ != integralHeight) {
        integralHeight_ = integralHeight;
        RecreateWnd();
        AdjustIntegralHeight();
    }
}

int ListBox::ItemHeight() {
    return RowHeight();
}

void ListBox::SetItemHeight(int height) {
    if (height > 0 && height != itemHeight_) {
        Perform(LB_SETITEMHEIGHT, 0, MakeLParam(height, 0));
    }
}

// A negative extent is raised to 0 first, since as an unsigned message parameter it would turn
// into a huge number and be taken as the largest extent.
void ListBox::SetHorizontalExtent(int extent) {
    Perform(LB_SETHORIZONTALEXTENT, static_cast<uintptr_t>(std::max(0, extent)), 0);
}

void ListBox::SetBounds(int left, int top, int width, int height) {
    CustomControl::SetBounds(left, top, width, height);
    AdjustIntegralHeight();
}

void ListBox::AdjustIntegralHeight() {
    if (!integralHeight_ || Loading()) {
        return;
    }
    const int rowHeight = RowHeight();
    const int client = ClientRect().Height();
    // The height left over below the last whole row is cut off: a client height of 93 with rows of
    // 16 leaves 93 % 16 = 13, so the control shrinks by 13 and shows five rows. A client area
    // lower than one row is left as it is.
    const int extra = client % rowHeight;
    if (client >= rowHeight && extra != 0) {
        // Calls the inherited SetBounds, because this class's own would come back here.
        CustomControl::SetBounds(Left(), Top(), Width(), Height() - extra);
    }
}

// An explicit item height wins; otherwise the font is measured once and the result kept until
// CM_FONTCHANGED resets it to 0. The result is at least 1, which the many divisions by the row
// height depend on.
int ListBox::RowHeight() {
    if (itemHeight_ > 0) {
        return itemHeight_;
    }
    if (fontHeight_ <= 0) {
        PainterCanvas measure;
        measure.SetFont(GetFont());
        fontHeight_ = std::max(1, measure.GetTextMetrics().Height);
    }
    return fontHeight_;
}

// Counts whole rows only. It is at least 1 even in a very low control, so that paging and
// scrolling still move.
int ListBox::VisibleRows() {
    return std::max(1, ClientRect().Height() / RowHeight());
}

// The largest top row that still fills the view: 20 items with 6 visible rows give 14. When all
// items fit it is 0.
int ListBox::LastTop() {
    return std::max(0, ItemCount() - VisibleRows());
}

// Item changes.

int ListBox::SortedPlace(const std::string& text) const {
    // A binary search, so the items must already be in CompareText order. Taking the upper bound
    // puts a new item after those that compare equal to it.
    const auto it = std::upper_bound(items_.begin(), items_.end(), text,
                                     [](const std::string& t, const Entry& e) { return CompareText(t, e.text) < 0; });
    return static_cast<int>(it - items_.begin());
}

int ListBox::InsertAt(int index, const std::string& text) {
    if (index < 0 || index > ItemCount() || ItemCount() == std::numeric_limits<int>::max()) {
        return static_cast<int>(LB_ERR);
    }
    items_.insert(items_.begin() + index, Entry{text, 0, false});
    // A mark at or behind the new row moves on with its item: with the caret on 3, an insertion at
    // 1 makes it 4. A mark of -1 stays, since index is never negative here.
    for (int* mark : {&caretIndex_, &anchorIndex_, &selIndex_}) {
        if (*mark >= index) {
            ++*mark;
        }
    }
    UpdateScrollBars();
    Invalidate();
    return index;
}

int ListBox::DeleteAt(int index) {
    if (!ValidIndex(index)) {
        return static_cast<int>(LB_ERR);
    }
    items_.erase(items_.begin() + index);
    for (int* mark : {&caretIndex_, &anchorIndex_, &selIndex_}) {
        // When the marked item itself goes, caret and anchor pass to the item that takes its
        // place, or to the new last one: deleting row 4 of five leaves them on 3. Once the list is
        // empty this gives -1. The selection is not passed on but becomes -1.
        if (*mark == index) {
            *mark = mark == &selIndex_ ? -1 : std::min(index, ItemCount() - 1);
        } else if (*mark > index) {
            --*mark;
        }
    }
    // With fewer items the old top row may lie past the last useful one, which would leave empty
    // space below the items.
    topIndex_ = std::min(topIndex_, LastTop());
    UpdateScrollBars();
    Invalidate();
    // The message answers with the number of items left, not with the deleted index.
    return ItemCount();
}

void ListBox::ClearAll() {
    items_.clear();
    caretIndex_ = -1;
    anchorIndex_ = -1;
    selIndex_ = -1;
    topIndex_ = 0;
    horizontalPos_ = 0;
    UpdateScrollBars();
    Invalidate();
}

// Scrolling and the caret.

bool ListBox::SetTop(int index) {
    // The clamp lets callers ask for rows outside the list, as the scroll codes and the caret
    // logic do.
    index = std::clamp(index, 0, LastTop());
    if (index == topIndex_) {
        return false;
    }
    // Positive when the list goes back, which moves the rows down. From top row 10 to 12 the shift
    // is -2, so with rows of 16 pixels the picture moves up by 32.
    const int shift = topIndex_ - index;
    topIndex_ = index;
    if (HandleAllocated()) {
        // Slide the whole rows when some stay in view; the rest is painted anew.
        const int rowHeight = RowHeight();
        const Rect client = ClientRect();
        if (std::abs(shift) < VisibleRows()) {
            const Rect rows{0, 0, client.Width(), VisibleRows() * rowHeight};
            ScrollWindowEx(Handle(), 0, shift * rowHeight, &rows, &rows, nullptr, SW_INVALIDATE);
            // The strip below the last whole row is not part of the scrolled area and may show a
            // piece of a row, so it is painted anew.
            InvalidateRect(Rect{0, rows.Bottom, client.Width(), client.Bottom});
        } else {
            Invalidate();
        }
        SetScrollPos(Handle(), SB_VERT, topIndex_, true);
    }
    return true;
}

void ListBox::MakeVisible(int index) {
    if (!ValidIndex(index)) {
        return;
    }
    if (index < topIndex_) {
        SetTop(index);
    } else if (index >= topIndex_ + VisibleRows()) {
        // Scrolls just far enough to make the item the last whole row: with 4 visible rows and
        // index 10 the top becomes 7, showing 7 to 10.
        SetTop(index - VisibleRows() + 1);
    }
}

void ListBox::SetCaret(int index) {
    if (caretIndex_ != index) {
        // The old row is invalidated before the index changes and the new one after it, so that
        // the focus frame disappears from one and appears on the other.
        InvalidateItem(caretIndex_);
        caretIndex_ = index;
        InvalidateItem(caretIndex_);
    }
}

// An index of -1 deselects everything. Only rows whose state differs are changed and repainted,
// and the result tells whether there was one, which MoveTo uses to decide whether to report a
// change.
bool ListBox::SelectOnly(int index) {
    bool changed = false;
    for (int i = 0; i < ItemCount(); ++i) {
        Entry& e = items_[static_cast<size_t>(i)];
        if (e.selected != (i == index)) {
            e.selected = i == index;
            InvalidateItem(i);
            changed = true;
        }
    }
    if (!multiSelect_) {
        selIndex_ = ValidIndex(index) ? index : -1;
    }
    return changed;
}

// Takes the ends in either order and ignores the part outside the list. Items outside the range
// keep their state, so with selected set this adds to a selection.
bool ListBox::SelectRange(int from, int to, bool selected) {
    if (from > to) {
        std::swap(from, to);
    }
    bool changed = false;
    for (int i = std::max(from, 0); i <= to && i < ItemCount(); ++i) {
        Entry& e = items_[static_cast<size_t>(i)];
        if (e.selected != selected) {
            e.selected = selected;
            InvalidateItem(i);
            changed = true;
        }
    }
    return changed;
}

// The common path for keys, characters, clicks and drags. The target may lie outside the list and
// is clamped. How the selection changes depends on the mode, the modifiers and whether the mouse
// was used; afterwards caret, scrolling and notification are the same for all modes.
void ListBox::MoveTo(int index, ShiftState shift, bool fromMouse) {
    if (ItemCount() == 0) {
        return;
    }
    index = std::clamp(index, 0, ItemCount() - 1);
    bool changed = false;
    if (!multiSelect_) {
        changed = SelectOnly(index);
        anchorIndex_ = index;
    } else if (!extendedSelect_) {
        // Multiple selection: the mouse toggles, keys move the caret (Space toggles).
        if (fromMouse) {
            Entry& e = items_[static_cast<size_t>(index)];
            e.selected = !e.selected;
            InvalidateItem(index);
            changed = true;
        }
        anchorIndex_ = index;
    } else if (shift & ssShift) {
        // The anchor is the fixed end of the range and is kept for the next step. With the anchor
        // on 2, Shift to 5 selects 2 to 5, and Shift to 3 afterwards leaves only 2 and 3. Without
        // a valid anchor the target becomes one.
        const int anchor = ValidIndex(anchorIndex_) ? anchorIndex_ : index;
        if (!(shift & ssCtrl)) {
            for (int i = 0; i < ItemCount(); ++i) {
                const bool inRange = (i >= std::min(anchor, index) && i <= std::max(anchor, index));
                if (items_[static_cast<size_t>(i)].selected != inRange) {
                    items_[static_cast<size_t>(i)].selected = inRange;
                    InvalidateItem(i);
                    changed = true;
                }
            }
        } else {
            // With Ctrl held as well, the range is added and the items outside it stay selected.
            changed = SelectRange(anchor, index, true);
        }
        anchorIndex_ = anchor;
    } else if (shift & ssCtrl) {
        // Ctrl with a click toggles the item; with a key it only moves the caret.
        if (fromMouse) {
            Entry& e = items_[static_cast<size_t>(index)];
            e.selected = !e.selected;
            InvalidateItem(index);
            changed = true;
        }
        anchorIndex_ = index;
    } else {
        changed = SelectOnly(index);
        anchorIndex_ = index;
    }
    SetCaret(index);
    MakeVisible(index);
    // Reported last, when selection, caret and top row agree, since a click handler may read them.
    if (changed) {
        SelectionChanged();
    }
}

void ListBox::SelectionChanged() {
    Click();
}

void ListBox::InvalidateItem(int index) {
    if (!HandleAllocated() || !ValidIndex(index)) {
        return;
    }
    // Row equal to VisibleRows() still passes, because it may be partly visible below the last
    // whole row.
    const int64_t row = int64_t{index} - topIndex_;
    if (row < 0 || row > VisibleRows()) {
        return;
    }
    const int rowHeight = RowHeight();
    InvalidateRect({0, static_cast<int>(row) * rowHeight, ClientRect().Width(), static_cast<int>(row + 1) * rowHeight});
}

void ListBox::UpdateScrollBars() {
    if (!HandleAllocated() || updatingBars_) {
        return;
    }
    // Showing or hiding a bar can resize the client area, and WM_SIZE calls this method again; the
    // flag turns such nested calls away while the loop settles the sizes.
    updatingBars_ = true;
    // A bar that comes or goes changes the client area, and with it the rows and the page: settle in a few
    // passes.
    for (int pass = 0; pass < 3; ++pass) {
        const Rect before = ClientRect();
        topIndex_ = std::clamp(topIndex_, 0, LastTop());
        ScrollInfo info;
        info.Mask = SIF_RANGE | SIF_PAGE | SIF_POS | ((windowStyle_ & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
        info.Min = 0;
        // The range ends at the last item and the page is taken off by the scroll bar: 100 items
        // with 10 visible rows give a range of 0 to 99 and a last position of 90, the same as
        // LastTop().
        info.Max = ItemCount() - 1;
        info.Page = static_cast<uint32_t>(VisibleRows());
        info.Pos = topIndex_;
        SetScrollInfo(Handle(), SB_VERT, info, true);
        if (windowStyle_ & WS_HSCROLL) {
            info.Max = horizontalExtent_ - 1;
            info.Page = static_cast<uint32_t>(ClientRect().Width());
            info.Pos = horizontalPos_;
            // SetScrollInfo returns the position it really set, so a position that no longer fits
            // the extent is corrected here.
            horizontalPos_ = SetScrollInfo(Handle(), SB_HORZ, info, true);
        }
        // When the client area did not change, rows and page were worked out from the right size
        // and no further pass is needed.
        if (ClientRect() == before) {
            break;
        }
    }
    updatingBars_ = false;
}

void ListBox::VScroll(int code, int) {
    // A page is one row less than the view, so that one row stays in sight as a reference, but at
    // least 1 so that a one-row list moves too.
    const int page = std::max(1, VisibleRows() - 1);
    if (const std::optional<int> top = ScrolledPosition(Handle(), SB_VERT, code, topIndex_, 1, page, LastTop())) {
        SetTop(*top);
    }
}

void ListBox::HScroll(int code, int) {
    const int width = ClientRect().Width();
    const int step = std::max(1, GetCanvas().GetTextMetrics().AveCharWidth);
    const std::optional<int> scrolled =
        ScrolledPosition(Handle(), SB_HORZ, code, horizontalPos_, step, width, horizontalExtent_);
    if (!scrolled) {
        return;
    }
    // The position for the right end is given as the whole extent and cut back here, so that the
    // view stops at the extent's edge: 500 wide in a view of 200 ends at 300.
    const int pos = std::clamp(*scrolled, 0, std::max(0, horizontalExtent_ - width));
    if (pos != horizontalPos_) {
        horizontalPos_ = pos;
        SetScrollPos(Handle(), SB_HORZ, pos, true);
        Invalidate();
    }
}

// Tab stops.

void ListBox::ApplyTabStops(int count, const int* stops) {
    tabPixels_.clear();
    const int base = DialogBaseUnitX();
    for (int i = 0; i < count; ++i) {
        // A horizontal dialog unit is a quarter of the base unit: with a base of 8, a stop at 32
        // lies at 64 pixels. The product is taken in 64 bits and limited so that later additions
        // to a stop have room.
        const int64_t pixels = int64_t{stops[i]} * base / 4;
        tabPixels_.push_back(static_cast<int>(std::clamp<int64_t>(pixels, 0, std::numeric_limits<int>::max() / 2)));
    }
    Invalidate();
}

void ListBox::DrawTabbedText(Canvas& canvas, int x, int y, const std::string& text) {
    if (!(windowStyle_ & LBS_USETABSTOPS)) {
        canvas.TextOut(x, y, text);
        return;
    }
    // Without stops of its own the list box puts one every 32 dialog units.
    const std::vector<int> defaultStops{defaultTabUnits * DialogBaseUnitX() / 4};
    // The stops are measured from x, the start of the text, so the columns scroll sideways
    // together with the row.
    canvas.TabbedTextOut(x, y, text, tabPixels_.empty() ? defaultStops : tabPixels_, x);
}

// Drawing.

void ListBox::Paint() {
    DrawRows(GetCanvas());
}

void ListBox::DrawRows(Canvas& canvas) {
    canvas.SetFont(GetFont());
    const Rect client = ClientRect();
    const Rect clip = canvas.ClipRect();
    const int rowHeight = RowHeight();
    // Rows cover the wider of the view and the extent, moved by the horizontal position. A view of
    // 200 with an extent of 500 scrolled by 50 gives rows from -50 to 450.
    const int right = std::max(client.Width(), horizontalExtent_) - horizontalPos_;
    const bool focused = Focused();
    int y = 0;
    // Continues while a row starts inside the client area, so a last row that is cut off is drawn
    // too.
    for (int i = topIndex_; i < ItemCount() && y < client.Bottom; ++i, y += rowHeight) {
        const Rect row{-horizontalPos_, y, right, y + rowHeight};
        // Rows outside the area to be repainted are skipped, which keeps the owner-draw handler
        // from being called for them.
        if (row.Intersect(clip).IsEmpty()) {
            continue;
        }
        DrawItemStruct item;
        item.ItemID = i;
        item.ItemState = (items_[static_cast<size_t>(i)].selected ? ODS_SELECTED : 0) |
                         (focused && i == caretIndex_ ? ODS_FOCUS : 0) | (Enabled() ? 0 : ODS_DISABLED);
        item.HwndItem = Handle();
        item.DC = &canvas;
        item.RcItem = row;
        item.ItemData = items_[static_cast<size_t>(i)].data;
        // Drawing a row changes colours and font of the canvas, perhaps in a user's handler;
        // saving and restoring around each row keeps that from reaching the next one.
        const int saved = canvas.SaveDC();
        // Each row goes through the control's own message handling, as a notification from a
        // parent would, and arrives in DrawItem from there.
        Perform(CN_DRAWITEM, 0, reinterpret_cast<intptr_t>(&item));
        canvas.RestoreDC(saved);
    }
    // The rows fill their own backgrounds, so only the part below the last one is left to fill.
    if (y < client.Bottom) {
        canvas.GetBrush().SetColor(GetColor());
        canvas.FillRect({0, y, client.Right, client.Bottom});
    }
    if (ItemCount() == 0 && focused) {
        // An empty list shows the focus on its first row.
        DrawItemStruct item;
        item.ItemAction = ODA_FOCUS;
        item.ItemState = ODS_FOCUS;
        item.HwndItem = Handle();
        item.DC = &canvas;
        item.RcItem = {0, 0, client.Width(), rowHeight};
        const int saved = canvas.SaveDC();
        Perform(CN_DRAWITEM, 0, reinterpret_cast<intptr_t>(&item));
        canvas.RestoreDC(saved);
    }
}

void ListBox::DrawItem(int index, const Rect& rect, uint32_t state) {
    Canvas& canvas = GetCanvas();
    // The owner-draw style without a handler falls back to the standard drawing, so the rows never
    // stay empty.
    if (style_ == ListBoxStyle::lbOwnerDrawFixed && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
    } else {
        const bool selected = (state & ODS_SELECTED) != 0;
        canvas.GetBrush().SetColor(selected ? clHighlight : GetColor());
        canvas.FillRect(rect);
        canvas.GetFont().SetColor(selected ? clHighlightText : GetFont().GetColor());
        canvas.SetBkMode(TRANSPARENT);
        if (ValidIndex(index)) {
            DrawTabbedText(canvas, rect.Left + 2, rect.Top, items_[static_cast<size_t>(index)].text);
        }
    }
    // Drawn after the contents for both kinds of drawing, so the row's background does not cover
    // the frame and a handler need not draw it.
    if (state & ODS_FOCUS) {
        canvas.DrawFocusRect(rect);
    }
}

// Input.

void ListBox::KeyDownHandler(uint16_t key) {
    if (ItemCount() == 0) {
        return;
    }
    const ShiftState shift = KeyboardShiftState();
    // Page keys count from the first row when there is no caret yet. The arrow keys test
    // caretIndex_ itself, because the first press should land on row 0 and not move on from it.
    const int caret = std::max(caretIndex_, 0);
    const int page = std::max(1, VisibleRows() - 1);
    int target = caret;
    switch (key) {
    case VK_UP:
    case VK_LEFT:
        target = caretIndex_ < 0 ? 0 : caret - 1;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        target = caretIndex_ < 0 ? 0 : caret + 1;
        break;
    case VK_PRIOR:
        target = caret - page;
        break;
    case VK_NEXT:
        target = caret + page;
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = ItemCount() - 1;
        break;
    case VK_SPACE:
        // Space toggles the caret item of a multiple-selection list (Ctrl+Space in an extended one).
        if (multiSelect_ && (!extendedSelect_ || (shift & ssCtrl)) && ValidIndex(caretIndex_)) {
            Entry& e = items_[static_cast<size_t>(caretIndex_)];
            e.selected = !e.selected;
            anchorIndex_ = caretIndex_;
            InvalidateItem(caretIndex_);
            SelectionChanged();
        }
        return;
    default:
        return;
    }
    // The target may be -1 or past the end here, for example Up on the first row; MoveTo brings it
    // back into the list.
    MoveTo(target, shift & (ssShift | ssCtrl), false);
}

void ListBox::CharHandler(char key) {
    // Control characters and the space are left out; Space has its meaning as a key in
    // KeyDownHandler. The cast keeps characters above 127 from counting as negative.
    if (static_cast<unsigned char>(key) <= ' ' || ItemCount() == 0) {
        return;
    }
    // The next item (after the caret, round the end) whose text starts with the character.
    const std::string prefix(1, key);
    const int count = ItemCount();
    for (int step = 1; step <= count; ++step) {
        // With the caret on 2 of five items the order is 3, 4, 0, 1, 2, so repeated presses walk
        // through the matches and the caret item comes last. Without a caret the search starts at
        // 0.
        const int i = (std::max(caretIndex_, -1) + step + count) % count;
        if (startsWithNoCase(items_[static_cast<size_t>(i)].text, prefix)) {
            MoveTo(i, 0, false);
            return;
        }
    }
}

void ListBox::MouseDownHandler(Point p, uintptr_t keys) {
    if (!Focused() && CanFocus()) {
        SetFocus();
    }
    const int index = ItemAtPos(p, true);
    // A click below the last item changes nothing and starts no dragging.
    if (index < 0) {
        return;
    }
    MoveTo(index, KeysToShiftState(keys) & (ssShift | ssCtrl), true);
    // Dragging extends a single or extended selection; toggling lists do not track.
    tracking_ = !multiSelect_ || extendedSelect_;
    // Whether Ctrl was down at the press is kept for the whole drag: it decides if the dragged
    // range is added to the selection or replaces it.
    trackShift_ = (KeysToShiftState(keys) & ssCtrl) ? ssCtrl : 0;
}

void ListBox::MouseTrack(Point p) {
    if (ItemCount() == 0) {
        return;
    }
    // Above or below the rows the list scrolls one row towards the pointer.
    int index;
    if (p.Y < 0) {
        index = topIndex_ - 1;
    } else if (p.Y >= VisibleRows() * RowHeight()) {
        // One row past the view, which MoveTo then scrolls in: with top row 10 and 5 visible rows
        // the index is 15 and the top becomes 11.
        index = topIndex_ + VisibleRows();
    } else {
        index = topIndex_ + p.Y / RowHeight();
    }
    index = std::clamp(index, 0, ItemCount() - 1);
    // Moves within the same row are dropped, so the selection is not worked out again for every
    // pixel.
    if (index != caretIndex_) {
        // Dragging acts like Shift: the row pressed first is the anchor and the range runs from
        // there to the pointer.
        MoveTo(index, multiSelect_ ? static_cast<ShiftState>(ssShift | trackShift_) : 0, true);
    }
}

void ListBox::WndProc(Message& message) {
    // The list box messages form one block of numbers, so a range test sends them all to
    // ListMessage.
    if (message.Msg >= LB_ADDSTRING && message.Msg <= LB_ITEMFROMPOINT) {
        ListMessage(message);
        return;
    }
    switch (message.Msg) {
    case CN_DRAWITEM: {
        DrawItemStruct* item = DrawItemOf(message.LParam);
        if (!item || !item->DC) {
            return;
        }
        // A negative item number stands for no row, as in an empty list, and then only the focus
        // frame can be drawn.
        if (item->ItemID >= 0) {
            DrawItem(item->ItemID, item->RcItem, item->ItemState);
        } else if (item->ItemState & ODS_FOCUS) {
            item->DC->DrawFocusRect(item->RcItem);
        }
        message.Result = 1;
        return;
    }
    case WM_GETDLGCODE:
        message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    case WM_MOUSEWHEEL: {
        // Three rows a notch, the list's own: the wheel goes no further.
        wheelDelta_ += static_cast<int16_t>(HiWord(message.WParam));
        const int notches = wheelDelta_ / WHEEL_DELTA;
        wheelDelta_ -= notches * WHEEL_DELTA;
        if (notches != 0) {
            // A positive notch turns towards the start of the list, hence the subtraction: from
            // top row 10, one notch back gives 13.
            SetTop(static_cast<int>(std::clamp<int64_t>(int64_t{topIndex_} - int64_t{notches} * 3, 0, LastTop())));
        }
        message.Result = 1;
        return;
    }
    case WM_VSCROLL:
        VScroll(LoWord(message.WParam), HiWord(message.WParam));
        return;
    case WM_HSCROLL:
        HScroll(LoWord(message.WParam), HiWord(message.WParam));
        return;
    case WM_SIZE:
        // The inherited handler runs first, so that the bars are worked out from the new size.
        CustomControl::WndProc(message);
        UpdateScrollBars();
        Invalidate();
        return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        CustomControl::WndProc(message);
        // The focus frame is drawn as part of the caret row, so that row is repainted when the
        // focus comes or goes. An empty list has no such row and is repainted whole.
        InvalidateItem(caretIndex_);
        if (ItemCount() == 0) {
            Invalidate();
        }
        return;
    case CM_FONTCHANGED:
        // The kept height is dropped before anything asks for it again, so the rows are measured
        // in the new font.
        fontHeight_ = 0;
        CustomControl::WndProc(message);
        AdjustIntegralHeight();
        UpdateScrollBars();
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Position and keys are copied before the inherited handler runs, so the list works with
        // the values that arrived.
        const Point p = PointFromLParam(message.LParam);
        const uintptr_t keys = message.WParam;
        CustomControl::WndProc(message);
        // A mouse handler may have closed the window, and then there is nothing left to select in.
        if (!HandleAllocated()) {
            return;
        }
        MouseDownHandler(p, keys);
        if (message.Msg == WM_LBUTTONDBLCLK) {
            DblClick();
        }
        return;
    }
    case WM_MOUSEMOVE:
        CustomControl::WndProc(message);
        // Needs both a press that started in the list and the mouse capture, so moving over the
        // list with a button pressed elsewhere selects nothing.
        if (tracking_ && MouseCapture()) {
            MouseTrack(PointFromLParam(message.LParam));
        }
        return;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        tracking_ = false;
        CustomControl::WndProc(message);
        return;
    case WM_KEYDOWN:
        CustomControl::WndProc(message);
        // A key the KeyDown handlers left is the list's.
        if (message.WParam != 0) {
            KeyDownHandler(static_cast<uint16_t>(message.WParam));
        }
        return;
    case WM_CHAR:
        CustomControl::WndProc(message);
        if (message.WParam != 0) {
            CharHandler(static_cast<char>(message.WParam));
        }
        return;
    default:
        CustomControl::WndProc(message);
        return;
    }
}

void ListBox::ListMessage(Message& message) {
    // The cast through the signed type brings back -1, which several messages use for no item or
    // for all items.
    const int index = static_cast<int>(static_cast<intptr_t>(message.WParam));
    intptr_t& result = message.Result;
    switch (message.Msg) {
    case LB_ADDSTRING:
        result = InsertAt(sorted_ ? SortedPlace(textOf(message.LParam)) : ItemCount(), textOf(message.LParam));
        break;
    case LB_INSERTSTRING:
        result = InsertAt(index == -1 ? ItemCount() : index, textOf(message.LParam));
        break;
    case LB_DELETESTRING:
        result = DeleteAt(index);
        break;
    case LB_RESETCONTENT:
        ClearAll();
        result = LB_OKAY;
        break;
    case LB_GETCOUNT:
        result = ItemCount();
        break;
    case LB_GETTEXTLEN:
        // The length does not include the terminator, so a caller's buffer needs one character
        // more.
        result = ValidIndex(index) ? static_cast<intptr_t>(items_[static_cast<size_t>(index)].text.size()) : LB_ERR;
        break;
    case LB_GETTEXT:
        // The buffer must hold LB_GETTEXTLEN characters and the terminator.
        if (!ValidIndex(index) || !message.LParam) {
            result = LB_ERR;
        } else {
            const std::string& text = items_[static_cast<size_t>(index)].text;
            std::copy(text.begin(), text.end(), reinterpret_cast<char*>(message.LParam));
            reinterpret_cast<char*>(message.LParam)[text.size()] = '\0';
            result = static_cast<intptr_t>(text.size());
        }
        break;
    case LB_GETITEMDATA:
        result = ValidIndex(index) ? static_cast<intptr_t>(items_[static_cast<size_t>(index)].data) : LB_ERR;
        break;
    case LB_SETITEMDATA:
        if (ValidIndex(index)) {
            items_[static_cast<size_t>(index)].data = static_cast<uintptr_t>(message.LParam);
            result = LB_OKAY;
        } else {
            result = LB_ERR;
        }
        break;
    case LB_SETCURSEL:
        // Single selection only; -1 (or an index past the items) clears it and answers LB_ERR.
        if (multiSelect_) {
            result = LB_ERR;
            break;
        }
        SelectOnly(ValidIndex(index) ? index : -1);
        if (ValidIndex(index)) {
            anchorIndex_ = index;
            SetCaret(index);
            MakeVisible(index);
            result = index;
        } else {
            result = LB_ERR;
        }
        break;
    case LB_GETCURSEL:
        // Only the single selection has an index of its own; with multiple selection the caret
        // stands in for it.
        result = multiSelect_ ? caretIndex_ : selIndex_;
        break;
    case LB_SETSEL: {
        // Multiple selection only; index -1 applies to every item.
        const int target = static_cast<int>(message.LParam);
        if (!multiSelect_ || (target != -1 && !ValidIndex(target))) {
            result = LB_ERR;
            break;
        }
        if (target == -1) {
            // Applying to every item leaves caret and anchor where they are; a single target moves
            // both to it.
            SelectRange(0, ItemCount() - 1, message.WParam != 0);
        } else {
            SelectRange(target, target, message.WParam != 0);
            anchorIndex_ = target;
            SetCaret(target);
        }
        result = LB_OKAY;
        break;
    }
    case LB_GETSEL:
        result = ValidIndex(index) ? (items_[static_cast<size_t>(index)].selected ? 1 : 0) : LB_ERR;
        break;
    case LB_GETSELCOUNT:
        result = multiSelect_ ? std::count_if(items_.begin(), items_.end(), [](const Entry& e) { return e.selected; })
                              : LB_ERR;
        break;
    case LB_GETSELITEMS: {
        // Up to WParam selected indexes into the array LParam points at; how many were written.
        if (!multiSelect_ || !message.LParam) {
            result = LB_ERR;
            break;
        }
        int* out = reinterpret_cast<int*>(message.LParam);
        int written = 0;
        // For this message, index is the number of entries the caller's array can hold. The loop
        // stops there, so the array is never overrun, and a negative capacity writes nothing.
        for (int i = 0; i < ItemCount() && written < index; ++i) {
            if (items_[static_cast<size_t>(i)].selected) {
                out[written++] = i;
            }
        }
        result = written;
        break;
    }
    case LB_SELITEMRANGE: {
        // Multiple selection only: first item in the low word of LParam, last in the high word.
        if (!multiSelect_) {
            result = LB_ERR;
            break;
        }
        // Each end has 16 bits, so only rows up to 65535 can be reached this way. SelectRange puts
        // the ends in order and cuts them to the list.
        const int first = LoWord(static_cast<uintptr_t>(message.LParam));
        const int last = HiWord(static_cast<uintptr_t>(message.LParam));
        SelectRange(first, last, message.WParam != 0);
        result = LB_OKAY;
        break;
    }
    case LB_SETTOPINDEX:
        // Index 0 is accepted in an empty list, where it is the only meaningful top row.
        if (!ValidIndex(index) && !(index == 0 && ItemCount() == 0)) {
            result = LB_ERR;
            break;
        }
        SetTop(index);
        result = LB_OKAY;
        break;
    case LB_GETTOPINDEX:
        result = topIndex_;
        break;
    case LB_SETCARETINDEX:
        if (!ValidIndex(index)) {
            result = LB_ERR;
            break;
        }
        SetCaret(index);
        // In a single-selection list the selection follows the caret, so the two cannot drift
        // apart here.
        if (!multiSelect_) {
            SelectOnly(index);
        }
        MakeVisible(index);
        result = LB_OKAY;
        break;
    case LB_GETCARETINDEX:
        // In a list that has items but no caret yet, the first item is given as the caret;
        // caretIndex_ itself stays -1.
        result = caretIndex_ < 0 && ItemCount() > 0 ? 0 : caretIndex_;
        break;
    case LB_SETANCHORINDEX:
        if (ValidIndex(index)) {
            anchorIndex_ = index;
            result = LB_OKAY;
        } else {
            result = LB_ERR;
        }
        break;
    case LB_GETANCHORINDEX:
        result = anchorIndex_;
        break;
    case LB_GETITEMRECT: {
        Rect* r = reinterpret_cast<Rect*>(message.LParam);
        if (!r || !(ValidIndex(index) || (index == 0 && ItemCount() == 0))) {
            result = LB_ERR;
            break;
        }
        const int rowHeight = RowHeight();
        // Items scrolled out of view get a rectangle outside the client area: index 2 with top row
        // 5 and rows of 16 starts at -48. The 64-bit product is limited to half the int range so
        // that adding the row height cannot overflow.
        const int64_t top = (int64_t{index} - topIndex_) * rowHeight;
        const int clampedTop = static_cast<int>(
            std::clamp<int64_t>(top, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
        *r = {-horizontalPos_, clampedTop, std::max(ClientRect().Width(), horizontalExtent_) - horizontalPos_,
              clampedTop + rowHeight};
        result = LB_OKAY;
        break;
    }
    case LB_SETITEMHEIGHT: {
        const int height = LoWord(static_cast<uintptr_t>(message.LParam));
        if (height <= 0 || height > 255) {
            result = LB_ERR;
            break;
        }
        // From now on this height replaces the measured one, also after a change of font.
        // Whole-row height and scroll bars depend on it and are worked out again.
        itemHeight_ = height;
        AdjustIntegralHeight();
        UpdateScrollBars();
        Invalidate();
        result = LB_OKAY;
        break;
    }
    case LB_GETITEMHEIGHT:
        result = RowHeight();
        break;
    case LB_SETTABSTOPS: {
        // WParam stops in dialog units at LParam; none restores the default stops.
        const int count = index;
        if (count < 0 || (count > 0 && !message.LParam)) {
            result = 0;
            break;
        }
        ApplyTabStops(count, reinterpret_cast<const int*>(message.LParam));
        result = 1;
        break;
    }
    case LB_SETHORIZONTALEXTENT:
        // The parameter is unsigned and may be wider than int, so it is limited before the
        // conversion.
        horizontalExtent_ = static_cast<int>(std::min<uintptr_t>(message.WParam, std::numeric_limits<int>::max()));
        UpdateScrollBars();
        Invalidate();
        result = 0;
        break;
    case LB_GETHORIZONTALEXTENT:
        result = horizontalExtent_;
        break;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
        // From the item after WParam (-1: from the start) round the end, ignoring case; a prefix or the whole.
        const std::string wanted = textOf(message.LParam);
        const int count = ItemCount();
        const int start = ValidIndex(index) ? index : -1;
        result = LB_ERR;
        for (int step = 1; step <= count; ++step) {
            // The item after start comes first and start itself last, so a search can continue
            // from its previous hit. With start -1 the first step gives 0.
            const int i = (start + step) % count;
            const std::string& text = items_[static_cast<size_t>(i)].text;
            if (message.Msg == LB_FINDSTRING ? startsWithNoCase(text, wanted) : CompareText(text, wanted) == 0) {
                result = i;
                break;
            }
        }
        break;
    }
    case LB_ITEMFROMPOINT: {
        // The nearest item in the low word; the high word is 1 when the point lies outside the client area.
        const Point p = PointFromLParam(message.LParam);
        const bool outside = !ClientRect().Contains(p);
        int item = ItemAtPos(p, true);
        if (item < 0) {
            // A point beside or below the items is matched by its height alone and then clamped:
            // with top row 0, three items and rows of 16, Y = 100 gives 6 and so item 2.
            item = std::clamp(topIndex_ + (p.Y < 0 ? -1 : p.Y / RowHeight()), 0, std::max(0, ItemCount() - 1));
        }
        // The high word is also 1 for a point inside the client area but below the last item,
        // where the low word still names the nearest one.
        result = MakeLParam(item, outside || ItemAtPos(p, true) < 0 ? 1 : 0);
        break;
    }
    default:
        CustomControl::WndProc(message);
        break;
    }
}

} // namespace kx::fw

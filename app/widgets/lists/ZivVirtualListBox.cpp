/*
 * Runs a list box that stores no item text: it keeps a count, a top row, an active row and a
 * focused row, and asks its owner through events for text, colours and status as rows are painted.
 * Window messages enter WndProc, which hands them to the key, mouse, scroll and LB_ handlers;
 * these move the indexes through methods such as SetItemIndex and ForceTopIndex, which invalidate
 * rows for Paint to redraw. Row height, visible rows and scroll range depend on one another and
 * are rebuilt together by vlbRecalc. With multiple selection the owner holds the selected state,
 * so OnSelect and OnIsSelected must be assigned or the dispatchers throw.
 */
#include "app/widgets/lists/ZivVirtualListBox.h"

#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/ZivStrings.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Format.h"
#include "framework/Input.h"
#include "framework/ScrollBars.h"
#include "framework/SystemMetrics.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace kx::widgets {

namespace {

// Component-set strings the list uses.
constexpr uint16_t kNotAssignedText = 30279;
constexpr uint16_t kDesignSampleText = 30280;
constexpr uint16_t kAlphabetText = 30281;
constexpr uint16_t kRowSampleText = 30282;

// Scroll positions are 16-bit: counts above this are scaled.
constexpr int32_t kLargestUnscaled = 32767;

// Characters a horizontal page moves.
constexpr int32_t kHorzPage = 10;

// Controller commands answered by the list, and those that extend a multiple selection.
bool IsExtendCommand(uint16_t command) {
    switch (command) {
    case ccExtendDown:
    case ccExtendEnd:
    case ccExtendHome:
    case ccExtendPgDn:
    case ccExtendPgUp:
    case ccExtendUp:
        return true;
    default:
        return false;
    }
}

// Saturates instead of wrapping: a row far from the view can lie billions of pixels away, and a
// wrapped value could land back on the visible area.
int ClampToInt(int64_t value) {
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int32_t ClampIndex(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

TZivCustomVirtualListBox::TZivCustomVirtualListBox(fw::Component* owner)
    : TZivCustomControlEx(owner), headerColor_(std::make_unique<TZivColors>(fw::clBtnText, fw::clBtnFace)),
      protectColor_(std::make_unique<TZivColors>(fw::clWhite, fw::clRed)),
      selectColor_(std::make_unique<TZivColors>(fw::clHighlightText, fw::clHighlight)) {
    // The three colour pairs are separate objects that can be changed in place, so each one
    // reports back to have the list repainted.
    for (TZivColors* colors : {headerColor_.get(), protectColor_.get(), selectColor_.get()}) {
        colors->SetOnColorChange([this](fw::Object* sender) { ColorChanged(sender); });
    }
    // The list paints every pixel of its client area itself.
    SetControlStyle(ControlStyle() | fw::csOpaque);
    SetAlign(fw::Align::alNone);
    SetColor(fw::clWindow);
    SetCtl3D(true);
    SetBounds(Left(), Top(), 100, 150);
    SetParentColor(false);
    SetParentCtl3D(true);
    SetParentFont(true);
    SetTabStop(true);
    fillColor_ = GetColor();
}

TZivCustomVirtualListBox::~TZivCustomVirtualListBox() = default;

// Properties.

void TZivCustomVirtualListBox::SetAutoRowHeight(bool value) {
    if (value == autoRowHeight_) {
        return;
    }
    // Switching this off keeps the current rowHeight_; switching it on measures the font again
    // through vlbCalcFontFields.
    autoRowHeight_ = value;
    if (value) {
        vlbRecalc(true);
    }
}

void TZivCustomVirtualListBox::SetBorderStyle(fw::BorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        // The border is part of the window style that CreateParams sets, so an existing window has
        // to be rebuilt to show the change. SetScrollBars recreates the window for the same
        // reason.
        if (HandleAllocated()) {
            RecreateWnd();
        }
    }
}

void TZivCustomVirtualListBox::SetColumns(uint8_t value) {
    if (value == columns_) {
        return;
    }
    columns_ = value;
    // The offset may run from 0 to columns_, so a smaller column count can pull it back: offset 40
    // with columns cut to 25 becomes 25.
    horzOffset_ = std::min<int32_t>(horzOffset_, columns_);
    vlbInitScrollInfo();
    Refresh();
}

void TZivCustomVirtualListBox::SetHeader(const std::string& value) {
    if (value == header_) {
        return;
    }
    header_ = value;
    // At design time the header text decides whether the band shows; at run time text and
    // visibility are set independently.
    if (Designing()) {
        SetShowHeader(!header_.empty());
    }
    Invalidate();
}

void TZivCustomVirtualListBox::SetIntegralHeight(bool value) {
    const fw::Align align = GetAlign();
    // With these alignments the flag cannot be changed, and SetBounds clears it, so that
    // vlbAdjustIntegralHeight does not trim the height of an aligned list.
    if (align == fw::Align::alLeft || align == fw::Align::alRight || align == fw::Align::alClient) {
        return;
    }
    if (value == integralHeight_) {
        return;
    }
    integralHeight_ = value;
    if (value) {
        vlbRecalc(true);
    }
}

void TZivCustomVirtualListBox::SetMultiSelect(bool value) {
    // The selection model is fixed once the list runs.
    if (Designing() || Loading()) {
        multiSelect_ = value;
    }
}

void TZivCustomVirtualListBox::SetOwnerDraw(bool value) {
    if (value != ownerDraw_) {
        ownerDraw_ = value;
        Refresh();
    }
}

void TZivCustomVirtualListBox::SetRowHeight(int32_t value) {
    // A row is at least one pixel high: every row calculation divides by it.
    value = std::max<int32_t>(1, value);
    if (value == rowHeight_) {
        return;
    }
    rowHeight_ = value;
    // A height set by hand ends automatic sizing, otherwise vlbCalcFontFields would overwrite it
    // at once in the vlbRecalc below. While loading, the flag keeps its own value.
    if (!Loading()) {
        autoRowHeight_ = false;
    }
    vlbRecalc(true);
}

void TZivCustomVirtualListBox::SetScrollBars(TZivScrollBars value) {
    if (value != scrollBars_) {
        scrollBars_ = value;
        if (HandleAllocated()) {
            RecreateWnd();
        }
    }
}

void TZivCustomVirtualListBox::SetShowHeader(bool value) {
    if (value != showHeader_) {
        // The header takes the space of one row, so toggling it changes visibleRows_ and with it
        // the scroll range; a plain repaint would not do.
        showHeader_ = value;
        vlbRecalc(true);
    }
}

void TZivCustomVirtualListBox::SetUseTabStops(bool value) {
    if (value != useTabStops_) {
        useTabStops_ = value;
        Refresh();
    }
}

void TZivCustomVirtualListBox::ColorChanged(fw::Object*) {
    Refresh();
}

void TZivCustomVirtualListBox::Refresh() {
    if (HandleAllocated()) {
        Invalidate();
    }
}

void TZivCustomVirtualListBox::SetBounds(int left, int top, int width, int height) {
    const fw::Align align = GetAlign();
    if (align == fw::Align::alLeft || align == fw::Align::alRight || align == fw::Align::alClient) {
        integralHeight_ = false;
    }
    TZivCustomControlEx::SetBounds(left, top, width, height);
}

// Window.

void TZivCustomVirtualListBox::CreateParams(fw::CreateParamsRec& params) {
    // The base fills in the parameters first; the style bits below are then added to what it set.
    TZivCustomControlEx::CreateParams(params);
    if (scrollBars_ == TZivScrollBars::ssVertical || scrollBars_ == TZivScrollBars::ssBoth) {
        params.Style |= fw::WS_VSCROLL;
    }
    if (scrollBars_ == TZivScrollBars::ssHorizontal || scrollBars_ == TZivScrollBars::ssBoth) {
        params.Style |= fw::WS_HSCROLL;
    }
    if (borderStyle_ == fw::BorderStyle::bsSingle) {
        // The sunken edge needs both new-style controls and Ctl3D; in other cases a bordered list
        // gets the thin frame. This dependence on Ctl3D is why CM_CTL3DCHANGED rebuilds a bordered
        // window.
        if (fw::NewStyleControls() && Ctl3D()) {
            params.ExStyle |= fw::WS_EX_CLIENTEDGE;
        } else {
            params.Style |= fw::WS_BORDER;
        }
    }
}

void TZivCustomVirtualListBox::CreateWnd() {
    TZivCustomControlEx::CreateWnd();
    // These flags record which bars the window was created with; the scroll code tests them rather
    // than scrollBars_. They must be set before vlbRecalc, which fills in the bar ranges.
    hasVertBar_ = scrollBars_ == TZivScrollBars::ssVertical || scrollBars_ == TZivScrollBars::ssBoth;
    hasHorzBar_ = scrollBars_ == TZivScrollBars::ssHorizontal || scrollBars_ == TZivScrollBars::ssBoth;
    lastIndex_ = numItems_ - 1;
    focusedIndex_ = 0;
    vlbRecalc(false);
}

// Font fields, integral height and the scroll bars.

void TZivCustomVirtualListBox::vlbCalcFontFields() {
    // Measuring text needs the window's canvas. Until a window exists the old metrics stay, and
    // CreateWnd runs the calculation again.
    if (!HandleAllocated()) {
        return;
    }
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    if (autoRowHeight_ && !Loading()) {
        // The floor of 1 protects the divisions by rowHeight_, even if rowExtra_ is negative
        // enough to cancel the text height.
        rowHeight_ = std::max(1, canvas.TextHeight(GetZivStr(kRowSampleText)) + rowExtra_);
    }
    // Counts whole rows only, less one for the header: a client height of 150 with rows of 16
    // gives 9, or 8 with a header. It never falls below 1, so a very small window still has a row
    // to work with.
    visibleRows_ = std::max(1, ClientHeight() / rowHeight_ - (showHeader_ ? 1 : 0));
    const std::string alphabet = GetZivStr(kAlphabetText);
    // A quarter of the average character width, the horizontal dialog unit in which tab stops are
    // given. If the string had 52 characters and measured 416 pixels, the average would be 8 and
    // the unit 2.
    tabUnit_ = (canvas.TextWidth(alphabet) / static_cast<int>(alphabet.size())) / 4;
}

void TZivCustomVirtualListBox::vlbAdjustIntegralHeight() {
    // The trimming happens at design time only; a running list keeps the height it is given.
    if (!Designing() || Loading() || !integralHeight_ || !HandleAllocated()) {
        return;
    }
    // The remainder is the part row at the bottom: 150 pixels with rows of 16 leave 6, so the
    // control shrinks by 6 and shows exactly 144. If the resize leads back into vlbRecalc, the
    // remainder is then zero and the adjustment ends.
    const int extra = ClientHeight() % rowHeight_;
    if (extra != 0) {
        SetHeight(Height() - extra);
    }
}

void TZivCustomVirtualListBox::vlbRecalc(bool refresh) {
    // The metrics are computed twice on purpose. The height adjustment needs the new rowHeight_,
    // and the adjusted height in turn changes visibleRows_, which the scroll range below depends
    // on.
    vlbCalcFontFields();
    vlbAdjustIntegralHeight();
    vlbCalcFontFields();
    vlbInitScrollInfo();
    if (refresh) {
        Refresh();
    }
}

void TZivCustomVirtualListBox::vlbInitScrollInfo() {
    scrollDivisor_ = 1;
    if (numItems_ < visibleRows_) {
        scrollLimit_ = 1;
    } else if (numItems_ > kLargestUnscaled) {
        // Doubling the quotient keeps the scaled range within 16 bits. For 100000 items, 100000 /
        // 32768 is 3, the divisor is 6 and the limit 16666. For 65535 items the divisor is 2 and
        // the limit 32767, the largest that fits.
        scrollDivisor_ = (numItems_ / 32768) * 2;
        scrollLimit_ = numItems_ / scrollDivisor_;
    } else {
        scrollLimit_ = numItems_;
    }
    // The range is emptied when there is no vertical bar or, at run time, when all rows fit. The
    // limit of 1 set above therefore survives only at design time.
    if (!(hasVertBar_ && (numItems_ > visibleRows_ || Designing()))) {
        scrollLimit_ = 0;
    }
    if (!HandleAllocated()) {
        return;
    }
    if (hasVertBar_) {
        fw::ScrollInfo info;
        info.Mask = fw::SIF_RANGE | fw::SIF_PAGE | fw::SIF_POS;
        info.Min = 0;
        // The bar's maximum is inclusive, hence one less than the limit. The page is given in rows
        // even when the range is scaled, which VScrollMessage has to allow for at the end of the
        // track.
        info.Max = scrollLimit_ - 1;
        info.Page = static_cast<uint32_t>(visibleRows_);
        info.Pos = vlbScaleDown(topIndex_);
        info.TrackPos = info.Pos;
        fw::SetScrollInfo(Handle(), fw::SB_VERT, info, true);
    }
    if (hasHorzBar_) {
        // The range is set without redrawing, as the position call after it redraws the bar once
        // for both.
        fw::SetScrollRange(Handle(), fw::SB_HORZ, 0, columns_, false);
        fw::SetScrollPos(Handle(), fw::SB_HORZ, horzOffset_, true);
    }
}

void TZivCustomVirtualListBox::vlbSetVScrollPos() {
    if (HandleAllocated() && hasVertBar_) {
        fw::SetScrollPos(Handle(), fw::SB_VERT, vlbScaleDown(topIndex_), true);
    }
}

// Public operations.

void TZivCustomVirtualListBox::BeginUpdate() {
    // Calls nest: Paint returns at once while the count is above zero, and the EndUpdate that
    // brings it back to zero repaints the list.
    ++updateCount_;
}

void TZivCustomVirtualListBox::EndUpdate() {
    if (updateCount_ <= 0) {
        // The count is put back to zero before throwing, so that later, properly paired calls
        // still work.
        updateCount_ = 0;
        throw fw::Exception("Mismatched BeginUpdate/EndUpdate");
    }
    if (--updateCount_ == 0) {
        Refresh();
    }
}

void TZivCustomVirtualListBox::CenterCurrentLine() {
    if (itemIndex_ != -1) {
        CenterLine(itemIndex_);
    }
}

void TZivCustomVirtualListBox::CenterLine(int32_t index) {
    if (index >= 0) {
        // With 9 visible rows, centring row 50 makes 46 the top row and leaves four rows on either
        // side. Near the start the result is held at 0, and near the end ForceTopIndex moves it
        // back to the last full page.
        SetTopIndex(std::max<int32_t>(0, index - visibleRows_ / 2));
    }
}

int64_t TZivCustomVirtualListBox::RowTop(int32_t index, bool countHeader) const {
    // Computed in 64 bits, because an index difference times the row height can exceed an int.
    // With top row 10, rows of 16 and a header, row 12 starts at (12 - 10 + 1) * 16 = 48. Rows
    // above the view come out negative unless the header's row makes up for it.
    return (int64_t{index} - topIndex_ + (countHeader && showHeader_ ? 1 : 0)) * rowHeight_;
}

void TZivCustomVirtualListBox::InvalidateItem(int32_t index) {
    // Rows out of view, -1 and indexes past the end are dropped here, so callers can pass an old
    // or missing index without checking it first.
    if (!HandleAllocated() || index < topIndex_ || int64_t{index} >= int64_t{topIndex_} + visibleRows_ ||
        index > lastIndex_) {
        return;
    }
    const int top = ClampToInt(RowTop(index, true));
    InvalidateRect({0, top, ClientWidth(), top + rowHeight_});
}

void TZivCustomVirtualListBox::DrawItem(int32_t index) {
    InvalidateItem(index);
    if (HandleAllocated()) {
        // Forces the repaint now instead of when the queue is next idle; other areas already
        // waiting are painted with it.
        Update();
    }
}

void TZivCustomVirtualListBox::Scroll(int32_t hDelta, int32_t vDelta) {
    if (hDelta != 0) {
        vlbHScrollPrim(hDelta);
    }
    if (vDelta != 0) {
        vlbVScrollPrim(vDelta);
    }
}

void TZivCustomVirtualListBox::SetTabStops(std::span<const int32_t> tabs) {
    // The window is created first because tabUnit_ is measured only when there is one; without it
    // the stops would be converted with an unmeasured unit.
    HandleNeeded();
    // Stops beyond the capacity of the array are dropped without an error.
    tabStopCount_ = std::min<size_t>(tabs.size(), kMaxTabStops);
    for (size_t i = 0; i < tabStopCount_; ++i) {
        tabStops_[i] = TabStopPixels(tabs[i]);
    }
    Refresh();
}

int32_t TZivCustomVirtualListBox::TabStopPixels(int32_t dialogUnits) const {
    // Stops far out of any row stay far out instead of overflowing.
    return ClampIndex(int64_t{dialogUnits} * tabUnit_);
}

int32_t TZivCustomVirtualListBox::ItemAtPos(fw::Point pos, bool existing) {
    // The flag picks the answer for a point that hits no item. With existing set it is -1;
    // otherwise the header gives 0, the space after the last item gives numItems_, and a point
    // below the client area gives lastIndex_. Callers that pass false must therefore cope with an
    // index one past the end.
    if (pos.Y < HeaderHeight()) {
        return existing ? -1 : 0;
    }
    if (pos.Y < ClientHeight()) {
        // With rows of 16, top row 10 and a header, y = 50 gives 50 / 16 = 3, then 3 + 10 - 1 =
        // 12.
        int64_t index = int64_t{pos.Y / rowHeight_} + topIndex_ - (showHeader_ ? 1 : 0);
        // A partial row at the bottom counts as the last whole one.
        index = std::min<int64_t>(index, int64_t{topIndex_} + visibleRows_ - 1);
        if (index <= lastIndex_) {
            return static_cast<int32_t>(index);
        }
        return existing ? -1 : numItems_;
    }
    return existing ? -1 : lastIndex_;
}

// Item count.

void TZivCustomVirtualListBox::InternalSetNumItems(int32_t value, bool repaint, bool adjust) {
    // A negative count asks for the largest list allowed.
    if (value < 0) {
        value = kMaxItems;
    }
    if (value == numItems_) {
        return;
    }
    const int32_t oldCount = numItems_;
    numItems_ = value;
    lastIndex_ = value - 1;
    horzOffset_ = 0;
    // InsertItemsAt and DeleteItemsAt pass adjust as false because they move the active item and
    // the top row themselves; a plain change of count has both corrected here.
    if (adjust && !Loading()) {
        if (itemIndex_ >= numItems_) {
            SetItemIndex(-1);
        }
        if (int64_t{topIndex_} + visibleRows_ <= numItems_) {
            ForceTopIndex(topIndex_, false);
        } else {
            // The view would run past the new end. The last index is passed as the top row, and
            // ForceTopIndex turns it into the top of the last full page, without a slide.
            ForceTopIndex(numItems_ - 1, true);
        }
    }
    // If the list filled the view both before and after, the rows on show keep their numbers and
    // need no repaint here. With 9 visible rows, going from 100 to 200 items draws nothing, while
    // going from 5 to 200 does.
    if (repaint && (visibleRows_ >= numItems_ || visibleRows_ >= oldCount)) {
        Refresh();
    }
    // Done last, since the scroll position it writes comes from the top row settled above.
    vlbInitScrollInfo();
}

fw::Rect TZivCustomVirtualListBox::ScrollRows(const fw::Rect& area, int64_t shift, bool smooth) {
    // Moves the pixels of the area by the shift, down when positive, and returns the uncovered
    // part for the caller to invalidate. The list's state, topIndex_ above all, must already hold
    // the new values, because a smooth slide paints from it on the way.
    if (area.IsEmpty() || shift == 0) {
        return {};
    }
    // A shift of a whole area or more leaves no pixels worth moving, so all of it is returned for
    // repainting. It also means that the narrowing to int below cannot lose anything.
    if (shift >= area.Height() || -shift >= area.Height()) {
        return area;
    }
    const int dy = static_cast<int>(shift);
    // A smooth slide moves the rows in a few steps, painting between them.
    const int steps = smooth ? std::min(4, std::abs(dy)) : 1;
    int moved = 0;
    for (int i = 1; i <= steps; ++i) {
        // Each step is the difference between two rounded totals, so rounding errors do not add
        // up. For a shift of 50 in 4 steps the moves are 12, 13, 12 and 13, exactly 50 together.
        const int step = dy * i / steps - moved;
        if (step == 0) {
            continue;
        }
        fw::ScrollWindowEx(Handle(), 0, step, &area, &area, nullptr, 0);
        moved += step;
        // The gap left by the last step is not painted here; it is the return value.
        if (i < steps) {
            fw::Rect gap = step > 0 ? fw::Rect{area.Left, area.Top, area.Right, area.Top + moved}
                                    : fw::Rect{area.Left, area.Bottom + moved, area.Right, area.Bottom};
            GetCanvas().GetBrush().SetColor(fillColor_);
            InvalidateRect(gap);
            Update();
        }
    }
    return dy > 0 ? fw::Rect{area.Left, area.Top, area.Right, area.Top + dy}
                  : fw::Rect{area.Left, area.Bottom + dy, area.Right, area.Bottom};
}

void TZivCustomVirtualListBox::InsertItemsAt(int32_t items, int32_t index) {
    // An index equal to numItems_ is valid and appends.
    if (items <= 0 || index < 0 || index > numItems_) {
        return;
    }
    // The count stops at the largest the list holds.
    items = static_cast<int32_t>(std::min<int64_t>(items, int64_t{kMaxItems} - numItems_));
    if (items == 0) {
        return;
    }
    const int32_t remembered = itemIndex_;
    // The active index is set aside while the rows are renumbered; otherwise the Update below
    // could paint whichever row now bears the old number as the active one.
    itemIndex_ = -1;
    InternalSetNumItems(numItems_ + items, false, false);
    // Insertions below the view need no drawing. Those above it do: topIndex_ keeps its number, so
    // the rows on show slide down and earlier ones take their place.
    if (updateCount_ == 0 && HandleAllocated() && int64_t{index} - topIndex_ < visibleRows_) {
        fw::Rect area{0, HeaderHeight(), ClientWidth(), ClientHeight()};
        // Only whole rows are scrolled; with rows of 16, a bottom edge at 150 is cut to 144. A
        // copied part row would leave a cut-off line of text.
        area.Bottom = area.Bottom / rowHeight_ * rowHeight_;
        if (index > topIndex_) {
            area.Top = ClampToInt(RowTop(index, true));
        }
        InvalidateRect(ScrollRows(area, int64_t{items} * rowHeight_, false));
        Update();
    }
    if (remembered != -1) {
        // The active item moves along when rows go in at or before it: with item 5 active,
        // inserting 3 at row 5 makes it 8, while inserting at row 6 leaves it at 5.
        const int64_t moved = index <= remembered ? int64_t{remembered} + items : remembered;
        itemIndex_ = static_cast<int32_t>(std::min<int64_t>(moved, lastIndex_));
        vlbSetFocusedIndex(itemIndex_);
        InvalidateItem(itemIndex_);
    }
}

void TZivCustomVirtualListBox::DeleteItemsAt(int32_t items, int32_t index) {
    if (items <= 0 || !IsValidIndex(index)) {
        return;
    }
    // A run past the end is cut to what exists: deleting 5 from row 8 of a 10-item list removes 2.
    items = static_cast<int32_t>(std::min<int64_t>(items, int64_t{numItems_} - index));
    const int32_t remembered = itemIndex_;
    itemIndex_ = -1;
    if (updateCount_ == 0 && HandleAllocated()) {
        // The active row is repainted without its highlight before the scroll, because scrolling
        // copies pixels and would carry the old highlight to another row.
        InvalidateItem(remembered);
        Update();
    }
    InternalSetNumItems(numItems_ - items, false, false);
    if (updateCount_ == 0 && HandleAllocated() && int64_t{index} - topIndex_ < visibleRows_) {
        fw::Rect area{0, HeaderHeight(), ClientWidth(), ClientHeight()};
        area.Bottom = area.Bottom / rowHeight_ * rowHeight_;
        if (index > topIndex_) {
            area.Top = ClampToInt(RowTop(index, true));
        }
        // The negative shift moves the rows below the deletion up, and the uncovered strip at the
        // bottom is painted with the rows that follow.
        InvalidateRect(ScrollRows(area, -int64_t{items} * rowHeight_, false));
        Update();
    }
    // Deleting at or above the active item leaves none.
    itemIndex_ = (remembered == -1 || index <= remembered) ? -1 : remembered;
    if (itemIndex_ != -1) {
        InvalidateItem(itemIndex_);
    }
    // The shorter list may no longer fill the view from this top row; if so, the view goes back to
    // the last full page.
    if (int64_t{topIndex_} + visibleRows_ > numItems_) {
        ForceTopIndex(numItems_ - 1, true);
    } else {
        ForceTopIndex(topIndex_, false);
    }
}

// The active item and the top row.

void TZivCustomVirtualListBox::SetItemIndex(int32_t index) {
    // Out-of-range values are pulled in rather than refused: anything past the end becomes the
    // last item, and anything below -1 becomes -1, no active item.
    if (index > lastIndex_) {
        index = lastIndex_;
    }
    if (index < -1) {
        index = -1;
    }
    if (index == itemIndex_) {
        return;
    }
    const int32_t old = itemIndex_;
    InvalidateItem(old);
    // With no active item before, -1 deselects every item: the owner's selection starts afresh.
    DoOnSelect(old, false);
    itemIndex_ = index;
    if (HandleAllocated()) {
        // The old row is painted without its highlight before vlbMakeItemVisible can scroll, since
        // a scroll would copy the highlighted pixels along.
        Update();
    }
    // In the designer only the index is stored: no scrolling, no selection events and no click.
    if (Designing()) {
        return;
    }
    if (index != -1) {
        // The row is scrolled into view before the owner is told of the selection, so a handler
        // already finds it on show.
        vlbMakeItemVisible(index);
        DoOnSelect(index, true);
    }
    // With no active item the focus falls back to the first row.
    vlbSetFocusedIndex(index == -1 ? 0 : index);
    DrawItem(index);
    // A change by key or by program is reported as a click. While the mouse is captured, as during
    // TrackPress, none is raised here.
    if (!MouseCapture()) {
        SimulatedClick();
    }
}

void TZivCustomVirtualListBox::SetTopIndex(int32_t index) {
    // The designer keeps the top row where it is; callers that must scroll regardless use
    // ForceTopIndex directly.
    if (!Designing() && index != topIndex_) {
        ForceTopIndex(index, false);
    }
}

void TZivCustomVirtualListBox::ForceTopIndex(int32_t index, bool thumbTracking) {
    if (!IsValidIndex(index)) {
        return;
    }
    const int32_t old = topIndex_;
    int64_t top = index;
    // The last page is kept full: with 100 items and 9 visible rows, asking for row 95 gives 99 -
    // 9 + 1 = 91. In a list shorter than the view the result is negative and becomes 0 below.
    if (top + visibleRows_ - 1 > lastIndex_) {
        top = int64_t{lastIndex_} - visibleRows_ + 1;
    }
    topIndex_ = static_cast<int32_t>(std::max<int64_t>(0, top));
    // Nothing moved, so neither drawing nor OnTopIndexChanged follows.
    if (topIndex_ == old) {
        return;
    }
    vlbSetVScrollPos();
    if (HandleAllocated()) {
        fw::Rect rows{0, HeaderHeight(), ClientWidth(), ClientHeight()};
        rows = rows.Intersect(fw::Rect{0, 0, ClientWidth(), ClientHeight()});
        fw::Rect whole = rows;
        whole.Bottom = rows.Bottom / rowHeight_ * rowHeight_;
        // The part row under the last whole one does not take part in the scroll and is
        // invalidated on its own below.
        const fw::Rect strip{rows.Left, std::max(whole.Bottom, rows.Top), rows.Right, rows.Bottom};
        int64_t shiftRows = int64_t{old} - topIndex_;
        // A jump longer than the view has no rows in common with the old one, so the shift is
        // capped at one view, enough for ScrollRows to return the whole area.
        if (shiftRows > visibleRows_ || -shiftRows > visibleRows_) {
            shiftRows = shiftRows > 0 ? visibleRows_ : -visibleRows_;
        }
        Update();
        // While the thumb is dragged the slide is skipped, as each new position would have to wait
        // for the last one to finish its steps.
        InvalidateRect(ScrollRows(whole, shiftRows * rowHeight_, smoothScroll_ && !thumbTracking));
        if (!strip.IsEmpty()) {
            InvalidateRect(strip);
        }
        DoOnTopIndexChanged(topIndex_);
        Update();
        vlbSetFocusedIndex(itemIndex_);
        return;
    }
    vlbSetFocusedIndex(itemIndex_);
    DoOnTopIndexChanged(topIndex_);
}

void TZivCustomVirtualListBox::vlbMakeItemVisible(int32_t index) {
    // Scrolls no further than needed: a row above the view becomes the top one, a row below it the
    // last. With 9 visible rows from row 10, showing row 25 makes 17 the top.
    if (index < topIndex_) {
        SetTopIndex(index);
    } else if (int64_t{index} > int64_t{topIndex_} + visibleRows_ - 1) {
        SetTopIndex(std::max<int32_t>(0, index - (visibleRows_ - 1)));
    }
}

void TZivCustomVirtualListBox::vlbVScrollPrim(int64_t delta) {
    int64_t top = int64_t{topIndex_} + delta;
    // The highest top row that still fills the view: 91 for 100 items and 9 visible rows. It is
    // negative for a short list, which ends up at 0.
    const int64_t lastTop = int64_t{lastIndex_} - (visibleRows_ - 1);
    if (top > lastTop) {
        top = visibleRows_ - 1 >= lastIndex_ ? 0 : lastTop;
    }
    if (top < 0) {
        top = 0;
    }
    SetTopIndex(static_cast<int32_t>(top));
}

void TZivCustomVirtualListBox::SetHorzOffset(int32_t value) {
    // Clamping here lets the scroll handlers pass raw positions and deltas without checking them.
    value = std::clamp<int32_t>(value, 0, columns_);
    if (value == horzOffset_) {
        return;
    }
    horzOffset_ = value;
    if (HandleAllocated() && hasHorzBar_) {
        fw::SetScrollPos(Handle(), fw::SB_HORZ, horzOffset_, true);
    }
    Refresh();
}

void TZivCustomVirtualListBox::vlbHScrollPrim(int32_t delta) {
    SetHorzOffset(ClampIndex(int64_t{horzOffset_} + delta));
}

void TZivCustomVirtualListBox::VScrollMessage(int code, int pos) {
    switch (code) {
    case fw::SB_LINEUP:
        vlbVScrollPrim(-1);
        break;
    case fw::SB_LINEDOWN:
        vlbVScrollPrim(1);
        break;
    case fw::SB_PAGEUP:
        // A page is one row short of the view, so one row stays on show as a point of reference.
        vlbVScrollPrim(-(visibleRows_ - 1));
        break;
    case fw::SB_PAGEDOWN:
        vlbVScrollPrim(visibleRows_ - 1);
        break;
    case fw::SB_THUMBPOSITION:
    case fw::SB_THUMBTRACK: {
        int64_t top = 0;
        // The bar's page is in rows while its range is in scaled steps, so the thumb stops at
        // ScrollLimit - VisibleRows: from there on it shows the last page.
        if (pos <= 0) {
            top = 0;
        } else if (pos >= int64_t{scrollLimit_} - visibleRows_) {
            // The end is computed, not scaled up. With 100000 items, divisor 6, limit 16666 and 10
            // visible rows, the thumb stops at 16656; times 6 that is 99936, whereas the last page
            // starts at 99990.
            top = visibleRows_ < numItems_ ? int64_t{lastIndex_} - (visibleRows_ - 1) : 0;
        } else {
            top = std::min<int64_t>(vlbScaleUp(pos), lastIndex_);
        }
        ForceTopIndex(static_cast<int32_t>(top), true);
        break;
    }
    default:
        break;
    }
}

void TZivCustomVirtualListBox::HScrollMessage(int code, int pos) {
    switch (code) {
    case fw::SB_LINELEFT:
        vlbHScrollPrim(-1);
        break;
    case fw::SB_LINERIGHT:
        vlbHScrollPrim(1);
        break;
    case fw::SB_PAGELEFT:
        // Horizontal steps count characters of text, not pixels, because horzOffset_ is where
        // TextFromOffset starts to cut.
        vlbHScrollPrim(-kHorzPage);
        break;
    case fw::SB_PAGERIGHT:
        vlbHScrollPrim(kHorzPage);
        break;
    case fw::SB_THUMBPOSITION:
    case fw::SB_THUMBTRACK:
        SetHorzOffset(pos);
        break;
    default:
        break;
    }
}

// Event dispatchers.

const char* TZivCustomVirtualListBox::DoOnGetItem(int32_t index) {
    std::string text;
    if (OnGetItem) {
        OnGetItem(this, index, text);
    } else {
        text = fw::Format(GetZivStr(Designing() ? kDesignSampleText : kNotAssignedText), {index});
    }
    // Text longer than the buffer is cut. The returned pointer refers to the list's own buffer,
    // which the next call overwrites, so a caller must copy the text before asking for another
    // item.
    const size_t length = std::min<size_t>(text.size(), kItemBufferChars);
    std::memcpy(itemBuffer_.data(), text.data(), length);
    itemBuffer_[length] = '\0';
    return itemBuffer_.data();
}

void TZivCustomVirtualListBox::DoOnGetItemColor(int32_t index, fw::Color& fg, fw::Color& bg) {
    if (OnGetItemColor) {
        OnGetItemColor(this, index, fg, bg);
    }
}

bool TZivCustomVirtualListBox::DoOnGetItemStatus(int32_t index) {
    bool protect = false;
    if (OnGetItemStatus) {
        OnGetItemStatus(this, index, protect);
    }
    return protect;
}

bool TZivCustomVirtualListBox::DoOnIsSelected(int32_t index) {
    // The designer shows the first row as selected, so that the selection colours can be seen.
    if (Designing()) {
        return index == 0;
    }
    // With single selection the active item is the selection. With multiple selection this is
    // merely the value handed to the owner, whose answer counts.
    bool selected = index == itemIndex_;
    if (multiSelect_) {
        if (!OnIsSelected) {
            throw EOnIsSelectedNotAssigned();
        }
        OnIsSelected(this, index, selected);
    }
    return selected;
}

void TZivCustomVirtualListBox::DoOnSelect(int32_t index, bool selected) {
    if (Designing() || !multiSelect_) {
        return;
    }
    if (!OnSelect) {
        throw EOnSelectNotAssigned();
    }
    // A protected row can be deselected but not selected. Index -1 stands for the whole list and
    // goes to the owner without this check.
    if (selected && index >= 0 && DoOnGetItemStatus(index)) {
        return;
    }
    OnSelect(this, index, selected);
}

int32_t TZivCustomVirtualListBox::DoOnCharToItem(char ch) {
    // Without a handler the active index comes back unchanged, and SetItemIndex then does nothing,
    // so typing has no effect.
    int32_t index = itemIndex_;
    if (OnCharToItem) {
        OnCharToItem(this, ch, index);
    }
    return index;
}

void TZivCustomVirtualListBox::DoOnClickHeader(fw::Point point) {
    if (OnClickHeader) {
        OnClickHeader(this, point);
    }
}

void TZivCustomVirtualListBox::DoOnDrawItem(int32_t index, const fw::Rect& rect, const std::string& text) {
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, text);
    }
}

void TZivCustomVirtualListBox::DoOnTopIndexChanged(int32_t newTopIndex) {
    if (OnTopIndexChanged) {
        OnTopIndexChanged(this, newTopIndex);
    }
}

void TZivCustomVirtualListBox::DoOnUserCommand(uint16_t command) {
    if (OnUserCommand) {
        OnUserCommand(this, command);
    }
}

void TZivCustomVirtualListBox::SimulatedClick() {
    Click();
}

void TZivCustomVirtualListBox::DoOnMouseWheel(fw::ShiftState shift, int16_t delta, uint16_t xPos, uint16_t yPos) {
    TZivCustomControlEx::DoOnMouseWheel(shift, delta, xPos, yPos);
    if (delta == 0) {
        return;
    }
    // Only the sign of delta counts; the distance is wheelDelta_ rows. Each row goes through
    // WM_VSCROLL, so the wheel obeys the same limits as the bar.
    const int code = delta < 0 ? fw::SB_LINEDOWN : fw::SB_LINEUP;
    for (int32_t i = 0; i < wheelDelta_; ++i) {
        const int32_t before = topIndex_;
        Perform(fw::WM_VSCROLL, static_cast<uintptr_t>(code), 0);
        // At either end further lines change nothing.
        if (topIndex_ == before) {
            break;
        }
    }
}

// Selection.

void TZivCustomVirtualListBox::vlbSelectRangePrim(int32_t from, int32_t to, bool select) {
    // Both ends are included and the range may run either way: from 5 to 3 the owner hears of 5, 4
    // and 3. Stopping on equality before the step lets one loop serve both directions.
    const int32_t step = from <= to ? 1 : -1;
    for (int64_t i = from;; i += step) {
        DoOnSelect(static_cast<int32_t>(i), select);
        InvalidateItem(static_cast<int32_t>(i));
        if (i == to) {
            break;
        }
    }
}

void TZivCustomVirtualListBox::vlbSetAllItemsPrim(bool select) {
    const int64_t end = std::min<int64_t>(int64_t{topIndex_} + visibleRows_, numItems_);
    for (int64_t i = topIndex_; i < end; ++i) {
        // The owner is asked before the change, since afterwards it would report the new state and
        // no row would seem to differ. Only the rows on show are queried, which keeps this cheap
        // for a huge list.
        if (DoOnIsSelected(static_cast<int32_t>(i)) != select) {
            InvalidateItem(static_cast<int32_t>(i));
        }
    }
    DoOnSelect(-1, select);
}

void TZivCustomVirtualListBox::vlbToggleSelection(int32_t index) {
    if (!IsValidIndex(index)) {
        return;
    }
    // Ctrl+click in empty space arrives as -1 and has been dropped above. itemIndex_ is assigned
    // directly below because SetItemIndex would deselect the item active before.
    DoOnSelect(index, !DoOnIsSelected(index));
    vlbSetFocusedIndex(index);
    DrawItem(index);
    itemIndex_ = index;
    anchorIndex_ = index;
}

void TZivCustomVirtualListBox::vlbExtendSelection(int32_t index) {
    if (numItems_ == 0) {
        return;
    }
    index = std::clamp<int32_t>(index, 0, lastIndex_);
    vlbClearAllItems();
    // The range is rebuilt from the anchor, which stays put: with anchor 5, extending to 8 selects
    // 5 to 8, and then extending to 3 selects 3 to 5. The anchor is clamped because the list may
    // have shrunk since it was set.
    vlbSelectRangePrim(std::clamp<int32_t>(anchorIndex_, 0, lastIndex_), index, true);
    itemIndex_ = index;
    vlbSetFocusedIndex(index);
    if (HandleAllocated()) {
        Update();
    }
}

void TZivCustomVirtualListBox::vlbNewActiveItem(int32_t index) {
    if (numItems_ == 0) {
        return;
    }
    index = std::clamp<int32_t>(index, 0, lastIndex_);
    // Unlike SetItemIndex, this leaves the earlier item selected and raises no click, as a growing
    // selection requires.
    itemIndex_ = index;
    vlbMakeItemVisible(index);
    DoOnSelect(index, true);
    InvalidateItem(index);
}

void TZivCustomVirtualListBox::vlbDragSelection(int32_t from, int32_t to) {
    vlbNewActiveItem(to);
    const int32_t low = std::min(from, to);
    const int32_t high = std::max(from, to);
    const int64_t end = std::min<int64_t>(int64_t{topIndex_} + visibleRows_, numItems_);
    for (int64_t i = topIndex_; i < end; ++i) {
        // Rows that drop out of the range must be found while the owner still reports them
        // selected, that is before the call with -1 below. Dragging from 5 to 9 and back to 7
        // marks 8 and 9 for repainting here; vlbSelectRangePrim marks those inside.
        if ((i < low || i > high) && DoOnIsSelected(static_cast<int32_t>(i))) {
            InvalidateItem(static_cast<int32_t>(i));
        }
    }
    DoOnSelect(-1, false);
    vlbSelectRangePrim(from, to, true);
    vlbSetFocusedIndex(to);
    if (HandleAllocated()) {
        Update();
    }
}

void TZivCustomVirtualListBox::vlbSetFocusedIndex(int32_t index) {
    if (index == focusedIndex_) {
        return;
    }
    // Both rows are invalidated, the old one to lose the focus rectangle and the new one to get
    // it.
    InvalidateItem(focusedIndex_);
    focusedIndex_ = index;
    InvalidateItem(focusedIndex_);
}

// Painting.

std::string TZivCustomVirtualListBox::TextFromOffset(const std::string& text) const {
    // An offset at or past the end of the text gives an empty string, so short rows go blank while
    // longer ones are still scrolled.
    return text.size() > static_cast<size_t>(horzOffset_) ? text.substr(static_cast<size_t>(horzOffset_))
                                                          : std::string();
}

void TZivCustomVirtualListBox::Paint() {
    // Nothing is drawn between BeginUpdate and EndUpdate; the full repaint at the end makes up for
    // it.
    if (updateCount_ > 0) {
        return;
    }
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    canvas.SetBkMode(fw::TRANSPARENT);
    const fw::Rect client = ClientRect();
    const fw::Rect clip = canvas.ClipRect();
    if (showHeader_ && !clip.Intersect({0, 0, client.Right, rowHeight_}).IsEmpty()) {
        vlbDrawHeader(canvas);
    }
    const int64_t rows = std::min<int64_t>(visibleRows_, numItems_);
    int bottom = HeaderHeight();
    for (int64_t i = 0; i < rows; ++i) {
        const int64_t index = int64_t{topIndex_} + i;
        if (index > lastIndex_) {
            break;
        }
        const fw::Rect row{0, bottom, client.Right, bottom + rowHeight_};
        // Rows outside the clip are skipped, so the owner is asked for text only where something
        // has to be drawn.
        if (!row.Intersect(clip).IsEmpty()) {
            vlbDrawItem(canvas, static_cast<int32_t>(index), row);
        }
        bottom += rowHeight_;
    }
    // WM_ERASEBKGND does no erasing, so the space under the last row has to be filled here or old
    // pixels would stay.
    if (bottom < client.Bottom) {
        canvas.GetBrush().SetColor(GetColor());
        canvas.FillRect({0, bottom, client.Right, client.Bottom});
    }
    // Row drawing and its handlers leave their own colours behind, so the list's colours are put
    // back.
    canvas.GetBrush().SetColor(GetColor());
    canvas.GetFont().SetColor(GetFont().GetColor());
    if (focusedIndex_ != -1) {
        // Drawn after the rows, which would otherwise paint over it.
        vlbDrawFocusRect(focusedIndex_);
    }
}

void TZivCustomVirtualListBox::vlbDrawItem(fw::Canvas& canvas, int32_t index, const fw::Rect& rect) {
    const std::string text = DoOnGetItem(index);
    fw::Color fg = GetFont().GetColor();
    fw::Color bg = GetColor();
    // Selection takes precedence over protection, so a protected row that is also selected shows
    // the selection colours.
    if (DoOnIsSelected(index)) {
        fg = selectColor_->TextColor();
        bg = selectColor_->BackColor();
    } else if (DoOnGetItemStatus(index)) {
        fg = protectColor_->TextColor();
        bg = protectColor_->BackColor();
    }
    // The owner is asked last and can therefore override the selection and protection colours too.
    DoOnGetItemColor(index, fg, bg);
    canvas.GetBrush().SetColor(bg);
    canvas.GetFont().SetColor(fg);
    // An owner-drawn row gets no background fill, so the handler has to cover the whole rectangle.
    // It receives the text uncut, without the horizontal offset applied.
    if (ownerDraw_) {
        DoOnDrawItem(index, rect, text);
        return;
    }
    canvas.FillRect(rect);
    const std::string shown = TextFromOffset(text);
    const int x = rect.Left + 2;
    if (useTabStops_) {
        const std::vector<int> stops(tabStops_.begin(), tabStops_.begin() + static_cast<ptrdiff_t>(tabStopCount_));
        // Tab stops belong to the full text, so the origin moves left by the width of the
        // characters scrolled away. If those took 40 pixels, the origin is 2 - 40 = -38, and the
        // columns stay aligned with rows where nothing is cut.
        const int skipped = canvas.TabbedTextExtent(text.substr(0, text.size() - shown.size()), stops).Width;
        canvas.TabbedTextOut(x, rect.Top, shown, stops, x - skipped);
    } else {
        canvas.TextRect(rect, x, rect.Top, shown);
    }
}

void TZivCustomVirtualListBox::vlbDrawHeader(fw::Canvas& canvas) {
    const std::string full = header_.substr(0, std::min<size_t>(header_.size(), kItemBufferChars));
    const std::string shown = TextFromOffset(full);
    const int right = ClientWidth();
    const fw::Rect band{0, 0, right, rowHeight_ - 1};
    canvas.GetBrush().SetColor(headerColor_->BackColor());
    canvas.FillRect(band);
    canvas.GetFont().SetColor(headerColor_->TextColor());
    if (useTabStops_) {
        const std::vector<int> stops(tabStops_.begin(), tabStops_.begin() + static_cast<ptrdiff_t>(tabStopCount_));
        const int skipped = canvas.TabbedTextExtent(full.substr(0, full.size() - shown.size()), stops).Width;
        canvas.TabbedTextOut(2, 0, shown, stops, 2 - skipped);
    } else {
        // This branch draws on an opaque background; transparent mode is restored afterwards
        // because the rows are painted with it.
        canvas.SetBkMode(fw::OPAQUE);
        canvas.SetBkColor(headerColor_->BackColor());
        canvas.TextRect(band, 2, 0, shown);
        canvas.SetBkMode(fw::TRANSPARENT);
    }
    canvas.GetPen().SetColor(fw::clBlack);
    canvas.MoveTo(0, rowHeight_ - 1);
    canvas.LineTo(right, rowHeight_ - 1);
    if (Ctl3D()) {
        canvas.GetPen().SetColor(fw::clBtnHighlight);
        canvas.MoveTo(0, rowHeight_ - 1);
        canvas.LineTo(0, 0);
        canvas.LineTo(right, 0);
    }
}

void TZivCustomVirtualListBox::vlbDrawFocusRect(int32_t index) {
    if (index < 0) {
        return;
    }
    // The rectangle appears only while the list has the focus, which is why gaining and losing it
    // both redraw this row.
    if (Focused() && index >= topIndex_ && int64_t{index} < int64_t{topIndex_} + visibleRows_ && index <= lastIndex_) {
        const int top = ClampToInt(RowTop(index, true));
        GetCanvas().DrawFocusRect({0, top, ClientWidth(), top + rowHeight_});
    }
    focusedIndex_ = index;
}

// Input.

void TZivCustomVirtualListBox::WMKeyDown(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    TZivController* controller = Controller();
    if (!controller || !HandleAllocated()) {
        return;
    }
    const uint16_t command = controller->EntryCommands().Translate(message);
    if (command == ccNone) {
        return;
    }
    // With single selection the extend commands do nothing, and the result the base gave the
    // message stands.
    if (!multiSelect_ && IsExtendCommand(command)) {
        return;
    }
    bool anchorFollows = false;
    bool handled = true;
    const int64_t page = visibleRows_ - 1;
    // The target becomes the active item first, so that it is scrolled into view, then the selection
    // runs from the anchor to it.
    auto extendTo = [this](int64_t target) {
        // The clamping here only narrows the number; vlbNewActiveItem then limits it to the list,
        // so itemIndex_ is the real target. From row 3, a page up of 8 gives -5 and ends at row 0.
        vlbNewActiveItem(ClampIndex(target));
        vlbExtendSelection(itemIndex_);
    };
    switch (command) {
    case ccUp:
        if (itemIndex_ > 0) {
            // SetItemIndex deselects just the previously active item, so a wider multiple
            // selection has to be cleared first. The other plain moves below do the same.
            vlbClearAllItems();
            SetItemIndex(itemIndex_ - 1);
        }
        // A plain move takes the anchor along, so the next extend command starts from the row
        // reached here. The extend commands leave the anchor alone.
        anchorFollows = true;
        break;
    case ccDown:
        if (itemIndex_ < lastIndex_) {
            vlbClearAllItems();
            SetItemIndex(itemIndex_ + 1);
        }
        anchorFollows = true;
        break;
    case ccLeft:
        // With a horizontal bar Left and Right scroll the text; without one they move the active
        // item like Up and Down.
        if (hasHorzBar_) {
            vlbHScrollPrim(-1);
        } else {
            if (itemIndex_ > 0) {
                vlbClearAllItems();
                SetItemIndex(itemIndex_ - 1);
            }
            anchorFollows = true;
        }
        break;
    case ccRight:
        if (hasHorzBar_) {
            vlbHScrollPrim(1);
        } else {
            if (itemIndex_ < lastIndex_) {
                vlbClearAllItems();
                SetItemIndex(itemIndex_ + 1);
            }
            anchorFollows = true;
        }
        break;
    // Ctrl+Home and Ctrl+End: in a list of rows the first and the last "page" are its first and last row.
    case ccHome:
    case ccFirstPage:
        if (itemIndex_ != 0) {
            vlbClearAllItems();
            SetItemIndex(0);
        }
        anchorFollows = true;
        break;
    case ccEnd:
    case ccLastPage:
        if (numItems_ > 0 && itemIndex_ != lastIndex_) {
            vlbClearAllItems();
            SetItemIndex(lastIndex_);
        }
        anchorFollows = true;
        break;
    case ccPrevPage:
        if (numItems_ > 0) {
            // A page is visibleRows_ - 1 rows, so with 9 visible rows item 20 leads to 12. With a
            // single visible row that would be no move at all, so one row is used instead.
            const int64_t target = std::max<int64_t>(0, visibleRows_ == 1 ? itemIndex_ - 1 : itemIndex_ - page);
            if (target != itemIndex_) {
                vlbClearAllItems();
                SetItemIndex(static_cast<int32_t>(target));
            }
        }
        anchorFollows = true;
        break;
    case ccNextPage:
        if (numItems_ > 0) {
            int64_t target = 0;
            if (visibleRows_ == 1) {
                target = std::min<int64_t>(int64_t{itemIndex_} + 1, lastIndex_);
            } else {
                target = int64_t{itemIndex_} + page <= lastIndex_ ? int64_t{itemIndex_} + page : lastIndex_;
            }
            if (target != itemIndex_) {
                vlbClearAllItems();
                SetItemIndex(static_cast<int32_t>(target));
            }
        }
        anchorFollows = true;
        break;
    case ccExtendUp:
        extendTo(int64_t{itemIndex_} - 1);
        break;
    case ccExtendDown:
        extendTo(int64_t{itemIndex_} + 1);
        break;
    case ccExtendPgUp:
        extendTo(int64_t{itemIndex_} - page);
        break;
    case ccExtendPgDn:
        extendTo(int64_t{itemIndex_} + page);
        break;
    case ccExtendHome:
        if (itemIndex_ > 0) {
            extendTo(0);
        }
        break;
    case ccExtendEnd:
        if (lastIndex_ > itemIndex_) {
            extendTo(lastIndex_);
        }
        break;
    default:
        // Codes from 256 up go to the owner through OnUserCommand. Lower codes not dealt with
        // above count as unhandled, and the message result is left untouched.
        if (command >= 256) {
            DoOnUserCommand(command);
        } else {
            handled = false;
        }
        break;
    }
    if (anchorFollows) {
        anchorIndex_ = itemIndex_;
    }
    if (handled) {
        message.Result = 0;
    }
}

void TZivCustomVirtualListBox::WMLButtonDown(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    if (!skipFocusOnPress_ && !Focused() && CanFocus()) {
        SetFocus();
    }
    const fw::Point p = fw::PointFromLParam(message.LParam);
    // A press on the header only raises its event; selection and focused row stay as they are.
    if (showHeader_ && p.Y < rowHeight_) {
        DoOnClickHeader(p);
        return;
    }
    if (numItems_ == 0) {
        return;
    }
    const fw::ShiftState shift = fw::KeysToShiftState(message.WParam);
    if (multiSelect_ && (shift & fw::ssCtrl)) {
        // Ctrl asks for an existing item, so a press in empty space toggles nothing.
        vlbToggleSelection(ItemAtPos(p, true));
        return;
    }
    if (multiSelect_ && (shift & fw::ssShift)) {
        // Shift accepts a point below the last item: ItemAtPos gives numItems_, and
        // vlbExtendSelection clamps it to the last row.
        vlbExtendSelection(ItemAtPos(p, false));
        return;
    }
    vlbClearAllItems();
    if (itemIndex_ != -1) {
        DoOnSelect(itemIndex_, false);
        vlbSetFocusedIndex(itemIndex_);
    }
    // TrackPress reads the pointer from this field, which WM_MOUSEMOVE updates; it has to be set
    // now because no move may have arrived yet.
    trackPoint_ = p;
    TrackPress();
}

void TZivCustomVirtualListBox::TrackPress() {
    const uint8_t leftButton = GetLeftButton();
    bool first = true;
    int32_t anchor = anchorIndex_;
    int32_t last = -1;
    for (;;) {
        // Follows the press until the button is released or the capture is lost. The exit test
        // comes at the end of the pass, so even a very short click selects its row.
        const fw::Point p = trackPoint_;
        // Above or below the rows the list scrolls a row a pass and takes the row that came into view.
        int32_t item = -1;
        if (p.Y < HeaderHeight()) {
            vlbVScrollPrim(-1);
            item = topIndex_;
        } else if (p.Y >= HeaderHeight() + visibleRows_ * rowHeight_) {
            vlbVScrollPrim(1);
            item = static_cast<int32_t>(std::min<int64_t>(int64_t{topIndex_} + visibleRows_ - 1, lastIndex_));
        } else {
            item = ItemAtPos(p, false);
        }
        // An empty spot below the last item gives numItems_ and is ignored, leaving the selection
        // as it was.
        if (item >= 0 && item <= lastIndex_) {
            // With single selection the active item simply follows the pointer. With multiple
            // selection the first pass sets the anchor, and later ones select from there to the
            // pointer.
            if (!multiSelect_ || first) {
                if (multiSelect_ && item == itemIndex_) {
                    // The press deselected everything; the active item pressed again is selected anew
                    // (SetItemIndex does nothing for the same item).
                    DoOnSelect(item, true);
                    DrawItem(item);
                }
                SetItemIndex(item);
                anchorIndex_ = item;
                anchor = item;
            } else if (item != last) {
                vlbDragSelection(anchor, item);
            }
            last = item;
            first = false;
        }
        // The key state is negative while the button is down. It changes as this thread takes its
        // input messages, so the loop depends on ProcessMessages below to see the release.
        if (fw::GetKeyState(leftButton) >= 0 || !MouseCapture()) {
            break;
        }
        // The moves and the release arrive as messages; while none is pending, wait a little instead of
        // spinning. The pointer they leave is taken on the next pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        fw::ProcessMessages();
    }
}

void TZivCustomVirtualListBox::WMSetFocus(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    if (HandleAllocated()) {
        Update();
    }
    // The focus rectangle depends on having the focus, so the row is repainted on gaining it and,
    // in WMKillFocus, on losing it.
    DrawItem(focusedIndex_);
}

void TZivCustomVirtualListBox::WMKillFocus(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    DrawItem(focusedIndex_);
}

// List-box messages.

void TZivCustomVirtualListBox::ListMessage(fw::Message& message) {
    // The narrowing to a signed 32-bit value lets an index of -1 arrive as -1.
    const auto wIndex = static_cast<int32_t>(message.WParam);
    switch (message.Msg) {
    case fw::LB_GETCARETINDEX:
        message.Result = focusedIndex_;
        break;
    case fw::LB_GETCOUNT:
        message.Result = numItems_;
        break;
    case fw::LB_GETCURSEL:
        message.Result = itemIndex_;
        break;
    case fw::LB_GETITEMHEIGHT:
        message.Result = rowHeight_;
        break;
    case fw::LB_GETITEMRECT: {
        auto* rect = reinterpret_cast<fw::Rect*>(message.LParam);
        if (!IsValidIndex(wIndex) || rect == nullptr) {
            message.Result = fw::LB_ERR;
            break;
        }
        rect->Left = 0;
        // Measured from the first row without the header band, so the top row starts at 0 even
        // when a header is shown.
        rect->Top = ClampToInt(RowTop(wIndex, false));
        rect->Right = ClientWidth();
        rect->Bottom = ClampToInt(RowTop(wIndex, false) + rowHeight_);
        message.Result = 0;
        break;
    }
    case fw::LB_GETSEL:
        message.Result = IsValidIndex(wIndex) ? (DoOnIsSelected(wIndex) ? 1 : 0) : fw::LB_ERR;
        break;
    case fw::LB_GETTOPINDEX:
        message.Result = topIndex_;
        break;
    case fw::LB_RESETCONTENT:
        SetNumItems(0);
        message.Result = 0;
        break;
    case fw::LB_SELITEMRANGE: {
        // Both ends come packed as 16-bit words in one parameter, so this message reaches no row
        // beyond 65535. They may come in either order, which vlbSelectRangePrim accepts.
        const int32_t first = fw::LoWord(static_cast<uintptr_t>(message.LParam));
        const int32_t lastItem = fw::HiWord(static_cast<uintptr_t>(message.LParam));
        if (!multiSelect_ || first > lastIndex_ || lastItem > lastIndex_) {
            message.Result = fw::LB_ERR;
            break;
        }
        vlbSelectRangePrim(first, lastItem, static_cast<intptr_t>(message.WParam) > 0);
        message.Result = 0;
        break;
    }
    case fw::LB_SETCURSEL:
        if (!multiSelect_ || wIndex < -1 || wIndex > lastIndex_) {
            message.Result = fw::LB_ERR;
            break;
        }
        SetItemIndex(wIndex);
        message.Result = wIndex == 65535 ? fw::LB_ERR : 0;
        break;
    case fw::LB_SETSEL: {
        const auto index = static_cast<int32_t>(message.LParam);
        if (!multiSelect_ || index < -1 || index > lastIndex_) {
            message.Result = fw::LB_ERR;
            break;
        }
        const bool select = message.WParam != 0;
        // An index of -1 applies the change to the whole list in one call to the owner instead of
        // one per row.
        if (index == -1) {
            vlbSetAllItemsPrim(select);
        } else {
            DoOnSelect(index, select);
            InvalidateItem(index);
        }
        message.Result = 0;
        break;
    }
    case fw::LB_SETTABSTOPS: {
        const auto* stops = reinterpret_cast<const int32_t*>(message.LParam);
        // A null array counts as no stops at all, which clears those set before.
        const size_t count = stops ? static_cast<size_t>(message.WParam) : 0;
        const size_t kept = std::min<size_t>(count, kMaxTabStops);
        tabStopCount_ = kept;
        for (size_t i = 0; i < kept; ++i) {
            tabStops_[i] = TabStopPixels(stops[i]);
        }
        // Too many stops are reported as a failure, yet the first kMaxTabStops have been stored
        // and take effect.
        message.Result = count > kMaxTabStops ? 0 : 1;
        Refresh();
        break;
    }
    case fw::LB_SETTOPINDEX:
        if (!IsValidIndex(wIndex)) {
            message.Result = fw::LB_ERR;
            break;
        }
        SetTopIndex(wIndex);
        message.Result = 0;
        break;
    default:
        break;
    }
}

void TZivCustomVirtualListBox::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::LB_GETCARETINDEX:
    case fw::LB_GETCOUNT:
    case fw::LB_GETCURSEL:
    case fw::LB_GETITEMHEIGHT:
    case fw::LB_GETITEMRECT:
    case fw::LB_GETSEL:
    case fw::LB_GETTOPINDEX:
    case fw::LB_RESETCONTENT:
    case fw::LB_SELITEMRANGE:
    case fw::LB_SETCURSEL:
    case fw::LB_SETSEL:
    case fw::LB_SETTABSTOPS:
    case fw::LB_SETTOPINDEX:
        // These messages are answered entirely here and do not reach the base class.
        ListMessage(message);
        return;
    case fw::WM_ERASEBKGND:
        // Claims the erasing is done: Paint covers the client area itself, and a separate erase
        // would flicker.
        message.Result = 1;
        return;
    case fw::WM_GETDLGCODE:
        TZivCustomControlEx::WndProc(message);
        // Added to the base's answer, so that a dialog passes arrow keys and characters to the
        // list instead of using them for its own navigation.
        message.Result |= fw::DLGC_WANTARROWS | fw::DLGC_WANTCHARS;
        return;
    case fw::WM_SETFOCUS:
        WMSetFocus(message);
        return;
    case fw::WM_KILLFOCUS:
        WMKillFocus(message);
        return;
    case fw::WM_KEYDOWN:
        WMKeyDown(message);
        return;
    case fw::WM_CHAR: {
        // The base sees the character first; then the owner may map it to an item. An invalid
        // index, such as -1 when no item is active, is ignored.
        TZivCustomControlEx::WndProc(message);
        const int32_t index = DoOnCharToItem(static_cast<char>(message.WParam));
        if (IsValidIndex(index)) {
            SetItemIndex(index);
        }
        return;
    }
    case fw::WM_LBUTTONDOWN:
        WMLButtonDown(message);
        return;
    case fw::WM_MOUSEMOVE:
        // The pointer as the press-and-track loop follows it (the list holds the mouse meanwhile).
        trackPoint_ = fw::PointFromLParam(message.LParam);
        TZivCustomControlEx::WndProc(message);
        return;
    case fw::WM_LBUTTONDBLCLK:
        // A double click on the header band is eaten (the header reports single clicks only); on the rows
        // it goes on to OnDblClick.
        if (fw::PointFromLParam(message.LParam).Y < HeaderHeight()) {
            message.Result = 0;
            return;
        }
        TZivCustomControlEx::WndProc(message);
        return;
    case fw::WM_MOUSEACTIVATE:
        if (!Designing() && !Focused()) {
            TZivController* controller = Controller();
            // While the controller has an error pending, the click neither activates the window
            // nor arrives as a button press, so the selection cannot change.
            message.Result = controller && controller->ErrorPending() ? fw::MA_NOACTIVATEANDEAT : fw::MA_ACTIVATE;
            return;
        }
        TZivCustomControlEx::WndProc(message);
        return;
    case fw::WM_VSCROLL:
        // The position arrives as a signed 16-bit word, which is why vlbInitScrollInfo scales long
        // lists down to at most 32767 steps.
        VScrollMessage(fw::LoWord(message.WParam), static_cast<int16_t>(fw::HiWord(message.WParam)));
        message.Result = 0;
        return;
    case fw::WM_HSCROLL:
        HScrollMessage(fw::LoWord(message.WParam), static_cast<int16_t>(fw::HiWord(message.WParam)));
        message.Result = 0;
        return;
    case fw::WM_SIZE:
        TZivCustomControlEx::WndProc(message);
        // A new height changes the number of visible rows, and with it the page and range of the
        // bar.
        vlbRecalc(true);
        return;
    case fw::CM_FONTCHANGED:
        TZivCustomControlEx::WndProc(message);
        // The row height, if automatic, and the tab unit are measured from the font, so both have
        // to be taken again.
        vlbRecalc(true);
        return;
    case fw::CM_CTL3DCHANGED:
        TZivCustomControlEx::WndProc(message);
        // Only the single border looks different with Ctl3D on or off, so other lists keep their
        // window.
        if (borderStyle_ == fw::BorderStyle::bsSingle && HandleAllocated()) {
            RecreateWnd();
        }
        return;
    default:
        TZivCustomControlEx::WndProc(message);
        return;
    }
}

} // namespace kx::widgets

/*
 * Keeps a check state and a glyph index beside each list item and paints both with the item's
 * text. Two vectors run parallel to the items but may be shorter, with missing entries read as
 * defaults; WndProc shifts them as items come and go. Clicks and character keys pass through
 * NextState to SetStates, which stores the state, invalidates the row and raises the change event.
 * On a draw request WndProc turns the stored state into drawing flags, and DrawItem composes the
 * row in an offscreen bitmap before copying it to the list.
 */
#include "app/widgets/lists/ZivCheckList.h"

#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/lists/ZivListBitmaps.h"
#include "framework/Canvas.h"
#include "framework/Windows.h"

#include <algorithm>
#include <cstdint>

namespace kx::widgets {

namespace {

// The sunken box's rings: a light outline on the lower right, a dark two-segment edge on the upper left,
// a black inner edge and a mid-tone inner edge on the lower right.
constexpr fw::Color kBoxOutline = fw::RGB(192, 204, 216);
constexpr fw::Color kBoxDarkEdge = fw::RGB(80, 100, 128);
constexpr fw::Color kBoxInnerEdge = fw::clBlack;
constexpr fw::Color kBoxMidEdge = fw::RGB(128, 152, 176);
// Room kept for the box when the horizontal extent is set.
constexpr int kBoxAllowance = 16;
constexpr int kExtentSlack = 5;
// The mark keeps this far inside the box.
constexpr int kMarkInset = 3;

} // namespace

TZivCheckList::TZivCheckList(fw::Component* owner) : TZivCustomListBox(owner) {
    SetBounds(Left(), Top(), Width(), 150);
    // The fixed style gives the rows one common height, which the box size and the click area are
    // worked out from.
    SetStyle(fw::ListBoxStyle::lbOwnerDrawFixed);
    RegisterZivListBitmaps();
    grayPattern_ = LoadBaseBitmap(kZivGrayBitmapName);
    offscreen_ = std::make_unique<fw::Bitmap>();
    // The callback captures this, so the link must be off the image list before the object goes;
    // the destructor sees to that.
    glyphLink_.OnChange = [this](fw::Object*) { Invalidate(); };
}

TZivCheckList::~TZivCheckList() {
    // Off the image list's listeners without a repaint: the window is going too.
    if (glyphs_) {
        glyphs_->UnRegisterChanges(glyphLink_);
        RemoveFreeNotification(glyphs_);
        glyphs_ = nullptr;
    }
}

// States and glyphs.

void TZivCheckList::SetStates(int index, TZivCheckState state) {
    if (index < 0 || index >= Count()) {
        return;
    }
    // The entries grow to the full item count at once: with five items and nothing stored, setting
    // item 3 creates five entries, four of them unchecked.
    if (states_.size() < static_cast<size_t>(Count())) {
        states_.resize(static_cast<size_t>(Count()), static_cast<int32_t>(TZivCheckState::cbUnchecked));
    }
    // Read before the overwrite, because the event reports both states.
    const TZivCheckState old = static_cast<TZivCheckState>(states_[static_cast<size_t>(index)]);
    states_[static_cast<size_t>(index)] = static_cast<int32_t>(state);
    // Without a window there is no row to repaint, but the state is still stored and the event
    // still raised.
    if (HandleAllocated()) {
        fw::Rect rect;
        if (Perform(fw::LB_GETITEMRECT, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(&rect)) !=
            fw::LB_ERR) {
            InvalidateRect(rect);
        }
    }
    // Raised even when the new state equals the old one, so handlers that care must compare the
    // two.
    DoOnStateChange(index, old, state);
}

TZivCheckState TZivCheckList::GetStates(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= states_.size()) {
        return TZivCheckState::cbUnchecked;
    }
    return static_cast<TZivCheckState>(states_[static_cast<size_t>(index)]);
}

void TZivCheckList::SetGlyphIndex(int index, int glyph) {
    if (index < 0 || index >= Count()) {
        return;
    }
    if (glyphIndexes_.size() < static_cast<size_t>(Count())) {
        glyphIndexes_.resize(static_cast<size_t>(Count()), -1);
    }
    glyphIndexes_[static_cast<size_t>(index)] = glyph;
    Invalidate();
}

int TZivCheckList::GetGlyphIndex(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= glyphIndexes_.size()) {
        return -1;
    }
    return glyphIndexes_[static_cast<size_t>(index)];
}

void TZivCheckList::ChangeStateForAll(TZivCheckState state) {
    for (int i = 0; i < Count(); ++i) {
        SetStates(i, state);
    }
}

void TZivCheckList::ChangeStateForSelected(TZivCheckState state) {
    for (int i = 0; i < Count(); ++i) {
        if (Selected(i)) {
            SetStates(i, state);
        }
    }
}

void TZivCheckList::ChangeStateForNotSelected(TZivCheckState state) {
    for (int i = 0; i < Count(); ++i) {
        if (!Selected(i)) {
            SetStates(i, state);
        }
    }
}

// Walks the items rather than the stored entries, so items without an entry count as unchecked:
// five new items give 5 for cbUnchecked while states_ is still empty.
int TZivCheckList::GetStateCount(TZivCheckState state) {
    int count = 0;
    const int items = Count();
    for (int i = 0; i < items; ++i) {
        count += GetStates(i) == state ? 1 : 0;
    }
    return count;
}

void TZivCheckList::DoOnStateChange(int index, TZivCheckState oldState, TZivCheckState newState) {
    if (OnStateChange) {
        OnStateChange(this, index, oldState, newState);
    }
}

TZivCheckState TZivCheckList::NextState(TZivCheckState state) const {
    switch (state) {
    case TZivCheckState::cbUnchecked:
        return threeState_ ? TZivCheckState::cbGrayed : TZivCheckState::cbChecked;
    case TZivCheckState::cbChecked:
        return TZivCheckState::cbUnchecked;
    // Grayed comes here whether or not threeState_ is on, so an item set to grayed from code can
    // still be moved on by a click.
    default:
        return TZivCheckState::cbChecked;
    }
}

// Properties.

void TZivCheckList::Refresh() {
    if (HandleAllocated()) {
        Invalidate();
    }
}

void TZivCheckList::SetBoxColor(fw::Color color) {
    if (color != boxColor_) {
        boxColor_ = color;
        Refresh();
    }
}

// With rows 16 high a margin of 7 leaves 2 pixels and is taken, while 8 leaves none and is
// refused. A refused margin changes nothing.
void TZivCheckList::SetBoxMargin(int margin) {
    // Worked out in 64 bits: a margin near the 32-bit limit must be refused, not overflow.
    if (margin >= 1 && int64_t{ItemHeight()} - 2 * int64_t{margin} > 0 && margin != boxMargin_) {
        boxMargin_ = margin;
        Refresh();
    }
}

void TZivCheckList::SetCheckColor(fw::Color color) {
    checkColor_ = color;
    Refresh();
}

void TZivCheckList::SetCheckStyle(TZivCheckStyle style) {
    checkStyle_ = style;
    Refresh();
}

void TZivCheckList::SetGlyphs(fw::ImageList* glyphs) {
    // Setting the same list again must not register the link twice.
    if (glyphs == glyphs_) {
        return;
    }
    if (glyphs_) {
        // The old list is released first, so its later changes or its removal no longer reach this
        // control.
        glyphs_->UnRegisterChanges(glyphLink_);
        RemoveFreeNotification(glyphs_);
    }
    glyphs_ = glyphs;
    if (glyphs_) {
        glyphs_->RegisterChanges(glyphLink_);
        FreeNotification(glyphs_);
    }
    Refresh();
}

void TZivCheckList::SetShowGlyphs(bool value) {
    if (value != showGlyphs_) {
        showGlyphs_ = value;
        Refresh();
    }
}

void TZivCheckList::SetWantDblClicks(bool value) {
    if (value == wantDblClicks_) {
        return;
    }
    wantDblClicks_ = value;
    // The setting is a window class style, read by CreateParams, so an existing window has to be
    // rebuilt. Without one, the value is picked up at creation.
    if (HandleAllocated()) {
        RecreateWnd();
    }
}

void TZivCheckList::CreateParams(fw::CreateParamsRec& params) {
    TZivCustomListBox::CreateParams(params);
    if (wantDblClicks_) {
        params.WindowClassStyle |= fw::CS_DBLCLKS;
    } else {
        // Without this style Windows reports the second press of a double click as another
        // WM_LBUTTONDOWN, so it moves the state again. With it, that press arrives as a
        // double-click message, which WndProc leaves to the base class.
        params.WindowClassStyle &= ~fw::CS_DBLCLKS;
    }
}

void TZivCheckList::Notification(fw::Component* component, fw::Operation operation) {
    TZivCustomListBox::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component != nullptr && component == glyphs_) {
        // The image list is going: no glyph is drawn from it again.
        glyphs_ = nullptr;
        Refresh();
    }
}

void TZivCheckList::tlResetHorizontalExtent() {
    if (!HorizontalScroll() || !HandleAllocated()) {
        return;
    }
    // Room is kept for the glyph or the box, not the sum: a widest item of 200 gives 221 without
    // glyphs, and 229 with glyphs 24 wide.
    const int allowance = showGlyphs_ && glyphs_ ? glyphs_->Width() : kBoxAllowance;
    Perform(fw::LB_SETHORIZONTALEXTENT, static_cast<uintptr_t>(WidestItem() + kExtentSlack + allowance), 0);
}

// Input.

void TZivCheckList::MouseDownOnItem(fw::Point p) {
    const int index = ItemAtPos(p, true);
    if (index < 0) {
        return;
    }
    const fw::Rect rect = ItemRect(index);
    // The click area reaches past the drawn box. With rows 16 high and a margin of 4, the box
    // covers 4 to 10 from the row's left, but clicks count up to 14.
    const int boxRight = rect.Left + ItemHeight() - boxMargin_ / 2;
    if (p.X <= boxRight) {
        InvalidateRect(rect);
    }
    const bool inBox = p.X >= rect.Left && p.X <= boxRight;
    if (!boxClickOnly_ || inBox) {
        SetStates(index, NextState(GetStates(index)));
    }
}

void TZivCheckList::KeyPress(char& key) {
    // The base class goes first, so a key it has set to 0 is dropped below.
    TZivCustomListBox::KeyPress(key);
    const int index = ItemIndex();
    if (key == 0 || index < 0 || index >= Count()) {
        return;
    }
    // Works on the item at ItemIndex only, even when several are selected.
    SetStates(index, NextState(GetStates(index)));
    if (OnClick) {
        OnClick(this);
    }
}

void TZivCheckList::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::LB_ADDSTRING:
    case fw::LB_INSERTSTRING: {
        // The base class must run first, since only its result tells where the item landed; a
        // sorted list may place an added string in the middle. Negative results are errors and
        // leave the vectors alone.
        TZivCustomListBox::WndProc(message);
        const intptr_t index = message.Result;
        if (index >= 0) {
            // An item added past the stored entries needs none: it reads as unchecked (no glyph) until set.
            if (static_cast<size_t>(index) < states_.size()) {
                states_.insert(states_.begin() + index, static_cast<int32_t>(TZivCheckState::cbUnchecked));
            }
            if (static_cast<size_t>(index) < glyphIndexes_.size()) {
                glyphIndexes_.insert(glyphIndexes_.begin() + index, -1);
            }
        }
        if (message.Msg == fw::LB_INSERTSTRING && HorizontalScroll()) {
            ResetHorizontalScrollbar();
        }
        return;
    }
    case fw::LB_DELETESTRING: {
        const intptr_t index = static_cast<intptr_t>(message.WParam);
        // The entries go before the base class deletes the item, while Count() still includes it.
        // Afterwards, deleting item 4 of five would fail this check and leave its entries behind.
        if (index >= 0 && index < Count()) {
            if (static_cast<size_t>(index) < states_.size()) {
                states_.erase(states_.begin() + index);
            }
            if (static_cast<size_t>(index) < glyphIndexes_.size()) {
                glyphIndexes_.erase(glyphIndexes_.begin() + index);
            }
        }
        TZivCustomListBox::WndProc(message);
        return;
    }
    case fw::LB_RESETCONTENT:
        states_.clear();
        glyphIndexes_.clear();
        TZivCustomListBox::WndProc(message);
        return;
    case fw::WM_LBUTTONDOWN:
        if (HandleAllocated()) {
            // Handled before the base class, so the state has already moved on when the base class
            // processes the press.
            MouseDownOnItem(fw::PointFromLParam(message.LParam));
        }
        TZivCustomListBox::WndProc(message);
        return;
    case fw::CN_DRAWITEM: {
        fw::DrawItemStruct* item = fw::DrawItemOf(message.LParam);
        if (!item || !item->DC) {
            return;
        }
        // A negative ID asks for drawing without an item, as when an empty list has the focus.
        if (item->ItemID < 0) {
            item->DC->GetBrush().SetColor(GetColor());
            item->DC->FillRect(item->RcItem);
            if (item->ItemState & fw::ODS_FOCUS) {
                item->DC->DrawFocusRect(item->RcItem);
            }
        } else {
            // The stored state goes into the drawing state: checked draws the mark, grayed the mark over the
            // grey pattern.
            uint32_t state = item->ItemState & ~(fw::ODS_CHECKED | fw::ODS_GRAYED);
            switch (GetStates(item->ItemID)) {
            case TZivCheckState::cbChecked:
                state |= fw::ODS_CHECKED;
                break;
            case TZivCheckState::cbGrayed:
                state |= fw::ODS_GRAYED;
                break;
            default:
                break;
            }
            DrawItem(item->ItemID, item->RcItem, state);
        }
        // Tells the sender that the drawing is done.
        message.Result = 1;
        return;
    }
    default:
        TZivCustomListBox::WndProc(message);
        return;
    }
}

// Drawing.

int TZivCheckList::BoxSide() {
    const int side = ItemHeight() - 2 * boxMargin_;
    // An odd side gives the box a middle pixel: rows 16 high with a margin of 1 leave 14, which
    // becomes 13. A leftover of 0 or less gives a negative side, which DrawItem raises to 1.
    return side % 2 == 0 ? side - 1 : side;
}

void TZivCheckList::DrawBox(fw::Canvas& canvas, int side, bool grayed) {
    const int x = boxMargin_;
    const int y = boxMargin_;
    const int right = x + side - 1;
    const int bottom = y + side - 1;
    canvas.GetPen().SetStyle(fw::PenStyle::psSolid);
    canvas.GetPen().SetWidth(1);
    // Fill inside the two rings.
    canvas.GetBrush().SetColor(boxColor_);
    // If the pattern didn't load, a grayed box is filled with the plain box colour.
    canvas.GetBrush().SetBitmap(grayed && grayPattern_ ? grayPattern_.get() : nullptr);
    canvas.FillRect({x + 2, y + 2, right - 1, bottom - 1});
    // Takes the pattern off again, so later fills with this brush use its colour.
    canvas.GetBrush().SetBitmap(nullptr);
    // Outer ring: dark on the top and left, the light outline on the bottom and right.
    canvas.GetPen().SetColor(kBoxDarkEdge);
    canvas.MoveTo(x, bottom - 1);
    canvas.LineTo(x, y);
    canvas.LineTo(right, y);
    canvas.GetPen().SetColor(kBoxOutline);
    canvas.MoveTo(x, bottom);
    canvas.LineTo(right, bottom);
    // LineTo leaves its end point unpainted, so aiming one pixel above the box is what paints the
    // corner at y.
    canvas.LineTo(right, y - 1);
    // Inner ring: black on the top and left, the mid tone on the bottom and right.
    canvas.GetPen().SetColor(kBoxInnerEdge);
    canvas.MoveTo(x + 1, bottom - 2);
    canvas.LineTo(x + 1, y + 1);
    canvas.LineTo(right - 1, y + 1);
    canvas.GetPen().SetColor(kBoxMidEdge);
    canvas.MoveTo(x + 1, bottom - 1);
    canvas.LineTo(right - 1, bottom - 1);
    canvas.LineTo(right - 1, y);
}

void TZivCheckList::DrawMark(fw::Canvas& canvas, int side) {
    const int left = boxMargin_ + kMarkInset;
    const int top = boxMargin_ + kMarkInset;
    const int size = side - 2 * kMarkInset;
    // The mark needs a side of at least 9, which leaves 3 pixels after the insets; a smaller box
    // stays without one.
    if (size < 3) {
        return;
    }
    canvas.GetPen().SetColor(checkColor_);
    const int right = left + size - 1;
    const int bottom = top + size - 1;
    if (checkStyle_ == TZivCheckStyle::csCheck) {
        // A tick three pixels thick: down from the left to a third of the way across, then up to the right.
        const int knee = left + size / 3;
        for (int k = 0; k < 3; ++k) {
            canvas.MoveTo(left, top + size / 2 - 1 + k);
            canvas.LineTo(knee, bottom - 2 + k);
            canvas.MoveTo(knee, bottom - 2 + k);
            // With a side of 13 and a margin of 1 the mark spans 4 to 10. The first stroke runs
            // from (4, 6) to (6, 8), then towards (11, 3), so its last painted pixel is (10, 4).
            canvas.LineTo(right + 1, top - 1 + k);
        }
    } else {
        // A cross: each diagonal three strokes wide.
        for (int k = -1; k <= 1; ++k) {
            // The limits keep the shifted strokes inside the mark's square. Where it spans 4 to
            // 10, k = -1 starts at (4, 5) instead of (3, 5).
            canvas.MoveTo(std::max(left, left + k), std::max(top, top - k));
            canvas.LineTo(std::min(right, right + k) + 1, std::min(bottom, bottom - k) + 1);
            canvas.MoveTo(std::max(left, left + k), std::min(bottom, bottom + k));
            canvas.LineTo(std::min(right, right + k) + 1, std::max(top, top + k) - 1);
        }
    }
}

void TZivCheckList::DrawItem(int index, const fw::Rect& rect, uint32_t state) {
    if (rect.IsEmpty()) {
        return;
    }
    fw::Canvas& target = GetCanvas();
    offscreen_->SetSize(rect.Width(), rect.Height());
    fw::Canvas& canvas = offscreen_->GetCanvas();
    const int width = rect.Width();
    const int height = rect.Height();
    const int m = boxMargin_;
    const int side = std::max(1, BoxSide());

    canvas.SetFont(GetFont());
    // The offscreen canvas serves one row after another, so brush, font and background are set
    // afresh for each.
    canvas.GetBrush().SetBitmap(nullptr);
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
    canvas.GetBrush().SetColor(GetColor());
    canvas.FillRect({0, 0, width, height});

    DrawBox(canvas, side, (state & fw::ODS_GRAYED) != 0);
    if (state & (fw::ODS_CHECKED | fw::ODS_GRAYED)) {
        DrawMark(canvas, side);
    }

    int textLeft = 2 * m + side;
    const int glyph = GetGlyphIndex(index);
    if (showGlyphs_ && glyphs_ && glyph != -1) {
        glyphs_->Draw(canvas, textLeft, (height - glyphs_->Height()) / 2, glyph);
        // Only an item with a glyph gives up this room, so text starts further left on the others.
        textLeft += m + glyphs_->Width();
    }

    const std::string text = Item(index);
    // Empty text is measured as "Wg" so that the row still has a text height to centre by.
    const int textTop = (height - canvas.TextHeight(text.empty() ? std::string("Wg") : text)) / 2;
    const fw::Rect textArea{textLeft, 0, width, height};
    // Set after the box and glyph are drawn, so the highlight covers only the text area to their
    // right.
    if (state & fw::ODS_SELECTED) {
        canvas.GetBrush().SetColor(fw::clHighlight);
        canvas.GetFont().SetColor(fw::clHighlightText);
    } else {
        canvas.GetBrush().SetColor(GetColor());
        canvas.GetFont().SetColor(GetFont().GetColor());
    }
    canvas.TextRect(textArea, textLeft + 1, textTop, text);
    if (state & fw::ODS_FOCUS) {
        // Starts from the box, not textLeft, so the focus frame takes in the glyph as well as the
        // text.
        canvas.DrawFocusRect({2 * m + side - 1, 0, width, height});
    }

    target.SetCopyMode(fw::SRCCOPY);
    // The finished row reaches the list in one copy, which avoids flicker from the separate
    // drawing steps.
    target.CopyRect(rect, canvas, {0, 0, width, height});
}

} // namespace kx::widgets
